#pragma once
// The item context menu of the browser hosts as plain data: ordered entries
// with their titles, identifiers, states, submenu and the action each runs
// on the item it was built for (carried as the item's key). The widgets turn
// it into a QMenu; the coordinator builds it and runs its actions.
//
//   auto menu = coordinator.contextMenu(row);       // none on the background
//   for (const auto& entry : menu->entries) ...     // title, action, itemKey
//   coordinator.performMenuAction(*entry.action, entry.itemKey);
//
// Pure values; any thread.

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace tovrin {

enum class BrowserItemMenuAction {
    open = 1,
    showInFileManager,
    tags,
    removeFileTags,
    removeFileTagsAndMoments,
    rename,
    move,
    transcribeOnce,
    toggleAutomaticTranscription,
    findSimilarImages,
    moveToTrash,
    toggleFavorite,
    toggleTranscription,
    toggleVisualSearch,
    copyPath,
};

// "contextMenuOpen", "contextMenuShowInFinder", ... "contextMenuCopyPath".
const char* browserItemMenuActionName(BrowserItemMenuAction action);

struct BrowserItemMenuEntry {
    bool separator = false;
    std::string title;
    std::string identifier;  // the automation identifier; empty for none
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    std::optional<BrowserItemMenuAction> action;
    QString itemKey;  // the item the entry acts on; empty on separators and the submenu's parent
    std::vector<BrowserItemMenuEntry> submenu;
    std::string submenuTitle;

    static BrowserItemMenuEntry makeSeparator() {
        BrowserItemMenuEntry entry;
        entry.separator = true;
        return entry;
    }
};

struct BrowserItemMenu {
    std::vector<BrowserItemMenuEntry> entries;
};

}  // namespace tovrin
