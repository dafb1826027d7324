#pragma once
// The property ids the locations area's changed() carries, apart from the
// area itself: its readers bind to them through the narrow interfaces
// (locations_destination.h and the others) without including locations_state.h.

#include "Tovrin/observation/observable.h"

namespace tovrin {

// The ids changed() carries: one per observed property, in declaration order
// (this area's from 2001; the areas' ids are distinct).
struct LocationsProperty {
    enum Id : PropertyId {
        favorites = 2001,
        unavailableFavoritePaths,
        mountedLocations,
        monitoredDirectories,
        currentFolder,
        libraryDestination,
        unavailableRestorationURL,
        recentLocations,
        commandRecentLocations,
    };
};

}  // namespace tovrin
