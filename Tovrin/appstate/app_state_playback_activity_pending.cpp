// Stands in for the playback activity report until the intelligence
// lifecycle brings it.
#include "Tovrin/appstate/app_state.h"

namespace tovrin {

void AppState::updatePlaybackActivity() {}

}  // namespace tovrin
