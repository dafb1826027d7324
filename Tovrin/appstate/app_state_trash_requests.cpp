// Move to Trash requests: what a command from each source means, whether it
// is offered, the pending value the confirmation sheet shows, and the
// folders handed to the file manager instead of the Trash.
#include "Tovrin/appstate/app_state.h"

#include "Tovrin/files/standardized_path.h"

#include <QUrl>

namespace tovrin {

// Turns a Move to Trash command into one of three pending values: a single item, a batch, or a
// hand-off when folders are involved. The source of the command decides the target, which is the
// loaded file for the image, video and audio viewers and the selection otherwise. Nothing is
// deleted here; the pending values wait for confirmation, and while one is set the can-functions
// refuse another request.
CullingSource AppState::trashSource(ViewerMode mode) {
    switch (mode) {
    case ViewerMode::browser: return CullingSource::browser;
    case ViewerMode::image: return CullingSource::imageViewer;
    case ViewerMode::video: return CullingSource::videoViewer;
    case ViewerMode::audio: return CullingSource::audioViewer;
    case ViewerMode::document:
    case ViewerMode::filePreview: return CullingSource::fileViewer;
    }
    return CullingSource::fileViewer;
}

std::optional<FileItem> AppState::trashTarget(CullingSource source) const {
    switch (source) {
    case CullingSource::imageViewer: {
        // The target is the file the viewer has loaded, not the browser's selection, which may be
        // a different one.
        const auto& image = viewers().imageViewerState();
        return viewerTrashTarget(image ? image->loadedURL() : std::nullopt, MediaKind::image);
    }
    case CullingSource::videoViewer: {
        const auto& video = viewers().videoViewerState();
        return viewerTrashTarget(video ? video->loadedURL() : std::nullopt, MediaKind::video);
    }
    case CullingSource::audioViewer: {
        const auto& audio = viewers().audioViewerState();
        std::optional<URL> loaded;
        // The audio viewer holds a QUrl, so only a local file gives a path; any other address
        // leaves no target.
        if (audio && audio->loadedURL() && audio->loadedURL()->isLocalFile())
            loaded = URL(audio->loadedURL()->toLocalFile().toStdString());
        return viewerTrashTarget(loaded, MediaKind::audio);
    }
    case CullingSource::browser:
    case CullingSource::fileViewer: return selectedItem();
    }
    return std::nullopt;
}

// Finds the listed item for a loaded file by resolved path and kind: first the detached viewer
// item, then the path index, then the whole listing. Without a match there is no target, so a file
// that was merely loaded cannot be trashed.
std::optional<FileItem> AppState::viewerTrashTarget(const std::optional<URL>& loadedURL, MediaKind kind) const {
    if (!loadedURL) return std::nullopt;
    const std::string path = resolvedPath(*loadedURL);
    const auto& detached = viewers().detachedViewerItem();
    if (detached && detached->mediaKind == kind && resolvedPath(detached->url) == path) return detached;
    const auto& items = folderSnapshot().items;
    // The path index names the first listed item at the path; when that one
    // is of another kind (a link named otherwise), the listing decides.
    if (const auto found = itemIndexByCanonicalPath().find(path); found != itemIndexByCanonicalPath().end()) {
        const auto at = std::size_t(found->second);
        // The index entry is checked against the listing before use: it must be in range, of the
        // right kind and still at this path. Otherwise the scan below decides.
        if (found->second >= 0 && at < items.size() && items[at].mediaKind == kind && resolvedPath(items[at].url) == path)
            return items[at];
    }
    for (const FileItem& item : items)
        if (item.mediaKind == kind && resolvedPath(item.url) == path) return item;
    return std::nullopt;
}

bool AppState::canRequestBatchMoveToTrash() {
    // A batch needs at least two selected items, and no deletion or pending request of any form.
    return !m_isDeletingItem.get() && !m_pendingTrashRequest.get() && !m_pendingBatchTrashRequest.get() &&
           !m_pendingFolderTrashHandoff.get() && viewerMode() == ViewerMode::browser && selectedItems().size() > 1;
}

bool AppState::canMoveToTrash(CullingSource source) {
    if (m_isDeletingItem.get() || m_pendingTrashRequest.get() || m_pendingBatchTrashRequest.get() ||
        m_pendingFolderTrashHandoff.get())
        return false;
    const std::optional<FileItem> target = trashTarget(source);
    if (!target) return false;
    if (source == CullingSource::browser && selectedItems().size() > 1) return canRequestBatchMoveToTrash();
    // Folders are offered only from the browser, where they lead to the hand-off.
    return !target->isDirectory || source == CullingSource::browser;
}

void AppState::requestMoveToTrash(CullingSource source) {
    if (m_isDeletingItem.get()) return;
    // Several selected items take precedence over the single target.
    if (source == CullingSource::browser && selectedItems().size() > 1) {
        requestBatchMoveToTrash();
        return;
    }
    const std::optional<FileItem> target = trashTarget(source);
    if (!target) return;
    if (!target->isDirectory) {
        setPendingTrashRequest(PendingTrashRequest::forItem(*target, source));
        return;
    }
    // A folder from any other source is ignored, in keeping with canMoveToTrash.
    if (source == CullingSource::browser) requestFolderTrashHandoff({*target});
}

void AppState::requestMoveToTrashForItem(const FileItem& item) {
    // With A and B selected, a request on B covers both, while a request on C selects C alone and
    // covers just that.
    if (selectedItemIDs().contains(item.id) && selectedItems().size() > 1) {
        requestBatchMoveToTrash();
        return;
    }
    // The selection comes first because the browser request reads its target from it.
    selectSingleItem(item);
    requestMoveToTrash(CullingSource::browser);
}

void AppState::requestBatchMoveToTrash() {
    if (!canRequestBatchMoveToTrash()) return;
    const std::vector<FileItem> selected = selectedItems();
    // One folder is enough to send the whole selection to the hand-off: three files and a folder
    // give no batch, but a hand-off with three files and one folder.
    if (selectedFolderCount() > 0) {
        requestFolderTrashHandoff(selected);
        return;
    }
    PendingBatchTrashRequest batch;
    batch.items.reserve(selected.size());
    for (const FileItem& item : selected) batch.items.push_back(PendingTrashRequest::forItem(item, CullingSource::browser));
    setPendingBatchTrashRequest(std::move(batch));
}

void AppState::requestFolderTrashHandoff(const std::vector<FileItem>& items) {
    PendingFolderTrashHandoff handoff;
    for (const FileItem& item : items)
        (item.isDirectory ? handoff.folders : handoff.files)
            .push_back(PendingTrashRequest::forItem(item, CullingSource::browser));
    setPendingFolderTrashHandoff(std::move(handoff));
}

std::optional<std::vector<PendingTrashRequest>> AppState::pendingTrashRequests() const {
    // The batch is looked at before the single request. A folder hand-off is not reported, as it
    // is not yet a request to delete.
    if (const auto& batch = m_pendingBatchTrashRequest.get()) return batch->items;
    if (const auto& single = m_pendingTrashRequest.get()) return std::vector<PendingTrashRequest>{*single};
    return std::nullopt;
}

void AppState::showFolderTrashHandoffInFinder() {
    // Taken as a copy, because the pending value is cleared before its folders are read.
    const std::optional<PendingFolderTrashHandoff> handoff = m_pendingFolderTrashHandoff.get();
    if (!handoff) return;
    setPendingFolderTrashHandoff(std::nullopt);
    std::vector<QUrl> folders;
    folders.reserve(handoff->folders.size());
    for (const PendingTrashRequest& folder : handoff->folders)
        folders.push_back(QUrl::fromLocalFile(QString::fromStdString(folder.url)));
    window().revealInFinder(folders);
}

void AppState::moveHandoffFilesOnly() {
    const auto& handoff = m_pendingFolderTrashHandoff.get();
    // A hand-off of folders alone has nothing to move, and it stays pending.
    if (!handoff || handoff->files.empty()) return;
    // The files are copied before the hand-off is cleared, since the reference points into that
    // value. Clearing it first also means the two are not pending together.
    PendingBatchTrashRequest batch{handoff->files};
    setPendingFolderTrashHandoff(std::nullopt);
    setPendingBatchTrashRequest(std::move(batch));
}

// Clears all three forms, whichever is pending, so that new requests can be offered again.
void AppState::cancelTrash() {
    setPendingTrashRequest(std::nullopt);
    setPendingBatchTrashRequest(std::nullopt);
    setPendingFolderTrashHandoff(std::nullopt);
}

}  // namespace tovrin
