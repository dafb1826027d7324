#pragma once
// What the browser's readers see of its selection: the selected ids, the
// focused item and the anchor, the items they name, and the clicks, keys and
// hosts that change them. The browser area (BrowserState) holds it; a view
// reaches this through AppStateAreas::browserSelection() and includes only
// this header (and browser_property.h for the ids it binds to).
//
//   BrowserSelection& selection = areas.browserSelection();
//   selection.updateBrowserSelection(clicked, ordered, modifiers);
//   const auto files = selection.selectedFileItems();

#include "Tovrin/appstate/values/selection_modifiers.h"
#include "Tovrin/files/file_item.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

namespace tovrin {

class BrowserState;
class ObservableObject;

class BrowserSelection {
public:
    using URL = std::filesystem::path;

    explicit BrowserSelection(BrowserState& browser) : m_browser(browser) {}
    BrowserSelection(const BrowserSelection&) = delete;
    BrowserSelection& operator=(const BrowserSelection&) = delete;

    // The browser area as observed: its changed() carries the BrowserProperty ids.
    ObservableObject& observable() const;

    const std::optional<URL>& selectedItemID() const;
    void setSelectedItemID(std::optional<URL> value);
    const std::set<URL>& selectedItemIDs() const;
    void setSelectedItemIDs(std::set<URL> value);
    const std::optional<URL>& browserSelectionAnchorID() const;
    // The anchor goes when it is one of the ids.
    void dropSelectionAnchor(const std::set<URL>& ids);
    bool isApplyingBrowserSelectionState() const;
    // The filtered items whose id is selected, in their order; none for a
    // Moment Watch destination.
    std::vector<FileItem> selectedItems();
    // The viewer's detached item while a viewer shows one; else the listed
    // item in focus (also when the filters hide it); none for a Moment Watch.
    std::optional<FileItem> selectedItem() const;
    // selectedItems without directories, and how many directories it holds.
    std::vector<FileItem> selectedFileItems();
    std::int64_t selectedFolderCount();
    // The sizes of selectedItems added up; none when it is empty or any
    // member (a directory too) has no size.
    std::optional<std::int64_t> selectedItemsTotalSize();
    // More than one thing selected in the current mode: Moments, transcript
    // matches after a completed transcript query, else browser items.
    bool hasMultipleSelection() const;
    // One item, or nothing, becomes the whole selection, focus and anchor.
    void selectSingleItem(const std::optional<FileItem>& item);
    // A click: Ctrl toggles (with Shift too), Shift extends, else plain;
    // the sticky reducer's result restricted to ordered, written as one unit.
    void updateBrowserSelection(const FileItem& clicked, const std::vector<URL>& ordered, SelectionModifiers modifiers);
    // A native view's selection, restricted to the filtered items; the focus
    // is the focused item when visible, else the first selected id in the
    // filtered order; the anchor follows the focus.
    void applyHostSelection(const std::set<URL>& ids, const std::optional<FileItem>& focused);
    // An arrow-key move: a multi-selection stays (restricted to the visible
    // items), else the item alone; focus and anchor on it. Nothing for an
    // item that is not visible.
    void focusBrowserItem(const FileItem& item);
    // Select All: every filtered item selected as one unit, the first one
    // focused and the anchor; none selected while nothing is listed.
    void selectAllFilteredItems();
    // selectedItems when any, else the focused item alone, else nothing.
    std::vector<FileItem> selectedOrFocusedItems();
    // Those of selectedOrFocusedItems that are video or audio files, in order.
    std::vector<FileItem> selectedTranscribableItems();
    // After items left the listing: the shown item now at index (the last
    // one past the end; the first when the removed item was not shown)
    // becomes selectedItemID through its setter; an empty list clears it.
    void selectItemAfterRemoval(std::size_t index, bool notShown);
    // Outside a viewer and while no background search is pending, the
    // selection keeps only filtered items: the set, the anchor and the
    // focused item (a vanished focus passes to the first selected item left,
    // in filtered order).
    void reconcileBrowserSelection();

private:
    BrowserState& m_browser;
};

}  // namespace tovrin
