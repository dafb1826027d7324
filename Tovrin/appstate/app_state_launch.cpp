// The state's one-time launch and the URLs handed in before the first
// folder is shown.
#include "Tovrin/appstate/app_state.h"

namespace tovrin {

QFuture<void> AppState::launch(std::vector<URL> urls) {
    if (m_hasStartedLaunch) return urls.empty() ? QtFuture::makeReadyFuture() : dispatchExternalOpen(std::move(urls), std::nullopt);
    return runLaunch(std::move(urls));
}

QFuture<void> AppState::runLaunch(std::vector<URL>) {
    m_hasStartedLaunch = true;
    return QtFuture::makeReadyFuture();
}

QFuture<void> AppState::runLaunchModeSteps() { return QtFuture::makeReadyFuture(); }

bool AppState::receiveInitialOpenURLs(std::vector<URL> urls) {
    if (!m_isInitialPresentationPending || urls.empty()) return false;
    m_isInitialPresentationPending = false;
    for (auto& url : urls) m_pendingInitialOpenURLs.push_back(std::move(url));
    return true;
}

QFuture<void> AppState::resumeLibraryForgets() { return QtFuture::makeReadyFuture(); }
QFuture<void> AppState::dispatchExternalOpen(std::vector<URL>, std::optional<URL>) { return QtFuture::makeReadyFuture(); }
QFuture<void> AppState::reloadVisualSearchEnabledDirectories() { return QtFuture::makeReadyFuture(); }
void AppState::startFirstObservationLookup(std::vector<FileItem>, std::int64_t) {}

}  // namespace tovrin
