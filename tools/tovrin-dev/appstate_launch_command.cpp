// tovrin-dev appstate launch | quiesce: the state's one-time launch and the
// quiesce before the agent takes over, over the real library and transcript
// databases of a support folder, with every worker hook recorded.
//
//   tovrin-dev appstate launch --config-dir D --support-dir S [--open PATH]... [--mode M] [--events FILE.jsonl]
//   tovrin-dev appstate quiesce --support-dir S [--fail-at workers|transcripts|library] [--twice]
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "command_registry.h"
#include "core_application.h"
#include "device_event_line.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/lease_probe.h"
#include "tests/support/recording_worker_lifecycles.h"

#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/core/exception_message.h"
#include "Tovrin/deviceenvironment/device_environment_monitor.h"
#include "Tovrin/intelligence/adaptive_intelligence_scheduler.h"
#include "Tovrin/library/library_store.h"
#include "Tovrin/transcripts/transcript_store.h"
#include "TovrinIntelligenceCore/lease/intelligence_ownership_lease.h"

#include <sys/stat.h>

#include <fstream>
#include <memory>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// False means the wait gave up before the predicate held, and the callers below turn that into a
// CommandError. Events keep running during the wait, so work queued to this thread can go on;
// blocking on a future here would hold it up.
bool spinUntil(const std::function<bool()>& done) { return test::runEventsUntil(done); }

// A size of 0 and null differ: an emptied write-ahead log gives 0, while a log that is not there,
// or that stat cannot reach, gives null.
Json fileSize(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? Json(status.st_size) : Json(nullptr);
}

// One state over the support folder's services, recorded as it launches.
struct LaunchedState {
    // Shared with the monitor handed to the state's inputs, so an event posted here by feed
    // reaches the state as a device event would.
    std::shared_ptr<DeviceEnvironmentHub> hub = std::make_shared<DeviceEnvironmentHub>();
    // Shared with the wrapped workers, which write their hook calls into it; takeHookCalls reads
    // them from here.
    std::shared_ptr<test::HookLog> log = std::make_shared<test::HookLog>();
    // Declared before the state, so it is destroyed after it: members go in reverse order, and the
    // state is built from these services.
    std::unique_ptr<test::AppStateServices> services;
    std::unique_ptr<AppState> state;
    std::filesystem::path supportFolder;
    // Grows through the launch, the fed events and each quiesce and is not cleared between them,
    // so quiesce has to remember where its own part starts.
    Json steps = Json::array();
    Json events = Json::array();
    // Index of the first call in the log that no step has been given yet. With 5 calls logged and
    // a value of 3, calls 3 and 4 are still to be handed out.
    std::size_t hooksTaken = 0;

