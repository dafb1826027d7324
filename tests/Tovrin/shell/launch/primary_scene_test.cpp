// The primary scene over a real state: the launch task's order and its
// once-only guards, queued Transcribe Once requests with both failures, and
// the termination preparation's branches.
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/shell/primary_scene.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/externalopen/tovrin_intent_error.h"
#include "Tovrin/intelligenceruntime/agentlifecycle/intelligence_agent_lifecycle.h"
#include "Tovrin/mediaviewers/video_playback_progress_store.h"
#include "Tovrin/shell/primary_scene_state_calls.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"

#include <QPromise>

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

using URL = PrimaryScene::URL;
using Plan = std::function<QFuture<void>()>;

struct PrimarySceneTest : ::testing::Test {
    test::TemporaryAppState temporary;
    AppState& state = *temporary.state;
    AppDelegate delegate{{}};
    std::vector<std::string> steps;
    int activations = 0;

    std::unique_ptr<PrimaryScene> makeScene(PrimaryScene::Context context) {
        context.state = &state;
        context.delegate = &delegate;
        if (!context.activateApplication) context.activateApplication = [this] { ++activations; };
        auto scene = std::make_unique<PrimaryScene>(std::move(context));
        scene->setStepObserver([this](const std::string& step, const std::string& detail) {
            steps.push_back(detail.empty() ? step : step + ":" + detail);
        });
        return scene;
    }

    void await(QFuture<void> future) { ASSERT_TRUE(test::runEventsUntil([&] { return future.isFinished(); })); }

    URL file(const std::string& name) {
        const URL path = temporary.folder.path() / name;
        std::ofstream(path) << "x";
        return path;
    }

    bool ran(const std::string& step) const { return std::find(steps.begin(), steps.end(), step) != steps.end(); }
};

TEST_F(PrimarySceneTest, LaunchTaskRunsInOrderAndHandsTheInitialOpenOverOnce) {
    const URL a = file("a.txt");
    delegate.menuDidBeginTracking();  // a menu open before the scene was ready
    delegate.applicationDidFinishLaunching({a});
    PrimaryScene::Context context;
    context.fileMutationRecoveryMessage = "Moves were finished.";
    context.demoStudioInitialURL = temporary.folder.path();
    auto scene = makeScene(std::move(context));

    await(scene->runLaunchTask());
    EXPECT_EQ(steps, (std::vector<std::string>{"sceneReady", "menuTracking:1", "transcriptionHandler:0", "hooksInstalled",
                                               "waitForInitialOpen:signalled", "initialOpen:" + a.string(),
                                               "performLaunch:" + a.string(), "recoveryMessage:Moves were finished.",
                                               "monitoredFolders:0", "launchTaskDone"}));
    EXPECT_TRUE(state.hasStartedLaunch());
    EXPECT_EQ(state.desktop().lastErrorMessage(), "Moves were finished.");
    EXPECT_TRUE(delegate.hooks().terminationPreparation && delegate.hooks().mainWindowOpenHandler &&
                delegate.hooks().initialOpenDuringRestoration && delegate.hooks().primaryWindowDidClose);
    delegate.menuDidEndTracking();
    EXPECT_EQ(state.locations().menuTrackingDepth(), 0) << "the menu's end brings the state's depth back";

    // The content shown again: no URLs, no second message.
    state.desktop().setLastErrorMessage(std::nullopt);
    steps.clear();
    await(scene->runLaunchTask());
    EXPECT_TRUE(ran("initialOpen")) << "nothing handed over, not even the fallback";
    EXPECT_TRUE(ran("performLaunch"));
    EXPECT_FALSE(ran("recoveryMessage:Moves were finished."));
    EXPECT_EQ(state.desktop().lastErrorMessage(), std::nullopt);
}

