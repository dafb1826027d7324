/*
 * Drives the main window's launch and its preparation for termination as lists of asynchronous
 * steps, each started in turn by runStepsInTurn(). The launch connects the delegate's hooks to the
 * application state, works off queued requests, waits for the initial URLs, launches the state and
 * then applies the test fixtures. Termination waits for the frame cleanup, saves playback
 * progress, quiesces intelligence and may ask the agent to activate. Steps pass values on through
 * shared pointers and report to an optional observer, and a stop request skips the guarded steps
 * not yet started. The state and the delegate must outlive the scene.
 */
#include "Tovrin/shell/primary_scene.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/core/launch_performance.h"
#include "Tovrin/intelligenceruntime/agentlifecycle/intelligence_agent_lifecycle.h"
#include "Tovrin/mediaviewers/video_playback_progress_store.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/settings/update_service.h"
#include "Tovrin/shell/confined_launch_environment.h"
#include "Tovrin/shell/legacy_window_frame_cleanup_trigger.h"
#include "Tovrin/shell/primary_scene_state_calls.h"
#include "Tovrin/shell/tovrin_application.h"

#include <QPromise>

namespace tovrin {

namespace {

// Two paths come out as "/a,/b", and an empty list as an empty string. Commas inside a path are
// not escaped, so the text is for reading and not for splitting.
std::string joinedScenePaths(const std::vector<std::filesystem::path>& urls) {
    std::string text;
    for (const auto& url : urls) {
        if (!text.empty()) text += ",";
        text += url.string();
    }
    return text;
}

// The process trigger's run while it lasts, as a future.
std::optional<QFuture<void>> runningWindowFrameCleanup() {
    auto& trigger = LegacyWindowFrameCleanupTrigger::process();
    // Nothing to wait for, either because no cleanup was scheduled or because it has finished.
    if (!trigger.isRunning()) return std::nullopt;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // The test above and this connection happen in one turn of the main thread, where finished is
    // also emitted, so the signal cannot slip between them. The single-shot connection keeps the
    // promise from being finished twice and lets go of it afterwards.
    QObject::connect(&trigger, &LegacyWindowFrameCleanupTrigger::finished, &trigger,
                     [promise](int) { promise->finish(); }, Qt::SingleShotConnection);
    return promise->future();
}

}  // namespace

PrimaryScene::Context PrimaryScene::Context::of(const TovrinApplication& root, AppDelegate& delegate,
                                                std::function<void()> activateApplication) {
    Context context;
    context.state = root.appState();
    context.delegate = &delegate;
    context.fileMutationRecoveryMessage = root.fileMutationRecoveryMessage();
    context.preparesIntelligenceForTermination = root.preparesIntelligenceForTermination();
    // Borrowed from root, which must therefore outlive the scene and any agent request still
    // running on its worker.
    context.agentLifecycle = root.intelligenceAgentLifecycle() ? &*root.intelligenceAgentLifecycle() : nullptr;
    context.activateApplication = std::move(activateApplication);
    // The function itself is stored, not its answer: whether a cleanup is running is asked at
    // termination, not now.
    context.windowFrameCleanup = runningWindowFrameCleanup;
    context.demoStudioInitialURL = root.demoStudioInitialURL();
    context.uiTestMonitoredURLs = root.uiTestMonitoredURLs();
    context.usesManyScopesMomentWatches =
        launchVariableIs(root.process().environment, "TOVRIN_UI_TEST_MOMENT_WATCH_FIXTURE", kManyScopesMomentWatchFixture);
    context.uiTestInspectorFutureCapabilityURL = root.uiTestInspectorFutureCapabilityURL();
    context.uiTestVisualSearchEnabledURL = root.uiTestVisualSearchEnabledURL();
    context.preventsStudioClosure = root.preventsStudioClosure();
    context.uiTestSystemOpenURL = root.uiTestSystemOpenURL();
    context.uiTestMomentWatchID = root.uiTestMomentWatchID();
    context.usesUITestWindowGeometry = root.usesUITestWindowGeometry();
    return context;
}

PrimaryScene::PrimaryScene(Context context, QObject* parent) : QObject(parent), m_context(std::move(context)) {}

PrimaryScene::~PrimaryScene() {
    // The hooks reach this scene: none outlives it.
    if (m_context.delegate) m_context.delegate->hooks() = {};
}

void PrimaryScene::step(const std::string& name, const std::string& detail) const {
    // Without an observer a step leaves no trace; the launch and the termination do not depend on
    // it.
    if (m_observer) m_observer(name, detail);
}

bool PrimaryScene::didStoreRecoveryMessage() const { return m_didStoreRecoveryMessage; }

// Only builds the list of steps and starts it; the work happens as the returned future progresses.
// Context must hold a state and a delegate, as both are dereferenced straight away.
QFuture<void> PrimaryScene::runLaunchTask(std::stop_token stop) {
    AppState& state = *m_context.state;
    AppDelegate& delegate = *m_context.delegate;
    // Shared, because the steps run after this function has returned: the initial-open step fills
    // it, and the state's launch and the system-open step read it.
    auto urls = std::make_shared<std::vector<URL>>();
    // The last queued request's failure, shown again after the launch's
    // first folder load cleared it.
    auto transcriptionFailure = std::make_shared<std::optional<std::string>>();
    auto steps = std::make_shared<std::vector<FutureStep>>();
    // The stop is tested when a step is about to start, not while it runs. A stop during step 3
    // lets that step's current work end, turns the later ones into ready futures and lets the
    // launch future finish normally. Hooks already installed stay until the scene goes.
    const auto guarded = [stop](FutureStep body) -> FutureStep {
        return [stop, body = std::move(body)] { return stop.stop_requested() ? QtFuture::makeReadyFuture() : body(); };
    };

    // 1-2: the scene is ready; the menus' tracking reaches the state.
    steps->push_back(guarded([this, &state, &delegate] {
        LaunchPerformance::endLaunchSceneReady();
        step("sceneReady");
        delegate.hooks().menuTrackingDidBegin = [&state] { state.locationsPlaces().beginMenuTracking(); };
        delegate.hooks().menuTrackingDidEnd = [&state] { state.locationsPlaces().endMenuTracking(); };
        // A menu open since before the scene was ready ends later: count it.
        if (delegate.menuTrackingDepth() >= 1) state.locationsPlaces().beginMenuTracking();
        step("menuTracking", std::to_string(state.locations().menuTrackingDepth()));
        return QtFuture::makeReadyFuture();
    }));
    // 3: the requests queued before the window existed, in order; one
    // failing leaves its message and the rest still run.
    steps->push_back(
        guarded([this, stop, transcriptionFailure] { return runQueuedTranscriptions(stop, transcriptionFailure); }));
    // 4: the rest of the hooks, then what was deferred for the main window.
    steps->push_back(guarded([this, &delegate] {
        // The hooks go in first, so mainWindowOpenHandler is in place when the deferred URLs are
        // delivered.
        installLaunchHooks();
        step("hooksInstalled");
        delegate.deliverDeferredOpenURLs();
        return QtFuture::makeReadyFuture();
    }));
    // 5-6: the initial open, taken once.
    steps->push_back(guarded([this, &delegate] {
        step("waitForInitialOpen", delegate.hasInitialOpenSignal() ? "signalled" : "waiting");
        // Holds the launch here: the URLs are consumed by the next step, which starts only when
        // this future ends.
        return delegate.waitForInitialOpenIntent();
    }));
    steps->push_back(guarded([this, &delegate, urls] {
        *urls = delegate.consumeInitialOpenURLs(m_context.demoStudioInitialURL);
        step("initialOpen", joinedScenePaths(*urls));
        return QtFuture::makeReadyFuture();
    }));
    // 7: the state's launch (its sequence once; later only the URLs).
    steps->push_back(guarded([this, &state, urls] {
        step("performLaunch", joinedScenePaths(*urls));
        return state.launch(*urls);
    }));
    // 8: the file-move warning, once per process; the state is ready, so
    // scheduled update checks may resume (only with the user's consent).
    steps->push_back(guarded([this, transcriptionFailure] {
        // Dereferenced when the step runs, not when the list is built, so it sees what the queued
        // requests of step 3 left there.
        finishLaunchOfState(*transcriptionFailure);
        return QtFuture::makeReadyFuture();
    }));
    // 9-10: the monitored fixture folders, the inspector's future capability.
    steps->push_back(guarded([this, &state] {
        // Two folders with the many-scopes fixture are reported as "2:many-scopes", and no folders
        // as "0". The call below is made for an empty list too.
        step("monitoredFolders", std::to_string(m_context.uiTestMonitoredURLs.size()) +
                                     (m_context.usesManyScopesMomentWatches ? ":many-scopes" : ""));
        return primary_scene_calls::installMonitoredFixtureFolders(state, m_context.uiTestMonitoredURLs,
                                                                   m_context.usesManyScopesMomentWatches);
    }));
    steps->push_back(guarded([this, &state] {
        if (!m_context.uiTestInspectorFutureCapabilityURL) return QtFuture::makeReadyFuture();
        step("futureCapability", m_context.uiTestInspectorFutureCapabilityURL->string());
        return primary_scene_calls::installFutureCapability(state, *m_context.uiTestInspectorFutureCapabilityURL);
    }));
    // 11: Visual Search for the folder; in Demo Studio the folder is
    // scanned and its thumbnails warmed, and the outcome recorded.
    steps->push_back(guarded([this] { return enableFixtureVisualSearch(); }));
    // 12: the system-open fixture, when nothing came from outside.
    steps->push_back(guarded([this, &state, urls] {
        if (!urls->empty() || !m_context.uiTestSystemOpenURL) return QtFuture::makeReadyFuture();
        step("systemOpen", m_context.uiTestSystemOpenURL->string());
        return primary_scene_calls::dispatchSystemOpen(state, *m_context.uiTestSystemOpenURL);
    }));
    // 13-14: the fixture's Moment Watch; the automation drag probe.
    steps->push_back(guarded([this, &state] {
        if (m_context.uiTestMomentWatchID) {
            primary_scene_calls::showMomentWatch(state, *m_context.uiTestMomentWatchID);
            step("momentWatch", m_context.uiTestMomentWatchID->string());
        }
        if (m_context.usesUITestWindowGeometry) {
            if (m_context.startDragProbe) m_context.startDragProbe();
            step("dragProbe");
        }
        // Reported only when no stop came before this last step, so it marks a launch that ran to
        // its end.
        step("launchTaskDone");
        return QtFuture::makeReadyFuture();
    }));
    return runStepsInTurn(this, steps);
}

// The requests queued before the window existed, run in turn; a failed
// one's message is kept in `failure` too.
QFuture<void> PrimaryScene::runQueuedTranscriptions(std::stop_token stop,
                                                    std::shared_ptr<std::optional<std::string>> failure) {
    AppState& state = *m_context.state;
    AppDelegate& delegate = *m_context.delegate;
    // Set before the queue is taken, so there is no moment with the queue emptied and no handler
    // in place. The hook and the queued requests share handleOneTimeTranscription().
    delegate.hooks().oneTimeTranscription = [this](std::vector<URL> request) {
        return handleOneTimeTranscription(std::move(request));
    };
    auto requests = delegate.takePendingOneTimeTranscriptionURLs();
    step("transcriptionHandler", std::to_string(requests.size()));
    auto each = std::make_shared<std::vector<FutureStep>>();
    for (auto& request : requests)
        each->push_back([this, &state, stop, failure, request = std::move(request)]() -> QFuture<void> {
            // This whole list runs inside one guarded step of the launch, whose own test is
            // already past, so each request tests again. With three queued and a stop during the
            // first, the other two are skipped.
            if (stop.stop_requested()) return QtFuture::makeReadyFuture();
            step("transcribeOnce", joinedScenePaths(request));
            return continueOn(this, handleOneTimeTranscription(request), [this, &state, failure](QFuture<void> done) {
                try {
                    // The future has already ended, so this does not block; it is here to rethrow
                    // a stored exception into the catch below.
                    done.waitForFinished();
                    step("transcribeOnceStarted");
                } catch (...) {
                    // Catching here makes the step end normally, and that is what lets the next
                    // request run. When two requests fail, the second message replaces the first
                    // both on the desktop and in failure.
                    const std::string message = oneTimeTranscriptionFailureMessage(std::current_exception());
                    state.desktop().setLastErrorMessage(message);
                    *failure = message;
                    step("transcribeOnceFailed", message);
                }
            });
        });
    return runStepsInTurn(this, each);
}

// The delegate's hooks that reach the state and the window.
void PrimaryScene::installLaunchHooks() {
    AppState& state = *m_context.state;
    AppDelegate& delegate = *m_context.delegate;
    // The hooks from here on capture this or the state by reference and hold no ownership; the
    // destructor clears them for that reason.
    delegate.hooks().terminationPreparation = [this](std::stop_token prepareStop) {
        return prepareForTermination(prepareStop);
    };
    delegate.hooks().initialOpenDuringRestoration = [&state](std::vector<URL> opened) {
        return state.receiveInitialOpenURLs(std::move(opened));
    };
    delegate.hooks().primaryWindowDidClose = [&state] { state.viewers().stopPlaybackForClosedWindow(); };
    // The scene is the context of the queued call, so a scene destroyed before that turn drops the
    // call and the URLs with it.
    delegate.hooks().mainWindowOpenHandler = [this, &state](std::vector<URL> opened) {
        // Started on the next turn, so the caller returns at once.
        QMetaObject::invokeMethod(
            this, [&state, opened = std::move(opened)] { primary_scene_calls::openExternalURLs(state, opened); },
            Qt::QueuedConnection);
    };
}

// After the state's launch: update checks resume and the messages the
// launch cleared are shown again.
void PrimaryScene::finishLaunchOfState(const std::optional<std::string>& transcriptionFailure) {
    AppState& state = *m_context.state;
    // The flag belongs to the scene, so running the launch task again on it does not resume the
    // checks twice. Without an update service it stays false, and a later run may still resume
    // them.
    if (state.updates() && !m_didResumeScheduledUpdateChecks) {
        m_didResumeScheduledUpdateChecks = true;
        state.updates()->resumeScheduledChecks();
    }
    // Gives way to any message the launch itself left: the stored failure is shown again only when
    // the desktop has none.
    if (transcriptionFailure && !state.desktop().lastErrorMessage())
        state.desktop().setLastErrorMessage(*transcriptionFailure);
    // Comes last and replaces whatever message is there. With both a transcription failure and a
    // recovery message, the recovery message is the one left showing.
    if (m_context.fileMutationRecoveryMessage && !m_didStoreRecoveryMessage) {
        m_didStoreRecoveryMessage = true;
        state.desktop().setLastErrorMessage(*m_context.fileMutationRecoveryMessage);
        step("recoveryMessage", *m_context.fileMutationRecoveryMessage);
    }
}

// The fixture folder's Visual Search, and Demo Studio's preparation over it.
QFuture<void> PrimaryScene::enableFixtureVisualSearch() {
    AppState& state = *m_context.state;
    if (!m_context.uiTestVisualSearchEnabledURL) return QtFuture::makeReadyFuture();
    // One flag stands for two things: the context's studio-closure setting also decides whether
    // the Demo Studio preparation runs here.
    const bool demo = m_context.preventsStudioClosure;
    step("visualSearch", m_context.uiTestVisualSearchEnabledURL->string());
    auto changed = primary_scene_calls::enableVisualSearch(state, *m_context.uiTestVisualSearchEnabledURL, demo);
    // Three ways on from here: outside Demo Studio the step ends with the change; in Demo Studio a
    // failed change marks the preparation incomplete; a successful one starts the preparation, and
    // the step lasts until that has ended.
    return continueOn(this, changed, [this, &state, demo](QFuture<bool> done) -> QFuture<void> {
        bool succeeded = false;
        try {
            // A future that ended without a result counts as a failed change, just like one that
            // threw.
            succeeded = firstResult(done).value_or(false);
        } catch (...) {
            // A failed change is a change that did not happen.
        }
        step("visualSearchChanged", succeeded ? "true" : "false");
        if (!demo) return QtFuture::makeReadyFuture();
        if (!succeeded) {
            state.desktop().setDemoStudioPreparationComplete(false);
            return QtFuture::makeReadyFuture();
        }
        return continueOn(this,
                          primary_scene_calls::prepareDemoStudio(state, kDemoStudioThumbnailLimit,
                                                                 kDemoStudioPreparationTimeout),
                          [this, &state](QFuture<void>) {
                              state.desktop().setDemoStudioPreparationComplete(true);
                              step("demoStudioPrepared");
                          });
    });
}

QFuture<void> PrimaryScene::handleOneTimeTranscription(std::vector<URL> urls) {
    AppState& state = *m_context.state;
    // A planner supplied in the context replaces the state's own, and the rest of the method
    // treats both alike.
    auto planned = m_context.planTranscribeOnce ? m_context.planTranscribeOnce(std::move(urls))
                                                : primary_scene_calls::planTranscribeOnce(state, std::move(urls), false);
    return continueOn(this, planned,
                      [this, &state](QFuture<primary_scene_calls::TranscribeOncePlan> planned) {
                          // Rethrows the planning's error into the result.
                          auto plan = firstResult(planned);
                          // Covers both a future without a result and a plan that holds no
                          // function. The exception lands in the returned future, where
                          // runQueuedTranscriptions() turns it into a message.
                          if (!plan || !*plan) throw std::runtime_error("Transcribe Once produced no plan");
                          // The plan runs on a later turn, so the returned future ends once the
                          // work is accepted, not once it is transcribed. Planning errors reach
                          // the caller through that future; what happens inside run() does not.
                          QMetaObject::invokeMethod(this, [run = *plan] { run(); }, Qt::QueuedConnection);
                          if (m_context.activateApplication) m_context.activateApplication();
                          // A counter and not a flag: two requests in a row give two different
                          // values, such as 4 and then 5, so the second is still a change.
                          state.window().setJobsPresentationRequest(state.window().jobsPresentationRequest() + 1);
                      });
}

std::string PrimaryScene::oneTimeTranscriptionFailureMessage(const std::exception_ptr& error) {
    // Forwards to the delegate, so the same error reads the same wherever it is reported.
    return AppDelegate::oneTimeTranscriptionFailureMessage(error);
}

// Order matters: the frame cleanup and the playback position are settled before intelligence is
// quiesced, and the agent is asked only after that. A stop request skips what has not started, and
// the future still ends normally.
QFuture<void> PrimaryScene::prepareForTermination(std::stop_token stop) {
    AppState& state = *m_context.state;
    auto steps = std::make_shared<std::vector<FutureStep>>();
    // Carries the outcome from the quiesce step to the agent step; it stays false unless quiescing
    // ended without an error.
    auto quiesced = std::make_shared<bool>(false);
    const auto guarded = [stop](FutureStep body) -> FutureStep {
        return [stop, body = std::move(body)] { return stop.stop_requested() ? QtFuture::makeReadyFuture() : body(); };
    };

    steps->push_back(guarded([this] {
        // Asked only when the step runs, so a cleanup that ended in the meantime is not waited
        // for. A context without the function also means no wait.
        std::optional<QFuture<void>> cleanup = m_context.windowFrameCleanup ? m_context.windowFrameCleanup() : std::nullopt;
        step("frameCleanup", cleanup ? "awaited" : "none");
        return cleanup ? *cleanup : QtFuture::makeReadyFuture();
    }));
    steps->push_back(guarded([this, &state] {
        if (const auto& video = state.viewers().videoViewerState()) {
            // Recorded before the flush below, so the current position is part of what gets saved.
            // The flush itself runs with or without an open video.
            video->recordProgress(true);
            step("positionRecorded", "video");
        } else {
            step("positionRecorded", "none");
        }
        state.viewers().videoPlaybackProgressStore().flush();
        step("storeSaved");
        return QtFuture::makeReadyFuture();
    }));
    if (m_context.preparesIntelligenceForTermination) {
        steps->push_back(guarded([this, &state, quiesced] {
            return continueOn(this, state.intelligence().quiesceIntelligence(), [this, quiesced](QFuture<void> done) {
                // A failure is noted and swallowed here so that termination goes on; it only keeps
                // the agent from being asked.
                try {
                    done.waitForFinished();
                    *quiesced = true;
                    step("quiesce", "done");
                } catch (...) {
                    step("quiesce", "failed");
                }
            });
        }));
        steps->push_back(guarded([this, quiesced]() -> QFuture<void> {
            const IntelligenceAgentLifecycle* lifecycle = m_context.agentLifecycle;
            // A failed quiesce is reported ahead of a missing lifecycle: when both hold, the
            // detail is "notAsked:quiesceFailed".
            if (!*quiesced || !lifecycle) {
                step("agent", !*quiesced ? "notAsked:quiesceFailed" : "notAsked:noLifecycle");
                return QtFuture::makeReadyFuture();
            }
            // The agent's requests block: a worker of our own asks.
            auto asked = launchFuture<std::string>(
                m_agentWork, "termination.activate-agent",
                [lifecycle](std::stop_token) -> std::string {
                    // Runs on the worker. An unset isServiceEnabled function counts as switched
                    // off, so the agent is then not asked.
                    if (!lifecycle->isServiceEnabled || !lifecycle->isServiceEnabled()) return "notAsked:backgroundOff";
                    (void)lifecycle->activateForApplicationTermination();
                    // The activation's own answer is dropped: "asked" means the call returned,
                    // while an exception from it becomes "asked:failed" in the continuation below.
                    return "asked";
                },
                this);
            return continueOn(this, asked, [this](QFuture<std::string> done) {
                try {
                    step("agent", firstResult(done).value_or("asked"));
                } catch (...) {
                    step("agent", "asked:failed");
                }
            });
        }));
    } else {
        // Not guarded, unlike its neighbours, so "notPrepared" is reported even after a stop. It
        // does no work that a stop would need to prevent.
        steps->push_back([this] {
            step("quiesce", "notPrepared");
            return QtFuture::makeReadyFuture();
        });
    }
    // Added last, so the hold keeps the returned future open after the other steps are done. It
    // receives the stop token and can end early on it.
    if (m_context.terminationTestHold)
        steps->push_back(guarded([this, stop] {
            step("testHold");
            return m_context.terminationTestHold(stop);
        }));
    return runStepsInTurn(this, steps);
}

}  // namespace tovrin
