#pragma once
// The browser toolbar's filter, sort and folder intelligence menus as plain
// models of one snapshot of the state: the label, help, accessibility label
// and value, enabled flag and the items with their checks, and what
// choosing an item writes.
//
//   BrowserMenusSnapshot s = browserMenusSnapshot(models, &watch);
//   BrowserMenuModel sort = browserMenuModel(s, BrowserMenu::sort);   // sort.help == "Sort (Name · A → Z)"
//   if (auto write = browserMenuItemWrite(s, BrowserMenu::filter, "videos")) performBrowserMenuWrite(models, *write);
//
// The snapshot is a value; every function here is pure and runs on any thread.

#include "Tovrin/browser/browser_vocabulary.h"
#include "TovrinInteractionTypes/browser_sort.h"
#include "TovrinInteractionTypes/media_filter.h"
#include "TovrinInteractionTypes/search_scope.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

struct BrowserMenusSnapshot {
    std::set<MediaFilter> mediaFilters;
    BrowserSort browserSort = BrowserSort::name;
    bool sortReversed = false;
    VisualSearchResultSort visualSearchResultSort = VisualSearchResultSort::similarity;
    bool visualSearchSortReversed = false;
    SearchScope searchScope = SearchScope::folder;
    // The visual search controller's hasCompletedQuery; none without a controller.
    std::optional<bool> visualSearchCompletedQuery;
    bool isDirectoryDestination = true;
    bool isMomentWatchDestination = false;
    bool hasMultipleSelection = false;
    bool isRestoringFolderIntelligence = false;
    bool hasImageEmbeddings = true;
    bool isCurrentFolderTranscriptionEnabled = false;
    bool isCurrentFolderVisualSearchEnabled = false;
    std::filesystem::path currentFolder;
    std::optional<std::filesystem::path> pendingTranscriptionEnableDirectory;
    std::optional<std::filesystem::path> pendingVisualSearchEnableDirectory;

    friend bool operator==(const BrowserMenusSnapshot&, const BrowserMenusSnapshot&) = default;
};

// The four forms of the two menus and the folder intelligence menu.
enum class BrowserMenu { filter = 1, compactFilter, sort, compactSort, folderIntelligence };
const char* rawValue(BrowserMenu menu);  // "filter", "compact-filter", "sort", "compact-sort", "folder-intelligence"
std::optional<BrowserMenu> browserMenuFromRaw(std::string_view raw);
// Every menu, in the order above.
const std::vector<BrowserMenu>& allBrowserMenus();

// ---- Titles

// The images scope with a controller whose query has completed; a first
// query still running keeps the folder orderings.
bool usesVisualSearchOrdering(const BrowserMenusSnapshot& s);
// The Moment Watch's titles for a Moment Watch destination, else the folder's.
std::string sortTitle(const BrowserMenusSnapshot& s, BrowserSort sort);
SortDirectionLabels sortDirectionLabels(const BrowserMenusSnapshot& s, BrowserSort sort);
std::string visualSortTitle(VisualSearchResultSort sort);
// The label of the current direction of the ordering in use.
std::string currentDirectionLabel(const BrowserMenusSnapshot& s);
std::string currentSortTitle(const BrowserMenusSnapshot& s);
// Title, " · ", direction label ("Name · A → Z").
std::string sortSummary(const BrowserMenusSnapshot& s);

// ---- Models

struct BrowserMenuItem {
    std::string id;     // stable within its menu: "all", "videos", "key.name", "direction.reverse", "transcription"
    std::string title;
    std::string symbol;  // shown beside the title; empty: none
    bool checkable = false;
    bool checked = false;
    bool enabled = true;
    friend bool operator==(const BrowserMenuItem&, const BrowserMenuItem&) = default;
};

// A run of items between dividers; an exclusive one has exactly one checked item.
struct BrowserMenuSection {
    bool exclusive = false;
    std::vector<BrowserMenuItem> items;
    friend bool operator==(const BrowserMenuSection&, const BrowserMenuSection&) = default;
};

enum class BrowserMenuLabelTint { primaryText = 1, accent };
const char* rawValue(BrowserMenuLabelTint tint);

struct BrowserMenuModel {
    BrowserMenu menu = BrowserMenu::filter;
    std::string identifier;
    std::string labelText;    // the wide forms; empty for a symbol label
    std::string labelSymbol;  // the compact forms and the intelligence menu
    BrowserMenuLabelTint labelTint = BrowserMenuLabelTint::primaryText;
    std::string help;
    std::string accessibilityLabel;
    std::optional<std::string> accessibilityValue;  // none: the form sets none
    bool enabled = true;
    std::vector<BrowserMenuSection> sections;
    friend bool operator==(const BrowserMenuModel&, const BrowserMenuModel&) = default;
};

BrowserMenuModel browserMenuModel(const BrowserMenusSnapshot& s, BrowserMenu menu);
// The item whose id, or else whose title, is `key`; null when none.
const BrowserMenuItem* findBrowserMenuItem(const BrowserMenuModel& model, std::string_view key);

// ---- Choices

// What choosing an item does: one assignment of a state property, or one
// folder intelligence operation on the current folder.
struct BrowserMenuWrite {
    enum class Kind {
        mediaFilters = 1,
        browserSort,
        sortReversed,
        visualSearchResultSort,
        visualSearchSortReversed,
        toggleFolderTranscription,
        toggleFolderVisualSearch,
    };
    Kind kind = Kind::mediaFilters;
    std::set<MediaFilter> mediaFilters;
    BrowserSort browserSort = BrowserSort::name;
    VisualSearchResultSort visualSearchResultSort = VisualSearchResultSort::similarity;
    bool reversed = false;
    std::filesystem::path folder;
    friend bool operator==(const BrowserMenuWrite&, const BrowserMenuWrite&) = default;
};
const char* rawValue(BrowserMenuWrite::Kind kind);

// The write of the item with this id (not a title), or none: an unknown id,
// or an intelligence item whose operation would do nothing (a destination
// that is not a folder; Visual Search without the image-embedding service).
// The caller checks that the menu and item are enabled.
std::optional<BrowserMenuWrite> browserMenuItemWrite(const BrowserMenusSnapshot& s, BrowserMenu menu, std::string_view id);

// The snapshot after the state has carried out the write: the property
// assigned; a folder intelligence kind that is on turned off, one that is
// off recorded as awaiting confirmation (its check stays off).
BrowserMenusSnapshot applyBrowserMenuWrite(BrowserMenusSnapshot s, const BrowserMenuWrite& write);

}  // namespace tovrin
