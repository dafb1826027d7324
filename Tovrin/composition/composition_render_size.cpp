/*
 * Chooses the frame size by asking, in order, whether the resolved policy names a fixed canvas,
 * whether the output is pictured, and otherwise how large the probed sources are. Sources without
 * capabilities are skipped, so a composition with nothing probed still gets a usable size.
 */
#include "Tovrin/composition/composition_render_size.h"

#include "Tovrin/composition/pictured_merge_schedule.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace tovrin {
namespace {

using Composition = MediaComposition;

// 2^63, exact in a double.
constexpr double kSizeLimit = 9223372036854775808.0;

// An even side of at least 2; a side that is not a number gives 2.
double evenSide(double side) {
    // Rounds half the side, then doubles it: 607.5 becomes 303.75, then 304, then 608.
    const double even = 2 * std::round(side * 0.5);
    return even >= 2 ? even : 2;
}

std::vector<std::pair<std::int64_t, std::int64_t>> stillPixelSizes(const Composition& composition) {
    std::vector<std::pair<std::int64_t, std::int64_t>> sizes;
    for (const auto& occurrence : composition.stillOccurrences()) {
        const auto* source = composition.source(occurrence);
        if (!source || !source->capabilities) continue;
        // The bound keeps the casts below defined, since converting a double outside the 64-bit
        // range is undefined behaviour. The negated form also drops NaN.
        const auto [width, height] = source->capabilities->displaySize;
        // Probed stills always have integer sizes; anything else is left out.
        if (!(std::abs(width) < kSizeLimit) || !(std::abs(height) < kSizeLimit)) continue;
        sizes.emplace_back(static_cast<std::int64_t>(width), static_cast<std::int64_t>(height));
    }
    return sizes;
}

DisplaySize fittedToLargestSource(const Composition& composition) {
    // Width and height are maximised independently, so the result may match no single source: 1920
    // × 800 and 720 × 1280 give 1920 × 1280, which is then fitted to 1620 × 1080.
    DisplaySize largest;
    for (const auto& source : composition.referencedSources()) {
        if (!source.capabilities) continue;
        // Written so that a NaN never replaces the running maximum.
        if (source.capabilities->displaySize.width > largest.width) largest.width = source.capabilities->displaySize.width;
        if (source.capabilities->displaySize.height > largest.height) largest.height = source.capabilities->displaySize.height;
    }
    return fittedRenderSize(largest);
}

}  // namespace

DisplaySize fittedRenderSize(DisplaySize largest) {
    double width = largest.width;
    double height = largest.height;
    if (width > 0 && height <= 0) height = 1080;
    if (width <= 0 && height > 0) width = 1920;
    if (width <= 0 && height <= 0) return {1920, 1080};
    // The 1.0 prevents enlarging. The lines above have replaced zero sides, so neither division is
    // by zero.
    const double scale = std::min({1.0, 1080 / height, 1920 / width});
    return {evenSide(scale * width), evenSide(scale * height)};
}

DisplaySize compositionRenderSize(const Composition& composition, const Composition::Schedule& schedule) {
    if (schedule.mediaPolicy.canvas != Composition::Canvas::automatic)
        return picturedCanvasSize(schedule.mediaPolicy.canvas, {});
    if (schedule.strategy == Composition::Strategy::pictured) return automaticCanvasSize(stillPixelSizes(composition));
    return fittedToLargestSource(composition);
}

}  // namespace tovrin
