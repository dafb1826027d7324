#pragma once
// One slice of a merged (or single) output as the transcript slicer sees
// it: the source file, its transcript when there is one, the part of the
// source used and where that part lands in the output.
//
//   auto w = SupercutSidecarWindow::singleClip("/m/Talk.mov", transcript, {12, 20}, 8.0);
//   // w.outputOffset == 0, w.outputDuration == 8
//
// A plain value with no comparison; any thread.

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/transcripts/transcript_document.h"

#include <optional>
#include <string>

namespace tovrin {

struct SupercutSidecarWindow {
    std::string sourcePath;
    std::optional<TranscriptDocument> source;
    ClipRange range;
    std::optional<double> outputOffset;    // seconds
    std::optional<double> outputDuration;  // seconds

    // The one window of a single clip's export: it starts the output.
    static SupercutSidecarWindow singleClip(std::string sourcePath, std::optional<TranscriptDocument> source,
                                            ClipRange range, double outputDurationSeconds);
};

}  // namespace tovrin
