#include "audio_viewer_state.h"

namespace tovrin {

AudioViewerState::AudioViewerState() = default;

}  // namespace tovrin
