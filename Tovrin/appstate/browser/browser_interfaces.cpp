/*
 * Splits one BrowserState into four narrower interfaces, for the listing, the selection, the
 * presentation and the viewing, and passes their calls on to it. They hold the browser by
 * reference and keep no copy of its data here, so interfaces over the same browser see each
 * other's changes at once, and none may be used after that browser is gone. No call is checked,
 * cached or reordered on the way: preconditions, follow-ups and notifications are those of the
 * BrowserState method behind it. Observing through any of the four means observing the browser
 * itself.
 */
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_viewing.h"

#include <utility>

namespace tovrin {

// ---- BrowserListing

ObservableObject& BrowserListing::observable() const { return m_browser; }

// Passes on the browser's reference without copying the listing. A caller that must compare the
// old listing with a new one has to copy it before the setter runs.
const FolderSnapshot& BrowserListing::folderSnapshot() const { return m_browser.folderSnapshot(); }

// Taken by value and moved on, so a temporary listing reaches the browser without its items being
// copied, while a named one costs a single copy at the call. Storing a listing is more than an
// assignment: what was derived from the old one starts over, and a different folder also clears
// the tag filter.
void BrowserListing::setFolderSnapshot(FolderSnapshot value) { m_browser.setFolderSnapshot(std::move(value)); }

std::uint64_t BrowserListing::browserItemsRevision() const { return m_browser.browserItemsRevision(); }

void BrowserListing::setBrowserItemsRevision(std::uint64_t value) { m_browser.setBrowserItemsRevision(value); }

void BrowserListing::bumpBrowserItemsRevision() { m_browser.bumpBrowserItemsRevision(); }

// Not const, because asking for the list may have to build and cache it. The sorted list can also
// be the listing's own items, so the reference should not be kept across a change of listing or
// sort.
const std::vector<FileItem>& BrowserListing::sortedItems() { return m_browser.sortedItems(); }

// The sort and its direction come from the caller, so two items can be compared under an order
// other than the one the browser shows.
bool BrowserListing::itemPrecedes(const FileItem& lhs, const FileItem& rhs, BrowserSort sort, bool reversed) const {
    return m_browser.itemPrecedes(lhs, rhs, sort, reversed);
}

bool BrowserListing::sortKeyPrecedes(const FileItem& a, const FileItem& b, BrowserSort sort) const {
    return m_browser.sortKeyPrecedes(a, b, sort);
}

std::optional<std::string> BrowserListing::sortPreparationStatus() const { return m_browser.sortPreparationStatus(); }

// With no media filter this can be the very list sortedItems returns, not a second one. Comparing
// the addresses of the two results therefore says nothing about whether a filter ran.
const std::vector<FileItem>& BrowserListing::filteredItems() { return m_browser.filteredItems(); }

// Called on the class and not on m_browser, so the answer needs no particular browser: both the
// tags and the filter must be passed in.
bool BrowserListing::carriesAnyTag(const FolderItemTags& tags, const std::vector<Uuid>& filter) {
    return BrowserState::carriesAnyTag(tags, filter);
}

bool BrowserListing::hasMatchesHiddenByMediaFilters() { return m_browser.hasMatchesHiddenByMediaFilters(); }

void BrowserListing::invalidateFilteredItems() { m_browser.invalidateFilteredItems(); }

void BrowserListing::invalidateBrowserItems() { m_browser.invalidateBrowserItems(); }

void BrowserListing::folderTagsDidChange() { m_browser.folderTagsDidChange(); }

void BrowserListing::browserTagFilterDidChange() { m_browser.browserTagFilterDidChange(); }

void BrowserListing::patchFolderIntelligenceFlags() { m_browser.patchFolderIntelligenceFlags(); }

void BrowserListing::patchTranscriptStatus(const std::string& resolvedItemPath, const TranscriptStatus& status) {
    m_browser.patchTranscriptStatus(resolvedItemPath, status);
}

// Both callables are passed on by reference and are not copied here. copyOf answers with a plain
// pointer, which hands over no ownership.
void BrowserListing::patchListing(const std::function<void(FolderSnapshot&)>& edit,
                                  const std::function<const FileItem*(const FileItem&)>& copyOf) {
    m_browser.patchListing(edit, copyOf);
}

void BrowserListing::updateItemAvailability(const FileAvailabilityState& state, const URL& url) {
    m_browser.updateItemAvailability(state, url);
}

// The method is const, yet the search it returns can be changed: constness here covers the
// interface, not the browser behind it. The browser's caches own the search through a unique_ptr,
// so callers must not delete it.
BackgroundFolderSearch& BrowserListing::backgroundFolderSearch() const { return m_browser.backgroundFolderSearch(); }

// Maps a resolved path to a position in the listing. If items 2 and 5 are a link and its target,
// both resolve to one path and the map gives 2. The first read after a new listing builds the map
// and reads the folder again, so it costs more than later reads.
const std::unordered_map<std::string, std::int64_t>& BrowserListing::itemIndexByCanonicalPath() const {
    return m_browser.itemIndexByCanonicalPath();
}

bool BrowserListing::isLoadingFolder() const { return m_browser.isLoadingFolder(); }

void BrowserListing::setLoadingFolder(bool value) { m_browser.setLoadingFolder(value); }

// The reference is to an optional that setPendingFolderURL replaces. Copy the URL before calling
// the setter if the earlier value is still needed.
const std::optional<BrowserListing::URL>& BrowserListing::pendingFolderURL() const {
    return m_browser.pendingFolderURL();
}

void BrowserListing::setPendingFolderURL(std::optional<URL> value) { m_browser.setPendingFolderURL(std::move(value)); }

const std::optional<FolderLoadFailure>& BrowserListing::folderLoadFailure() const {
    return m_browser.folderLoadFailure();
}

void BrowserListing::setFolderLoadFailure(std::optional<FolderLoadFailure> value) {
    m_browser.setFolderLoadFailure(std::move(value));
}

// Work under way keeps the generation it began with and compares it with the current one to learn
// whether it was overtaken. Test for equality, not for greater or less: the area's signed counters
// wrap, so the largest value is followed by the smallest.
std::int64_t BrowserListing::loadGeneration() const { return m_browser.loadGeneration(); }

// The result arrives through the future, after the call has returned. External items found in the
// listing become the selection; otherwise the folder's restorable selection is used. The vector is
// moved on, so the caller's own copy is not tied to the running load.
QFuture<FolderLoadOutcome> BrowserListing::loadFolder(const URL& folder, FolderLoadOptions options,
                                                      std::vector<URL> externalItems) {
    return m_browser.loadFolder(folder, options, std::move(externalItems));
}

void BrowserListing::syncBrowsedFolderWatch() { m_browser.syncBrowsedFolderWatch(); }

bool BrowserListing::isEnrichingMetadata() const { return m_browser.isEnrichingMetadata(); }

const std::set<BrowserListing::URL>& BrowserListing::prioritizedEnrichmentIDs() const {
    return m_browser.prioritizedEnrichmentIDs();
}

void BrowserListing::prioritizeSelectedEnrichment(std::size_t limit) { m_browser.prioritizeSelectedEnrichment(limit); }

const std::map<std::string, FileTypeFacts>& BrowserListing::inspectedTypeFactsByPath() const {
    return m_browser.inspectedTypeFactsByPath();
}

FileTypeFacts BrowserListing::fileTypeFacts(const URL& url) const { return m_browser.fileTypeFacts(url); }

void BrowserListing::inspectSelectedItemType(const std::optional<FileItem>& item) {
    m_browser.inspectSelectedItemType(item);
}

// Coarser durations convert without a cast: a timeout of 2s arrives here as 2,000,000,000 ns. A
// bare integer does not compile, which keeps the unit explicit.
QFuture<void> BrowserListing::warmDemoStudioThumbnails(std::int64_t limit, std::chrono::nanoseconds timeout) {
    return m_browser.warmDemoStudioThumbnails(limit, timeout);
}

Signposter& BrowserListing::browserSignposter() { return m_browser.browserSignposter(); }

// ---- BrowserSelection

ObservableObject& BrowserSelection::observable() const { return m_browser; }

const std::optional<BrowserSelection::URL>& BrowserSelection::selectedItemID() const {
    return m_browser.selectedItemID();
}

// Writes the focused item alone, apart from the set of selected ids. Code that changes both
// through the two setters makes two separate changes; selectAllFilteredItems avoids this by
// applying set and focus in one step.
void BrowserSelection::setSelectedItemID(std::optional<URL> value) { m_browser.setSelectedItemID(std::move(value)); }

const std::set<BrowserSelection::URL>& BrowserSelection::selectedItemIDs() const { return m_browser.selectedItemIDs(); }

void BrowserSelection::setSelectedItemIDs(std::set<URL> value) { m_browser.setSelectedItemIDs(std::move(value)); }

const std::optional<BrowserSelection::URL>& BrowserSelection::browserSelectionAnchorID() const {
    return m_browser.browserSelectionAnchorID();
}

void BrowserSelection::dropSelectionAnchor(const std::set<URL>& ids) { m_browser.dropSelectionAnchor(ids); }

bool BrowserSelection::isApplyingBrowserSelectionState() const { return m_browser.isApplyingBrowserSelectionState(); }

// The items come back as copies, so the result stays usable after the listing changes but does not
// follow it.
std::vector<FileItem> BrowserSelection::selectedItems() { return m_browser.selectedItems(); }

std::optional<FileItem> BrowserSelection::selectedItem() const { return m_browser.selectedItem(); }

std::vector<FileItem> BrowserSelection::selectedFileItems() { return m_browser.selectedFileItems(); }

std::int64_t BrowserSelection::selectedFolderCount() { return m_browser.selectedFolderCount(); }

// An empty result is a different answer from 0. Turning it into 0 with value_or would show a
// missing total as a real size of no bytes.
std::optional<std::int64_t> BrowserSelection::selectedItemsTotalSize() { return m_browser.selectedItemsTotalSize(); }

bool BrowserSelection::hasMultipleSelection() const { return m_browser.hasMultipleSelection(); }

void BrowserSelection::selectSingleItem(const std::optional<FileItem>& item) { m_browser.selectSingleItem(item); }

// The order of the items is the caller's to supply and is not read from the listing here, so it
// should match what the user sees at the click.
void BrowserSelection::updateBrowserSelection(const FileItem& clicked, const std::vector<URL>& ordered,
                                              SelectionModifiers modifiers) {
    m_browser.updateBrowserSelection(clicked, ordered, modifiers);
}

void BrowserSelection::applyHostSelection(const std::set<URL>& ids, const std::optional<FileItem>& focused) {
    m_browser.applyHostSelection(ids, focused);
}

void BrowserSelection::focusBrowserItem(const FileItem& item) { m_browser.focusBrowserItem(item); }

// Selects what the filters leave visible, not the whole folder, and focuses the first of those
// items. When the filters leave nothing, the selection and focus become empty.
void BrowserSelection::selectAllFilteredItems() { m_browser.selectAllFilteredItems(); }

std::vector<FileItem> BrowserSelection::selectedOrFocusedItems() { return m_browser.selectedOrFocusedItems(); }

std::vector<FileItem> BrowserSelection::selectedTranscribableItems() { return m_browser.selectedTranscribableItems(); }

// The index is unsigned. A caller that steps back from 0 would pass a huge position, not -1, so it
// must test for 0 before subtracting.
void BrowserSelection::selectItemAfterRemoval(std::size_t index, bool notShown) {
    m_browser.selectItemAfterRemoval(index, notShown);
}

void BrowserSelection::reconcileBrowserSelection() { m_browser.reconcileBrowserSelection(); }

// ---- BrowserPresentation

ObservableObject& BrowserPresentation::observable() const { return m_browser; }

BrowserMode BrowserPresentation::browserMode() const { return m_browser.browserMode(); }

void BrowserPresentation::setBrowserMode(BrowserMode value) { m_browser.setBrowserMode(value); }

BrowserSort BrowserPresentation::browserSort() const { return m_browser.browserSort(); }

void BrowserPresentation::setBrowserSort(BrowserSort value) { m_browser.setBrowserSort(value); }

bool BrowserPresentation::sortReversed() const { return m_browser.sortReversed(); }

void BrowserPresentation::setSortReversed(bool value) { m_browser.setSortReversed(value); }

VisualSearchResultSort BrowserPresentation::visualSearchResultSort() const {
    return m_browser.visualSearchResultSort();
}

void BrowserPresentation::setVisualSearchResultSort(VisualSearchResultSort value) {
    m_browser.setVisualSearchResultSort(value);
}

bool BrowserPresentation::visualSearchSortReversed() const { return m_browser.visualSearchSortReversed(); }

void BrowserPresentation::setVisualSearchSortReversed(bool value) { m_browser.setVisualSearchSortReversed(value); }

const std::set<MediaFilter>& BrowserPresentation::mediaFilters() const { return m_browser.mediaFilters(); }

// An empty set means no media filter, in which case the filtered list falls back to the sorted
// list without a copy.
void BrowserPresentation::setMediaFilters(std::set<MediaFilter> value) { m_browser.setMediaFilters(std::move(value)); }

// Gives out the property itself, not its value, so a control can both read and assign it. An
// assignment made this way does not pass through setBrowserMode.
Property<BrowserMode>& BrowserPresentation::bindableBrowserMode() { return m_browser.bindableBrowserMode(); }

Property<BrowserSort>& BrowserPresentation::bindableBrowserSort() { return m_browser.bindableBrowserSort(); }

// A flag like this can be given to StatePreferences::writesBack, which keeps a reference to it, so
// the browser must live as long as that follow-up may run.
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

ViewerMode BrowserPresentation::viewerMode() const { return m_browser.viewerMode(); }

void BrowserPresentation::setViewerMode(ViewerMode value) { m_browser.setViewerMode(value); }

std::int64_t BrowserPresentation::browserReturnToken() const { return m_browser.browserReturnToken(); }

void BrowserPresentation::setBrowserReturnToken(std::int64_t value) { m_browser.setBrowserReturnToken(value); }

void BrowserPresentation::incrementBrowserReturnToken() { m_browser.incrementBrowserReturnToken(); }

// Looks at the waiting viewport without claiming it; takePendingBrowserRestore is the non-const
// call for the view that is about to apply it.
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

// Each part can be absent on its own. An offset of 0.0 is a real position and must not stand for
// "unknown"; pass nullopt for that.
void BrowserPresentation::recordBrowserViewport(std::optional<URL> leadingItemID, std::optional<double> contentOffset) {
    m_browser.recordBrowserViewport(std::move(leadingItemID), std::move(contentOffset));
}

// The browser remembers one viewport per folder, not one per folder and mode, so the mode cannot
// pick between two stored entries. The number of remembered folders is limited too, so callers
// must be ready for an empty result.
std::optional<BrowserViewportState> BrowserPresentation::savedBrowserViewport(const URL& folder,
                                                                              BrowserMode mode) const {
    return m_browser.savedBrowserViewport(folder, mode);
}

void BrowserPresentation::preparePendingBrowserRestore(const URL& folder) {
    m_browser.preparePendingBrowserRestore(folder);
}

std::optional<BrowserViewportState> BrowserPresentation::takePendingBrowserRestore(const URL& folder,
                                                                                   BrowserMode mode) {
    return m_browser.takePendingBrowserRestore(folder, mode);
}

// The snapshot is the caller's, and need not be the one folderSnapshot returns at that moment, so
// the selection can be worked out for a listing that is not yet published.
std::optional<BrowserPresentation::URL> BrowserPresentation::restorableSelection(const URL& folder,
                                                                                 const FolderSnapshot& snapshot) {
    return m_browser.restorableSelection(folder, snapshot);
}

// Takes a path string although the viewport memory is keyed by URL, so the argument must be in
// canonical form to match a remembered folder.
void BrowserPresentation::forgetFolderViewports(const std::string& canonicalPath) {
    m_browser.forgetFolderViewports(canonicalPath);
}

// ---- BrowserViewing

ObservableObject& BrowserViewing::observable() const { return m_browser; }

void BrowserViewing::openBrowserItem(const std::optional<FileItem>& item) { m_browser.openBrowserItem(item); }

std::optional<BrowserViewing::URL> BrowserViewing::returnFolderForOpening(const URL& parent) const {
    return m_browser.returnFolderForOpening(parent);
}

// Returns a copy of the listed item, or nothing when none matches. Editing the copy leaves the
// listing unchanged; patchListing is the way to edit that.
std::optional<FileItem> BrowserViewing::snapshotItemMatching(const URL& file) const {
    return m_browser.snapshotItemMatching(file);
}

void BrowserViewing::closeViewer() { m_browser.closeViewer(); }

bool BrowserViewing::isViewerShowingPath(const std::string& path) const { return m_browser.isViewerShowingPath(path); }

void BrowserViewing::activateSelectedItem() { m_browser.activateSelectedItem(); }

void BrowserViewing::showPreviousViewerItem() { m_browser.showPreviousViewerItem(); }

void BrowserViewing::showNextViewerItem() { m_browser.showNextViewerItem(); }

// The sign gives the direction, so one call serves steps both ways through the listed items.
void BrowserViewing::stepViewerItem(int offset) { m_browser.stepViewerItem(offset); }

// The URLs and the origin are taken by value because the opening goes on after this call returns;
// references to the caller's variables could dangle by then.
QFuture<void> BrowserViewing::openExternalURLs(std::vector<URL> urls, std::optional<URL> origin) {
    return m_browser.openExternalURLs(std::move(urls), std::move(origin));
}

QFuture<void> BrowserViewing::dispatchExternalOpen(std::vector<URL> urls, std::optional<URL> folderHint) {
    return m_browser.dispatchExternalOpen(std::move(urls), std::move(folderHint));
}

void BrowserViewing::cancelExternalOpen() { m_browser.cancelExternalOpen(); }

// Counts outside openings separately from loadGeneration, so a check for an overtaken opening must
// use this number and not the folder load's.
std::int64_t BrowserViewing::externalOpenGeneration() const { return m_browser.externalOpenGeneration(); }

}  // namespace tovrin
