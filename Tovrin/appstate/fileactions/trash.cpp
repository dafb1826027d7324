// Move to Trash execution: a confirmed request is checked against the
// listing and the disk, moved one file at a time through the file actions,
// and the state is brought in step afterwards (saved position, transcript,
// listing, selection, search navigation, viewer) without a folder reload.
#include "Tovrin/appstate/fileactions/file_actions_state.h"

#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/core/failure_reporter.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/fileops/freedesktop_trash.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/volumes/file_status.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <unordered_map>

namespace tovrin {

namespace {

// Carries out confirmed Trash requests, single or batch, as chains of futures continued on the
// state object. Both paths compare the request with the listing, raise the deleting flag, and
// compare it with the disk on m_trashWork before anything moves. The flag is shared, so one kind
// of request blocks the other until its follow-up has ended. After the moves, cleanup per file
// comes first, then the listing is edited, and selection and viewer are chosen from what it showed
// before and shows now. A changed item ends the request; a failed single move keeps it for another
// try.
constexpr const char* kTrashSupportCode = "TVR-FIL-0005";

QFuture<void> trashStepDone() { return QtFuture::makeReadyFuture(); }

// The move's error as the diagnostic context shows it: the errno behind a
// Trash refusal under "POSIX", else what the error itself tells.
TovrinDiagnosticContext trashErrorContext(const std::exception_ptr& error) {
    // Rethrowing is how the stored exception's type is recovered. A refusal with errno 0, another
    // exception type or a null pointer falls through to the general conversion below.
    try {
        if (error) std::rethrow_exception(error);
    } catch (const FileTrashError& refusal) {
        if (refusal.errorNumber() != 0)
            return TovrinDiagnosticContext::fromError(std::error_code(refusal.errorNumber(), std::generic_category()),
                                                      std::nullopt);
    } catch (...) {
    }
    return TovrinDiagnosticContext::fromException(error, std::nullopt);
}

// Turns a finished move into an error pointer, where null means success. The optional string the
// move returns is not looked at, so an empty one counts as success too.
std::exception_ptr trashMoveError(QFuture<std::optional<std::string>> moved) {
    try {
        moved.waitForFinished();
        // A cancelled future without a result has nothing for result() to read, so it is turned
        // into an error first.
        if (moved.isCanceled() && moved.resultCount() == 0) throw CancellationError();
        (void)moved.result();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// A check that could not run counts as a changed file: nothing moves.
bool diskCheckPassed(QFuture<bool> check) {
    try {
        // result() also rethrows what the check threw, which the handler turns into a plain no.
        return check.result();
    } catch (...) {
        return false;
    }
}

}  // namespace

TovrinFailure FileActionsState::moveToTrashFailure(TrashFailure failure, TovrinDiagnosticContext context) {
    const auto presentation = [&]() -> TovrinFailurePresentation {
        switch (failure) {
        case TrashFailure::batchChanged:
            return {kTrashFailureTitle, "The selection changed before it could be moved to Trash.",
                    "Review the selection and retry."};
        case TrashFailure::batchMoveFailed:
            return {kTrashFailureTitle, "One or more selected items could not be moved to Trash.",
                    "Review the remaining selection and retry."};
        case TrashFailure::singleChanged:
            return {kTrashFailureTitle, "The selected item changed before it could be moved to Trash.",
                    "Select the item again and retry."};
        case TrashFailure::singleMoveFailed:
            return {kTrashFailureTitle, "The selected item could not be moved to Trash.",
                    "Confirm the item is available and try again."};
        }
        // Reached only by a value outside the four cases; it keeps the lambda returning on every
        // path.
        return {kTrashFailureTitle, "The selected item could not be moved to Trash.", std::nullopt};
    };
    return TovrinFailure(TovrinErrorCode::trashFailed, TovrinOperationID::moveToTrash, presentation(),
                         std::move(context));
}

void FileActionsState::reportTrashFailure(TrashFailure failure, TovrinDiagnosticContext context) {
    const TovrinFailure record = moveToTrashFailure(failure, std::move(context));
    reportFailure(record, TovrinErrorArea::file);
    // The desktop message carries the support code after a blank line, for example "The selected
    // item could not be moved to Trash.", then "Code: TVR-FIL-0005".
    m_desktop.setLastErrorMessage(record.presentation.message + "\n\nCode: " + kTrashSupportCode);
}

// Uses nothing but the request, which lets it run on m_trashWork away from the state. Size and
// date are compared only where the request has them; with neither, it is enough that the file
// exists.
bool FileActionsState::fileOnDiskMatches(const PendingTrashRequest& request) {
    // The file a listed link opens, else the dangling link itself, as the catalogue reads them.
    std::optional<FileStatus> status = followedFileStatusOf(request.url);
    if (!status) status = fileStatusOf(request.url);
    if (!status) return false;
    if (request.fileSize && *request.fileSize != status->size) return false;
    if (request.modifiedDate) {
        // The nanoseconds are cut to the system clock's own resolution before an exact comparison.
        // On a clock counting microseconds, 1500 ns becomes 1 µs; without the cast, equal times
        // could seem different.
        const auto modified = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(status->modifiedNs)));
        if (modified != *request.modifiedDate) return false;
    }
    return true;
}

// ---- Single request

QFuture<void> FileActionsState::confirmMoveToTrash() {
    // The flag covers single and batch runs alike, so a confirm during either returns at once and
    // leaves the request as it is.
    if (m_isDeletingItem.get() || !m_pendingTrashRequest.get()) return trashStepDone();
    // A copy, because the pending request is cleared in several of the paths below while the later
    // steps still need its values.
    const PendingTrashRequest request = *m_pendingTrashRequest.get();
    const std::optional<FileItem> item = trashTarget(request.source);
    // The listing is asked first, being at hand without touching the disk. An item that is gone or
    // differs from what the user confirmed drops the request.
    if (!item || !request.matches(*item)) {
        setPendingTrashRequest(std::nullopt);
        reportTrashFailure(TrashFailure::singleChanged, {});
        return trashStepDone();
    }
    // Raised for the disk check too, so a second confirm is ignored from here on.
    setDeletingItem(true);
    // The file status is read on m_trashWork, so a slow disk does not hold up the caller. The task
    // owns its copy of the request.
    auto checked = launchFuture<bool>(m_trashWork, "appstate.trash-check",
                                      [request](std::stop_token) { return fileOnDiskMatches(request); });
    return continueOn(this, checked, [this, request, item = *item](QFuture<bool> check) -> QFuture<void> {
        if (!diskCheckPassed(check)) {
            // The listing lagged behind the disk (a live pass not yet run): the file changed.
            setPendingTrashRequest(std::nullopt);
            reportTrashFailure(TrashFailure::singleChanged, {});
            // Every way out of the chain after the flag was raised has to lower it; a path that
            // forgot would leave later confirms ignored.
            setDeletingItem(false);
            return trashStepDone();
        }
        return continueOn(this, m_services.fileActionService->moveToTrash(request.url),
                          [this, item](QFuture<std::optional<std::string>> moved) -> QFuture<void> {
                              if (const std::exception_ptr error = trashMoveError(moved)) {
                                  // The request stays, so confirming again retries.
                                  reportTrashFailure(TrashFailure::singleMoveFailed, trashErrorContext(error));
                                  setDeletingItem(false);
                                  return trashStepDone();
                              }
                              // Request and flag last until the follow-up is done, so no new
                              // deletion starts while the listing and viewer are still being
                              // changed.
                              return continueOn(this, applyTrashedItem(item), [this](QFuture<void>) {
                                  setPendingTrashRequest(std::nullopt);
                                  setDeletingItem(false);
                              });
                          });
    });
}

// ---- Batch

namespace {

// State of one batch, shared by its steps through a shared pointer. items[i] belongs to
// requests[i]. moved is a leading part of items, since the run stops at the first error, and
// failure stays null until then.
struct TrashBatchRun {
    std::vector<PendingTrashRequest> requests;
    std::vector<FileItem> items;  // the listed versions, in the batch's order
    std::vector<FileItem> moved;
    std::exception_ptr failure;
};

}  // namespace

QFuture<void> FileActionsState::confirmBatchMoveToTrash() {
    if (m_isDeletingItem.get() || !m_pendingBatchTrashRequest.get()) return trashStepDone();
    auto run = std::make_shared<TrashBatchRun>();
    run->requests = m_pendingBatchTrashRequest.get()->items;
    {
        const auto& listed = m_links.folderSnapshot().items;
        std::unordered_map<URL, std::size_t> byID;
        byID.reserve(listed.size());
        // One pass builds the index, so each request is found without scanning the listing again.
        // emplace keeps the first entry if an id occurs twice.
        for (std::size_t i = 0; i < listed.size(); ++i) byID.emplace(listed[i].id, i);
        run->items.reserve(run->requests.size());
        for (const PendingTrashRequest& request : run->requests) {
            const auto found = byID.find(URL(request.itemID));
            // One missing or changed item refuses the whole batch, before anything has been moved.
            if (found == byID.end() || !request.matches(listed[found->second])) {
                setPendingBatchTrashRequest(std::nullopt);
                reportTrashFailure(TrashFailure::batchChanged, {});
                return trashStepDone();
            }
            run->items.push_back(listed[found->second]);
        }
    }
    // An empty batch is cleared without an error and without raising the flag.
    if (run->requests.empty()) {
        setPendingBatchTrashRequest(std::nullopt);
        return trashStepDone();
    }

    setDeletingItem(true);
    auto checked = launchFuture<bool>(m_trashWork, "appstate.trash-check", [requests = run->requests](std::stop_token) {
        // Stops at the first mismatch. With three requests and the second changed, the third is
        // not read and none of the three moves.
        return std::all_of(requests.begin(), requests.end(), fileOnDiskMatches);
    });
    return continueOn(this, checked, [this, run](QFuture<bool> check) -> QFuture<void> {
        if (!diskCheckPassed(check)) {
            setPendingBatchTrashRequest(std::nullopt);
            reportTrashFailure(TrashFailure::batchChanged, {});
            setDeletingItem(false);
            return trashStepDone();
        }
        // One move after another, in the batch's order; the first failure ends the run.
        auto steps = std::make_shared<std::vector<FutureStep>>();
        steps->reserve(run->items.size());
        for (std::size_t i = 0; i < run->items.size(); ++i)
            steps->push_back([this, run, i]() -> QFuture<void> {
                // Steps after a failure are still called but finish at once. For A, B, C with B
                // failing, moved holds A, failure holds B's error, and C stays where it is.
                if (run->failure) return trashStepDone();
                const FileItem& item = run->items[i];
                return continueOn(this, m_services.fileActionService->moveToTrash(item.url.native()),
                                  [run, item](QFuture<std::optional<std::string>> moved) {
                                      // The error is stored rather than thrown, so the chain goes
                                      // on to the follow-up for the files that did move.
                                      if (std::exception_ptr error = trashMoveError(moved)) run->failure = error;
                                      else run->moved.push_back(item);
                                  });
            });
        // The follow-up runs after a partial failure too: files already in the Trash must leave
        // the listing whatever happened to the rest.
        return continueOn(this, runStepsInTurn(this, steps), [this, run](QFuture<void>) -> QFuture<void> {
            return continueOn(this, applyTrashedItems(run->moved), [this, run](QFuture<void>) {
                // Unlike the single request, the batch is dropped even after a failure. It still
                // names files that have moved, so confirming it again would fail the listing
                // check.
                setPendingBatchTrashRequest(std::nullopt);
                if (run->failure) reportTrashFailure(TrashFailure::batchMoveFailed, trashErrorContext(run->failure));
                setDeletingItem(false);
            });
        });
    });
}

// ---- After the moves

QFuture<void> FileActionsState::cleanUpTrashedItem(const FileItem& item) {
    // Playback positions are forgotten for videos only, and before the service test, so this
    // happens without a transcription service too.
    if (item.mediaKind == MediaKind::video) m_links.forgetPlaybackPosition(item.url);
    if (!m_services.transcription) return trashStepDone();
    return continueOn(this, m_services.transcription->cleanUpAfterTrash(item.url.native()),
                      [this](QFuture<std::optional<TovrinFailure>> cleaned) {
                          std::optional<TovrinFailure> failure;
                          try {
                              failure = cleaned.result();
                          } catch (...) {
                              return;
                          }
                          // A failure here is reported but does not stop the follow-up: the file
                          // is already in the Trash and its entry still has to go.
                          if (!failure) return;
                          reportFailure(*failure, TovrinErrorArea::file);
                          m_desktop.setLastErrorMessage(failure->errorDescription());
                      });
}

FileActionsState::TrashRemoval FileActionsState::removeTrashedFromListing(const std::set<URL>& ids) {
    TrashRemoval removal;
    // Copied before the edit, because both the index below and the choice of the next viewer item
    // need the order as it was.
    removal.shownBefore = m_links.filteredItems();
    const auto first = std::find_if(removal.shownBefore.begin(), removal.shownBefore.end(),
                                    [&](const FileItem& shown) { return ids.contains(shown.id); });
    removal.notShown = first == removal.shownBefore.end();
    // The place of the first removed item in the shown order. With A, B, C, D shown and B and D
    // removed, it is 1, where C now stands. When none was shown it is 0, so callers pass notShown
    // along with it.
    removal.index = removal.notShown ? 0 : std::size_t(first - removal.shownBefore.begin());
    // In place: the follow-up reads only the folder, which a removal keeps.
    m_links.editFolderSnapshotInPlace(
        [&](FolderSnapshot& snapshot) { std::erase_if(snapshot.items, [&](const FileItem& listed) { return ids.contains(listed.id); }); });
    return removal;
}

QFuture<void> FileActionsState::applyTrashedItem(const FileItem& item) {
    return continueOn(this, cleanUpTrashedItem(item), [this, item](QFuture<void>) {
        // At this destination the viewer shows a detached item, so it is released and the viewer
        // closed; the listing and the selection are left alone.
        if (m_locations.isMomentWatchDestination()) {
            m_links.setDetachedViewerItem(std::nullopt);
            m_links.closeViewer();
            return;
        }
        m_links.removeSearchNavigationEntries(resolvedPath(item.url));
        // Mode and immersion are read before the removal, so they describe what was open when the
        // file went.
        const ViewerMode mode = m_links.viewerMode();
        const bool wasImmersive = mode == ViewerMode::video && m_links.isVideoImmersive();
        const TrashRemoval removal = removeTrashedFromListing({item.id});
        if (mode != ViewerMode::browser) {
            // The trashed file's entries were removed above, so a current entry here is another
            // match. A search in progress goes on to it instead of to the next file of the same
            // kind.
            if (const std::optional<SearchNavigationEntry> entry = m_links.currentSearchNavigationEntry()) {
                m_links.openSearchMatch(*entry);
                return;
            }
            advanceViewerAfterTrash(item, removal.index, removal.notShown, removal.shownBefore, wasImmersive);
            return;
        }
        m_links.selectItemAfterRemoval(removal.index, removal.notShown);
        m_links.setViewerMode(ViewerMode::browser);
    });
}

QFuture<void> FileActionsState::applyTrashedItems(std::vector<FileItem> items) {
    // When the first move already failed, nothing is applied, and listing, selection and viewer
    // mode stay as they are.
    if (items.empty()) return trashStepDone();
    // Shared, because the steps run after this method has returned and all read the same list.
    auto moved = std::make_shared<std::vector<FileItem>>(std::move(items));
    auto steps = std::make_shared<std::vector<FutureStep>>();
    for (std::size_t i = 0; i < moved->size(); ++i)
        steps->push_back([this, moved, i] {
            const FileItem& item = (*moved)[i];
            return continueOn(this, cleanUpTrashedItem(item),
                              [this, item](QFuture<void>) { m_links.removeSearchNavigationEntries(resolvedPath(item.url)); });
        });
    // The cleanups run one after another, but the listing is edited once for the whole batch, so
    // selection and focus are settled a single time.
    return continueOn(this, runStepsInTurn(this, steps), [this, moved](QFuture<void>) {
        std::set<URL> ids;
        for (const FileItem& item : *moved) ids.insert(item.id);
        const TrashRemoval removal = removeTrashedFromListing(ids);

        std::set<URL> remaining = m_links.selectedItemIDs();
        // What remains is the part of the selection that did not move, such as the files left
        // after a failure.
        std::erase_if(remaining, [&](const URL& id) { return ids.contains(id); });
        const bool emptied = remaining.empty();
        m_links.setSelectedItemIDs(remaining);
        m_links.forgetSelectionAnchorAmong(ids);
        if (!emptied) {
            const auto& focus = m_links.selectedItemID();
            // Focus changes only if it pointed outside the remaining selection. With D and E
            // remaining, shown in the order E, D, and the focus on trashed B, it goes to E.
            if (focus && !remaining.contains(*focus)) {
                // The first remaining selected item in the shown order (then the
                // listing's), so the choice never depends on a hash.
                std::optional<URL> next;
                for (const FileItem& shown : m_links.filteredItems())
                    if (remaining.contains(shown.id)) {
                        next = shown.id;
                        break;
                    }
                // None of the remaining items is shown, perhaps because of a filter. The set is
                // not empty in this branch, and its first element is the same on every run.
                if (!next) next = *remaining.begin();
                m_links.setSelectedItemID(next);
            }
        } else {
            // Nothing selected is left, so the choice is made from the place of the first removed
            // item, as after a single deletion in the browser.
            m_links.selectItemAfterRemoval(removal.index, removal.notShown);
        }
        m_links.setViewerMode(ViewerMode::browser);
    });
}

// ---- The viewer afterwards

std::optional<FileItem> FileActionsState::nextViewerItemAfterTrash(const FileItem& moved,
                                                           const std::vector<FileItem>& sameKindNow,
                                                           const std::vector<FileItem>& shownBefore) {
    // Also guards the size() - 1 below, which would wrap around on an empty list.
    if (sameKindNow.empty()) return std::nullopt;
    std::size_t position = 0;
    for (const FileItem& shown : shownBefore) {
        if (shown.mediaKind != moved.mediaKind) continue;
        // position counts the items of the same kind shown before the moved one, which is the
        // index its successor now has. With videos V1, V2, V3, moving V2 gives 1 in V1, V3, so V3
        // follows. Moving V3 gives 2, limited to 1, so the viewer steps back to V2.
        if (shown.id == moved.id) return sameKindNow[std::min(position, sameKindNow.size() - 1)];
        ++position;
    }
    // The moved file was not among the shown items, so it has no place to continue from and the
    // first of its kind is taken.
    return sameKindNow.front();
}

void FileActionsState::advanceViewerAfterTrash(const FileItem& moved, std::size_t index, bool notShown,
                                       const std::vector<FileItem>& shownBefore, bool wasImmersive) {
    // Gathered after the removal, so the moved file is no longer a candidate. Other kinds are left
    // out, which keeps a video viewer on videos.
    std::vector<FileItem> sameKind;
    for (const FileItem& shown : m_links.filteredItems())
        if (shown.mediaKind == moved.mediaKind) sameKind.push_back(shown);
    const std::optional<FileItem> next = nextViewerItemAfterTrash(moved, sameKind, shownBefore);
    // No other file of this kind is shown: a neighbour is selected in the listing and the viewer
    // closes.
    if (!next) {
        m_links.selectItemAfterRemoval(index, notShown);
        m_links.closeViewer();
        return;
    }
    // A detached item of the moved file would keep it in focus (selectedItem).
    if (const auto& detached = m_links.detachedViewerItem(); detached && detached->id == moved.id)
        m_links.setDetachedViewerItem(std::nullopt);
    m_links.setSelectedItemID(next->id);
    m_links.showInViewer(*next);
    // Immersion is restored after the new item is shown, and for a video only, so going through
    // several videos does not drop out of it.
    if (wasImmersive && next->mediaKind == MediaKind::video) m_links.restoreVideoImmersion();
}

}  // namespace tovrin
