// The application's composition root without windows, and the storage the
// application's own databases take.
#include "command_registry.h"
#include "core_application.h"
#include "device_snapshot_option.h"
#include "transcription_session.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/core/support_directory.h"
#include "Tovrin/intelligenceruntime/intelligence_worker_lifecycle.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/shell/shell.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "TovrinIntelligenceCore/lease/intelligence_ownership_lease.h"

#include <chrono>
#include <thread>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Gives an empty array, not null, when the root has no intervals, so the printed key holds a list
// either way.
Json intervalsJson(const TovrinApplication& root) {
    Json out = Json::array();
    for (const auto& interval : root.intervals())
        out.push_back({{"name", interval.name}, {"ended", interval.ended}, {"milliseconds", interval.milliseconds}});
    return out;
}

Json reportsJson(const TovrinApplication& root) {
    Json out = Json::array();
    for (const auto& report : root.reports())
        out.push_back({{"title", report.failure.presentation.title},
                       {"message", report.failure.presentation.message},
                       {"code", rawValue(report.failure.code)}});
    return out;
}

// An absent path becomes JSON null, so its key stays in the output and a reader can tell unset
// from unknown.
Json optionalPathJson(const std::optional<std::filesystem::path>& path) {
    return path ? Json(path->string()) : Json(nullptr);
}

// What a confined launch hands the scenes and which fixtures stand in.
void addConfinedFacts(Json& out, const TovrinApplication& root) {
    // The plan is dereferenced unchecked, so the caller must first see that confinedPlan() holds
    // one, as appComposeCommand does.
    const ConfinedLaunchPlan& plan = *root.confinedPlan();
    Json monitored = Json::array();
    for (const auto& folder : root.uiTestMonitoredURLs()) monitored.push_back(folder.string());
    Json fixtures = Json::object();
    for (const auto& [name, value] : root.fixtures()) fixtures[name] = value;
    out["root"] = plan.payload.rootURL.string();
    out["monitored"] = monitored;
    out["outputFolder"] = plan.outputFolder.string();
    out["fixtures"] = fixtures;
    out["plan"] = plan.toJson();
    out["properties"] = {{"usesUITestWindowGeometry", root.usesUITestWindowGeometry()},
                         {"preventsStudioClosure", root.preventsStudioClosure()},
                         {"preparesIntelligenceForTermination", root.preparesIntelligenceForTermination()},
                         {"automaticallyPresentsGettingStarted", root.automaticallyPresentsGettingStarted()},
                         {"demoStudioInitialURL", optionalPathJson(root.demoStudioInitialURL())},
                         {"uiTestSystemOpenURL", optionalPathJson(root.uiTestSystemOpenURL())},
                         {"uiTestVisualSearchEnabledURL", optionalPathJson(root.uiTestVisualSearchEnabledURL())},
                         {"uiTestInspectorFutureCapabilityURL", optionalPathJson(root.uiTestInspectorFutureCapabilityURL())},
                         {"usesUITestDiagnosticFixture", root.usesUITestDiagnosticFixture()},
                         {"uiTestMomentWatchID",
                          root.uiTestMomentWatchID() ? Json(root.uiTestMomentWatchID()->string()) : Json(nullptr)}};
    // A failed start or a root without state leaves the "state" key out altogether, while the keys
    // above are still written.
    if (AppState* state = root.startupFailure() ? nullptr : root.appState()) {
        Json watches = Json::array();
        for (const auto& [id, live] : state->momentWatches().states())
            watches.push_back({{"id", id.string()}, {"name", live.definition.name()}, {"moments", live.matches.size()}});
        out["state"] = {{"runtimeMode", rawValue(state->runtimeMode())},
                        {"currentFolder", state->locationsDestination().currentFolder().string()},
                        {"searchScope", rawValue(state->search().searchScope())},
                        {"momentWatches", watches}};
    }
}

