// Viewers opened from the browser: a listed item opened, the folder a file
// opened by navigation returns to, activation and stepping through the
// listing, closing back to the browser and the folder the user came from,
// and the viewer mode's follow-up.
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_internals.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"

#include "Tovrin/files/standardized_path.h"

#include <QMetaObject>

#include <algorithm>

namespace tovrin {

namespace {

// Opens listed items in viewers, steps among them and closes back to the listing, with the
// selected item and the viewer mode as the state these paths share. Opening or activating a file
// saves the folder's viewport, switches the mode by media kind and then asks the viewers to
// retrieve the item. Stepping gathers the listed items of a fitting kind and moves the selection
// within them. Closing reads the stored return targets, tears the viewers down, prepares the saved
// viewport and shows the browser. A return to another folder is queued, so it runs only after the
// close has finished.
bool isVisual(MediaKind kind) { return kind == MediaKind::image || kind == MediaKind::video; }

// Compares standardized forms, so two spellings that standardize to one path count as the same
// folder.
bool isSameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
    return standardizedPath(a.native()) == standardizedPath(b.native());
}

}  // namespace

// ---- Opening

void BrowserState::openBrowserItem(const std::optional<FileItem>& item) {
    if (item && item->mediaKind == MediaKind::video && m_viewers.videoViewerState())
        m_viewers.viewerCalls().beginVideoAutoplayOpen(*m_viewers.videoViewerState(), item->url, "browser");
    if (!m_viewers.preservesViewerReturns()) m_viewers.setViewerReturnStack({});
    // The selection is set before the viewport is saved below, because saveBrowserViewport stores
    // the current selection as the folder's focused item.
    setSelectedItemID(item ? std::optional<URL>(item->id) : std::nullopt);
    if (!item || item->isDirectory) {
        setViewerMode(ViewerMode::browser);
        return;
    }
    saveBrowserViewport();
    setViewerMode(ViewersState::viewerModeForKind(item->mediaKind));
    m_viewers.retrieveViewerItemIfNeeded(*item);
}

// Looked up before the file's parent is loaded, while the destination is still the folder to come
// back to. A destination without a directory URL gives none.
std::optional<BrowserState::URL> BrowserState::returnFolderForOpening(const URL& parent) const {
    if (m_viewers.preservesViewerReturns()) return std::nullopt;
    const URL* folder = m_locations.libraryDestination().directoryURL();
    if (!folder || isSameFolder(*folder, parent)) return std::nullopt;
    return *folder;
}

std::optional<FileItem> BrowserState::snapshotItemMatching(const URL& file) const {
    const std::string name = file.filename().string();
    const std::string resolved = resolvedPath(file);
    // The name test runs first, so only items with an equal name have their path resolved. With
    // several matches the first in snapshot order wins.
    for (const FileItem& item : folderSnapshot().items)
        if (item.displayName == name && resolvedPath(item.url) == resolved) return item;
    return std::nullopt;
}

// ---- Activation and stepping

void BrowserState::activateSelectedItem() {
    const std::optional<FileItem> item = selectedItem();
    if (!item) {
        setViewerMode(ViewerMode::browser);
        return;
    }
    if (item->isFilePackage) {
        rejectFilePackageFolder(item->url);
        return;
    }
    if (item->isDirectory) {
        const URL folder = item->url;
        // Queued, so the load starts from the event loop after this call has returned. The lambda
        // holds its own copy of the folder, since the local item is gone by then.
        QMetaObject::invokeMethod(this, [this, folder] { loadFolder(folder); }, Qt::QueuedConnection);
        return;
    }
    if (item->mediaKind == MediaKind::video && m_viewers.videoViewerState())
        m_viewers.viewerCalls().beginVideoAutoplayOpen(*m_viewers.videoViewerState(), item->url, "activation");
    saveBrowserViewport();
    setViewerMode(ViewersState::viewerModeForKind(item->mediaKind));
    m_viewers.retrieveViewerItemIfNeeded(*item);
}

void BrowserState::stepViewerItem(int offset) {
    // The order is the precedence: the first of the three that takes the step ends it, and the
    // later ones are not asked. Only when all decline does the folder's listing decide.
    if (m_watches.stepMomentPlaylist(offset) || m_watches.stepMomentMatch(offset) ||
        m_links.stepSearchNavigation(offset))
        return;
    BrowserViewerSteps steps{*this};
    switch (viewerMode()) {
    case ViewerMode::image:
        // An immersive viewer steps through images and videos alike, so a step can change the
        // viewer mode; otherwise the step stays within the mode's own kind.
        if (m_viewers.imageViewerState() && m_viewers.imageViewerState()->isImmersive())
            steps.stepVisualItem(offset);
        else
            steps.stepItemOfKind(offset, MediaKind::image);
        break;
    case ViewerMode::video:
        if (m_viewers.videoViewerState() && m_viewers.videoViewerState()->isImmersive())
            steps.stepVisualItem(offset);
        else
            steps.stepItemOfKind(offset, MediaKind::video);
        break;
    case ViewerMode::audio: steps.stepItemOfKind(offset, MediaKind::audio); break;
    case ViewerMode::document: steps.stepItemOfKind(offset, MediaKind::document); break;
    case ViewerMode::browser:
    case ViewerMode::filePreview: break;
    }
}

void BrowserViewerSteps::stepVisualItem(int offset) {
    stepAmong(offset, [](MediaKind kind) { return isVisual(kind); });
}

