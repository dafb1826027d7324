#pragma once
// Where the library window is and where it can go: the destination (a
// folder or a Moment Watch) with the current folder, the recents with the
// File menu's copy, the favourites with their availability, the mounted
// volumes, the monitored folders, the launch's unavailable-restoration
// record, and the titles the destination gives the window. Above the
// window's and the desktop's areas; the browser builds on it.
//
//   LocationsState locations(preferences, services, links);
//   locations.noteRecentLocation("/Volumes/Clips");   // first, cut to 10, the key written
//   locations.isFavorite("/home/me/Movies");            // by resolved path
//
// Its readers outside the area take it through three narrow interfaces, each
// in its own header: LocationsDestination, LocationsPlaces and
// LocationsNavigation; this header is for the area's own sources, the areas
// built over it, the composition and the tests and tools that drive it.
//
// The four lists are kept true to the disk: probes of the disk and the
// library run off the main thread and come back to it; each returned future
// finishes once the result is applied. Recents compare as URLs (exact text:
// "/a/b" and "/a/b/" are two entries), favourites by their resolved paths,
// the forgetting hook by standardized paths. Every observed property follows
// the setter rule of Property; its changes come as
// changed(LocationsProperty::...). Main thread only.

#include "Tovrin/appstate/area/state_area.h"
#include "Tovrin/appstate/locations/destination_model.h"
#include "Tovrin/appstate/locations/locations_property.h"
#include "Tovrin/appstate/locations/places_model.h"
#include "Tovrin/appstate/values/app_state_preferences.h"
#include "Tovrin/appstate/values/folder_load.h"
#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/browser/library_destination.h"
#include "Tovrin/browser/sidebar_location.h"
#include "Tovrin/core/file_name_collator.h"
#include "Tovrin/files/folder_load_failure.h"
#include "Tovrin/files/folder_path_chain.h"
#include "Tovrin/files/location_kind.h"
#include "Tovrin/volumes/volume_facts.h"

#include <QFuture>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QSettings;

namespace tovrin {

class DeviceEnvironmentEvent;
class DirectoryChoosing;
class LocationsDestination;
class LocationsNavigation;
class LocationsPlaces;
class LibraryStore;
class MomentWatchController;
class TaskLauncher;
class DesktopState;
class WindowState;

class LocationsState final : public ObservableObject, public DestinationModel, public PlacesModel {
    Q_OBJECT
public:
    using URL = std::filesystem::path;

    // What the places are read from.
    struct Services {
        // The favourites the state starts with (the stored ones replace them).
        std::vector<FavoriteLocation> favorites;
        // The mounted volumes (required).
        std::shared_ptr<const VolumeFactsProvider> volumeFacts;
        // None: no monitored folders.
        std::shared_ptr<LibraryStore> libraryStore;
        // The Moment Watches whose names title a watch destination (required).
        std::shared_ptr<MomentWatchController> momentWatches;
        // The chooser a failed folder's "Restore Access…" opens (required by chooseFolder).
        std::shared_ptr<DirectoryChoosing> directoryChooser;
        // Where the library writes of a reconnection run (required by reconnectMonitoredDirectory).
        TaskLauncher* libraryWork = nullptr;
    };
    // What the areas above take part in.
    struct Links {
        // After every store of libraryDestination (the browser's folder watch follows).
        std::function<void()> destinationDidSet;
        // After a forgotten folder's presentation went: what the browser
        // remembers of the folder goes too.
        std::function<void(const std::string& canonicalPath)> folderPresentationRemoved;
        // What navigation asks of the browser, the viewers and the search
        // (every one required by the navigation below).
        std::function<QFuture<FolderLoadOutcome>(const URL& folder, FolderLoadOptions options)> loadFolder;
        std::function<QFuture<LocationKind>(const URL& url)> classifyLocation;
        std::function<const std::optional<FolderLoadFailure>&()> folderLoadFailure;
        std::function<std::int64_t()> loadGeneration;
        std::function<ViewerMode()> viewerMode;
        std::function<void()> reportItemUnavailable;
        std::function<void(const URL& url)> rejectFilePackageFolder;
        // The search's tag-match rows go.
        std::function<void()> clearTagMatchRows;
        // Where a file opened from its folder returns to (none: the folder itself).
        std::function<std::optional<URL>(const URL& parent)> returnFolderForOpening;
        // The listed item of that file shown in its viewer; selected; nothing when it is not listed.
        std::function<void(const URL& file)> openListedFile;
        std::function<void(const URL& file)> selectListedFile;
        // After a reconnection: the folders Visual Search covers read again, then the folder intelligence woken.
        std::function<QFuture<void>()> reloadVisualSearchEnabledDirectories;
        std::function<QFuture<void>()> wakeFolderIntelligence;
    };

