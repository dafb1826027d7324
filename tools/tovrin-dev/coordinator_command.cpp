// tovrin-dev coordinator run: the transcription coordinator as the
// application's composition root builds it (library and transcript index
// stores in --support, the real capability, pipeline, scheduler and durable
// queue, the jobs centre with its history file, the estimator in the settings
// file under --config), with transcription turned on for the --enable folders.
// The Qt event loop runs until the worker is idle and every job settled (or
// the queue waits on a deferral); then the statuses, the jobs and the
// estimator are printed as JSON. --trace-phases prints every published phase
// and progress of a job as one JSON line while it runs (--progress-interval S
// sets the jobs centre's publication interval, 2 s by default); --device FILE fixes
// the scheduler's device state (a snapshot JSON); --at EVENT:ACTION acts on
// the coordinator during the run (coordinator_command.h). The library's
// monitored folders are watched while it runs, as the intelligence owner
// watches them: a file added to an enabled folder is queued. --wait-for PATH
// (repeatable) holds the end until PATH has a settled status.
#include "coordinator_command.h"
#include "coordinator_controls.h"

#include "command_registry.h"
#include "transcript_status_name.h"
#include "core_application.h"
#include "device_snapshot_option.h"
#include "speech_engine_option.h"

#include "TovrinIntelligenceCore/foundation/signposter.h"

#include "Tovrin/fileops/file_action_service.h"
#include "Tovrin/intelligenceruntime/intelligence_library_observation.h"
#include "Tovrin/transcription/transcription.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSettings>
#include <QThreadPool>

#include <chrono>
#include <iostream>
#include <map>

using namespace tovrin;
using namespace tovrin::dev;

namespace tovrin::dev {

namespace {

std::map<std::string, CoordinatorAction>& actionTable() {
    static std::map<std::string, CoordinatorAction> table{
        {"skip", [](CoordinatorRun& run) { run.coordinator.skipActiveItem(); }},
        // What the worker lifecycle's yield hook does.
        {"yield",
         [](CoordinatorRun& run) {
             run.coordinator.setAutomaticYieldReason(IntelligenceDeferralReason::playbackActive);
             if (const auto& task = run.coordinator.activeExecutionTask()) task->cancel();
         }},
        {"stop", [](CoordinatorRun& run) { run.coordinator.stopDirectoryTranscription(run.activeFolder()); }},
        {"pause", [](CoordinatorRun& run) { run.coordinator.pauseDirectoryTranscription(run.activeFolder()); }},
        {"resume", [](CoordinatorRun& run) { run.coordinator.resumeDirectoryTranscription(run.activeFolder()); }},
        {"run-now", [](CoordinatorRun& run) { run.coordinator.runDirectoryTranscriptionNow(run.activeFolder()); }},
    };
    return table;
}

}  // namespace

bool addCoordinatorAction(const std::string& name, CoordinatorAction action) {
    actionTable()[name] = std::move(action);
    return true;
}

}  // namespace tovrin::dev

