// The folder load: its start (the external open cancelled, the viewer
// returns and return targets cleared, the viewport of the folder left saved,
// a new generation), the probe that refuses file packages, the catalogue's
// listing and the external items' matching off the main thread, the
// generation check after each wait, the publication of a listing with its
// selection and follow-ups, the failure path with its report and notice, and
// the Cancel. The location probe, the end of an external open, the
// item-unavailable notice and the end of the live watch live here too.
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_internals.h"

#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/values/app_state_preferences.h"
#include "Tovrin/core/event_loop_wait.h"
#include "Tovrin/core/failure_reporter.h"
#include "Tovrin/core/launch_performance.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/core/stored_preference.h"
#include "Tovrin/files/file_catalog_service.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <memory>

namespace tovrin {

namespace {

using SharedListing = std::shared_ptr<FolderSnapshot>;

// The catalogue's listing with its "FolderEnumeration" interval, continued on
// the context's thread. It travels in a shared holder and the last hop moves
// it out: a listing by value is copied at every hop, and a copy of a large
// one costs as much as reading it. The listing's error passes on.
QFuture<SharedListing> enumerateShared(Signposter& signposter, TaskLauncher& work,
                                       std::shared_ptr<FileCataloging> catalogue, const std::filesystem::path& folder,
                                       QObject* context) {
    auto interval = std::make_shared<SignpostIntervalState>(signposter.beginInterval("FolderEnumeration"));
    // The catalogue lists on its own executor; a worker waits for it so the main thread never does.
    return thenOn(launchFutureForMainThread<SharedListing>(work, "appstate.list-folder",
                                                           [catalogue = std::move(catalogue), folder](std::stop_token) {
                                                               return std::make_shared<FolderSnapshot>(
                                                                   catalogue->listFolder(folder).get());
                                                           }),
                  context, [&signposter, interval](QFuture<SharedListing> listed) {
                      signposter.endInterval("FolderEnumeration", *interval);
                      return listed.result();
                  });
}

}  // namespace

// The location work finishes on the application's thread, not the state's:
// a finish queued to a state that has gone would run its continuation with
// no context, which Qt asserts on; nor the worker's, where it may meet the
// caller's attach (Qt 6.4 then runs the continuation twice).
QFuture<LocationKind> BrowserState::classifyLocation(const URL& url) {
    return launchFutureForMainThread<LocationKind>(m_locationWork, "appstate.classify-location",
                                                   [url](std::stop_token) { return locationKind(url); });
}

QFuture<LocationKind> BrowserBackgroundWork::classifyFolderLocation(const URL& url) {
    auto interval = std::make_shared<SignpostIntervalState>(
        browser.m_caches->m_browserSignposter.beginInterval("FolderDriveAccess"));
    return thenOn(browser.classifyLocation(url), &browser, [this, interval](LocationKind kind) {
        browser.m_caches->m_browserSignposter.endInterval("FolderDriveAccess", *interval);
        return kind;
    });
}

QFuture<FolderSnapshot> BrowserBackgroundWork::enumerateFolder(const URL& folder) {
    return thenOn(enumerateShared(browser.m_caches->m_browserSignposter, browser.m_locationWork,
                                  browser.m_services.fileCatalogService, folder, &browser),
                  &browser, [](const SharedListing& listed) { return std::move(*listed); });
}

QFuture<FolderLoadOutcome> BrowserState::loadFolder(const URL& folder, FolderLoadOptions options,
                                                std::vector<URL> externalItems) {
    m_links.clearTagMatchRows();
    cancelExternalOpen();
    auto interval = std::make_shared<SignpostIntervalState>(m_caches->m_browserSignposter.beginInterval("FolderLoad"));
    m_links.clearViewerReturns();
    m_links.clearOpenReturn();
    // Leaving a Moment Watch remembers its selected Moment; leaving a folder saves its viewport.
    if (m_locations.libraryDestination().momentWatchID())
        m_watches.rememberShownMomentFocus();
    else
        saveBrowserViewport();
    m_backgroundWork->m_enrichmentTask.cancel();
    m_backgroundWork->m_enrichmentTask = TaskHandle();
    m_backgroundWork->m_firstObservationTask.cancel();
    m_backgroundWork->m_firstObservationTask = TaskHandle();
    const std::int64_t generation = m_backgroundWork->m_loadGeneration =
        wrappingIncrement(m_backgroundWork->m_loadGeneration);
    m_backgroundWork->m_quietFolderLoadFailure.reset();
    setLoadingFolder(true);
    setPendingFolderURL(folder);
    setEnrichingMetadata(false);
    m_desktop.setLastErrorMessage(std::nullopt);
    setFolderLoadFailure(std::nullopt);

    // Every way out ends the interval once.
    const auto ended = [this, interval](FolderLoadOutcome outcome) {
        m_caches->m_browserSignposter.endInterval("FolderLoad", *interval);
        return outcome;
    };
    const auto ready = [ended](FolderLoadOutcome outcome) { return QtFuture::makeReadyFuture(ended(outcome)); };
    return thenOn(m_backgroundWork->classifyFolderLocation(folder), this,
                  [this, folder, options, externalItems = std::move(externalItems), generation, ended,
                   ready](LocationKind kind) mutable -> QFuture<FolderLoadOutcome> {
                      if (m_backgroundWork->m_loadGeneration != generation) return ready(FolderLoadOutcome::superseded);
                      if (kind == LocationKind::filePackage) {
                          rejectFilePackageFolder(folder);
                          return ready(FolderLoadOutcome::failed);
                      }
                      // A file or nothing goes on to the listing, which fails.
                      return thenOn(enumerateShared(m_caches->m_browserSignposter, m_locationWork,
                                                    m_services.fileCatalogService, folder, this),
                                    this,
                                    [this, folder, options, externalItems = std::move(externalItems), generation, ended,
                                     ready](QFuture<SharedListing> listed) mutable -> QFuture<FolderLoadOutcome> {
                                        if (m_backgroundWork->m_loadGeneration != generation)
                                            return ready(FolderLoadOutcome::superseded);
                                        std::optional<FolderSnapshot> listing;
                                        try {
                                            listing = std::move(*listed.result());
                                        } catch (...) {
                                            return ready(m_backgroundWork->failFolderLoad(folder, options,
                                                                                          std::current_exception()));
                                        }
                                        return thenOn(m_backgroundWork->continueFolderLoad(
                                                          folder, options, std::move(externalItems), generation,
                                                          std::move(*listing)),
                                                      this, ended);
                                    })
                          .unwrap();
                  })
        .unwrap();
}

QFuture<FolderLoadOutcome> BrowserBackgroundWork::continueFolderLoad(const URL& folder, FolderLoadOptions options,
                                                                     std::vector<URL> externalItems,
                                                                     std::int64_t generation, FolderSnapshot listing) {
    if (externalItems.empty())
        return QtFuture::makeReadyFuture(publishFolderListing(folder, options, std::move(listing), std::nullopt));
    auto items = listing.items;
    return thenOn(browser.m_externalOpening->matchExternalItems(std::move(items), std::move(externalItems), generation),
                  &browser,
                  [this, folder, options, generation,
                   listing = std::move(listing)](std::optional<ExternalItemMatches> matches) mutable {
                      if (!matches) {
                          browser.setLoadingFolder(false);
                          browser.setPendingFolderURL(std::nullopt);
                          return FolderLoadOutcome::superseded;
                      }
                      if (m_loadGeneration != generation) return FolderLoadOutcome::superseded;
                      return publishFolderListing(folder, options, std::move(listing), std::move(matches));
                  });
}

FolderLoadOutcome BrowserBackgroundWork::publishFolderListing(const URL& folder, FolderLoadOptions options,
                                                              FolderSnapshot snapshot,
                                                              std::optional<ExternalItemMatches> matches) {
    browser.m_locations.setCurrentFolder(folder);
    browser.m_locations.setLibraryDestination(LibraryDestination::directory(folder));
    browser.m_watches.momentWatches().setActiveWatchID(std::nullopt);
    browser.m_watches.setSelectedMomentID(std::nullopt);
    browser.m_viewers.setDetachedViewerItem(std::nullopt);
    browser.m_preferences.write(kCurrentFolderPathKey, preferenceValue(folder.native()));
    if (const auto& recorded = browser.m_locations.unavailableRestorationURL();
        recorded && (standardizedPath(recorded->native()) == standardizedPath(folder.native()) ||
                     !options.keepsUnavailableRestoration))
        browser.m_locations.clearUnavailableRestoration();
    // Taken before the listing is published: pruning the old selection
    // against the new listing refreshes this folder's saved viewport.
    const std::optional<URL> candidate =
        options.restoresSelection ? browser.restorableSelection(folder, snapshot) : std::nullopt;
    browser.setFolderSnapshot(std::move(snapshot));
    browser.m_caches->m_browserSignposter.event("FolderFirstItems");

    std::set<URL> selection;
    std::optional<URL> focus = candidate;
    if (matches && !matches->items.empty()) {
        for (const FileItem& item : matches->items) selection.insert(item.id);
        focus = matches->firstRequestedItem ? std::optional<URL>(matches->firstRequestedItem->id) : candidate;
    } else if (candidate) {
        selection.insert(*candidate);
    }
    BrowserSelectionSteps{browser}.applyBrowserSelection(std::move(selection), std::move(focus));
    if (!options.restoresSelection) browser.m_caches->forgetSavedSelection(folder);
    browser.preparePendingBrowserRestore(folder);

    browser.setViewerMode(ViewerMode::browser);
    watchBrowsedFolder(folder);
    browser.patchFolderIntelligenceFlags();
    browser.m_links.submitSearch();
    const std::int64_t generation = m_loadGeneration;
    // One copy of the listing as published, read by the first-observation
    // lookup, the enrichment and the status pass alike.
    auto published = std::make_shared<const std::vector<FileItem>>(browser.m_folderSnapshot.get().items);
    browser.startFirstObservationLookup(published, generation);
    browser.startMetadataEnrichment(published, generation);
    browser.reconcileFolderStatuses(folder, std::move(published));

    browser.setLoadingFolder(false);
    browser.setPendingFolderURL(std::nullopt);
    // A package refused meanwhile by another action leaves its failure without a new generation.
    if (browser.m_folderLoadFailure.get()) return FolderLoadOutcome::failed;
    LaunchPerformance::markFirstContentShown();
    return FolderLoadOutcome::loaded;
}

void BrowserState::cancelFolderLoad() {
    if (!m_isLoadingFolder.get()) return;
    m_backgroundWork->m_loadGeneration = wrappingIncrement(m_backgroundWork->m_loadGeneration);
    m_backgroundWork->m_enrichmentTask.cancel();
    m_backgroundWork->m_enrichmentTask = TaskHandle();
    m_backgroundWork->m_firstObservationTask.cancel();
    m_backgroundWork->m_firstObservationTask = TaskHandle();
    setLoadingFolder(false);
    setPendingFolderURL(std::nullopt);
    setEnrichingMetadata(false);
}

void BrowserState::settleFolderStatusReconciliations() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const auto running = [this] {
        return std::any_of(m_backgroundWork->m_folderStatusReconciliations.begin(),
                           m_backgroundWork->m_folderStatusReconciliations.end(),
                           [](const QFuture<bool>& pass) { return !pass.isFinished(); });
    };
    while (running() && std::chrono::steady_clock::now() < deadline) awaitEvents(50);
    m_backgroundWork->m_folderStatusReconciliations.clear();
}

