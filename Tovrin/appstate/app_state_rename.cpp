// A media file renamed with its transcript sidecar, and the listing, the
// selection and the viewer after it.
#include "Tovrin/appstate/app_state.h"

#include "Tovrin/appstate/detail/companion_mutation_barrier.h"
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

// Renames a media file together with its transcript sidecar, then brings the listing, the
// selection and the viewer onto the new path. The sheet's item and draft live in state that
// confirmMediaRename reads and clears before it hands both to renameMediaItem. There a barrier is
// held from before the disk work until the transcript is relinked or the attempt has failed. A
// taken name leads to a pending collision, from which the user either takes the suggested name or
// returns to the sheet with the earlier draft.
constexpr const char* kRenameTitle = "Couldn\u2019t Rename This Item";
constexpr const char* kRenameRecovery = "Confirm the item is available and try again.";

// The native bytes pass through Qt's file name decoding and come back as UTF-8, so "/a/b/clip.mp4"
// gives "clip.mp4" in the form used for display.
std::string fileNameOf(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(std::filesystem::path(path).filename().native())).toStdString();
}

}  // namespace

bool AppState::canRenameSelectedItem() const {
    if (!locations().isDirectoryDestination()) return false;
    const std::optional<FileItem> item = selectedItem();
    return item && !item->isDirectory;
}

void AppState::renameSelectedItem() {
    // This check also guarantees that selectedItem() holds a value for the dereference below.
    if (!canRenameSelectedItem()) return;
    beginMediaRename(*selectedItem());
}

void AppState::beginMediaRename(const FileItem& item) {
    if (item.isDirectory) return;
    setRenamingMediaItem(item);
    setMediaRenameDraft(item.url.filename().string());
    // The sheet is shown last, so that it finds the item and the draft already in place.
    setMediaRenamePresented(true);
}

QFuture<void> AppState::confirmMediaRename() {
    const std::optional<FileItem> item = m_renamingMediaItem.get();
    if (!item) return QtFuture::makeReadyFuture();
    const std::string name = m_mediaRenameDraft.get();
    // Item and draft were copied above, because these three setters wipe the state they came from.
    setMediaRenamePresented(false);
    setRenamingMediaItem(std::nullopt);
    setMediaRenameDraft(std::string());
    // The bool is dropped: a caller learns that the attempt is over, not whether the file was
    // renamed. Failures reach the user through the error message or the pending collision.
    return renameMediaItem(*item, name).then([](bool) {});
}

TovrinFailure AppState::renameFailure(const std::exception_ptr& error) {
    const auto context = TovrinDiagnosticContext::fromException(error, std::nullopt);
    if (const auto kind = detail::companionErrorKind(error)) {
        if (detail::isTakenName(*kind)) return renameSuggestionFailure();
        // Of the remaining companion errors, only a failed rollback gets the code
        // companionMutationFailed, since media and transcript may then no longer match on disk.
        // The user sees the same text in both cases; the code is what tells them apart.
        const bool rolledBack = *kind != MediaCompanionError::Kind::rollbackFailed;
        return TovrinFailure(rolledBack ? TovrinErrorCode::renameFailed : TovrinErrorCode::companionMutationFailed,
                             TovrinOperationID::fileRename,
                             {kRenameTitle, "The media and its transcript could not be renamed safely.", kRenameRecovery},
                             context);
    }
    return TovrinFailure(TovrinErrorCode::renameFailed, TovrinOperationID::fileRename,
                         {kRenameTitle, "The item could not be renamed.", kRenameRecovery}, context);
}

TovrinFailure AppState::renameSuggestionFailure() {
    return TovrinFailure(TovrinErrorCode::renameFailed, TovrinOperationID::fileRename,
                         {kRenameTitle, "A conflict-free name could not be prepared.", "Edit the name and try again."});
}

