// The viewers' interface: each member forwards to the browser area's of the
// same name.
#include "Tovrin/appstate/browser/browser_viewing.h"

#include "Tovrin/appstate/browser/browser_state.h"

#include <utility>

namespace tovrin {

// Passes each call on to the one browser area it refers to and keeps no state of its own, so the
// order of calls matters here exactly as it does there. The browser area must outlive this object,
// which holds only a reference to it.
ObservableObject& BrowserViewing::observable() const { return m_browser; }

void BrowserViewing::openBrowserItem(const std::optional<FileItem>& item) { m_browser.openBrowserItem(item); }

std::optional<BrowserViewing::URL> BrowserViewing::returnFolderForOpening(const URL& parent) const {
    return m_browser.returnFolderForOpening(parent);
}

std::optional<FileItem> BrowserViewing::snapshotItemMatching(const URL& file) const {
    return m_browser.snapshotItemMatching(file);
}

void BrowserViewing::closeViewer() { m_browser.closeViewer(); }

bool BrowserViewing::isViewerShowingPath(const std::string& path) const { return m_browser.isViewerShowingPath(path); }

void BrowserViewing::activateSelectedItem() { m_browser.activateSelectedItem(); }

void BrowserViewing::showPreviousViewerItem() { m_browser.showPreviousViewerItem(); }

void BrowserViewing::showNextViewerItem() { m_browser.showNextViewerItem(); }

void BrowserViewing::stepViewerItem(int offset) { m_browser.stepViewerItem(offset); }

// The arguments arrive by value and are moved on, so the list is not copied again here. The
// returned future is the browser area's own.
QFuture<void> BrowserViewing::openExternalURLs(std::vector<URL> urls, std::optional<URL> origin) {
    return m_browser.openExternalURLs(std::move(urls), std::move(origin));
}

// An empty folder hint is handed on as it is; no default is filled in at this level.
QFuture<void> BrowserViewing::dispatchExternalOpen(std::vector<URL> urls, std::optional<URL> folderHint) {
    return m_browser.dispatchExternalOpen(std::move(urls), std::move(folderHint));
}

void BrowserViewing::cancelExternalOpen() { m_browser.cancelExternalOpen(); }

std::int64_t BrowserViewing::externalOpenGeneration() const { return m_browser.externalOpenGeneration(); }

}  // namespace tovrin