    LaunchedState(const std::filesystem::path& support, const std::filesystem::path& config, AppRuntimeMode mode)
        : supportFolder(support) {
        log->recordsReconcile = true;
        try {
            test::AppStateServices::Options options;
            options.withVisualSearch = false;
            // The runtime mode and the monitor go into the inputs after the services exist but
            // before makeState, since the state is made from those inputs.
            services = std::make_unique<test::AppStateServices>(support, config, options);
            services->inputs.runtimeMode = mode;
            services->inputs.deviceEnvironmentMonitor = std::make_shared<DeviceEnvironmentMonitor>(hub);
            state = services->makeState();
        } catch (const std::exception& error) {
            // A std::exception from any step of the building is reported as a command's failure
            // with its cause, so a database that cannot be opened reads as one line.
            throw CommandError(std::string("the application state could not be built: ") + error.what());
        }
        // The wrapper holds its own reference to the log rather than to this object, so the hooks
        // can go on recording for as long as the workers live. It must be in place before launch,
        // or the launch's hook calls would go unrecorded.
        state->intelligence().adjustIntelligenceWorkers([log = log](std::vector<IntelligenceWorkerLifecycle> workers) {
            return test::wrapped(std::move(workers), log);
        });
        // The observer keeps a pointer to this object, so a LaunchedState has to stay where it was
        // built: moving it would leave the observer writing to the old place.
        state->intelligence().setLifecycleStepObserver([this](const std::string& step, const std::string& detail) {
            Json entry{{"step", step}};
            if (!detail.empty()) entry["detail"] = detail;
            // Set even when there are no calls, so each step has the key and calls found later can
            // be pushed onto it.
            entry["workerCalls"] = Json::array();
            // A launch step is noted as it begins, so the calls up to the next
            // note are its own; an event or a quiesce step as it ends.
            Json calls = takeHookCalls();
            // The kind of the previous step decides, not that of the new one. If step A was noted
            // at its beginning and two hooks ran before "event" is noted, both go to A. If the
            // previous step was itself an "event", they go to the new entry. The first step of all
            // has no predecessor and takes what was logged before it.
            if (!steps.empty() && !notedAtItsEnd(steps.back().at("step").get<std::string>()))
                for (auto& call : calls) steps.back()["workerCalls"].push_back(std::move(call));
            else
                entry["workerCalls"] = std::move(calls);
            // The flags are read here, as the event is noted, because the scheduler's status is
            // live: read after the run, it would show the last event's flags for each of them.
            if (step == "event") {
                const auto status = services->scheduler->status();
                entry["scheduler"] = Json{{"memoryPressure", json::enumRaw(status.memoryPressure, kDeviceMemoryPressureNames)},
                                      {"sleeping", status.sleeping},
                                      {"playbackActive", status.playbackActive}};
            }
            // Added last, because the code above needs steps.back() to be the previous step still.
            steps.push_back(std::move(entry));
        });
    }

    // A new step that is reported as it ends has to be listed here, or the hook calls after it
    // would be counted as its own. The rfind at position 0 is a prefix test: "quiesce.x" passes
    // and "x.quiesce." does not.
    static bool notedAtItsEnd(const std::string& step) {
        return step == "event" || step == "playbackActive" || step == "restorationEnded" || step == "AppLaunch.end" ||
               step.rfind("quiesce.", 0) == 0;
    }

    // The hook calls since the last step noted.
    Json takeHookCalls() {
        // Moves hooksTaken to the end of the log, so a call is handed out once. Calls made after
        // the last note wait in the log until another step is noted.
        Json calls = Json::array();
        for (; hooksTaken < log->calls.size(); ++hooksTaken) {
            const auto& call = log->calls[hooksTaken];
            calls.push_back({{"worker", call.worker}, {"hook", call.hook}, {"detail", call.detail}});
        }
        return calls;
    }

    // Counts the "event" steps the observer noted; feed takes a rise in this count as the sign
    // that its event was handled.
    std::size_t handledEvents() const {
        std::size_t count = 0;
        for (const auto& entry : steps) count += entry.at("step") == "event";
        return count;
    }

    // Returns once the future has finished, so the launch's steps come before those of the events
    // fed afterwards.
    void launch(std::vector<std::filesystem::path> urls) {
        auto launched = state->launch(std::move(urls));
        if (!spinUntil([&] { return launched.isFinished(); })) throw CommandError("the launch did not finish");
    }

    // Each event posted once the one before was handled.
    void feed(const std::vector<DeviceEnvironmentEvent>& fed) {
        for (const auto& event : fed) {
            // Taken before the post, so an event handled at once is still seen as a rise. With 2
            // events handled so far, the wait ends when the count reaches 3.
            const auto before = handledEvents();
            hub->post(event);
            if (!spinUntil([&] { return handledEvents() > before; }))
                throw CommandError("the event " + toJson(event).dump() + " was not handled");
        }
    }

