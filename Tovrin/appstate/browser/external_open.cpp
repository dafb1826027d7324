// Files and folders handed in from outside: the running window's entry that
// pauses playback first, the dispatch by what the URLs are, several files of
// one folder selected in its listing, one file straight in its viewer with
// its folder reconciled behind it, and the count of URLs a dispatch left
// out. Each stage is an "ExternalOpenPerformance" interval that ends on
// every path.
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_internals.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"

#include "Tovrin/core/future_continuation.h"
#include "Tovrin/core/launch_performance.h"
#include "Tovrin/core/stored_preference.h"
#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/externalopen/external_file_item.h"
#include "Tovrin/externalopen/external_open_performance.h"
#include "Tovrin/files/file_catalog_service.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include <QMetaObject>
#include <QUrl>

namespace tovrin {

namespace {

// An already finished future, for paths that have nothing to wait for, so a caller can attach its
// continuation the same way on any path.
QFuture<void> externalOpenDone() { return QtFuture::makeReadyFuture(); }

// Builds the URL from a local path, so characters such as a space or # in a file name stay part of
// the path instead of being parsed as URL syntax.
QUrl externalFileURL(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.native())); }

// A dispatch with URLs of several folders opens the first alone; the user
// reads how many were left out.
std::string externalNotOpenedText(std::size_t count) {
    if (count == 1) return "1 item from another folder was not opened.";
    return std::to_string(count) + " items from other folders were not opened.";
}

// The folder an external URL lies in, as dispatches compare them.
std::string externalOpenParent(const std::filesystem::path& url) {
    // Purely a matter of the path's text: "/a/x.png" gives the standardized form of "/a". Both
    // sides of a comparison must come through here, since a raw parent path may be spelled
    // differently.
    return standardizedPath(url.parent_path().native());
}

}  // namespace

// An empty list returns before playback is touched. Without an origin the current folder stands
// in, so the dispatch started from here has an origin to return to on closing the viewer.
QFuture<void> BrowserState::openExternalURLs(std::vector<URL> urls, std::optional<URL> origin) {
    if (urls.empty()) return externalOpenDone();
    const URL from = origin.value_or(m_locations.currentFolder());
    ViewerStateCalls& calls = m_viewers.viewerCalls();
    if (const auto& video = m_viewers.videoViewerState()) {
        // Progress is recorded before the pause, while the video is still in the state the user
        // left it in.
        calls.recordVideoProgress(*video, true);
        calls.pauseVideo(*video);
        // Asked again after the pause: the playing flag is cleared only where the viewer state
        // still reports playing.
        if (video->isPlaying()) calls.setVideoPlaying(*video, false);
    }
    if (const auto& audio = m_viewers.audioViewerState()) calls.pauseAudio(*audio);
    // Reported once, after both the video and the audio state have been dealt with, so the report
    // covers the paused state of both.
    m_viewers.reportViewerPlayback();
    return dispatchExternalOpen(std::move(urls), from);
}

