#pragma once
// The body of an export whose composition merges into one output file: the
// worker probes the sources, the composition is scheduled again, the folder
// is settled (or asked for), a free name is picked, the output is rendered
// into a hidden partial file beside it (with chapters for whole audio
// files), moved to its name, given the transcript it inherits from its
// sources and published with the note the user sees.
//
//   // Inside the operation runComposition starts, on the export's thread:
//   exports.exportMergedOutput(composition, id, stop);
//
// ClipExportService::exportMergedOutput runs on the export task's thread
// (never the main one): every service and destination call waits for the
// main thread, so its event loop must keep running. It throws
// CancellationError when the task is stopped, the operation stops being
// the active one or the user dismisses the folder chooser; the worker's,
// the schedule's (CompositionValidationFailure, ClipExportFailure), the
// destination's, the naming's (OutputNamingError), the registration's
// (ClipExportFailure protectedSource), the move's (std::system_error) and a
// required sidecar's errors unchanged. The service turns them into the
// settled job and removes what the export created. This header holds what
// the body shows on the way.

#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/composition/composition_schedule.h"
#include "Tovrin/composition/media_composition.h"

#include <cstddef>
#include <optional>
#include <string>

namespace tovrin {

// "Preparing N source file(s)…".
std::string mergedPreparingText(std::size_t sourceCount);
// The rendering text: "Merging W Moment(s) with K image(s)…" for a pictured
// schedule, else "Merging P entry/entries…" over the schedule's placements.
std::string mergedRenderingText(const MediaComposition::Schedule& schedule, std::size_t windowCount,
                                std::size_t imageCount);

// The folder chooser's message when the rules ask.
inline constexpr const char* kMergedOutputChooserMessage = "Choose where to save the merged output.";

}  // namespace tovrin
