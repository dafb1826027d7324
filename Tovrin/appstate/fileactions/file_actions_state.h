#pragma once
// What the window does to files: the rename sheet and its collisions, moves
// to a chosen folder (one item or a batch) and their collisions, the copy or
// move of files dropped on a folder with the status panel that shows it, and
// Move to Trash from its request through its confirmation to what the
// listing, the selection and a viewer do afterwards; with the messages each
// leaves. Above the desktop and the locations; the browser, the viewers and
// the search take part through links.
//
//   FileActionsState files(desktop, locations, services, links);
//   files.beginMediaRename(item);                      // the sheet, the file name as the draft
//   co_await files.renameMediaItem(item, "Take 2.mov"); // with its ".transcript.json" sidecar
//   files.requestMoveToTrash(CullingSource::browser);  // a confirmation, then confirmMoveToTrash()
//
// Every observed property follows the setter rule of Property; its changes
// come as changed(FileActionsProperty::...). Main thread only.

#include "Tovrin/appstate/area/state_area.h"
#include "Tovrin/appstate/fileactions/file_actions_model.h"
#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/browser/directory_choosing.h"
#include "Tovrin/browser/library_drop_operation.h"
#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/fileops/file_actioning.h"
#include "Tovrin/fileops/file_transfer_progress.h"
#include "Tovrin/fileops/media_companion_service.h"
#include "Tovrin/fileops/pending_trash_request.h"
#include "Tovrin/transcriptsearch/search_result.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"
#include "TovrinInteractionTypes/search_scope.h"

#include <QFuture>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace tovrin {

class ContinuousDelayTimer;
class LocationsState;
class TranscriptionCoordinator;
class DesktopState;

class FileActionsState final : public FileActionsModel {
    Q_OBJECT
public:
    using URL = std::filesystem::path;

    // The services the state was given (all required).
    struct Services {
        std::shared_ptr<FileActioning> fileActionService;
        std::shared_ptr<MediaCompanioning> mediaCompanion;
        std::shared_ptr<DirectoryChoosing> directoryChooser;
        std::shared_ptr<TranscriptionCoordinator> transcription;
        // The delay before a sheet comes back after a collision alert.
        std::shared_ptr<ContinuousDelayTimer> delayTimer;
        // Told each drop's line of the UI-testing drag log.
        std::function<void(const std::string& line)> recordDragEvent;
    };
    // What the browser, the viewers and the search do when the file actions ask.
    struct Links {
        // The listing, edited as one change (InPlace: its follow-up is told the new value).
        std::function<const FolderSnapshot&()> folderSnapshot;
        std::function<void(const std::function<void(FolderSnapshot&)>&)> editFolderSnapshot;
        std::function<void(const std::function<void(FolderSnapshot&)>&)> editFolderSnapshotInPlace;
        // The listed items the browser shows, in its order.
        std::function<const std::vector<FileItem>&()> filteredItems;
        // The index of the first listed item by canonical path.
        std::function<const std::unordered_map<std::string, std::int64_t>&()> itemIndexByCanonicalPath;
        // The shown folder listed again.
        std::function<QFuture<void>()> refreshCurrentDestination;

        // The browser's selection: its focus, its set and what they name.
        std::function<std::optional<FileItem>()> selectedItem;
        std::function<std::vector<FileItem>()> selectedItems;
        std::function<std::int64_t()> selectedFolderCount;
        std::function<const std::optional<URL>&()> selectedItemID;
        std::function<void(std::optional<URL>)> setSelectedItemID;
        std::function<const std::set<URL>&()> selectedItemIDs;
        std::function<void(std::set<URL>)> setSelectedItemIDs;
        std::function<void(const std::function<void(std::set<URL>&)>&)> editSelectedItemIDs;
        // The range anchor dropped when it is one of these.
        std::function<void(const std::set<URL>&)> forgetSelectionAnchorAmong;
        // The focus after removals at the index of the shown list.
        std::function<void(std::size_t index, bool notShown)> selectItemAfterRemoval;
        std::function<void(const std::optional<FileItem>&)> selectSingleItem;

