// The shell's launch task and quitting from outside: the termination
// coordinator on the event loop, the primary scene's launch task over the
// composition root's state with a scripted delegate, and the termination
// preparation.
//
//   tovrin-dev shell terminate [--preparation-ms N | --hang] [--timeout-ms T] [--begin-twice]
//   tovrin-dev shell launch-task --support DIR [--pending-open PATH]... [--pending-transcribe PATH,...]...
//                                [--fallback PATH] [--recovery-message] [--twice]
//   tovrin-dev shell prepare-termination --support DIR [--background-on] [--quiesce-fails]
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "command_registry.h"
#include "core_application.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/mediaviewers/video_playback_progress_store.h"
#include "Tovrin/shell/shell.h"

#include <QElapsedTimer>
#include <QPromise>
#include <QTimer>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Drives the shell's quit and launch paths on a real event loop and prints what they did as JSON.
// The terminate command works on a bare coordinator with a scripted preparation; the other two
// build a ComposedRoot over the support folder, make a scene in it and collect the steps the scene
// reports. Waiting goes through runUntil, which turns the event loop until a condition holds or
// the bound in milliseconds has passed. It tests the condition first, so one that already holds
// succeeds even with a bound of 0. Callers that need the result turn its false into a
// CommandError.
bool runUntil(const std::function<bool()>& done, int boundMs = test::eventWaitMs()) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > boundMs) return false;
        awaitEvents();
    }
    return true;
}

// ---- shell terminate

int terminateCommand(Arguments& a) {
    ensureCoreApplication();
    const bool hang = a.has("hang");
    const auto preparationMs = a.optionalInt("preparation-ms");
    if (hang && preparationMs) throw CommandError("--preparation-ms and --hang exclude each other", 2);
    const auto timeoutMs = a.optionalInt("timeout-ms").value_or(
        std::chrono::duration_cast<std::chrono::milliseconds>(ApplicationTerminationCoordinator::kTimeout).count());
    if (timeoutMs < 0 || preparationMs.value_or(0) < 0) throw CommandError("durations are not negative", 2);

    ApplicationTerminationCoordinator coordinator;
    int replies = 0;
    QElapsedTimer clock;
    std::optional<double> afterMs;
    bool stopSeen = false;
    // Kept for the whole run: a promise that goes finishes its future.
    std::vector<std::shared_ptr<QPromise<void>>> promises;
    std::vector<std::shared_ptr<std::stop_callback<std::function<void()>>>> stopWatches;
    // Plays the part of the shutdown work: its future finishes when the timer fires or a stop is
    // requested, whichever comes first, and with --hang on a stop only.
    const auto preparation = [&](std::stop_token stop) {
        auto prepared = std::make_shared<QPromise<void>>();
        prepared->start();
        promises.push_back(prepared);
        // A stop_callback is deregistered when destroyed, so it is kept in stopWatches beyond this
        // lambda. It runs at once if the stop was requested before it was made.
        stopWatches.push_back(std::make_shared<std::stop_callback<std::function<void()>>>(stop, [&stopSeen, prepared] {
            stopSeen = true;
            if (!prepared->future().isFinished()) prepared->finish();
        }));
        // Without --preparation-ms the delay is 0, so the preparation finishes on a later turn of
        // the loop and not inside begin.
        if (!hang)
            QTimer::singleShot(std::chrono::milliseconds(preparationMs.value_or(0)), Qt::PreciseTimer,
                               QCoreApplication::instance(), [prepared] {
                                   if (!prepared->future().isFinished()) prepared->finish();
                               });
        return prepared->future();
    };
    clock.start();
    coordinator.begin(std::chrono::milliseconds(timeoutMs), preparation, [&] {
        ++replies;
        // Only the first reply sets the time, in milliseconds with a fraction: 1,500,000 ns gives
        // 1.5.
        if (!afterMs) afterMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    });
    // Stays null unless --begin-twice asks for a second begin, whose return value is then printed.
    // A reply from that call raises the same counter, so one on top of the first would print 2
    // replies and exit 1.
    Json secondBegin = nullptr;
    if (a.has("begin-twice"))
        secondBegin = coordinator.begin(std::chrono::milliseconds(0), preparation, [&] { ++replies; });
    if (!runUntil([&] { return replies > 0; }, static_cast<int>(timeoutMs) + test::eventWaitMs()))
        throw CommandError("the coordinator never replied");
    // Long enough for a late second reply to show.
    const auto settle = std::max<std::int64_t>(50, std::max<std::int64_t>(timeoutMs, preparationMs.value_or(0)) -
                                                       static_cast<std::int64_t>(*afterMs) + 50);
    // The period just computed runs past the later of timeout and preparation, and is at least 50
    // ms. With a timeout of 5000, a preparation of 100 and a first reply after 100.4 ms, it is
    // 5000 - 100 + 50 = 4950 ms, so a reply sent by the expired timeout would still be counted.
    QElapsedTimer settled;
    settled.start();
    runUntil([&] { return settled.elapsed() >= settle; }, static_cast<int>(settle) + 1000);
    printJson({{"replies", replies},
               {"afterMs", *afterMs},
               {"preparationCancelled", coordinator.preparationCancelled()},
               {"stopSeen", stopSeen},
               {"secondBegin", secondBegin}});
    return replies == 1 ? 0 : 1;
}

