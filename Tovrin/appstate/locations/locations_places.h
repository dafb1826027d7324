#pragma once
// What the locations area's readers see of the places: the recent
// locations (and the menu's copy of them), the favourites, the mounted
// volumes and the monitored folders. The locations area (LocationsState)
// holds them; a view reaches this through AppStateAreas::locationsPlaces()
// and includes only this header (and locations_property.h for the ids it
// binds to).
//
//   LocationsPlaces& places = areas.locationsPlaces();
//   if (!places.isFavorite(folder)) places.addFavorite(folder);

#include "Tovrin/browser/sidebar_location.h"

#include <QFuture>

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace tovrin {

class LocationsState;
class ObservableObject;

class LocationsPlaces {
public:
    using URL = std::filesystem::path;

    explicit LocationsPlaces(LocationsState& locations) : m_locations(locations) {}
    LocationsPlaces(const LocationsPlaces&) = delete;
    LocationsPlaces& operator=(const LocationsPlaces&) = delete;

    // The locations area as observed: its changed() carries the LocationsProperty ids.
    ObservableObject& observable() const;

    // ---- Recent locations
    const std::vector<URL>& recentLocations() const;
    void setRecentLocations(std::vector<URL> value);
    const std::vector<URL>& commandRecentLocations() const;
    void setCommandRecentLocations(std::vector<URL> value);
    // u first, then every other recent (URLs compared as text), cut to 10;
    // the key is written and the menu copy follows. Nothing mirrors the list
    // into the desktop's recently-used files.
    void noteRecentLocation(const URL& url);
    // The stored paths, as they are (order, duplicates and length; relative
    // ones dropped), without a look at the disk; nothing when the key holds
    // no array of strings. Writes nothing and leaves the menu copy. The
    // initialiser's, once.
    void restoreRecentLocations();
    // Drops the recents at which nothing exists any more; the key is written
    // and the menu copy follows only when one was dropped.
    QFuture<void> pruneRecentLocations();
    // "Clear Menu": no recents, the key removed, the menu copy follows.
    void clearRecentLocations();
    // The delegate's menu tracking. While any menu tracks, changes of the
    // recents leave commandRecentLocations alone (commandRecentsNeedSync);
    // the end that brings the depth to 0 (never below) brings it up to date.
    void beginMenuTracking();
    void endMenuTracking();

    // ---- Favourites
    const std::vector<FavoriteLocation>& favorites() const;
    void setFavorites(std::vector<FavoriteLocation> value);
    const std::set<std::string>& unavailableFavoritePaths() const;
    void setUnavailableFavoritePaths(std::set<std::string> value);
    // A favourite's URL resolves (symbolic links) to the same path as url's.
    bool isFavorite(const URL& url) const;
    // Appends FavoriteLocation::fromURL(url) unless it is one already; saves.
    void addFavorite(const URL& url);
    // Every favourite resolving to url's path goes (one change, also when
    // none does), its standardized path and theirs leave unavailableFavoritePaths; saves.
    void removeFavorite(const URL& url);
    // The list's standard reordering: the favourites at the offsets (in
    // ascending order) go to destination minus the offsets below it; each
    // removal and the insertion is one change. Offsets past the end are
    // ignored and the destination is held to the list; saves.
    void moveFavorites(const std::set<std::size_t>& offsets, std::size_t destination);
    // Writes each favourite's path, in order.
    void saveFavorites();
    // unavailableFavoritePaths becomes the standardized paths of the
    // favourites (as listed now) at which nothing exists; probed one at a
    // time off the main thread.
    QFuture<void> refreshUnavailableFavorites();

    // ---- Mounted volumes and monitored folders
    const std::vector<MountedLocation>& mountedLocations() const;
    void setMountedLocations(std::vector<MountedLocation> value);
    const std::vector<MonitoredDirectoryLocation>& monitoredDirectories() const;
    void setMonitoredDirectories(std::vector<MonitoredDirectoryLocation> value);
    // mountedLocations listed again off the main thread, then the favourites'
    // availability refreshed.
    QFuture<void> refreshMountedLocations();
    // The monitored folders with an enabled capability, read off the main
    // thread, sorted by display name then path; a newer refresh's result
    // wins, a failed read changes nothing, no library store empties them.
    QFuture<void> refreshMonitoredDirectories();
    // The forgetting of a folder's library data, at its presentation stage
    // (the data retention host's hook): every recent, the restoration record
    // and "preferences.currentFolderPath" at or below the canonical path go,
    // the browser's viewport memory of it too (folderPresentationRemoved),
    // and a current folder there gives way to the first favourite outside
    // it, else the home folder (no load started). Main thread; never fails.
    void removeFolderPresentation(const std::string& canonicalPath);

private:
    LocationsState& m_locations;
};

}  // namespace tovrin
