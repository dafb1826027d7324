/*
 * Builds the window for an output made of a single clip, with offset 0.0 and the caller's duration
 * stored as given, not derived from range.
 */
#include "Tovrin/composition/sidecarwindow/supercut_sidecar_window.h"

namespace tovrin {

SupercutSidecarWindow SupercutSidecarWindow::singleClip(std::string sourcePath, std::optional<TranscriptDocument> source,
                                                        ClipRange range, double outputDurationSeconds) {
    return {std::move(sourcePath), std::move(source), range, 0.0, outputDurationSeconds};
}

}  // namespace tovrin
