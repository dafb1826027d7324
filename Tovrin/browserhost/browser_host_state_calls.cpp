#include "Tovrin/browserhost/browser_host_state_calls.h"

#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

namespace tovrin {

void BrowserHostStateCalls::presentTagSheet(AppState& state, const std::vector<URL>& files) {
    // The tag sheet's presenter lands with the Moments work; until then the
    // request only marks the controller presented.
    (void)files;
    state.userTags().setPresented(true);
}

void BrowserHostStateCalls::setAutomaticTranscriptionExcluded(AppState& state, const std::string& path, bool excluded) {
    state.transcription().setAutomaticTranscriptionExcluded(path, excluded);
}

}  // namespace tovrin