// Runs on the state's thread up to the classification, then goes on in continuations. Several URLs
// of one folder skip classification; otherwise only the first URL is classified and opened. The
// interval is shared because the continuation that ends it outlives this call.
QFuture<void> BrowserState::dispatchExternalOpen(std::vector<URL> urls, std::optional<URL> origin) {
    if (urls.empty()) return externalOpenDone();
    auto interval = std::make_shared<ExternalOpenPerformance::Interval>(ExternalOpenPerformance::kDispatch);
    // Must come before the generation is read below: it advances the counter, so a generation
    // taken earlier would make this dispatch look superseded by itself.
    cancelExternalOpen();
    // Keeps the first half of the open return and drops the item that belonged to the previous
    // open. The viewer path in openExternalFile sets both halves anew.
    m_links.setOpenReturn(m_links.openReturn().first, std::nullopt);

    std::size_t notOpened = 0;
    if (urls.size() > 1) {
        const std::string parent = externalOpenParent(urls.front());
        // Starts at the second URL, since the first supplies the parent the others are compared
        // with. One differing parent is enough to leave the one-folder path.
        const bool oneFolder = std::all_of(urls.begin() + 1, urls.end(),
                                           [&](const URL& url) { return externalOpenParent(url) == parent; });
        if (oneFolder)
            return continueOn(this, m_externalOpening->openExternalItemsInFolder(std::move(urls)),
                              [interval](QFuture<void>) { interval->end(); });
        // For "/a/x", "/b/y" and "/c/z" the parents differ, so only "/a/x" is opened and the count
        // is 3 - 1 = 2.
        notOpened = urls.size() - 1;
    }

    const URL url = urls.front();
    const std::int64_t generation = m_externalOpening->m_externalOpenGeneration;
    // Said once the first URL's own path has run, unless it left a message of its own.
    const auto sayNotOpened = [this, notOpened] {
        // Tested when called, not when the lambda is made, so an error the open has set by then is
        // kept and the count goes unsaid.
        if (notOpened > 0 && !m_desktop.lastErrorMessage())
            m_desktop.setLastErrorMessage(externalNotOpenedText(notOpened));
    };
    return continueOn(this, classifyLocation(url),
                      [this, url, origin, generation, interval, sayNotOpened](QFuture<LocationKind> classified)
                          -> QFuture<void> {
                          const std::optional<LocationKind> kind = firstResult(classified);
                          // The probe ran off this thread, so another open or a folder load may
                          // have advanced the generation meanwhile. Going on would then replace
                          // what the user asked for later; no result at all ends the same way.
                          if (!kind || m_externalOpening->m_externalOpenGeneration != generation) {
                              interval->end();
                              return externalOpenDone();
                          }
                          switch (*kind) {
                          case LocationKind::folder:
                              // loadFolder calls cancelExternalOpen itself and so advances the
                              // external generation. The captured value is stale from here on,
                              // which is why the continuation goes by the load's outcome instead.
                              return continueOn(this, loadFolder(url),
                                                [this, url, interval, sayNotOpened](QFuture<FolderLoadOutcome> load) {
                                                    // An empty optional never equals loaded, so a load
                                                    // that ended without a result adds no recent
                                                    // location and says no count.
                                                    if (firstResult(load) == FolderLoadOutcome::loaded) {
                                                        m_locations.noteRecentLocation(url);
                                                        sayNotOpened();
                                                    }
                                                    interval->end();
                                                });
                          case LocationKind::file:
                              return continueOn(this, m_externalOpening->openExternalFile(url, origin),
                                                [interval, sayNotOpened](QFuture<void>) {
                                                    // Runs after the file's own path, including the
                                                    // folder load for a file no viewer shows, so a
                                                    // failure message from that load takes precedence
                                                    // over the count.
                                                    sayNotOpened();
                                                    interval->end();
                                                });
                          // The refusal is synchronous, so this case breaks out to the shared
                          // ending below, while the other cases return a future whose continuation
                          // ends the interval. The count is not said here or for a missing item.
                          case LocationKind::filePackage: rejectFilePackageFolder(url); break;
                          case LocationKind::missing:
                              return continueOn(this, m_externalOpening->showMissingItem(url),
                                                [interval](QFuture<void>) { interval->end(); });
                          }
                          interval->end();
                          return externalOpenDone();
                      });
}