// ---- The composition root over a support folder

struct ComposedRoot {
    // Members are destroyed in reverse order, so the root, declared first, outlives the delegate
    // and the scene.
    std::unique_ptr<TovrinApplication> root;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<PrimaryScene> scene;
    // The scene's observer appends here. As a later member this would be destroyed before the
    // scene, which is why the destructor drops the scene itself.
    Json steps = Json::array();
    int quits = 0;

    // Starts the application object with a bare argument list and the given support folder, and
    // fails if it comes up without a state. The lambdas stored here and in makeScene hold this, so
    // the object has to stay where it was built.
    explicit ComposedRoot(Arguments& a) {
        ensureCoreApplication();
        auto process = TovrinApplication::Process::current();
        process.arguments = {"tovrin"};
        auto stages = TovrinApplication::Stages::production();
        // No background agent: the tool's roots take the lease directly.
        stages.makeAgentLifecycle = nullptr;
        // The path is made absolute once, when the lambda is built; a later change of working
        // directory does not move the folder.
        stages.supportDirectory = [folder = std::filesystem::absolute(a.required("support"))] {
            std::filesystem::create_directories(folder);
            return folder;
        };
        root = std::make_unique<TovrinApplication>(process, stages);
        if (root->startupFailure() || !root->appState())
            throw CommandError("the composition root did not start: " +
                               (root->startupFailure() ? root->startupFailure()->message : std::string("no state")));
        AppDelegate::Options options;
        options.quit = [this] { ++quits; };
        delegate = std::make_unique<AppDelegate>(std::move(options));
    }

    void makeScene(PrimaryScene::Context context) {
        scene = std::make_unique<PrimaryScene>(std::move(context));
        scene->setStepObserver([this](const std::string& step, const std::string& detail) {
            Json entry{{"step", step}};
            // An empty detail is left out of the entry, and launchStepsJson reads the gap as an
            // empty string.
            if (!detail.empty()) entry["detail"] = detail;
            steps.push_back(std::move(entry));
        });
    }

    // Quiesces before the root goes, so nothing it owns is still at work.
    ~ComposedRoot() {
        scene.reset();
        if (root && root->appState()) {
            // The wait keeps the event loop turning while the quiesce is pending, up to runUntil's
            // default bound.
            auto quiesced = root->appState()->intelligence().quiesceIntelligence();
            runUntil([&] { return quiesced.isFinished(); });
        }
    }
};