        // The viewers: which shows, the one for an item (its file brought
        // down when it must be), closing, the detached item, the file each
        // kind has loaded, the video's immersion, a video's saved position.
        std::function<ViewerMode()> viewerMode;
        std::function<void(ViewerMode)> setViewerMode;
        std::function<void(const FileItem&)> showInViewer;
        std::function<void()> closeViewer;
        std::function<const std::optional<FileItem>&()> detachedViewerItem;
        std::function<void(std::optional<FileItem>)> setDetachedViewerItem;
        std::function<std::optional<URL>(MediaKind)> loadedViewerURL;
        std::function<bool()> isVideoImmersive;
        std::function<void()> restoreVideoImmersion;
        std::function<void(const URL&)> forgetPlaybackPosition;

        // The search: its scope and text, the tag-dependent Moment Watches
        // refreshed, a file's entries out of the result navigation, the
        // navigation's current entry and its opening (selected, then opened).
        std::function<SearchScope()> searchScope;
        std::function<const std::string&()> searchText;
        std::function<void()> refreshTagDependentWatches;
        std::function<void(const std::string& path)> removeSearchNavigationEntries;
        std::function<std::optional<SearchNavigationEntry>()> currentSearchNavigationEntry;
        std::function<void(const SearchNavigationEntry&)> openSearchMatch;
    };

    FileActionsState(DesktopState& desktop, LocationsState& locations, Services services, Links links,
                     QObject* parent = nullptr);
    ~FileActionsState() override;

    // ---- Messages, drop feedback and the rename sheet's values

    bool isMediaRenamePresented() const override { return m_isMediaRenamePresented.get(); }
    void setMediaRenamePresented(bool value) override { m_isMediaRenamePresented.set(value); }
    const std::optional<FileItem>& renamingMediaItem() const override { return m_renamingMediaItem.get(); }
    void setRenamingMediaItem(std::optional<FileItem> value) override { m_renamingMediaItem.set(std::move(value)); }
    const std::string& mediaRenameDraft() const override { return m_mediaRenameDraft.get(); }
    void setMediaRenameDraft(std::string value) override { m_mediaRenameDraft.set(std::move(value)); }
    const std::optional<PendingMediaRenameCollision>& pendingMediaRenameCollision() const override
        { return m_pendingMediaRenameCollision.get(); }
    void setPendingMediaRenameCollision(std::optional<PendingMediaRenameCollision> value) override
        { m_pendingMediaRenameCollision.set(std::move(value)); }
    const std::optional<std::string>& renameErrorMessage() const override { return m_renameErrorMessage.get(); }
    void setRenameErrorMessage(std::optional<std::string> value) override
        { m_renameErrorMessage.set(std::move(value)); }
    const std::optional<std::string>& moveErrorMessage() const override { return m_moveErrorMessage.get(); }
    void setMoveErrorMessage(std::optional<std::string> value) override { m_moveErrorMessage.set(std::move(value)); }
    const std::optional<std::string>& browserDropFeedback() const override { return m_browserDropFeedback.get(); }
    void setBrowserDropFeedback(std::optional<std::string> value) override
        { m_browserDropFeedback.set(std::move(value)); }
    const std::optional<PendingMediaMoveCollision>& pendingMediaMoveCollision() const override
        { return m_pendingMediaMoveCollision.get(); }
    void setPendingMediaMoveCollision(std::optional<PendingMediaMoveCollision> value) override
        { m_pendingMediaMoveCollision.set(std::move(value)); }
    Property<bool>& bindableIsMediaRenamePresented() override { return m_isMediaRenamePresented; }
    Property<std::string>& bindableMediaRenameDraft() override { return m_mediaRenameDraft; }

    // ---- Rename and move of media with their transcripts (media_rename.cpp, media_move.cpp)
    //
    // The media file and its ".transcript.json" sidecar change together
    // through the companion service (one journalled mutation, undone on
    // failure); then the Moment Watches, the transcript index, the listing,
    // the selection and the viewer follow without waiting for a live pass.
    // Both hold the coordinator's companion-mutation barrier for their
    // folders while the files change, so a transcript deletion of the same
    // folder cannot run in between; it is released on every way out.
    // Refusals set the error text only; failures are reported first.