// The notice needs a listing behind it. If the snapshot already belongs to the current folder it
// is shown at once; otherwise the current folder is loaded first, and the home folder if that
// fails.
QFuture<void> BrowserExternalOpening::showMissingItem(const URL& url) {
    // Copies the URL, because the notice may run from a load's continuation, long after the
    // caller's reference has gone. It has to follow the load: loadFolder clears both the failure
    // and the last error message when it starts.
    const auto present = [this, url] {
        // Reports the failure and sets a general message, which the last step of this lambda
        // replaces with the one naming the item. Calling it later would undo that replacement.
        browser.reportItemUnavailable();
        const FolderLoadFailure failure{url, FolderLoadFailureKind::other,
                                        "The requested item \u201C" + url.string() + "\u201D could not be found."};
        browser.setFolderLoadFailure(failure);
        // The failure's own words with the report's code: no second notice beside it.
        browser.m_desktop.setLastErrorMessage(failure.message() + "\n\nCode: " +
                                              rawValue(TovrinErrorCode::externalItemUnavailable));
    };
    const URL current = browser.m_locations.currentFolder();
    if (standardizedPath(browser.m_folderSnapshot.get().folderURL.native()) == standardizedPath(current.native())) {
        present();
        return externalOpenDone();
    }
    // Nothing listed yet: the window would name the current folder over no items.
    const auto behind = [this, present](const URL& folder, std::function<QFuture<void>()> otherwise) {
        return continueOn(&browser, browser.loadFolder(folder, {.restoresSelection = true}),
                          [present, otherwise](QFuture<FolderLoadOutcome> load) -> QFuture<void> {
                              const std::optional<FolderLoadOutcome> outcome = firstResult(load);
                              // A superseded load means the user has moved on, so neither the
                              // notice nor the fallback folder is wanted.
                              if (!outcome || *outcome == FolderLoadOutcome::superseded) return externalOpenDone();
                              // With no fallback left the notice is shown even though the load
                              // failed, and its failure takes the place of the folder's own.
                              if (*outcome == FolderLoadOutcome::loaded || !otherwise) {
                                  present();
                                  return externalOpenDone();
                              }
                              return otherwise();
                          });
    };
    // At most two loads: if the current folder fails, home is tried, and the empty function passed
    // with it ends the chain.
    return behind(current, [behind] { return behind(LocationsState::homeFolder(), {}); });
}

QFuture<void> BrowserExternalOpening::openExternalItemsInFolder(std::vector<URL> urls) {
    if (urls.empty()) return externalOpenDone();
    // Copied out before the URLs are moved into the load, which leaves the vector without a usable
    // first element.
    const URL folder = urls.front().parent_path();
    // The URLs travel with the load, which matches them against the new listing and selects those
    // it finds. If the user changes the selection during matching, the folder still opens but
    // without them selected.
    return continueOn(&browser, browser.loadFolder(folder, {}, std::move(urls)),
                      [this, folder](QFuture<FolderLoadOutcome> load) {
                          if (firstResult(load) == FolderLoadOutcome::loaded)
                              browser.m_locations.noteRecentLocation(folder);
                      });
}

