#pragma once
// What the browser keeps for its own work and no reader of the area needs
// to see, with the steps that work on it: the caches its lists are made
// from, the loads' generation and the tasks, runs and watches they start,
// the outside opening after its dispatch, and the selection's and viewers'
// steps. BrowserState holds the first three through pointers and destroys
// them before the rest of the state (the work first), so none outlives
// what its tasks read; the steps are made where used. Only the area's
// sources include this header.

#include "Tovrin/appstate/browser/browser_state.h"

#include <cstdint>

namespace tovrin {

// Signed counters wrap instead of overflowing.
inline std::int64_t wrappingIncrement(std::int64_t value) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(value) + 1U);
}

// The lists, indexes and search helpers made from the listing, and the
// viewport memory per folder.
struct BrowserCaches {
    using URL = BrowserState::URL;

    // ---- Making the lists (browser_items.cpp)

    // The folder search text: in the all scope a valid query's bare terms
    // widened to name or path; trimmed.
    std::string folderSearchText() const;
    const std::vector<FileItem>& storeFilteredItems(std::vector<FileItem> items);
    // The sorted list narrowed by the media filters and kept as the filtered
    // list; with no media filter the sorted list itself, never a copy of it.
    const std::vector<FileItem>& storeMediaFilteredItems(const std::vector<FileItem>& sorted);
    // The items whose kind the media filters admit, in their order.
    std::vector<FileItem> mediaFilteredItems(const std::vector<FileItem>& items) const;
    // The large-folder path of filteredItems: a published result of the key,
    // else the request and the interim list.
    std::vector<FileItem> requestBackgroundFolderSearch(const std::vector<FileItem>& sorted,
                                                        const CanonicalSearchQuery& query, const std::string& text);
    // What the background search prepares: the sorted list's names (and
    // paths), made once per sorted list and shared with its task.
    BackgroundFolderSearch::SnapshotProvider folderSearchTexts(bool includesPaths);
    void backgroundFolderSearchDidPublish(const BackgroundFolderSearch::Result& result);
    std::vector<FileItem> visualResultItems();
    bool passesTagFilter(const FileItem& item) const;
    // The items in browser order, keys made once per item.
    std::vector<FileItem> orderedItems(const std::vector<const FileItem*>& items, BrowserSort sort,
                                       bool reversed) const;
    // The same as pointers into `items`; `inOrder` tells whether they were in that order already.
    std::vector<const FileItem*> orderOf(const std::vector<const FileItem*>& items, BrowserSort sort, bool reversed,
                                         bool& inOrder) const;
    BrowserState::MonotonicInstant monotonicNow() const {
        const auto& clock = browser.m_services.monotonicClock;
        return clock ? clock() : std::chrono::steady_clock::now();
    }
    // One prepared document per item of the sorted list (name tokens, path
    // tokens too with includesPaths), kept with the sorted list and reused
    // per item from folderSearchIndex.
    const std::vector<CanonicalSearchPreparedFields>& sortedSearchDocuments(const std::vector<FileItem>& sorted,
                                                                            bool includesPaths);
    // itemIndexByID from the snapshot's items, itemIndexByCanonicalPath
    // marked for its next read, then pruneSelectionToListing.
    void rebuildItemIndexes();
    // The resolved path of each listed item to its position (a resolved path
    // shared by a link and its target maps to the first in listing order),
    // made on the first read after a new listing: resolving every entry
    // reads the folder again, which no first paint needs.
    const std::unordered_map<std::string, std::int64_t>& itemIndexByCanonicalPath();

    // The folderSnapshot setter's follow-up, after every store: nothing while
    // a patch writes; otherwise everything derived from the listing starts
    // over, the item indexes are rebuilt, another folder than previousFolder
    // clears the tag filter, and the folder's tags are loaded again.
    void folderSnapshotDidChange(const URL& previousFolder);

    // ---- The viewport memory (browser_viewport.cpp)

