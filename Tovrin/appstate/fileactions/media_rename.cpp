// A media file renamed with its transcript sidecar, and the listing, the
// selection and the viewer after it.
#include "Tovrin/appstate/fileactions/file_actions_state.h"

#include "Tovrin/appstate/fileactions/companion_mutation_barrier.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/core/continuous_clock.h"
#include "Tovrin/core/failure_reporter.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include <QFile>
#include <QPointer>

#include <algorithm>

namespace tovrin {

namespace {

// Takes a rename from the selected item through a draft and its confirmation to the files on disk,
// then brings the state in step. beginMediaRename and confirmMediaRename handle the dialog's
// state; a confirmed draft and an accepted suggestion meet in renameMediaItem, which plans the
// change, holds a barrier against transcript cleanup and starts the asynchronous work. On success
// the transcript is relinked, the listing entry replaced and the viewer moved, in that order. A
// taken name can leave a pending collision, from which the suggestion is accepted or the draft
// edited again.
constexpr const char* kRenameTitle = "Couldn\u2019t Rename This Item";
constexpr const char* kRenameRecovery = "Confirm the item is available and try again.";

// Decodes the last path component for display: "/a/b.mov" gives "b.mov". The bytes go through Qt's
// file name decoding and come back as UTF-8, so the result is text to show, not a path to open.
std::string fileNameOf(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(std::filesystem::path(path).filename().native())).toStdString();
}

}  // namespace

bool FileActionsState::canRenameSelectedItem() const {
    if (!m_locations.isDirectoryDestination()) return false;
    const std::optional<FileItem> item = m_links.selectedItem();
    return item && !item->isDirectory;
}

void FileActionsState::renameSelectedItem() {
    // Checked again here, so a call without a renamable selection does nothing, and the
    // dereference below has an item.
    if (!canRenameSelectedItem()) return;
    beginMediaRename(*m_links.selectedItem());
}

void FileActionsState::beginMediaRename(const FileItem& item) {
    if (item.isDirectory) return;
    setRenamingMediaItem(item);
    setMediaRenameDraft(item.url.filename().string());
    // Presented last, so the item and its draft are already set when the dialog appears.
    setMediaRenamePresented(true);
}

QFuture<void> FileActionsState::confirmMediaRename() {
    const std::optional<FileItem> item = m_renamingMediaItem.get();
    if (!item) return QtFuture::makeReadyFuture();
    // Item and draft are copied out before the three resets below clear the properties they come
    // from.
    const std::string name = m_mediaRenameDraft.get();
    setMediaRenamePresented(false);
    setRenamingMediaItem(std::nullopt);
    setMediaRenameDraft(std::string());
    // The bool is dropped: the returned future tells when the attempt ended, not whether it
    // succeeded.
    return renameMediaItem(*item, name).then([](bool) {});
}

TovrinFailure FileActionsState::renameFailure(const std::exception_ptr& error) {
    const auto context = TovrinDiagnosticContext::fromException(error, std::nullopt);
    if (const auto kind = detail::companionErrorKind(error)) {
        // Tested before the rollback question, because a taken name has its own advice: edit the
        // name. renameMediaItem normally handles that case itself and reaches this method with the
        // other errors.
        if (detail::isTakenName(*kind)) return renameSuggestionFailure();
        // A failed rollback gets its own error code, since the media and its transcript may then
        // no longer match. The wording shown is the same for both codes.
        const bool rolledBack = *kind != MediaCompanionError::Kind::rollbackFailed;
        return TovrinFailure(rolledBack ? TovrinErrorCode::renameFailed : TovrinErrorCode::companionMutationFailed,
                             TovrinOperationID::fileRename,
                             {kRenameTitle, "The media and its transcript could not be renamed safely.", kRenameRecovery},
                             context);
    }
    return TovrinFailure(TovrinErrorCode::renameFailed, TovrinOperationID::fileRename,
                         {kRenameTitle, "The item could not be renamed.", kRenameRecovery}, context);
}

TovrinFailure FileActionsState::renameSuggestionFailure() {
    return TovrinFailure(TovrinErrorCode::renameFailed, TovrinOperationID::fileRename,
                         {kRenameTitle, "A conflict-free name could not be prepared.", "Edit the name and try again."});
}