    static constexpr const char* kCurrentFolderMoveMessage = "The destination is the current folder.";
    static constexpr const char* kCompanionCleanupSettlingMessage =
        "Transcript cleanup is still settling in this folder. Try again when it finishes.";
    // The delay before the rename sheet or the move chooser comes back after
    // a collision alert, so the alert has gone first.
    static constexpr std::chrono::milliseconds kCollisionReturnDelay{100};

    // At a folder destination, with a focused item that is not a folder.
    bool canRenameSelectedItem() const override;
    // The rename command: beginMediaRename with the focused item under the same conditions.
    void renameSelectedItem() override;
    void beginRenameSelectedItem() override { renameSelectedItem(); }
    // The sheet for a file (a folder is ignored): the item, its file name as the draft, shown.
    void beginMediaRename(const FileItem& item) override;
    // The sheet's confirm: closed and cleared, then renameMediaItem with the
    // draft as it was. Nothing without an item.
    QFuture<void> confirmMediaRename() override;
    QFuture<void> commitMediaRename() override { return confirmMediaRename(); }
    // Renames the file and its sidecar (a name without an extension keeps
    // the file's). False for a folder, an unusable or unchanged name (quiet),
    // the barrier refused (kCompanionCleanupSettlingMessage), a taken name
    // (pendingMediaRenameCollision when a free one is found) and a failure
    // ("Couldn’t Rename This Item", TVR-FIL-0003 or TVR-FIL-0006, reported,
    // its text in renameErrorMessage). On success the tag-dependent watches
    // refresh, the transcript is relinked, the listing follows
    // (applyRenamedItem) and a viewer showing the file stays on it.
    QFuture<bool> renameMediaItem(const FileItem& item, const std::string& name) override;
    QFuture<bool> renameMedia(const FileItem& item, const std::string& name) { return renameMediaItem(item, name); }
    // The listed entry of the old item: replaced in place under the new name
    // (the metadata kept, availability unknown, the facts of the old name
    // dropped) and focused; a new name of another kind reloads the folder
    // and then focuses the new name. Nothing when the entry is not listed.
    QFuture<void> applyRenamedItem(const FileItem& oldItem, const MediaCompanionResult& result);
    // The collision alert's buttons: the suggested name through the whole
    // rename again; or, after kCollisionReturnDelay, the sheet again with
    // the name exactly as typed (while that item is still the one renamed).
    QFuture<void> renameUsingSuggestedName() override;
    QFuture<void> renameMediaWithSuggestedName() override { return renameUsingSuggestedName(); }
    void editRenameAfterCollision() override;
    void editCollidingMediaRename() override { editRenameAfterCollision(); }
    // What a failed rename or move reports, by the error it ended with
    // (a MediaCompanionError or anything else). Pure but for the correlation id.
    static TovrinFailure renameFailure(const std::exception_ptr& error);
    static TovrinFailure renameSuggestionFailure();
    static TovrinFailure moveFailure(const std::exception_ptr& error, bool batch);
    static TovrinFailure moveSuggestionFailure();

    // The destination chooser for the items (none, or any folder among them:
    // nothing), then moveItems in a task of its own; the future ends with it.
    QFuture<void> chooseDestinationAndMove(const std::vector<FileItem>& items) override;
    QFuture<void> moveItemsToChosenFolder(const std::vector<FileItem>& items) override
        { return chooseDestinationAndMove(items); }
    // The context menu's move: the whole selection when the item is in it
    // (and it holds no folder), else the item alone; only in the browser at
    // a folder destination.
    QFuture<void> moveClickedItem(const FileItem& item) override;
    // One item: moveMediaItem under its own name; more: moveMediaItems.
    QFuture<bool> moveItems(const std::vector<FileItem>& items, const URL& destination) override;
    // Moves the file and its sidecar into the folder (as name, else its own).
    // False for a folder (quiet), the item's own folder or an unusable name
    // (kCurrentFolderMoveMessage), the barrier refused
    // (kCompanionCleanupSettlingMessage), a taken name
    // (pendingMediaMoveCollision when a free one is found) and a failure
    // ("Couldn’t Move This Item", TVR-FIL-0004 or TVR-FIL-0006). On success
    // the watches refresh, the transcript is relinked and the item leaves
    // the listing (removeMovedItem).
    QFuture<bool> moveMediaItem(const FileItem& item, const URL& destination,
                                const std::optional<std::string>& name = std::nullopt) override;
    // All or nothing: every plan made first (one in the destination refuses
    // the batch), then one journalled mutation; any failure ("Couldn’t Move
    // These Items") moves nothing and offers no suggestion.
    QFuture<bool> moveMediaItems(const std::vector<FileItem>& items, const URL& destination) override;
    // The listing after a single move: the entry gone, the focus passed to
    // the first remaining selected item (filtered order), else by
    // selectItemAfterRemoval; the viewer back to the browser.
    void removeMovedItem(const URL& url);
    // After a batch: the entries gone, the focus to the first remaining
    // selected item (filtered order) or none; the viewer back to the browser.
    void removeMovedItems(const std::vector<FileItem>& items);
    // The move collision alert's buttons: the whole single move again under
    // the suggested name; or, after kCollisionReturnDelay, the chooser again
    // for the item alone (in the browser at a folder destination).
    QFuture<void> moveUsingSuggestedName() override;
    QFuture<void> chooseAnotherFolderAfterCollision() override;
    QFuture<void> chooseAnotherMoveDestination() override { return chooseAnotherFolderAfterCollision(); }

