#include "Tovrin/browserhost/browser_host_state_calls.h"

#include "Tovrin/tags/user_tag_selection.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

namespace tovrin {

void BrowserHostStateCalls::presentTagSheet(AppState& state, const std::vector<URL>& files) {
    std::vector<UserTagSelection> selections;
    selections.reserve(files.size());
    for (const URL& file : files) selections.push_back({file, UserTagExtent::wholeFile()});
    state.userTags().presentSheet(std::move(selections), std::nullopt);
}

void BrowserHostStateCalls::setAutomaticTranscriptionExcluded(AppState& state, const std::string& path, bool excluded) {
    state.transcription().setAutomaticTranscriptionExcluded(path, excluded);
}

}  // namespace tovrin
