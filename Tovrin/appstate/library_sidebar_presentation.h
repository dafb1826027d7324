#pragma once
// What the library sidebar shows of the application state, decided without
// widgets: its five sections (order, presence, titles, identifiers and
// expansion flags), the summaries under the current folder and watch, and
// the texts, looks and menus of monitored folders and favourites.
//
//   for (LibrarySidebarSection section : LibrarySidebar::presentSections(state)) ...
//   LibrarySidebar::folderSummaryText(40, 3);       // "3 of 40 items shown"
//   LibrarySidebar::favoriteMenu(state, favorite);  // header items, then Remove and Open in File Manager
//
// Pure functions of what they are given; the AppStateAreas readers run on the
// main thread.

#include "Tovrin/browser/sidebar_location.h"
#include "Tovrin/momentwatch/engine/moment_watch_query_engine.h"

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QFuture>

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovrin {

class AppStateAreas;

enum class LibrarySidebarSection { momentWatches = 1, monitored, favorites, current, locations };

// One item of a sidebar context menu; a separator has no title.
struct LibrarySidebarMenuItem {
    enum class Action {
        separator = 1,
        open,               // "Open in Tovrin"
        openInFileManager,  // "Open in File Manager"
        manageIntelligence, // "Manage Folder Intelligence…"
        addFavorite,        // "Add “name” to Favorites" (the current folder)
        isFavorite,         // "“name” Is in Favorites", never enabled
        removeFavorite,     // "Remove from Favorites"
    };
    Action action = Action::separator;
    std::string title;
    bool enabled = true;
    friend bool operator==(const LibrarySidebarMenuItem&, const LibrarySidebarMenuItem&) = default;
};

// A monitored folder's row.
struct LibrarySidebarMonitoredRow {
    std::string name;  // the last path component, else the whole path
    bool available = true;
    std::string symbol;  // "folder", or "folder.badge.questionmark" while unavailable
    std::string help;
    std::string accessibilityLabel;
    std::string identifier;  // from the name, so two folders of one name share it
    friend bool operator==(const LibrarySidebarMonitoredRow&, const LibrarySidebarMonitoredRow&) = default;
};

// A favourite's row: a drop target button while available, a dimmed row
// that does nothing when clicked while not.
struct LibrarySidebarFavoriteRow {
    bool available = true;
    std::string help;  // only while unavailable
    std::string accessibilityLabel;
    std::string identifier;
    friend bool operator==(const LibrarySidebarFavoriteRow&, const LibrarySidebarFavoriteRow&) = default;
};

namespace LibrarySidebar {

inline constexpr const char* kHeaderTitle = "Library";
inline constexpr const char* kNotAvailableText = "Not currently available";
inline constexpr const char* kCurrentFolderLabel = "Current Folder";
inline constexpr const char* kFolderPathHelp = "Current folder. Click to go to an enclosing folder";
inline constexpr const char* kReorderFailureTitle = "Moment Watch Order Not Saved";
inline constexpr const char* kReorderFailureMessage = "Tovrin could not save the new Moment Watch order.";
inline constexpr const char* kReorderFailureRecovery = "Try reordering the Moment Watches again.";

// The sidebar's new order of every supported watch: stored, then published
// as orderedIDs. A list that misses, repeats or names an unknown watch, or a
// failed write, keeps the order, is reported (TVR-WAT-0002) and sets
// lastErrorMessage.
QFuture<void> reorderMomentWatches(AppStateAreas& state, std::vector<Uuid> ids);

// All five in list order.
const std::vector<LibrarySidebarSection>& allSections();
// The header title: the Current section reads "Current Moment Watch" while a
// watch is the destination (even before its state is loaded).
std::string title(LibrarySidebarSection section, bool momentWatchDestination);
// "Moment Watches", "Monitored", "Favorites", "Current", "Locations".
std::string identifierName(LibrarySidebarSection section);
// Its "preferences.library.sections.<name>.expanded.v1" key.
std::string expansionKey(LibrarySidebarSection section);

// The sections shown, in order: Monitored only with monitored folders,
// Locations only with mounted locations, the others always.
std::vector<LibrarySidebarSection> presentSections(const AppStateAreas& state);
bool isExpanded(const AppStateAreas& state, LibrarySidebarSection section);
// Through the state's persisting setter.
void setExpanded(AppStateAreas& state, LibrarySidebarSection section, bool expanded);

// "1 item", n + " items" while every item shows, else k + " of " + n + " items shown".
std::string folderSummaryText(std::size_t total, std::size_t shown);
// "Calculating Moments…" without a summary, "1 Moment", else n + " Moments".
std::string momentCountText(const std::optional<MomentWatchExactSummary>& summary);
// "Return to " + the folder's display name.
std::string returnToFolderHelp(const std::filesystem::path& folder);

LibrarySidebarMonitoredRow monitoredRow(const MonitoredDirectoryLocation& location);
// "Open in Tovrin", "Open in File Manager" and a separator while available;
// always "Manage Folder Intelligence…".
std::vector<LibrarySidebarMenuItem> monitoredMenu(const MonitoredDirectoryLocation& location);

// Unavailable exactly when unavailablePaths holds the standardized path.
LibrarySidebarFavoriteRow favoriteRow(const FavoriteLocation& favorite, const std::set<std::string>& unavailablePaths);
// While a folder is the destination: "Add “name” to Favorites", or the
// disabled "“name” Is in Favorites", then a separator; nothing while a watch is.
std::vector<LibrarySidebarMenuItem> favoritesHeaderMenu(const AppStateAreas& state);
// The header items, then "Remove from Favorites", then (available only)
// "Open in File Manager".
std::vector<LibrarySidebarMenuItem> favoriteMenu(const AppStateAreas& state, const FavoriteLocation& favorite);

}  // namespace LibrarySidebar

}  // namespace tovrin