    // ---- Dropped copies and moves (dropped_transfer.cpp)

    // The one copy or move the status panel shows, with its phase; edited in
    // place, each edit one change of fileTransferPresentation.
    const std::optional<FileTransferPresentation>& fileTransferPresentation() const override {
        return m_fileTransferPresentation.get().presentation();
    }
    // The file transfer's cancellation token while one runs.
    const std::shared_ptr<FileTransferCancellation>& fileTransferCancellation() const override {
        return m_fileTransferPresentation.get().token();
    }
    bool isFileTransferInProgress() const override;
    // The status panel's Cancel: the running transfer stops at its next check.
    void cancelFileTransfer() override;
    // The status panel's dismissal of an ended transfer.
    void dismissFileTransfer() override;
    // The browser takes drops: the browser is in front, the destination is a
    // folder, and the search is of the folder (or of all, with no text).
    bool canAcceptBrowserDrops() const override;

    // Copies or moves files dropped on a library folder into it through the
    // file actions. With the drag event recorder installed, first logs
    // "app-state operation=<op> urls=<count>", refusals included. Refuses
    // (false) an empty drop and a drop while a transfer runs; refusals answer
    // before the call returns. A cancelled transfer answers false quietly; a
    // failed one is reported ("Couldn’t Copy This Item", TVR-FIL-0004, in the
    // file area) and its text stored in moveErrorMessage. `done` may be empty.
    void transferDroppedItems(const std::vector<std::filesystem::path>& urls, const std::filesystem::path& destination,
                              LibraryDropOperation operation, std::function<void(bool)> done = {}) override;
    // What a failed drop reports: "Couldn’t Move These Items", "The dropped
    // files or folders could not be moved safely." and so on. Pure.
    static TovrinFailure droppedItemsFailure(LibraryDropOperation operation, std::size_t itemCount,
                                             TovrinDiagnosticContext context);

    // The URL names the current folder (both standardized, links resolved).
    bool isCurrentFolder(const URL& url) const override;
    // After a completed drop, in the browser: the parent of a dropped URL or
    // the destination is the current folder (links resolved). Pure but for
    // the disk's links.
    bool dropTouchesCurrentFolder(const std::vector<URL>& urls, const URL& destination) const override;

    // ---- Move to Trash (trash_requests.cpp, trash.cpp)
    //
    // Files go to the Trash only after the user confirmed a pending request,
    // and never folders: those are shown in the file manager instead. A
    // command names where it came from (its source); the confirmation checks
    // the item is still the file asked for (as listed, then on disk) before
    // it moves, and afterwards the listing, the selection, the search
    // navigation and a viewer move on without waiting for a live pass.
    // Nothing is kept for undo: the file manager restores from the Trash.

