#pragma once
// The browser of the library window: the folder's listing and its load, the
// patches that complete it in place, its live updates, the sorted and
// filtered items with their caches, the viewport remembered per folder, the
// selection, the metadata enrichment, the type facts of files and the demo
// studio's thumbnail warm-up. Which viewer is in front is the viewers'
// (viewerMode); the browser hears each assignment of it. Above the desktop,
// locations, Moment Watches and viewers areas; the search and tags take part
// through links.
//
//   BrowserState browser(preferences, desktop, locations, watches, locationWork, names, services, links);
//   browser.loadFolder("/home/me/Clips");                 // the listing, its selection and follow-ups
//   browser.setBrowserSort(BrowserSort::fileSize);        // one change, then the caches drop and the key is written
//   browser.filteredItems();                              // what the browser shows
//
// Its readers outside the area take it through four narrow interfaces, each
// in its own header: BrowserListing, BrowserSelection, BrowserPresentation
// and BrowserViewing; this header is for the area's own sources, the
// composition and the tests and tools that drive the whole area.
//
// Every observed property follows the setter rule of Property; its changes
// come as changed(BrowserProperty::...). Main thread only: work it starts
// elsewhere comes back to the main thread before it touches the state.

#include "Tovrin/appstate/area/state_area.h"
#include "Tovrin/appstate/browser/browser_items.h"
#include "Tovrin/appstate/browser/browser_opening.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_property.h"
#include "Tovrin/appstate/browser/browser_values.h"
#include "Tovrin/appstate/browser/folder_loading.h"
#include "Tovrin/appstate/browser/folder_patching.h"
#include "Tovrin/appstate/listing/listing_model.h"
#include "Tovrin/appstate/listing/selection_model.h"
#include "Tovrin/appstate/values/folder_load.h"
#include "Tovrin/appstate/values/selection_modifiers.h"
#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/browser/library_destination.h"
#include "Tovrin/browser/live_folder_merge.h"
#include "Tovrin/core/continuous_clock.h"
#include "Tovrin/core/file_name_collator.h"
#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/files/file_type_facts.h"
#include "Tovrin/files/folder_load_failure.h"
#include "Tovrin/files/location_kind.h"
#include "Tovrin/files/media_kind.h"
#include "Tovrin/search/background_folder_search.h"
#include "Tovrin/search/folder_search_index.h"
#include "Tovrin/search/folder_search_measurement.h"
#include "Tovrin/tags/folder_tag_index.h"
#include "TovrinIntelligenceCore/foundation/signposter.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"
#include "TovrinInteractionTypes/browser_mode.h"
#include "TovrinInteractionTypes/browser_sort.h"
#include "TovrinInteractionTypes/media_filter.h"
#include "TovrinInteractionTypes/search_scope.h"

#include <QFuture>
#include <QObject>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tovrin {

enum class AppRuntimeMode;
class AssetChangeSource;
struct BrowserBackgroundWork;
class BrowserListing;
class BrowserPresentation;
class BrowserSelection;
class BrowserViewing;
struct BrowserCaches;
struct BrowserExternalOpening;
class FileAccessCoordinator;
class FileAvailabilityState;
class FileCataloging;
class LibraryStore;
class LiveEnrichmentRun;
class LocationsState;
class MomentWatchController;
class MomentWatchesState;
class SearchQuery;
class FolderTagsModel;
class ThumbnailService;
class TranscriptionCoordinator;
class TranscriptStatus;
class ViewersState;
class VisualSearchController;
class DesktopState;