namespace {

Json statusJson(const TranscriptStatus& status) {
    Json j{{"kind", transcriptStatusKindName(status.kind())}, {"label", status.label()}};
    if (const auto* message = status.message()) j["message"] = *message;
    return j;
}

struct AtEntry {
    std::string event;
    std::string action;
    bool done = false;
};

std::vector<AtEntry> atEntries(const Arguments& a) {
    std::vector<AtEntry> entries;
    for (const auto& text : a.values("at")) {
        if (CoordinatorControls::claims(text)) continue;  // the controls half reads it
        const auto colon = text.rfind(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
            throw CommandError("--at is EVENT:ACTION, for example transcribing:skip");
        AtEntry entry{text.substr(0, colon), text.substr(colon + 1)};
        if (!actionTable().count(entry.action)) {
            std::string known;
            for (const auto& [name, action] : actionTable()) known += (known.empty() ? "" : ", ") + name;
            throw CommandError("unknown --at action " + entry.action + " (known: " + known + ")");
        }
        const bool transcribing = entry.event == "transcribing" || entry.event.rfind("transcribing#", 0) == 0;
        if (!transcribing && entry.event != "idle")
            throw CommandError("unknown --at event " + entry.event + " (transcribing, transcribing#N, idle)");
        entries.push_back(std::move(entry));
    }
    return entries;
}

// A settled status: neither waiting nor running.
bool hasSettledStatus(const TranscriptionCoordinator& coordinator, const std::string& path) {
    const auto& statuses = coordinator.statusByPath();
    const auto it = statuses.find(path);
    if (it == statuses.end()) return false;
    const auto kind = it->second.kind();
    return kind != TranscriptStatus::Kind::queued && kind != TranscriptStatus::Kind::transcribing;
}

// Runs every event already waiting on this thread (a bounded number of
// rounds, so a busy timer cannot hold the caller); true when any ran.
bool runPostedEvents() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    bool ran = false;
    for (int round = 0; round < 1000 && dispatcher->processEvents(QEventLoop::AllEvents); ++round) ran = true;
    return ran;
}

// The --enable folders, resolved.
std::vector<std::string> enabledFolders(const Arguments& a) {
    std::vector<std::string> folders;
    for (const auto& folder : a.values("enable")) {
        std::error_code ec;
        const auto canonical = std::filesystem::canonical(folder, ec);
        if (ec || !std::filesystem::is_directory(canonical))
            throw CommandError("--enable " + folder + " is not a folder");
        folders.push_back(canonical.string());
    }
    return folders;
}

// Files that may not exist yet: their folder's links resolved, as the coordinator names them.
std::vector<std::string> waitForPaths(const Arguments& a) {
    std::vector<std::string> waitFor;
    for (const auto& path : a.values("wait-for")) {
        const std::filesystem::path given(path);
        std::error_code ec;
        const auto folder = std::filesystem::canonical(std::filesystem::absolute(given).parent_path(), ec);
        if (ec) throw CommandError("--wait-for " + path + " is not in a folder");
        waitFor.push_back((folder / given.filename()).string());
    }
    return waitFor;
}

std::shared_ptr<LibraryStore> openLibrary(const std::filesystem::path& support) {
    try {
        return std::make_shared<LibraryStore>(LibraryStore::open(support / LibraryStore::kFileName));
    } catch (const std::exception& e) {
        throw CommandError(std::string("the library store could not be opened: ") + e.what());
    }
}

std::shared_ptr<AdaptiveIntelligenceScheduler> makeScheduler(const Arguments& a, const std::filesystem::path& support) {
    AdaptiveIntelligenceScheduler::Configuration scheduling;
    scheduling.resourceProfiles = {{TranscriptIntelligenceCapability::kCapabilityID,
                                    TranscriptIntelligenceCapability::resourceProfile()}};
    scheduling.applicationSupportURL = support.string();
    applyDeviceOption(a, scheduling);
    return std::make_shared<AdaptiveIntelligenceScheduler>(std::move(scheduling));
}

using PublishedPhases = std::map<Uuid, std::pair<std::optional<std::string>, std::optional<double>>>;

// One line per published change of a job's phase or progress; answers the observer.
int traceJobPhases(BackgroundActivityCenter& center, PublishedPhases& published) {
    return center.addObserver([&center, &published] {
        for (const auto& record : center.records()) {
            auto shown = std::make_pair(record.phase, record.progress);
            auto it = published.find(record.id);
            if (it != published.end() && it->second == shown) continue;
            published[record.id] = shown;
            Json line{{"job", record.id.string()}, {"title", record.title},
                      {"state", encodeBackgroundActivityRecord(record).value("state", Json())}};
            line["phase"] = record.phase ? Json(*record.phase) : Json();
            line["progress"] = record.progress ? Json(*record.progress) : Json();
            std::cout << line.dump() << "\n" << std::flush;
        }
    });
}

// Runs, in their order, the --at actions not yet done whose event is due; true when any ran.
bool actAt(std::vector<AtEntry>& at, const std::function<bool(const AtEntry&)>& due, CoordinatorRun& run) {
    bool acted = false;
    for (auto& entry : at) {
        if (entry.done || !due(entry)) continue;
        entry.done = true;
        acted = true;
        actionTable().at(entry.action)(run);
    }
    return acted;
}

// What the run waits on before it ends.
struct RunWatch {
    TranscriptionCoordinator& coordinator;
    BackgroundActivityCenter& center;
    CoordinatorControls& controls;
    IntelligenceLibraryObservation& observation;
    std::function<bool()> enablingFinished;
    std::vector<AtEntry>& at;
    const std::vector<std::string>& waitFor;
};

// Runs the events until the run settled, acting on the --at events on the
// way; true when the timeout came first.
bool runUntilSettled(RunWatch& watch, CoordinatorRun& run, double timeout) {
    TranscriptionCoordinator& coordinator = watch.coordinator;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    int started = 0;
    std::optional<std::string> lastActive;
    for (;;) {
        awaitEvents();
        if (coordinator.activePath() && coordinator.activePath() != lastActive) {
            ++started;
            actAt(watch.at, [&](const AtEntry& entry) {
                return entry.event == "transcribing" ? started == 1
                                                     : entry.event == "transcribing#" + std::to_string(started);
            }, run);
        }
        lastActive = coordinator.activePath();

        const bool enabled = watch.enablingFinished();
        const bool settled = watch.center.activeRecords().empty() || coordinator.deferredQueueReason().has_value();
        bool waited = watch.observation.isQuiet();
        for (const auto& path : watch.waitFor) waited = waited && hasSettledStatus(coordinator, path);
        if (enabled && waited && coordinator.isIdle() && settled && watch.controls.isDone()) {
            if (actAt(watch.at, [](const AtEntry& entry) { return entry.event == "idle"; }, run)) continue;
            // Continuations may still be queued or on their way from a pooled
            // task: the end holds once nothing is left to run and nothing runs.
            if (!runPostedEvents() && QThreadPool::globalInstance()->activeThreadCount() == 0) return false;
        }
        if (std::chrono::steady_clock::now() > deadline) return true;
    }
}

Json runReport(const TranscriptionCoordinator& coordinator, const BackgroundActivityCenter& center,
               const CoordinatorControls& controls, bool timedOut, std::int64_t startedPasses, std::int64_t handedOver) {
    Json statuses = Json::object();
    for (const auto& [path, status] : coordinator.statusByPath()) statuses[path] = statusJson(status);
    Json out{{"statuses", statuses},
             {"jobs", encodeBackgroundActivityRecords(center.records())},
             {"estimator", coordinator.etaEstimator().toJson()},
             {"enabledDirectories", coordinator.enabledDirectories()},
             {"timedOut", timedOut},
             {"enrollingPaths", coordinator.enrollingRequestPaths()},
             {"pendingRequestCount", coordinator.pendingRequestContexts().size()},
             {"workerRunning", coordinator.workerTask().has_value()},
             {"activePath", coordinator.activePath() ? Json(*coordinator.activePath()) : Json()},
             {"controls", controls.log()},
             {"libraryObservation", {{"startedObservations", startedPasses}, {"handedOverPasses", handedOver}}}};
    out["storeErrorMessage"] = coordinator.storeErrorMessage() ? Json(*coordinator.storeErrorMessage()) : Json();
    out["deferredQueueReason"] =
        coordinator.deferredQueueReason() ? Json(rawValue(*coordinator.deferredQueueReason())) : Json();
    return out;
}

}  // namespace

