// The sidebar's and the File menu's places: the recents with the menu's
// copy held still while a menu tracks, the favourites by resolved path with
// their availability, the mounted volumes, the monitored folders, and the
// forgetting of a folder's presentation; and LocationsPlaces, the places'
// interface for the area's readers.
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/appstate/locations/locations_state.h"

#include "Tovrin/core/future_continuation.h"
#include "Tovrin/core/stored_preference.h"
#include "Tovrin/files/location_kind.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/library/library_store.h"

#include <algorithm>
#include <system_error>

namespace tovrin {

namespace {

// Applied in noteRecentLocation alone, so a longer stored list stays long after restoring until
// the next folder is noted.
constexpr std::size_t kRecentLocationLimit = 10;

// The native text goes through unchanged, a trailing slash included, because recents are compared
// by exact text and pruneRecentLocations looks its answers up by that same text.
std::vector<std::string> pathsOf(const std::vector<std::filesystem::path>& urls) {
    std::vector<std::string> paths;
    paths.reserve(urls.size());
    for (const auto& url : urls) paths.push_back(url.native());
    return paths;
}

// A folder's name as the sidebar shows it: its last component, else its whole path.
std::string displayName(const std::filesystem::path& url) {
    // The last component is empty for the root and for a path ending in a slash: "/media/usb"
    // gives "usb", "/" gives "/", and "/media/usb/" gives itself whole.
    std::string name = url.filename().native();
    return name.empty() ? url.native() : name;
}

// Of what lies at or below /run, the part under /run/media is still listed: "/run/user/1000" is
// hidden, "/run/media/me/disk" is not.
bool isHiddenMount(const std::string& mountPoint) {
    // What the desktop's file managers leave out of their list of places.
    return pathLiesAt(mountPoint, "/boot") || pathLiesAt(mountPoint, "/snap") ||
           (pathLiesAt(mountPoint, "/run") && !pathLiesAt(mountPoint, "/run/media"));
}

}  // namespace

// ---- Recents and the menu copy

void LocationsState::syncCommandRecentLocations() {
    // While a menu tracks, the need is recorded and nothing is copied. However many changes come
    // in that time, endMenuTracking makes one copy, of the recents as they are then.
    if (m_menuTrackingDepth != 0) {
        m_commandRecentsNeedSync = true;
        return;
    }
    setCommandRecentLocations(m_recentLocations.get());
}

void LocationsState::writeRecentLocations() {
    // Stores the whole list as it stands, so callers change m_recentLocations first.
    m_preferences.write(kRecentLocationPathsKey, preferenceValue(pathsOf(m_recentLocations.get())));
}

void LocationsState::noteRecentLocation(const URL& url) {
    // Starting from url and skipping its equals moves a known folder to the front: noting B in [A,
    // B, C] gives [B, A, C]. The new list is built apart and url is not used once it replaces the
    // old one, so url may refer to an element of recentLocations().
    std::vector<URL> recents{url};
    for (const URL& recent : m_recentLocations.get())
        if (recent.native() != url.native()) recents.push_back(recent);
    if (recents.size() > kRecentLocationLimit) recents.resize(kRecentLocationLimit);
    // Set before the two calls below, which both read m_recentLocations.
    setRecentLocations(std::move(recents));
    writeRecentLocations();
    syncCommandRecentLocations();
}

void LocationsState::restoreRecentLocations() {
    // An empty stored array still counts as an array and empties the recents; without an array the
    // list is left alone.
    const auto paths = storedStringArray(m_preferences.defaults(), kRecentLocationPathsKey);
    if (!paths) return;
    std::vector<URL> recents;
    for (const std::string& path : *paths)
        // A relative path would name a folder by the working directory, one
        // with a NUL byte another folder.
        if (isAbsolutePathText(path)) recents.emplace_back(path);
    // The key is not rewritten here, so a path dropped above stays in the preferences until the
    // recents are next written or cleared.
    setRecentLocations(std::move(recents));
}

std::vector<std::string> LocationsState::existingPaths(const std::vector<std::string>& paths) {
    std::vector<std::string> existing;
    // Existence is the whole test: a recent that has since become a plain file is kept.
    for (const std::string& path : paths)
        if (locationKind(path) != LocationKind::missing) existing.push_back(path);
    return existing;
}

QFuture<void> LocationsState::pruneRecentLocations() {
    // With nothing to probe no work is launched, and the caller gets a future that has already
    // finished.
    if (m_recentLocations.get().empty()) return QtFuture::makeReadyFuture();
    return thenOn(launchFutureForMainThread<std::vector<std::string>>(
                      m_locationWork, "appstate.existing-paths",
                      [paths = pathsOf(m_recentLocations.get())](std::stop_token) { return existingPaths(paths); }),
                  this, [this](std::vector<std::string> existing) {
                      // Used for membership alone; order and duplicates of what is kept come from
                      // the recents themselves.
                      const std::set<std::string> present(existing.begin(), existing.end());
                      std::vector<URL> kept;
                      for (const URL& recent : m_recentLocations.get())
                          if (present.contains(recent.native())) kept.push_back(recent);
                      // The loop above can drop entries but not add or reorder them, so an equal
                      // size means an unchanged list, and the write and the change notice are
                      // spared.
                      if (kept.size() == m_recentLocations.get().size()) return;
                      setRecentLocations(std::move(kept));
                      writeRecentLocations();
                      syncCommandRecentLocations();
                  });
}

void LocationsState::clearRecentLocations() {
    setRecentLocations({});
    // With the key gone, a later restoreRecentLocations finds no array and leaves the list as it
    // is.
    m_preferences.remove(kRecentLocationPathsKey);
    syncCommandRecentLocations();
}

void LocationsState::endMenuTracking() {
    // The depth is tested before it is clamped. From 2 it becomes 1 and the copy keeps waiting;
    // from 1 it becomes 0 and the copy is made; an unmatched end at 0 computes -1, stores 0 and
    // still lets a recorded need through.
    const std::int64_t depth = m_menuTrackingDepth - 1;
    m_menuTrackingDepth = std::max<std::int64_t>(depth, 0);
    if (depth >= 1 || !m_commandRecentsNeedSync) return;
    // Cleared before the copy is set, so that a need recorded while that change is being announced
    // would not be wiped out.
    m_commandRecentsNeedSync = false;
    setCommandRecentLocations(m_recentLocations.get());
}

// ---- Favourites

bool LocationsState::isFavorite(const URL& url) const {
    // Both sides are resolved on each call, so a link "/home/me/clips" to "/media/clips" counts as
    // a favourite when its target is one. The cost grows with the number of favourites.
    const std::string resolved = resolvedPath(url);
    return std::any_of(m_favorites.get().begin(), m_favorites.get().end(),
                       [&](const FavoriteLocation& favorite) { return resolvedPath(favorite.url) == resolved; });
}

void LocationsState::addFavorite(const URL& url) {
    // A link to an existing favourite stops here too: neither the list nor the key changes.
    if (isFavorite(url)) return;
    m_favorites.edit(
        [&](std::vector<FavoriteLocation>& favorites) { favorites.push_back(FavoriteLocation::fromURL(url)); });
    saveFavorites();
}

void LocationsState::removeFavorite(const URL& url) {
    const std::string resolved = resolvedPath(url);
    // Removed through a link, the favourite's own path leaves the unavailable ones too.
    std::set<std::string> gone{standardizedPath(url.native())};
    // The predicate also collects each erased favourite's path, since that text is gone once the
    // edit ends.
    m_favorites.edit([&](std::vector<FavoriteLocation>& favorites) {
        std::erase_if(favorites, [&](const FavoriteLocation& favorite) {
            if (resolvedPath(favorite.url) != resolved) return false;
            gone.insert(standardizedPath(favorite.url.native()));
            return true;
        });
    });
    // The unavailable set is keyed by standardized paths, not resolved ones, so each removed
    // favourite has to be taken out under its own spelling. Otherwise a path would stay marked
    // unavailable with no favourite behind it.
    m_unavailableFavoritePaths.edit([&](std::set<std::string>& paths) {
        for (const std::string& path : gone) paths.erase(path);
    });
    saveFavorites();
}

// The destination counts positions in the list before anything is removed. With [A, B, C, D],
// offsets {0, 2} and destination 4, A and C are taken out, two offsets lie below, and they go in
// at 4 - 2 = 2: [B, D, A, C].
void LocationsState::moveFavorites(const std::set<std::size_t>& offsets, std::size_t destination) {
    const std::size_t count = m_favorites.get().size();
    destination = std::min(destination, count);
    std::vector<FavoriteLocation> moved;
    std::size_t below = 0;
    // Copied out before the first removal, while the offsets still fit the list; the set's
    // ascending order keeps the moved favourites in their relative order.
    for (std::size_t offset : offsets) {
        if (offset >= count) continue;
        moved.push_back(m_favorites.get()[offset]);
        // Strictly below: an offset equal to the destination does not shift it, so moving {1} to 1
        // puts the favourite back where it was.
        if (offset < destination) ++below;
    }
    // Highest offset first, because an erase shifts what follows it and would make the remaining
    // offsets wrong in ascending order.
    for (auto offset = offsets.rbegin(); offset != offsets.rend(); ++offset) {
        if (*offset >= count) continue;
        m_favorites.edit([&](std::vector<FavoriteLocation>& favorites) {
            favorites.erase(favorites.begin() + static_cast<std::ptrdiff_t>(*offset));
        });
    }
    // destination - below is the number of unmoved favourites ahead of the insertion point, so it
    // can neither go under zero nor pass the end of the shortened list.
    m_favorites.edit([&](std::vector<FavoriteLocation>& favorites) {
        favorites.insert(favorites.begin() + static_cast<std::ptrdiff_t>(destination - below), moved.begin(),
                         moved.end());
    });
    saveFavorites();
}

void LocationsState::saveFavorites() {
    std::vector<std::string> paths;
    // The favourite's own text is stored, not its resolved path, so a favourite made from a link
    // remains that link.
    for (const FavoriteLocation& favorite : m_favorites.get()) paths.push_back(favorite.url.native());
    m_preferences.write(kFavoriteLocationPathsKey, preferenceValue(paths));
}

QFuture<void> LocationsState::refreshUnavailableFavorites() {
    std::vector<URL> urls;
    // Copied on the main thread, so the worker does not read the property.
    for (const FavoriteLocation& favorite : m_favorites.get()) urls.push_back(favorite.url);
    return thenOn(launchFutureForMainThread<std::set<std::string>>(
                      m_locationWork, "appstate.favorite-availability",
                      [urls = std::move(urls)](std::stop_token stop) {
                          // Built from nothing and then set whole, which is how a favourite whose
                          // folder is back loses its mark.
                          std::set<std::string> missing;
                          for (const URL& url : urls) {
                              // Looked at between probes: a stop does not interrupt one already
                              // waiting on a slow disk.
                              checkCancellation(stop);
                              if (locationKind(url) == LocationKind::missing)
                                  missing.insert(standardizedPath(url.native()));
                          }
                          return missing;
                      }),
                  this, [this](std::set<std::string> missing) { setUnavailableFavoritePaths(std::move(missing)); });
}

// ---- Mounted volumes and monitored folders

std::vector<MountedLocation> LocationsState::listMountedLocations(const VolumeFactsProvider& volumes,
                                                            const FileNameCollator& names) {
    std::vector<MountedLocation> locations;
    std::set<std::string> listed;
    for (const VolumeFacts& volume : volumes.mountedVolumes()) {
        const std::string& mountPoint = volume.mountPoint;
        // The insert comes last, so it records just the mount points that passed the other tests.
        // A mount point met a second time, as when one file system is mounted over another, is
        // skipped and the first entry stands.
        if (!mountPoint.starts_with('/') || isHiddenMount(mountPoint) || !listed.insert(mountPoint).second) continue;
        // A file bound over another (a container's /etc/hosts) is no place to browse.
        std::error_code error;
        // The error_code form answers false when the mount cannot be examined, so one bad mount is
        // left out instead of an exception ending the listing.
        if (!std::filesystem::is_directory(mountPoint, error)) continue;
        const URL url(mountPoint);
        locations.push_back({url, displayName(url), url, volume.removable});
    }
    std::stable_sort(locations.begin(), locations.end(), [&](const MountedLocation& a, const MountedLocation& b) {
        return names.collate(a.name, b.name) < 0;
    });
    return locations;
}

QFuture<void> LocationsState::refreshMountedLocations() {
    // The work holds its own share of the volume provider and its own copy of the collator, and so
    // needs nothing from this object while it runs.
    return thenOn(launchFutureForMainThread<std::vector<MountedLocation>>(
                      m_locationWork, "appstate.mounted-locations",
                      [volumes = m_services.volumeFacts, names = m_nameCollator](std::stop_token) {
                          return listMountedLocations(*volumes, names);
                      }),
                  this,
                  [this](std::vector<MountedLocation> locations) {
                      setMountedLocations(std::move(locations));
                      // Comes after the new mounts are set, since a volume coming or going can
                      // change which favourites exist. The future returned here is why unwrap is
                      // needed: the caller's future finishes after the availability is applied,
                      // not before.
                      return refreshUnavailableFavorites();
                  })
        .unwrap();
}

QFuture<void> LocationsState::refreshMonitoredDirectories() {
    // Each call takes a new number, and a result is applied if its number is still the latest. If
    // refreshes 1 and 2 overlap, the answer of 1 is dropped whichever finishes first.
    const std::uint64_t generation = ++m_monitoredDirectoriesRefreshGeneration;
    if (!m_services.libraryStore) {
        setMonitoredDirectories({});
        return QtFuture::makeReadyFuture();
    }
    return thenOn(
        launchFutureForMainThread<std::vector<LibraryMonitoredDirectory>>(
            m_locationWork, "appstate.monitored-directories",
            [library = m_services.libraryStore](std::stop_token) {
                std::vector<LibraryMonitoredDirectory> directories;
                library->read([&](Connection& connection) {
                    directories = LibraryStore::directoriesWithEnabledCapabilities(connection);
                });
                return directories;
            }),
        this, [this, generation](QFuture<std::vector<LibraryMonitoredDirectory>> read) {
            // Checked before the result is touched, so an outdated read is dropped whether it
            // succeeded or failed.
            if (m_monitoredDirectoriesRefreshGeneration != generation) return;
            std::vector<LibraryMonitoredDirectory> directories;
            try {
                // result() throws again what the worker threw. The continuation takes the future
                // rather than its value so that a failed read arrives here.
                directories = read.result();
            } catch (...) {
                return;  // the list stays as it was; the store reports its own failures
            }
            std::vector<MonitoredDirectoryLocation> locations;
            for (const LibraryMonitoredDirectory& directory : directories)
                locations.push_back({directory.directoryID, URL(directory.canonicalPath), directory.availability});
            std::stable_sort(locations.begin(), locations.end(),
                             [&](const MonitoredDirectoryLocation& a, const MonitoredDirectoryLocation& b) {
                                 // Nonzero means the names already decide. Equal names fall
                                 // through to the whole path, so "/a/Clips" comes before
                                 // "/b/Clips".
                                 if (const int names = m_nameCollator.collate(displayName(a.url), displayName(b.url)))
                                     return names < 0;
                                 return m_nameCollator.collate(a.url.native(), b.url.native()) < 0;
                             });
            setMonitoredDirectories(std::move(locations));
        });
}

// ---- A forgotten folder

void LocationsState::removeFolderPresentation(const std::string& canonicalPath) {
    // The tested path is standardized here but canonicalPath is compared as given, so the caller
    // must pass it in standard form.
    const auto liesAtForgotten = [&](const std::string& path) {
        return pathLiesAt(standardizedPath(path), canonicalPath);
    };
    m_recentLocations.edit([&](std::vector<URL>& recents) {
        std::erase_if(recents, [&](const URL& recent) { return liesAtForgotten(recent.native()); });
    });
    writeRecentLocations();
    syncCommandRecentLocations();

    // initialFolder puts this record ahead of the other rules, so one left behind would send the
    // next launch to the forgotten folder.
    if (const auto recorded = storedString(m_preferences.defaults(), kUnavailableRestorationPathKey);
        recorded && liesAtForgotten(*recorded))
        clearUnavailableRestoration();

    if (liesAtForgotten(m_currentFolder.get().native())) {
        URL replacement = homeFolder();
        // The first favourite outside the folder wins, in display order; unavailableFavoritePaths
        // is not consulted.
        for (const FavoriteLocation& favorite : m_favorites.get()) {
            if (liesAtForgotten(favorite.url.native())) continue;
            replacement = favorite.url;
            break;
        }
        // Set before the destination, whose follow-up libraryDestinationDidSet then finds the
        // replacement already current.
        setCurrentFolder(replacement);
        setLibraryDestination(LibraryDestination::directory(replacement));
        m_preferences.write(kCurrentFolderPathKey, preferenceValue(replacement.native()));
    } else if (const auto stored = storedString(m_preferences.defaults(), kCurrentFolderPathKey);
               stored && liesAtForgotten(*stored)) {
        // The window is elsewhere, so the stale key is removed and not replaced; initialFolder
        // then falls through to the first favourite or the home folder.
        m_preferences.remove(kCurrentFolderPathKey);
    }

    // Called last, once this area's own state no longer names the folder. The link may be unset,
    // and calling an empty std::function would throw.
    if (m_links.folderPresentationRemoved) m_links.folderPresentationRemoved(canonicalPath);
}

// ---- LocationsPlaces: each member forwards to the area's of the same name.

ObservableObject& LocationsPlaces::observable() const { return m_locations; }

const std::vector<LocationsPlaces::URL>& LocationsPlaces::recentLocations() const {
    return m_locations.recentLocations();
}

// Changes the property alone: the key is not written and the menu's copy does not follow, unlike
// noteRecentLocation.
void LocationsPlaces::setRecentLocations(std::vector<URL> value) { m_locations.setRecentLocations(std::move(value)); }

const std::vector<LocationsPlaces::URL>& LocationsPlaces::commandRecentLocations() const {
    return m_locations.commandRecentLocations();
}

// Takes effect even while a menu tracks; the holding back is done in syncCommandRecentLocations,
// which this does not pass through.
void LocationsPlaces::setCommandRecentLocations(std::vector<URL> value) {
    m_locations.setCommandRecentLocations(std::move(value));
}

void LocationsPlaces::noteRecentLocation(const URL& url) { m_locations.noteRecentLocation(url); }

void LocationsPlaces::restoreRecentLocations() { m_locations.restoreRecentLocations(); }

QFuture<void> LocationsPlaces::pruneRecentLocations() { return m_locations.pruneRecentLocations(); }

void LocationsPlaces::clearRecentLocations() { m_locations.clearRecentLocations(); }

// Needs a matching endMenuTracking, or the depth stays above zero and the menu's copy stops
// following the recents.
void LocationsPlaces::beginMenuTracking() { m_locations.beginMenuTracking(); }

void LocationsPlaces::endMenuTracking() { m_locations.endMenuTracking(); }

const std::vector<FavoriteLocation>& LocationsPlaces::favorites() const { return m_locations.favorites(); }

void LocationsPlaces::setFavorites(std::vector<FavoriteLocation> value) { m_locations.setFavorites(std::move(value)); }

const std::set<std::string>& LocationsPlaces::unavailableFavoritePaths() const {
    return m_locations.unavailableFavoritePaths();
}

void LocationsPlaces::setUnavailableFavoritePaths(std::set<std::string> value) {
    m_locations.setUnavailableFavoritePaths(std::move(value));
}

bool LocationsPlaces::isFavorite(const URL& url) const { return m_locations.isFavorite(url); }

void LocationsPlaces::addFavorite(const URL& url) { m_locations.addFavorite(url); }

void LocationsPlaces::removeFavorite(const URL& url) { m_locations.removeFavorite(url); }

void LocationsPlaces::moveFavorites(const std::set<std::size_t>& offsets, std::size_t destination) {
    m_locations.moveFavorites(offsets, destination);
}

void LocationsPlaces::saveFavorites() { m_locations.saveFavorites(); }

QFuture<void> LocationsPlaces::refreshUnavailableFavorites() { return m_locations.refreshUnavailableFavorites(); }

const std::vector<MountedLocation>& LocationsPlaces::mountedLocations() const { return m_locations.mountedLocations(); }

void LocationsPlaces::setMountedLocations(std::vector<MountedLocation> value) {
    m_locations.setMountedLocations(std::move(value));
}

const std::vector<MonitoredDirectoryLocation>& LocationsPlaces::monitoredDirectories() const {
    return m_locations.monitoredDirectories();
}

// Does not advance the refresh generation, so a refresh already under way still replaces this
// value when it succeeds.
void LocationsPlaces::setMonitoredDirectories(std::vector<MonitoredDirectoryLocation> value) {
    m_locations.setMonitoredDirectories(std::move(value));
}

QFuture<void> LocationsPlaces::refreshMountedLocations() { return m_locations.refreshMountedLocations(); }

QFuture<void> LocationsPlaces::refreshMonitoredDirectories() { return m_locations.refreshMonitoredDirectories(); }

void LocationsPlaces::removeFolderPresentation(const std::string& canonicalPath) {
    m_locations.removeFolderPresentation(canonicalPath);
}

}  // namespace tovrin
