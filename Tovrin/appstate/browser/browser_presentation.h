#pragma once
// What the browser's readers see of how it shows the listing: the browser
// mode, the sorts and media filters (with the properties two-way bindings
// write through), which viewer is in front, and the viewport remembered per
// folder. The browser area (BrowserState) implements it; a view takes a
// BrowserPresentation& and includes only this header (and
// browser_property.h for the ids it binds to).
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

class ObservableObject;

class BrowserPresentation {
public:
    using URL = std::filesystem::path;

    // The browser area as observed: its changed() carries the BrowserProperty ids.
    virtual ObservableObject& observable() const = 0;

    // ---- How the listing is shown
    virtual BrowserMode browserMode() const = 0;
    virtual void setBrowserMode(BrowserMode value) = 0;
    virtual BrowserSort browserSort() const = 0;
    virtual void setBrowserSort(BrowserSort value) = 0;
    virtual bool sortReversed() const = 0;
    virtual void setSortReversed(bool value) = 0;
    virtual VisualSearchResultSort visualSearchResultSort() const = 0;
    virtual void setVisualSearchResultSort(VisualSearchResultSort value) = 0;
    virtual bool visualSearchSortReversed() const = 0;
    virtual void setVisualSearchSortReversed(bool value) = 0;
    virtual const std::set<MediaFilter>& mediaFilters() const = 0;
    virtual void setMediaFilters(std::set<MediaFilter> value) = 0;
    // Two-way bindings of the views, each through its setter (follow-up included).
    virtual Property<BrowserMode>& bindableBrowserMode() = 0;
    virtual Property<BrowserSort>& bindableBrowserSort() = 0;
    virtual Property<bool>& bindableSortReversed() = 0;
    virtual Property<VisualSearchResultSort>& bindableVisualSearchResultSort() = 0;
    virtual Property<bool>& bindableVisualSearchSortReversed() = 0;
    // mediaFilters is empty or one of them admits the kind (no filter admits other).
    virtual bool matchesMediaFilters(MediaKind kind) const = 0;
    // The same test for a file known by its path: the listed item's kind, else
    // the kind its name gives.
    virtual bool pathMatchesMediaFilters(const std::string& path) const = 0;
    // The active filters' titles in declared order, joined for display in
    // the current locale ("Images and Audio"); "" without filters.
    virtual std::string activeMediaFilterList() const = 0;
    // The media filter control's title: "All", one title, "Images + Videos",
    // or the count and " Types".
    virtual std::string mediaFilterTitle() const = 0;

    // ---- The viewer in front
    virtual ViewerMode viewerMode() const = 0;
    virtual void setViewerMode(ViewerMode value) = 0;
    virtual std::int64_t browserReturnToken() const = 0;
    virtual void setBrowserReturnToken(std::int64_t value) = 0;
    virtual void incrementBrowserReturnToken() = 0;

    // ---- Viewport memory per folder
    virtual const std::optional<BrowserViewportState>& pendingBrowserRestore() const = 0;
    virtual void setPendingBrowserRestore(std::optional<BrowserViewportState> state) = 0;
    virtual void storeBrowserViewport(BrowserViewportState state) = 0;
    // The current folder's mode and focus, keeping the leading item and
    // offset it has; nothing while the listing is empty.
    virtual void saveBrowserViewport() = 0;
    // A host's settled visible range for the current folder.
    virtual void recordBrowserViewport(std::optional<URL> leadingItemID, std::optional<double> contentOffset) = 0;
    // The folder's state; in another mode, the same without its offset.
    virtual std::optional<BrowserViewportState> savedBrowserViewport(const URL& folder, BrowserMode mode) const = 0;
    virtual void preparePendingBrowserRestore(const URL& folder) = 0;
    // Always clears the pending restore; answers it for that folder and mode only.
    virtual std::optional<BrowserViewportState> takePendingBrowserRestore(const URL& folder, BrowserMode mode) = 0;
    // The remembered focus when the listing still holds it; otherwise the
    // memory loses it (order untouched) and none.
    virtual std::optional<URL> restorableSelection(const URL& folder, const FolderSnapshot& snapshot) = 0;
    // Every remembered folder at or below the canonical path goes (a
    // forgotten folder's presentation).
    virtual void forgetFolderViewports(const std::string& canonicalPath) = 0;

protected:
    BrowserPresentation() = default;
    BrowserPresentation(const BrowserPresentation&) = delete;
    BrowserPresentation& operator=(const BrowserPresentation&) = delete;
    ~BrowserPresentation() = default;
};

}  // namespace tovrin