    // One quiesce: its steps, the logs' sizes after it, the lease, the error.
    Json quiesce() {
        // Marks where this run starts in the shared list. If the launch left 12 steps and this
        // quiesce adds 3, entries 12 to 14 are copied, and a second quiesce would start at 15.
        const std::size_t first = steps.size();
        auto future = state->intelligence().quiesceIntelligence();
        if (!spinUntil([&] { return future.isFinished(); })) throw CommandError("the quiesce did not finish");
        std::exception_ptr failure;
        try {
            // The future has finished already, so this does not wait; it is called because it
            // rethrows the exception the future holds. Keeping that exception lets a failed
            // quiesce still report its steps, log sizes and lease.
            future.waitForFinished();
        } catch (...) {
            failure = std::current_exception();
        }
        Json ran = Json::array();
        for (std::size_t i = first; i < steps.size(); ++i) ran.push_back(steps[i]);
        // May be null when the state has no lease, hence the test before isHeld. "leaseHeld" is
        // this state's own view, while "leaseFree" comes from trying the lock as another process
        // would.
        const auto& lease = state->intelligenceOwnershipLease();
        return {{"steps", std::move(ran)},
                {"error", failure ? Json(exceptionMessage(failure)) : Json(nullptr)},
                {"walSizes",
                 {{LibraryStore::kFileName + std::string("-wal"), fileSize(supportFolder / (LibraryStore::kFileName + std::string("-wal")))},
                  {TranscriptStore::kDatabaseFileName + std::string("-wal"),
                   fileSize(supportFolder / (TranscriptStore::kDatabaseFileName + std::string("-wal")))}}},
                {"leaseHeld", lease && lease->isHeld()},
                {"leaseFree", test::anotherProcessCanLock(supportFolder)}};
    }

    // The destination's folder and the folder of the listing's snapshot are read from separate
    // objects, so a listing that has not followed the destination shows up as two different paths.
    Json shown() const {
        return {{"currentFolder", state->locationsDestination().currentFolder().string()},
                {"listedFolder", state->browserListing().folderSnapshot().folderURL.string()},
                {"items", state->browserListing().folderSnapshot().items.size()}};
    }
};

// Blank lines are skipped, including one that holds just the carriage return of a CRLF file; a
// last line without a line break is still read. An empty file gives no events, and the launch runs
// alone.
std::vector<DeviceEnvironmentEvent> readEvents(const std::string& file) {
    std::ifstream in(file);
    if (!in) throw CommandError("cannot read the events file " + file);
    std::vector<DeviceEnvironmentEvent> events;
    for (std::string line; std::getline(in, line);)
        if (line.find_first_not_of(" \t\r") != std::string::npos) events.push_back(parseEvent(line));
    return events;
}

// Without --config-dir the configuration lives inside the support folder: /tmp/s gives
// /tmp/s/config.
std::filesystem::path configFolderOf(const Arguments& a, const std::filesystem::path& support) {
    const auto config = a.value("config-dir");
    return config ? std::filesystem::path(*config) : support / "config";
}

}  // namespace