    // The saved viewport of the current folder follows the selection.
    void refreshSavedBrowserViewport();
    // The folder's remembered focus goes (order untouched).
    void forgetSavedSelection(const URL& folder);

    // ---- Patching the listing in place (folder_patching.cpp)

    // The first listed item of the file (standardized paths), by the id
    // index when it holds the URL, else by a walk of the listing.
    std::optional<std::size_t> listedPositionOf(const URL& url) const;
    // One listed item changed in place, without the full refresh (what it
    // changes neither sorts nor filters), the cached lists following.
    void patchListedItem(std::size_t position, const std::function<void(FileItem&)>& edit);

    BrowserState& browser;

    std::map<URL, BrowserViewportState> m_viewportByFolder;
    std::vector<URL> m_viewportLRU;
    std::int64_t m_viewportCacheLimit{BrowserState::kViewportCacheLimit};
    std::optional<BrowserViewportState> m_pendingBrowserRestore;
    std::optional<std::vector<FileItem>> m_cachedSortedItems;
    std::optional<std::vector<FileItem>> m_cachedFilteredItems;
    bool m_sortedItemsAreListing{false};   // the sorted list is the listing's own items (no copy)
    bool m_filteredItemsAreSorted{false};  // the filtered list is the sorted list (no copy)
    FolderSearchMeasurement m_folderSearchMeasurement;
    FolderSearchIndex m_folderSearchIndex;
    std::unique_ptr<BackgroundFolderSearch> m_backgroundFolderSearch{std::make_unique<BackgroundFolderSearch>()};
    std::uint64_t m_sortedItemsGeneration{0};
    std::optional<SortedSearchDocuments> m_cachedSortedSearchDocuments;
    // Hashed: rebuilt for every listing, a sorted map of paths costs twice the time.
    BrowserState::ItemIndex m_itemIndexByID;
    std::unordered_map<std::string, std::int64_t> m_itemIndexByCanonicalPath;
    bool m_itemIndexByCanonicalPathIsStale{false};
    bool m_isPatchingSnapshot{false};
    // The sorted list's names and paths as the background search reads them.
    struct SortedSearchTexts {
        std::shared_ptr<const std::vector<std::string>> names;
        std::shared_ptr<const std::vector<std::string>> paths;  // null until a query needs them
    };
    std::optional<SortedSearchTexts> m_sortedSearchTexts;
    std::int64_t m_backgroundFolderSearchThreshold{BrowserState::kBackgroundFolderSearchThreshold};
    Signposter m_browserSignposter{"com.tovrin.mac", "BrowserPerformance"};
};

// The loads' generation and the work they start: the follow-up tasks, the
// enrichment runs, the live watch and the type inspections.
struct BrowserBackgroundWork {
    using URL = BrowserState::URL;

    // ---- The load after its probe (folder_loading.cpp)

    // classifyLocation inside the "FolderDriveAccess" interval.
    QFuture<LocationKind> classifyFolderLocation(const URL& url);
    // The catalogue's listing off the main thread, inside "FolderEnumeration";
    // its error passes through.
    QFuture<FolderSnapshot> enumerateFolder(const URL& folder);
    // Steps of a listing that still owns the browser, without a wait: the
    // folder shown and recorded, the listing published, the selection (the
    // matches, else the restorable one), the follow-ups started.
    FolderLoadOutcome publishFolderListing(const URL& folder, FolderLoadOptions options, FolderSnapshot snapshot,
                                           std::optional<ExternalItemMatches> matches);
    FolderLoadOutcome failFolderLoad(const URL& folder, FolderLoadOptions options, const std::exception_ptr& error);
    // The load after its listing: the external items matched, then published.
    QFuture<FolderLoadOutcome> continueFolderLoad(const URL& folder, FolderLoadOptions options,
                                                  std::vector<URL> externalItems, std::int64_t generation,
                                                  FolderSnapshot listing);
    // The live watch of the loaded folder.
    void watchBrowsedFolder(const URL& folder);
    // The browsed folder's watch and the pending live update stop, with
    // their timing and the deferred flag.
    void stopWatchingBrowsedFolder();

