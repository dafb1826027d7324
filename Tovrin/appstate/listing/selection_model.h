#pragma once
// The browser's selection as the views and the areas above read it: the
// selected ids, the focused item and the anchor a Shift-click extends from.
// The browser area holds it for now; a view takes a SelectionModel& and
// includes this header only. What needs the items in their shown order
// (the selected items, clicks, Select All) is the browser's items
// (browser/browser_items.h).
//
//   if (selection.selectedItemIDs().contains(item.url)) { ... }
//   binder.bind(this, selection.observable(), {SelectionProperty::selectedItemIDs}, [&] { refresh(); });

#include "Tovrin/observation/observable.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <set>

namespace tovrin {

// The ids of these properties in the changed() of observable(): the browser
// area's own numbers, which tools print.
struct SelectionProperty {
    enum Id : PropertyId {
        selectedItemID = 6002,
        selectedItemIDs,
    };
};

class SelectionModel {
public:
    using URL = std::filesystem::path;

    // The object whose changed() carries the SelectionProperty ids.
    virtual ObservableObject& observable() const = 0;

    // The focused item; a focus outside the set replaces it, none empties it
    // (unless the selection is being written whole).
    virtual const std::optional<URL>& selectedItemID() const = 0;
    virtual void setSelectedItemID(std::optional<URL> value) = 0;
    virtual const std::set<URL>& selectedItemIDs() const = 0;
    virtual void setSelectedItemIDs(std::set<URL> value) = 0;
    // In place, one change.
    virtual void editSelectedItemIDs(const std::function<void(std::set<URL>&)>& edit) = 0;
    virtual const std::optional<URL>& browserSelectionAnchorID() const = 0;
    // The anchor goes when it is one of the ids.
    virtual void dropSelectionAnchor(const std::set<URL>& ids) = 0;
    virtual bool isApplyingBrowserSelectionState() const = 0;

protected:
    SelectionModel() = default;
    SelectionModel(const SelectionModel&) = delete;
    SelectionModel& operator=(const SelectionModel&) = delete;
    ~SelectionModel() = default;
};

}  // namespace tovrin
