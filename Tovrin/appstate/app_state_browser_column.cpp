// The browser column's own operations on the state.
#include "Tovrin/appstate/app_state.h"

namespace tovrin {

QFuture<void> AppState::restoreFolderAccess() { return chooseFolder(); }

void AppState::selectAllFilteredItems() {
    const std::vector<FileItem>& items = filteredItems();
    std::set<URL> ids;
    for (const FileItem& item : items) ids.insert(item.id);
    applyBrowserSelection(std::move(ids), items.empty() ? std::nullopt : std::optional<URL>(items.front().id));
}

}  // namespace tovrin
