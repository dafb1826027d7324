// Move to Trash requests: what a command from each source means, whether it
// is offered, the pending value the confirmation sheet shows, and the
// folders handed to the file manager instead of the Trash.
#include "Tovrin/appstate/fileactions/file_actions_state.h"

#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/files/standardized_path.h"

#include <QUrl>

namespace tovrin {

// Documents and file previews share one source, fileViewer, which is also the answer for a value
// outside the enum.
CullingSource FileActionsState::trashSource(ViewerMode mode) {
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

// The three media viewers are asked which file they have loaded, so their target can differ from
// the current selection. The browser and the file viewer act on the selected item instead.
std::optional<FileItem> FileActionsState::trashTarget(CullingSource source) const {
    switch (source) {
    case CullingSource::imageViewer: return viewerTrashTarget(m_links.loadedViewerURL(MediaKind::image), MediaKind::image);
    case CullingSource::videoViewer: return viewerTrashTarget(m_links.loadedViewerURL(MediaKind::video), MediaKind::video);
    case CullingSource::audioViewer: return viewerTrashTarget(m_links.loadedViewerURL(MediaKind::audio), MediaKind::audio);
    case CullingSource::browser:
    case CullingSource::fileViewer: return m_links.selectedItem();
    }
    return std::nullopt;
}

// Turns a loaded URL into a full item by matching both resolved path and media kind: first the
// detached item, then the indexed listing entry, then a scan of the whole listing. With no match
// the result is empty and nothing can be trashed from that viewer.
std::optional<FileItem> FileActionsState::viewerTrashTarget(const std::optional<URL>& loadedURL, MediaKind kind) const {
    if (!loadedURL) return std::nullopt;
    const std::string path = resolvedPath(*loadedURL);
    const auto& detached = m_links.detachedViewerItem();
    if (detached && detached->mediaKind == kind && resolvedPath(detached->url) == path) return detached;
    const auto& items = m_links.folderSnapshot().items;
    // The path index names the first listed item at the path; when that one
    // is of another kind (a link named otherwise), the listing decides.
    const auto& index = m_links.itemIndexByCanonicalPath();
    if (const auto found = index.find(path); found != index.end()) {
        const auto at = std::size_t(found->second);
        // The indexed position is used only if it lies inside the current listing and the item
        // there still has the wanted kind and path. Otherwise the scan below decides.
        if (found->second >= 0 && at < items.size() && items[at].mediaKind == kind && resolvedPath(items[at].url) == path)
            return items[at];
    }
    for (const FileItem& item : items)
        if (item.mediaKind == kind && resolvedPath(item.url) == path) return item;
    return std::nullopt;
}

// A batch needs at least two selected items, browser mode, no deletion running and none of the
// three pending values set.
bool FileActionsState::canRequestBatchMoveToTrash() {
    return !m_isDeletingItem.get() && !m_pendingTrashRequest.get() && !m_pendingBatchTrashRequest.get() &&
           !m_pendingFolderTrashHandoff.get() && m_links.viewerMode() == ViewerMode::browser && m_links.selectedItems().size() > 1;
}

bool FileActionsState::canMoveToTrash(CullingSource source) {
    if (m_isDeletingItem.get() || m_pendingTrashRequest.get() || m_pendingBatchTrashRequest.get() ||
        m_pendingFolderTrashHandoff.get())
        return false;
    const std::optional<FileItem> target = trashTarget(source);
    if (!target) return false;
    // With several items selected the browser command means the whole batch, so the batch rule,
    // which also demands browser mode, gives the answer.
    if (source == CullingSource::browser && m_links.selectedItems().size() > 1) return canRequestBatchMoveToTrash();
    // Folders are offered only from the browser, where they lead to the hand-off.
    return !target->isDirectory || source == CullingSource::browser;
}

// A file becomes a single pending request and a folder in the browser becomes a hand-off. A folder
// reached from any other source is ignored, matching what canMoveToTrash offers.
void FileActionsState::requestMoveToTrash(CullingSource source) {
    if (m_isDeletingItem.get()) return;
    if (source == CullingSource::browser && m_links.selectedItems().size() > 1) {
        requestBatchMoveToTrash();
        return;
    }
    const std::optional<FileItem> target = trashTarget(source);
    if (!target) return;
    if (!target->isDirectory) {
        setPendingTrashRequest(PendingTrashRequest::forItem(*target, source));
        return;
    }
    if (source == CullingSource::browser) requestFolderTrashHandoff({*target});
}

// An item inside a multiple selection stands for the whole selection. Any other item is selected
// first, because requestMoveToTrash takes its browser target from the selection.
void FileActionsState::requestMoveToTrashForItem(const FileItem& item) {
    if (m_links.selectedItemIDs().contains(item.id) && m_links.selectedItems().size() > 1) {
        requestBatchMoveToTrash();
        return;
    }
    m_links.selectSingleItem(item);
    requestMoveToTrash(CullingSource::browser);
}

void FileActionsState::requestBatchMoveToTrash() {
    if (!canRequestBatchMoveToTrash()) return;
    const std::vector<FileItem> selected = m_links.selectedItems();
    // One folder is enough to send the whole selection to the hand-off: three files and one folder
    // give a hand-off with files = 3 and folders = 1, and no batch.
    if (m_links.selectedFolderCount() > 0) {
        requestFolderTrashHandoff(selected);
        return;
    }
    PendingBatchTrashRequest batch;
    batch.items.reserve(selected.size());
    for (const FileItem& item : selected) batch.items.push_back(PendingTrashRequest::forItem(item, CullingSource::browser));
    setPendingBatchTrashRequest(std::move(batch));
}

void FileActionsState::requestFolderTrashHandoff(const std::vector<FileItem>& items) {
    PendingFolderTrashHandoff handoff;
    for (const FileItem& item : items)
        (item.isDirectory ? handoff.folders : handoff.files)
            .push_back(PendingTrashRequest::forItem(item, CullingSource::browser));
    setPendingFolderTrashHandoff(std::move(handoff));
}

// The batch takes precedence over the single request. A pending folder hand-off is not reported
// here.
std::optional<std::vector<PendingTrashRequest>> FileActionsState::pendingTrashRequests() const {
    if (const auto& batch = m_pendingBatchTrashRequest.get()) return batch->items;
    if (const auto& single = m_pendingTrashRequest.get()) return std::vector<PendingTrashRequest>{*single};
    return std::nullopt;
}

void FileActionsState::showFolderTrashHandoffInFileManager() {
    // Taken as a copy, because the pending value is cleared before the folders are read from it.
    const std::optional<PendingFolderTrashHandoff> handoff = m_pendingFolderTrashHandoff.get();
    if (!handoff) return;
    setPendingFolderTrashHandoff(std::nullopt);
    std::vector<QUrl> folders;
    folders.reserve(handoff->folders.size());
    for (const PendingTrashRequest& folder : handoff->folders)
        folders.push_back(QUrl::fromLocalFile(QString::fromStdString(folder.url)));
    m_desktop.revealInFileManager(folders);
}

void FileActionsState::moveHandoffFilesOnly() {
    const auto& handoff = m_pendingFolderTrashHandoff.get();
    if (!handoff || handoff->files.empty()) return;
    // The files are copied out before the hand-off is cleared, since handoff refers to the pending
    // value itself. The folders are dropped and the files go on as an ordinary batch request.
    PendingBatchTrashRequest batch{handoff->files};
    setPendingFolderTrashHandoff(std::nullopt);
    setPendingBatchTrashRequest(std::move(batch));
}

// Clears whichever request is pending; m_isDeletingItem is left as it is.
void FileActionsState::cancelTrash() {
    setPendingTrashRequest(std::nullopt);
    setPendingBatchTrashRequest(std::nullopt);
    setPendingFolderTrashHandoff(std::nullopt);
}

}  // namespace tovrin