// Builds a process description from the options, lets the root start from it, drives the started
// state, then prints what came of it. Steps that need the state hang on started, so a fatal start
// still reaches the JSON and its exit code.
int appComposeCommand(Arguments& a) {
    ensureCoreApplication();
    // The real environment is kept but the argument list is replaced, so this tool's own command
    // words and options do not reach the root as launch arguments.
    auto process = TovrinApplication::Process::current();
    process.arguments = {"tovrin"};
    // Adding 2 skips the leading dashes: "--ui-testing" is looked up as "ui-testing", yet pushed
    // whole, as the launch arguments spell it.
    for (const char* flag : {AppLaunchConfiguration::kUITestingArgument, AppLaunchConfiguration::kDemoStudioArgument})
        if (a.has(flag + 2)) process.arguments.push_back(flag);
    for (const auto& token : a.positional()) process.arguments.push_back(token);
    if (a.has("hosted")) process.environment[TovrinApplication::kHostedTestsVariable] = "1";
    auto stages = TovrinApplication::Stages::production();
    if (auto snapshots = roomToSpareSnapshots()) stages.scheduleOn(std::move(snapshots));
    // The path is made absolute now, when the lambda is built, so a later change of working
    // directory cannot move it. The folder is created only when the stage runs, and a failure to
    // create it throws.
    if (const auto dir = a.value("support"))
        stages.supportDirectory = [folder = std::filesystem::absolute(*dir)] {
            std::filesystem::create_directories(folder);
            return folder;
        };

    TovrinApplication root(process, stages);
    AppState* state = root.appState();
    // Both halves matter: the state pointer is followed below only when there is no startup
    // failure and the pointer is set.
    const bool started = !root.startupFailure() && state;
    // Sampled before launch and the final quiesce, so the printed value tells whether the start
    // obtained the lease, not whether it is held at the time of printing.
    bool leaseHeld = root.services().lease && root.services().lease->isHeld();
    Json enabled = Json::array();
    if (started) {
        // Launch is awaited to its end before folders are installed or transcription is switched
        // on, so those steps meet a launched state.
        awaitFuture(state->launch({}));
        if (root.confinedPlan())
            awaitFuture(state->intelligence().installUITestMonitoredFolders(root.uiTestMonitoredURLs(), false));
        for (const auto& folder : a.values("enable-transcription"))
            if (!awaitFuture(state->transcription().setTranscriptionEnabled(folder, true)))
                throw CommandError("the folder's transcription setting was not saved: " + folder);
        // Keeps the composed application alive until another process creates the file. The steady
        // clock keeps the ten-minute limit independent of changes to the system time, and running
        // past it ends the command with code 3.
        if (const auto hold = a.value("hold-until")) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
            while (!std::filesystem::exists(*hold)) {
                if (std::chrono::steady_clock::now() > deadline) throw CommandError("timed out waiting for " + *hold, 3);
                dev::awaitEvents(50);
            }
        }
        // Read after the hold, so folders enabled or disabled while waiting are reflected too.
        for (const auto& folder : state->transcription().enabledDirectories()) enabled.push_back(folder);
    }
    Json workers = Json::array();
    if (started)
        for (const auto& worker : state->intelligence().intelligenceWorkers().workers())
            workers.push_back(worker.capabilityID);
    // Collected before the quiesce below, so the report describes the running application. After a
    // failed start the workers and enabledFolders lists are simply empty.
    Json out{{"intervals", intervalsJson(root)},
             {"startupFailure", root.startupFailure() ? encodeAppStartupFailure(*root.startupFailure()) : Json(nullptr)},
             {"reports", reportsJson(root)},
             {"fileMutationRecoveryMessage", optionalText(root.fileMutationRecoveryMessage())},
             {"lease", {{"held", leaseHeld}, {"supportDirectory", root.services().supportDirectory.string()}}},
             {"visualSearch", root.services().visualSearch ? "available" : "absent"},
             {"workers", workers},
             {"enabledFolders", enabled}};
    if (root.confinedPlan()) addConfinedFacts(out, root);
    // Hand the library back the way quitting does: the stores closed, the lease released.
    if (started) awaitFuture(state->intelligence().quiesceIntelligence());
    // Printing comes after the awaited quiesce, so a caller that sees the JSON knows that step has
    // finished.
    printJson(out);
    // Only a startup failure gives 1; problems listed under reports leave the exit code at 0.
    return root.startupFailure() ? 1 : 0;
}

int storageSnapshotCommand(Arguments& a) {
    std::optional<std::filesystem::path> support;
    if (const auto dir = a.value("support")) {
        // An explicit folder wins and the default is not looked up. Otherwise an error or an empty
        // path leaves support unset, and the measurement is asked for without a folder.
        support = *dir;
    } else {
        std::error_code error;
        auto folder = appSupportDirectory(false, error);
        if (!error && !folder.empty()) support = folder;
    }
    printJson(encodeAppOwnedStorageSnapshot(AppOwnedStorageSnapshot::measure(support, std::chrono::system_clock::now())));
    return 0;
}

// The list before the function names the options read with has() alone; --support, --hold-until
// and --enable-transcription carry values and stay out of it.
TOVRIN_DEV_COMMAND("app compose",
                   "Runs the application's composition root without windows and prints its intervals, startupFailure, "
                   "reports, fileMutationRecoveryMessage, lease, visualSearch, workers and enabledFolders: [--support DIR] "
                   "[--hosted] [--hold-until FILE] [--enable-transcription FOLDER]... [--ui-testing|--demo-studio] (with the confined "
                   "modes' environment also root, monitored, outputFolder, fixtures, plan, properties and state); exit 1 on "
                   "a fatal start",
                   {"hosted", "ui-testing", "demo-studio"}, appComposeCommand);
TOVRIN_DEV_COMMAND("storage snapshot",
                   "The bytes the application's own databases take in the support folder: [--support DIR]", {},
                   storageSnapshotCommand);

}  // namespace
