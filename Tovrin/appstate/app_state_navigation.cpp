// Where the browser is and how the user moves: the destination and its
// watch, navigation to a location, the enclosing folder, favourites, the
// chosen folder, a refused package's parent, refreshing, the launch's
// restoration of the last folder with its fallbacks, and the volume events.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"

#include "Tovrin/core/future_continuation.h"
#include "Tovrin/core/stored_preference.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/volumes/removable_media.h"

#include <QDir>

namespace tovrin {

namespace {

// Takes the browser from place to place, mostly by classifying a location and then handing it to
// loadFolder. The answers come later, so steps are chained on this state and, where a newer action
// could overtake them, compare a saved generation counter before they act. The launch restoration
// passes one shared record from step to step: first the last folder, then the home folder if that
// one is gone, or the favourites and then home if its drive is absent. The volume events use the
// same loads to show a lost folder as lost or to return to one that has come back.
QFuture<void> done() { return QtFuture::makeReadyFuture(); }

// A file package does not count as a folder, so the restoration steps and the volume events that
// ask this pass over it.
bool isFolder(LocationKind kind) { return kind == LocationKind::folder; }

}  // namespace

// What one launch restoration carries from step to step.
struct AppState::LaunchRestoration {
    std::int64_t generation = 0;  // externalOpenGeneration when the launch began
    // Kept here because the browser's current folder can change while the fallbacks are tried.
    URL folder;                   // the folder it restores
    std::vector<URL> candidates;  // the favourites, then the home folder
    std::int64_t expected = 0;    // externalOpenGeneration while no external open took over
    // The folder's failure when it is not on a drive that is gone: the text
    // of a shown failure (reported by its load), or one its load kept quiet.
    std::optional<std::string> shownFailureText;
    // At most one of the two failures is set: the text after a failed load, this one after a load
    // that ended unavailable without showing it. restoreAtHome reports it later.
    std::optional<BrowserState::QuietFolderLoadFailure> quietFailure;
};

// ---- Moving between folders

QFuture<void> AppState::navigateToLocation(const QUrl& url) {
    // Cleared before the address is checked, so a refused address also drops the tag match of the
    // previous place.
    search().setTagMatchTranscriptPath(std::nullopt);
    search().setTagMatchTranscriptRows({});
    if (!url.isLocalFile()) {
        browser().reportItemUnavailable();
        return done();
    }
    const URL location = url.toLocalFile().toStdString();
    // The callback itself returns a future, so thenOn yields a future within a future. Unwrapping
    // it makes the caller wait for the load too, not just for the classification.
    return thenOn(browser().classifyLocation(location), this,
                  [this, location](LocationKind kind) -> QFuture<void> {
                      switch (kind) {
                      case LocationKind::folder:
                          return thenOn(browser().loadFolder(location), this,
                                        [this, location](FolderLoadOutcome outcome) {
                                            // Only a folder that really loaded enters the recent
                                            // locations, not a failed or superseded load.
                                            if (outcome == FolderLoadOutcome::loaded)
                                                locations().noteRecentLocation(location);
                                        });
                      case LocationKind::file: return navigateToFile(location);
                      case LocationKind::filePackage: browser().rejectFilePackageFolder(location); return done();
                      case LocationKind::missing: browser().reportItemUnavailable(); return done();
                      }
                      return done();
                  })
        .unwrap();
}

QFuture<void> AppState::navigateToFile(const URL& file) {
    const URL parent(parentDirectoryPath(file.native()));
    // Asked before the parent loads, since that load changes the folder the browser is in.
    const std::optional<URL> returnFolder = browser().returnFolderForOpening(parent);
    return thenOn(browser().loadFolder(parent), this, [this, file, returnFolder](FolderLoadOutcome outcome) {
        // Without a loaded parent nothing further changes: neither the return folder nor the
        // recent locations.
        if (outcome != FolderLoadOutcome::loaded) return;
        m_openReturnFolder = returnFolder;
        // A file that the listing does not hold is not opened. The browser stays in its folder,
        // and the file is still noted as recent below.
        if (const std::optional<FileItem> listed = browser().snapshotItemMatching(file)) {
            // The file now shows from the listing, not as a viewer's own item.
            viewers().setDetachedViewerItem(std::nullopt);
            browser().openBrowserItem(listed);
        }
        // The return folder only has a use while a viewer is open, so it is dropped again if
        // opening the item left the browser showing.
        if (browser().viewerMode() == ViewerMode::browser) m_openReturnFolder.reset();
        locations().noteRecentLocation(file);
    });
}

QFuture<void> AppState::goToEnclosingFolder() {
    if (!locations().isDirectoryDestination()) return done();
    const std::string current = standardizedPath(locations().currentFolder().native());
    const std::string parent = parentDirectoryPath(current);
    // At the top of the tree the parent is empty or the same path again. Stopping here avoids
    // loading the same folder anew.
    if (parent.empty() || parent == current) return done();
    return browser().loadFolder(URL(parent)).then([](FolderLoadOutcome) {});
}

QFuture<void> AppState::refreshCurrentDestination() {
    // Runs before the check below, so the watches are refreshed even when no folder is on show.
    m_momentWatches->refreshTagDependentWatches();
    if (!locations().isDirectoryDestination()) return done();
    // The current folder is read inside the callback, after the mounted locations have been
    // refreshed, so a folder change made during that wait is respected.
    return thenOn(locations().refreshMountedLocations(), this,
                  [this] { return browser().loadFolder(locations().currentFolder(), {.restoresSelection = true}); })
        .unwrap()
        .then([](FolderLoadOutcome) {});
}

QFuture<void> AppState::openFavorite(const FavoriteLocation& favorite) {
    // The standardized path is the key under which a favourite is marked and unmarked as
    // unavailable. Both must use the same form, or a mark would never come off. The load takes the
    // favourite's own URL.
    const std::string path = standardizedPath(favorite.url.native());
    const URL url = favorite.url;
    return thenOn(browser().classifyLocation(url), this,
                  [this, path, url](LocationKind kind) -> QFuture<void> {
                      // A missing favourite is only marked. The browser stays where it is.
                      if (kind == LocationKind::missing) {
                          locations().editUnavailableFavoritePaths(
                              [&](std::set<std::string>& paths) { paths.insert(path); });
                          return done();
                      }
                      // Any kind but missing takes the mark off, even a file or a package, and the
                      // load then settles what can be shown.
                      locations().editUnavailableFavoritePaths(
                          [&](std::set<std::string>& paths) { paths.erase(path); });
                      return browser().loadFolder(url).then([](FolderLoadOutcome) {});
                  })
        .unwrap();
}

QFuture<void> AppState::chooseFolder() {
    const auto& failure = browser().folderLoadFailure();
    // After a failed load the chooser starts from the folder that failed, otherwise from the
    // current one, and in both cases opens at its parent.
    const URL reference = failure ? failure->folderURL : locations().currentFolder();
    const std::optional<URL> chosen =
        m_directoryChooser->chooseAccessRestoration(URL(parentDirectoryPath(standardizedPath(reference.native()))));
    if (!chosen) return done();
    return thenOn(browser().loadFolder(*chosen), this, [this, folder = *chosen](FolderLoadOutcome outcome) {
        if (outcome == FolderLoadOutcome::loaded) locations().noteRecentLocation(folder);
    });
}

QFuture<void> AppState::openPackageEnclosingFolder() {
    const auto& failure = browser().folderLoadFailure();
    // Acts only on a refused package, and goes by the folder named in the failure.
    if (!failure || failure->kind != FolderLoadFailureKind::unsupportedPackage) return done();
    return browser().loadFolder(URL(parentDirectoryPath(failure->folderURL.native()))).then([](FolderLoadOutcome) {});
}

// ---- The folder that could not be restored

QFuture<void> AppState::retryUnavailableRestoration() {
    const std::optional<URL> recorded = locations().unavailableRestorationURL();
    if (!recorded) return done();
    return thenOn(browser().classifyLocation(*recorded), this,
                  [this, folder = *recorded](LocationKind kind) -> QFuture<void> {
                      // While the folder is still away nothing is loaded or reported, and its
                      // record stays for the next try.
                      if (!isFolder(kind)) return done();
                      // Unlike the load of a fallback, this one does not ask to keep the record of
                      // the unavailable folder.
                      return browser().loadFolder(folder, {.restoresSelection = true}).then([](FolderLoadOutcome) {});
                  })
        .unwrap();
}

// ---- The launch's folder

QFuture<void> AppState::restoreCurrentFolderAtLaunch(std::int64_t generation) {
    auto run = std::make_shared<LaunchRestoration>();
    run->generation = generation;
    // Each way out goes through this wrapper, the early one included, so the initial presentation
    // stops pending once the walk is over, whatever folder it ended in.
    const auto finished = [this](QFuture<void> walk) {
        return thenOn(walk, this, [this] { m_isInitialPresentationPending = false; });
    };
    // A changed counter means that something was opened from outside since the launch began, and
    // that takes precedence over the last folder.
    if (browser().externalOpenGeneration() != generation) return finished(done());
    run->folder = locations().currentFolder();
    // With a generation of 7 the run expects 8 after its own load. Any other value tells the later
    // steps that an external open has taken over.
    run->expected = wrappingIncrement(generation);  // the restoration load's own cancellation
    // An unavailable folder is not shown as a failure yet, because the next step first has to find
    // out whether its drive is merely absent.
    return finished(thenOn(browser().loadFolder(run->folder, {.restoresSelection = true, .defersUnavailable = true}),
                           this,
                           [this, run](FolderLoadOutcome outcome) { return continueLaunchRestoration(run, outcome); })
                        .unwrap());
}

QFuture<void> AppState::continueLaunchRestoration(std::shared_ptr<LaunchRestoration> run, FolderLoadOutcome outcome) {
    if (outcome == FolderLoadOutcome::loaded || outcome == FolderLoadOutcome::superseded ||
        browser().externalOpenGeneration() != run->expected)
        return done();
    if (outcome == FolderLoadOutcome::failed) {
        // A refused package stays on screen, with its way to the enclosing folder.
        const auto& failure = browser().folderLoadFailure();
        if (failure && failure->kind == FolderLoadFailureKind::unsupportedPackage) return done();
        // The text is saved now, since the later load of the home folder clears the message.
        run->shownFailureText = window().lastErrorMessage();
    } else {
        run->quietFailure = browser().quietFolderLoadFailure();
    }
    // The question about the drive runs as separate work with its own copies of the folder,
    // volumes and root. The counter is checked again when the answer arrives.
    return thenOn(launchFuture<bool>(
                      m_locationWork, "appstate.restoration-volume",
                      [folder = run->folder, volumes = locations().volumeFacts(), root = m_removableMediaRoot](
                          std::stop_token) { return removableVolumeIsAbsent(folder, *volumes, root); }),
                  this,
                  [this, run](bool volumeIsAbsent) -> QFuture<void> {
                      if (browser().externalOpenGeneration() != run->expected) return done();
                      // With the drive present, or no drive involved, the folder itself is the
                      // trouble, so waiting for a volume would not bring it back.
                      if (!volumeIsAbsent) return restoreAtHome(run);
                      // The drive is unplugged: keep the folder in mind and show a
                      // fallback until it comes back.
                      locations().recordUnavailableRestoration(run->folder);
                      for (const FavoriteLocation& favorite : locations().favorites())
                          run->candidates.push_back(favorite.url);
                      // Home comes last, as the resort after the favourites. Two favourites give
                      // three candidates, and the walk ends when the index reaches 3.
                      run->candidates.push_back(locations().homeFolder());
                      return walkRestorationFallbacks(run, 0);
                  })
        .unwrap();
}

QFuture<void> AppState::restoreAtHome(std::shared_ptr<LaunchRestoration> run) {
    // A folder that is gone for good is no longer waited for.
    locations().clearUnavailableRestoration();
    return thenOn(browser().loadFolder(locations().homeFolder(), {.restoresSelection = true}), this,
                  [this, run](FolderLoadOutcome outcome) {
                      std::optional<std::string> text = run->shownFailureText;
                      // The failure kept quiet until now is reported here, and its text takes the
                      // place of a shown one.
                      if (run->quietFailure)
                          text = BrowserState::reportFolderLoadFailure(run->quietFailure->failure,
                                                                       run->quietFailure->context);
                      // After the home folder's load, whose start clears the message.
                      const bool tookOver = browser().externalOpenGeneration() != wrappingIncrement(run->expected);
                      // The home load moves the counter once more: from an expected 8 it should
                      // now stand at 9. Another value, or a superseded load, means the user is
                      // already elsewhere and the old failure would only mislead.
                      if (text && outcome != FolderLoadOutcome::superseded && !tookOver)
                          window().setLastErrorMessage(*text);
                  });
}

QFuture<void> AppState::walkRestorationFallbacks(std::shared_ptr<LaunchRestoration> run, std::size_t index) {
    if (index >= run->candidates.size() || browser().externalOpenGeneration() != run->expected) return done();
    const URL candidate = run->candidates[index];
    return thenOn(
               browser().classifyLocation(candidate), this,
               [this, run, index, candidate](LocationKind kind) -> QFuture<void> {
                   if (browser().externalOpenGeneration() != run->expected) return done();
                   // Skipping a candidate leaves the expected counter alone, because classifying
                   // starts no load.
                   if (!isFolder(kind)) return walkRestorationFallbacks(run, index + 1);
                   // The load must keep the record of the unavailable folder, or a mounted drive
                   // could no longer lead back to it.
                   return thenOn(
                              browser().loadFolder(candidate,
                                                   {.restoresSelection = true, .keepsUnavailableRestoration = true}),
                              this,
                              [this, run, index, candidate](FolderLoadOutcome outcome) -> QFuture<void> {
                                  if (outcome == FolderLoadOutcome::loaded) {
                                      // Stored in standardized form because handleVolumeChange
                                      // compares it with the standardized current folder.
                                      locations().setUnavailableRestorationFallbackURL(
                                          URL(standardizedPath(candidate.native())));
                                      return done();
                                  }
                                  // Not loaded and yet without a failure means the load was not
                                  // refused, so the walk stops and does not push the browser on to
                                  // another folder.
                                  if (!browser().folderLoadFailure()) return done();
                                  // Accounts for the failed load's own step of the counter: 8
                                  // becomes 9 before the next candidate is tried.
                                  run->expected = wrappingIncrement(run->expected);
                                  return walkRestorationFallbacks(run, index + 1);
                              })
                       .unwrap();
               })
        .unwrap();
}

// ---- Volumes coming and going

QFuture<void> AppState::handleVolumeChange(const DeviceEnvironmentEvent& event) {
    const URL* destination = locations().libraryDestination().directoryURL();
    // Volume events matter only while the browser shows a folder and that folder is the chosen
    // destination. The pointer is null for a destination that is no folder.
    if (browser().viewerMode() != ViewerMode::browser || !destination || *destination != locations().currentFolder())
        return done();
    const URL current = locations().currentFolder();
    const std::string standardizedCurrent = standardizedPath(current.native());
    // A load started while the disk was asked makes its answer stale.
    const std::int64_t generation = browser().loadGeneration();
    // Builds the callback for a classified folder: it loads only if that is a folder and no other
    // load has begun since the event.
    const auto reload = [this, generation](const URL& folder) {
        return [this, generation, folder](LocationKind kind) -> QFuture<void> {
            if (browser().loadGeneration() != generation || !isFolder(kind)) return done();
            return browser().loadFolder(folder, {.restoresSelection = true}).then([](FolderLoadOutcome) {});
        };
    };
    switch (event.kind()) {
    case DeviceEnvironmentEvent::Kind::volumeUnmounted:
        return thenOn(browser().classifyLocation(current), this,
                      [this, generation, current](LocationKind kind) -> QFuture<void> {
                          // The test is the reverse of the one in reload: a folder that is still
                          // there was not on the lost volume and is left alone, while a vanished
                          // one is loaded again so that its failure shows.
                          if (browser().loadGeneration() != generation || isFolder(kind)) return done();
                          return browser().loadFolder(current, {.restoresSelection = true}).then([](FolderLoadOutcome) {
                          });
                      })
            .unwrap();
    case DeviceEnvironmentEvent::Kind::volumeMounted:
        if (const auto& recorded = locations().unavailableRestorationURL()) {
            const std::optional<URL>& fallback = locations().unavailableRestorationFallbackURL();
            // The return to the recorded folder happens only while the fallback is still on show.
            // A user who has moved on is not pulled away, and the check below gets its turn.
            if (fallback && fallback->native() == standardizedCurrent)
                return thenOn(browser().classifyLocation(*recorded), this, reload(*recorded)).unwrap();
        }
        // A folder already on screen as failed is simply tried again, without classifying it
        // first.
        if (const auto& failure = browser().folderLoadFailure();
            failure && standardizedPath(failure->folderURL.native()) == standardizedCurrent)
            return browser().loadFolder(current, {.restoresSelection = true}).then([](FolderLoadOutcome) {});
        return done();
    default: return done();
    }
}

QFuture<void> AppState::openMonitoredDirectory(const MonitoredDirectoryLocation& location) {
    // Any other availability leads to the settings and leaves the browser's folder as it is, so no
    // load is tried that would fail.
    if (location.availability != LibraryDirectoryAvailability::available) {
        // Where monitored folders are reconnected or removed.
        window().requestSettingsPresentation(SettingsPanel::transcription);
        return QtFuture::makeReadyFuture();
    }
    return browser().loadFolder(location.url).then([](FolderLoadOutcome) {});
}

}  // namespace tovrin