void BrowserViewerSteps::stepItemOfKind(int offset, MediaKind kind) {
    stepAmong(offset, [kind](MediaKind candidate) { return candidate == kind; });
}

void BrowserViewerSteps::stepAmong(int offset, const std::function<bool(MediaKind)>& isCandidate) {
    const std::optional<FileItem> focused = browser.selectedItem();
    if (!focused) return;
    std::vector<const FileItem*> candidates;
    std::optional<std::size_t> index;
    for (const FileItem& item : browser.filteredItems()) {
        if (!isCandidate(item.mediaKind)) continue;
        // The index counts candidates, not listed items: with image, folder, image listed and the
        // second image focused, it is 1. It is taken before the push, so it equals the position
        // the item is about to get.
        if (!index && item.id == focused->id) index = candidates.size();
        candidates.push_back(&item);
    }
    // A detached item from outside the folder has no place to step from.
    if (!index) return;
    // Signed arithmetic lets a step back go below zero before it is clamped. With five candidates,
    // index 3 and offset 4 give 7, clamped to 4; index 1 and offset -3 give -2, clamped to 0. The
    // ends therefore hold instead of wrapping around.
    const auto last = static_cast<std::int64_t>(candidates.size()) - 1;
    const std::int64_t wanted = std::clamp<std::int64_t>(static_cast<std::int64_t>(*index) + offset, 0, last);
    const FileItem target = *candidates[static_cast<std::size_t>(wanted)];
    if (target.mediaKind == MediaKind::video && browser.m_viewers.videoViewerState())
        browser.m_viewers.viewerCalls().beginVideoAutoplayOpen(*browser.m_viewers.videoViewerState(), target.url,
                                                               "navigation");
    // A file handed in from outside stood for its listed item until now: the
    // step leaves it, or the viewer and the inspector would keep showing it.
    if (target.id != focused->id) browser.m_viewers.setDetachedViewerItem(std::nullopt);
    browser.setSelectedItemID(target.id);
    browser.setViewerMode(ViewersState::viewerModeForKind(target.mediaKind));
    browser.m_viewers.retrieveViewerItemIfNeeded(target);
}

// ---- Closing and going back

void BrowserState::closeViewer() {
    m_viewers.cancelViewerRetrieval();
    m_watches.endMomentPlaylist(false);
    cancelExternalOpen();
    if (!m_viewers.preservesViewerReturns()) m_viewers.setViewerReturnStack({});

    // A Moment Watch has no folder to restore, so this path ends here and leaves the search
    // navigation and the open return untouched. The focus is remembered before the viewers are
    // torn down.
    if (m_locations.libraryDestination().momentWatchID()) {
        m_watches.rememberShownMomentFocus();
        m_viewers.tearDownViewers();
        incrementBrowserReturnToken();
        setViewerMode(ViewerMode::browser);
        return;
    }

    // The return tasks run once the close has finished, so the browser first
    // shows the current folder and then the task replaces it.
    std::function<void()> returnTask;
    const auto [openReturnFolder, openReturnItem] = m_links.openReturn();
    // The search's folder takes precedence over the open return. Taking it clears the open
    // return's folder but keeps its item.
    if (const std::optional<URL> searchFolder = m_links.searchReturnFolderOfNavigation()) {
        const URL folder = *searchFolder;
        m_links.clearSearchReturnFolder();
        m_links.setOpenReturn(std::nullopt, openReturnItem);
        if (!isSameFolder(folder, m_locations.currentFolder()))
            returnTask = [this, folder] { m_links.returnToSearchFolder(folder); };
    } else if (openReturnFolder) {
        const URL folder = *openReturnFolder;
        const std::optional<URL> item = openReturnItem;
        m_links.setOpenReturn(std::nullopt, std::nullopt);
        // Already in the return folder, nothing needs loading: the item is selected at once if it
        // is still listed. Otherwise the task carries folder and item by value, as both are
        // cleared here.
        if (isSameFolder(folder, m_locations.currentFolder())) {
            if (item)
                if (const auto listed = snapshotItemMatching(*item)) selectSingleItem(*listed);
        } else {
            returnTask = [this, folder, item] { m_links.returnToOpenFolder(folder, item); };
        }
    }
    m_links.clearSearchNavigation();
    m_viewers.tearDownViewers();
    preparePendingBrowserRestore(m_locations.currentFolder());
    incrementBrowserReturnToken();
    setViewerMode(ViewerMode::browser);
    reconcileBrowserSelection();
    // With this object as context, Qt drops the queued call if the object is destroyed first.
    if (returnTask) QMetaObject::invokeMethod(this, std::move(returnTask), Qt::QueuedConnection);
}

// ---- What the viewer in front shows

bool BrowserState::isViewerShowingPath(const std::string& path) const {
    if (viewerMode() == ViewerMode::browser) return false;
    const std::optional<FileItem> item = selectedItem();
    return item && resolvedPath(item->url) == resolvedPath(URL(path));
}

// The deferred update is taken last in the condition, so it is consumed only on a change from a
// viewer to the browser. Going from image to video leaves it waiting.
void BrowserState::viewerModeAssigned(ViewerMode previous) {
    if (viewerMode() == ViewerMode::browser && previous != ViewerMode::browser && takeDeferredLiveUpdate())
        requestLiveUpdate();
}

}  // namespace tovrin
