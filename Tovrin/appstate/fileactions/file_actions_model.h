/*
 * Separates the views from the state behind them with an interface of pure virtual methods.
 * Getters give read access to the members, setters replace them, and changed() carries the id of
 * the member concerned, so a bound view knows what to read again. The pending members and messages
 * are optionals in which none means that nothing waits. Longer work returns a future or takes a
 * callback. The types it names are only declared here, which keeps their headers out of the views
 * that do not need them.
 */
#pragma once
// What the window does to files, as the views see it: the rename sheet and
// its collisions, moves to a chosen folder, the copy or move of dropped
// files with its status panel, and Move to Trash from its request to its
// confirmation. FileActionsState implements it; a view takes a
// FileActionsModel& and includes this header only.
//
//   if (files.canMoveToTrash(CullingSource::browser)) files.requestMoveToTrash(CullingSource::browser);
//   binder.bind(this, files, {FileActionsProperty::pendingTrashRequest}, [&] { refresh(); });

#include "Tovrin/observation/property.h"

#include <QFuture>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

class FileTransferCancellation;
// Declared without an underlying type, these enums have int. Their definitions must keep that, or
// a file that sees both does not compile.
enum class CullingSource;
enum class LibraryDropOperation;
enum class MediaKind;
// Declarations alone are enough for the signatures below, even where an optional is passed or
// returned by value. Code that calls or overrides such a method, or looks into the optional, needs
// the full type's header.
struct FileItem;
struct FileTransferPresentation;
struct PendingBatchTrashRequest;
struct PendingFolderTrashHandoff;
struct PendingMediaMoveCollision;
struct PendingMediaRenameCollision;
struct PendingTrashRequest;

// The ids changed() carries (this area's from 7001; the areas' ids are distinct).
struct FileActionsProperty {
    // An unscoped enum inside a struct: the names stay behind FileActionsProperty:: yet convert to
    // PropertyId without a cast. The values count up from the first, so pendingTrashRequest is
    // 7002 and fileTransferPresentation 7013; a name inserted in the middle shifts all that
    // follow.
    enum Id : PropertyId {
        isDeletingItem = 7001,
        pendingTrashRequest,
        pendingBatchTrashRequest,
        pendingFolderTrashHandoff,
        isMediaRenamePresented,
        renamingMediaItem,
        mediaRenameDraft,
        pendingMediaRenameCollision,
        renameErrorMessage,
        moveErrorMessage,
        browserDropFeedback,
        pendingMediaMoveCollision,
        fileTransferPresentation,
    };
};

// Abstract, with a protected constructor, so it exists only as the base of an implementation.
class FileActionsModel : public ObservableObject {
    Q_OBJECT
public:
    using URL = std::filesystem::path;

    // ---- The rename and move sheets and their messages
    virtual bool isMediaRenamePresented() const = 0;
    virtual void setMediaRenamePresented(bool value) = 0;
    // Like the other getters that return a reference, this shows the stored value and not a
    // snapshot. Copy it before calling anything that may replace it.
    virtual const std::optional<FileItem>& renamingMediaItem() const = 0;
    // Takes its value by copy so that a caller can move one in; std::nullopt clears the member.
    virtual void setRenamingMediaItem(std::optional<FileItem> value) = 0;
    virtual const std::string& mediaRenameDraft() const = 0;
    virtual void setMediaRenameDraft(std::string value) = 0;
    virtual const std::optional<PendingMediaRenameCollision>& pendingMediaRenameCollision() const = 0;
    virtual void setPendingMediaRenameCollision(std::optional<PendingMediaRenameCollision> value) = 0;
    virtual const std::optional<std::string>& renameErrorMessage() const = 0;
    virtual void setRenameErrorMessage(std::optional<std::string> value) = 0;
    virtual const std::optional<std::string>& moveErrorMessage() const = 0;
    virtual void setMoveErrorMessage(std::optional<std::string> value) = 0;
    virtual const std::optional<std::string>& browserDropFeedback() const = 0;
    virtual void setBrowserDropFeedback(std::optional<std::string> value) = 0;
    virtual const std::optional<PendingMediaMoveCollision>& pendingMediaMoveCollision() const = 0;
    virtual void setPendingMediaMoveCollision(std::optional<PendingMediaMoveCollision> value) = 0;
    // These two references are not const, so whoever holds one can write the property without
    // calling the setter.
    virtual Property<bool>& bindableIsMediaRenamePresented() = 0;
    virtual Property<std::string>& bindableMediaRenameDraft() = 0;

    // ---- Rename (the file with its transcript)
    virtual bool canRenameSelectedItem() const = 0;
    virtual void renameSelectedItem() = 0;
    virtual void beginRenameSelectedItem() = 0;
    virtual void beginMediaRename(const FileItem& item) = 0;
    // A QFuture<void> says that the work has ended, not whether the name was changed. Use
    // renameMediaItem where the caller needs that answer.
    virtual QFuture<void> confirmMediaRename() = 0;
    virtual QFuture<void> commitMediaRename() = 0;
    // True on success.
    virtual QFuture<bool> renameMediaItem(const FileItem& item, const std::string& name) = 0;
    virtual QFuture<void> renameUsingSuggestedName() = 0;
    virtual QFuture<void> renameMediaWithSuggestedName() = 0;
    virtual void editRenameAfterCollision() = 0;
    virtual void editCollidingMediaRename() = 0;