    // ---- The live watch and its passes (live_updates.cpp)

    // The 0.25 s a pass waits for a running load before asking again.
    static constexpr std::chrono::milliseconds kLiveUpdateLoadingRetry{250};
    void runLiveUpdates(std::shared_ptr<std::stop_source> loop);
    bool isCurrentLiveWatch(std::uint64_t watch) const;
    // The current watch's stream ended or failed: the watch is forgotten.
    void liveWatchEnded(const std::string& reason);
    // The identity after a merge: the new id of a renamed item, else itself.
    static URL liveUpdatedItemID(const URL& id, const LiveFolderMerge::Result& result);
    // The merged listing stored, the selection carried over renames and
    // removals and written once.
    void applyLiveFolderMerge(const LiveFolderMerge::Result& result);
    // A failed live listing: nothing while something exists at the folder;
    // else a reload in the browser, or a pass owed for the return to it.
    QFuture<void> handleLiveListingFailure(const URL& folder);

    // ---- The enrichment (metadata_enrichment.cpp)

    static constexpr std::size_t kLiveEnrichmentBatch = 24;
    // The finish of a bulk run for the shown listing: leaves the enriching
    // mode, re-sorts under modifiedDate or fileSize, and returns the listing;
    // none (and no change) for another generation.
    std::optional<FolderSnapshot> finishMetadataEnrichment(std::int64_t generation);

    BrowserState& browser;

    // Loading
    std::int64_t m_loadGeneration{0};
    std::optional<BrowserState::QuietFolderLoadFailure> m_quietFolderLoadFailure;
    TaskHandle m_enrichmentTask;
    TaskHandle m_firstObservationTask;
    // The transcript status passes loads started that have not finished
    // (kept only so the state's end can let them finish).
    std::vector<QFuture<bool>> m_folderStatusReconciliations;

    // Enrichment
    std::set<URL> m_prioritizedEnrichmentIDs;
    // The children's threads, shared with the runs so a run may outlive the state.
    std::shared_ptr<TaskLauncher> m_bulkEnrichmentWork;
    std::shared_ptr<TaskLauncher> m_selectionEnrichmentWork;
    // The runs under way, kept by the state: a run still waiting on its
    // children when the state goes is dropped with it.
    std::vector<std::shared_ptr<void>> m_enrichmentRuns;
    bool m_lastEnrichmentFinishResorted = false;
    std::size_t m_enrichmentWorkOutstanding = 0;
    // The newest live enrichment; the next one waits for it.
    std::weak_ptr<LiveEnrichmentRun> m_lastLiveEnrichment;

    // Live updates
    std::optional<BrowsedFolderWatch> m_browsedFolderWatch;
    LiveUpdateTiming m_liveUpdateTiming;
    std::optional<std::chrono::nanoseconds> m_liveUpdateRequestedAt;
    std::optional<std::chrono::nanoseconds> m_liveUpdateBurstStartedAt;
    std::optional<std::chrono::nanoseconds> m_lastLiveUpdateAt;
    std::shared_ptr<std::stop_source> m_liveUpdateLoop;  // the running scheduling loop; stopping it cancels it
    bool m_hasDeferredLiveUpdate{false};
    std::uint64_t m_liveWatchGeneration = 0;
    bool m_isRunningLivePass = false;
    TaskLauncher m_liveWatchWork{2};  // the change stream's blocking reads; a stopped watch's may still end

    // Type facts
    TaskHandle m_selectedTypeInspectionTask;
    // Inspections probe media files; kept off the location work so probes
    // and listings never wait behind them. Destroyed first, joining them.
    TaskLauncher m_typeInspectionWork{1};
};

// The steps of opening files from outside that run after the dispatch
// (external_open.cpp, external_matching.cpp), with their task and generation.
struct BrowserExternalOpening {
    using URL = BrowserState::URL;

