#pragma once
// What the browser keeps for its own work and no reader of the area needs
// to see: the caches its lists are made from, the loads' generations and
// the tasks, runs and watches they start, and the outside opening's task.
// BrowserState holds each through a pointer; only the area's sources read
// them. Destroyed before the rest of the state (the work first), so none
// outlives what its tasks read.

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
    std::unordered_map<URL, std::int64_t> m_itemIndexByID;
    std::unordered_map<std::string, std::int64_t> m_itemIndexByCanonicalPath;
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

}  // namespace tovrin
