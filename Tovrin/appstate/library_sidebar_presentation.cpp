/*
 * Turns the application state into plain values a sidebar can draw: which sections appear, their
 * titles and keys, and the rows and menus of folders. One ordered list of sections drives
 * presence, and parallel switches map a section to its title, preference key and window flag, so a
 * new section must be added to the list and to each switch. Rows and menus derive from the same
 * availability test, and a favourite's menu builds on the header's menu. Apart from the fixed
 * section list nothing is kept between calls, and only setExpanded writes to the state.
 */
#include "Tovrin/appstate/library_sidebar_presentation.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/appstate/values/app_state_preferences.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/files/folder_path_chain.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/momentwatch/results/moment_watch_sidebar_presentation.h"
#include "TovrinInteractionTypes/interaction_id.h"

namespace tovrin::LibrarySidebar {

namespace {

using Section = LibrarySidebarSection;
using Item = LibrarySidebarMenuItem;

// A monitored folder or favourite is named by its last component, or by
// its whole path where that is empty.
std::string lastComponentOrPath(const std::filesystem::path& url) {
    // filename() is empty for a root or a trailing slash: "/data/photos" gives "photos", while "/"
    // and "/data/photos/" come back whole.
    const std::string last = url.filename().string();
    return last.empty() ? url.string() : last;
}

}  // namespace

const std::vector<Section>& allSections() {
    // Built on the first call and never changed, so the returned reference stays valid. The order
    // here is the order on screen, because presentSections walks this list.
    static const std::vector<Section> sections{Section::momentWatches, Section::monitored, Section::favorites,
                                               Section::current, Section::locations};
    return sections;
}

std::string title(Section section, bool momentWatchDestination) {
    switch (section) {
    case Section::momentWatches: return "Moment Watches";
    case Section::monitored: return "Monitored";
    case Section::favorites: return "Favorites";
    case Section::current: return momentWatchDestination ? "Current Moment Watch" : "Current Folder";
    case Section::locations: return "Locations";
    }
    // Reached only by a value outside the enumeration, which gets an empty title.
    return {};
}

std::string identifierName(Section section) {
    // The Current section needs a fixed name because its title varies with the destination; for
    // the other sections the false passed to title() makes no difference.
    return section == Section::current ? "Current" : title(section, false);
}

std::string expansionKey(Section section) {
    switch (section) {
    case Section::momentWatches: return kLibraryMomentWatchesExpandedKey;
    case Section::monitored: return kLibraryMonitoredExpandedKey;
    case Section::favorites: return kLibraryFavoritesExpandedKey;
    case Section::current: return kLibraryCurrentExpandedKey;
    case Section::locations: return kLibraryLocationsExpandedKey;
    }
    return {};
}

std::vector<Section> presentSections(const AppStateAreas& state) {
    std::vector<Section> shown;
    for (Section section : allSections()) {
        // Favorites has no such test and stays when empty: with no monitored folders and no
        // mounted locations the result is Moment Watches, Favorites, Current.
        if (section == Section::monitored && state.locationsPlaces().monitoredDirectories().empty()) continue;
        if (section == Section::locations && state.locationsPlaces().mountedLocations().empty()) continue;
        shown.push_back(section);
    }
    return shown;
}

bool isExpanded(const AppStateAreas& state, Section section) {
    switch (section) {
    case Section::momentWatches: return state.window().isMomentWatchesLibrarySectionExpanded();
    case Section::monitored: return state.window().isMonitoredLibrarySectionExpanded();
    case Section::favorites: return state.window().isFavoritesLibrarySectionExpanded();
    case Section::current: return state.window().isCurrentLibrarySectionExpanded();
    case Section::locations: return state.window().isLocationsLibrarySectionExpanded();
    }
    // A value outside the enumeration reads as expanded, while setExpanded ignores it.
    return true;
}

void setExpanded(AppStateAreas& state, Section section, bool expanded) {
    switch (section) {
    case Section::momentWatches: return state.window().setMomentWatchesLibrarySectionExpanded(expanded);
    case Section::monitored: return state.window().setMonitoredLibrarySectionExpanded(expanded);
    case Section::favorites: return state.window().setFavoritesLibrarySectionExpanded(expanded);
    case Section::current: return state.window().setCurrentLibrarySectionExpanded(expanded);
    case Section::locations: return state.window().setLocationsLibrarySectionExpanded(expanded);
    }
}

std::string folderSummaryText(std::size_t total, std::size_t shown) {
    // Equality is tested first, so an empty folder reads "0 items" and not "0 of 0". The singular
    // needs a total of 1 that is shown; with total 1 and shown 0 the text is "0 of 1 items shown".
    if (shown == total) return total == 1 ? "1 item" : std::to_string(total) + " items";
    return std::to_string(shown) + " of " + std::to_string(total) + " items shown";
}

std::string momentCountText(const std::optional<MomentWatchExactSummary>& summary) {
    // The tovrin:: qualifier is needed, since the plain name would find this function and hide the
    // one taking a count. A summary of zero moments still goes to that function; only a missing
    // summary gives the waiting text.
    return summary ? tovrin::momentCountText(summary->momentCount) : "Calculating Moments\u2026";
}

std::string returnToFolderHelp(const std::filesystem::path& folder) {
    return "Return to " + FolderPathChain::displayName(folder);
}

LibrarySidebarMonitoredRow monitoredRow(const MonitoredDirectoryLocation& location) {
    LibrarySidebarMonitoredRow row;
    row.name = lastComponentOrPath(location.url);
    // Every availability value other than available counts as unavailable. The symbol, help and
    // label below read this flag and the name, so both must be set first.
    row.available = location.availability == LibraryDirectoryAvailability::available;
    row.symbol = row.available ? "folder" : "folder.badge.questionmark";
    row.help = row.available ? "Open " + location.url.string() + " in Tovrin"
                             : "This monitored folder is unavailable; open Intelligence settings to reconnect it";
    row.accessibilityLabel = "Monitored folder, " + row.name + (row.available ? "" : ", not currently available");
    row.identifier = InteractionID::Location::monitoredDirectory(row.name);
    return row;
}

std::vector<Item> monitoredMenu(const MonitoredDirectoryLocation& location) {
    std::vector<Item> menu;
    // The separator is added together with the open items, so an unavailable folder's menu holds
    // just the manage item and does not begin with a separator.
    if (location.availability == LibraryDirectoryAvailability::available) {
        menu.push_back({Item::Action::open, "Open in Tovrin"});
        menu.push_back({Item::Action::openInFileManager, "Open in File Manager"});
        menu.push_back({Item::Action::separator, {}});
    }
    menu.push_back({Item::Action::manageIntelligence, "Manage Folder Intelligence\u2026"});
    return menu;
}

LibrarySidebarFavoriteRow favoriteRow(const FavoriteLocation& favorite, const std::set<std::string>& unavailablePaths) {
    LibrarySidebarFavoriteRow row;
    // The set is searched by exact text, so its entries must be standardized the same way; an
    // entry in another spelling would not match and the favourite would look available.
    row.available = !unavailablePaths.contains(standardizedPath(favorite.url.native()));
    if (row.available) {
        row.accessibilityLabel = favorite.name;
        row.identifier = InteractionID::Location::directoryDropTarget(favorite.name);
    } else {
        row.help = favorite.url.string() + " is not currently available; reconnect its drive to open it";
        row.accessibilityLabel = "Favorite, " + favorite.name + ", not currently available";
        row.identifier = InteractionID::Location::unavailableFavorite(favorite.name);
    }
    return row;
}

std::vector<Item> favoritesHeaderMenu(const AppStateAreas& state) {
    // An empty result also drops the separator, so favoriteMenu then starts directly with its
    // remove item.
    if (!state.locationsDestination().isDirectoryDestination()) return {};
    const std::string name = FolderPathChain::displayName(state.locationsDestination().currentFolder());
    std::vector<Item> menu;
    if (state.locationsPlaces().isFavorite(state.locationsDestination().currentFolder()))
        menu.push_back({Item::Action::isFavorite, "\u201C" + name + "\u201D Is in Favorites", false});
    else
        menu.push_back({Item::Action::addFavorite, "Add \u201C" + name + "\u201D to Favorites"});
    menu.push_back({Item::Action::separator, {}});
    return menu;
}

std::vector<Item> favoriteMenu(const AppStateAreas& state, const FavoriteLocation& favorite) {
    // The header items concern the current folder, not the favourite clicked: with "Photos" open,
    // the menu of "Music" can offer to add "Photos" and, below the separator, to remove "Music".
    std::vector<Item> menu = favoritesHeaderMenu(state);
    menu.push_back({Item::Action::removeFavorite, "Remove from Favorites"});
    // Asking favoriteRow keeps the menu in step with the row's look. An unavailable favourite can
    // still be removed.
    if (favoriteRow(favorite, state.locationsPlaces().unavailableFavoritePaths()).available)
        menu.push_back({Item::Action::openInFileManager, "Open in File Manager"});
    return menu;
}

}  // namespace tovrin::LibrarySidebar