// Steps 9-14 over a real state (production mode, so the fixtures' writes are
// refused by the state; what the steps hand over is what is checked).
TEST_F(PrimarySceneTest, ConfinedLaunchStepsRunInOrderAfterTheStatesLaunch) {
    delegate.applicationDidFinishLaunching({});
    const URL monitored = temporary.folder.path() / "Monitored 01";
    const URL opened = file("opened.txt");
    const Uuid watch = Uuid::random();
    int probes = 0;
    PrimaryScene::Context context;
    context.uiTestMonitoredURLs = {monitored};
    context.usesManyScopesMomentWatches = true;
    context.uiTestInspectorFutureCapabilityURL = temporary.folder.path();
    context.uiTestSystemOpenURL = opened;
    context.uiTestMomentWatchID = watch;
    context.usesUITestWindowGeometry = true;
    context.startDragProbe = [&] { ++probes; };
    auto scene = makeScene(std::move(context));
    await(scene->runLaunchTask());
    const auto from = std::find(steps.begin(), steps.end(), "monitoredFolders:1:many-scopes");
    ASSERT_NE(from, steps.end());
    EXPECT_EQ(std::vector<std::string>(from, steps.end()),
              (std::vector<std::string>{"monitoredFolders:1:many-scopes", "futureCapability:" + temporary.folder.path().string(),
                                        "systemOpen:" + opened.string(), "momentWatch:" + watch.string(), "dragProbe",
                                        "launchTaskDone"}));
    EXPECT_EQ(probes, 1);

    // Something opened from outside: the fixture's file is not opened as well.
    AppDelegate second{{}};
    second.applicationDidFinishLaunching({file("from-outside.txt")});
    steps.clear();
    PrimaryScene::Context again;
    again.uiTestSystemOpenURL = opened;
    again.state = &state;
    again.delegate = &second;
    PrimaryScene other(std::move(again));
    other.setStepObserver([this](const std::string& step, const std::string& detail) {
        steps.push_back(detail.empty() ? step : step + ":" + detail);
    });
    await(other.runLaunchTask());
    EXPECT_FALSE(std::any_of(steps.begin(), steps.end(), [](const std::string& s) { return s.starts_with("systemOpen"); }));
    EXPECT_FALSE(ran("dragProbe"));
}

TEST_F(PrimarySceneTest, LaunchTaskWaitsForTheInitialOpenAndTakesTheFallback) {
    PrimaryScene::Context context;
    context.demoStudioInitialURL = temporary.folder.path();
    auto scene = makeScene(std::move(context));
    auto task = scene->runLaunchTask();
    ASSERT_TRUE(test::runEventsUntil([&] { return ran("waitForInitialOpen:waiting"); }));
    // A while longer: the task still waits.
    test::runEventsUntil([] { return false; }, 50);
    EXPECT_FALSE(task.isFinished());
    EXPECT_FALSE(ran("performLaunch")) << "the state's launch waits for the launch to complete";
    delegate.applicationDidFinishLaunching({});
    await(task);
    EXPECT_TRUE(ran("initialOpen:" + temporary.folder.path().string()));
}

TEST_F(PrimarySceneTest, QueuedTranscribeOnceRequestsRunInOrderPastFailures) {
    std::vector<std::vector<URL>> planned;
    int plansRun = 0;
    PrimaryScene::Context context;
    context.planTranscribeOnce = [&](std::vector<URL> urls) -> QFuture<Plan> {
        planned.push_back(urls);
        QPromise<Plan> plan;
        plan.start();
        if (urls.front() == "/none.wav") plan.setException(std::make_exception_ptr(TovrinIntentError(TovrinIntentError::Case::nothingToTranscribe)));
        else if (urls.front() == "/broken.wav") plan.setException(std::make_exception_ptr(std::runtime_error("no store")));
        else plan.addResult(Plan([&] {
            ++plansRun;
            return QtFuture::makeReadyFuture();
        }));
        plan.finish();
        return plan.future();
    };
    auto scene = makeScene(std::move(context));
    delegate.requestOneTimeTranscription({"/none.wav"});
    delegate.requestOneTimeTranscription({"/broken.wav"});
    delegate.requestOneTimeTranscription({"/good.wav", "/other.wav"});
    delegate.applicationDidFinishLaunching({});

    std::vector<std::optional<std::string>> messages;
    QObject watcher;
    QObject::connect(&state.desktop(), &ObservableObject::changed, &watcher, [&](PropertyId id) {
        if (id == static_cast<PropertyId>(DesktopProperty::lastErrorMessage))
            messages.push_back(state.desktop().lastErrorMessage());
    });
    await(scene->runLaunchTask());
    ASSERT_TRUE(test::runEventsUntil([&] { return plansRun == 1; }));
    EXPECT_EQ(planned, (std::vector<std::vector<URL>>{{"/none.wav"}, {"/broken.wav"}, {"/good.wav", "/other.wav"}}));
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0], PrimaryScene::kNothingToTranscribeMessage);
    EXPECT_EQ(messages[1], PrimaryScene::kTranscriptionFailedMessage);
    EXPECT_EQ(state.desktop().lastErrorMessage(), PrimaryScene::kTranscriptionFailedMessage)
        << "the launch's first folder load does not wipe the failure";
    EXPECT_EQ(activations, 1) << "only the request that started comes to the front";
    EXPECT_EQ(state.window().jobsPresentationRequest(), 1);
    EXPECT_TRUE(delegate.pendingOneTimeTranscriptionURLs().empty());

    // Later requests go straight to the installed handler; a failure reaches its caller.
    auto failed = delegate.requestOneTimeTranscription({"/none.wav"});
    await(failed);
    EXPECT_THROW(failed.waitForFinished(), TovrinIntentError);
    EXPECT_EQ(PrimaryScene::oneTimeTranscriptionFailureMessage(std::make_exception_ptr(std::logic_error("x"))),
              PrimaryScene::kTranscriptionFailedMessage);
}

