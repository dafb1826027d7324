/*
 * Cuts one window out of a composition's finished schedule and shifts everything in it so that the
 * window starts at zero. The build step picks the window from one placement, or from the join
 * after it, then intersects that window with the sound and video placements and with the image
 * placements separately. The time queries afterwards read just the stored spans, so they need
 * neither the composition nor its schedule.
 */
#include "Tovrin/composition/composition_preview.h"

#include "Tovrin/composition/composition_render_size.h"

#include <algorithm>
#include <cmath>

namespace tovrin {
namespace {

using Composition = MediaComposition;

Composition::ScheduleFailure failure(Composition::ValidationError error) {
    return {error};
}

const Composition::Source* sourceWithID(const Composition& composition, const Uuid& id) {
    for (const auto& source : composition.sources)
        if (source.id == id) return &source;
    return nullptr;
}

}  // namespace

std::variant<CompositionPreview, Composition::ScheduleFailure> CompositionPreview::build(const Composition& composition,
                                                                                         const Uuid& occurrenceID,
                                                                                         bool join, double padding) {
    auto scheduled = composition.schedule();
    if (auto* refused = std::get_if<Composition::ScheduleFailure>(&scheduled)) return *refused;
    const auto& schedule = std::get<Composition::Schedule>(scheduled);

    const auto occurrence = std::find_if(composition.occurrences.begin(), composition.occurrences.end(),
                                         [&](const auto& o) { return o.id == occurrenceID; });
    if (occurrence == composition.occurrences.end() || !std::isfinite(padding) || !(padding > 0))
        return failure(Composition::ValidationError::missingSource);

    const bool soundtrackImage = occurrence->role == Composition::Role::soundtrackImage;
    // A still shown over sound has its placement in the image list, not among the sequence
    // placements. The join below also looks for its partner in this same list, so a soundtrack
    // still is joined to the next still.
    const auto& list = soundtrackImage ? schedule.imagePlacements : schedule.placements;
    const auto placement =
        std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.occurrenceID == occurrence->id; });
    if (placement == list.end()) return failure(Composition::ValidationError::invalidRange);
    const double o = placement->offset;
    const double d = placement->duration;

    double start = o;
    double end = o + d;
    if (join) {
        // With offset 10, duration 5 and padding 2 the window starts at 13. An occurrence shorter
        // than the padding contributes its whole length, so the window never reaches back before
        // it.
        start = o + std::max(d - padding, 0.0);
        // Placements of zero length show nothing, so the partner is the first later one with a
        // real duration.
        const auto next = std::find_if(placement + 1, list.end(), [](const auto& p) { return p.duration > 0; });
        if (next != list.end())
            end = next->offset + std::min(padding, next->duration);
        else if (soundtrackImage && o + d < schedule.duration)
            end = std::min(o + d + padding, schedule.duration);
        else
            return failure(Composition::ValidationError::invalidRange);
    }
    // Written as a negation so that a NaN bound is refused too. A still with a display duration of
    // zero ends here, as its window is empty.
    if (!(start < end)) return failure(Composition::ValidationError::invalidRange);

    CompositionPreview preview;
    preview.id = Uuid::random();
    for (const auto& p : schedule.placements) {
        const double a = std::max(start, p.offset);
        const double b = std::min(end, p.offset + p.duration);
        // Stills of the sequence have no source range and are picked up from the image placements
        // instead.
        if (!(a < b) || !p.sourceRange) continue;
        const auto* source = sourceWithID(composition, p.sourceID);
        if (!source) continue;
        // Maps output time back to file time. A placement at offset 10 that reads from second 40,
        // entered at a = 13 and left at b = 15, gives the file range 43 to 45.
        const double rangeStart = (a + p.sourceRange->start) - p.offset;
        preview.segments.push_back(
            {source->url, source->effectiveKind(), {rangeStart, (b + rangeStart) - a}, a - start, b - a});
    }
    for (const auto& p : schedule.imagePlacements) {
        const double a = std::max(start, p.offset);
        const double b = std::min(end, p.offset + p.duration);
        if (!(a < b)) continue;
        const auto* source = sourceWithID(composition, p.sourceID);
        if (!source) continue;
        preview.images.push_back({source->url, a - start, b - a});
    }
    preview.duration = end - start;
    preview.pictured = schedule.strategy == Composition::Strategy::pictured;
    preview.outputMedia = schedule.mediaPolicy.output;
    preview.canvas = compositionRenderSize(composition, schedule);
    return preview;
}

std::optional<std::string> CompositionPreview::imageURL(double t) const {
    // Searched from the back so that the later span wins where two overlap. At the exact moment
    // one still ends and the next begins, the next one is returned.
    for (auto span = images.rbegin(); span != images.rend(); ++span)
        if (span->offset <= t && t < span->offset + span->duration) return span->url;
    return std::nullopt;
}

bool CompositionPreview::showsVideo(double t) const {
    if (outputMedia != MediaComposition::OutputMedia::video || pictured) return false;
    return std::any_of(segments.begin(), segments.end(), [&](const Segment& s) {
        return s.kind == MediaKind::video && s.offset <= t && t < s.offset + s.duration;
    });
}

}  // namespace tovrin
