// Copying the video frame at the playhead.
#include "Tovrin/mediaviewers/video_viewer_state.h"

namespace tovrin {

QFuture<bool> VideoViewerState::copyCurrentFrame() {
    // No frame source reads the player's picture yet: say so rather than
    // leave an old frame on the clipboard.
    m_snapshotStatusMessage.set(std::string(kFrameCopyFailureMessage));
    return QtFuture::makeReadyFuture(false);
}

}  // namespace tovrin