FolderLoadOutcome BrowserBackgroundWork::failFolderLoad(const URL& folder, FolderLoadOptions options,
                                                        const std::exception_ptr& error) {
    // The volume facts tell a folder that is gone from one whose drive is.
    FolderLoadFailure failure = FolderLoadFailure::fromError(folder, error, browser.m_locations.volumeFacts().get(),
                                                             browser.m_services.removableMediaRoot);
    TovrinDiagnosticContext context = TovrinDiagnosticContext::fromException(error, std::nullopt);
    if (options.defersUnavailable && failure.kind == FolderLoadFailureKind::unavailable) {
        m_quietFolderLoadFailure = BrowserState::QuietFolderLoadFailure{std::move(failure), std::move(context)};
        browser.setLoadingFolder(false);
        browser.setPendingFolderURL(std::nullopt);
        return FolderLoadOutcome::unavailable;
    }
    browser.setFolderLoadFailure(failure);
    browser.m_desktop.setLastErrorMessage(browser.reportFolderLoadFailure(failure, context));
    browser.setLoadingFolder(false);
    browser.setPendingFolderURL(std::nullopt);
    return FolderLoadOutcome::failed;
}

std::string BrowserState::reportFolderLoadFailure(const FolderLoadFailure& failure,
                                                  const TovrinDiagnosticContext& context) {
    const bool denied = failure.kind == FolderLoadFailureKind::permissionDenied;
    const TovrinFailure report(denied ? TovrinErrorCode::permissionDenied : TovrinErrorCode::folderLoadFailed,
                               TovrinOperationID::folderLoad,
                               {denied ? "Folder Access Needed" : "Folder Unavailable", failure.message(),
                                "Choose the folder again or check its Linux file permissions."},
                               context);
    reportFailure(report, TovrinErrorArea::file);
    return report.errorDescription();
}

