// The browser's memory of how each folder was left: mode, focused item,
// leading item and scroll offset of the last 32 folders stored, and the one
// restore waiting for the next layout of the shown folder. Keys are the URLs
// callers pass, as given; eviction follows the order of storing.
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_internals.h"

#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/files/standardized_path.h"

#include <algorithm>

namespace tovrin {

void BrowserState::storeBrowserViewport(BrowserViewportState state) {
    const URL key = state.folderID;
    m_caches->m_viewportByFolder.insert_or_assign(key, std::move(state));
    std::erase(m_caches->m_viewportLRU, key);
    m_caches->m_viewportLRU.push_back(key);
    while (std::int64_t(m_caches->m_viewportLRU.size()) > m_caches->m_viewportCacheLimit) {
        m_caches->m_viewportByFolder.erase(m_caches->m_viewportLRU.front());
        m_caches->m_viewportLRU.erase(m_caches->m_viewportLRU.begin());
    }
}

void BrowserState::saveBrowserViewport() {
    // An empty listing has nothing to come back to; what was remembered stays.
    if (m_folderSnapshot.get().items.empty()) return;
    const URL& folder = m_locations.currentFolder();
    std::optional<URL> leading;
    std::optional<double> offset;
    if (const auto found = m_caches->m_viewportByFolder.find(folder); found != m_caches->m_viewportByFolder.end()) {
        leading = found->second.leadingItemID;
        offset = found->second.contentOffset;
    }
    storeBrowserViewport({folder, m_browserMode.get(), m_selectedItemID.get(), std::move(leading), offset});
}

void BrowserState::recordBrowserViewport(std::optional<URL> leadingItemID, std::optional<double> contentOffset) {
    storeBrowserViewport({m_locations.currentFolder(), m_browserMode.get(), m_selectedItemID.get(),
                          std::move(leadingItemID), contentOffset});
}

void BrowserCaches::refreshSavedBrowserViewport() {
    if (m_viewportByFolder.contains(browser.m_locations.currentFolder())) browser.saveBrowserViewport();
}

std::optional<BrowserViewportState> BrowserState::savedBrowserViewport(const URL& folder, BrowserMode mode) const {
    const auto found = m_caches->m_viewportByFolder.find(folder);
    if (found == m_caches->m_viewportByFolder.end()) return std::nullopt;
    BrowserViewportState state = found->second;
    // An offset belongs to the layout of its mode.
    if (state.browserMode != mode) {
        state.browserMode = mode;
        state.contentOffset.reset();
    }
    return state;
}

void BrowserState::preparePendingBrowserRestore(const URL& folder) {
    const auto found = m_caches->m_viewportByFolder.find(folder);
    m_caches->m_pendingBrowserRestore =
        found == m_caches->m_viewportByFolder.end() ? std::nullopt : std::optional<BrowserViewportState>(found->second);
}

std::optional<BrowserViewportState> BrowserState::takePendingBrowserRestore(const URL& folder, BrowserMode mode) {
    std::optional<BrowserViewportState> pending = std::exchange(m_caches->m_pendingBrowserRestore, std::nullopt);
    if (!pending || pending->folderID != folder || pending->browserMode != mode) return std::nullopt;
    return pending;
}

std::optional<BrowserState::URL> BrowserState::restorableSelection(const URL& folder, const FolderSnapshot& snapshot) {
    const auto found = m_caches->m_viewportByFolder.find(folder);
    if (found == m_caches->m_viewportByFolder.end()) return std::nullopt;
    const std::optional<URL>& remembered = found->second.selectedItemID;
    if (remembered && std::any_of(snapshot.items.begin(), snapshot.items.end(),
                                  [&](const FileItem& item) { return item.id == *remembered; }))
        return remembered;
    m_caches->forgetSavedSelection(folder);
    return std::nullopt;
}

void BrowserCaches::forgetSavedSelection(const URL& folder) {
    // In place: forgetting is no store, so the folder keeps its age.
    if (const auto found = m_viewportByFolder.find(folder); found != m_viewportByFolder.end())
        found->second.selectedItemID.reset();
}

void BrowserState::forgetFolderViewports(const std::string& canonicalPath) {
    const auto liesAtForgotten = [&](const std::string& path) {
        return pathLiesAt(standardizedPath(path), canonicalPath);
    };
    std::erase_if(m_caches->m_viewportByFolder,
                  [&](const auto& entry) { return liesAtForgotten(entry.first.native()); });
    std::erase_if(m_caches->m_viewportLRU, [&](const URL& folder) { return liesAtForgotten(folder.native()); });
}

}  // namespace tovrin