TOVRIN_DEV_COMMAND("coordinator run",
                   "Turn transcription on for --enable folders and run the coordinator until idle; print statuses, jobs, estimator",
                   {"trace-phases", "replace"}, [](Arguments& a) {
    ensureCoreApplication();
    const std::filesystem::path support = a.required("support");
    const std::filesystem::path config = a.required("config");
    const std::vector<std::string> folders = enabledFolders(a);
    // Without folders or a batch the run is the owner's start alone (recovery, then the queue).
    CoordinatorControls controls(a);
    const double timeout = a.optionalDouble("timeout").value_or(600);
    const bool tracePhases = a.has("trace-phases");
    // The jobs centre's shortest time between two progress publications of a job.
    const double progressInterval = a.optionalDouble("progress-interval").value_or(2.0);
    if (!(progressInterval >= 0)) throw CommandError("--progress-interval is a number of seconds, 0 or more");
    auto at = atEntries(a);
    const std::vector<std::string> waitFor = waitForPaths(a);

    std::filesystem::create_directories(support);
    std::filesystem::create_directories(config / "Tovrin");
    std::shared_ptr<LibraryStore> library = openLibrary(support);
    auto engine = std::make_shared<SpeechAnalyzerEngine>(speechEngineConfigurationFrom(a));
    auto scheduler = makeScheduler(a, support);
    auto center = std::make_shared<BackgroundActivityCenter>(
        support / BackgroundActivityCenter::kHistoryFileName, 50, std::chrono::system_clock::now(),
        [] { return std::chrono::system_clock::now(); }, progressInterval);
    auto settings = std::make_shared<QSettings>(QString::fromStdString((config / "Tovrin" / "com.tovrin.mac.conf").string()),
                                                QSettings::IniFormat);

    const auto transcriptPath = support / TranscriptStore::kDatabaseFileName;
    auto coordinator = std::make_shared<TranscriptionCoordinator>(
        engine, std::make_shared<FileCatalogService>(), std::make_shared<FileActionService>(), scheduler,
        [transcriptPath] { return std::make_shared<TranscriptStore>(transcriptPath); }, [library] { return library; },
        settings, TranscriptionCoordinator::defaultBookmarkResolver);
    if (auto locale = a.value("locale"))
        coordinator->setRecipeIdentifier(TranscriptIntelligenceCapability::recipeIdentifier(std::nullopt, *locale));
    coordinator->setActivityCenter(center);

    PublishedPhases published;
    const int observer = tracePhases ? traceJobPhases(*center, published) : 0;

    // The owner's start comes first, so that its recovery never meets work of this run.
    for (const auto owner = controls.becomeOwner(coordinator, library); !owner.isFinished();)
        awaitEvents();
    // Change monitoring feeds the coordinator as the intelligence owner's does.
    auto workers = std::make_shared<const IntelligenceWorkerLifecycleCollection>(
        IntelligenceWorkerLifecycleCollection::standard(IntelligenceCapabilityManifest::declarations(), coordinator,
                                                        nullptr, nullptr));
    auto observation = std::make_unique<IntelligenceLibraryObservation>(
        library, IntelligenceLibraryObservation::reconcileWorkers(workers));
    observation->followEnabledDirectories(*coordinator);
    std::vector<QFuture<bool>> enabling;
    for (const auto& folder : folders) enabling.push_back(coordinator->setTranscriptionEnabled(folder, true));
    observation->reloadRoots();  // also the folders enabled before this run
    const auto enablingFinished = [&] {
        for (const auto& f : enabling)
            if (!f.isFinished()) return false;
        return true;
    };
    controls.start(*coordinator, center, library,
                   [&] { return enablingFinished() && observation && observation->isQuiet(); });

    CoordinatorRun run{*coordinator, *center, folders};
    RunWatch watch{*coordinator, *center, controls, *observation, enablingFinished, at, waitFor};
    const bool timedOut = runUntilSettled(watch, run, timeout);
    if (tracePhases) center->removeObserver(observer);
    // No pass reaches the coordinator any more; what was handed over and the
    // enabling finish first, since their continuations must not outlive it.
    observation->cancelAllObservations();
    const auto drainDeadline = std::chrono::steady_clock::now() + test::eventWait();
    const auto draining = [&] { return !enablingFinished() || !observation->isQuiet(); };
    while (draining() && std::chrono::steady_clock::now() < drainDeadline)
        awaitEvents();
    const auto passes = observation->supervisor().counters();
    const auto handedOver = observation->handedOverCount();
    observation.reset();

    printJson(runReport(*coordinator, *center, controls, timedOut, passes.startedPasses, handedOver));
    const bool storeFailed = coordinator->storeCreationFailed() ||
                             (coordinator->storeErrorMessage() &&
                              coordinator->storeErrorMessage()->find("TVR-IDX-0001") != std::string::npos);
    workers.reset();
    coordinator.reset();
    if (timedOut) throw CommandError("the coordinator did not settle within " + std::to_string(timeout) + " s");
    if (storeFailed) throw CommandError("a store could not be opened");
    return 0;
});