// A comma separates and cannot be part of a path. Empty items are dropped and relative ones
// resolved against the working directory, so "a.mov,,b.mov" gives two absolute paths.
std::vector<std::filesystem::path> splitPaths(const std::string& list) {
    std::vector<std::filesystem::path> paths;
    std::stringstream stream(list);
    std::string item;
    while (std::getline(stream, item, ','))
        if (!item.empty()) paths.push_back(std::filesystem::absolute(item));
    return paths;
}

Json pathsJson(const std::vector<std::filesystem::path>& paths) {
    Json out = Json::array();
    for (const auto& path : paths) out.push_back(path.string());
    return out;
}

// Returns the detail of the first step with this name, an empty string if that step had none, and
// null if no such step was recorded.
Json launchStepsJson(const Json& steps, const std::string& name) {
    for (const auto& entry : steps)
        if (entry.at("step") == name) return entry.value("detail", std::string());
    return nullptr;
}

// ---- shell launch-task

int launchTaskCommand(Arguments& a) {
    ComposedRoot composed(a);
    AppDelegate& delegate = *composed.delegate;
    AppState& state = *composed.root->appState();
    // The scripted delegate: the files of the command line, the requests
    // queued before the window, then the launch completed.
    std::vector<std::filesystem::path> opened;
    for (const auto& path : a.values("pending-open")) opened.push_back(std::filesystem::absolute(path));
    for (const auto& list : a.values("pending-transcribe")) delegate.requestOneTimeTranscription(splitPaths(list));
    delegate.applicationDidFinishLaunching(opened);

    auto context = PrimaryScene::Context::of(*composed.root, delegate, [&composed] { composed.steps.push_back({{"step", "activate"}}); });
    if (const auto fallback = a.value("fallback")) context.demoStudioInitialURL = std::filesystem::absolute(*fallback);
    if (a.has("recovery-message"))
        context.fileMutationRecoveryMessage = "Tovrin finished moving files that were interrupted when it last quit.";
    composed.makeScene(std::move(context));

    Json runs = Json::array();
    // The second run uses the same scene, delegate and state, so it shows what the launch task
    // does after a first one has been through.
    const int count = a.has("twice") ? 2 : 1;
    for (int run = 0; run < count; ++run) {
        // Emptied for each run, so a run lists its own steps; whatever was recorded while the
        // scene was made is dropped.
        composed.steps = Json::array();
        int messages = 0;
        // Context object of the connection below. It is destroyed at the end of the loop's turn,
        // before messages, and takes the connection with it, so the lambda cannot write to a
        // counter that is gone.
        QObject counter;
        QObject::connect(&state.desktop(), &ObservableObject::changed, &counter, [&messages](PropertyId id) {
            if (id == static_cast<PropertyId>(DesktopProperty::lastErrorMessage)) ++messages;
        });
        auto task = composed.scene->runLaunchTask();
        if (!runUntil([&] { return task.isFinished(); })) throw CommandError("the launch task did not finish");
        // The started plans run on the next turns.
        QElapsedTimer settle;
        settle.start();
        runUntil([&] { return settle.elapsed() >= 200; });
        Json jobs = Json::array();
        // Without a job center the list stays an empty array. Settled records are added after the
        // active ones, so a plan that ended during the wait is still listed.
        if (const auto& center = composed.root->services().jobs) {
            auto records = center->activeRecords();
            const auto settled = center->settledRecords();
            records.insert(records.end(), settled.begin(), settled.end());
            for (const auto& record : records) jobs.push_back(Json{{"title", record.title}, {"state", static_cast<int>(record.state)}});
        }
        // A step that was not recorded gives null and one without detail an empty string; both
        // print as [], and the steps list tells them apart.
        Json performLaunch = launchStepsJson(composed.steps, "performLaunch");
        runs.push_back(
            {{"steps", composed.steps},
             {"performLaunchURLs",
              performLaunch.is_string() ? pathsJson(splitPaths(performLaunch.get<std::string>())) : Json::array()},
             {"jobs", jobs},
             {"jobsPresentationRequest", state.window().jobsPresentationRequest()},
             {"lastErrorMessage",
              state.desktop().lastErrorMessage() ? Json(*state.desktop().lastErrorMessage()) : Json(nullptr)},
             {"lastErrorMessageChanges", messages}});
    }
    printJson({{"runs", runs},
               {"pendingOpenURLs", pathsJson(delegate.pendingOpenURLs())},
               {"didConsumeInitialOpenURLs", delegate.didConsumeInitialOpenURLs()}});
    return 0;
}