TOVRIN_DEV_COMMAND("appstate launch",
                   "Build the state over the support folder's databases and run its launch, printing each step with "
                   "the worker hooks it called, the scheduler's flags after each event, what was shown or opened and "
                   "the \"AppLaunch\" interval: --config-dir D --support-dir S [--open PATH]... "
                   "[--mode production|ui-testing|demo-studio] [--events FILE.jsonl]",
                   {}, [](Arguments& a) {
    // Comes first because futures and queued events need Qt's application object before anything
    // can wait on them.
    ensureCoreApplication();
    const std::filesystem::path support = a.required("support-dir");
    AppRuntimeMode mode = AppRuntimeMode::production;
    if (const auto given = a.value("mode")) {
        const auto parsed = appRuntimeModeFromArgument(*given);
        // The mode and the events file are checked before the state is built, so a mistyped
        // argument stops the command without opening the databases.
        if (!parsed) throw CommandError("--mode takes production, ui-testing or demo-studio, not \"" + *given + "\"", 2);
        mode = *parsed;
    }
    const auto events = a.value("events") ? readEvents(*a.value("events")) : std::vector<DeviceEnvironmentEvent>{};
    std::vector<std::filesystem::path> urls;
    for (const auto& path : a.values("open")) urls.emplace_back(path);

    LaunchedState launched(support, configFolderOf(a, support), mode);
    launched.launch(urls);
    launched.feed(events);
    Json opened = Json::array();
    Json launchInterval = Json::object();
    // Both values are picked out of the recorded steps. The observer leaves "detail" out when it
    // is empty, and at() throws on an absent key, so these two steps must carry one. The
    // interval's detail is a whole number as text: "48213" becomes 48213. With no AppLaunch.end
    // step the interval stays an empty object.
    for (const auto& entry : launched.steps) {
        if (entry.at("step") == "dispatchExternalOpen") opened.push_back(entry.at("detail"));
        if (entry.at("step") == "AppLaunch.end") launchInterval = {{"name", "AppLaunch"}, {"microseconds", std::stoll(entry.at("detail").get<std::string>())}};
    }
    // Filled before the quiesce below, so the steps, the folder shown and the lease describe the
    // launched state, not the one handed back.
    Json out{{"mode", rawValue(mode)},
             {"steps", launched.steps},
             {"opened", std::move(opened)},
             {"shown", launched.shown()},
             {"appLaunch", std::move(launchInterval)},
             {"lease", bool(launched.state->intelligenceOwnershipLease())}};
    // The owner hands everything back before it exits, as the shell does.
    const Json handedBack = launched.quiesce();
    out["quiesced"] = handedBack.at("error").is_null();
    printJson(out);
    // A failed quiesce still prints the whole result; the exit code and "quiesced" carry the
    // failure.
    return handedBack.at("error").is_null() ? 0 : 1;
});

TOVRIN_DEV_COMMAND("appstate quiesce",
                   "Run a production launch, then the quiesce, printing its steps, the write-ahead logs' sizes after "
                   "it, whether the lease is free and the error: --support-dir S [--config-dir D] "
                   "[--fail-at workers|transcripts|library] [--twice] (a second quiesce: it resumes at the failed step)",
                   {"twice"}, [](Arguments& a) {
    ensureCoreApplication();
    const std::filesystem::path support = a.required("support-dir");
    const auto failAt = a.value("fail-at");
    // Checked before the launch, since the code further down takes any value other than "workers"
    // and "transcripts" to mean the library.
    if (failAt && *failAt != "workers" && *failAt != "transcripts" && *failAt != "library")
        throw CommandError("--fail-at takes workers, transcripts or library, not \"" + *failAt + "\"", 2);

    LaunchedState launched(support, configFolderOf(a, support), AppRuntimeMode::production);
    launched.launch({});
    // The fault is set after the launch has finished, so it is there for the quiesce. An optional
    // without a value equals no string, so without --fail-at neither branch runs.
    if (failAt == "workers") {
        launched.log->quiesceFailures["transcription"] = 1;
    } else if (failAt) {
        const std::string step = *failAt == "transcripts" ? "transcriptStore" : "libraryStore";
        // The count is shared because a std::function may be copied, and copies with a count of
        // their own could each fail once.
        auto remaining = std::make_shared<int>(1);
        launched.state->intelligence().injectQuiesceFaults([step, remaining](const std::string& at) {
            // The name is compared first, so other checkpoints do not use up the count. The first
            // match finds 1, leaves 0 and throws; a second quiesce finds 0 and passes.
            if (at == step && (*remaining)-- > 0) throw std::runtime_error("injected failure of the " + at + " checkpoint");
        });
    }
    Json runs = Json::array();
    runs.push_back(launched.quiesce());
    if (a.has("twice")) runs.push_back(launched.quiesce());
    // The last run alone decides the exit code: with --twice, a failed first quiesce followed by a
    // clean second one gives 0. It is read here because the next line moves the runs away.
    const bool succeeded = runs.back().at("error").is_null();
    printJson({{"quiesces", std::move(runs)}});
    return succeeded ? 0 : 1;
});
