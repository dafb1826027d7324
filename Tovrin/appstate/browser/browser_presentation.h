#pragma once
// What the browser's readers see of how it shows the listing: the browser
// mode, the sorts and media filters (with the properties two-way bindings
// write through), which viewer is in front, and the viewport remembered per
// folder. The browser area (BrowserState) holds it; a view reaches this
// through AppStateAreas::browserPresentation() and includes only this header
// (and browser_property.h for the ids it binds to).
//
//   BrowserPresentation& presentation = areas.browserPresentation();
//   presentation.setBrowserSort(BrowserSort::fileSize);   // the caches drop, the key is written
//   if (presentation.viewerMode() == ViewerMode::browser) { ... }

#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/files/media_kind.h"
#include "Tovrin/observation/property.h"
#include "TovrinInteractionTypes/browser_mode.h"
#include "TovrinInteractionTypes/browser_sort.h"
#include "TovrinInteractionTypes/media_filter.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace tovrin {

class BrowserState;
class ObservableObject;

class BrowserPresentation {
public:
    using URL = std::filesystem::path;

    explicit BrowserPresentation(BrowserState& browser) : m_browser(browser) {}
    BrowserPresentation(const BrowserPresentation&) = delete;
    BrowserPresentation& operator=(const BrowserPresentation&) = delete;

    // The browser area as observed: its changed() carries the BrowserProperty ids.
    ObservableObject& observable() const;

    // ---- How the listing is shown
    BrowserMode browserMode() const;
    void setBrowserMode(BrowserMode value);
    BrowserSort browserSort() const;
    void setBrowserSort(BrowserSort value);
    bool sortReversed() const;
    void setSortReversed(bool value);
    VisualSearchResultSort visualSearchResultSort() const;
    void setVisualSearchResultSort(VisualSearchResultSort value);
    bool visualSearchSortReversed() const;
    void setVisualSearchSortReversed(bool value);
    const std::set<MediaFilter>& mediaFilters() const;
    void setMediaFilters(std::set<MediaFilter> value);
    // Two-way bindings of the views, each through its setter (follow-up included).
    Property<BrowserMode>& bindableBrowserMode();
    Property<BrowserSort>& bindableBrowserSort();
    Property<bool>& bindableSortReversed();
    Property<VisualSearchResultSort>& bindableVisualSearchResultSort();
    Property<bool>& bindableVisualSearchSortReversed();
    // mediaFilters is empty or one of them admits the kind (no filter admits other).
    bool matchesMediaFilters(MediaKind kind) const;
    // The same test for a file known by its path: the listed item's kind, else
    // the kind its name gives.
    bool pathMatchesMediaFilters(const std::string& path) const;
    // The active filters' titles in declared order, joined for display in
    // the current locale ("Images and Audio"); "" without filters.
    std::string activeMediaFilterList() const;
    // The media filter control's title: "All", one title, "Images + Videos",
    // or the count and " Types".
    std::string mediaFilterTitle() const;

    // ---- The viewer in front
    ViewerMode viewerMode() const;
    void setViewerMode(ViewerMode value);
    std::int64_t browserReturnToken() const;
    void setBrowserReturnToken(std::int64_t value);
    void incrementBrowserReturnToken();

    // ---- Viewport memory per folder
    const std::optional<BrowserViewportState>& pendingBrowserRestore() const;
    void setPendingBrowserRestore(std::optional<BrowserViewportState> state);
    void storeBrowserViewport(BrowserViewportState state);
    // The current folder's mode and focus, keeping the leading item and
    // offset it has; nothing while the listing is empty.
    void saveBrowserViewport();
    // A host's settled visible range for the current folder.
    void recordBrowserViewport(std::optional<URL> leadingItemID, std::optional<double> contentOffset);
    // The folder's state; in another mode, the same without its offset.
    std::optional<BrowserViewportState> savedBrowserViewport(const URL& folder, BrowserMode mode) const;
    void preparePendingBrowserRestore(const URL& folder);
    // Always clears the pending restore; answers it for that folder and mode only.
    std::optional<BrowserViewportState> takePendingBrowserRestore(const URL& folder, BrowserMode mode);
    // The remembered focus when the listing still holds it; otherwise the
    // memory loses it (order untouched) and none.
    std::optional<URL> restorableSelection(const URL& folder, const FolderSnapshot& snapshot);
    // Every remembered folder at or below the canonical path goes (a
    // forgotten folder's presentation).
    void forgetFolderViewports(const std::string& canonicalPath);

private:
    BrowserState& m_browser;
};

}  // namespace tovrin
