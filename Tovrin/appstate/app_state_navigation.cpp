// Where the browser is and how the user moves: the destination and its
// watch, navigation to a location, the enclosing folder, favourites, the
// chosen folder, a refused package's parent, refreshing, the launch's
// restoration of the last folder with its fallbacks, and the volume events.
#include "Tovrin/appstate/app_state.h"

#include "Tovrin/core/future_continuation.h"
#include "Tovrin/core/stored_preference.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/volumes/removable_media.h"

#include <QDir>

namespace tovrin {

namespace {

QFuture<void> done() { return QtFuture::makeReadyFuture(); }

bool isFolder(LocationKind kind) { return kind == LocationKind::folder; }

}  // namespace

// What one launch restoration carries from step to step.
struct AppState::LaunchRestoration {
    std::int64_t generation = 0;  // externalOpenGeneration when the launch began
    URL folder;                   // the folder it restores
    std::vector<URL> candidates;  // the favourites, then the home folder
    std::int64_t expected = 0;    // externalOpenGeneration while no external open took over
    // The folder's failure when it is not on a drive that is gone: the text
    // of a shown failure (reported by its load), or one its load kept quiet.
    std::optional<std::string> shownFailureText;
    std::optional<QuietFolderLoadFailure> quietFailure;
};

AppState::URL AppState::homeFolder() { return URL(QDir::homePath().toStdString()); }

// ---- The destination

void AppState::libraryDestinationDidSet(const LibraryDestination&) { syncBrowsedFolderWatch(); }

void AppState::syncBrowsedFolderWatch() {
    std::optional<std::string> wanted;
    if (const URL* folder = m_libraryDestination.get().directoryURL()) wanted = standardizedPath(folder->native());
    std::optional<std::string> watched;
    if (m_browsedFolderWatch) watched = m_browsedFolderWatch->folderURL.native();
    if (wanted == watched) return;
    stopWatchingBrowsedFolder();
}

std::string AppState::currentDestinationTitle() const {
    if (const Uuid* watch = m_libraryDestination.get().momentWatchID())
        if (const MomentWatchLiveState* state = m_momentWatches->state(*watch)) return state->definition.name();
    const URL& folder = m_currentFolder.get();
    std::string name = URL(standardizedPath(folder.native())).filename().native();
    return name.empty() ? folder.native() : name;
}

// ---- Moving between folders

QFuture<void> AppState::navigateToLocation(const QUrl& url) {
    setTagMatchTranscriptPath(std::nullopt);
    setTagMatchTranscriptRows({});
    if (!url.isLocalFile()) {
        reportItemUnavailable();
        return done();
    }
    const URL location = url.toLocalFile().toStdString();
    return thenOn(classifyLocation(location), this,
                  [this, location](LocationKind kind) -> QFuture<void> {
                      switch (kind) {
                      case LocationKind::folder:
                          return thenOn(loadFolder(location), this, [this, location](FolderLoadOutcome outcome) {
                              if (outcome == FolderLoadOutcome::loaded) noteRecentLocation(location);
                          });
                      case LocationKind::file: return navigateToFile(location);
                      case LocationKind::filePackage: rejectFilePackageFolder(location); return done();
                      case LocationKind::missing: reportItemUnavailable(); return done();
                      }
                      return done();
                  })
        .unwrap();
}

QFuture<void> AppState::navigateToFile(const URL& file) {
    const URL parent(parentDirectoryPath(file.native()));
    const std::optional<URL> returnFolder = returnFolderForOpening(parent);
    return thenOn(loadFolder(parent), this, [this, file, returnFolder](FolderLoadOutcome outcome) {
        if (outcome != FolderLoadOutcome::loaded) return;
        m_openReturnFolder = returnFolder;
        if (const std::optional<FileItem> listed = snapshotItemMatching(file)) {
            // The file now shows from the listing, not as a viewer's own item.
            setDetachedViewerItem(std::nullopt);
            openBrowserItem(listed);
        }
        if (m_viewerMode.get() == ViewerMode::browser) m_openReturnFolder.reset();
        noteRecentLocation(file);
    });
}

QFuture<void> AppState::goToEnclosingFolder() {
    if (!isDirectoryDestination()) return done();
    const std::string current = standardizedPath(m_currentFolder.get().native());
    const std::string parent = parentDirectoryPath(current);
    if (parent.empty() || parent == current) return done();
    return loadFolder(URL(parent)).then([](FolderLoadOutcome) {});
}

QFuture<void> AppState::refreshCurrentDestination() {
    m_momentWatches->refreshTagDependentWatches();
    if (!isDirectoryDestination()) return done();
    return thenOn(refreshMountedLocations(), this,
                  [this] { return loadFolder(m_currentFolder.get(), {.restoresSelection = true}); })
        .unwrap()
        .then([](FolderLoadOutcome) {});
}

QFuture<void> AppState::openFavorite(const FavoriteLocation& favorite) {
    const std::string path = standardizedPath(favorite.url.native());
    const URL url = favorite.url;
    return thenOn(classifyLocation(url), this,
                  [this, path, url](LocationKind kind) -> QFuture<void> {
                      if (kind == LocationKind::missing) {
                          m_unavailableFavoritePaths.edit([&](std::set<std::string>& paths) { paths.insert(path); });
                          return done();
                      }
                      m_unavailableFavoritePaths.edit([&](std::set<std::string>& paths) { paths.erase(path); });
                      return loadFolder(url).then([](FolderLoadOutcome) {});
                  })
        .unwrap();
}

QFuture<void> AppState::chooseFolder() {
    const auto& failure = m_folderLoadFailure.get();
    const URL reference = failure ? failure->folderURL : m_currentFolder.get();
    const std::optional<URL> chosen =
        m_directoryChooser->chooseAccessRestoration(URL(parentDirectoryPath(standardizedPath(reference.native()))));
    if (!chosen) return done();
    return thenOn(loadFolder(*chosen), this, [this, folder = *chosen](FolderLoadOutcome outcome) {
        if (outcome == FolderLoadOutcome::loaded) noteRecentLocation(folder);
    });
}

QFuture<void> AppState::openPackageEnclosingFolder() {
    const auto& failure = m_folderLoadFailure.get();
    if (!failure || failure->kind != FolderLoadFailureKind::unsupportedPackage) return done();
    return loadFolder(URL(parentDirectoryPath(failure->folderURL.native()))).then([](FolderLoadOutcome) {});
}

// ---- The folder that could not be restored

void AppState::recordUnavailableRestoration(const URL& url) {
    const URL standardized(standardizedPath(url.native()));
    setUnavailableRestorationURL(standardized);
    writePreference(kUnavailableRestorationPathKey, preferenceValue(standardized.native()));
}

void AppState::clearUnavailableRestoration() {
    setUnavailableRestorationURL(std::nullopt);
    m_unavailableRestorationFallbackURL.reset();
    removePreference(kUnavailableRestorationPathKey);
}

QFuture<void> AppState::retryUnavailableRestoration() {
    const std::optional<URL> recorded = m_unavailableRestorationURL.get();
    if (!recorded) return done();
    return thenOn(classifyLocation(*recorded), this,
                  [this, folder = *recorded](LocationKind kind) -> QFuture<void> {
                      if (!isFolder(kind)) return done();
                      return loadFolder(folder, {.restoresSelection = true}).then([](FolderLoadOutcome) {});
                  })
        .unwrap();
}

// ---- The launch's folder

QFuture<void> AppState::restoreCurrentFolderAtLaunch(std::int64_t generation) {
    auto run = std::make_shared<LaunchRestoration>();
    run->generation = generation;
    const auto finished = [this](QFuture<void> walk) {
        return thenOn(walk, this, [this] { m_isInitialPresentationPending = false; });
    };
    if (m_externalOpenGeneration != generation) return finished(done());
    run->folder = m_currentFolder.get();
    run->expected = wrappingIncrement(generation);  // the restoration load's own cancellation
    return finished(thenOn(loadFolder(run->folder, {.restoresSelection = true, .defersUnavailable = true}), this,
                           [this, run](FolderLoadOutcome outcome) { return continueLaunchRestoration(run, outcome); })
                        .unwrap());
}

QFuture<void> AppState::continueLaunchRestoration(std::shared_ptr<LaunchRestoration> run, FolderLoadOutcome outcome) {
    if (outcome == FolderLoadOutcome::loaded || outcome == FolderLoadOutcome::superseded ||
        m_externalOpenGeneration != run->expected)
        return done();
    if (outcome == FolderLoadOutcome::failed) {
        // A refused package stays on screen, with its way to the enclosing folder.
        const auto& failure = m_folderLoadFailure.get();
        if (failure && failure->kind == FolderLoadFailureKind::unsupportedPackage) return done();
        run->shownFailureText = m_lastErrorMessage.get();
    } else {
        run->quietFailure = m_quietFolderLoadFailure;
    }
    return thenOn(launchFuture<bool>(m_locationWork, "appstate.restoration-volume",
                                     [folder = run->folder, volumes = m_volumeFacts, root = m_removableMediaRoot](
                                         std::stop_token) { return removableVolumeIsAbsent(folder, *volumes, root); }),
                  this,
                  [this, run](bool volumeIsAbsent) -> QFuture<void> {
                      if (m_externalOpenGeneration != run->expected) return done();
                      if (!volumeIsAbsent) return restoreAtHome(run);
                      // The drive is unplugged: keep the folder in mind and show a
                      // fallback until it comes back.
                      recordUnavailableRestoration(run->folder);
                      for (const FavoriteLocation& favorite : m_favorites.get())
                          run->candidates.push_back(favorite.url);
                      run->candidates.push_back(homeFolder());
                      return walkRestorationFallbacks(run, 0);
                  })
        .unwrap();
}

QFuture<void> AppState::restoreAtHome(std::shared_ptr<LaunchRestoration> run) {
    // A folder that is gone for good is no longer waited for.
    clearUnavailableRestoration();
    return thenOn(loadFolder(homeFolder(), {.restoresSelection = true}), this, [this, run](FolderLoadOutcome outcome) {
        std::optional<std::string> text = run->shownFailureText;
        if (run->quietFailure) text = reportFolderLoadFailure(run->quietFailure->failure, run->quietFailure->context);
        // After the home folder's load, whose start clears the message.
        const bool tookOver = m_externalOpenGeneration != wrappingIncrement(run->expected);
        if (text && outcome != FolderLoadOutcome::superseded && !tookOver) setLastErrorMessage(*text);
    });
}

QFuture<void> AppState::walkRestorationFallbacks(std::shared_ptr<LaunchRestoration> run, std::size_t index) {
    if (index >= run->candidates.size() || m_externalOpenGeneration != run->expected) return done();
    const URL candidate = run->candidates[index];
    return thenOn(
               classifyLocation(candidate), this,
               [this, run, index, candidate](LocationKind kind) -> QFuture<void> {
                   if (m_externalOpenGeneration != run->expected) return done();
                   if (!isFolder(kind)) return walkRestorationFallbacks(run, index + 1);
                   return thenOn(
                              loadFolder(candidate, {.restoresSelection = true, .keepsUnavailableRestoration = true}),
                              this,
                              [this, run, index, candidate](FolderLoadOutcome outcome) -> QFuture<void> {
                                  if (outcome == FolderLoadOutcome::loaded) {
                                      m_unavailableRestorationFallbackURL = URL(standardizedPath(candidate.native()));
                                      return done();
                                  }
                                  if (!m_folderLoadFailure.get()) return done();
                                  run->expected = wrappingIncrement(run->expected);
                                  return walkRestorationFallbacks(run, index + 1);
                              })
                       .unwrap();
               })
        .unwrap();
}

// ---- Volumes coming and going

QFuture<void> AppState::handleVolumeChange(const DeviceEnvironmentEvent& event) {
    const URL* destination = m_libraryDestination.get().directoryURL();
    if (m_viewerMode.get() != ViewerMode::browser || !destination || *destination != m_currentFolder.get())
        return done();
    const URL current = m_currentFolder.get();
    const std::string standardizedCurrent = standardizedPath(current.native());
    // A load started while the disk was asked makes its answer stale.
    const std::int64_t generation = m_loadGeneration;
    const auto reload = [this, generation](const URL& folder) {
        return [this, generation, folder](LocationKind kind) -> QFuture<void> {
            if (m_loadGeneration != generation || !isFolder(kind)) return done();
            return loadFolder(folder, {.restoresSelection = true}).then([](FolderLoadOutcome) {});
        };
    };
    switch (event.kind()) {
    case DeviceEnvironmentEvent::Kind::volumeUnmounted:
        return thenOn(classifyLocation(current), this,
                      [this, generation, current](LocationKind kind) -> QFuture<void> {
                          if (m_loadGeneration != generation || isFolder(kind)) return done();
                          return loadFolder(current, {.restoresSelection = true}).then([](FolderLoadOutcome) {});
                      })
            .unwrap();
    case DeviceEnvironmentEvent::Kind::volumeMounted:
        if (const auto& recorded = m_unavailableRestorationURL.get()) {
            if (m_unavailableRestorationFallbackURL &&
                m_unavailableRestorationFallbackURL->native() == standardizedCurrent)
                return thenOn(classifyLocation(*recorded), this, reload(*recorded)).unwrap();
        }
        if (const auto& failure = m_folderLoadFailure.get();
            failure && standardizedPath(failure->folderURL.native()) == standardizedCurrent)
            return loadFolder(current, {.restoresSelection = true}).then([](FolderLoadOutcome) {});
        return done();
    default: return done();
    }
}

}  // namespace tovrin
