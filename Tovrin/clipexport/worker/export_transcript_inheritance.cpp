/*
 * Builds the transcript that an exported clip or merge leaves beside its output. Both functions
 * pack the export settings into options and let TranscriptClipSlicer do the slicing. The single
 * clip is treated as a merge of one window, while a composition's result is then completed with
 * duration, engine and origin.
 */
#include "Tovrin/clipexport/worker/export_transcript_inheritance.h"

#include "Tovrin/composition/sidecarwindow/composition_origin_builder.h"
#include "Tovrin/mergerender/merge_render_errors.h"

#include <algorithm>

namespace tovrin::ExportTranscriptSidecars {

// The third option, which compositionTranscript fills from writesSidecar, is fixed to true here.
TranscriptDocument clipTranscript(const TranscriptDocument& source, const ClipRange& range,
                                  const std::string& sourcePath, const std::string& outputPath, ClipExportMode mode,
                                  double paddingSeconds, bool stripsIdentifyingMetadata,
                                  const std::optional<std::string>& query, double clipDuration) {
    const ClipExportOptions options{mode, paddingSeconds, true, stripsIdentifyingMetadata};
    const auto window = SupercutSidecarWindow::singleClip(sourcePath, source, range, clipDuration);
    return TranscriptClipSlicer::inheritedTranscript({window}, outputPath, options, query);
}

TranscriptClipSlicer::CompleteSupercutInheritance compositionTranscript(
    const MediaComposition::Schedule& schedule, const std::vector<SupercutSidecarWindow>& windows,
    const std::string& outputPath, ClipExportMode mode, bool writesSidecar, bool stripsIdentifyingMetadata,
    const MediaComposition& composition, const std::map<std::string, TranscriptDocument>& sourceTranscripts,
    double paddingSeconds) {
    using Inheritance = TranscriptClipSlicer::CompleteSupercutInheritance;
    const ClipExportOptions options{mode, paddingSeconds, writesSidecar, stripsIdentifyingMetadata};
    const bool completeParents = schedule.transcriptPolicy == MediaComposition::TranscriptPolicy::completeParents;
    // Only the second branch uses the composition's query; it wraps a plain document so that both
    // give the same result type.
    Inheritance result = completeParents
                             ? TranscriptClipSlicer::completeSupercutInheritance(windows, outputPath, options)
                             : Inheritance::document(TranscriptClipSlicer::inheritedTranscript(
                                   windows, outputPath, options, composition.query));
    // Points into result, so the edits below change what is returned.
    auto* document = std::get_if<TranscriptDocument>(&result.value);
    if (!document) return result;

    const auto referenced = composition.referencedSources();
    // all_of is true for an empty list, so a composition without sources has to be excluded
    // explicitly.
    const bool allImages =
        !referenced.empty() && std::all_of(referenced.begin(), referenced.end(), [](const MediaComposition::Source& s) {
            return s.kind == MediaKind::image;
        });
    // Tested first so that an image-only merge gets its engine name under either policy, and its
    // duration and origin even with no segments.
    if (allImages) {
        document->engine = kSilentImageCompositionEngine;
        document->durationSeconds = schedule.duration;
    } else if (completeParents || !document->segments.empty()) {
        document->durationSeconds = schedule.duration;
    } else {
        return result;
    }

    // Built only for documents that get this far, so one returned above can't fail on a missing
    // source.
    auto origin = buildCompositionOrigin(composition, schedule, sourceTranscripts);
    if (const auto* error = std::get_if<MediaComposition::ValidationError>(&origin))
        throw CompositionValidationFailure(*error);
    document->compositionOrigin = std::get<CompositionOrigin>(std::move(origin));
    return result;
}

}  // namespace tovrin::ExportTranscriptSidecars
