// The presentation's interface: each member forwards to the browser area's
// of the same name.
#include "Tovrin/appstate/browser/browser_presentation.h"

#include "Tovrin/appstate/browser/browser_state.h"

#include <utility>

namespace tovrin {

// Hands calls on to the browser area, m_browser, and returns what it answers, so no state, check
// or follow-up lives here: what a setter costs is decided in BrowserState. Sorts and filters drop
// cached lists there, and the viewer mode goes on to the viewers. The viewport calls share one
// pending restore, which is prepared for a folder, looked at without change, and then taken once.
// Larger arguments arrive by value and are moved on, so a caller that is done with its copy can
// move it in.
ObservableObject& BrowserPresentation::observable() const { return m_browser; }

BrowserMode BrowserPresentation::browserMode() const { return m_browser.browserMode(); }

void BrowserPresentation::setBrowserMode(BrowserMode value) { m_browser.setBrowserMode(value); }

BrowserSort BrowserPresentation::browserSort() const { return m_browser.browserSort(); }

// The work is in the area's browserSortDidSet: it invalidates the browser items and then writes
// the sort to the preferences.
void BrowserPresentation::setBrowserSort(BrowserSort value) { m_browser.setBrowserSort(value); }

bool BrowserPresentation::sortReversed() const { return m_browser.sortReversed(); }

void BrowserPresentation::setSortReversed(bool value) { m_browser.setSortReversed(value); }

VisualSearchResultSort BrowserPresentation::visualSearchResultSort() const {
    return m_browser.visualSearchResultSort();
}

// Lighter than setBrowserSort: the area's follow-up invalidates the filtered items alone and
// writes no preference.
void BrowserPresentation::setVisualSearchResultSort(VisualSearchResultSort value) {
    m_browser.setVisualSearchResultSort(value);
}

bool BrowserPresentation::visualSearchSortReversed() const { return m_browser.visualSearchSortReversed(); }

void BrowserPresentation::setVisualSearchSortReversed(bool value) { m_browser.setVisualSearchSortReversed(value); }

const std::set<MediaFilter>& BrowserPresentation::mediaFilters() const { return m_browser.mediaFilters(); }

// Can shrink the selection as well: the follow-up reconciles it with the newly filtered items, so
// selected ids read before this call may be stale after it.
void BrowserPresentation::setMediaFilters(std::set<MediaFilter> value) { m_browser.setMediaFilters(std::move(value)); }

Property<BrowserMode>& BrowserPresentation::bindableBrowserMode() { return m_browser.bindableBrowserMode(); }

Property<BrowserSort>& BrowserPresentation::bindableBrowserSort() { return m_browser.bindableBrowserSort(); }

Property<bool>& BrowserPresentation::bindableSortReversed() { return m_browser.bindableSortReversed(); }

Property<VisualSearchResultSort>& BrowserPresentation::bindableVisualSearchResultSort() {
    return m_browser.bindableVisualSearchResultSort();
}

Property<bool>& BrowserPresentation::bindableVisualSearchSortReversed() {
    return m_browser.bindableVisualSearchSortReversed();
}

bool BrowserPresentation::matchesMediaFilters(MediaKind kind) const { return m_browser.matchesMediaFilters(kind); }

bool BrowserPresentation::pathMatchesMediaFilters(const std::string& path) const {
    return m_browser.pathMatchesMediaFilters(path);
}

std::string BrowserPresentation::activeMediaFilterList() const { return m_browser.activeMediaFilterList(); }

std::string BrowserPresentation::mediaFilterTitle() const { return m_browser.mediaFilterTitle(); }

// The browser area keeps no mode of its own here; it asks the viewers' state, and setViewerMode
// writes there too.
ViewerMode BrowserPresentation::viewerMode() const { return m_browser.viewerMode(); }

void BrowserPresentation::setViewerMode(ViewerMode value) { m_browser.setViewerMode(value); }

std::int64_t BrowserPresentation::browserReturnToken() const { return m_browser.browserReturnToken(); }

void BrowserPresentation::setBrowserReturnToken(std::int64_t value) { m_browser.setBrowserReturnToken(value); }

void BrowserPresentation::incrementBrowserReturnToken() { m_browser.incrementBrowserReturnToken(); }

// The reference is to the area's own optional, so a later set or take shows through it; copy the
// state to keep it.
const std::optional<BrowserViewportState>& BrowserPresentation::pendingBrowserRestore() const {
    return m_browser.pendingBrowserRestore();
}

void BrowserPresentation::setPendingBrowserRestore(std::optional<BrowserViewportState> state) {
    m_browser.setPendingBrowserRestore(std::move(state));
}

void BrowserPresentation::storeBrowserViewport(BrowserViewportState state) {
    m_browser.storeBrowserViewport(std::move(state));
}

void BrowserPresentation::saveBrowserViewport() { m_browser.saveBrowserViewport(); }

void BrowserPresentation::recordBrowserViewport(std::optional<URL> leadingItemID, std::optional<double> contentOffset) {
    m_browser.recordBrowserViewport(std::move(leadingItemID), std::move(contentOffset));
}

std::optional<BrowserViewportState> BrowserPresentation::savedBrowserViewport(const URL& folder,
                                                                              BrowserMode mode) const {
    return m_browser.savedBrowserViewport(folder, mode);
}

void BrowserPresentation::preparePendingBrowserRestore(const URL& folder) {
    m_browser.preparePendingBrowserRestore(folder);
}

// Not a way to look: with a restore pending for folder B, asking for folder A answers none and B's
// restore is gone as well. Use pendingBrowserRestore to look.
std::optional<BrowserViewportState> BrowserPresentation::takePendingBrowserRestore(const URL& folder,
                                                                                   BrowserMode mode) {
    return m_browser.takePendingBrowserRestore(folder, mode);
}

// Not const although it reads like a question: a focus the snapshot no longer holds is erased from
// the memory, so pass the folder's complete listing.
std::optional<BrowserPresentation::URL> BrowserPresentation::restorableSelection(const URL& folder,
                                                                                 const FolderSnapshot& snapshot) {
    return m_browser.restorableSelection(folder, snapshot);
}

// The string goes on as given, with no canonicalizing here. Forgetting /a/b takes /a/b/c with it.
void BrowserPresentation::forgetFolderViewports(const std::string& canonicalPath) {
    m_browser.forgetFolderViewports(canonicalPath);
}

}  // namespace tovrin
