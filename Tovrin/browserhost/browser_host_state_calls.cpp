#include "Tovrin/browserhost/browser_host_state_calls.h"

#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/tags/user_tag_selection.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/appstate/app_state_services.h"

namespace tovrin {

void BrowserHostStateCalls::revealInFinder(AppStateAreas& state, const std::vector<QUrl>& urls) {
    state.desktop().revealInFinder(urls);
}

void BrowserHostStateCalls::presentTagSheet(AppStateAreas& state, const std::vector<URL>& files) {
    std::vector<UserTagSelection> selections;
    selections.reserve(files.size());
    for (const URL& file : files) selections.push_back({file, UserTagExtent::wholeFile()});
    state.services().userTags().presentSheet(std::move(selections), std::nullopt);
}

void BrowserHostStateCalls::setAutomaticTranscriptionExcluded(AppStateAreas& state, const std::string& path, bool excluded) {
    state.services().transcription().setAutomaticTranscriptionExcluded(path, excluded);
}

}  // namespace tovrin