    bool isDeletingItem() const override { return m_isDeletingItem.get(); }
    void setDeletingItem(bool value) override { m_isDeletingItem.set(value); }
    const std::optional<PendingTrashRequest>& pendingTrashRequest() const override
        { return m_pendingTrashRequest.get(); }
    void setPendingTrashRequest(std::optional<PendingTrashRequest> value) override
        { m_pendingTrashRequest.set(std::move(value)); }
    const std::optional<PendingBatchTrashRequest>& pendingBatchTrashRequest() const override
        { return m_pendingBatchTrashRequest.get(); }
    void setPendingBatchTrashRequest(std::optional<PendingBatchTrashRequest> value) override
        { m_pendingBatchTrashRequest.set(std::move(value)); }
    const std::optional<PendingFolderTrashHandoff>& pendingFolderTrashHandoff() const override
        { return m_pendingFolderTrashHandoff.get(); }
    void setPendingFolderTrashHandoff(std::optional<PendingFolderTrashHandoff> value) override
        { m_pendingFolderTrashHandoff.set(std::move(value)); }

    static constexpr const char* kTrashFailureTitle = "Couldn\u2019t Move to Trash";
    enum class TrashFailure { batchChanged = 1, batchMoveFailed, singleChanged, singleMoveFailed };
    // The failure of the case (trashFailed, "filesystem.trash", the
    // catalogue's defaults, a new correlation) with the context given. Pure
    // but for the id.
    static TovrinFailure moveToTrashFailure(TrashFailure failure, TovrinDiagnosticContext context);
    // The source of the File menu's command in a viewer mode: browser,
    // imageViewer, videoViewer, audioViewer, else fileViewer.
    static CullingSource trashSource(ViewerMode mode);
    // The one item a command from the source means: the image, video or
    // audio viewer's loaded file, else (browser, fileViewer) selectedItem.
    std::optional<FileItem> trashTarget(CullingSource source) const override;
    // The item of that kind a viewer shows at loadedURL (links resolved,
    // paths compared exactly): the detached item, else the first listed one.
    std::optional<FileItem> viewerTrashTarget(const std::optional<URL>& loadedURL, MediaKind kind) const override;
    // Whether the command is offered: no move running, nothing pending, a
    // target, and (outside the browser) no folder; several selected in the
    // browser asks canRequestBatchMoveToTrash.
    bool canMoveToTrash(CullingSource source) override;
    // In the browser, nothing running or pending, more than one selected.
    bool canRequestBatchMoveToTrash() override;
    // Records the request the confirmation shows: a batch for several
    // selected in the browser, a single file (replacing one pending), a
    // folder hand-off from the browser; nothing while a move runs, without
    // a target, or for a folder from a viewer.
    void requestMoveToTrash(CullingSource source) override;
    // The browser's context menu: a batch when the item is one of several
    // selected; else the item becomes the selection (even when the request
    // is then refused) and is requested from the browser.
    void requestMoveToTrashForItem(const FileItem& item) override;
    void requestBatchMoveToTrash() override;
    // The items' folders and files (each in the given order) to hand over.
    void requestFolderTrashHandoff(const std::vector<FileItem>& items) override;
    // The batch's requests, else the single one, else none.
    std::optional<std::vector<PendingTrashRequest>> pendingTrashRequests() const override;
    // The hand-off sheet's "Show in File Manager": the hand-off goes, its
    // folders are revealed (the files are dropped).
    void showFolderTrashHandoffInFileManager() override;
    // The hand-off sheet's other way: its files (one or more) become a
    // pending batch to confirm; nothing without files.
    void moveHandoffFilesOnly() override;
    // Either sheet's Cancel: all three pending values go.
    void cancelTrash() override;
    // The confirm of a single request: the item resolved again from its
    // source and checked, then moved; a changed item clears the request, a
    // failed move keeps it for a retry. Ignored while a move runs.
    QFuture<void> confirmMoveToTrash() override;
    // The confirm of a batch: every item checked before any moves, then
    // moved one at a time, stopping at the first failure (what moved stays
    // moved and leaves the listing). Ignored while a move runs.
    QFuture<void> confirmBatchMoveToTrash() override;
    // After a single move: its saved position and transcript dealt with,
    // the item out of the listing, then the selection or viewer moves on.
    QFuture<void> applyTrashedItem(const FileItem& item);
    // After a batch: the same for each, one listing change, the selection
    // kept where it can be, the browser shown.
    QFuture<void> applyTrashedItems(std::vector<FileItem> items);
    // A viewer that showed the moved file moves to the next file of its kind
    // (or closes when none is left).
    void advanceViewerAfterTrash(const FileItem& moved, std::size_t index, bool notShown,
                                 const std::vector<FileItem>& shownBefore, bool wasImmersive);
    // The file of the moved one's kind that took its place in the shown
    // list (the last when it was last), the first when it was not shown,
    // none when none of its kind is left. Pure.
    static std::optional<FileItem> nextViewerItemAfterTrash(const FileItem& moved,
                                                            const std::vector<FileItem>& sameKindNow,
                                                            const std::vector<FileItem>& shownBefore);
    // The file at the request's path still has the size and modification
    // date asked about (each where the request knows it); false when it is
    // gone. Reads the disk; any thread.
    static bool fileOnDiskMatches(const PendingTrashRequest& request);

private:
    // Reports the failure (file area) and sets the rename or move error text.
    void reportRenameFailure(const TovrinFailure& failure);
    void reportMoveFailure(const TovrinFailure& failure);
    // The viewer on the renamed file, when it showed the old one.
    void keepViewerOnRenamedItem(const URL& renamed);
    // The focus after removals: the first filtered item still selected.
    std::optional<URL> firstRemainingSelection();

