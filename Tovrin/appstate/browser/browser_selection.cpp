// The browser selection's rules (clicks with modifiers, a native view's
// selection, arrow-key moves), each written as one unit, and the moves between
// the current folder and the folders that enclose it; and BrowserSelection,
// the selection's interface for the area's readers.
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_internals.h"

#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/composition/merge_selection.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/files/standardized_path.h"

#include <algorithm>

namespace tovrin {

// Turns clicks, a native view's selection and arrow-key moves into one selection made of a set of
// ids, a focus and an anchor, and opens folders other than the current one. The three selection
// rules first cut their result down to the items on show, then hand it to writeBrowserSelection,
// which stores the three parts as a unit. Readers get the selected items from there, falling back
// to the focused one. BrowserSelection holds nothing but a reference to the area and passes its
// calls on, so both share the same state.
QFuture<void> BrowserState::openFolder(const URL& url) {
    // While a Moment Watch is the destination nothing is loaded, whatever the url; the caller gets
    // a future that is already finished.
    if (m_locations.isMomentWatchDestination()) return QtFuture::makeReadyFuture();
    // Both sides are standardized first, so another spelling of the current folder does not load
    // it again.
    if (standardizedPath(url.native()) == standardizedPath(m_locations.currentFolder().native()))
        return QtFuture::makeReadyFuture();
    // The outcome is dropped: the future tells when the load has ended, not whether it succeeded.
    return thenOn(loadFolder(url, FolderLoadOptions{}, {}), this, [](FolderLoadOutcome) {});
}

// The reducer works on a copy of the area's set, anchor and focus, and its result is then cut down
// to ordered. With ordered a, b, c and a, z selected, a Ctrl click on c gives a, c, z; z is not in
// ordered, so a, c is stored.
void BrowserState::updateBrowserSelection(const FileItem& clicked, const std::vector<URL>& ordered,
                                      SelectionModifiers modifiers) {
    using Reducer = StickySelectionReducer;
    // The modifiers are put back into Qt's flags so that selectionGesture alone decides what a
    // combination means.
    Qt::KeyboardModifiers keys;
    keys.setFlag(Qt::ControlModifier, modifiers.ctrl);
    keys.setFlag(Qt::ShiftModifier, modifiers.shift);
    const Reducer::Gesture gesture = selectionGesture(keys);
    Reducer::State<URL> state{m_selectedItemIDs.get(), m_browserSelectionAnchorID, m_selectedItemID.get()};
    state = Reducer::reduce(clicked.id, ordered, std::move(state), gesture);

    // A focus or anchor outside ordered becomes none; no other item takes its place, unlike in
    // applyHostSelection.
    const auto listed = [&](const std::optional<URL>& id) {
        return id && std::find(ordered.begin(), ordered.end(), *id) != ordered.end() ? id : std::nullopt;
    };
    std::set<URL> selection;
    for (const URL& id : ordered)
        if (state.selected.contains(id)) selection.insert(id);
    BrowserSelectionSteps{*this}.writeBrowserSelection(std::move(selection), listed(state.focus), listed(state.anchor));
}

// One pass over the filtered items finds both set and focus. With b, a, c listed, ids a, b, x and
// no focused item, the selection is a, b and the focus is b: first in the list, though a sorts
// first in the set. The unlisted x is dropped.
void BrowserState::applyHostSelection(const std::set<URL>& ids, const std::optional<FileItem>& focused) {
    std::set<URL> selection;
    std::optional<URL> firstSelected;
    bool focusVisible = false;
    // The filtered order, not the set's, picks the focus when the view names none.
    for (const FileItem& item : filteredItems()) {
        if (ids.contains(item.id)) {
            selection.insert(item.id);
            if (!firstSelected) firstSelected = item.id;
        }
        // Tests that the item is listed, not that it is among ids, so the focus may rest on an
        // item that is not selected.
        if (focused && item.id == focused->id) focusVisible = true;
    }
    const std::optional<URL> focus = focusVisible ? std::optional<URL>(focused->id) : firstSelected;
    BrowserSelectionSteps{*this}.writeBrowserSelection(std::move(selection), focus, focus);
}

void BrowserState::focusBrowserItem(const FileItem& item) {
    const std::vector<FileItem>& visible = filteredItems();
    if (std::none_of(visible.begin(), visible.end(), [&](const FileItem& listed) { return listed.id == item.id; }))
        return;
    std::set<URL> selection;
    // A group stays even when the item is outside it: with a, b selected, a move to c keeps a, b
    // and focuses c. The size is taken before hidden ids are dropped, so a and a hidden z leave a
    // alone selected, still with the focus on c.
    if (m_selectedItemIDs.get().size() > 1) {
        for (const FileItem& listed : visible)
            if (m_selectedItemIDs.get().contains(listed.id)) selection.insert(listed.id);
    } else {
        selection.insert(item.id);
    }
    BrowserSelectionSteps{*this}.writeBrowserSelection(std::move(selection), item.id, item.id);
}

void BrowserSelectionSteps::writeBrowserSelection(std::set<URL> ids, std::optional<URL> focus,
                                                  std::optional<URL> anchor) {
    // Up during all three writes, so code that the setters run can tell from
    // isApplyingBrowserSelectionState that the parts may not match yet.
    browser.m_isApplyingBrowserSelectionState = true;
    // An equal set is not written again; the focus below goes through its setter either way.
    if (ids != browser.m_selectedItemIDs.get()) browser.setSelectedItemIDs(std::move(ids));
    browser.setSelectedItemID(std::move(focus));
    // Written last and directly, so this anchor stands whatever the setters' follow-ups did to it.
    browser.m_browserSelectionAnchorID = std::move(anchor);
    browser.m_isApplyingBrowserSelectionState = false;
}

std::vector<FileItem> BrowserState::selectedOrFocusedItems() {
    std::vector<FileItem> selected = selectedItems();
    if (!selected.empty()) return selected;
    if (auto focused = selectedItem()) return {std::move(*focused)};
    return {};
}

std::vector<FileItem> BrowserState::selectedTranscribableItems() {
    std::vector<FileItem> out;
    // The loop runs over a list made for this call, so moving items out of it leaves the area's
    // own items whole.
    for (FileItem& item : selectedOrFocusedItems())
        if (!item.isDirectory && (item.mediaKind == MediaKind::video || item.mediaKind == MediaKind::audio))
            out.push_back(std::move(item));
    return out;
}

// ---- BrowserSelection: each member forwards to the area's of the same name.

ObservableObject& BrowserSelection::observable() const { return m_browser; }

const std::optional<BrowserSelection::URL>& BrowserSelection::selectedItemID() const {
    return m_browser.selectedItemID();
}

void BrowserSelection::setSelectedItemID(std::optional<URL> value) { m_browser.setSelectedItemID(std::move(value)); }

const std::set<BrowserSelection::URL>& BrowserSelection::selectedItemIDs() const { return m_browser.selectedItemIDs(); }

void BrowserSelection::setSelectedItemIDs(std::set<URL> value) { m_browser.setSelectedItemIDs(std::move(value)); }

const std::optional<BrowserSelection::URL>& BrowserSelection::browserSelectionAnchorID() const {
    return m_browser.browserSelectionAnchorID();
}

void BrowserSelection::dropSelectionAnchor(const std::set<URL>& ids) { m_browser.dropSelectionAnchor(ids); }

bool BrowserSelection::isApplyingBrowserSelectionState() const { return m_browser.isApplyingBrowserSelectionState(); }

std::vector<FileItem> BrowserSelection::selectedItems() { return m_browser.selectedItems(); }

std::optional<FileItem> BrowserSelection::selectedItem() const { return m_browser.selectedItem(); }

std::vector<FileItem> BrowserSelection::selectedFileItems() { return m_browser.selectedFileItems(); }

std::int64_t BrowserSelection::selectedFolderCount() { return m_browser.selectedFolderCount(); }

std::optional<std::int64_t> BrowserSelection::selectedItemsTotalSize() { return m_browser.selectedItemsTotalSize(); }

bool BrowserSelection::hasMultipleSelection() const { return m_browser.hasMultipleSelection(); }

void BrowserSelection::selectSingleItem(const std::optional<FileItem>& item) { m_browser.selectSingleItem(item); }

void BrowserSelection::updateBrowserSelection(const FileItem& clicked, const std::vector<URL>& ordered,
                                              SelectionModifiers modifiers) {
    m_browser.updateBrowserSelection(clicked, ordered, modifiers);
}

void BrowserSelection::applyHostSelection(const std::set<URL>& ids, const std::optional<FileItem>& focused) {
    m_browser.applyHostSelection(ids, focused);
}

void BrowserSelection::focusBrowserItem(const FileItem& item) { m_browser.focusBrowserItem(item); }

void BrowserSelection::selectAllFilteredItems() { m_browser.selectAllFilteredItems(); }

std::vector<FileItem> BrowserSelection::selectedOrFocusedItems() { return m_browser.selectedOrFocusedItems(); }

std::vector<FileItem> BrowserSelection::selectedTranscribableItems() { return m_browser.selectedTranscribableItems(); }

// With a, b, c listed and b removed from index 1, c now stands there and is selected. Had c gone
// from index 2, the index would be past the end and b, now last, would be taken.
void BrowserSelection::selectItemAfterRemoval(std::size_t index, bool notShown) {
    m_browser.selectItemAfterRemoval(index, notShown);
}

// A change of media filters already runs this in the area, after the filtered items are
// invalidated.
void BrowserSelection::reconcileBrowserSelection() { m_browser.reconcileBrowserSelection(); }

}  // namespace tovrin