void FileActionsState::reportRenameFailure(const TovrinFailure& failure) {
    reportFailure(failure, TovrinErrorArea::file);
    setRenameErrorMessage(failure.errorDescription());
}

QFuture<bool> FileActionsState::renameMediaItem(const FileItem& item, const std::string& name) {
    if (item.isDirectory) return detail::BoolAnswer::ready(false);
    const std::optional<MediaCompanionPlan> plan = MediaCompanionPlan::rename(item.url.string(), name);
    // A name from which no plan can be made ends here with false and sets no error message.
    if (!plan) return detail::BoolAnswer::ready(false);
    const std::optional<FileItem> focused = m_links.selectedItem();
    // Read before the rename starts, while the focused item still has its old id; afterwards the
    // selection moves to the new one.
    const bool viewerShowsItem = m_links.viewerMode() != ViewerMode::browser && focused && focused->id == item.id;
    // A deletion of the folder's transcripts must not run between the two
    // renames, nor remove the sidecar while it is renamed.
    const std::string folder = parentDirectoryPath(standardizedPath(item.url.native()));
    auto barrier = detail::CompanionMutationBarrier::begin(m_services.transcription, folder, folder);
    if (!barrier) {
        setRenameErrorMessage(std::string(kCompanionCleanupSettlingMessage));
        return detail::BoolAnswer::ready(false);
    }

    const detail::BoolAnswer answer;
    const QPointer<FileActionsState> self(this);
    // Captures by copy, because it runs after this method has returned. The copies also keep the
    // barrier and the answer alive until the work ends.
    const auto performed = [=](std::optional<MediaCompanionResult> result, std::exception_ptr error) {
        if (!result) {
            const auto kind = detail::companionErrorKind(error);
            if (!kind || !detail::isTakenName(*kind)) {
                barrier->end();
                self->reportRenameFailure(renameFailure(error));
                answer(false);
                return;
            }
            // The barrier stays up while a free name is looked for, so each branch of the callback
            // has to end it itself.
            detail::whenCompanionWorkEnds<std::optional<std::string>>(
                self->m_services.mediaCompanion->suggestedRenameName(item.url.string(), name), self.data(),
                [=](std::optional<std::optional<std::string>> suggested, std::exception_ptr) {
                    // Two levels become one: the outer optional is empty when the search failed,
                    // the inner one when it found no name. Both lead to renameSuggestionFailure.
                    const std::optional<std::string> suggestion = suggested.value_or(std::nullopt);
                    barrier->end();
                    if (suggestion)
                        self->setPendingMediaRenameCollision(PendingMediaRenameCollision{
                            // Keeps the typed draft beside the file name the plan arrived at, so
                            // the draft can be put back unchanged for editing.
                            item, name, std::filesystem::path(plan->mediaDestination).filename().string(),
                            *suggestion});
                    else
                        self->reportRenameFailure(renameSuggestionFailure());
                    // Still false with a suggestion pending, as nothing has been renamed.
                    // Accepting it starts a new renameMediaItem with its own plan and barrier.
                    answer(false);
                });
            return;
        }

        self->m_links.refreshTagDependentWatches();
        const QFuture<void> relinked =
            self->m_services.transcription->relinkMovedTranscript(item.url.string(), result->mediaDestination);
        const QFuture<void> applied = continueOn(self.data(), relinked, [=](QFuture<void>) {
            // Ended only after the relinking, so a transcript cleanup cannot come between the
            // renamed files and their updated link.
            barrier->end();
            return self->applyRenamedItem(item, *result);
        });
        // Waits for the listing, including the reload a changed kind causes, because
        // keepViewerOnRenamedItem looks the new id up there.
        continueOn(self.data(), applied, [=](QFuture<void>) {
            if (viewerShowsItem) self->keepViewerOnRenamedItem(URL(result->mediaDestination));
            answer(true);
        });
    };
    detail::whenCompanionWorkEnds<MediaCompanionResult>(m_services.mediaCompanion->execute(*plan), this, performed);
    return answer.future();
}

