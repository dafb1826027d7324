// The browser area itself: what it is built over, the follow-ups of its
// presentation setters (the caches they drop, the preferences they write),
// and the small edits the other areas make of the listing and the load.
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_internals.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_viewing.h"

#include "Tovrin/files/standardized_path.h"
#include "Tovrin/appstate/browser/cached_item_patch.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/values/app_state_preferences.h"
#include "Tovrin/core/stored_preference.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include <QString>

#include <stdexcept>

namespace tovrin {

// The listing's and the selection's ids are the browser's own: tools print them.
static_assert(PropertyId(ListingProperty::folderSnapshot) == BrowserProperty::folderSnapshot);
// An id renumbered on one side alone stops the build here; otherwise a reader bound to 6005, the
// items revision, could be told of another property's change.
static_assert(PropertyId(ListingProperty::browserItemsRevision) == BrowserProperty::browserItemsRevision);
// Counting resumes at 6012 after the gap the viewers' id leaves, which makes this one 6013.
static_assert(PropertyId(ListingProperty::isLoadingFolder) == BrowserProperty::isLoadingFolder);
static_assert(PropertyId(ListingProperty::pendingFolderURL) == BrowserProperty::pendingFolderURL);
static_assert(PropertyId(ListingProperty::isEnrichingMetadata) == BrowserProperty::isEnrichingMetadata);
static_assert(PropertyId(ListingProperty::folderLoadFailure) == BrowserProperty::folderLoadFailure);
static_assert(PropertyId(ListingProperty::inspectedTypeFactsByPath) == BrowserProperty::inspectedTypeFactsByPath);
static_assert(PropertyId(SelectionProperty::selectedItemID) == BrowserProperty::selectedItemID);
static_assert(PropertyId(SelectionProperty::selectedItemIDs) == BrowserProperty::selectedItemIDs);

namespace {

// Every case's name, in the order of the enumeration's cases.
template <ChoiceEnumeration E>
std::vector<std::string> namesInCaseOrder(const std::set<E>& values) {
    // Walks the enumeration and not the set, so equal sets give equal lists however the set sorts.
    // Cases missing from values are left out, and an empty set gives an empty list.
    std::vector<std::string> names;
    for (E value : allCases<E>())
        if (values.contains(value)) names.push_back(rawValue(value));
    return names;
}

}  // namespace

// The areas and models passed by reference are not owned and have to outlive this object. The
// helpers made at the end receive the area while it is still being built: their constructors may
// keep the reference, but must not rely on members that come later.
BrowserState::BrowserState(StatePreferences& preferences, DesktopState& desktop, SearchQuery& query,
                           FolderTagsModel& folderTags, LocationsState& locations,
                           MomentWatchesState& watches, ViewersState& viewers, TaskLauncher& locationWork,
                           const FileNameCollator& names, Services services, Links links, QObject* parent)
    : ObservableObject(parent),
      m_preferences(preferences),
      m_desktop(desktop),
      m_query(query),
      m_folderTagsModel(folderTags),
      m_locations(locations),
      m_watches(watches),
      m_viewers(viewers),
      m_locationWork(locationWork),
      m_nameCollator(names),
      m_services(std::move(services)),
      m_links(std::move(links)),
      m_externalOpening(std::make_unique<BrowserExternalOpening>(*this)),
      m_caches(std::make_unique<BrowserCaches>(*this)),
      m_backgroundWork(std::make_unique<BrowserBackgroundWork>(*this)),
      m_listingInterface(std::make_unique<BrowserListing>(*this)),
      m_selectionInterface(std::make_unique<BrowserSelection>(*this)),
      m_viewingInterface(std::make_unique<BrowserViewing>(*this)) {
    // Tested once here, so later code such as reconcileFolderStatuses can use these services
    // without a check of its own. A throw from this body destroys the members already built but
    // does not run the destructor below.
    if (!m_services.fileCatalogService || !m_services.fileAccess || !m_services.transcription ||
        !m_services.continuousClock || !m_services.delayTimer)
        throw std::invalid_argument("the browser needs its catalogue, file access, transcription, clock and timer");
    // Room beside the four of a run for the children a cancelled run leaves in flight.
    m_backgroundWork->m_bulkEnrichmentWork = std::make_shared<TaskLauncher>(unsigned(2 * kEnrichmentsInFlight));
    // The browser asks for 24 at once.
    m_backgroundWork->m_selectionEnrichmentWork = std::make_shared<TaskLauncher>(24);
}

// The body runs while the members still exist, so work that is just ending still finds the caches,
// services and helpers it refers to.
BrowserState::~BrowserState() {
    settleFolderStatusReconciliations();
    // The external open's task posts back here: it ends before the area goes.
    m_externalOpening->m_externalOpenContextTask.cancel();
    // Cancelling does not mean the task has stopped, hence the wait; it holds up the destroying
    // thread until the task has ended.
    m_externalOpening->m_externalOpenContextTask.wait();
}

// ---- What the caches and the work hold

const FolderSearchMeasurement& BrowserState::folderSearchMeasurement() const {
    return m_caches->m_folderSearchMeasurement;
}
const FolderSearchIndex& BrowserState::folderSearchIndex() const { return m_caches->m_folderSearchIndex; }
BackgroundFolderSearch& BrowserState::backgroundFolderSearch() const { return *m_caches->m_backgroundFolderSearch; }
std::uint64_t BrowserState::sortedItemsGeneration() const { return m_caches->m_sortedItemsGeneration; }
const std::optional<SortedSearchDocuments>& BrowserState::cachedSortedSearchDocuments() const {
    return m_caches->m_cachedSortedSearchDocuments;
}
const BrowserState::ItemIndex& BrowserState::itemIndexByID() const { return m_caches->m_itemIndexByID; }
// Asks the caches through a function instead of reading a field as itemIndexByID does, so the map
// is obtained the same way wherever it is needed.
const std::unordered_map<std::string, std::int64_t>& BrowserState::itemIndexByCanonicalPath() const {
    return m_caches->itemIndexByCanonicalPath();
}
bool BrowserState::isPatchingSnapshot() const { return m_caches->m_isPatchingSnapshot; }
// The second call is made for its effect, its result being dropped: the index by canonical path is
// then ready along with the other one.
void BrowserState::rebuildItemIndexes() {
    m_caches->rebuildItemIndexes();
    m_caches->itemIndexByCanonicalPath();
}
Signposter& BrowserState::browserSignposter() { return m_caches->m_browserSignposter; }
// Stores the number and no more; a search already running is not started again or stopped by it.
void BrowserState::setBackgroundFolderSearchThreshold(std::int64_t threshold) {
    m_caches->m_backgroundFolderSearchThreshold = threshold;
}
std::int64_t BrowserState::backgroundFolderSearchThreshold() const {
    return m_caches->m_backgroundFolderSearchThreshold;
}

const std::map<BrowserState::URL, BrowserViewportState>& BrowserState::viewportByFolder() const {
    return m_caches->m_viewportByFolder;
}
const std::vector<BrowserState::URL>& BrowserState::viewportLRU() const { return m_caches->m_viewportLRU; }
std::int64_t BrowserState::viewportCacheLimit() const { return m_caches->m_viewportCacheLimit; }
const std::optional<BrowserViewportState>& BrowserState::pendingBrowserRestore() const {
    return m_caches->m_pendingBrowserRestore;
}
void BrowserState::setPendingBrowserRestore(std::optional<BrowserViewportState> state) {
    m_caches->m_pendingBrowserRestore = std::move(state);
}

// supersedeFolderLoad moves this on, so work that noted the number at its start can compare it
// later and see that it has been overtaken.
std::int64_t BrowserState::loadGeneration() const { return m_backgroundWork->m_loadGeneration; }
const std::optional<BrowserState::QuietFolderLoadFailure>& BrowserState::quietFolderLoadFailure() const {
    return m_backgroundWork->m_quietFolderLoadFailure;
}
const std::set<BrowserState::URL>& BrowserState::prioritizedEnrichmentIDs() const {
    return m_backgroundWork->m_prioritizedEnrichmentIDs;
}
bool BrowserState::lastEnrichmentFinishResorted() const { return m_backgroundWork->m_lastEnrichmentFinishResorted; }
std::size_t BrowserState::enrichmentWorkOutstanding() const { return m_backgroundWork->m_enrichmentWorkOutstanding; }
const std::optional<BrowsedFolderWatch>& BrowserState::browsedFolderWatch() const {
    return m_backgroundWork->m_browsedFolderWatch;
}
const LiveUpdateTiming& BrowserState::liveUpdateTiming() const { return m_backgroundWork->m_liveUpdateTiming; }
const std::optional<std::chrono::nanoseconds>& BrowserState::liveUpdateRequestedAt() const {
    return m_backgroundWork->m_liveUpdateRequestedAt;
}
const std::optional<std::chrono::nanoseconds>& BrowserState::liveUpdateBurstStartedAt() const {
    return m_backgroundWork->m_liveUpdateBurstStartedAt;
}
const std::optional<std::chrono::nanoseconds>& BrowserState::lastLiveUpdateAt() const {
    return m_backgroundWork->m_lastLiveUpdateAt;
}
bool BrowserState::hasDeferredLiveUpdate() const { return m_backgroundWork->m_hasDeferredLiveUpdate; }
// Reads and clears in one step, so one deferred update is handed to one caller: a second take
// answers false until the flag is raised again. hasDeferredLiveUpdate looks without clearing.
bool BrowserState::takeDeferredLiveUpdate() { return std::exchange(m_backgroundWork->m_hasDeferredLiveUpdate, false); }
bool BrowserState::isRunningLivePass() const { return m_backgroundWork->m_isRunningLivePass; }

std::int64_t BrowserState::externalOpenGeneration() const { return m_externalOpening->m_externalOpenGeneration; }

// ---- Follow-ups of the presentation

void BrowserState::browserModeDidSet(const BrowserMode&) {
    m_preferences.write(kBrowserModeKey, QString::fromStdString(rawValue(m_browserMode.get())));
}

// The items are invalidated before the preference is written, so the old order is already given up
// when the write happens.
void BrowserState::browserSortDidSet(const BrowserSort&) {
    invalidateBrowserItems();
    m_preferences.write(kBrowserSortKey, QString::fromStdString(rawValue(m_browserSort.get())));
}

// A change of direction is treated like a new sort: the items are invalidated, not turned round in
// place.
void BrowserState::sortReversedDidSet(const bool&) {
    invalidateBrowserItems();
    m_preferences.write(kSortReversedKey, m_sortReversed.get());
}

// Touches the filtered items and leaves the browser's own sort alone. Nothing is written to the
// preferences here.
void BrowserState::visualSearchResultSortDidSet(const VisualSearchResultSort&) { invalidateFilteredItems(); }

void BrowserState::visualSearchSortReversedDidSet(const bool&) { invalidateFilteredItems(); }

// The order matters. The filtered items are invalidated first because the reconciling reads them;
// the other way round, the selection would be measured against the old filters and keep items that
// are now hidden.
void BrowserState::mediaFiltersDidSet(const std::set<MediaFilter>&) {
    invalidateFilteredItems();
    reconcileBrowserSelection();
    m_preferences.write(kMediaFiltersKey, preferenceValue(namesInCaseOrder(m_mediaFilters.get())));
    // Removed after the list is written, so at no moment is the choice stored under neither key.
    m_preferences.remove(kLegacyMediaFilterKey);
    // Told last, when selection and preferences already match the new filters.
    m_links.mediaFiltersDidChange();
}

// The viewers own the mode, which is why BrowserProperty leaves 6011 to them; no copy is kept here
// that could drift from theirs.
ViewerMode BrowserState::viewerMode() const { return m_viewers.viewerMode(); }

void BrowserState::setViewerMode(ViewerMode value) { m_viewers.setViewerMode(value); }

// ---- Edits the other areas make

void BrowserState::patchListing(const std::function<void(FolderSnapshot&)>& edit,
                                const std::function<const FileItem*(const FileItem&)>& copyOf) {
    // Raised around the edit alone, so what editInPlace sets off can learn from isPatchingSnapshot
    // that items are being patched and not a new listing put in.
    m_caches->m_isPatchingSnapshot = true;
    m_folderSnapshot.editInPlace(edit);
    m_caches->m_isPatchingSnapshot = false;
    // The sorted and filtered lists have item copies of their own, so the edit above does not
    // reach them. Their items are replaced where they stand, with no new sorting or filtering: an
    // edit that moves, adds or removes items needs an invalidation instead.
    detail::replacePatched(m_caches->m_cachedSortedItems, copyOf);
    detail::replacePatched(m_caches->m_cachedFilteredItems, copyOf);
    // Comes after both lists are patched, so a reader woken by the revision does not meet the old
    // copies.
    bumpBrowserItemsRevision();
}

void BrowserState::bumpBrowserItemsRevision() {
    // Unsigned, so it returns to 0 after its largest value; compare two revisions for being
    // different, not for being greater.
    m_browserItemsRevision.edit([](std::uint64_t& revision) { revision += 1; });
}

void BrowserState::dropSelectionAnchor(const std::set<URL>& ids) {
    // With b as the anchor, ids a, b clear it and ids a alone leave it. Focus and selected set are
    // not touched.
    if (m_browserSelectionAnchorID && ids.contains(*m_browserSelectionAnchorID)) m_browserSelectionAnchorID.reset();
}

// Outdates the load in progress and returns the new generation: from 7 it goes to 8, and 8 is both
// stored and answered. A caller starting a load of its own keeps that number to compare against.
std::int64_t BrowserState::supersedeFolderLoad() {
    // Raised before the cancel, so enrichment that is still finishing already finds its number
    // outdated. The increment wraps because overflow of a signed integer is undefined.
    m_backgroundWork->m_loadGeneration = wrappingIncrement(m_backgroundWork->m_loadGeneration);
    // Asks the task to stop without waiting for it; the empty handle below then lets go of it, so
    // a later cancel cannot reach the old task.
    m_backgroundWork->m_enrichmentTask.cancel();
    m_backgroundWork->m_enrichmentTask = TaskHandle();
    return m_backgroundWork->m_loadGeneration;
}

// Copies the whole list so the pass has one of its own and the caller may change or drop its items
// at once. With a large list that is already shared, call the other overload and spare the copy.
void BrowserState::reconcileFolderStatuses(const URL& folder, const std::vector<FileItem>& items) {
    reconcileFolderStatuses(folder, std::make_shared<const std::vector<FileItem>>(items));
}

// Starts a pass and keeps its future, so the destructor can settle those still running. Finished
// ones are cleared out first, which keeps the list from growing with each folder: of three held
// with two finished one stays, and the new one makes two.
void BrowserState::reconcileFolderStatuses(const URL& folder, std::shared_ptr<const std::vector<FileItem>> items) {
    // Not tied to the generation: the statuses of these items are worth settling either way.
    std::erase_if(m_backgroundWork->m_folderStatusReconciliations,
                  [](const QFuture<bool>& pass) { return pass.isFinished(); });
    // The service gets the resolved folder path together with shared ownership of the items, so
    // they stay alive even if the caller lets go of them.
    m_backgroundWork->m_folderStatusReconciliations.push_back(
        m_services.transcription->reconcileFolderStatuses(resolvedPath(folder), std::move(items)));
}

}  // namespace tovrin
