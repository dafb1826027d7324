// The state's one-time launch: interrupted forgetting resumed, the URLs
// handed in or the restored folder, then the run mode's steps inside the
// "AppLaunch" interval; and the URLs handed in before the first folder is
// shown.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/app_state_held_services.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/values/app_runtime_mode.h"

#include "Tovrin/core/future_continuation.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/intelligenceruntime/intelligence_library_observation.h"
#include "Tovrin/intelligenceruntime/intelligence_worker_lifecycle.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/volumes/removable_media.h"

#include <QPromise>

#include <algorithm>
#include <chrono>

namespace tovrin {

namespace {

QFuture<void> launchDone() { return QtFuture::makeReadyFuture(); }

using LaunchStep = FutureStep;

std::string joinedURLs(const std::vector<std::filesystem::path>& urls) {
    std::string text;
    for (const auto& url : urls) text += (text.empty() ? "" : "\n") + url.string();
    return text;
}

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
    std::optional<BrowserState::QuietFolderLoadFailure> quietFailure;
};

QFuture<void> AppState::launch(std::vector<URL> urls) {
    if (m_hasStartedLaunch) {
        if (urls.empty()) return launchDone();
        return browser().dispatchExternalOpen(std::move(urls), std::nullopt);
    }
    m_hasStartedLaunch = true;
    return runLaunch(std::move(urls));
}

QFuture<void> AppState::runLaunch(std::vector<URL> urls) {
    const QPointer<AppState> self(this);
    const auto started = monotonicNow();
    auto interval = std::make_shared<SignpostIntervalState>(browser().browserSignposter().beginInterval("AppLaunch"));
    intelligence().noteLifecycleStep("AppLaunch.begin");
    const std::int64_t generation = browser().externalOpenGeneration();
    auto restoration = std::make_shared<std::optional<QFuture<void>>>();
    auto given = std::make_shared<std::vector<URL>>(std::move(urls));

    auto steps = std::make_shared<std::vector<LaunchStep>>();
    steps->push_back([self]() -> QFuture<void> {
        if (!self) return launchDone();
        if (self->m_owned->runtimeMode == AppRuntimeMode::uiTesting) return launchDone();
        self->intelligence().noteLifecycleStep("resumePendingLibraryForgets");
        // Its own turn of the event loop, even when there is nothing to
        // resume: URLs handed in meanwhile wait for the launch's step below.
        auto removed = std::make_shared<QPromise<void>>();
        removed->start();
        whenFinished<void>(self->intelligence().resumePendingLibraryForgets(), self.data(),
                           [self, removed](QFuture<void>) {
                               if (self) self->intelligence().noteLifecycleStep("pendingLibraryForgetsResumed");
                               removed->finish();
                           });
        return removed->future();
    });
    steps->push_back([self, given, restoration, generation]() -> QFuture<void> {
        if (!self) return launchDone();
        // URLs handed in before now are the user's latest request: they
        // replace the launch's own, and later ones are opened at once.
        std::vector<URL> toOpen = self->m_pendingInitialOpenURLs.empty() ? *given : self->m_pendingInitialOpenURLs;
        self->m_pendingInitialOpenURLs.clear();
        self->m_hasTakenLaunchURLs = true;
        if (!toOpen.empty()) {
            self->locations().endInitialPresentation();
            self->intelligence().noteLifecycleStep("dispatchExternalOpen", joinedURLs(toOpen));
            return self->browser().dispatchExternalOpen(std::move(toOpen), std::nullopt);
        }
        if (self->locations().isInitialPresentationPending()) {
            self->intelligence().noteLifecycleStep("restoreCurrentFolderAtLaunch");
            *restoration = self->restoreCurrentFolderAtLaunch(generation);
        }
        return launchDone();  // the restoration interleaves with the steps below
    });
    steps->push_back([self] { return self ? self->runLaunchModeSteps() : launchDone(); });
    steps->push_back([self, restoration]() -> QFuture<void> {
        if (!*restoration) return launchDone();
        return continueOn(self.data(), restoration->value(), [self](QFuture<void>) {
            if (self)
                self->intelligence().noteLifecycleStep("restorationEnded", self->locations().currentFolder().string());
        });
    });
    return continueOn(this, runStepsInTurn(this, steps), [self, interval, started](QFuture<void>) {
        if (!self) return;
        self->browser().browserSignposter().endInterval("AppLaunch", *interval);
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(self->monotonicNow() - started);
        self->intelligence().noteLifecycleStep("AppLaunch.end", std::to_string(elapsed.count()));
    });
}

QFuture<void> AppState::runLaunchModeSteps() {
    const QPointer<AppState> self(this);
    // A step noted under its name, then run while the state lives.
    const auto step = [self](const char* name, std::function<QFuture<void>(AppState&)> body) -> LaunchStep {
        return [self, name, body = std::move(body)]() -> QFuture<void> {
            if (!self) return launchDone();
            self->intelligence().noteLifecycleStep(name);
            return body(*self);
        };
    };
    const auto loadWatches = [](AppState& state) {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        QObject* context = &state;
        state.m_owned->momentWatches->load([context, promise] { finishOnThreadOf<void>(context, promise); });
        return promise->future();
    };
    const auto restored = [](AppState& state) {
        state.intelligence().setRestoringFolderIntelligence(false);
        return launchDone();
    };
    auto steps = std::make_shared<std::vector<LaunchStep>>();
    if (m_owned->runtimeMode == AppRuntimeMode::uiTesting) {
        steps->push_back(step("folderIntelligenceRestored", restored));
        steps->push_back(step("refreshUnavailableFavorites",
                              [](AppState& s) { return s.locations().refreshUnavailableFavorites(); }));
        steps->push_back(
            step("pruneRecentLocations", [](AppState& s) { return s.locations().pruneRecentLocations(); }));
        // No worker starts on its own here, but the ones a test sets going
        // share the scheduler: a capability that waits for another's lease
        // is woken only by the dispatch signal sent when that lease ends.
        steps->push_back(step("startIntelligenceDispatch", [](AppState& s) {
            s.intelligence().startIntelligenceDispatch();
            return launchDone();
        }));
        steps->push_back(step("transcriptionLaunch", [](AppState& s) { return s.m_owned->transcription->launch(); }));
        steps->push_back(step("loadWatches", loadWatches));
        steps->push_back(step("refreshMonitoredDirectories",
                              [](AppState& s) { return s.locations().refreshMonitoredDirectories(); }));
        return runStepsInTurn(this, steps);
    }
    steps->push_back(step("reloadEnabledDirectories", [](AppState& s) { return s.m_owned->transcription->reloadEnabledDirectories(); }));
    steps->push_back(step("reloadVisualSearchEnabledDirectories",
                          [](AppState& s) { return s.search().reloadVisualSearchEnabledDirectories(); }));
    steps->push_back(step("folderIntelligenceRestored", restored));
    steps->push_back(
        step("refreshMountedLocations", [](AppState& s) { return s.locations().refreshMountedLocations(); }));
    steps->push_back(step("startDeviceEnvironmentMonitoring", [](AppState& s) {
        s.intelligence().startDeviceEnvironmentMonitoring();
        s.intelligence().noteLifecycleStep("startIntelligenceDispatch");
        s.intelligence().startIntelligenceDispatch();
        return launchDone();
    }));
    steps->push_back(step("pruneRecentLocations", [](AppState& s) { return s.locations().pruneRecentLocations(); }));
    steps->push_back(step(
        "startAll", [](AppState& s) { return s.intelligence().intelligenceWorkers().startAll(s.m_owned->libraryStore); }));
    steps->push_back([self]() -> QFuture<void> {
        auto* observation = self ? self->intelligence().assetReconciliationSupervisor() : nullptr;
        if (!observation) return launchDone();
        self->intelligence().noteLifecycleStep("reloadRoots");
        return continueOn(self.data(), observation->reloadRoots(), [self](QFuture<void> done) {
            try {
                done.waitForFinished();
            } catch (...) {
                if (self) self->desktop().reportLibraryObservationFailure(std::current_exception());
            }
        });
    });
    steps->push_back(step("loadWatches", loadWatches));
    steps->push_back(step("reloadVisualSearchEnabledDirectories",
                          [](AppState& s) { return s.search().reloadVisualSearchEnabledDirectories(); }));
    steps->push_back(
        step("refreshMonitoredDirectories", [](AppState& s) { return s.locations().refreshMonitoredDirectories(); }));
    return runStepsInTurn(this, steps);
}

// ---- The launch's folder

QFuture<void> AppState::restoreCurrentFolderAtLaunch(std::int64_t generation) {
    auto run = std::make_shared<LaunchRestoration>();
    run->generation = generation;
    const auto finished = [this](QFuture<void> walk) {
        return thenOn(walk, this, [this] { locations().endInitialPresentation(); });
    };
    if (browser().externalOpenGeneration() != generation) return finished(launchDone());
    run->folder = locations().currentFolder();
    run->expected = wrappingIncrement(generation);  // the restoration load's own cancellation
    return finished(thenOn(browser().loadFolder(run->folder, {.restoresSelection = true, .defersUnavailable = true}),
                           this,
                           [this, run](FolderLoadOutcome outcome) { return continueLaunchRestoration(run, outcome); })
                        .unwrap());
}

QFuture<void> AppState::continueLaunchRestoration(std::shared_ptr<LaunchRestoration> run, FolderLoadOutcome outcome) {
    if (outcome == FolderLoadOutcome::loaded || outcome == FolderLoadOutcome::superseded ||
        browser().externalOpenGeneration() != run->expected)
        return launchDone();
    if (outcome == FolderLoadOutcome::failed) {
        // A refused package stays on screen, with its way to the enclosing folder.
        const auto& failure = browser().folderLoadFailure();
        if (failure && failure->kind == FolderLoadFailureKind::unsupportedPackage) return launchDone();
        run->shownFailureText = desktop().lastErrorMessage();
    } else {
        run->quietFailure = browser().quietFolderLoadFailure();
    }
    return thenOn(launchFuture<bool>(
                      m_locationWork, "appstate.restoration-volume",
                      [folder = run->folder, volumes = locations().volumeFacts(), root = m_removableMediaRoot](
                          std::stop_token) { return removableVolumeIsAbsent(folder, *volumes, root); }),
                  this,
                  [this, run](bool volumeIsAbsent) -> QFuture<void> {
                      if (browser().externalOpenGeneration() != run->expected) return launchDone();
                      if (!volumeIsAbsent) return restoreAtHome(run);
                      // The drive is unplugged: keep the folder in mind and show a
                      // fallback until it comes back.
                      locations().recordUnavailableRestoration(run->folder);
                      for (const FavoriteLocation& favorite : locations().favorites())
                          run->candidates.push_back(favorite.url);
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
                      if (run->quietFailure)
                          text = BrowserState::reportFolderLoadFailure(run->quietFailure->failure,
                                                                       run->quietFailure->context);
                      // After the home folder's load, whose start clears the message.
                      const bool tookOver = browser().externalOpenGeneration() != wrappingIncrement(run->expected);
                      if (text && outcome != FolderLoadOutcome::superseded && !tookOver)
                          desktop().setLastErrorMessage(*text);
                  });
}

QFuture<void> AppState::walkRestorationFallbacks(std::shared_ptr<LaunchRestoration> run, std::size_t index) {
    if (index >= run->candidates.size() || browser().externalOpenGeneration() != run->expected) return launchDone();
    const URL candidate = run->candidates[index];
    return thenOn(
               browser().classifyLocation(candidate), this,
               [this, run, index, candidate](LocationKind kind) -> QFuture<void> {
                   if (browser().externalOpenGeneration() != run->expected) return launchDone();
                   if (!isFolder(kind)) return walkRestorationFallbacks(run, index + 1);
                   return thenOn(
                              browser().loadFolder(candidate,
                                                   {.restoresSelection = true, .keepsUnavailableRestoration = true}),
                              this,
                              [this, run, index, candidate](FolderLoadOutcome outcome) -> QFuture<void> {
                                  if (outcome == FolderLoadOutcome::loaded) {
                                      locations().setUnavailableRestorationFallbackURL(
                                          URL(standardizedPath(candidate.native())));
                                      return launchDone();
                                  }
                                  if (!browser().folderLoadFailure()) return launchDone();
                                  run->expected = wrappingIncrement(run->expected);
                                  return walkRestorationFallbacks(run, index + 1);
                              })
                       .unwrap();
               })
        .unwrap();
}

bool AppState::receiveInitialOpenURLs(std::vector<URL> urls) {
    // A batch still waiting for the launch keeps the door open for the next.
    if (urls.empty() || (!locations().isInitialPresentationPending() && m_pendingInitialOpenURLs.empty())) return false;
    locations().endInitialPresentation();
    browser().supersedeFolderLoad();  // a running restoration load is stale now
    browser().cancelExternalOpen();
    // Opened at once only after the launch has taken its URLs: before that,
    // even between the data removal's end and the launch's next step, the
    // launch would open its own over them.
    if (m_hasTakenLaunchURLs) {
        const QPointer<AppState> self(this);
        intelligence().noteLifecycleStep("dispatchExternalOpen", joinedURLs(urls));
        continueOn(this, browser().dispatchExternalOpen(std::move(urls), std::nullopt), [self](QFuture<void>) {
            if (!self) return;
            self->browser().setLoadingFolder(false);
            self->browser().setPendingFolderURL(std::nullopt);
        });
        return true;
    }
    // Kept for the launch; a later batch joins an earlier one.
    for (auto& url : urls)
        if (std::find(m_pendingInitialOpenURLs.begin(), m_pendingInitialOpenURLs.end(), url) == m_pendingInitialOpenURLs.end())
            m_pendingInitialOpenURLs.push_back(std::move(url));
    return true;
}

}  // namespace tovrin
