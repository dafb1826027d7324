/*
 * Builds frame tables for still images over a soundtrack, either shared out evenly or from given
 * durations, and answers which image a frame shows. Both builders convert seconds with the same
 * rounding, and the lookup relies on the ascending starts they store. The canvas functions choose
 * the picture size separately.
 */
#include "Tovrin/composition/pictured_merge_schedule.h"

#include <algorithm>
#include <cmath>

namespace tovrin {

// Rounds up, so a partly filled frame counts: 2.01 s is 60.3 and gives 61. The small subtraction
// keeps a product a hair above 60 from becoming 61.
std::int64_t PicturedMergeSchedule::frames(double seconds) {
    const double frame = std::ceil(seconds * kFramesPerSecond - 0.000000001);
    // NaN fails both limit comparisons below and would reach the integer cast, which is undefined
    // for it.
    if (std::isnan(frame)) return 0;
    // Lengths beyond the 64-bit range saturate rather than overflow.
    constexpr double kLimit = 9223372036854775808.0;
    if (frame >= kLimit) return INT64_MAX;
    if (frame < -kLimit) return INT64_MIN;
    return static_cast<std::int64_t>(frame);
}

PicturedMergeSchedule PicturedMergeSchedule::evenlyDistributed(std::vector<std::string> images, double durationSeconds) {
    PicturedMergeSchedule schedule;
    const double d = std::isfinite(durationSeconds) && durationSeconds >= 0 ? durationSeconds : 0;
    schedule.frameCount = std::max<std::int64_t>(0, frames(d));
    // Dropping the surplus first keeps the share q at 1 or more, so every image left has a frame.
    if (static_cast<std::uint64_t>(schedule.frameCount) < images.size())
        images.resize(static_cast<std::size_t>(schedule.frameCount));
    const auto n = static_cast<std::int64_t>(images.size());
    if (n > 0) {
        const std::int64_t q = schedule.frameCount / n;
        schedule.frameStarts.reserve(images.size());
        schedule.frameEnds.reserve(images.size());
        for (std::int64_t k = 0; k < n; ++k) {
            schedule.frameStarts.push_back(k * q);
            // The last image takes the remainder: 300 frames over 7 images give 42 each, and the
            // last runs from 252 to 300.
            schedule.frameEnds.push_back(k + 1 == n ? schedule.frameCount : (k + 1) * q);
        }
    }
    schedule.images = std::move(images);
    schedule.durationSeconds = d;
    return schedule;
}

PicturedMergeSchedule PicturedMergeSchedule::authored(std::vector<std::string> images,
                                                      const std::vector<double>& imageDurations,
                                                      double soundtrackSeconds) {
    PicturedMergeSchedule schedule;
    std::vector<PicturedImageSpan> spans;
    const std::size_t pairs = std::min(images.size(), imageDurations.size());
    spans.reserve(pairs);
    double running = 0;
    for (std::size_t k = 0; k < pairs; ++k) {
        spans.push_back({images[k], running, running + imageDurations[k]});
        running += imageDurations[k];
    }
    schedule.durationSeconds = soundtrackSeconds <= running ? running : soundtrackSeconds;
    schedule.frameCount = frames(schedule.durationSeconds);
    schedule.frameStarts.reserve(pairs);
    schedule.frameEnds.reserve(pairs);
    // Frames come from the running seconds, not from summed frame counts, so rounding does not
    // pile up: three images of 0.05 s end at frames 2, 3 and 5, not 6.
    for (const auto& span : spans) {
        schedule.frameStarts.push_back(frames(span.start));
        schedule.frameEnds.push_back(frames(span.end));
    }
    schedule.images = std::move(images);
    schedule.authoredSpans = std::move(spans);
    return schedule;
}

std::vector<PicturedImageSpan> PicturedMergeSchedule::spans() const {
    if (authoredSpans) return *authoredSpans;
    std::vector<PicturedImageSpan> result;
    const std::size_t count = std::min(images.size(), frameStarts.size());
    result.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const double start = static_cast<double>(frameStarts[k]) / kFramesPerSecond;
        // Each span ends where the next begins; only the last uses the exact duration, which need
        // not fall on a frame.
        const double end = k + 1 < count ? static_cast<double>(frameStarts[k + 1]) / kFramesPerSecond : durationSeconds;
        result.push_back({images[k], start, end});
    }
    return result;
}

// Binary search for the last start not after frame, then a check against that image's end, which
// turns frames past the last image into gaps.
std::optional<std::size_t> PicturedMergeSchedule::imageIndex(std::int64_t frame) const {
    if (frame < 0 || images.empty() || frameStarts.empty()) return std::nullopt;
    std::size_t lower = 0;
    std::size_t upper = frameStarts.size() - 1;
    while (lower < upper) {
        // The middle is rounded up because lower may be set to it; rounded down, a range of two
        // would never shrink.
        const std::size_t middle = lower + (upper - lower + 1) / 2;
        if (frame < frameStarts[middle])
            upper = middle - 1;
        else
            lower = middle;
    }
    if (lower < frameEnds.size() && frame < frameEnds[lower] && lower < images.size()) return lower;
    return std::nullopt;
}

DisplaySize automaticCanvasSize(const std::vector<std::pair<std::int64_t, std::int64_t>>& pixelSizes) {
    const auto portrait = std::count_if(pixelSizes.begin(), pixelSizes.end(),
                                        [](const auto& size) { return size.first < size.second; });
    const auto count = static_cast<std::ptrdiff_t>(pixelSizes.size());
    // Two portraits of three give 3 < 4 and a portrait canvas; two of four give 4 < 4, so
    // landscape.
    if (count < 2 * portrait) return {1080, 1920};
    return {1920, 1080};
}

DisplaySize picturedCanvasSize(MediaComposition::Canvas canvas,
                               const std::vector<std::pair<std::int64_t, std::int64_t>>& pixelSizes) {
    switch (canvas) {
    case MediaComposition::Canvas::automatic:
        return automaticCanvasSize(pixelSizes);
    case MediaComposition::Canvas::landscape:
        return {1920, 1080};
    case MediaComposition::Canvas::portrait:
        return {1080, 1920};
    case MediaComposition::Canvas::square:
        return {1080, 1080};
    }
    return {1920, 1080};
}

}  // namespace tovrin