    // The location work (probes, listings, volume and library reads) and the
    // order of names are the state's, shared with the browser.
    LocationsState(StatePreferences& preferences, WindowState& window, DesktopState& desktop,
                   TaskLauncher& locationWork, const FileNameCollator& names, Services services, Links links,
                   QObject* parent = nullptr);

    ~LocationsState() override;

    // The destination's and the places' readers observe the locations area itself.
    ObservableObject& observable() const override { return const_cast<LocationsState&>(*this); }

    // The narrow interfaces the area's readers take (locations_destination.h,
    // locations_places.h, locations_navigation.h): a view includes the one it
    // uses, not this header. Each forwards to the member of the same name
    // here; the members they carry are documented there.
    LocationsDestination& destination() const { return *m_destinationInterface; }
    LocationsPlaces& places() const { return *m_placesInterface; }
    LocationsNavigation& navigation() const { return *m_navigationInterface; }

    const std::shared_ptr<const VolumeFactsProvider>& volumeFacts() const { return m_services.volumeFacts; }

    // ---- Destination

    const URL& currentFolder() const override { return m_currentFolder.get(); }
    void setCurrentFolder(URL value) override { m_currentFolder.set(std::move(value)); }
    const LibraryDestination& libraryDestination() const override { return m_libraryDestination.get(); }
    void setLibraryDestination(LibraryDestination value) override { m_libraryDestination.set(std::move(value)); }
    bool isMomentWatchDestination() const override { return m_libraryDestination.get().momentWatchID() != nullptr; }
    bool isDirectoryDestination() const override { return m_libraryDestination.get().isDirectory(); }
    static URL homeFolder();

    std::string currentDestinationTitle() const override;
    std::string windowTitle() const override;
    std::optional<std::string> windowSubtitle() const override;
    std::vector<FolderPathChain::Component> enclosingFolderChain() const override;
    std::optional<std::string> currentFolderParentDisplayPath() const override;

    // ---- The launch's first presentation (plain; the launch sets it)

    bool isInitialPresentationPending() const override { return m_isInitialPresentationPending; }
    void endInitialPresentation() override { m_isInitialPresentationPending = false; }

    // ---- The launch's unavailable restoration

    const std::optional<URL>& unavailableRestorationURL() const override { return m_unavailableRestorationURL.get(); }
    void setUnavailableRestorationURL(std::optional<URL> value) override
        { m_unavailableRestorationURL.set(std::move(value)); }
    const std::optional<URL>& unavailableRestorationFallbackURL() const override
        { return m_unavailableRestorationFallbackURL; }
    void setUnavailableRestorationFallbackURL(std::optional<URL> url) override {
        m_unavailableRestorationFallbackURL = std::move(url);
    }
    void recordUnavailableRestoration(const URL& url) override;
    void clearUnavailableRestoration() override;

    // ---- Recents (newest first, at most 10 after any change but restoring,
    //      "preferences.recentLocationPaths") and the File menu's copy

    const std::vector<URL>& recentLocations() const override { return m_recentLocations.get(); }
    void setRecentLocations(std::vector<URL> value) override { m_recentLocations.set(std::move(value)); }
    const std::vector<URL>& commandRecentLocations() const override { return m_commandRecentLocations.get(); }
    void setCommandRecentLocations(std::vector<URL> value) override { m_commandRecentLocations.set(std::move(value)); }
    std::int64_t menuTrackingDepth() const override { return m_menuTrackingDepth; }
    void setMenuTrackingDepth(std::int64_t depth) { m_menuTrackingDepth = depth; }
    bool commandRecentsNeedSync() const { return m_commandRecentsNeedSync; }