class BrowserState final : public ObservableObject,
                           public ListingModel,
                           public SelectionModel,
                           public BrowserItems,
                           public BrowserPresentation,
                           public FolderLoading,
                           public FolderPatching,
                           public BrowserOpening {
    Q_OBJECT
public:
    using URL = std::filesystem::path;
    using MonotonicInstant = std::chrono::steady_clock::time_point;
    // Item positions by the ids' text, looked up by the ids themselves: a
    // path's own hash and equality walk its components, and a path key
    // costs a component list besides its text, which for a listing's worth
    // of ids costs more than the map.
    struct ItemIDHash {
        using is_transparent = void;
        std::size_t operator()(const std::string& id) const noexcept { return std::hash<std::string>{}(id); }
        std::size_t operator()(const URL& id) const noexcept { return std::hash<std::string>{}(id.native()); }
    };
    struct ItemIDEqual {
        using is_transparent = void;
        bool operator()(const std::string& a, const std::string& b) const noexcept { return a == b; }
        bool operator()(const URL& a, const std::string& b) const noexcept { return a.native() == b; }
        bool operator()(const std::string& a, const URL& b) const noexcept { return a == b.native(); }
    };
    using ItemIndex = std::unordered_map<std::string, std::int64_t, ItemIDHash, ItemIDEqual>;

    struct Services {
        // The folder catalogue, the file access coordinator and the
        // transcription coordinator (required).
        std::shared_ptr<FileCataloging> fileCatalogService;
        std::shared_ptr<FileAccessCoordinator> fileAccess;
        std::shared_ptr<TranscriptionCoordinator> transcription;
        // Optional: without one no first-observation dates are read.
        std::shared_ptr<LibraryStore> libraryStore;
        // Optional: without one the images scope shows the folder.
        std::shared_ptr<VisualSearchController> visualSearch;
        // Optional: without one no folder is watched.
        std::shared_ptr<AssetChangeSource> browsedFolderChangeSource;
        AppRuntimeMode runtimeMode = AppRuntimeMode{1};  // production
        // The clocks and the timer the browser measures and waits by (required).
        std::function<MonotonicInstant()> monotonicClock;  // absent: steady_clock
        std::function<std::chrono::nanoseconds()> continuousClock;
        std::shared_ptr<ContinuousDelayTimer> delayTimer;
        std::optional<double> uiTestSlowFolderMetadataSeconds;
        // Where the removable-media folders lie (a folder gone with its drive).
        URL removableMediaRoot{"/"};
        // The watch a file opened from outside leaves (required).
        std::shared_ptr<MomentWatchController> momentWatches;
    };
    // What the search, the tags and the viewers give the browser, and what
    // it asks of them.
    struct Links {
        // The folder's tags read again.
        std::function<void()> refreshFolderTags;
        // The count of selected transcript matches while a completed
        // transcript query is shown (none otherwise), the folders with Visual
        // Search on, and the search started afresh for the folder.
        std::function<std::optional<std::size_t>()> selectedTranscriptMatchCount;
        std::function<const std::set<std::string>&()> visualSearchEnabledDirectories;
        std::function<void()> submitSearch;
        // Changed media filters: a shown or running visual search runs again.
        std::function<void()> mediaFiltersDidChange;
        // What a load leaves behind: the tag-match transcript rows, the
        // external open, the viewer returns (unless preserved) and the return
        // targets of an open.
        std::function<void()> clearTagMatchRows;
        std::function<void()> clearViewerReturns;
        std::function<void()> clearOpenReturn;
        // The directory chooser's road to a folder.
        std::function<QFuture<void>()> chooseFolder;
        // The pictures of files (the warm-up asks them).
        std::function<ThumbnailService&()> thumbnails;
        // What opening and closing viewers ask of the search and the state:
        // a step among the search's matches (true when it took the step), the
        // search's return folder while its navigation shows (none otherwise),
        // the search's way back dropped, the return target of an open (the
        // folder, the item to re-select) read and set, and the return tasks.
        std::function<bool(int offset)> stepSearchNavigation;
        std::function<std::optional<URL>()> searchReturnFolderOfNavigation;
        std::function<void()> clearSearchReturnFolder;
        std::function<void()> clearSearchNavigation;
        std::function<std::pair<std::optional<URL>, std::optional<URL>>()> openReturn;
        std::function<void(std::optional<URL> folder, std::optional<URL> item)> setOpenReturn;
        std::function<QFuture<void>(const URL& folder)> returnToSearchFolder;
        std::function<QFuture<void>(const URL& folder, std::optional<URL> item)> returnToOpenFolder;
    };

    BrowserState(StatePreferences& preferences, DesktopState& desktop, SearchQuery& query, FolderTagsModel& folderTags,
                 LocationsState& locations,
                 MomentWatchesState& watches, ViewersState& viewers, TaskLauncher& locationWork,
                 const FileNameCollator& names, Services services, Links links, QObject* parent = nullptr);
    // Lets the transcript status passes of its loads finish and ends the
    // external open's task; stops nothing else.
    ~BrowserState() override;

    // The narrow interfaces the area's readers take (browser_listing.h,
    // browser_selection.h, browser_presentation.h, browser_viewing.h): a view
    // includes the one it uses, not this header. Each forwards to the member
    // of the same name here; the members they carry are documented there.
    BrowserListing& listing() const { return *m_listingInterface; }
    BrowserSelection& selection() const { return *m_selectionInterface; }
    BrowserPresentation& presentation() const { return const_cast<BrowserState&>(*this); }
    BrowserViewing& viewing() const { return *m_viewingInterface; }
    // The listing's, the selection's and the other interfaces' readers
    // observe the browser area itself.
    ObservableObject& observable() const override { return const_cast<BrowserState&>(*this); }

    static constexpr std::int64_t kViewportCacheLimit = 32;
    static constexpr std::int64_t kBackgroundFolderSearchThreshold = 5000;

    // ---- The listing and the presentation

    const FolderSnapshot& folderSnapshot() const override { return m_folderSnapshot.get(); }
    void setFolderSnapshot(FolderSnapshot value) override { m_folderSnapshot.set(std::move(value)); }
    template <typename Edit>
    void editFolderSnapshot(Edit&& edit) {
        m_folderSnapshot.edit(std::forward<Edit>(edit));
    }
    // As editFolderSnapshot without the copy for the follow-up: for an edit
    // that keeps the folder, which is all the follow-up reads.
    template <typename Edit>
    void editFolderSnapshotInPlace(Edit&& edit) {
        m_folderSnapshot.editInPlace(std::forward<Edit>(edit));
    }
    BrowserMode browserMode() const override { return m_browserMode.get(); }
    void setBrowserMode(BrowserMode value) override { m_browserMode.set(value); }
    std::uint64_t browserItemsRevision() const override { return m_browserItemsRevision.get(); }
    void setBrowserItemsRevision(std::uint64_t value) override { m_browserItemsRevision.set(value); }
    BrowserSort browserSort() const override { return m_browserSort.get(); }
    void setBrowserSort(BrowserSort value) override { m_browserSort.set(value); }
    bool sortReversed() const override { return m_sortReversed.get(); }
    void setSortReversed(bool value) override { m_sortReversed.set(value); }
    VisualSearchResultSort visualSearchResultSort() const override { return m_visualSearchResultSort.get(); }
    void setVisualSearchResultSort(VisualSearchResultSort value) override { m_visualSearchResultSort.set(value); }
    bool visualSearchSortReversed() const override { return m_visualSearchSortReversed.get(); }
    void setVisualSearchSortReversed(bool value) override { m_visualSearchSortReversed.set(value); }
    const std::set<MediaFilter>& mediaFilters() const override { return m_mediaFilters.get(); }
    void setMediaFilters(std::set<MediaFilter> value) override { m_mediaFilters.set(std::move(value)); }
    // The viewers' own, read and written there until the callers take the viewers.
    ViewerMode viewerMode() const override;
    void setViewerMode(ViewerMode value) override;
    std::int64_t browserReturnToken() const override { return m_browserReturnToken.get(); }
    void setBrowserReturnToken(std::int64_t value) override { m_browserReturnToken.set(value); }
    void incrementBrowserReturnToken() override { m_browserReturnToken.increment(); }

    Property<BrowserMode>& bindableBrowserMode() override { return m_browserMode; }
    Property<BrowserSort>& bindableBrowserSort() override { return m_browserSort; }
    Property<bool>& bindableSortReversed() override { return m_sortReversed; }
    Property<VisualSearchResultSort>& bindableVisualSearchResultSort() override { return m_visualSearchResultSort; }
    Property<bool>& bindableVisualSearchSortReversed() override { return m_visualSearchSortReversed; }

    // ---- The selection

    const std::optional<URL>& selectedItemID() const override { return m_selectedItemID.get(); }
    void setSelectedItemID(std::optional<URL> value) override { m_selectedItemID.set(std::move(value)); }
    const std::set<URL>& selectedItemIDs() const override { return m_selectedItemIDs.get(); }
    void setSelectedItemIDs(std::set<URL> value) override { m_selectedItemIDs.set(std::move(value)); }
    template <typename Edit>
    void editSelectedItemIDs(Edit&& edit) {
        m_selectedItemIDs.edit(std::forward<Edit>(edit));
    }
    void editSelectedItemIDs(const std::function<void(std::set<URL>&)>& edit) override {
        m_selectedItemIDs.edit(edit);
    }
    const std::optional<URL>& browserSelectionAnchorID() const override { return m_browserSelectionAnchorID; }
    void dropSelectionAnchor(const std::set<URL>& ids) override;
    bool isApplyingBrowserSelectionState() const override { return m_isApplyingBrowserSelectionState; }

    std::vector<FileItem> selectedItems() override;
    std::optional<FileItem> selectedItem() const override;
    std::vector<FileItem> selectedFileItems() override;
    std::int64_t selectedFolderCount() override;
    std::optional<std::int64_t> selectedItemsTotalSize() override;
    bool hasMultipleSelection() const override;
    void selectSingleItem(const std::optional<FileItem>& item) override;
    void updateBrowserSelection(const FileItem& clicked, const std::vector<URL>& ordered,
                                SelectionModifiers modifiers) override;
    void applyHostSelection(const std::set<URL>& ids, const std::optional<FileItem>& focused) override;
    void focusBrowserItem(const FileItem& item) override;
    void selectAllFilteredItems() override;
    std::vector<FileItem> selectedOrFocusedItems() override;
    std::vector<FileItem> selectedTranscribableItems() override;
    void selectItemAfterRemoval(std::size_t index, bool notShown) override;

    // ---- The items (browser_items.cpp)
    //
    // folderSnapshot -> tag filter and sort (sortedItems) -> media filters ->
    // folder search text (filteredItems); in the images scope after a visual
    // search, its results instead. Each list is made on its first read after
    // an invalidation and kept until the next.

    const std::vector<FileItem>& sortedItems() override;
    bool itemPrecedes(const FileItem& lhs, const FileItem& rhs, BrowserSort sort, bool reversed) const override;
    bool sortKeyPrecedes(const FileItem& a, const FileItem& b, BrowserSort sort) const override;
    std::optional<std::string> sortPreparationStatus() const override;
    const std::vector<FileItem>& filteredItems() override;
    static bool carriesAnyTag(const FolderItemTags& tags, const std::vector<Uuid>& filter);
    bool matchesMediaFilters(MediaKind kind) const override;
    bool pathMatchesMediaFilters(const std::string& path) const override;
    std::string activeMediaFilterList() const override;
    std::string mediaFilterTitle() const override;
    bool hasMatchesHiddenByMediaFilters() override;
    void invalidateFilteredItems() override;
    void invalidateBrowserItems() override;
    void folderTagsDidChange();
    void browserTagFilterDidChange();
    void patchFolderIntelligenceFlags() override;
    void patchTranscriptStatus(const std::string& resolvedItemPath, const TranscriptStatus& status) override;
    void patchListing(const std::function<void(FolderSnapshot&)>& edit,
                      const std::function<const FileItem*(const FileItem&)>& copyOf) override;
    void bumpBrowserItemsRevision() override;
    void updateItemAvailability(const FileAvailabilityState& state, const URL& url) override;
    void reconcileBrowserSelection() override;
    // The sorted list size from which the folder search runs in the
    // background (5000; tests and tools lower it).
    void setBackgroundFolderSearchThreshold(std::int64_t threshold);
    std::int64_t backgroundFolderSearchThreshold() const;

    // ---- Caches and indexes

    // The cached lists, null until made. The sorted list is the listing itself
    // while the listing is in browser order, the filtered list the sorted
    // list while no filter narrows it: neither copies the other.
    const std::vector<FileItem>* cachedSortedItems() const;
    const std::vector<FileItem>* cachedFilteredItems() const;
    const FolderSearchMeasurement& folderSearchMeasurement() const;
    const FolderSearchIndex& folderSearchIndex() const;
    BackgroundFolderSearch& backgroundFolderSearch() const override;
    std::uint64_t sortedItemsGeneration() const;
    const std::optional<SortedSearchDocuments>& cachedSortedSearchDocuments() const;
    const ItemIndex& itemIndexByID() const;
    // Made on its first read after a new listing.
    const std::unordered_map<std::string, std::int64_t>& itemIndexByCanonicalPath() const override;
    bool isPatchingSnapshot() const;
    // Both item indexes made again from the snapshot (the benchmark of their cost).
    void rebuildItemIndexes();
    Signposter& browserSignposter() override;

    // ---- Viewport memory per folder (browser_viewport.cpp)
    //
    // How the user left each of the last 32 folders stored (mode, focused
    // item, leading item, offset), keyed by the URL the caller passes, as
    // given. Storing moves a key to the end of viewportLRU; the oldest goes
    // past 32. Reads do not reorder. Not persisted.

    const std::map<URL, BrowserViewportState>& viewportByFolder() const;
    const std::vector<URL>& viewportLRU() const;
    std::int64_t viewportCacheLimit() const;
    const std::optional<BrowserViewportState>& pendingBrowserRestore() const override;
    void setPendingBrowserRestore(std::optional<BrowserViewportState> state) override;
    void storeBrowserViewport(BrowserViewportState state) override;
    void saveBrowserViewport() override;
    void recordBrowserViewport(std::optional<URL> leadingItemID, std::optional<double> contentOffset) override;
    std::optional<BrowserViewportState> savedBrowserViewport(const URL& folder, BrowserMode mode) const override;
    void preparePendingBrowserRestore(const URL& folder) override;
    std::optional<BrowserViewportState> takePendingBrowserRestore(const URL& folder, BrowserMode mode) override;
    std::optional<URL> restorableSelection(const URL& folder, const FolderSnapshot& snapshot) override;
    void forgetFolderViewports(const std::string& canonicalPath) override;

    // ---- Folder loading (folder_loading.cpp)

    bool isLoadingFolder() const override { return m_isLoadingFolder.get(); }
    void setLoadingFolder(bool value) override { m_isLoadingFolder.set(value); }
    const std::optional<URL>& pendingFolderURL() const override { return m_pendingFolderURL.get(); }
    void setPendingFolderURL(std::optional<URL> value) override { m_pendingFolderURL.set(std::move(value)); }
    const std::optional<FolderLoadFailure>& folderLoadFailure() const override { return m_folderLoadFailure.get(); }
    void setFolderLoadFailure(std::optional<FolderLoadFailure> value) override
        { m_folderLoadFailure.set(std::move(value)); }
    std::int64_t loadGeneration() const override;
    // What the last load that deferred an unavailable folder kept quiet; the
    // launch restoration shows it when it gives the folder up.
    struct QuietFolderLoadFailure {
        FolderLoadFailure failure;
        TovrinDiagnosticContext context;
    };
    const std::optional<QuietFolderLoadFailure>& quietFolderLoadFailure() const;

    QFuture<FolderLoadOutcome> loadFolder(const URL& folder, FolderLoadOptions options = {},
                                          std::vector<URL> externalItems = {}) override;
    // Loads the folder unless a Moment Watch is shown or it is the current
    // folder (standardized paths); the outcome is not used.
    QFuture<void> openFolder(const URL& url);
    // locationKind off the main thread; never fails.
    QFuture<LocationKind> classifyLocation(const URL& url) override;
    // The loading overlay's Cancel: while a load runs, loadGeneration grows,
    // the follow-up tasks stop and the loading flags fall; the load then ends
    // superseded at its next check. Nothing while no load runs.
    void cancelFolderLoad() override;
    // A load of the browser's own that is not a listing (an external open's
    // folder, the launch's fallback) makes a running one stale: the
    // enrichment stops and loadGeneration grows; the new generation.
    std::int64_t supersedeFolderLoad() override;
    // The transcript status pass of the listed items, kept until it ends.
    void reconcileFolderStatuses(const URL& folder, const std::vector<FileItem>& items);
    // The same over a listing shared with the caller, left as it is until the pass ends.
    void reconcileFolderStatuses(const URL& folder, std::shared_ptr<const std::vector<FileItem>> items);
    // Runs the event loop until the transcript status passes of the loads
    // have finished (at most 10 s): the coordinator ends them on the main
    // thread, and one still running when the coordinator goes after the
    // state would continue on a destroyed object. Called by the destructor
    // and by the owner's, before what the passes report to goes.
    void settleFolderStatusReconciliations();
    // The browser stops at a file package: cancels the external open, the
    // viewer returns go (unless preserved), loading ends, lastErrorMessage
    // clears, folderLoadFailure says unsupportedPackage ("File packages are
    // not browsable folders.") and the browser is shown. Reports nothing.
    void rejectFilePackageFolder(const URL& url) override;
    // "Restore Access…": chooseFolder's road (the chooser in the failed
    // folder's parent, a pick loaded); a cancelled chooser changes nothing.
    QFuture<void> restoreFolderAccess() override;
    // "Item Unavailable" (TVR-APP-0003, app area) reported and its text in lastErrorMessage.
    void reportItemUnavailable() override;
    // Reports the failure (file area) and answers the text the user reads.
    static std::string reportFolderLoadFailure(const FolderLoadFailure& failure, const TovrinDiagnosticContext& context);

    // ---- Patching the shown folder (folder_patching.cpp)
    //
    // Each ends without effect when the generation is no longer loadGeneration.

    // Metadata merged into the listed items of those ids, in place, with the
    // cached lists mapped and one revision bump (the images scope in another
    // order than similarity drops the filtered list). Absent ids, positions
    // outside the listing and an empty list change nothing; a repeated id
    // merges each time, the last kept in the cached lists.
    void applyEnrichedItems(const std::vector<FileItem>& items, std::int64_t generation) override;
    // The library store's first-observation dates of the files (standardized
    // paths) read off the main thread, then applyFirstObservedDates. Nothing
    // without a store or without files.
    void startFirstObservationLookup(const std::vector<FileItem>& items, std::int64_t generation) override;
    // The same over a published listing, its paths made off the main thread.
    void startFirstObservationLookup(std::shared_ptr<const std::vector<FileItem>> items,
                                     std::int64_t generation) override;
    // Items whose standardized path has another date take it in place; any
    // change invalidates the browser items once.
    void applyFirstObservedDates(const std::map<std::string, SystemTime>& dates, std::int64_t generation);

    // ---- Metadata enrichment (metadata_enrichment.cpp)

    bool isEnrichingMetadata() const override { return m_isEnrichingMetadata.get(); }
    void setEnrichingMetadata(bool value) override { m_isEnrichingMetadata.set(value); }
    const std::set<URL>& prioritizedEnrichmentIDs() const override;
    // The bulk run's constants.
    static constexpr std::size_t kSmallListingLimit = 96;
    static constexpr std::chrono::milliseconds kLargeListingDelay{350};
    static constexpr std::size_t kEnrichmentsInFlight = 4;
    static constexpr std::size_t kSmallListingBatch = 24;
    static constexpr std::chrono::milliseconds kSmallListingFlushInterval{250};
    static constexpr std::size_t kLargeListingMinimumBatch = 96;
    static constexpr std::size_t kLargeListingBatchDivisor = 12;
    // The batch size of a bulk run over count items.
    static std::size_t enrichmentBatchSize(std::size_t count);
    // The UI-testing metadata delay: the environment's
    // "TOVRIN_UI_TEST_SLOW_FOLDER_METADATA_SECONDS" (finite, not negative)
    // in the uiTesting mode, none otherwise.
    static std::optional<double> uiTestSlowFolderMetadataSeconds(AppRuntimeMode mode,
                                                                 const std::optional<std::string>& environmentValue);
    // The background enrichment of the listed items (a bulk run); nothing for
    // an empty list.
    void startMetadataEnrichment(const std::vector<FileItem>& items, std::int64_t generation);
    // The same over a listing shared with the caller, left as it is until the run ends.
    void startMetadataEnrichment(std::shared_ptr<const std::vector<FileItem>> items, std::int64_t generation);
    void prioritizeSelectedEnrichment(std::size_t limit) override;
    // Whether the last finish re-sorted (tools).
    bool lastEnrichmentFinishResorted() const;
    // Catalogue calls of any run handed out, and bulk runs started, that
    // have not reached the main thread again yet (tools wait on it).
    std::size_t enrichmentWorkOutstanding() const;
    // The changed items completed in the background, 4 at a time, patched in
    // batches of 24, after the previous live enrichment has finished.
    void startLiveEnrichment(std::vector<FileItem> items, std::int64_t generation);

    // ---- Live updates of the browsed folder (live_updates.cpp)

    const std::shared_ptr<AssetChangeSource>& browsedFolderChangeSource() const
        { return m_services.browsedFolderChangeSource; }  // none when absent
    const std::optional<BrowsedFolderWatch>& browsedFolderWatch() const;
    const LiveUpdateTiming& liveUpdateTiming() const;
    // Instants of the continuous clock.
    const std::optional<std::chrono::nanoseconds>& liveUpdateRequestedAt() const;
    const std::optional<std::chrono::nanoseconds>& liveUpdateBurstStartedAt() const;
    const std::optional<std::chrono::nanoseconds>& lastLiveUpdateAt() const;
    bool hasDeferredLiveUpdate() const;
    // The owed pass is taken (true when one was owed).
    bool takeDeferredLiveUpdate();
    // When the next pass may start: the later of the minimum interval after
    // the last pass (now when there was none) and the earlier of the quiet
    // deadline and the burst deadline (the burst starts at requested when
    // absent). Pure; instants of the continuous clock.
    static std::chrono::nanoseconds liveUpdateDeadline(const LiveUpdateTiming& timing, std::chrono::nanoseconds requested,
                                                       std::optional<std::chrono::nanoseconds> burstStartedAt,
                                                       std::optional<std::chrono::nanoseconds> lastPassAt,
                                                       std::chrono::nanoseconds now);
    // A pass is asked for: it runs once the schedule allows.
    void requestLiveUpdate();
    // One live pass over the watched folder: a fresh listing merged into the
    // shown one (the focused item protected while a viewer is open), or a
    // reload when the last load failed or the folder vanished.
    QFuture<void> performLiveUpdate();
    // The scheduling loop is inside a pass (tools wait on it).
    bool isRunningLivePass() const;
    void syncBrowsedFolderWatch() override;
    // Each assignment of the viewer mode (the viewers announce it): back in
    // the browser from a viewer, a live pass deferred meanwhile runs.
    void viewerModeAssigned(ViewerMode previous);

    // ---- Type facts (type_facts.cpp)

    const std::map<std::string, FileTypeFacts>& inspectedTypeFactsByPath() const override
        { return m_inspectedTypeFactsByPath.get(); }
    void setInspectedTypeFactsByPath(std::map<std::string, FileTypeFacts> value) override
        { m_inspectedTypeFactsByPath.set(std::move(value)); }
    FileTypeFacts fileTypeFacts(const URL& url) const override;
    void inspectSelectedItemType(const std::optional<FileItem>& item) override;
    // The facts recorded for later lookups, and written into the listed item
    // (unless it holds fresher facts of the same revision) and the detached item.
    void recordInspectedTypeFacts(const FileTypeFacts& facts, const URL& url);
    // What the inspection reads (tests hold it); absent: FileTypeFacts::inspect.
    using TypeInspection =
        std::function<FileTypeFacts(const URL&, MediaKind, std::optional<FileRevision>, std::stop_token)>;
    void setTypeInspection(TypeInspection inspection) { m_typeInspection = std::move(inspection); }

    // ---- The demo thumbnail warm-up (thumbnail_warm_up.cpp)

    QFuture<void> warmDemoStudioThumbnails(std::int64_t limit, std::chrono::nanoseconds timeout) override;

    // ---- Viewers opened from the browser (browser_viewers.cpp)
    //
    // The window shows the browser or one viewer (viewerMode). A file gets
    // there from the browser (openBrowserItem, activation, stepping), by
    // navigating to it, or directly (the viewers' openDirectViewer, a
    // detached item). Closing goes back to the browser and to the folder the
    // user came from.

    void openBrowserItem(const std::optional<FileItem>& item) override;
    std::optional<URL> returnFolderForOpening(const URL& parent) const override;
    std::optional<FileItem> snapshotItemMatching(const URL& file) const override;
    void closeViewer();
    bool isViewerShowingPath(const std::string& path) const;
    void activateSelectedItem() override;
    void showPreviousViewerItem() { stepViewerItem(-1); }
    void showNextViewerItem() { stepViewerItem(1); }
    void stepViewerItem(int offset);

    // ---- Files and folders opened from outside (external_open.cpp, external_matching.cpp)

    QFuture<void> openExternalURLs(std::vector<URL> urls, std::optional<URL> origin = std::nullopt) override;
    QFuture<void> dispatchExternalOpen(std::vector<URL> urls, std::optional<URL> folderHint) override;
    void cancelExternalOpen() override;
    std::int64_t externalOpenGeneration() const override;

Q_SIGNALS:
    // Each batch a bulk run hands to applyEnrichedItems (applied: its
    // generation was the shown listing's), and each finish of a bulk run
    // for the shown listing; for tools and tests.
    void enrichmentBatchFlushed(qsizetype size, qint64 generation, bool applied);
    void enrichmentFinished(qint64 generation, bool resorted);
    // Each catalogue call a run hands out, in hand-out order.
    void enrichmentCallHandedOut(const QString& id);
    // Each live pass that stored a merge, and each patch of a live
    // enrichment; for tools and tests.
    void liveFolderMergeApplied(const tovrin::LiveFolderMerge::Result& result);
    void liveEnrichmentPatched(qsizetype size, qint64 generation);

private:
    friend class BulkEnrichmentRun;
    friend class SelectionEnrichmentRun;
    friend class LiveEnrichmentRun;
    friend struct EnrichmentRuns;
    friend struct BrowserExternalOpening;
    friend struct BrowserCaches;
    friend struct BrowserBackgroundWork;
    friend struct BrowserSelectionSteps;
    friend struct BrowserViewerSteps;

    // ---- Follow-ups of the setters (browser_items.cpp)

    void folderSnapshotDidSet(const FolderSnapshot& previous);
    // After every store: a focus outside the selection replaces it, no focus
    // empties it (both only while no operation writes the selection whole);
    // the saved viewport follows in every case.
    void selectedItemIDDidChange(const std::optional<URL>& previous);
    void browserModeDidSet(const BrowserMode& previous);
    void browserSortDidSet(const BrowserSort& previous);
    void sortReversedDidSet(const bool& previous);
    void visualSearchResultSortDidSet(const VisualSearchResultSort& previous);
    void visualSearchSortReversedDidSet(const bool& previous);
    void mediaFiltersDidSet(const std::set<MediaFilter>& previous);

    StatePreferences& m_preferences;
    DesktopState& m_desktop;
    SearchQuery& m_query;  // the search's text and scope (each read observes them)
    FolderTagsModel& m_folderTagsModel;  // the folder's tags and the tag filter (each read observes them)
    LocationsState& m_locations;
    MomentWatchesState& m_watches;
    ViewersState& m_viewers;  // the item a viewer shows outside the listing
    TaskLauncher& m_locationWork;  // location probes, listings and library reads
    const FileNameCollator& m_nameCollator;
    Services m_services;
    Links m_links;

    // The listing and the presentation
    Property<FolderSnapshot> m_folderSnapshot{*this, BrowserProperty::folderSnapshot, FolderSnapshot::empty(),
                                              followUp(this, &BrowserState::folderSnapshotDidSet)};
    Property<std::optional<URL>> m_selectedItemID{*this, BrowserProperty::selectedItemID, std::nullopt,
                                                  followUp(this, &BrowserState::selectedItemIDDidChange)};
    Property<std::set<URL>> m_selectedItemIDs{*this, BrowserProperty::selectedItemIDs};
    std::optional<URL> m_browserSelectionAnchorID;
    bool m_isApplyingBrowserSelectionState{false};
    Property<BrowserMode> m_browserMode{*this, BrowserProperty::browserMode, BrowserMode::table,
                                        followUp(this, &BrowserState::browserModeDidSet)};
    Property<std::uint64_t> m_browserItemsRevision{*this, BrowserProperty::browserItemsRevision, 0};
    Property<BrowserSort> m_browserSort{*this, BrowserProperty::browserSort, BrowserSort::name,
                                        followUp(this, &BrowserState::browserSortDidSet)};
    Property<bool> m_sortReversed{*this, BrowserProperty::sortReversed, false,
                                  followUp(this, &BrowserState::sortReversedDidSet)};
    Property<VisualSearchResultSort> m_visualSearchResultSort{
        *this, BrowserProperty::visualSearchResultSort, VisualSearchResultSort::similarity,
        followUp(this, &BrowserState::visualSearchResultSortDidSet)};
    Property<bool> m_visualSearchSortReversed{*this, BrowserProperty::visualSearchSortReversed, false,
                                              followUp(this, &BrowserState::visualSearchSortReversedDidSet)};
    Property<std::set<MediaFilter>> m_mediaFilters{*this, BrowserProperty::mediaFilters, {},
                                                   followUp(this, &BrowserState::mediaFiltersDidSet)};
    Property<std::int64_t> m_browserReturnToken{*this, BrowserProperty::browserReturnToken, 0};

    // Loading, enrichment and type facts
    Property<bool> m_isLoadingFolder{*this, BrowserProperty::isLoadingFolder, false};
    Property<std::optional<URL>> m_pendingFolderURL{*this, BrowserProperty::pendingFolderURL};
    Property<std::optional<FolderLoadFailure>> m_folderLoadFailure{*this, BrowserProperty::folderLoadFailure};
    Property<bool> m_isEnrichingMetadata{*this, BrowserProperty::isEnrichingMetadata, false};
    Property<std::map<std::string, FileTypeFacts>> m_inspectedTypeFactsByPath{
        *this, BrowserProperty::inspectedTypeFactsByPath};
    TypeInspection m_typeInspection;

    // The caches, the loads' work and the outside opening (browser_internals.h); the
    // work goes first, joining its threads while everything they read still lives.
    std::unique_ptr<BrowserExternalOpening> m_externalOpening;
    std::unique_ptr<BrowserCaches> m_caches;
    std::unique_ptr<BrowserBackgroundWork> m_backgroundWork;

    std::unique_ptr<BrowserListing> m_listingInterface;
    std::unique_ptr<BrowserSelection> m_selectionInterface;
    std::unique_ptr<BrowserViewing> m_viewingInterface;
};

}  // namespace tovrin
