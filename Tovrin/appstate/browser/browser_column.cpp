// The browser column's own operations on the state.
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_internals.h"

namespace tovrin {

QFuture<void> BrowserState::restoreFolderAccess() { return m_links.chooseFolder(); }

void BrowserState::selectAllFilteredItems() {
    const std::vector<FileItem>& items = filteredItems();
    std::set<URL> ids;
    for (const FileItem& item : items) ids.insert(item.id);
    // The set sorts the ids, so the focus comes from the list instead: items shown as c, a, b
    // focus c. An empty list gives an empty set and no focus.
    BrowserSelectionSteps{*this}.applyBrowserSelection(
        std::move(ids), items.empty() ? std::nullopt : std::optional<URL>(items.front().id));
}

}  // namespace tovrin