// The failure goes to the general report and also to the rename message, which renameMediaItem
// sets directly when the barrier is refused.
void AppState::reportRenameFailure(const TovrinFailure& failure) {
    reportFailure(failure, TovrinErrorArea::file);
    setRenameErrorMessage(failure.errorDescription());
}

QFuture<bool> AppState::renameMediaItem(const FileItem& item, const std::string& name) {
    if (item.isDirectory) return detail::BoolAnswer::ready(false);
    // A name from which no plan can be made ends here with false and without a message.
    const std::optional<MediaCompanionPlan> plan = MediaCompanionPlan::rename(item.url.string(), name);
    if (!plan) return detail::BoolAnswer::ready(false);
    const std::optional<FileItem> focused = selectedItem();
    // This is decided before the rename, because afterwards the selection has moved to the new URL
    // and the old id would no longer match.
    const bool viewerShowsItem = viewerMode() != ViewerMode::browser && focused && focused->id == item.id;
    // A deletion of the folder's transcripts must not run between the two
    // renames, nor remove the sidecar while it is renamed.
    const std::string folder = parentDirectoryPath(standardizedPath(item.url.native()));
    // Once granted, the barrier must be ended on each path below: at once on a plain failure,
    // after the suggestion lookup on a taken name, and after the relink on success.
    auto barrier = detail::CompanionMutationBarrier::begin(m_transcription, folder, folder);
    if (!barrier) {
        setRenameErrorMessage(std::string(kCompanionCleanupSettlingMessage));
        return detail::BoolAnswer::ready(false);
    }

    // The callbacks hold copies of this answer, and whichever path finishes completes the future
    // returned at the end.
    const detail::BoolAnswer answer;
    const QPointer<AppState> self(this);
    const auto performed = [=](std::optional<MediaCompanionResult> result, std::exception_ptr error) {
        if (!result) {
            const auto kind = detail::companionErrorKind(error);
            // Only a taken name is worth a suggestion. Other errors, including those that are not
            // companion errors, are reported straight away.
            if (!kind || !detail::isTakenName(*kind)) {
                barrier->end();
                self->reportRenameFailure(renameFailure(error));
                answer(false);
                return;
            }
            detail::whenCompanionWorkEnds<std::optional<std::string>>(
                self->m_mediaCompanion->suggestedRenameName(item.url.string(), name), self.data(),
                [=](std::optional<std::optional<std::string>> suggested, std::exception_ptr) {
                    // The outer optional is empty when the lookup gave no result, the inner one
                    // when it found no free name. Both collapse to no suggestion and end in the
                    // same failure.
                    const std::optional<std::string> suggestion = suggested.value_or(std::nullopt);
                    barrier->end();
                    if (suggestion)
                        self->setPendingMediaRenameCollision(PendingMediaRenameCollision{
                            // The name is kept as the user typed it, beside the file name the plan
                            // made from it, so that editRenameAfterCollision can restore the draft
                            // unchanged.
                            item, name, std::filesystem::path(plan->mediaDestination).filename().string(),
                            *suggestion});
                    else
                        self->reportRenameFailure(renameSuggestionFailure());
                    // False also covers a pending collision: nothing has been renamed yet, and
                    // accepting the suggestion starts a new renameMediaItem with its own barrier.
                    answer(false);
                });
            return;
        }

        self->searchCalls().refreshTagDependentWatches();
        const QFuture<void> relinked =
            self->m_transcription->relinkMovedTranscript(item.url.string(), result->mediaDestination);
        const QFuture<void> applied = continueOn(self.data(), relinked, [=](QFuture<void>) {
            barrier->end();
            return self->applyRenamedItem(item, *result);
        });
        // The viewer must wait for applyRenamedItem, because keepViewerOnRenamedItem looks the new
        // URL up in the listing and gives up if it is not there.
        continueOn(self.data(), applied, [=](QFuture<void>) {
            if (viewerShowsItem) self->keepViewerOnRenamedItem(URL(result->mediaDestination));
            answer(true);
        });
    };
    detail::whenCompanionWorkEnds<MediaCompanionResult>(m_mediaCompanion->execute(*plan), this, performed);
    return answer.future();
}

