/*
 * Writes a record of a scheduled composition: its settings once, then one entry per occurrence in
 * current order. Each entry joins the occurrence with its source, an optional transcript and its
 * placement in the schedule, found by occurrence id. An occurrence without a source, or without a
 * placement where one is required, ends the build with missingSource and no partial record.
 */
#include "Tovrin/composition/sidecarwindow/composition_origin_builder.h"

#include <map>

namespace tovrin {

namespace {

using Composition = MediaComposition;

// These strings go into the record, and an interval is written as "moment", unlike its enumerator.
const char* contentName(Composition::Content::Kind kind) {
    switch (kind) {
    case Composition::Content::Kind::interval:
        return "moment";
    case Composition::Content::Kind::wholeFile:
        return "wholeFile";
    case Composition::Content::Kind::still:
        return "still";
    }
    return "";
}

}  // namespace

std::variant<CompositionOrigin, Composition::ValidationError> buildCompositionOrigin(
    const Composition& composition, const Composition::Schedule& schedule,
    const std::map<std::string, TranscriptDocument>& transcripts) {
    const bool pictured = schedule.strategy == Composition::Strategy::pictured;
    CompositionOrigin origin;
    origin.version = 1;
    origin.behavior = json::enumRaw(composition.behavior, kCompositionBehaviorNames);
    origin.outputMedia = json::enumRaw(schedule.mediaPolicy.output, kCompositionOutputMediaNames);
    origin.canvas = json::enumRaw(schedule.mediaPolicy.canvas, kCompositionCanvasNames);
    origin.query = composition.query;

    // Outside a pictured merge the image placements repeat sequence placements.
    std::map<Uuid, const Composition::Placement*> placements;
    // The map points into the schedule instead of copying. emplace keeps the first placement of an
    // id, so a sequence placement wins over an image placement.
    for (const auto& p : schedule.placements) placements.emplace(p.occurrenceID, &p);
    if (pictured)
        for (const auto& p : schedule.imagePlacements) placements.emplace(p.occurrenceID, &p);

    origin.entries.reserve(composition.occurrences.size());
    for (std::size_t position = 0; position < composition.occurrences.size(); ++position) {
        const auto& occurrence = composition.occurrences[position];
        const Composition::Source* source = composition.source(occurrence);
        if (!source) return Composition::ValidationError::missingSource;

        CompositionOrigin::Entry entry;
        entry.occurrenceID = occurrence.id;
        entry.sourcePath = source->url;
        // Looked up by the source's exact url; without a transcript the asset id keeps its
        // default.
        if (const auto it = transcripts.find(source->url); it != transcripts.end()) entry.sourceAssetID = it->second.assetID;
        entry.mediaKind = mediaKindName(source->kind);
        entry.content = contentName(occurrence.content.kind);
        // Both orders count from 1: an occurrence with opening ordinal 2 that now stands first is
        // recorded as 3 and 1.
        entry.originalOrder = occurrence.openingOrdinal + 1;
        entry.currentOrder = static_cast<std::int64_t>(position) + 1;
        entry.copyOrdinal = occurrence.copyOrdinal;
        entry.role = json::enumRaw(occurrence.role, kCompositionRoleNames);
        // The treatment follows the effective kind, while mediaKind above records the source's own
        // kind.
        entry.treatment = json::enumRaw(Composition::MediaPolicy::treatment(source->effectiveKind(), schedule.mediaPolicy),
                                        kCompositionTreatmentNames);

        if (const auto it = placements.find(occurrence.id); it != placements.end()) {
            const Composition::Placement& placement = *it->second;
            // Without a source range, the start and end keep their defaults, but offset and
            // duration are still recorded.
            if (placement.sourceRange) {
                entry.sourceStart = placement.sourceRange->start;
                entry.sourceEnd = placement.sourceRange->end;
            }
            entry.outputOffset = placement.offset;
            entry.outputDuration = placement.duration;
        } else if (pictured && occurrence.content.kind == Composition::Content::Kind::still) {
            // A pictured schedule drops the images it has no frame for; the
            // record says so rather than failing the finished merge.
            entry.outputOffset = schedule.duration;
            entry.outputDuration = 0;
        } else {
            // Any other occurrence without a placement means the schedule does not match this
            // composition.
            return Composition::ValidationError::missingSource;
        }
        origin.entries.push_back(std::move(entry));
    }
    return origin;
}

}  // namespace tovrin