    void noteRecentLocation(const URL& url) override;
    void restoreRecentLocations() override;
    QFuture<void> pruneRecentLocations() override;
    // Those paths at which something exists (links followed), in order.
    // Reads the disk; any thread.
    static std::vector<std::string> existingPaths(const std::vector<std::string>& paths);
    void clearRecentLocations() override;
    void beginMenuTracking() override { ++m_menuTrackingDepth; }
    void endMenuTracking() override;

    // ---- Favourites (display order, "preferences.favoriteLocationPaths")

    const std::vector<FavoriteLocation>& favorites() const override { return m_favorites.get(); }
    void setFavorites(std::vector<FavoriteLocation> value) override { m_favorites.set(std::move(value)); }
    const std::set<std::string>& unavailableFavoritePaths() const override { return m_unavailableFavoritePaths.get(); }
    void setUnavailableFavoritePaths(std::set<std::string> value) override
        { m_unavailableFavoritePaths.set(std::move(value)); }
    // In place, one change.
    template <typename Edit>
    void editUnavailableFavoritePaths(Edit&& edit) {
        m_unavailableFavoritePaths.edit(std::forward<Edit>(edit));
    }

    bool isFavorite(const URL& url) const override;
    void addFavorite(const URL& url) override;
    void removeFavorite(const URL& url) override;
    void moveFavorites(const std::set<std::size_t>& offsets, std::size_t destination) override;
    void saveFavorites() override;
    QFuture<void> refreshUnavailableFavorites() override;

    // ---- Mounted volumes and monitored folders

    const std::vector<MountedLocation>& mountedLocations() const override { return m_mountedLocations.get(); }
    void setMountedLocations(std::vector<MountedLocation> value) override { m_mountedLocations.set(std::move(value)); }
    const std::vector<MonitoredDirectoryLocation>& monitoredDirectories() const override
        { return m_monitoredDirectories.get(); }
    void setMonitoredDirectories(std::vector<MonitoredDirectoryLocation> value) override
        { m_monitoredDirectories.set(std::move(value)); }
    std::uint64_t monitoredDirectoriesRefreshGeneration() const { return m_monitoredDirectoriesRefreshGeneration; }

    // The visible mounted volumes sorted by name (the file manager's order,
    // case ignored, digit runs by value; equal names keep the table's order):
    // each a directory mount point not under /boot, /snap or /run (but
    // /run/media), named by its last component ("/" for the root), listed
    // once. Reads the disk; any thread.
    static std::vector<MountedLocation> listMountedLocations(const VolumeFactsProvider& volumes,
                                                             const FileNameCollator& names);
    QFuture<void> refreshMountedLocations() override;
    QFuture<void> refreshMonitoredDirectories() override;

    void removeFolderPresentation(const std::string& canonicalPath) override;

    // ---- The initial folder (locations_destination.cpp)

    // Which rule chose the initial folder.
    enum class InitialFolderRule { unavailableRestoration = 1, currentFolderPath, firstFavorite, home };
    struct InitialFolder {
        URL url;
        InitialFolderRule rule = InitialFolderRule::home;
        friend bool operator==(const InitialFolder&, const InitialFolder&) = default;
    };
    // The initial folder the defaults and favourites give: the unavailable
    // restoration path, else the current folder path, else the first
    // favourite, else the home folder; each as a folder, unchecked. Pure read.
    static InitialFolder initialFolder(const QSettings& defaults, const std::vector<FavoriteLocation>& favorites);
    void startAtInitialFolder(const QSettings& defaults);
    // What the initialiser chose and why.
    InitialFolderRule initialFolderRule() const { return m_initialFolderRule; }

    // ---- Where a file opened from a folder or from outside returns to (plain)

    const std::optional<URL>& openReturnFolder() const override { return m_openReturnFolder; }
    const std::optional<URL>& systemOpenReturnItemURL() const override { return m_systemOpenReturnItemURL; }
    void setOpenReturnFolder(std::optional<URL> folder, std::optional<URL> item = std::nullopt) override {
        m_openReturnFolder = std::move(folder);
        m_systemOpenReturnItemURL = std::move(item);
    }
    void clearOpenReturnFolder() override { m_openReturnFolder.reset(); }

    // ---- Monitored folders (locations_navigation.cpp)

    QFuture<void> openMonitoredDirectory(const MonitoredDirectoryLocation& location);