TEST_F(PrimarySceneTest, PreparationBranches) {
    struct Row {
        bool prepares;
        bool backgroundOn;
        bool quiesceFails;
        std::string agent;  // the agent step's detail; empty when it does not run
        int activations;
    };
    const std::vector<Row> rows{
        {true, true, false, "asked", 1},
        {true, false, false, "notAsked:backgroundOff", 0},
        {true, true, true, "notAsked:quiesceFailed", 0},
        {false, true, false, "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.agent);
        test::TempFolder folder;
        test::AppStateServices services(folder.path() / "support", folder.path() / "config",
                                        {.withVisualSearch = false, .takesLease = false});
        services.inputs.videoPlaybackProgressStore =
            std::make_shared<VideoPlaybackProgressStore>(VideoPlaybackProgressStore::InFolder{services.supportFolder});
        auto made = services.makeState();
        AppState& freshState = *made;
        await(freshState.launch({}));
        int agentActivations = 0;
        IntelligenceAgentLifecycle agent;
        agent.isServiceEnabled = [&] { return row.backgroundOn; };
        agent.activateAgent = [&]() -> IntelligenceAgentLifecycleResult<IntelligenceAgentStatusSnapshot> {
            ++agentActivations;
            return IntelligenceAgentStatusSnapshot{};
        };
        if (row.quiesceFails)
            freshState.intelligence().injectQuiesceFaults([](const std::string& step) {
                if (step == "libraryStore") throw std::runtime_error("no checkpoint");
            });
        const URL watched = folder.path() / "Watched.mov";
        std::ofstream(watched) << "x";
        freshState.viewers().videoPlaybackProgressStore().recordPosition(
            *VideoPlaybackProgressStore::fileIdentity(watched), std::chrono::system_clock::now(), 60, 120);
        // A frame clean-up still running is awaited first.
        auto cleanup = std::make_shared<QPromise<void>>();
        cleanup->start();
        PrimaryScene::Context context;
        context.state = &freshState;
        context.delegate = &delegate;
        context.preparesIntelligenceForTermination = row.prepares;
        context.agentLifecycle = &agent;
        context.windowFrameCleanup = [cleanup]() -> std::optional<QFuture<void>> { return cleanup->future(); };
        PrimaryScene scene(std::move(context));
        std::vector<std::string> ran;
        scene.setStepObserver([&](const std::string& step, const std::string& detail) { ran.push_back(step + ":" + detail); });

        auto prepared = scene.prepareForTermination();
        ASSERT_TRUE(test::runEventsUntil([&] { return !ran.empty(); }));
        // A while longer: nothing follows until the clean-up ends.
        test::runEventsUntil([] { return false; }, 20);
        EXPECT_EQ(ran, std::vector<std::string>{"frameCleanup:awaited"});
        cleanup->finish();
        await(prepared);
        EXPECT_NO_THROW(prepared.waitForFinished()) << "the preparation never fails";
        EXPECT_TRUE(std::filesystem::exists(services.supportFolder / VideoPlaybackProgressStore::kFileName));
        std::vector<std::string> expected{"frameCleanup:awaited", "positionRecorded:video", "storeSaved:"};
        if (row.prepares) {
            expected.push_back(row.quiesceFails ? "quiesce:failed" : "quiesce:done");
            expected.push_back("agent:" + row.agent);
        } else {
            expected.push_back("quiesce:notPrepared");
        }
        EXPECT_EQ(ran, expected);
        EXPECT_EQ(agentActivations, row.activations);
    }
}

TEST_F(PrimarySceneTest, AStoppedPreparationSkipsWhatItHasNotBegun) {
    auto cleanup = std::make_shared<QPromise<void>>();
    cleanup->start();
    PrimaryScene::Context context;
    context.preparesIntelligenceForTermination = true;
    context.windowFrameCleanup = [cleanup]() -> std::optional<QFuture<void>> { return cleanup->future(); };
    auto scene = makeScene(std::move(context));
    std::stop_source stop;
    auto prepared = scene->prepareForTermination(stop.get_token());
    stop.request_stop();
    cleanup->finish();
    await(prepared);
    EXPECT_EQ(steps, std::vector<std::string>{"frameCleanup:awaited"});
    EXPECT_FALSE(state.intelligence().didQuiesceIntelligence());
}

}  // namespace
}  // namespace tovrin
