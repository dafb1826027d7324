// How the user moves: navigation to a location, the enclosing folder,
// favourites, the chosen folder, a refused package's parent, refreshing,
// the unavailable restoration's retry, the volume events, monitored folders
// and the viewers' way back to a folder. The loads are the browser's
// (Links::loadFolder). And LocationsNavigation, the navigation's interface
// for the area's readers.
#include "Tovrin/appstate/locations/locations_navigation.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/window/window_state.h"

#include "Tovrin/browser/directory_choosing.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/deviceenvironment/device_environment_event.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"

namespace tovrin {

namespace {

// An already finished future, so a path with nothing to load can be waited on and chained like one
// that loads.
QFuture<void> done() { return QtFuture::makeReadyFuture(); }

// False for a file, a package and a missing item alike; callers that need to tell these apart
// switch on the kind.
bool isFolder(LocationKind kind) { return kind == LocationKind::folder; }

}  // namespace

// ---- Moving between folders

QFuture<void> LocationsState::navigateToLocation(const QUrl& url) {
    // Comes before any check, so the tag match rows are cleared even when the URL is then refused
    // or nothing is found there.
    m_links.clearTagMatchRows();
    if (!url.isLocalFile()) {
        m_links.reportItemUnavailable();
        return done();
    }
    const URL location = url.toLocalFile().toStdString();
    // The continuation itself returns a future, which would leave a future inside a future.
    // unwrap() flattens it, so the caller's future finishes after the load and not merely after
    // the classification.
    return thenOn(m_links.classifyLocation(location), this,
                  [this, location](LocationKind kind) -> QFuture<void> {
                      switch (kind) {
                      case LocationKind::folder:
                          return thenOn(m_links.loadFolder(location, {}), this,
                                        [this, location](FolderLoadOutcome outcome) {
                                            // Only a successful load makes the folder recent; a
                                            // failed one leaves the recent list as it was.
                                            if (outcome == FolderLoadOutcome::loaded)
                                                noteRecentLocation(location);
                                        });
                      // Nothing is noted as recent here because navigateToFile does so itself,
                      // with the file rather than its folder.
                      case LocationKind::file: return navigateToFile(location);
                      case LocationKind::filePackage: m_links.rejectFilePackageFolder(location); return done();
                      case LocationKind::missing: m_links.reportItemUnavailable(); return done();
                      }
                      // Reached only by a value outside the four cases, so that every path returns
                      // a future.
                      return done();
                  })
        .unwrap();
}

QFuture<void> LocationsState::navigateToFile(const URL& file) {
    const URL parent(parentDirectoryPath(file.native()));
    // Asked before the load starts, since the load can replace the folder being shown. For
    // /home/a/clip.mov the parent handed over is the folder /home/a.
    const std::optional<URL> returnFolder = m_links.returnFolderForOpening(parent);
    return thenOn(m_links.loadFolder(parent, {}), this, [this, file, returnFolder](FolderLoadOutcome outcome) {
        // After a failed load the file is not opened, and an earlier return folder stays as it is.
        if (outcome != FolderLoadOutcome::loaded) return;
        // Set before the file is opened, so the return folder is already in place when a viewer
        // appears.
        m_openReturnFolder = returnFolder;
        m_links.openListedFile(file);
        // If the browser still shows after the open, there is no viewer to come back from, so the
        // return folder is dropped.
        if (m_links.viewerMode() == ViewerMode::browser) m_openReturnFolder.reset();
        noteRecentLocation(file);
    });
}

QFuture<void> LocationsState::goToEnclosingFolder() {
    if (!isDirectoryDestination()) return done();
    const std::string current = standardizedPath(currentFolder().native());
    const std::string parent = parentDirectoryPath(current);
    // The root has no parent to go to, whether that comes back as an empty path or as the same
    // path. Without this check, going up from "/" would load "/" again.
    if (parent.empty() || parent == current) return done();
    return m_links.loadFolder(URL(parent), {}).then([](FolderLoadOutcome) {});
}

QFuture<void> LocationsState::refreshCurrentDestination() {
    // Stands before the directory check so that it also runs while a Moment Watch is shown, when
    // the rest is skipped.
    m_services.momentWatches->refreshTagDependentWatches();
    if (!isDirectoryDestination()) return done();
    // The volumes are refreshed first. currentFolder() is read inside the continuation, so the
    // folder loaded is the one current when the refresh ends, not the one current when it began.
    return thenOn(refreshMountedLocations(), this,
                  [this] { return m_links.loadFolder(currentFolder(), {.restoresSelection = true}); })
        .unwrap()
        .then([](FolderLoadOutcome) {});
}

QFuture<void> LocationsState::openFavorite(const FavoriteLocation& favorite) {
    // The standardized path is the key in the unavailable set, while the URL is loaded as the
    // favourite spells it. Both are copied because the classification may finish after the
    // caller's favourite is gone.
    const std::string path = standardizedPath(favorite.url.native());
    const URL url = favorite.url;
    return thenOn(m_links.classifyLocation(url), this,
                  [this, path, url](LocationKind kind) -> QFuture<void> {
                      if (kind == LocationKind::missing) {
                          editUnavailableFavoritePaths(
                              [&](std::set<std::string>& paths) { paths.insert(path); });
                          return done();
                      }
                      // Anything that exists leaves the set, even a file or a package; the load
                      // then decides whether it can be shown.
                      editUnavailableFavoritePaths(
                          [&](std::set<std::string>& paths) { paths.erase(path); });
                      return m_links.loadFolder(url, {}).then([](FolderLoadOutcome) {});
                  })
        .unwrap();
}

QFuture<void> LocationsState::chooseFolder() {
    // A folder whose load failed takes precedence over the current one. With a failure for
    // /media/disk/Films the chooser starts in /media/disk, wherever the current folder lies.
    const auto& failure = m_links.folderLoadFailure();
    const URL reference = failure ? failure->folderURL : currentFolder();
    return loadChosenFolder(m_services.directoryChooser->chooseAccessRestoration(
        URL(parentDirectoryPath(standardizedPath(reference.native())))));
}

// Picks its starting folder as chooseFolder does; only the question put to the chooser differs.
QFuture<void> LocationsState::chooseFolderToBrowse() {
    const auto& failure = m_links.folderLoadFailure();
    const URL reference = failure ? failure->folderURL : currentFolder();
    return loadChosenFolder(m_services.directoryChooser->chooseFolderToBrowse(
        URL(parentDirectoryPath(standardizedPath(reference.native())))));
}

// No choice means no load. The chosen path is copied into the continuation because the argument
// can be a temporary that is gone before the load finishes.
QFuture<void> LocationsState::loadChosenFolder(const std::optional<URL>& chosen) {
    if (!chosen) return done();
    return thenOn(m_links.loadFolder(*chosen, {}), this, [this, folder = *chosen](FolderLoadOutcome outcome) {
        if (outcome == FolderLoadOutcome::loaded) noteRecentLocation(folder);
    });
}

QFuture<void> LocationsState::openPackageEnclosingFolder() {
    const auto& failure = m_links.folderLoadFailure();
    // Other kinds of failure keep the folder where it is, because going to the parent answers only
    // a refused package.
    if (!failure || failure->kind != FolderLoadFailureKind::unsupportedPackage) return done();
    return m_links.loadFolder(URL(parentDirectoryPath(failure->folderURL.native())), {}).then([](FolderLoadOutcome) {});
}

// ---- The folder that could not be restored

QFuture<void> LocationsState::retryUnavailableRestoration() {
    // A copy, because the record can change or be cleared while the disk is being asked.
    const std::optional<URL> recorded = unavailableRestorationURL();
    if (!recorded) return done();
    return thenOn(m_links.classifyLocation(*recorded), this,
                  [this, folder = *recorded](LocationKind kind) -> QFuture<void> {
                      if (!isFolder(kind)) return done();
                      return m_links.loadFolder(folder, {.restoresSelection = true}).then([](FolderLoadOutcome) {});
                  })
        .unwrap();
}

// ---- Volumes coming and going

QFuture<void> LocationsState::handleVolumeChange(const DeviceEnvironmentEvent& event) {
    // Does nothing while a viewer is open, when the destination has no directory, or when its
    // directory is not the current folder. The paths are compared as they stand, without
    // standardizing.
    const URL* destination = libraryDestination().directoryURL();
    if (m_links.viewerMode() != ViewerMode::browser || !destination || *destination != currentFolder())
        return done();
    const URL current = currentFolder();
    const std::string standardizedCurrent = standardizedPath(current.native());
    // A load started while the disk was asked makes its answer stale.
    const std::int64_t generation = m_links.loadGeneration();
    // Builds the continuation that loads a given folder once it proves to be one. If the
    // generation was 7 at the event and is 8 when the answer arrives, the answer is dropped, so it
    // cannot replace the newer load. It captures by value because it runs after this function has
    // returned.
    const auto reload = [this, generation](const URL& folder) {
        return [this, generation, folder](LocationKind kind) -> QFuture<void> {
            if (m_links.loadGeneration() != generation || !isFolder(kind)) return done();
            return m_links.loadFolder(folder, {.restoresSelection = true}).then([](FolderLoadOutcome) {});
        };
    };
    switch (event.kind()) {
    case DeviceEnvironmentEvent::Kind::volumeUnmounted:
        return thenOn(m_links.classifyLocation(current), this,
                      [this, generation, current](LocationKind kind) -> QFuture<void> {
                          // The test is the reverse of reload's: a folder that is still there was
                          // not on the lost volume and is left alone. One that is gone is loaded
                          // anyway, so that the load's failure is shown.
                          if (m_links.loadGeneration() != generation || isFolder(kind)) return done();
                          return m_links.loadFolder(current, {.restoresSelection = true}).then([](FolderLoadOutcome) {
                          });
                      })
            .unwrap();
    case DeviceEnvironmentEvent::Kind::volumeMounted:
        // Bringing back the recorded folder comes first, and only while the fallback is on screen,
        // so a user who has moved elsewhere is not pulled away. Once this branch is taken, the
        // failure check below is not tried, even if the recorded folder is still missing.
        if (const auto& recorded = unavailableRestorationURL()) {
            const std::optional<URL>& fallback = unavailableRestorationFallbackURL();
            if (fallback && fallback->native() == standardizedCurrent)
                return thenOn(m_links.classifyLocation(*recorded), this, reload(*recorded)).unwrap();
        }
        // Both sides are standardized, so a different spelling of the same folder still matches.
        // The folder is loaded without asking the disk first; if it is still unavailable, the load
        // reports that again.
        if (const auto& failure = m_links.folderLoadFailure();
            failure && standardizedPath(failure->folderURL.native()) == standardizedCurrent)
            return m_links.loadFolder(current, {.restoresSelection = true}).then([](FolderLoadOutcome) {});
        return done();
    default: return done();
    }
}

QFuture<void> LocationsState::openMonitoredDirectory(const MonitoredDirectoryLocation& location) {
    // Every state other than available leads to the settings, and the future is then finished
    // without a load.
    if (location.availability != LibraryDirectoryAvailability::available) {
        // Where monitored folders are reconnected or removed.
        m_window.requestSettingsPresentation(SettingsPanel::transcription);
        return QtFuture::makeReadyFuture();
    }
    return m_links.loadFolder(location.url, {}).then([](FolderLoadOutcome) {});
}

// ---- The viewers' way back

QFuture<void> LocationsState::returnToSearchFolder(const URL& folder) {
    return m_links.loadFolder(folder, {.restoresSelection = true}).then([](FolderLoadOutcome) {});
}

QFuture<void> LocationsState::returnToOpenFolder(const URL& folder, std::optional<URL> item) {
    // The item is selected after the load, so it follows whatever selection the load restored. The
    // outcome is not examined: the selection is requested even when the load failed.
    return thenOn(m_links.loadFolder(folder, {.restoresSelection = true}), this, [this, item](FolderLoadOutcome) {
        if (item) m_links.selectListedFile(*item);
    });
}

// ---- LocationsNavigation: each member forwards to the area's of the same name.

ObservableObject& LocationsNavigation::observable() const { return m_locations; }

QFuture<void> LocationsNavigation::openMonitoredDirectory(const MonitoredDirectoryLocation& location) {
    return m_locations.openMonitoredDirectory(location);
}

QFuture<void> LocationsNavigation::navigateToLocation(const QUrl& url) { return m_locations.navigateToLocation(url); }

QFuture<void> LocationsNavigation::navigateToFile(const URL& file) { return m_locations.navigateToFile(file); }

QFuture<void> LocationsNavigation::goToEnclosingFolder() { return m_locations.goToEnclosingFolder(); }

QFuture<void> LocationsNavigation::refreshCurrentDestination() { return m_locations.refreshCurrentDestination(); }

QFuture<void> LocationsNavigation::openFavorite(const FavoriteLocation& favorite) {
    return m_locations.openFavorite(favorite);
}

QFuture<void> LocationsNavigation::chooseFolder() { return m_locations.chooseFolder(); }

QFuture<void> LocationsNavigation::chooseFolderToBrowse() { return m_locations.chooseFolderToBrowse(); }

QFuture<void> LocationsNavigation::openPackageEnclosingFolder() { return m_locations.openPackageEnclosingFolder(); }

QFuture<void> LocationsNavigation::retryUnavailableRestoration() { return m_locations.retryUnavailableRestoration(); }

// Passes the event through for every kind; the area picks out mounts and unmounts and finishes at
// once for the rest.
QFuture<void> LocationsNavigation::handleVolumeChange(const DeviceEnvironmentEvent& event) {
    return m_locations.handleVolumeChange(event);
}

QFuture<void> LocationsNavigation::returnToSearchFolder(const URL& folder) {
    return m_locations.returnToSearchFolder(folder);
}

// The item is this call's own copy and is moved on, while the folder stays the caller's.
QFuture<void> LocationsNavigation::returnToOpenFolder(const URL& folder, std::optional<URL> item) {
    return m_locations.returnToOpenFolder(folder, std::move(item));
}

QFuture<bool> LocationsNavigation::reconnectMonitoredDirectory(const std::string& savedCanonicalPath,
                                                               const URL& chosenFolder) {
    return m_locations.reconnectMonitoredDirectory(savedCanonicalPath, chosenFolder);
}

}  // namespace tovrin