QFuture<void> FileActionsState::applyRenamedItem(const FileItem& oldItem, const MediaCompanionResult& result) {
    const auto& items = m_links.folderSnapshot().items;
    const auto found = std::find_if(items.begin(), items.end(), [&](const FileItem& entry) { return entry.id == oldItem.id; });
    // The entry may have left the listing while the files were renamed; then there is nothing to
    // replace or select.
    if (found == items.end()) return QtFuture::makeReadyFuture();
    const std::size_t index = std::size_t(found - items.begin());
    const URL destination(result.mediaDestination);
    const FileItem& entry = *found;

    if (classifyMediaKind(destination.native(), std::nullopt, entry.isDirectory).kind != entry.mediaKind) {
        // Another kind sorts, filters and opens differently: the folder is listed again.
        const QPointer<FileActionsState> self(this);
        // The new id is selected only if the reload lists it, so the selection does not point at
        // an absent entry.
        return continueOn(this, m_links.refreshCurrentDestination(), [self, destination](QFuture<void>) {
            if (!self) return;
            const auto& listed = self->m_links.folderSnapshot().items;
            if (std::any_of(listed.begin(), listed.end(), [&](const FileItem& item) { return item.id == destination; }))
                self->m_links.setSelectedItemID(destination);
        });
    }

    FileItem renamed;
    renamed.id = destination;
    renamed.url = destination;
    renamed.displayName = fileNameOf(result.mediaDestination);
    renamed.isDirectory = entry.isDirectory;
    renamed.mediaKind = entry.mediaKind;
    renamed.fileSize = entry.fileSize;
    renamed.modifiedDate = entry.modifiedDate;
    renamed.fileIdentifier = entry.fileIdentifier;
    renamed.firstObservedAt = entry.firstObservedAt;
    renamed.pixelSize = entry.pixelSize;
    renamed.durationSeconds = entry.durationSeconds;
    renamed.metadataState = entry.metadataState;
    renamed.hasTranscript = entry.hasTranscript;
    // The facts above are carried over because a rename leaves the content as it was; availability
    // is the exception and starts again as unknown.
    renamed.availability = FileAvailabilityState::unknown();
    // The replacement is complete before the edit, since entry refers into the snapshot being
    // changed. It takes the old entry's position.
    m_links.editFolderSnapshot([&](FolderSnapshot& snapshot) { snapshot.items[index] = std::move(renamed); });
    m_links.setSelectedItemID(destination);
    return QtFuture::makeReadyFuture();
}

void FileActionsState::keepViewerOnRenamedItem(const URL& renamed) {
    const auto& items = m_links.folderSnapshot().items;
    const auto found = std::find_if(items.begin(), items.end(), [&](const FileItem& item) { return item.id == renamed; });
    if (found == items.end()) return;
    // Copied out of the snapshot, so the item does not depend on the list while the viewer
    // changes.
    const FileItem entry = *found;
    m_links.showInViewer(entry);
}

QFuture<void> FileActionsState::renameUsingSuggestedName() {
    const std::optional<PendingMediaRenameCollision> collision = m_pendingMediaRenameCollision.get();
    if (!collision) return QtFuture::makeReadyFuture();
    // Cleared before the new attempt, which may record a collision of its own.
    setPendingMediaRenameCollision(std::nullopt);
    return renameMediaItem(collision->item, collision->suggestedName).then([](bool) {});
}

void FileActionsState::editRenameAfterCollision() {
    const std::optional<PendingMediaRenameCollision> collision = m_pendingMediaRenameCollision.get();
    if (!collision) return;
    setPendingMediaRenameCollision(std::nullopt);
    setRenamingMediaItem(collision->item);
    setMediaRenameDraft(collision->attemptedDraft);
    const QPointer<FileActionsState> self(this);
    const URL itemID = collision->item.id;
    m_services.delayTimer->sleep(kCollisionReturnDelay, {}, [self, itemID] {
        if (!self) return;
        const auto& renaming = self->renamingMediaItem();
        // The dialog returns after a delay, and the rename may have been dropped or begun for
        // another item meanwhile. It reopens only if the same item is still being renamed.
        if (renaming && renaming->id == itemID) self->setMediaRenamePresented(true);
    });
}

}  // namespace tovrin
