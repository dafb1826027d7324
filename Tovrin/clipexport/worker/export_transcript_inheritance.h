#pragma once
// The transcript steps of an export that build the transcript it leaves
// beside each output: a clip's slice of its source's transcript, or what a
// merged output inherits from its windows. The steps that read and write
// the sidecars are declared with the transcript sidecars
// (transcript_for_export.h), in the same namespace.
//
//   auto sliced = BlockingFrameworkWork::exportTranscript().run(stop, [&] {
//       return ExportTranscriptSidecars::clipTranscript(source, {12, 20}, "/m/Talk.mov", "/out/Talk [00.12-00.20].mov",
//                                                       ClipExportMode::original, 0.5, false, std::nullopt, 8);
//   });
//
// Pure; the export runs them on the "export-transcript" gate, beside its
// transcript reads and sidecar writes.

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/composition/composition_schedule.h"
#include "Tovrin/composition/media_composition.h"
#include "Tovrin/composition/sidecarwindow/supercut_sidecar_window.h"
#include "Tovrin/transcriptclips/transcript_clip_slicer.h"
#include "Tovrin/transcripts/transcript_document.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

// The engine of the transcript of a merge made of still images only.
inline constexpr const char* kSilentImageCompositionEngine = "silent-image-composition";

namespace ExportTranscriptSidecars {

// The transcript a clip of range inherits: one window that starts the
// output and lasts clipDuration.
TranscriptDocument clipTranscript(const TranscriptDocument& source, const ClipRange& range,
                                  const std::string& sourcePath, const std::string& outputPath, ClipExportMode mode,
                                  double paddingSeconds, bool stripsIdentifyingMetadata,
                                  const std::optional<std::string>& query, double clipDuration);

// What a merged output inherits. completeParents: the complete-transcript
// check; any other policy: the windows' slices with the composition's query.
// An unavailable result is answered as it is. A document gets the
// schedule's duration and the composition's origin record when every source
// is an image (its engine then reads "silent-image-composition"), under
// completeParents, or when it has segments; otherwise it is answered as the
// slices gave it. sourceTranscripts: keyed by the source URL as the
// composition stores it. Throws CompositionValidationFailure (missingSource)
// when the origin record cannot be built.
TranscriptClipSlicer::CompleteSupercutInheritance compositionTranscript(
    const MediaComposition::Schedule& schedule, const std::vector<SupercutSidecarWindow>& windows,
    const std::string& outputPath, ClipExportMode mode, bool writesSidecar, bool stripsIdentifyingMetadata,
    const MediaComposition& composition, const std::map<std::string, TranscriptDocument>& sourceTranscripts,
    double paddingSeconds);

}  // namespace ExportTranscriptSidecars

}  // namespace tovrin