    // A report of the transfer the panel shows that it still takes.
    bool acceptsTransferReport(const Uuid& id) const;
    void reportTransferFailure(LibraryDropOperation operation, std::size_t itemCount, TovrinDiagnosticContext context);
    // The follow-up of a completed drop: the watches after a move, the
    // folder reloaded when the drop touched it; ends when both have.
    QFuture<void> settleCompletedTransfer(const std::vector<URL>& urls, const URL& destination,
                                          LibraryDropOperation operation);

    // Reported in the file area; lastErrorMessage takes its text.
    void reportTrashFailure(TrashFailure failure, TovrinDiagnosticContext context);
    // A video's saved position forgotten and the transcript cleaned up
    // after it (a failure reported and shown).
    QFuture<void> cleanUpTrashedItem(const FileItem& item);
    // The moved ids leave the listing in one change; the previous shown
    // list, the index of the first moved one in it and the not-shown flag.
    struct TrashRemoval {
        std::vector<FileItem> shownBefore;
        std::size_t index = 0;
        bool notShown = true;
    };
    TrashRemoval removeTrashedFromListing(const std::set<URL>& ids);

    DesktopState& m_desktop;
    LocationsState& m_locations;
    Services m_services;
    Links m_links;

    Property<bool> m_isDeletingItem{*this, FileActionsProperty::isDeletingItem, false};
    Property<std::optional<PendingTrashRequest>> m_pendingTrashRequest{*this, FileActionsProperty::pendingTrashRequest};
    Property<std::optional<PendingBatchTrashRequest>> m_pendingBatchTrashRequest{
        *this, FileActionsProperty::pendingBatchTrashRequest};
    Property<std::optional<PendingFolderTrashHandoff>> m_pendingFolderTrashHandoff{
        *this, FileActionsProperty::pendingFolderTrashHandoff};
    Property<bool> m_isMediaRenamePresented{*this, FileActionsProperty::isMediaRenamePresented, false};
    Property<std::optional<FileItem>> m_renamingMediaItem{*this, FileActionsProperty::renamingMediaItem};
    Property<std::string> m_mediaRenameDraft{*this, FileActionsProperty::mediaRenameDraft};
    Property<std::optional<PendingMediaRenameCollision>> m_pendingMediaRenameCollision{
        *this, FileActionsProperty::pendingMediaRenameCollision};
    Property<std::optional<std::string>> m_renameErrorMessage{*this, FileActionsProperty::renameErrorMessage};
    Property<std::optional<std::string>> m_moveErrorMessage{*this, FileActionsProperty::moveErrorMessage};
    Property<std::optional<std::string>> m_browserDropFeedback{*this, FileActionsProperty::browserDropFeedback};
    Property<std::optional<PendingMediaMoveCollision>> m_pendingMediaMoveCollision{
        *this, FileActionsProperty::pendingMediaMoveCollision};
    // The presentation (observed) and its cancellation token (plain) in one.
    Property<FileTransferStatus> m_fileTransferPresentation{*this, FileActionsProperty::fileTransferPresentation};

    // The disk checks before moves, off the main thread.
    TaskLauncher m_trashWork{1};
};

}  // namespace tovrin
