// Media files moved to another folder with their transcript sidecars, singly
// or as one batch, and the listing, the selection and the viewer after it.
#include "Tovrin/appstate/fileactions/file_actions_state.h"

#include "Tovrin/appstate/fileactions/companion_mutation_barrier.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/core/continuous_clock.h"
#include "Tovrin/core/failure_reporter.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include <QPointer>

#include <algorithm>

namespace tovrin {

namespace {

constexpr const char* kMoveRecovery = "Review the source and destination, then retry.";

std::string folderOf(const std::filesystem::path& item) { return parentDirectoryPath(standardizedPath(item.native())); }

// The relinks of a batch, one after the other.
QFuture<void> relinkInTurn(QObject* context, std::shared_ptr<TranscriptionCoordinator> coordinator,
                           std::vector<std::pair<std::string, std::string>> moves) {
    auto steps = std::make_shared<std::vector<FutureStep>>();
    for (auto& [from, to] : moves)
        steps->push_back([coordinator, from = from, to = to] { return coordinator->relinkMovedTranscript(from, to); });
    return runStepsInTurn(context, std::move(steps));
}

}  // namespace

TovrinFailure FileActionsState::moveFailure(const std::exception_ptr& error, bool batch) {
    const auto context = TovrinDiagnosticContext::fromException(error, std::nullopt);
    const std::optional<MediaCompanionError::Kind> kind = detail::companionErrorKind(error);
    const TovrinErrorCode code = kind == MediaCompanionError::Kind::rollbackFailed
                                     ? TovrinErrorCode::companionMutationFailed
                                     : TovrinErrorCode::moveFailed;
    if (batch)
        return TovrinFailure(code, TovrinOperationID::fileMove,
                             {"Couldn\u2019t Move These Items",
                              kind ? "The selected media and transcripts could not be moved safely."
                                   : "The selected items could not be moved.",
                              kMoveRecovery},
                             context);
    if (kind && detail::isTakenName(*kind)) return moveSuggestionFailure();
    return TovrinFailure(code, TovrinOperationID::fileMove,
                         {"Couldn\u2019t Move This Item",
                          kind ? "The media and its transcript could not be moved safely."
                               : "The selected item could not be moved.",
                          kMoveRecovery},
                         context);
}

TovrinFailure FileActionsState::moveSuggestionFailure() {
    return TovrinFailure(TovrinErrorCode::moveFailed, TovrinOperationID::fileMove,
                         {"Couldn\u2019t Move This Item", "A conflict-free destination name could not be prepared.",
                          "Choose another folder and try again."});
}

void FileActionsState::reportMoveFailure(const TovrinFailure& failure) {
    reportFailure(failure, TovrinErrorArea::file);
    setMoveErrorMessage(failure.errorDescription());
}

QFuture<void> FileActionsState::chooseDestinationAndMove(const std::vector<FileItem>& items) {
    if (items.empty() ||
        std::any_of(items.begin(), items.end(), [](const FileItem& item) { return item.isDirectory; }))
        return QtFuture::makeReadyFuture();
    std::vector<std::filesystem::path> sources;
    for (const FileItem& item : items) sources.push_back(item.url);
    const std::optional<std::filesystem::path> destination = m_services.directoryChooser->chooseMoveDestination(sources);
    if (!destination) return QtFuture::makeReadyFuture();
    return moveItems(items, *destination).then([](bool) {});
}

QFuture<void> FileActionsState::moveClickedItem(const FileItem& item) {
    const bool atFolder = m_links.viewerMode() == ViewerMode::browser && m_locations.isDirectoryDestination();
    if (!atFolder) return QtFuture::makeReadyFuture();
    if (m_links.selectedItemIDs().contains(item.id)) {
        const std::vector<FileItem> selected = m_links.selectedItems();
        if (!selected.empty() &&
            std::none_of(selected.begin(), selected.end(), [](const FileItem& each) { return each.isDirectory; }))
            return chooseDestinationAndMove(selected);
    }
    if (item.isDirectory) return QtFuture::makeReadyFuture();
    return chooseDestinationAndMove({item});
}

QFuture<bool> FileActionsState::moveItems(const std::vector<FileItem>& items, const URL& destination) {
    if (items.size() == 1) return moveMediaItem(items.front(), destination);
    return moveMediaItems(items, destination);
}

QFuture<bool> FileActionsState::moveMediaItem(const FileItem& item, const URL& destination,
                                      const std::optional<std::string>& name) {
    if (item.isDirectory) return detail::BoolAnswer::ready(false);
    const std::optional<MediaCompanionPlan> plan =
        MediaCompanionPlan::move(item.url.string(), destination.string(), name.value_or(item.url.filename().string()));
    if (!plan) {
        setMoveErrorMessage(std::string(kCurrentFolderMoveMessage));
        return detail::BoolAnswer::ready(false);
    }
    auto barrier = detail::CompanionMutationBarrier::begin(m_services.transcription, folderOf(item.url),
                                                           standardizedPath(destination.native()));
    if (!barrier) {
        setMoveErrorMessage(std::string(kCompanionCleanupSettlingMessage));
        return detail::BoolAnswer::ready(false);
    }

    const detail::BoolAnswer answer;
    const QPointer<FileActionsState> self(this);
    const auto performed = [=](std::optional<MediaCompanionResult> result, std::exception_ptr error) {
        if (!result) {
            const auto kind = detail::companionErrorKind(error);
            if (!kind || !detail::isTakenName(*kind)) {
                self->reportMoveFailure(moveFailure(error, false));
                barrier->end();
                answer(false);
                return;
            }
            detail::whenCompanionWorkEnds<std::optional<std::string>>(
                self->m_services.mediaCompanion->suggestedMoveName(item.url.string(), destination.string()), self.data(),
                [=](std::optional<std::optional<std::string>> suggested, std::exception_ptr) {
                    const std::optional<std::string> suggestion = suggested.value_or(std::nullopt);
                    if (suggestion)
                        self->setPendingMediaMoveCollision(
                            PendingMediaMoveCollision{item, destination.string(), *suggestion});
                    else
                        self->reportMoveFailure(moveSuggestionFailure());
                    barrier->end();
                    answer(false);
                });
            return;
        }
        self->m_links.refreshTagDependentWatches();
        const QFuture<void> relinked =
            self->m_services.transcription->relinkMovedTranscript(item.url.string(), result->mediaDestination);
        continueOn(self.data(), relinked, [=](QFuture<void>) {
            self->removeMovedItem(item.url);
            barrier->end();
            answer(true);
        });
    };
    detail::whenCompanionWorkEnds<MediaCompanionResult>(m_services.mediaCompanion->execute(*plan), this, performed);
    return answer.future();
}

QFuture<bool> FileActionsState::moveMediaItems(const std::vector<FileItem>& items, const URL& destination) {
    if (items.empty() ||
        std::any_of(items.begin(), items.end(), [](const FileItem& item) { return item.isDirectory; }))
        return detail::BoolAnswer::ready(false);
    std::vector<MediaCompanionPlan> plans;
    for (const FileItem& item : items)
        if (auto plan = MediaCompanionPlan::move(item.url.string(), destination.string(), item.url.filename().string()))
            plans.push_back(std::move(*plan));
    if (plans.size() < items.size()) {
        setMoveErrorMessage(std::string(kCurrentFolderMoveMessage));
        return detail::BoolAnswer::ready(false);
    }
    auto barrier = detail::CompanionMutationBarrier::begin(m_services.transcription, folderOf(items.front().url),
                                                           standardizedPath(destination.native()));
    if (!barrier) {
        setMoveErrorMessage(std::string(kCompanionCleanupSettlingMessage));
        return detail::BoolAnswer::ready(false);
    }

    const detail::BoolAnswer answer;
    const QPointer<FileActionsState> self(this);
    using Results = std::vector<MediaCompanionResult>;
    const auto performed = [=](std::optional<Results> results, std::exception_ptr error) {
        if (!results) {
            self->reportMoveFailure(moveFailure(error, true));
            barrier->end();
            answer(false);
            return;
        }
        self->m_links.refreshTagDependentWatches();
        std::vector<std::pair<std::string, std::string>> moves;
        for (std::size_t i = 0; i < items.size() && i < results->size(); ++i)
            moves.emplace_back(items[i].url.string(), (*results)[i].mediaDestination);
        continueOn(self.data(), relinkInTurn(self.data(), self->m_services.transcription, std::move(moves)), [=](QFuture<void>) {
            self->removeMovedItems(items);
            barrier->end();
            answer(true);
        });
    };
    detail::whenCompanionWorkEnds<Results>(m_services.mediaCompanion->executeBatch(plans), this, performed);
    return answer.future();
}

std::optional<FileActionsState::URL> FileActionsState::firstRemainingSelection() {
    const std::set<URL>& selected = m_links.selectedItemIDs();
    for (const FileItem& item : m_links.filteredItems())
        if (selected.contains(item.id)) return item.id;
    return std::nullopt;
}

void FileActionsState::removeMovedItem(const URL& url) {
    const std::vector<FileItem>& shown = m_links.filteredItems();
    const auto found = std::find_if(shown.begin(), shown.end(), [&](const FileItem& item) { return item.id == url; });
    const bool notShown = found == shown.end();
    const std::size_t position = notShown ? 0 : std::size_t(found - shown.begin());
    const bool wasFocused = m_links.selectedItemID() == url;

    m_links.editFolderSnapshot([&](FolderSnapshot& snapshot) {
        std::erase_if(snapshot.items, [&](const FileItem& item) { return item.id == url; });
    });
    m_links.editSelectedItemIDs([&](std::set<URL>& ids) { ids.erase(url); });
    if (!m_links.selectedItemIDs().empty()) {
        // The first in the filtered order, so the focus does not depend on the set's order.
        if (wasFocused) m_links.setSelectedItemID(firstRemainingSelection());
    } else {
        m_links.selectItemAfterRemoval(position, notShown);
    }
    m_links.setViewerMode(ViewerMode::browser);
}

void FileActionsState::removeMovedItems(const std::vector<FileItem>& items) {
    std::set<URL> moved;
    for (const FileItem& item : items) moved.insert(item.id);
    const bool wasFocused = m_links.selectedItemID() && moved.contains(*m_links.selectedItemID());
    m_links.editFolderSnapshot([&](FolderSnapshot& snapshot) {
        std::erase_if(snapshot.items, [&](const FileItem& item) { return moved.contains(item.id); });
    });
    m_links.editSelectedItemIDs([&](std::set<URL>& ids) {
        for (const URL& id : moved) ids.erase(id);
    });
    if (wasFocused) m_links.setSelectedItemID(firstRemainingSelection());
    m_links.setViewerMode(ViewerMode::browser);
}

QFuture<void> FileActionsState::moveUsingSuggestedName() {
    const std::optional<PendingMediaMoveCollision> collision = m_pendingMediaMoveCollision.get();
    if (!collision) return QtFuture::makeReadyFuture();
    setPendingMediaMoveCollision(std::nullopt);
    return moveMediaItem(collision->item, URL(collision->destinationDirectory), collision->suggestedName)
        .then([](bool) {});
}

QFuture<void> FileActionsState::chooseAnotherFolderAfterCollision() {
    const std::optional<PendingMediaMoveCollision> collision = m_pendingMediaMoveCollision.get();
    if (!collision) return QtFuture::makeReadyFuture();
    setPendingMediaMoveCollision(std::nullopt);
    auto chosen = std::make_shared<QPromise<void>>();
    chosen->start();
    const QPointer<FileActionsState> self(this);
    const FileItem item = collision->item;
    m_services.delayTimer->sleep(kCollisionReturnDelay, {}, [self, item, chosen] {
        if (!self || self->m_links.viewerMode() != ViewerMode::browser || !self->m_locations.isDirectoryDestination() ||
            item.isDirectory) {
            chosen->finish();
            return;
        }
        continueOn(self.data(), self->chooseDestinationAndMove({item}), [chosen](QFuture<void>) { chosen->finish(); });
    });
    return chosen->future();
}

}  // namespace tovrin
