// Media files moved to another folder with their transcript sidecars, singly
// or as one batch, and the listing, the selection and the viewer after it.
#include "Tovrin/appstate/app_state.h"

#include "Tovrin/appstate/detail/companion_mutation_barrier.h"
#include "Tovrin/core/failure_reporter.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include <QPointer>

#include <algorithm>

namespace tovrin {

namespace {

// Moves media files through one chain: a plan per item, a barrier over the source and destination
// folders, the companion work, the relinking of transcripts, and last the change of listing and
// selection. The menu-side methods check the items, ask for a folder and hand over to moveItems,
// which picks the single or the batch path. Both paths answer true only after the relinks have
// ended and the moved items have left the listing. A taken name in a single move leaves a pending
// collision, which the last two methods consume by retrying under the suggested name or asking for
// another folder.
constexpr const char* kMoveRecovery = "Review the source and destination, then retry.";

std::string folderOf(const std::filesystem::path& item) { return parentDirectoryPath(standardizedPath(item.native())); }

// The relinks of a batch, one after the other.
QFuture<void> relinkInTurn(QObject* context, std::shared_ptr<TranscriptionCoordinator> coordinator,
                           std::vector<std::pair<std::string, std::string>> moves) {
    // Each step is a closure, so a relink begins only when its turn calls it, and the list is
    // shared because the run goes on after this function has returned.
    auto steps = std::make_shared<std::vector<FutureStep>>();
    // The paths are copied into each step, since moves is gone once the function returns.
    for (auto& [from, to] : moves)
        steps->push_back([coordinator, from = from, to = to] { return coordinator->relinkMovedTranscript(from, to); });
    return runStepsInTurn(context, std::move(steps));
}

}  // namespace

TovrinFailure AppState::moveFailure(const std::exception_ptr& error, bool batch) {
    const auto context = TovrinDiagnosticContext::fromException(error, std::nullopt);
    // Empty when the error is not a companion error. An empty kind never equals rollbackFailed, so
    // such an error gets the plain moveFailed code and the wording that does not speak of
    // transcripts.
    const std::optional<MediaCompanionError::Kind> kind = detail::companionErrorKind(error);
    const TovrinErrorCode code = kind == MediaCompanionError::Kind::rollbackFailed
                                     ? TovrinErrorCode::companionMutationFailed
                                     : TovrinErrorCode::moveFailed;
    // Tested before the taken-name case, so a name clash within a batch gets the batch wording and
    // never the advice on a conflict-free name.
    if (batch)
        return TovrinFailure(code, TovrinOperationID::fileMove,
                             {"Couldn\u2019t Move These Items",
                              kind ? "The selected media and transcripts could not be moved safely."
                                   : "The selected items could not be moved.",
                              kMoveRecovery},
                             context);
    // A taken name ends in the same failure as a suggestion that could not be found, without the
    // diagnostic context.
    if (kind && detail::isTakenName(*kind)) return moveSuggestionFailure();
    return TovrinFailure(code, TovrinOperationID::fileMove,
                         {"Couldn\u2019t Move This Item",
                          kind ? "The media and its transcript could not be moved safely."
                               : "The selected item could not be moved.",
                          kMoveRecovery},
                         context);
}

TovrinFailure AppState::moveSuggestionFailure() {
    return TovrinFailure(TovrinErrorCode::moveFailed, TovrinOperationID::fileMove,
                         {"Couldn\u2019t Move This Item", "A conflict-free destination name could not be prepared.",
                          "Choose another folder and try again."});
}

void AppState::reportMoveFailure(const TovrinFailure& failure) {
    // The same failure goes to the file error area and to the move message. Refusals made before
    // any file work, such as a move into the current folder, set the message alone.
    reportFailure(failure, TovrinErrorArea::file);
    setMoveErrorMessage(failure.errorDescription());
}

QFuture<void> AppState::chooseDestinationAndMove(const std::vector<FileItem>& items) {
    // One folder among the items refuses the whole request before the chooser opens.
    if (items.empty() ||
        std::any_of(items.begin(), items.end(), [](const FileItem& item) { return item.isDirectory; }))
        return QtFuture::makeReadyFuture();
    std::vector<std::filesystem::path> sources;
    for (const FileItem& item : items) sources.push_back(item.url);
    const std::optional<std::filesystem::path> destination = m_directoryChooser->chooseMoveDestination(sources);
    if (!destination) return QtFuture::makeReadyFuture();
    // The bool is dropped, so a finished future does not tell a completed move from a refused or
    // failed one. That shows in the move message or the pending collision.
    return moveItems(items, *destination).then([](bool) {});
}

QFuture<void> AppState::moveClickedItem(const FileItem& item) {
    const bool atFolder = viewerMode() == ViewerMode::browser && locations().isDirectoryDestination();
    if (!atFolder) return QtFuture::makeReadyFuture();
    // A click inside the selection moves the whole selection, a click outside it only the clicked
    // item. With a and b selected, clicking a moves both and clicking c moves c alone. If the
    // selection holds a folder, the code falls through and a clicked file moves by itself.
    if (selectedItemIDs().contains(item.id)) {
        const std::vector<FileItem> selected = selectedItems();
        if (!selected.empty() &&
            std::none_of(selected.begin(), selected.end(), [](const FileItem& each) { return each.isDirectory; }))
            return chooseDestinationAndMove(selected);
    }
    if (item.isDirectory) return QtFuture::makeReadyFuture();
    return chooseDestinationAndMove({item});
}

QFuture<bool> AppState::moveItems(const std::vector<FileItem>& items, const URL& destination) {
    // Only the single path can offer another name after a clash. An empty list goes to the batch
    // path, which answers false.
    if (items.size() == 1) return moveMediaItem(items.front(), destination);
    return moveMediaItems(items, destination);
}

QFuture<bool> AppState::moveMediaItem(const FileItem& item, const URL& destination,
                                      const std::optional<std::string>& name) {
    if (item.isDirectory) return detail::BoolAnswer::ready(false);
    // The plan comes before the barrier, so a refused plan has nothing to release. Without a given
    // name the file keeps its own.
    const std::optional<MediaCompanionPlan> plan =
        MediaCompanionPlan::move(item.url.string(), destination.string(), name.value_or(item.url.filename().string()));
    if (!plan) {
        setMoveErrorMessage(std::string(kCurrentFolderMoveMessage));
        return detail::BoolAnswer::ready(false);
    }
    // From here on each way out has to end the barrier: the plain failure, the collision and the
    // success below each do so once, just before they answer.
    auto barrier = detail::CompanionMutationBarrier::begin(m_transcription, folderOf(item.url),
                                                           standardizedPath(destination.native()));
    if (!barrier) {
        setMoveErrorMessage(std::string(kCompanionCleanupSettlingMessage));
        return detail::BoolAnswer::ready(false);
    }

    // The callbacks hold copies of this object, and whichever of them answers completes the future
    // returned at the end.
    const detail::BoolAnswer answer;
    const QPointer<AppState> self(this);
    const auto performed = [=](std::optional<MediaCompanionResult> result, std::exception_ptr error) {
        if (!result) {
            // A taken name is not yet a failure. It leads to the search for a free name, while any
            // other error is reported at once.
            const auto kind = detail::companionErrorKind(error);
            if (!kind || !detail::isTakenName(*kind)) {
                self->reportMoveFailure(moveFailure(error, false));
                barrier->end();
                answer(false);
                return;
            }
            // The barrier stays up while the free name is sought, so it ends only after the
            // collision or the failure has been set.
            detail::whenCompanionWorkEnds<std::optional<std::string>>(
                self->m_mediaCompanion->suggestedMoveName(item.url.string(), destination.string()), self.data(),
                [=](std::optional<std::optional<std::string>> suggested, std::exception_ptr) {
                    // Two kinds of nothing are folded into one: the outer optional is empty when
                    // the search failed, the inner one when it found no name. Both lead to
                    // moveSuggestionFailure.
                    const std::optional<std::string> suggestion = suggested.value_or(std::nullopt);
                    if (suggestion)
                        self->setPendingMediaMoveCollision(
                            PendingMediaMoveCollision{item, destination.string(), *suggestion});
                    else
                        self->reportMoveFailure(moveSuggestionFailure());
                    // Released here and not held while the user decides, because
                    // moveUsingSuggestedName goes through moveMediaItem again and begins a barrier
                    // of its own.
                    barrier->end();
                    answer(false);
                });
            return;
        }
        self->searchCalls().refreshTagDependentWatches();
        // The new path is the one the finished work reports, not one put together again from the
        // folder and the name.
        const QFuture<void> relinked =
            self->m_transcription->relinkMovedTranscript(item.url.string(), result->mediaDestination);
        // The relink's future is not read. The files have already moved by then, so the item
        // leaves the listing and the answer is true.
        continueOn(self.data(), relinked, [=](QFuture<void>) {
            self->removeMovedItem(item.url);
            barrier->end();
            answer(true);
        });
    };
    detail::whenCompanionWorkEnds<MediaCompanionResult>(m_mediaCompanion->execute(*plan), this, performed);
    return answer.future();
}

QFuture<bool> AppState::moveMediaItems(const std::vector<FileItem>& items, const URL& destination) {
    if (items.empty() ||
        std::any_of(items.begin(), items.end(), [](const FileItem& item) { return item.isDirectory; }))
        return detail::BoolAnswer::ready(false);
    std::vector<MediaCompanionPlan> plans;
    for (const FileItem& item : items)
        if (auto plan = MediaCompanionPlan::move(item.url.string(), destination.string(), item.url.filename().string()))
            plans.push_back(std::move(*plan));
    // The batch is refused as a whole before anything moves: with three items of which one yields
    // no plan, two plans are fewer than three items.
    if (plans.size() < items.size()) {
        setMoveErrorMessage(std::string(kCurrentFolderMoveMessage));
        return detail::BoolAnswer::ready(false);
    }
    // The first item's folder stands for the source of the whole batch, which relies on the items
    // sharing one folder.
    auto barrier = detail::CompanionMutationBarrier::begin(m_transcription, folderOf(items.front().url),
                                                           standardizedPath(destination.native()));
    if (!barrier) {
        setMoveErrorMessage(std::string(kCompanionCleanupSettlingMessage));
        return detail::BoolAnswer::ready(false);
    }

    const detail::BoolAnswer answer;
    const QPointer<AppState> self(this);
    using Results = std::vector<MediaCompanionResult>;
    const auto performed = [=](std::optional<Results> results, std::exception_ptr error) {
        if (!results) {
            self->reportMoveFailure(moveFailure(error, true));
            barrier->end();
            answer(false);
            return;
        }
        self->searchCalls().refreshTagDependentWatches();
        std::vector<std::pair<std::string, std::string>> moves;
        // Plans were added in the order of the items, so result 0 belongs to item 0. The second
        // bound keeps the loop from reading past a shorter result list.
        for (std::size_t i = 0; i < items.size() && i < results->size(); ++i)
            moves.emplace_back(items[i].url.string(), (*results)[i].mediaDestination);
        // The barrier covers all the relinks, and no item leaves the listing before the last of
        // them has ended.
        continueOn(self.data(), relinkInTurn(self.data(), self->m_transcription, std::move(moves)), [=](QFuture<void>) {
            self->removeMovedItems(items);
            barrier->end();
            answer(true);
        });
    };
    detail::whenCompanionWorkEnds<Results>(m_mediaCompanion->executeBatch(plans), this, performed);
    return answer.future();
}

// Call this after the moved ids have been erased from the selection. Selected items that the
// filter hides are passed over, so the answer can be empty while ids are still selected.
std::optional<AppState::URL> AppState::firstRemainingSelection() {
    const std::set<URL>& selected = selectedItemIDs();
    for (const FileItem& item : filteredItems())
        if (selected.contains(item.id)) return item.id;
    return std::nullopt;
}

void AppState::removeMovedItem(const URL& url) {
    const std::vector<FileItem>& shown = filteredItems();
    // Position and focus are noted before the edits below, which change the listing that the
    // iterator points into. With a, b, c shown and b moved, the position is 1, where c stands
    // afterwards.
    const auto found = std::find_if(shown.begin(), shown.end(), [&](const FileItem& item) { return item.id == url; });
    const bool notShown = found == shown.end();
    // For an item that the filter hides, 0 is only a filler and notShown carries the meaning.
    const std::size_t position = notShown ? 0 : std::size_t(found - shown.begin());
    const bool wasFocused = selectedItemID() == url;

    editFolderSnapshot([&](FolderSnapshot& snapshot) {
        std::erase_if(snapshot.items, [&](const FileItem& item) { return item.id == url; });
    });
    // The id must go before the test that follows, or the moved item itself would count as a
    // remaining selection.
    editSelectedItemIDs([&](std::set<URL>& ids) { ids.erase(url); });
    if (!selectedItemIDs().empty()) {
        // The first in the filtered order, so the focus does not depend on the set's order.
        if (wasFocused) setSelectedItemID(firstRemainingSelection());
    } else {
        selectItemAfterRemoval(position, notShown);
    }
    setViewerMode(ViewerMode::browser);
}

void AppState::removeMovedItems(const std::vector<FileItem>& items) {
    std::set<URL> moved;
    for (const FileItem& item : items) moved.insert(item.id);
    const bool wasFocused = selectedItemID() && moved.contains(*selectedItemID());
    editFolderSnapshot([&](FolderSnapshot& snapshot) {
        std::erase_if(snapshot.items, [&](const FileItem& item) { return moved.contains(item.id); });
    });
    editSelectedItemIDs([&](std::set<URL>& ids) {
        for (const URL& id : moved) ids.erase(id);
    });
    // Unlike the single move, no neighbour is selected here: when nothing selected is left in
    // view, the focus becomes empty.
    if (wasFocused) setSelectedItemID(firstRemainingSelection());
    setViewerMode(ViewerMode::browser);
}

QFuture<void> AppState::moveUsingSuggestedName() {
    const std::optional<PendingMediaMoveCollision> collision = m_pendingMediaMoveCollision.get();
    if (!collision) return QtFuture::makeReadyFuture();
    // Cleared before the retry, which can meet a new clash and set a fresh collision that must not
    // be wiped. The local copy keeps the item, folder and name.
    setPendingMediaMoveCollision(std::nullopt);
    return moveMediaItem(collision->item, URL(collision->destinationDirectory), collision->suggestedName)
        .then([](bool) {});
}

QFuture<void> AppState::chooseAnotherFolderAfterCollision() {
    const std::optional<PendingMediaMoveCollision> collision = m_pendingMediaMoveCollision.get();
    if (!collision) return QtFuture::makeReadyFuture();
    setPendingMediaMoveCollision(std::nullopt);
    // A promise finished by hand lets one future span the delay, the chooser and the move. Each
    // path of the callback while this state exists has to finish it, or the caller would wait on.
    auto chosen = std::make_shared<QPromise<void>>();
    chosen->start();
    const QPointer<AppState> self(this);
    const FileItem item = collision->item;
    m_delayTimer->sleep(kCollisionReturnDelay, {}, [self, item, chosen] {
        // The conditions are read after the delay, because the user may have opened a viewer or
        // left the folder in the meantime.
        if (!self || self->viewerMode() != ViewerMode::browser || !self->locations().isDirectoryDestination() ||
            item.isDirectory) {
            chosen->finish();
            return;
        }
        continueOn(self.data(), self->chooseDestinationAndMove({item}), [chosen](QFuture<void>) { chosen->finish(); });
    });
    return chosen->future();
}

}  // namespace tovrin