// A file without a viewer is shown through an ordinary folder load. Otherwise the viewer opens at
// once from an item made from the URL alone, and the returned future is already finished while the
// parent folder is still being listed.
QFuture<void> BrowserExternalOpening::openExternalFile(const URL& url, std::optional<URL> origin) {
    const FileItem item = prepareExternalFileItem(url);
    const URL folder = url.parent_path();
    if (item.mediaKind == MediaKind::other) {
        // No viewer shows it: its folder is browsed with the file selected.
        return continueOn(&browser, browser.loadFolder(folder), [this, url](QFuture<FolderLoadOutcome> load) {
            if (firstResult(load) != FolderLoadOutcome::loaded) return;
            // The listing may lack the file, for instance if it was removed meanwhile; the folder
            // then stays open without this selection.
            if (const std::optional<FileItem> listed = browser.snapshotItemMatching(url))
                browser.selectSingleItem(*listed);
            browser.m_locations.noteRecentLocation(url);
        });
    }

    // Saved while the browser still shows the folder being left, before the viewer mode changes
    // below. Only a directory destination has its viewport saved here.
    if (browser.m_locations.libraryDestination().isDirectory()) browser.saveBrowserViewport();
    // Comes before the reconciliation reads the load generation, which treats a later change of
    // that number as a newer folder load and gives up.
    browser.supersedeFolderLoad();
    browser.setEnrichingMetadata(false);
    if (!browser.m_viewers.preservesViewerReturns()) browser.m_viewers.setViewerReturnStack({});
    browser.m_links.clearSearchNavigation();
    browser.m_links.clearSearchReturnFolder();
    // Closing returns to the folder the user was browsing when the file came
    // from elsewhere; otherwise to its own folder with the file selected.
    if (origin && standardizedPath(origin->native()) != standardizedPath(folder.native()))
        browser.m_links.setOpenReturn(*origin, std::nullopt);
    else
        browser.m_links.setOpenReturn(folder, item.url);
    // Set before the reconciliation starts, because its final step goes ahead only while the
    // detached item still has this URL.
    browser.m_viewers.setDetachedViewerItem(item);

    const ViewerMode mode = ViewersState::viewerModeForKind(item.mediaKind);
    if (item.mediaKind == MediaKind::video && browser.m_viewers.videoViewerState())
        browser.m_viewers.viewerCalls().beginVideoOrdinaryOpen(*browser.m_viewers.videoViewerState(), item.url, false,
                                                               "system");
    if (item.mediaKind == MediaKind::audio && browser.m_viewers.audioViewerState())
        browser.m_viewers.viewerCalls().setAudioPendingSeek(*browser.m_viewers.audioViewerState(),
                                          AudioViewerState::PendingSeek{externalFileURL(item.url), 0, false});
    // Follows the preparation of the video or audio state, so the viewer does not appear before
    // its open or seek is set up. The reconciliation also depends on it: it drops its result when
    // the mode is the browser's.
    browser.setViewerMode(mode);
    browser.m_viewers.retrieveViewerItemIfNeeded(item);
    markSystemOpenViewerShown();
    browser.m_locations.noteRecentLocation(url);
    // Last, once the viewer state it checks against is in place. Nothing waits for it, so the
    // dispatch interval can end before the folder has been listed.
    startExternalParentReconciliation(folder, item);
    return externalOpenDone();
}

void BrowserExternalOpening::markSystemOpenViewerShown() {
    // The launch's own "SystemOpenViewer" interval comes with the launch
    // milestones; the first content is shown either way.
    LaunchPerformance::markFirstContentShown();
}

