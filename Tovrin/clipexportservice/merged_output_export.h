#pragma once
// The body of an export whose composition merges into one output file: the
// worker probes the sources, the composition is scheduled again, the folder
// is settled (or asked for), a free name is picked, the output is rendered
// into a hidden partial file beside it (with chapters for whole audio
// files), moved to its name, given the transcript it inherits from its
// sources and published with the note the user sees.
//
//   exports.startOperation(BackgroundActivityKind::supercut, "Merge Videos", "3 Moments", "Merge failed",
//                          sources, [&](const Uuid& id, std::stop_token stop) {
//       exportMergedOutput(composition, id, exports, destinations, stop);
//   });
//
// Runs on the export task's thread (never the main one): every service and
// destination call waits for the main thread, so its event loop must keep
// running. Throws CancellationError when the task is stopped, the operation
// stops being the active one or the user dismisses the folder chooser; the
// worker's, the schedule's (CompositionValidationFailure), the naming's
// (OutputNamingError), the registration's (ClipExportFailure
// protectedSource), the move's (std::system_error) and a required
// sidecar's errors unchanged. The service turns them into the settled job
// and removes what the export created.

#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/composition/composition_schedule.h"
#include "Tovrin/composition/media_composition.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>

namespace tovrin {

class OutputDestinationService;

// "Preparing N source file(s)…".
std::string mergedPreparingText(std::size_t sourceCount);
// The rendering text: "Merging W Moment(s) with K image(s)…" for a pictured
// schedule, else "Merging P entry/entries…" over the schedule's placements.
std::string mergedRenderingText(const MediaComposition::Schedule& schedule, std::size_t windowCount,
                                std::size_t imageCount);

// The folder chooser's message when the rules ask.
inline constexpr const char* kMergedOutputChooserMessage = "Choose where to save the merged output.";

// operationID: the service's running operation, started by the caller.
// destinations: where the composition's output rules are read; its calls
// are made on the main thread.
void exportMergedOutput(const MediaComposition& composition, const Uuid& operationID, ClipExportService& service,
                        OutputDestinationService& destinations, std::stop_token stop);

}  // namespace tovrin
