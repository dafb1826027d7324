/*
 * Gives the locations area's readers narrow views of one shared LocationsState.
 * LocationsDestination, LocationsPlaces and LocationsNavigation hold no results of their own: a
 * call goes straight to the area's member of the same name, and observable() hands out the area
 * itself. A change made through one view is therefore seen through the others, and observers of
 * any of them watch the same object. Asynchronous members return the area's future unchanged, so
 * waiting, failure and completion are decided there. The area must outlive these views, which
 * reach it by reference.
 */
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_navigation.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/appstate/locations/locations_state.h"

#include <utility>

namespace tovrin {

// ---- LocationsDestination

ObservableObject& LocationsDestination::observable() const { return m_locations; }

// Hands out a reference without copying. A caller that needs the folder across an asynchronous
// step takes its own copy first, as LocationsState::handleVolumeChange does, because a navigation
// may replace it meanwhile.
const LocationsDestination::URL& LocationsDestination::currentFolder() const { return m_locations.currentFolder(); }

void LocationsDestination::setCurrentFolder(URL value) { m_locations.setCurrentFolder(std::move(value)); }

const LibraryDestination& LocationsDestination::libraryDestination() const { return m_locations.libraryDestination(); }

// This is set apart from the current folder, and the two can disagree. handleVolumeChange ignores
// mounts and unmounts unless the destination's directory equals currentFolder(), so code that sets
// one has to consider the other.
void LocationsDestination::setLibraryDestination(LibraryDestination value) {
    m_locations.setLibraryDestination(std::move(value));
}

bool LocationsDestination::isMomentWatchDestination() const { return m_locations.isMomentWatchDestination(); }

bool LocationsDestination::isDirectoryDestination() const { return m_locations.isDirectoryDestination(); }

// Static on both sides, so it can be asked without an area.
LocationsDestination::URL LocationsDestination::homeFolder() { return LocationsState::homeFolder(); }

std::string LocationsDestination::currentDestinationTitle() const { return m_locations.currentDestinationTitle(); }

std::string LocationsDestination::windowTitle() const { return m_locations.windowTitle(); }

std::optional<std::string> LocationsDestination::windowSubtitle() const { return m_locations.windowSubtitle(); }

std::vector<FolderPathChain::Component> LocationsDestination::enclosingFolderChain() const {
    return m_locations.enclosingFolderChain();
}

std::optional<std::string> LocationsDestination::currentFolderParentDisplayPath() const {
    return m_locations.currentFolderParentDisplayPath();
}

// The reference itself shares no ownership. A reader that keeps the provider beyond the call
// copies the shared_ptr.
const std::shared_ptr<const VolumeFactsProvider>& LocationsDestination::volumeFacts() const {
    return m_locations.volumeFacts();
}

bool LocationsDestination::isInitialPresentationPending() const { return m_locations.isInitialPresentationPending(); }

void LocationsDestination::endInitialPresentation() { m_locations.endInitialPresentation(); }

// Empty when no folder is recorded; retryUnavailableRestoration then finishes at once without
// loading.
const std::optional<LocationsDestination::URL>& LocationsDestination::unavailableRestorationURL() const {
    return m_locations.unavailableRestorationURL();
}

void LocationsDestination::setUnavailableRestorationURL(std::optional<URL> value) {
    m_locations.setUnavailableRestorationURL(std::move(value));
}

const std::optional<LocationsDestination::URL>& LocationsDestination::unavailableRestorationFallbackURL() const {
    return m_locations.unavailableRestorationFallbackURL();
}

// The area compares this path's native text with the standardized current folder when a volume is
// mounted. A fallback spelled differently from its standardized form does not match there, and the
// recorded folder is not brought back.
void LocationsDestination::setUnavailableRestorationFallbackURL(std::optional<URL> url) {
    m_locations.setUnavailableRestorationFallbackURL(std::move(url));
}

void LocationsDestination::recordUnavailableRestoration(const URL& url) {
    m_locations.recordUnavailableRestoration(url);
}

void LocationsDestination::clearUnavailableRestoration() { m_locations.clearUnavailableRestoration(); }

void LocationsDestination::startAtInitialFolder(const QSettings& defaults) {
    m_locations.startAtInitialFolder(defaults);
}

const std::optional<LocationsDestination::URL>& LocationsDestination::openReturnFolder() const {
    return m_locations.openReturnFolder();
}

const std::optional<LocationsDestination::URL>& LocationsDestination::systemOpenReturnItemURL() const {
    return m_locations.systemOpenReturnItemURL();
}

// Leaving out the item passes an empty optional on to the area rather than leaving that argument
// unmentioned. Both values are moved on because they are this call's own copies.
void LocationsDestination::setOpenReturnFolder(std::optional<URL> folder, std::optional<URL> item) {
    m_locations.setOpenReturnFolder(std::move(folder), std::move(item));
}

void LocationsDestination::clearOpenReturnFolder() { m_locations.clearOpenReturnFolder(); }

// ---- LocationsPlaces

ObservableObject& LocationsPlaces::observable() const { return m_locations; }

const std::vector<LocationsPlaces::URL>& LocationsPlaces::recentLocations() const {
    return m_locations.recentLocations();
}

// Takes the whole list by value and moves it on, so a caller handing over a temporary avoids a
// copy here. The other list setters work the same way.
void LocationsPlaces::setRecentLocations(std::vector<URL> value) { m_locations.setRecentLocations(std::move(value)); }

const std::vector<LocationsPlaces::URL>& LocationsPlaces::commandRecentLocations() const {
    return m_locations.commandRecentLocations();
}

void LocationsPlaces::setCommandRecentLocations(std::vector<URL> value) {
    m_locations.setCommandRecentLocations(std::move(value));
}

// The area's own navigation calls this after a load has succeeded, so a folder that failed to open
// is not noted by it.
void LocationsPlaces::noteRecentLocation(const URL& url) { m_locations.noteRecentLocation(url); }

void LocationsPlaces::restoreRecentLocations() { m_locations.restoreRecentLocations(); }

// Returns at once with the area's future; a reader that needs the pruned list waits for it to
// finish.
QFuture<void> LocationsPlaces::pruneRecentLocations() { return m_locations.pruneRecentLocations(); }

void LocationsPlaces::clearRecentLocations() { m_locations.clearRecentLocations(); }

void LocationsPlaces::beginMenuTracking() { m_locations.beginMenuTracking(); }

void LocationsPlaces::endMenuTracking() { m_locations.endMenuTracking(); }

const std::vector<FavoriteLocation>& LocationsPlaces::favorites() const { return m_locations.favorites(); }

void LocationsPlaces::setFavorites(std::vector<FavoriteLocation> value) { m_locations.setFavorites(std::move(value)); }

// openFavorite puts standardized paths in this set, so a lookup has to standardize the favourite's
// path first. Being a set, it holds a path once however often the favourite is found missing.
const std::set<std::string>& LocationsPlaces::unavailableFavoritePaths() const {
    return m_locations.unavailableFavoritePaths();
}

void LocationsPlaces::setUnavailableFavoritePaths(std::set<std::string> value) {
    m_locations.setUnavailableFavoritePaths(std::move(value));
}

bool LocationsPlaces::isFavorite(const URL& url) const { return m_locations.isFavorite(url); }

void LocationsPlaces::addFavorite(const URL& url) { m_locations.addFavorite(url); }

void LocationsPlaces::removeFavorite(const URL& url) { m_locations.removeFavorite(url); }

// The offsets come as an ordered set, so they are ascending and free of duplicates whatever order
// the rows were selected in.
void LocationsPlaces::moveFavorites(const std::set<std::size_t>& offsets, std::size_t destination) {
    m_locations.moveFavorites(offsets, destination);
}

void LocationsPlaces::saveFavorites() { m_locations.saveFavorites(); }

QFuture<void> LocationsPlaces::refreshUnavailableFavorites() { return m_locations.refreshUnavailableFavorites(); }

const std::vector<MountedLocation>& LocationsPlaces::mountedLocations() const { return m_locations.mountedLocations(); }

void LocationsPlaces::setMountedLocations(std::vector<MountedLocation> value) {
    m_locations.setMountedLocations(std::move(value));
}

// Each entry's availability decides what opening it does: openMonitoredDirectory loads only an
// available one.
const std::vector<MonitoredDirectoryLocation>& LocationsPlaces::monitoredDirectories() const {
    return m_locations.monitoredDirectories();
}

void LocationsPlaces::setMonitoredDirectories(std::vector<MonitoredDirectoryLocation> value) {
    m_locations.setMonitoredDirectories(std::move(value));
}

// refreshCurrentDestination waits for this same refresh before it loads the folder again.
QFuture<void> LocationsPlaces::refreshMountedLocations() { return m_locations.refreshMountedLocations(); }

QFuture<void> LocationsPlaces::refreshMonitoredDirectories() { return m_locations.refreshMonitoredDirectories(); }

void LocationsPlaces::removeFolderPresentation(const std::string& canonicalPath) {
    m_locations.removeFolderPresentation(canonicalPath);
}

// ---- LocationsNavigation

ObservableObject& LocationsNavigation::observable() const { return m_locations; }

QFuture<void> LocationsNavigation::openMonitoredDirectory(const MonitoredDirectoryLocation& location) {
    return m_locations.openMonitoredDirectory(location);
}

// Takes a QUrl rather than a path, because the area itself turns away URLs that name no local
// file.
QFuture<void> LocationsNavigation::navigateToLocation(const QUrl& url) { return m_locations.navigateToLocation(url); }

QFuture<void> LocationsNavigation::navigateToFile(const URL& file) { return m_locations.navigateToFile(file); }

QFuture<void> LocationsNavigation::goToEnclosingFolder() { return m_locations.goToEnclosingFolder(); }

QFuture<void> LocationsNavigation::refreshCurrentDestination() { return m_locations.refreshCurrentDestination(); }

QFuture<void> LocationsNavigation::openFavorite(const FavoriteLocation& favorite) {
    return m_locations.openFavorite(favorite);
}

QFuture<void> LocationsNavigation::chooseFolder() { return m_locations.chooseFolder(); }

QFuture<void> LocationsNavigation::openPackageEnclosingFolder() { return m_locations.openPackageEnclosingFolder(); }

QFuture<void> LocationsNavigation::retryUnavailableRestoration() { return m_locations.retryUnavailableRestoration(); }

// The event is read before the area's member returns, and its continuations keep no reference to
// it. The caller's event need not live until the future finishes.
QFuture<void> LocationsNavigation::handleVolumeChange(const DeviceEnvironmentEvent& event) {
    return m_locations.handleVolumeChange(event);
}

QFuture<void> LocationsNavigation::returnToSearchFolder(const URL& folder) {
    return m_locations.returnToSearchFolder(folder);
}

// The item is optional: without one the folder is loaded and no listed file is selected
// afterwards.
QFuture<void> LocationsNavigation::returnToOpenFolder(const URL& folder, std::optional<URL> item) {
    return m_locations.returnToOpenFolder(folder, std::move(item));
}

// The only navigation member here whose future carries a result, so the caller can tell a moved
// record from an unchanged one.
QFuture<bool> LocationsNavigation::reconnectMonitoredDirectory(const std::string& savedCanonicalPath,
                                                               const URL& chosenFolder) {
    return m_locations.reconnectMonitoredDirectory(savedCanonicalPath, chosenFolder);
}

}  // namespace tovrin
