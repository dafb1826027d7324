#pragma once
// What the locations area's readers ask of it to go somewhere: a location,
// a file, the enclosing folder, a favourite or monitored folder, a chosen
// folder, the way back to the search's or the open's folder, and a
// reconnected monitored folder. The locations area (LocationsState) does the
// work; a view reaches this through AppStateAreas::locationsNavigation() and
// includes only this header.
//
//   areas.locationsNavigation().goToEnclosingFolder();   // Alt+Up

#include "Tovrin/browser/sidebar_location.h"

#include <QFuture>

#include <filesystem>
#include <optional>
#include <string>

class QUrl;

namespace tovrin {

class DeviceEnvironmentEvent;
class LocationsState;
class ObservableObject;

class LocationsNavigation {
public:
    using URL = std::filesystem::path;

    explicit LocationsNavigation(LocationsState& locations) : m_locations(locations) {}
    LocationsNavigation(const LocationsNavigation&) = delete;
    LocationsNavigation& operator=(const LocationsNavigation&) = delete;

    // The locations area as observed: its changed() carries the LocationsProperty ids.
    ObservableObject& observable() const;

    // A folder that is not available opens the Transcription settings and
    // loads nothing; an available one is loaded. Finishes when done.
    QFuture<void> openMonitoredDirectory(const MonitoredDirectoryLocation& location);
    // A folder is loaded and, loaded, noted as recent; a file goes to
    // navigateToFile; a package is refused; anything else (nothing there, a
    // URL that names no local file) reports the item unavailable.
    QFuture<void> navigateToLocation(const QUrl& url);
    // The file branch of navigateToLocation: the folder to return to is
    // computed, the file's folder loaded and, loaded, the listed file opened
    // in its viewer (openBrowserItem) with that folder as openReturnFolder
    // while a viewer shows; the file is noted as recent.
    QFuture<void> navigateToFile(const URL& file);
    // The current folder's parent; nothing for a Moment Watch or the root.
    QFuture<void> goToEnclosingFolder();
    // Tag-dependent watches re-evaluate; for a folder the volumes and the
    // favourites' availability are refreshed, then the folder is loaded again.
    QFuture<void> refreshCurrentDestination();
    // A missing favourite joins unavailableFavoritePaths and nothing loads;
    // any other leaves it and is loaded (the load refuses files and packages).
    QFuture<void> openFavorite(const FavoriteLocation& favorite);
    // The directory chooser (its access-restoration choice) starting in the
    // parent of the failed folder, else of the current one; a chosen folder
    // is loaded and, loaded, noted as recent.
    QFuture<void> chooseFolder();
    // The same from the chooser's choice of a folder to browse: a failure's
    // Choose Folder….
    QFuture<void> chooseFolderToBrowse();
    // From a refused package to its parent; nothing for another failure.
    QFuture<void> openPackageEnclosingFolder();
    // The unavailable-restoration folder again, once it is a folder.
    QFuture<void> retryUnavailableRestoration();
    // While the browser shows the current folder: an unmount reloads it
    // when it is no longer a folder (so its failure shows); a mount brings
    // the unavailable-restoration folder back while the fallback is shown,
    // or else reloads a current folder whose failure is shown. A result that
    // comes after another load started is dropped. Other events: nothing.
    QFuture<void> handleVolumeChange(const DeviceEnvironmentEvent& event);
    // The viewers' way back to a folder (restoring its selection): the
    // search's folder, or the open-return folder with its item re-selected.
    QFuture<void> returnToSearchFolder(const URL& folder);
    QFuture<void> returnToOpenFolder(const URL& folder, std::optional<URL> item);
    // Moves the saved folder's record to the chosen folder once the chosen
    // one proves to be the same folder; then the wake-ups. False (the record
    // unchanged) with the case's message in lastErrorMessage.
    QFuture<bool> reconnectMonitoredDirectory(const std::string& savedCanonicalPath, const URL& chosenFolder);

private:
    LocationsState& m_locations;
};

}  // namespace tovrin