// Lists the parent folder and finds the file in it on a worker, then publishes both in one queued
// step on the state's thread. It does not use loadFolder, whose publication clears the detached
// item and switches to the browser mode, which would close the viewer just opened.
void BrowserExternalOpening::startExternalParentReconciliation(const URL& folder, const FileItem& item) {
    // Takes a number of its own. If the dispatch's cancel moved the counter from 4 to 5, this task
    // holds 6; the next open moves it to 7, and the queued step still holding 6 is dropped.
    const std::int64_t generation = m_externalOpenGeneration = wrappingIncrement(m_externalOpenGeneration);
    const std::int64_t loadGeneration = browser.loadGeneration();
    // Begun here, so the stage is open from the moment the file is shown;
    // it ends with the task's last step, or when its work is dropped.
    auto interval = std::make_shared<ExternalOpenPerformance::Interval>(ExternalOpenPerformance::kParentReconciliation);
    // Every path that starts one has cancelled the previous task already.
    m_externalOpenContextTask = browser.m_locationWork.launch(
        "appstate.external-parent-reconciliation",
        [this, interval, catalogue = browser.m_services.fileCatalogService, folder, item, generation,
         loadGeneration](std::stop_token stop) mutable {
            // A failed listing is silent: the viewer keeps its item, the browser its folder.
            const auto forget = [this, generation] {
                // The handle belongs to the state's thread, so the worker queues the reset instead
                // of writing the member itself.
                QMetaObject::invokeMethod(
                    &browser,
                    [this, generation] {
                        // Without this test a late reset could discard the handle of a newer task,
                        // which could then no longer be cancelled through it.
                        if (m_externalOpenGeneration == generation) m_externalOpenContextTask = TaskHandle();
                    },
                    Qt::QueuedConnection);
            };
            FolderSnapshot listing;
            try {
                listing = catalogue->listFolder(folder).get();
                // Waiting for the listing does not watch the stop token, so a stop that arrived
                // during the wait is noticed here, before matching starts.
                checkCancellation(stop);
            } catch (const CancellationError&) {
                // No reset of the handle is queued here: cancelExternalOpen replaces the handle
                // right after cancelling the task.
                interval->end();
                return;
            } catch (...) {
                interval->end();
                forget();
                return;
            }
            ExternalItemMatches matches;
            {
                ExternalOpenPerformance::Interval matching(ExternalOpenPerformance::kParentMatching);
                try {
                    // One URL is requested, so the search may stop at its first match, unlike the
                    // matching for several files, which goes through with the flag off.
                    matches = findExternalItemMatches(listing.items, {item.url}, true, stop);
                } catch (const CancellationError&) {
                    matching.end();
                    interval->end();
                    return;
                }
            }
            // Queued: dropped unrun (its interval ending) when the state goes first.
            QMetaObject::invokeMethod(
                &browser,
                [this, stop, interval, folder, item, generation, loadGeneration, listing = std::move(listing),
                 matches = std::move(matches)]() mutable {
                    const auto& detached = browser.m_viewers.detachedViewerItem();
                    // Checked on the state's thread just before publishing, so anything handled
                    // there earlier counts: a cancel, a newer external open, a folder load, a
                    // closed viewer or a different file in it. Any one of these leaves the browser
                    // and the viewer untouched.
                    if (stop.stop_requested() || m_externalOpenGeneration != generation ||
                        browser.loadGeneration() != loadGeneration ||
                        browser.viewerMode() == ViewerMode::browser || !detached || detached->url != item.url) {
                        interval->end();
                        return;
                    }
                    // From here to the end nothing waits, so the folder, its listing and the
                    // selection change within one step of the event loop.
                    browser.m_locations.setCurrentFolder(folder);
                    browser.m_locations.setLibraryDestination(LibraryDestination::directory(folder));
                    browser.m_watches.setSelectedMomentID(std::nullopt);
                    browser.m_services.momentWatches->setActiveWatchID(std::nullopt);
                    browser.m_preferences.write(kCurrentFolderPathKey, preferenceValue(folder.native()));
                    browser.setFolderSnapshot(std::move(listing));

                    // The listed item, keeping what the viewer's item already
                    // knew (sizes, dates, availability) until enrichment runs.
                    FileItem shown = matches.firstRequestedItem.value_or(*detached);
                    // Needed only for a listed item; without a match, the item shown is already a
                    // copy of the detached one.
                    if (matches.firstRequestedItem) shown.mergeMetadata(*detached);
                    // The flag holds if any of the three sources has it. With false in the
                    // listing, false at opening and true on the detached item by now, the result
                    // is true, so a transcript noted while the listing ran is not lost.
                    shown.hasTranscript = shown.hasTranscript || item.hasTranscript || detached->hasTranscript;
                    browser.m_viewers.setDetachedViewerItem(shown);
                    std::set<URL> selection;
                    std::optional<URL> focus;
                    if (matches.firstRequestedItem) {
                        // Uses the listed item's id, not the requested URL, so the selection
                        // refers to an item in the snapshot just published.
                        selection.insert(matches.firstRequestedItem->id);
                        focus = matches.firstRequestedItem->id;
                    }
                    // Also applied when the file was not found: the empty selection and focus then
                    // replace those of the previous folder.
                    BrowserSelectionSteps{browser}.applyBrowserSelection(std::move(selection), std::move(focus));
                    browser.patchFolderIntelligenceFlags();
                    // Read back from the published snapshot after the flags are patched, because
                    // the local listing was moved away above.
                    const std::vector<FileItem>& items = browser.folderSnapshot().items;
                    browser.startMetadataEnrichment(items, browser.loadGeneration());
                    browser.reconcileFolderStatuses(folder, items);
                    // Cleared directly, without queueing: this already runs on the state's thread,
                    // and the check above showed that the generation is still this task's.
                    m_externalOpenContextTask = TaskHandle();
                    interval->end();
                },
                Qt::QueuedConnection);
        });
}

}  // namespace tovrin