void BrowserState::rejectFilePackageFolder(const URL& url) {
    cancelExternalOpen();
    m_links.clearViewerReturns();
    setLoadingFolder(false);
    setPendingFolderURL(std::nullopt);
    m_desktop.setLastErrorMessage(std::nullopt);
    setFolderLoadFailure(FolderLoadFailure{url, FolderLoadFailureKind::unsupportedPackage,
                                           FolderLoadFailure::kPackageRefusalDescription});
    setViewerMode(ViewerMode::browser);
}

void BrowserState::reportItemUnavailable() {
    const TovrinFailure failure(TovrinErrorCode::externalItemUnavailable, TovrinOperationID::externalOpen,
                                {"Item Unavailable", "The requested item could not be found.",
                                 "Reconnect its location or choose the item again."});
    reportFailure(failure, TovrinErrorArea::app);
    m_desktop.setLastErrorMessage(failure.errorDescription());
}

void BrowserBackgroundWork::stopWatchingBrowsedFolder() {
    if (m_browsedFolderWatch) m_browsedFolderWatch->task.cancel();
    m_browsedFolderWatch.reset();
    if (m_liveUpdateLoop) m_liveUpdateLoop->request_stop();
    m_liveUpdateLoop.reset();
    m_liveUpdateRequestedAt.reset();
    m_liveUpdateBurstStartedAt.reset();
    m_hasDeferredLiveUpdate = false;
}

}  // namespace tovrin