// ---- shell prepare-termination

int prepareTerminationCommand(Arguments& a) {
    ComposedRoot composed(a);
    AppState& state = *composed.root->appState();
    // The state is launched on its own before a scene exists, so the steps printed at the end
    // belong to the scene and its preparation.
    auto launched = state.launch({});
    if (!runUntil([&] { return launched.isFinished(); })) throw CommandError("the launch did not finish");

    int activations = 0;
    IntelligenceAgentLifecycle agent;
    const bool backgroundOn = a.has("background-on");
    agent.isServiceEnabled = [backgroundOn] { return backgroundOn; };
    // Counts the call and answers with a default snapshot; no agent is started.
    agent.activateAgent = [&activations]() -> IntelligenceAgentLifecycleResult<IntelligenceAgentStatusSnapshot> {
        ++activations;
        return IntelligenceAgentStatusSnapshot{};
    };
    if (a.has("quiesce-fails"))
        state.intelligence().injectQuiesceFaults([](const std::string& step) {
            // Only this step fails. The hook returns for the others, so the output shows what the
            // preparation does after a single failure.
            if (step == "libraryStore") throw std::runtime_error("the library store could not be checkpointed");
        });

    // A video watched halfway: a position the store has not written yet.
    const auto watched = composed.root->services().supportDirectory / "Watched.mov";
    // The temporary stream closes the file at the end of this statement, so it is on disk before
    // its identity is read.
    std::ofstream(watched) << "not a real video";
    // Without an identity no position is recorded here, and the store has nothing from this
    // command to write.
    if (const auto identity = VideoPlaybackProgressStore::fileIdentity(watched))
        state.viewers().videoPlaybackProgressStore().recordPosition(*identity, std::chrono::system_clock::now(), 60,
                                                                    120);

    auto context = PrimaryScene::Context::of(*composed.root, *composed.delegate, {});
    context.preparesIntelligenceForTermination = true;
    context.agentLifecycle = &agent;
    composed.makeScene(std::move(context));
    auto prepared = composed.scene->prepareForTermination();
    if (!runUntil([&] { return prepared.isFinished(); })) throw CommandError("the preparation did not finish");
    const auto file = composed.root->services().supportDirectory / VideoPlaybackProgressStore::kFileName;
    // A failed step or a missing progress file shows in the output alone: the exit code is 0 once
    // the preparation has finished.
    printJson({{"steps", composed.steps},
               {"agentActivations", activations},
               {"progressFile", file.string()},
               {"progressFileWritten", std::filesystem::exists(file)}});
    return 0;
}

}  // namespace

// The braces name the options that take no value; the others, such as --timeout-ms, read one.
TOVRIN_DEV_COMMAND("shell terminate",
                   "The termination coordinator on the event loop: [--preparation-ms N | --hang] [--timeout-ms T] "
                   "[--begin-twice]; prints the replies, when the first came and whether the preparation was cancelled",
                   {"hang", "begin-twice"}, terminateCommand);
TOVRIN_DEV_COMMAND("shell launch-task",
                   "The primary scene's launch task over the composition root's state: --support DIR "
                   "[--pending-open PATH]... [--pending-transcribe PATH,...]... [--fallback PATH] [--recovery-message] [--twice]",
                   {"recovery-message", "twice"}, launchTaskCommand);
TOVRIN_DEV_COMMAND("shell prepare-termination",
                   "The termination preparation over the composition root's state: --support DIR [--background-on] "
                   "[--quiesce-fails]; prints the steps that ran",
                   {"background-on", "quiesce-fails"}, prepareTerminationCommand);