    // Several files of one folder: that folder loaded with them as its
    // external items (matched, selected, the first requested focused); noted
    // as recent when loaded.
    QFuture<void> openExternalItemsInFolder(std::vector<URL> urls);
    // One file: its item prepared from the disk; a kind that opens no viewer
    // is selected in its loaded folder (and noted as recent). Otherwise the viewport saved, the
    // enrichment stopped, a new load generation, the return stack emptied
    // (unless preserved), the search's way back dropped, the return folder
    // set (the origin when it is another folder, else the file's folder with
    // the file to re-select), the detached item and the viewer mode set, the
    // item retrieved or shown, the file noted as recent, and the folder
    // behind it reconciled in the background.
    QFuture<void> openExternalFile(const URL& url, std::optional<URL> origin);
    // A location that is not there: reported (reportItemUnavailable), and
    // shown as the failure of that path over the browsed folder's real
    // listing. When nothing is listed yet (a launch handed only this
    // location), the current folder is loaded behind it first, the home
    // folder when that fails too; an open or load that takes over meanwhile
    // leaves it unsaid.
    QFuture<void> showMissingItem(const URL& url);
    void markSystemOpenViewerShown();
    // The browser behind an externally opened viewer moves to the file's
    // folder without a full load: listed and matched off the main thread
    // (inside "ExternalParentReconciliation" and "ExternalParentMatching"),
    // applied only while no newer open, load, close or viewer move came. A
    // failed listing changes nothing and says nothing.
    void startExternalParentReconciliation(const URL& folder, const FileItem& item);
    // The listed items the external open asked for, matched off the main
    // thread; none when the load was overtaken meanwhile.
    QFuture<std::optional<ExternalItemMatches>> matchExternalItems(std::vector<FileItem> items,
                                                                   std::vector<URL> requested,
                                                                   std::int64_t generation);
    // The matcher the wrapper and the reconciliation run (ExternalItemMatches::match).
    static ExternalItemMatches findExternalItemMatches(const std::vector<FileItem>& items,
                                                       const std::vector<URL>& urls, bool stopAtFirstMatch,
                                                       const std::stop_token& stop = {});

    BrowserState& browser;
    // The task (its match or its parent reconciliation) and its generation.
    TaskHandle m_externalOpenContextTask;
    std::int64_t m_externalOpenGeneration{0};
};

// The writes of the selection as one unit (browser_items.cpp,
// browser_selection.cpp); made where used, over the browser.
struct BrowserSelectionSteps {
    using URL = BrowserState::URL;

    // The id, or nothing, becomes the whole selection, focus and anchor,
    // without the per-change selection follow-ups.
    void selectOnly(const std::optional<URL>& id);
    // The set, focus and anchor assigned once, without the per-change follow-ups.
    void applyBrowserSelection(std::set<URL> ids, std::optional<URL> focus);
    // The selection's set, anchor and focus narrowed to these items (a
    // vanished focus passes to the first kept item in their order).
    void keepSelectionWithin(const std::vector<FileItem>& items);
    // The selection keeps only listed items: the set, the anchor, and the
    // focus (a vanished focus passes to the first selected item left, in
    // listing order, else none), through the selection's setters.
    void pruneSelectionToListing();
    void writeBrowserSelection(std::set<URL> ids, std::optional<URL> focus, std::optional<URL> anchor);

    BrowserState& browser;
};

// Stepping among the listed items in a viewer (browser_viewers.cpp); made
// where used, over the browser.
struct BrowserViewerSteps {
    void stepVisualItem(int offset);
    void stepItemOfKind(int offset, MediaKind kind);
    // The step of stepVisualItem and stepItemOfKind among the filtered
    // items the predicate admits.
    void stepAmong(int offset, const std::function<bool(MediaKind)>& isCandidate);

    BrowserState& browser;
};

}  // namespace tovrin
