#pragma once
// What the locations area's readers see of the destination: the folder or
// Moment Watch the window shows, its titles and enclosing folders, the
// launch's first folder and an unavailable restoration, and where an open
// returns to. The locations area (LocationsState) holds it; a view reaches
// this through AppStateAreas::locationsDestination() and includes only this
// header (and locations_property.h for the ids it binds to).
//
//   LocationsDestination& destination = areas.locationsDestination();
//   setWindowTitle(QString::fromStdString(destination.windowTitle()));
//   if (destination.isMomentWatchDestination()) { ... }

#include "Tovrin/browser/library_destination.h"
#include "Tovrin/files/folder_path_chain.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSettings;

namespace tovrin {

class LocationsState;
class ObservableObject;
class VolumeFactsProvider;

class LocationsDestination {
public:
    using URL = std::filesystem::path;

    explicit LocationsDestination(LocationsState& locations) : m_locations(locations) {}
    LocationsDestination(const LocationsDestination&) = delete;
    LocationsDestination& operator=(const LocationsDestination&) = delete;

    // The locations area as observed: its changed() carries the LocationsProperty ids.
    ObservableObject& observable() const;

    // ---- The destination and its titles
    const URL& currentFolder() const;
    void setCurrentFolder(URL value);
    const LibraryDestination& libraryDestination() const;
    void setLibraryDestination(LibraryDestination value);
    bool isMomentWatchDestination() const;
    bool isDirectoryDestination() const;
    static URL homeFolder();
    // The watch's name while a Moment Watch with a live state is shown;
    // otherwise the current folder's last component (its path for "/").
    std::string currentDestinationTitle() const;
    // The Moment Watch's name while one with a live state is the
    // destination, else the current folder's last component ("/" at the root).
    std::string windowTitle() const;
    // None for a Moment Watch; else where the current folder lies: its
    // parent for display ("~/Movies"), "/" directly below the root, none at it.
    std::optional<std::string> windowSubtitle() const;
    // The current folder and its enclosing folders up to "/"; empty for a
    // Moment Watch. The root is named by its file system's label, else "/".
    std::vector<FolderPathChain::Component> enclosingFolderChain() const;
    // The current folder's parent for display ("~" for the home folder);
    // none for a Moment Watch, at "/" and directly below it.
    std::optional<std::string> currentFolderParentDisplayPath() const;
    const std::shared_ptr<const VolumeFactsProvider>& volumeFacts() const;

    // ---- The launch's first folder and an unavailable restoration
    // True until the launch has shown its folder or taken URLs handed in.
    bool isInitialPresentationPending() const;
    void endInitialPresentation();
    const std::optional<URL>& unavailableRestorationURL() const;
    void setUnavailableRestorationURL(std::optional<URL> value);
    // The folder the launch showed instead (plain).
    const std::optional<URL>& unavailableRestorationFallbackURL() const;
    void setUnavailableRestorationFallbackURL(std::optional<URL> url);
    // unavailableRestorationURL becomes the standardized URL and its path is
    // written to "preferences.unavailableRestorationPath.v1".
    void recordUnavailableRestoration(const URL& url);
    // unavailableRestorationURL, its fallback and the key, all gone.
    void clearUnavailableRestoration();
    // Construction's: the initial folder of the favourites held now becomes
    // the current folder and the destination (the unavailable restoration
    // recorded when it chose), its rule kept. Loads nothing.
    void startAtInitialFolder(const QSettings& defaults);

    // ---- Where an open returns to
    const std::optional<URL>& openReturnFolder() const;
    const std::optional<URL>& systemOpenReturnItemURL() const;
    // The return target the external open sets.
    void setOpenReturnFolder(std::optional<URL> folder, std::optional<URL> item = std::nullopt);
    // The folder alone goes; the item to re-select stays.
    void clearOpenReturnFolder();

private:
    LocationsState& m_locations;
};

}  // namespace tovrin