    // ---- Browsing destinations and folder navigation (locations_navigation.cpp)
    //
    // Every operation here ends in loadFolder or in nothing; each returned
    // future finishes when it has. Flags: navigation, the enclosing folder,
    // a favourite, a chosen folder and a package's parent load (off, off,
    // off); refresh, retry and volume reloads (on, off, off).

    QFuture<void> navigateToLocation(const QUrl& url);
    QFuture<void> navigateToFile(const URL& file);
    QFuture<void> goToEnclosingFolder();
    QFuture<void> refreshCurrentDestination();
    QFuture<void> openFavorite(const FavoriteLocation& favorite);
    QFuture<void> chooseFolder();
    QFuture<void> chooseFolderToBrowse();
    QFuture<void> openPackageEnclosingFolder();
    QFuture<void> retryUnavailableRestoration();
    QFuture<void> handleVolumeChange(const DeviceEnvironmentEvent& event);
    QFuture<void> returnToSearchFolder(const URL& folder);
    QFuture<void> returnToOpenFolder(const URL& folder, std::optional<URL> item);

    // ---- Monitored folder reconnection (locations_reconnection.cpp)

    static constexpr const char* kReconnectionEvidenceMissing =
        "Linux did not provide enough identity evidence for that folder.";
    static constexpr const char* kReconnectionMismatch =
        "That folder does not match the saved volume. Tovrin kept the original library data unchanged.";
    static constexpr const char* kReconnectionFailure = "Tovrin could not reconnect this folder.";

    QFuture<bool> reconnectMonitoredDirectory(const std::string& savedCanonicalPath, const URL& chosenFolder);

private:
    // A folder a chooser gave is loaded and, loaded, noted as recent.
    QFuture<void> loadChosenFolder(const std::optional<URL>& chosen);
    // The menu copy takes the recents now, or once menu tracking ends.
    void syncCommandRecentLocations();
    void writeRecentLocations();
    void libraryDestinationDidSet(const LibraryDestination& previous);
    // The label of the file system mounted at "/", read once.
    const std::optional<std::string>& rootFolderName() const;

    StatePreferences& m_preferences;
    WindowState& m_window;
    DesktopState& m_desktop;
    TaskLauncher& m_locationWork;
    const FileNameCollator& m_nameCollator;
    Services m_services;
    Links m_links;

    Property<std::vector<FavoriteLocation>> m_favorites;
    Property<std::set<std::string>> m_unavailableFavoritePaths{*this, LocationsProperty::unavailableFavoritePaths};
    Property<std::vector<MountedLocation>> m_mountedLocations{*this, LocationsProperty::mountedLocations};
    Property<std::vector<MonitoredDirectoryLocation>> m_monitoredDirectories{
        *this, LocationsProperty::monitoredDirectories};
    Property<URL> m_currentFolder{*this, LocationsProperty::currentFolder, "/"};
    Property<LibraryDestination> m_libraryDestination{*this, LocationsProperty::libraryDestination,
                                                      LibraryDestination::directory("/"),
                                                      followUp(this, &LocationsState::libraryDestinationDidSet)};
    Property<std::optional<URL>> m_unavailableRestorationURL{*this, LocationsProperty::unavailableRestorationURL};
    std::optional<URL> m_unavailableRestorationFallbackURL;
    bool m_isInitialPresentationPending{true};
    Property<std::vector<URL>> m_recentLocations{*this, LocationsProperty::recentLocations};
    Property<std::vector<URL>> m_commandRecentLocations{*this, LocationsProperty::commandRecentLocations};
    std::int64_t m_menuTrackingDepth{0};
    bool m_commandRecentsNeedSync{false};
    std::uint64_t m_monitoredDirectoriesRefreshGeneration{0};
    mutable std::optional<std::optional<std::string>> m_rootFolderName;
    InitialFolderRule m_initialFolderRule = InitialFolderRule::home;
    std::optional<URL> m_openReturnFolder;
    std::optional<URL> m_systemOpenReturnItemURL;

    std::unique_ptr<LocationsDestination> m_destinationInterface;
    std::unique_ptr<LocationsPlaces> m_placesInterface;
    std::unique_ptr<LocationsNavigation> m_navigationInterface;
};

}  // namespace tovrin