    // ---- Moves to a chosen folder
    virtual QFuture<void> chooseDestinationAndMove(const std::vector<FileItem>& items) = 0;
    virtual QFuture<void> moveItemsToChosenFolder(const std::vector<FileItem>& items) = 0;
    virtual QFuture<void> moveClickedItem(const FileItem& item) = 0;
    // True on success.
    virtual QFuture<bool> moveItems(const std::vector<FileItem>& items, const URL& destination) = 0;
    // A default argument of a virtual method comes from the type the call is made through, not
    // from the override that runs. An override that is also called directly has to repeat it; the
    // same holds for done in transferDroppedItems.
    virtual QFuture<bool> moveMediaItem(const FileItem& item, const URL& destination,
                                        const std::optional<std::string>& name = std::nullopt) = 0;
    virtual QFuture<bool> moveMediaItems(const std::vector<FileItem>& items, const URL& destination) = 0;
    virtual QFuture<void> moveUsingSuggestedName() = 0;
    virtual QFuture<void> chooseAnotherFolderAfterCollision() = 0;
    virtual QFuture<void> chooseAnotherMoveDestination() = 0;

    // ---- Dropped files and the transfer's status panel
    virtual const std::optional<FileTransferPresentation>& fileTransferPresentation() const = 0;
    // Has no id in FileActionsProperty, so a view cannot bind to it; bind to
    // fileTransferPresentation instead.
    virtual const std::shared_ptr<FileTransferCancellation>& fileTransferCancellation() const = 0;
    virtual bool isFileTransferInProgress() const = 0;
    // Acts only during a transfer, while dismissFileTransfer acts only after one, so at any moment
    // at most one of the two has an effect.
    virtual void cancelFileTransfer() = 0;
    virtual void dismissFileTransfer() = 0;
    virtual bool canAcceptBrowserDrops() const = 0;
    // done hears whether the transfer succeeded.
    virtual void transferDroppedItems(const std::vector<std::filesystem::path>& urls,
                                      const std::filesystem::path& destination, LibraryDropOperation operation,
                                      std::function<void(bool)> done = {}) = 0;
    // Links are resolved on both sides, so a link to the shown folder counts as that folder.
    virtual bool isCurrentFolder(const URL& url) const = 0;
    virtual bool dropTouchesCurrentFolder(const std::vector<URL>& urls, const URL& destination) const = 0;

    // ---- Move to Trash
    virtual bool isDeletingItem() const = 0;
    virtual void setDeletingItem(bool value) = 0;
    virtual const std::optional<PendingTrashRequest>& pendingTrashRequest() const = 0;
    virtual void setPendingTrashRequest(std::optional<PendingTrashRequest> value) = 0;
    virtual const std::optional<PendingBatchTrashRequest>& pendingBatchTrashRequest() const = 0;
    virtual void setPendingBatchTrashRequest(std::optional<PendingBatchTrashRequest> value) = 0;
    virtual const std::optional<PendingFolderTrashHandoff>& pendingFolderTrashHandoff() const = 0;
    virtual void setPendingFolderTrashHandoff(std::optional<PendingFolderTrashHandoff> value) = 0;
    // None means that there is no item to move, so test it before use.
    virtual std::optional<FileItem> trashTarget(CullingSource source) const = 0;
    virtual std::optional<FileItem> viewerTrashTarget(const std::optional<URL>& loadedURL, MediaKind kind) const = 0;
    // Not const, unlike trashTarget, so a view needs a non-const reference to ask. The same holds
    // for the batch check.
    virtual bool canMoveToTrash(CullingSource source) = 0;
    virtual bool canRequestBatchMoveToTrash() = 0;
    virtual void requestMoveToTrash(CullingSource source) = 0;
    virtual void requestMoveToTrashForItem(const FileItem& item) = 0;
    virtual void requestBatchMoveToTrash() = 0;
    virtual void requestFolderTrashHandoff(const std::vector<FileItem>& items) = 0;
    // None and an empty list are different answers: test the optional before the vector.
    virtual std::optional<std::vector<PendingTrashRequest>> pendingTrashRequests() const = 0;
    virtual void showFolderTrashHandoffInFileManager() = 0;
    virtual void moveHandoffFilesOnly() = 0;
    virtual void cancelTrash() = 0;
    // The request calls return nothing and only the confirmations return a future, because the
    // user's answer comes between the two.
    virtual QFuture<void> confirmMoveToTrash() = 0;
    virtual QFuture<void> confirmBatchMoveToTrash() = 0;

protected:
    using ObservableObject::ObservableObject;
};

}  // namespace tovrin
