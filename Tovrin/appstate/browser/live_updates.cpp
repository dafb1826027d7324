// Live updates of the browsed folder: the watch of the loaded folder, the
// schedule that turns its change batches into few passes, the pass that
// merges a fresh listing into the shown one with the selection carried over,
// and the hand-off of the changed items to the live enrichment. Everything
// but the blocking reads of the change stream and the listing runs on the
// main thread.
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_internals.h"

#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/core/thread_call.h"
#include "Tovrin/files/file_catalog_service.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/library/asset_change_source.h"
#include "TovrinIntelligenceCore/foundation/log_sink.h"
#include "TovrinIntelligenceCore/foundation/real_path.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPromise>

#include <algorithm>
#include <system_error>

namespace tovrin {

namespace {

QFuture<void> finished() { return QtFuture::makeReadyFuture(); }

}  // namespace

// ---- The timing policy

std::chrono::nanoseconds BrowserState::liveUpdateDeadline(const LiveUpdateTiming& timing,
                                                          std::chrono::nanoseconds requested,
                                                          std::optional<std::chrono::nanoseconds> burstStartedAt,
                                                          std::optional<std::chrono::nanoseconds> lastPassAt,
                                                          std::chrono::nanoseconds now) {
    // With no pass behind it, the limit on frequency is simply now, so a first request waits for
    // nothing but quiet or the longest wait.
    const std::chrono::nanoseconds earliest = lastPassAt ? *lastPassAt + timing.minimumInterval : now;
    const std::chrono::nanoseconds quietDeadline = requested + timing.quiet;
    const std::chrono::nanoseconds burstDeadline = burstStartedAt.value_or(requested) + timing.longestWait;
    // Each new request pushes the quiet deadline back, and the burst deadline caps that, so a
    // folder that never falls quiet still gets its pass. The minimum interval outranks both. Say
    // quiet is 300 ms, the longest wait 2 s and the interval 1 s: a burst begun at 0 s, last
    // requested at 1.9 s, after a pass at 0.5 s, gives earliest 1.5 s, quiet 2.2 s and burst 2 s,
    // so the pass is due at 2 s.
    return std::max(earliest, std::min(quietDeadline, burstDeadline));
}

// ---- The watch

void BrowserBackgroundWork::watchBrowsedFolder(const URL& folder) {
    const URL standardized(standardizedPath(folder.native()));
    // Reloading the folder already watched keeps its stream, and with it the changes buffered so
    // far.
    if (m_browsedFolderWatch && m_browsedFolderWatch->folderURL == standardized) return;
    // Stopped before the source is checked, so the old folder's watch ends even when no new one
    // can start.
    stopWatchingBrowsedFolder();
    if (!browser.m_services.browsedFolderChangeSource) return;
    // Batches are matched against the folder's real path, with resolvedPath() standing in when
    // there is none.
    const std::string watchedPath = realPath(standardized.native()).value_or(resolvedPath(standardized));
    // Every watch has its own number. Calls posted by an earlier watch carry an older one and are
    // dropped on the main thread.
    const std::uint64_t watch = ++m_liveWatchGeneration;
    // The stream is opened here, so changes from now on are buffered for the reader.
    auto sequence =
        std::make_shared<AssetChangeSequence>(browser.m_services.browsedFolderChangeSource->changes({standardized}, 0));
    const QPointer<BrowserState> self(&browser);
    TaskHandle task = m_liveWatchWork.launch(
        "appstate.browsed-folder-watch", [self, sequence, watchedPath, watch](std::stop_token stop) {
            std::string ending;
            try {
                while (const std::optional<AssetChangeBatch> batch = sequence->next(stop)) {
                    if (!LiveFolderMerge::batchAffectsFolder(*batch, watchedPath)) continue;
                    // Nothing of the batch is passed on: it merely asks for a pass, which lists
                    // the folder afresh. Many batches can therefore share one pass.
                    postToMainThread([self, watch] {
                        if (self && self->m_backgroundWork->isCurrentLiveWatch(watch)) self->requestLiveUpdate();
                    });
                }
                // A stopped watch ends silently; only a stream that ends or fails by itself is
                // reported.
                if (stop.stop_requested()) return;
                ending = "the change stream ended";
            } catch (const std::exception& error) {
                ending = std::string("the change stream failed: ") + error.what();
            }
            postToMainThread([self, watch, ending] {
                if (self && self->m_backgroundWork->isCurrentLiveWatch(watch))
                    self->m_backgroundWork->liveWatchEnded(ending);
            });
        });
    // Set after the launch, yet in time: the task's calls run on the main thread, which is still
    // busy here, so none of them can find the field empty.
    m_browsedFolderWatch = BrowsedFolderWatch{standardized, std::move(task)};
}

// Only ever ends a watch that no longer matches the destination; starting one is left to
// watchBrowsedFolder(). Two absent paths count as equal, so without a folder and without a watch
// nothing happens.
void BrowserState::syncBrowsedFolderWatch() {
    std::optional<std::string> wanted;
    if (const URL* folder = m_locations.libraryDestination().directoryURL())
        wanted = standardizedPath(folder->native());
    std::optional<std::string> watched;
    if (m_backgroundWork->m_browsedFolderWatch) watched = m_backgroundWork->m_browsedFolderWatch->folderURL.native();
    if (wanted == watched) return;
    m_backgroundWork->stopWatchingBrowsedFolder();
}

// Both halves are needed: liveWatchEnded() clears the watch without raising the number, so the
// number alone would still match afterwards.
bool BrowserBackgroundWork::isCurrentLiveWatch(std::uint64_t watch) const {
    return m_browsedFolderWatch && m_liveWatchGeneration == watch;
}

// Needs a current watch, as its folder is read for the log before the field is cleared; the caller
// checks isCurrentLiveWatch() first.
void BrowserBackgroundWork::liveWatchEnded(const std::string& reason) {
    // Forgotten, so the next load of this folder watches it again; the
    // pending request and a running loop run out.
    LogSink::write(kAppLogSubsystem, "Browser", LogLevel::info,
                   "Live updates of " + m_browsedFolderWatch->folderURL.string() + " stopped: " + reason);
    m_browsedFolderWatch.reset();
}

// ---- The schedule

void BrowserState::requestLiveUpdate() {
    const std::chrono::nanoseconds now = m_services.continuousClock();
    m_backgroundWork->m_liveUpdateRequestedAt = now;
    // The burst keeps the time of its first request while the line above moves with every one;
    // liveUpdateDeadline() needs both.
    if (!m_backgroundWork->m_liveUpdateBurstStartedAt) m_backgroundWork->m_liveUpdateBurstStartedAt = now;
    if (m_backgroundWork->m_liveUpdateLoop) return;  // a running loop is never started twice
    // Set before the first step is posted, so a second request made in the meantime finds the loop
    // and adds only its time.
    m_backgroundWork->m_liveUpdateLoop = std::make_shared<std::stop_source>();
    const QPointer<BrowserState> self(this);
    const auto loop = m_backgroundWork->m_liveUpdateLoop;
    postToMainThread([self, loop] {
        if (self) self->m_backgroundWork->runLiveUpdates(loop);
    });
}

// One step of the loop, which ends in one of three ways: no request is left and the loop clears
// its field, the deadline lies ahead and the step is repeated after a sleep, or a pass runs and
// the step is repeated after it.
void BrowserBackgroundWork::runLiveUpdates(std::shared_ptr<std::stop_source> loop) {
    if (loop->stop_requested()) return;  // a cancelled loop leaves the field to whoever cancelled it
    if (!m_liveUpdateRequestedAt) {
        m_liveUpdateLoop.reset();
        return;
    }
    const std::chrono::nanoseconds now = browser.m_services.continuousClock();
    // Worked out anew after every sleep, because requests may have come in meanwhile. With 300 ms
    // of quiet, a request at 0 sleeps until 300; another at 200 moves the deadline to 500, so the
    // step waking at 300 sleeps 200 more.
    const std::chrono::nanoseconds deadline = BrowserState::liveUpdateDeadline(
        m_liveUpdateTiming, *m_liveUpdateRequestedAt, m_liveUpdateBurstStartedAt, m_lastLiveUpdateAt, now);
    const QPointer<BrowserState> self(&browser);
    if (now < deadline) {
        browser.m_services.delayTimer->sleep(deadline - now, loop->get_token(), [self, loop] {
            if (self) self->m_backgroundWork->runLiveUpdates(loop);
        });
        return;
    }
    // Cleared before the pass, not after: a change arriving while the folder is being listed sets
    // them again and gets a pass of its own.
    m_liveUpdateRequestedAt.reset();
    m_liveUpdateBurstStartedAt.reset();
    // The pass's start, so the minimum interval runs from start to start, however long the pass
    // takes.
    m_lastLiveUpdateAt = now;
    // A loop cancelled inside a pass finishes the pass, then ends.
    m_isRunningLivePass = true;
    thenOn(browser.performLiveUpdate(), &browser, [self, loop] {
        if (!self) return;
        self->m_backgroundWork->m_isRunningLivePass = false;
        self->m_backgroundWork->runLiveUpdates(loop);
    });
}

// ---- The pass

QFuture<void> BrowserState::performLiveUpdate() {
    // Watch, destination and shown listing must all name the same folder, compared as standardized
    // paths. If one has moved on, the pass ends without touching the listing.
    if (!m_backgroundWork->m_browsedFolderWatch) return finished();
    const URL watched = m_backgroundWork->m_browsedFolderWatch->folderURL;
    const URL* destination = m_locations.libraryDestination().directoryURL();
    if (!destination || URL(standardizedPath(destination->native())) != watched) return finished();
    const URL listed = m_folderSnapshot.get().folderURL;
    if (URL(standardizedPath(listed.native())) != watched) return finished();
    // A running load is about to decide the listing, so the pass is put off. The new request is
    // made before the promise finishes, so the loop finds it and goes on instead of ending. The
    // sleep gets an empty stop token: cancelling the loop only keeps the callback from asking
    // again, and the promise finishes either way.
    if (m_isLoadingFolder.get()) {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        const QPointer<BrowserState> self(this);
        const auto loop = m_backgroundWork->m_liveUpdateLoop;
        m_services.delayTimer->sleep(BrowserBackgroundWork::kLiveUpdateLoadingRetry, {}, [self, loop, promise] {
            if (self && !(loop && loop->stop_requested())) self->requestLiveUpdate();
            promise->finish();
        });
        return promise->future();
    }
    // Remembered before the listing starts and compared when it arrives, so a result overtaken by
    // a newer load is dropped.
    const std::int64_t generation = m_backgroundWork->m_loadGeneration;
    auto promise = std::make_shared<QPromise<std::optional<LiveFolderSnapshot>>>();
    promise->start();
    QFuture<std::optional<LiveFolderSnapshot>> listing = promise->future();
    m_locationWork.launch("appstate.live-listing",
                          [catalogue = m_services.fileCatalogService, listed, promise](std::stop_token) {
                              std::optional<LiveFolderSnapshot> fresh;
                              try {
                                  // Blocks this worker until the catalogue is done; a failure is
                                  // rethrown here and leaves fresh empty.
                                  fresh = catalogue->folderSnapshot(listed).get();
                              } catch (...) {
                                  // A failed listing is told apart by its absence.
                              }
                              // Reached after a failure too, since the loop cannot take its next
                              // step until this future finishes.
                              promise->addResult(std::move(fresh));
                              promise->finish();
                          });
    return thenOn(listing, this,
                  [this, generation, listed, watched](const std::optional<LiveFolderSnapshot>& fresh) -> QFuture<void> {
                      if (!fresh) {
                          if (m_backgroundWork->m_loadGeneration != generation) return finished();
                          return m_backgroundWork->handleLiveListingFailure(listed);
                      }
                      // Checked again because a load may have begun while the folder was being
                      // listed.
                      if (m_backgroundWork->m_loadGeneration != generation || m_isLoadingFolder.get())
                          return finished();
                      // The folder can be listed again although a failure is still shown for it,
                      // so it goes through a full load, selection restored, rather than a merge.
                      if (const auto& failure = m_folderLoadFailure.get();
                          failure && URL(standardizedPath(failure->folderURL.native())) == watched)
                          return loadFolder(listed, {.restoresSelection = true}).then([](FolderLoadOutcome) {});
                      // Outside the browser mode the selected item is protected from removal;
                      // removals held back come out as deferredRemovals.
                      LiveFolderMerge::Identities protectedIDs;
                      if (viewerMode() != ViewerMode::browser && m_selectedItemID.get())
                          protectedIDs.insert(*m_selectedItemID.get());
                      const LiveFolderMerge::Result result = LiveFolderMerge::merge(
                          m_folderSnapshot.get().items, fresh->items, fresh->revisions, protectedIDs);
                      // Set before the early return below, so a pass that holds nothing back also
                      // clears the flag of an earlier one.
                      m_backgroundWork->m_hasDeferredLiveUpdate = !result.deferredRemovals.empty();
                      if (result.added.empty() && result.removed.empty() && result.changed.empty() &&
                          result.renamed.empty())
                          return finished();
                      // Applied first, so receivers of the signal and the enrichment meet the
                      // merged listing.
                      m_backgroundWork->applyLiveFolderMerge(result);
                      emit liveFolderMergeApplied(result);
                      startLiveEnrichment(result.needsEnrichment, generation);
                      return finished();
                  })
        .unwrap();
}

// An id that was not renamed comes back as it is.
BrowserState::URL BrowserBackgroundWork::liveUpdatedItemID(const URL& id, const LiveFolderMerge::Result& result) {
    const auto renamed = result.renamed.find(id);
    return renamed == result.renamed.end() ? id : renamed->second;
}

// Works out the new selection, primary and anchor while the old listing is still in place, then
// swaps the listing, then sets them. With a, b and c selected, a renamed to d and b removed, the
// selection becomes d and c.
void BrowserBackgroundWork::applyLiveFolderMerge(const LiveFolderMerge::Result& result) {
    // A copy, because the old order is still needed to place a removed primary.
    const std::vector<FileItem> shown = browser.filteredItems();
    const std::set<URL> gone(result.removed.begin(), result.removed.end());
    std::set<URL> selection;
    for (const URL& id : browser.m_selectedItemIDs.get()) {
        URL updated = liveUpdatedItemID(id, result);
        if (!gone.contains(updated)) selection.insert(std::move(updated));
    }
    std::optional<URL> primary;
    if (const auto& focus = browser.m_selectedItemID.get()) primary = liveUpdatedItemID(*focus, result);
    std::optional<URL> anchor;
    if (browser.m_browserSelectionAnchorID) anchor = liveUpdatedItemID(*browser.m_browserSelectionAnchorID, result);
    if (anchor && gone.contains(*anchor)) anchor.reset();

    bool primaryGone = false;
    bool primaryShown = false;
    std::size_t index = 0;
    if (primary && gone.contains(*primary)) {
        primaryGone = true;
        const auto at =
            std::find_if(shown.begin(), shown.end(), [&](const FileItem& item) { return item.id == *primary; });
        primaryShown = at != shown.end();
        index = primaryShown ? std::size_t(at - shown.begin()) : 0;
        // The first member of the new selection in shown order, then in listing order.
        primary.reset();
        for (const FileItem& item : shown)
            if (selection.contains(item.id)) {
                primary = item.id;
                break;
            }
        if (!primary)
            for (const FileItem& item : result.items)
                if (selection.contains(item.id)) {
                    primary = item.id;
                    break;
                }
    }

    // Only the items are replaced; the snapshot's other fields carry over.
    FolderSnapshot snapshot = browser.m_folderSnapshot.get();
    snapshot.items = result.items;
    browser.setFolderSnapshot(std::move(snapshot));

    // Nothing selected survived and the primary was visible, so the item now at its old position
    // takes over.
    if (selection.empty() && primaryGone && primaryShown) {
        browser.selectItemAfterRemoval(index, false);
        return;
    }
    // The three are set under the flag, as they do not agree with each other until the last one is
    // in place.
    browser.m_isApplyingBrowserSelectionState = true;
    browser.setSelectedItemIDs(std::move(selection));
    browser.setSelectedItemID(std::move(primary));
    browser.m_browserSelectionAnchorID = std::move(anchor);
    browser.m_isApplyingBrowserSelectionState = false;
}

// Reached when the folder could not be listed. Only a folder that is certainly gone leads further:
// in the browser to a load of it, in a viewer to a deferred update that leaves the listing alone.
QFuture<void> BrowserBackgroundWork::handleLiveListingFailure(const URL& folder) {
    // Anything there, or nothing certain (no access), keeps the listing.
    std::error_code error;
    // The link itself is examined, so a link whose target is missing still counts as present.
    if (std::filesystem::symlink_status(folder, error).type() != std::filesystem::file_type::not_found)
        return finished();
    if (browser.viewerMode() == ViewerMode::browser)
        return browser.loadFolder(folder, {.restoresSelection = true}).then([](FolderLoadOutcome) {});
    m_hasDeferredLiveUpdate = true;
    return finished();
}

// Expects the new listing in place and the index from the old one. With a, b, c shown and b
// removed, index 1 now picks c; with c removed, index 2 is cut to 1 and picks b. An empty list
// clears the primary.
void BrowserState::selectItemAfterRemoval(std::size_t index, bool notShown) {
    const std::vector<FileItem>& shown = filteredItems();
    if (shown.empty()) {
        setSelectedItemID(std::nullopt);
        return;
    }
    const FileItem& chosen = notShown ? shown.front() : shown[std::min(index, shown.size() - 1)];
    setSelectedItemID(chosen.id);
}

}  // namespace tovrin
