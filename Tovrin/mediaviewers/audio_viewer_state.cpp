#include "audio_viewer_state.h"

#include "Tovrin/playback/now_playing_coordinator.h"

namespace tovrin {

AudioViewerState::AudioViewerState() = default;

}  // namespace tovrin
