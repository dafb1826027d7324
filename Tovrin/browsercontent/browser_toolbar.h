#pragma once
// The browser toolbar's row as plain functions of a snapshot of the state
// and of the search's expansion: which controls it holds for the layout
// tier, which are enabled, their tooltips, the search area's widths and
// whether its field is presented, the search button's tint and tooltip,
// the scopes offered and the visual reference chip.
//
//   BrowserToolbarSnapshot s = browserToolbarSnapshot(models, &watch, linuxFindShortcutText);
//   BrowserToolbarRow row = browserToolbarRow(s, expansion.isExpanded());
//   if (row.searchButton) paint(row.searchButton->tint);      // accent while a search is active
//
// Pure; any thread.

#include "Tovrin/panelayout/app_pane_layout.h"
#include "TovrinInteractionTypes/browser_mode.h"
#include "TovrinInteractionTypes/search_scope.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

struct BrowserToolbarSnapshot {
    bool browsing = true;  // viewerMode is browser
    AppPaneLayoutTier tier = AppPaneLayoutTier::wide;
    bool isDirectoryDestination = true;
    bool isMomentWatchDestination = false;
    bool isLoadingFolder = false;
    BrowserMode browserMode = BrowserMode::table;
    bool hasMultipleSelection = false;
    std::int64_t selectedFileItemCount = 0;  // selectedFileItems: the selection without folders
    bool canMoveToTrash = false;             // for the browser source
    bool isEnrichingMetadata = false;
    std::string metadataEnrichmentStatus;  // empty while not enriching
    SearchScope searchScope = SearchScope::all;
    std::string searchText;
    std::string momentSourceSearchText;
    bool hasVisualSearch = false;                           // a visual search controller exists
    std::optional<std::filesystem::path> visualReference;   // its imageQueryURL
    bool isTranscriptSearchActive = false;                  // searching or finding related
    std::int64_t focusRequest = 0;
    std::int64_t acknowledgedFocusRequest = 0;
    std::string findShortcutText = "Ctrl+F";  // the shown form of Find's shortcut

    friend bool operator==(const BrowserToolbarSnapshot&, const BrowserToolbarSnapshot&) = default;
};

// ---- Derived values

// In the browser at a folder or a Moment Watch.
bool browserSearchAvailable(const BrowserToolbarSnapshot& s);
// The destination's text (the Moment Watch's source text, else the search
// text), trimmed, is not empty; or it is empty, the scope is images and the
// visual search holds a reference.
bool hasActiveSearchCriteria(const BrowserToolbarSnapshot& s);
// Always outside the minimum tier; in it only while expanded.
bool showsSearchField(AppPaneLayoutTier tier, bool expanded);
// 8 while expanded; else 10 wide, 8 compact, 6 minimum.
int browserToolbarRowSpacing(AppPaneLayoutTier tier, bool expanded);
// Every scope in declaration order with a visual search; else all, folder, tags, transcripts.
std::vector<SearchScope> availableSearchScopes(const BrowserToolbarSnapshot& s);
// Scope images with a visual search holding a reference.
bool showsVisualReferenceChip(const BrowserToolbarSnapshot& s);
// The chip's text: the reference's file name.
std::string visualReferenceChipTitle(const BrowserToolbarSnapshot& s);

// The mode picker, the compact Browser mode menu and the sort menu: off
// away from a folder or a Moment Watch, else off while several are selected.
bool browserModeControlEnabled(const BrowserToolbarSnapshot& s);
// "Table", "Grid", "Gallery".
std::string browserModeTitle(BrowserMode mode);

struct BrowserSearchAreaWidths {
    int minimum = 0;
    std::optional<int> maximum;  // none: unbounded
    friend bool operator==(const BrowserSearchAreaWidths&, const BrowserSearchAreaWidths&) = default;
};
// 0...520 while expanded; else 220...220 wide, 110...160 compact, 0...unbounded minimum.
BrowserSearchAreaWidths browserSearchAreaWidths(AppPaneLayoutTier tier, bool expanded);

// ---- The row

// The colour role the search button is drawn in.
enum class BrowserSearchButtonTint { primaryText = 1, accent };
const char* rawValue(BrowserSearchButtonTint tint);

struct BrowserToolbarControl {
    std::string identifier;  // empty: none of its own
    std::string title;       // the accessible label
    std::string tooltip;
    bool enabled = true;
    friend bool operator==(const BrowserToolbarControl&, const BrowserToolbarControl&) = default;
};

// The menus of the filter, sort and folder intelligence slots: the toolbar
// places them, their owner fills them.
enum class BrowserToolbarMenuSlot { wideFilter = 1, wideSort, compactFilter, compactSort, folderIntelligence };
const char* rawValue(BrowserToolbarMenuSlot slot);

enum class BrowserModeControlKind { segmentedPicker = 1, compactMenu };
enum class BrowserEnrichmentIndicator { none = 1, wide, compact };
const char* rawValue(BrowserModeControlKind kind);
const char* rawValue(BrowserEnrichmentIndicator indicator);

struct BrowserToolbarRow {
    int spacing = 10;

    // The leading group: none while the search is expanded.
    struct Leading {
        int spacing = 8;
        BrowserToolbarControl up;
        BrowserToolbarControl refresh;
        BrowserModeControlKind modeControl = BrowserModeControlKind::segmentedPicker;
        BrowserToolbarControl mode;
        std::optional<int> modePickerMaximumWidth;  // 260 wide, 180 compact; none for the menu
        std::vector<BrowserToolbarMenuSlot> filterAndSort;  // the wide pair or the compact pair
        BrowserEnrichmentIndicator enrichment = BrowserEnrichmentIndicator::none;
        std::optional<BrowserToolbarControl> metadataProgress;
        bool folderIntelligence = false;
        std::optional<BrowserToolbarControl> trash;  // with its divider
        friend bool operator==(const Leading&, const Leading&) = default;
    };
    std::optional<Leading> leading;
    // The compact Browser mode menu standing in for the leading group while expanded.
    std::optional<BrowserToolbarControl> expandedModeMenu;

    struct SearchArea {
        bool enabled = true;
        bool presented = true;  // false: no width, invisible, inert, out of the accessibility tree
        BrowserSearchAreaWidths widths;
        std::optional<std::string> prompt;  // none: the scope's own prompt
        bool showsScopeMenu = true;
        std::vector<SearchScope> scopes;
        std::optional<BrowserToolbarControl> chip;  // the visual reference, titled by its file name
        std::optional<bool> transcriptActivity;     // present in the transcripts scope; true while it runs
        friend bool operator==(const SearchArea&, const SearchArea&) = default;
    };
    SearchArea search;

    // The button area, present in the minimum tier or while expanded:
    // Collapse Search while expanded, else the search button and, while a
    // search is active, Clear Search.
    std::optional<BrowserToolbarControl> collapseSearch;
    std::optional<BrowserToolbarControl> searchButton;
    BrowserSearchButtonTint searchButtonTint = BrowserSearchButtonTint::primaryText;
    std::optional<BrowserToolbarControl> clearSearch;

    friend bool operator==(const BrowserToolbarRow&, const BrowserToolbarRow&) = default;
};

// The search button's tooltip: the active-search text, else "Search
// sources (Ctrl+F)" for a Moment Watch, else the scope's prompt with the
// shortcut.
std::string browserSearchButtonTooltip(const BrowserToolbarSnapshot& s);

BrowserToolbarRow browserToolbarRow(const BrowserToolbarSnapshot& s, bool searchExpanded);

}  // namespace tovrin
