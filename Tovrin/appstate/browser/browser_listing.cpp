// The listing's interface: each member forwards to the browser area's of
// the same name.
#include "Tovrin/appstate/browser/browser_listing.h"

#include "Tovrin/appstate/browser/browser_state.h"

#include <utility>

namespace tovrin {

// Passes calls straight to one BrowserState held by reference, keeping no list, flag or cache
// here. Two listings over the same browser therefore read and change the same state, and the
// browser must outlive them both. Because the member is a reference, even const methods can hand
// out mutable objects, as this one does by returning the browser itself as its ObservableObject
// base.
ObservableObject& BrowserListing::observable() const { return m_browser; }

const FolderSnapshot& BrowserListing::folderSnapshot() const { return m_browser.folderSnapshot(); }

// Taken by value and moved on, so a caller that passes a temporary or uses std::move pays for no
// copy of the snapshot at this step.
void BrowserListing::setFolderSnapshot(FolderSnapshot value) { m_browser.setFolderSnapshot(std::move(value)); }

std::uint64_t BrowserListing::browserItemsRevision() const { return m_browser.browserItemsRevision(); }

void BrowserListing::setBrowserItemsRevision(std::uint64_t value) { m_browser.setBrowserItemsRevision(value); }

void BrowserListing::bumpBrowserItemsRevision() { m_browser.bumpBrowserItemsRevision(); }

// The reference is passed through without a copy. A caller that needs items beyond an invalidation
// should copy them first, as the next read may rebuild the list.
const std::vector<FileItem>& BrowserListing::sortedItems() { return m_browser.sortedItems(); }

// Keep lhs and rhs in this order: the swap for reversed belongs to the browser, and a second one
// here would cancel it.
bool BrowserListing::itemPrecedes(const FileItem& lhs, const FileItem& rhs, BrowserSort sort, bool reversed) const {
    return m_browser.itemPrecedes(lhs, rhs, sort, reversed);
}

bool BrowserListing::sortKeyPrecedes(const FileItem& a, const FileItem& b, BrowserSort sort) const {
    return m_browser.sortKeyPrecedes(a, b, sort);
}

std::optional<std::string> BrowserListing::sortPreparationStatus() const { return m_browser.sortPreparationStatus(); }

const std::vector<FileItem>& BrowserListing::filteredItems() { return m_browser.filteredItems(); }

// Static, so it goes to the class rather than to m_browser and can be called without a listing.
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

// Both callables go on by reference and are not stored here. copyOf answers with a plain pointer,
// where null keeps the item, so what it points to must stay alive until its copy is taken.
void BrowserListing::patchListing(const std::function<void(FolderSnapshot&)>& edit,
                                  const std::function<const FileItem*(const FileItem&)>& copyOf) {
    m_browser.patchListing(edit, copyOf);
}

void BrowserListing::updateItemAvailability(const FileAvailabilityState& state, const URL& url) {
    m_browser.updateItemAvailability(state, url);
}

BackgroundFolderSearch& BrowserListing::backgroundFolderSearch() const { return m_browser.backgroundFolderSearch(); }

const std::unordered_map<std::string, std::int64_t>& BrowserListing::itemIndexByCanonicalPath() const {
    return m_browser.itemIndexByCanonicalPath();
}

bool BrowserListing::isLoadingFolder() const { return m_browser.isLoadingFolder(); }

void BrowserListing::setLoadingFolder(bool value) { m_browser.setLoadingFolder(value); }

// The return type stands before the class scope is entered, so URL needs its qualifier here, while
// the parameter lists can use it bare.
const std::optional<BrowserListing::URL>& BrowserListing::pendingFolderURL() const {
    return m_browser.pendingFolderURL();
}

void BrowserListing::setPendingFolderURL(std::optional<URL> value) { m_browser.setPendingFolderURL(std::move(value)); }

const std::optional<FolderLoadFailure>& BrowserListing::folderLoadFailure() const {
    return m_browser.folderLoadFailure();
}

// An empty optional is passed on like any other value, which is how a caller clears the failure.
void BrowserListing::setFolderLoadFailure(std::optional<FolderLoadFailure> value) {
    m_browser.setFolderLoadFailure(std::move(value));
}

std::int64_t BrowserListing::loadGeneration() const { return m_browser.loadGeneration(); }

// Returns the browser's future at once without waiting on it. Only externalItems is moved; folder
// stays a reference to the caller's path during this call.
QFuture<FolderLoadOutcome> BrowserListing::loadFolder(const URL& folder, FolderLoadOptions options,
                                                      std::vector<URL> externalItems) {
    return m_browser.loadFolder(folder, options, std::move(externalItems));
}

void BrowserListing::syncBrowsedFolderWatch() { m_browser.syncBrowsedFolderWatch(); }

bool BrowserListing::isEnrichingMetadata() const { return m_browser.isEnrichingMetadata(); }

const std::set<BrowserListing::URL>& BrowserListing::prioritizedEnrichmentIDs() const {
    return m_browser.prioritizedEnrichmentIDs();
}

// The limit is unsigned, so a caller's -1 would arrive as the largest std::size_t instead of as
// none.
void BrowserListing::prioritizeSelectedEnrichment(std::size_t limit) { m_browser.prioritizeSelectedEnrichment(limit); }

const std::map<std::string, FileTypeFacts>& BrowserListing::inspectedTypeFactsByPath() const {
    return m_browser.inspectedTypeFactsByPath();
}

// Returned by value, so the facts stay usable after later inspections, unlike the map reference
// from inspectedTypeFactsByPath.
FileTypeFacts BrowserListing::fileTypeFacts(const URL& url) const { return m_browser.fileTypeFacts(url); }

void BrowserListing::inspectSelectedItemType(const std::optional<FileItem>& item) {
    m_browser.inspectSelectedItemType(item);
}

// Coarser durations convert to the timeout implicitly: 2 s arrives as 2,000,000,000 ns. Unlike the
// limit of prioritizeSelectedEnrichment, this one is signed.
QFuture<void> BrowserListing::warmDemoStudioThumbnails(std::int64_t limit, std::chrono::nanoseconds timeout) {
    return m_browser.warmDemoStudioThumbnails(limit, timeout);
}

Signposter& BrowserListing::browserSignposter() { return m_browser.browserSignposter(); }

}  // namespace tovrin