QFuture<void> AppState::applyRenamedItem(const FileItem& oldItem, const MediaCompanionResult& result) {
    const auto& items = folderSnapshot().items;
    const auto found = std::find_if(items.begin(), items.end(), [&](const FileItem& entry) { return entry.id == oldItem.id; });
    // The listing may show another folder by now. Then neither the rows nor the selection are
    // touched.
    if (found == items.end()) return QtFuture::makeReadyFuture();
    const std::size_t index = std::size_t(found - items.begin());
    const URL destination(result.mediaDestination);
    const FileItem& entry = *found;

    if (classifyMediaKind(destination.native(), std::nullopt, entry.isDirectory).kind != entry.mediaKind) {
        // Another kind sorts, filters and opens differently: the folder is listed again.
        const QPointer<AppState> self(this);
        return continueOn(this, refreshCurrentDestination(), [self, destination](QFuture<void>) {
            if (!self) return;
            const auto& listed = self->folderSnapshot().items;
            // The snapshot is read afresh after the refresh, and the selection moves only if the
            // new listing really contains the file.
            if (std::any_of(listed.begin(), listed.end(), [&](const FileItem& item) { return item.id == destination; }))
                self->setSelectedItemID(destination);
        });
    }

    FileItem renamed;
    // The id is the file's URL, so id and url must change together; selection and viewer find the
    // row by this id.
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
    // Availability is the one state not carried over from the old row; it starts again as unknown
    // for the new path.
    renamed.availability = FileAvailabilityState::unknown();
    // The fields were copied out of the old row before this line overwrites it. The new row takes
    // the same index.
    editFolderSnapshot([&](FolderSnapshot& snapshot) { snapshot.items[index] = std::move(renamed); });
    setSelectedItemID(destination);
    return QtFuture::makeReadyFuture();
}

void AppState::keepViewerOnRenamedItem(const URL& renamed) {
    const auto& items = folderSnapshot().items;
    const auto found = std::find_if(items.begin(), items.end(), [&](const FileItem& item) { return item.id == renamed; });
    if (found == items.end()) return;
    // A copy is taken, so that the entry does not depend on the listing while the setter's
    // follow-up runs.
    const FileItem entry = *found;
    // The setter's follow-up runs also when the mode stays, so the viewer takes the new file.
    setViewerMode(viewerModeForKind(entry.mediaKind));
    retrieveViewerItemIfNeeded(entry);
}

QFuture<void> AppState::renameUsingSuggestedName() {
    const std::optional<PendingMediaRenameCollision> collision = m_pendingMediaRenameCollision.get();
    if (!collision) return QtFuture::makeReadyFuture();
    // Cleared before the retry, so that a new collision raised by the retry is not wiped.
    setPendingMediaRenameCollision(std::nullopt);
    return renameMediaItem(collision->item, collision->suggestedName).then([](bool) {});
}

void AppState::editRenameAfterCollision() {
    const std::optional<PendingMediaRenameCollision> collision = m_pendingMediaRenameCollision.get();
    if (!collision) return;
    setPendingMediaRenameCollision(std::nullopt);
    setRenamingMediaItem(collision->item);
    setMediaRenameDraft(collision->attemptedDraft);
    const QPointer<AppState> self(this);
    const URL itemID = collision->item.id;
    m_delayTimer->sleep(kCollisionReturnDelay, {}, [self, itemID] {
        if (!self) return;
        const auto& renaming = self->renamingMediaItem();
        // During the delay the rename may have been dropped or begun for another file. The sheet
        // returns only if the same item is still being renamed.
        if (renaming && renaming->id == itemID) self->setMediaRenamePresented(true);
    });
}

}  // namespace tovrin
