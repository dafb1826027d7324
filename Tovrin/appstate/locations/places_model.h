#pragma once
// The places the library window can go to, as the views and the areas above
// read them: the recent locations with the File menu's copy, the favourites
// with their availability, the mounted volumes and the monitored folders.
// The locations area implements it; a view takes a PlacesModel& and includes
// this header only.
//
//   if (!places.isFavorite(folder)) places.addFavorite(folder);
//   binder.bind(this, places.observable(), {LocationsProperty::favorites}, [&] { refresh(); });

#include "Tovrin/appstate/locations/locations_property.h"
#include "Tovrin/browser/sidebar_location.h"

#include <QFuture>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace tovrin {

class PlacesModel {
public:
    using URL = std::filesystem::path;

    // The object whose changed() carries the LocationsProperty ids.
    virtual ObservableObject& observable() const = 0;

    // ---- Recent locations and the File menu's copy
    virtual const std::vector<URL>& recentLocations() const = 0;
    virtual void setRecentLocations(std::vector<URL> value) = 0;
    virtual const std::vector<URL>& commandRecentLocations() const = 0;
    virtual void setCommandRecentLocations(std::vector<URL> value) = 0;
    virtual std::int64_t menuTrackingDepth() const = 0;
    virtual void noteRecentLocation(const URL& url) = 0;
    virtual void restoreRecentLocations() = 0;
    virtual QFuture<void> pruneRecentLocations() = 0;
    virtual void clearRecentLocations() = 0;
    // While a menu tracks, the copy waits for the last end.
    virtual void beginMenuTracking() = 0;
    virtual void endMenuTracking() = 0;

    // ---- Favourites
    virtual const std::vector<FavoriteLocation>& favorites() const = 0;
    virtual void setFavorites(std::vector<FavoriteLocation> value) = 0;
    virtual const std::set<std::string>& unavailableFavoritePaths() const = 0;
    virtual void setUnavailableFavoritePaths(std::set<std::string> value) = 0;
    virtual bool isFavorite(const URL& url) const = 0;
    virtual void addFavorite(const URL& url) = 0;
    virtual void removeFavorite(const URL& url) = 0;
    virtual void moveFavorites(const std::set<std::size_t>& offsets, std::size_t destination) = 0;
    virtual void saveFavorites() = 0;
    virtual QFuture<void> refreshUnavailableFavorites() = 0;

    // ---- Mounted volumes and monitored folders
    virtual const std::vector<MountedLocation>& mountedLocations() const = 0;
    virtual void setMountedLocations(std::vector<MountedLocation> value) = 0;
    virtual const std::vector<MonitoredDirectoryLocation>& monitoredDirectories() const = 0;
    virtual void setMonitoredDirectories(std::vector<MonitoredDirectoryLocation> value) = 0;
    virtual QFuture<void> refreshMountedLocations() = 0;
    virtual QFuture<void> refreshMonitoredDirectories() = 0;
    // A forgotten folder's presentation goes: recents, restoration and the current folder below it.
    virtual void removeFolderPresentation(const std::string& canonicalPath) = 0;

protected:
    PlacesModel() = default;
    PlacesModel(const PlacesModel&) = delete;
    PlacesModel& operator=(const PlacesModel&) = delete;
    ~PlacesModel() = default;
};

}  // namespace tovrin
