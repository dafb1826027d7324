// The state's launch and its share of background intelligence over the
// landed services of a temporary support folder: a device hub the case posts
// into, the standard workers with every hook recorded, the thermal state and
// the monotonic clock injected.
#include "tests/Tovrin/intelligenceruntime/runtime_test_support.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/appstate/values/app_state_preferences.h"
#include "Tovrin/deviceenvironment/device_environment_monitor.h"
#include "Tovrin/intelligence/adaptive_intelligence_scheduler.h"
#include "Tovrin/intelligence/explicit_intelligence_asset_registrar.h"
#include "Tovrin/intelligence/intelligence_capability_manifest.h"
#include "Tovrin/intelligence/library_intelligence_work_store.h"
#include "Tovrin/intelligenceruntime/intelligence_library_observation.h"
#include "Tovrin/library/library_store.h"
#include "Tovrin/volumes/volume_facts.h"

#include "tests/support/app_state_services.h"
#include "tests/support/injected_volumes.h"
#include "tests/support/temp_folder.h"

#include <sys/stat.h>

#include <fstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using test::HookCall;
using test::settled;
using test::spinUntil;
using URL = AppState::URL;

// The launch and lifecycle steps the state noted, without the ones that
// arrive on their own (reconciled folders, handled events, playback).
std::vector<std::string> launchSteps(const std::vector<std::pair<std::string, std::string>>& noted) {
    std::vector<std::string> names;
    for (const auto& [step, detail] : noted)
        if (step != "didReconcile" && step != "event" && step != "playbackActive" && step.rfind("quiesce.", 0) != 0)
            names.push_back(step);
    return names;
}

class AppStateIntelligence : public ::testing::Test {
protected:
    test::TempFolder folder;
    fs::path support = folder.path() / "support";
    fs::path shown = folder.path() / "Shown";
    std::shared_ptr<DeviceEnvironmentHub> hub = std::make_shared<DeviceEnvironmentHub>();
    std::shared_ptr<test::HookLog> log = std::make_shared<test::HookLog>();
    std::shared_ptr<test::SwitchableVolumes> volumes = std::make_shared<test::SwitchableVolumes>();
    std::vector<std::pair<std::string, std::string>> noted;
    std::function<void(const std::string&)> onStep;  // a case's reaction to a step, as it is noted
    bool thermalCritical = false;
    AppState::MonotonicInstant now{};
    // The scheduler to build instead of the fallback one.
    std::optional<AdaptiveIntelligenceScheduler::Configuration> schedulerConfiguration;
    std::unique_ptr<test::AppStateServices> services;
    std::unique_ptr<AppState> state;

    void make(AppRuntimeMode mode = AppRuntimeMode::production, bool withLibrary = true) {
        fs::create_directories(shown);
        test::AppStateServices::Options options;
        options.withLibrary = withLibrary;
        options.withVisualSearch = false;
        services = std::make_unique<test::AppStateServices>(support, folder.path() / "config", options);
        if (schedulerConfiguration) {
            services->scheduler = std::make_shared<AdaptiveIntelligenceScheduler>(*schedulerConfiguration);
            services->inputs.intelligenceScheduler = services->scheduler;
        }
        services->defaults->setValue(kCurrentFolderPathKey, QString::fromStdString(shown.string()));
        // A coordinator with an engine, so that its queue can be built; no case transcribes.
        services->transcription = std::make_shared<TranscriptionCoordinator>(
            std::make_shared<test::UnusedEngine>(), services->fileCatalog, services->fileActions, services->scheduler,
            [file = support / TranscriptStore::kDatabaseFileName] { return std::make_shared<TranscriptStore>(file); },
            [library = services->library]() -> std::shared_ptr<LibraryStore> {
                if (!library) throw std::runtime_error("no library store");
                return library;
            },
            services->defaults, TranscriptionCoordinator::defaultBookmarkResolver);
        services->inputs.transcription = services->transcription;
        services->inputs.runtimeMode = mode;
        services->inputs.deviceEnvironmentMonitor = std::make_shared<DeviceEnvironmentMonitor>(hub);
        services->inputs.volumeFacts = volumes;
        services->inputs.monotonicClock = [this] { return now; };
        state = services->makeState();
        log->recordsReconcile = true;
        state->intelligence().adjustIntelligenceWorkers([log = log](std::vector<IntelligenceWorkerLifecycle> workers) {
            return test::wrapped(std::move(workers), log);
        });
        state->intelligence().setThermalStateIsCritical([this] { return thermalCritical; });
        state->intelligence().setLifecycleStepObserver([this](const std::string& step, const std::string& detail) {
            noted.emplace_back(step, detail);
            if (onStep) onStep(step);
        });
    }

    bool launched(std::vector<URL> urls = {}) { return settled(state->launch(std::move(urls))); }
    std::exception_ptr quiesce() {
        auto future = state->intelligence().quiesceIntelligence();
        EXPECT_TRUE(settled(future));
        return test::failureOf(future);
    }
    std::vector<std::string> notedDetails(const std::string& step) const {
        std::vector<std::string> details;
        for (const auto& [name, detail] : noted)
            if (name == step) details.push_back(detail);
        return details;
    }
    std::vector<HookCall> callsExcept(const std::set<std::string>& hooks) const {
        std::vector<HookCall> calls;
        for (const auto& call : log->calls)
            if (!hooks.count(call.hook)) calls.push_back(call);
        return calls;
    }
    std::vector<std::string> workerIDs() const {
        std::vector<std::string> ids;
        for (const auto& worker : state->intelligence().intelligenceWorkers().workers())
            ids.push_back(worker.capabilityID);
        return ids;
    }
    static std::int64_t fileSize(const fs::path& path) {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 ? status.st_size : -1;
    }
};

// The steps of each run mode in order; UI testing starts no worker, monitor
// or reconciliation and runs the coordinator's launch step itself, but does
// forward the scheduler's dispatch signals.
TEST_F(AppStateIntelligence, LaunchStepsFollowTheRunMode) {
    const std::vector<std::string> owning{
        "AppLaunch.begin", "resumePendingLibraryForgets", "pendingLibraryForgetsResumed",
        "restoreCurrentFolderAtLaunch", "reloadEnabledDirectories", "reloadVisualSearchEnabledDirectories",
        "folderIntelligenceRestored", "refreshMountedLocations",
        "startDeviceEnvironmentMonitoring", "startIntelligenceDispatch", "pruneRecentLocations", "startAll",
        "reloadRoots", "loadWatches", "reloadVisualSearchEnabledDirectories", "refreshMonitoredDirectories",
        "restorationEnded", "AppLaunch.end"};
    auto withoutLibrary = owning;
    std::erase(withoutLibrary, "reloadRoots");
    struct Case {
        const char* name;
        AppRuntimeMode mode;
        bool withLibrary;
        std::vector<std::string> steps;
        bool ownsIntelligence;
        bool dispatches;
    };
    const std::vector<Case> cases{
        {"production", AppRuntimeMode::production, true, owning, true, true},
        {"demo studio", AppRuntimeMode::demoStudio, true, owning, true, true},
        {"production without a library store", AppRuntimeMode::production, false, withoutLibrary, true, true},
        {"UI testing", AppRuntimeMode::uiTesting, true,
         {"AppLaunch.begin", "restoreCurrentFolderAtLaunch", "folderIntelligenceRestored", "refreshUnavailableFavorites",
          "pruneRecentLocations", "startIntelligenceDispatch", "transcriptionLaunch", "loadWatches",
          "refreshMonitoredDirectories", "restorationEnded", "AppLaunch.end"},
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        noted.clear();
        log->calls.clear();
        make(c.mode, c.withLibrary);
        EXPECT_TRUE(state->intelligence().isRestoringFolderIntelligence());
        ASSERT_TRUE(launched());
        EXPECT_EQ(launchSteps(noted), c.steps);
        EXPECT_FALSE(state->intelligence().isRestoringFolderIntelligence());
        EXPECT_FALSE(state->locationsDestination().isInitialPresentationPending());
        EXPECT_EQ(state->locationsDestination().currentFolder(), shown);
        EXPECT_EQ(state->intelligence().hasDeviceEnvironmentTask(), c.ownsIntelligence);
        EXPECT_EQ(state->intelligence().hasIntelligenceDispatchTask(), c.dispatches);
        EXPECT_EQ(log->named("start").size(), c.ownsIntelligence ? workerIDs().size() : 0u);
        EXPECT_EQ(state->intelligence().assetReconciliationSupervisor() != nullptr, c.withLibrary);
        EXPECT_FALSE(quiesce());
        state.reset();
        services.reset();
        fs::remove_all(support);
    }
}

// Where the first presentation comes from: the URLs given, the URLs handed
// in during the data removal (every batch, in order, once each), or the
// restored folder; later URLs are refused or only opened.
TEST_F(AppStateIntelligence, URLsHandedInDecideTheFirstPresentation) {
    const URL a = folder.path() / "a.mov", b = folder.path() / "b.mov", c = folder.path() / "c.mov";
    make();

    // Two batches while the data removal runs, the second repeating one URL:
    // the launch opens both, and the restoration never runs.
    const auto launch = state->launch({c});
    EXPECT_TRUE(state->receiveInitialOpenURLs({a, b}));
    EXPECT_TRUE(state->receiveInitialOpenURLs({b, c}));
    EXPECT_FALSE(state->receiveInitialOpenURLs({}));
    ASSERT_TRUE(settled(launch));
    EXPECT_EQ(notedDetails("dispatchExternalOpen"), (std::vector<std::string>{a.string() + "\n" + b.string() + "\n" + c.string()}));
    EXPECT_TRUE(notedDetails("restoreCurrentFolderAtLaunch").empty());
    EXPECT_TRUE(state->pendingInitialOpenURLs().empty());

    // After the first presentation: refused; a second launch only opens its URLs.
    EXPECT_FALSE(state->receiveInitialOpenURLs({a}));
    noted.clear();
    ASSERT_TRUE(launched());
    ASSERT_TRUE(launched({a}));
    EXPECT_EQ(launchSteps(noted), std::vector<std::string>{});
    EXPECT_EQ(state->hasStartedLaunch(), true);
    EXPECT_FALSE(quiesce());
}

// URLs handed in as the data removal ends, before the launch's next step
// takes its URLs, are kept for it and opened in place of its own: the user's
// latest request wins, and the launch's folder is never opened over it.
TEST_F(AppStateIntelligence, URLsHandedInAsTheDataRemovalEndsWinOverTheLaunchURLs) {
    const fs::path own = folder.path() / "Own", handed = folder.path() / "Handed";
    fs::create_directories(own);
    fs::create_directories(handed);
    make();
    bool answered = false;
    onStep = [&](const std::string& step) {
        if (step == "pendingLibraryForgetsResumed") answered = state->receiveInitialOpenURLs({handed});
    };
    ASSERT_TRUE(launched({own}));
    EXPECT_TRUE(answered);
    EXPECT_EQ(notedDetails("dispatchExternalOpen"), std::vector<std::string>{handed.string()});
    EXPECT_TRUE(notedDetails("restoreCurrentFolderAtLaunch").empty());
    ASSERT_TRUE(spinUntil([&] { return !state->browserListing().isLoadingFolder(); }));
    EXPECT_EQ(state->locationsDestination().currentFolder(), handed);
    EXPECT_EQ(state->browserListing().folderSnapshot().folderURL, handed);
    EXPECT_TRUE(state->pendingInitialOpenURLs().empty());
    EXPECT_FALSE(quiesce());
}

// URLs arriving once the launch is past its data removal, while the
// restoration is about to start, are opened at once and the restoration
// gives way to them.
TEST_F(AppStateIntelligence, URLsDuringTheRestorationOpenAtOnce) {
    const URL a = folder.path() / "a.mov";
    make();
    bool answered = false;
    onStep = [&](const std::string& step) {
        if (step == "restoreCurrentFolderAtLaunch") answered = state->receiveInitialOpenURLs({a});
    };
    const auto before = state->browserListing().loadGeneration();
    ASSERT_TRUE(launched());
    EXPECT_TRUE(answered);
    EXPECT_EQ(notedDetails("dispatchExternalOpen"), std::vector<std::string>{a.string()});
    EXPECT_GT(state->browserListing().loadGeneration(), before);
    EXPECT_FALSE(state->browserListing().isLoadingFolder());
    // The missing file's failure stands, not the restoration's outcome: the
    // open itself listed the folder the window names behind it.
    ASSERT_TRUE(state->browserListing().folderLoadFailure());
    EXPECT_EQ(state->browserListing().folderLoadFailure()->folderURL, a);
    EXPECT_EQ(state->browserListing().folderSnapshot().folderURL, shown);
    EXPECT_FALSE(quiesce());
}

// Each device event: the scheduler's record first, then the workers' hooks
// in worker order, the yield its reason gives (all workers), the kick last.
TEST_F(AppStateIntelligence, DeviceEventsSetTheSchedulerAndReachTheWorkers) {
    make();
    ASSERT_TRUE(launched());
    const auto order = workerIDs();
    struct Case {
        const char* name;
        DeviceEnvironmentEvent event;
        bool thermalCritical;
        std::optional<std::string> yield;
        DeviceMemoryPressure memory;
        bool sleeping;
    };
    using Pressure = DeviceMemoryPressure;
    const std::vector<Case> cases{
        {"will sleep", DeviceEnvironmentEvent::willSleep(), false, "sleeping", Pressure::normal, true},
        {"did wake", DeviceEnvironmentEvent::didWake(), false, std::nullopt, Pressure::normal, false},
        {"memory warning", DeviceEnvironmentEvent::memoryPressure(Pressure::warning), false, std::nullopt, Pressure::warning, false},
        {"memory critical", DeviceEnvironmentEvent::memoryPressure(Pressure::critical), false, "memoryPressure", Pressure::critical, false},
        {"memory normal", DeviceEnvironmentEvent::memoryPressure(Pressure::normal), false, std::nullopt, Pressure::normal, false},
        {"thermal, serious", DeviceEnvironmentEvent::thermalStateChanged(), false, std::nullopt, Pressure::normal, false},
        {"thermal, critical", DeviceEnvironmentEvent::thermalStateChanged(), true, "thermalPressure", Pressure::normal, false},
        {"power", DeviceEnvironmentEvent::powerStateChanged(), false, std::nullopt, Pressure::normal, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->calls.clear();
        const auto handled = notedDetails("event").size();
        thermalCritical = c.thermalCritical;
        hub->post(c.event);
        ASSERT_TRUE(spinUntil([&] { return notedDetails("event").size() == handled + 1; }));
        const auto expected = test::eventCalls(order, c.event, c.yield);
        EXPECT_EQ(callsExcept({"reconcile"}), expected);
        const auto status = services->scheduler->status();
        EXPECT_EQ(status.memoryPressure, c.memory);
        EXPECT_EQ(status.sleeping, c.sleeping);
    }

    // A drive under no monitored folder: the sidebar's volumes follow, the
    // workers hear nothing.
    log->calls.clear();
    const auto drive = folder.path() / "media" / "USB";
    fs::create_directories(drive);
    volumes->mount(drive, true);
    const auto handled = notedDetails("event").size();
    hub->post(DeviceEnvironmentEvent::volumeMounted({drive.string(), std::nullopt}));
    ASSERT_TRUE(spinUntil([&] { return notedDetails("event").size() == handled + 1; }));
    EXPECT_EQ(callsExcept({"reconcile"}), std::vector<HookCall>{});
    ASSERT_EQ(state->locationsPlaces().mountedLocations().size(), 1u);
    EXPECT_EQ(state->locationsPlaces().mountedLocations()[0].url, drive);

    // Quiesced, no event reaches a worker any more.
    EXPECT_FALSE(quiesce());
    state->intelligence().startDeviceEnvironmentMonitoring();
    EXPECT_FALSE(state->intelligence().hasDeviceEnvironmentTask());
    hub->post(DeviceEnvironmentEvent::willSleep());
    QCoreApplication::processEvents();
    EXPECT_TRUE(log->named("yield").empty());
}

// Without a library store a volume event still updates the window; the
// workers are not told.
TEST_F(AppStateIntelligence, AVolumeEventWithoutALibraryReachesNoWorker) {
    make(AppRuntimeMode::production, false);
    ASSERT_TRUE(launched());
    log->calls.clear();
    const auto drive = folder.path() / "media" / "Card";
    fs::create_directories(drive);
    volumes->mount(drive, true);
    hub->post(DeviceEnvironmentEvent::volumeMounted({drive.string(), std::nullopt}));
    ASSERT_TRUE(spinUntil([&] { return !notedDetails("event").empty(); }));
    EXPECT_EQ(log->calls, std::vector<HookCall>{});
    ASSERT_EQ(state->locationsPlaces().mountedLocations().size(), 1u);
    EXPECT_EQ(state->locationsPlaces().mountedLocations()[0].url, drive);
    EXPECT_FALSE(quiesce());
}

// Two players: the flag rises once with the first and falls once after the
// last; the workers that defer during playback yield, all are kicked after.
TEST_F(AppStateIntelligence, PlaybackSetsTheFlagOnceForAllPlayers) {
    make();
    ASSERT_TRUE(launched());
    log->calls.clear();
    const Uuid quickViewer = Uuid::random();
    state->intelligence().updatePlaybackActivity(false, quickViewer);  // never active: nothing
    state->intelligence().updatePlaybackActivity(true);
    state->intelligence().updatePlaybackActivity(true, quickViewer);
    ASSERT_TRUE(spinUntil([&] { return notedDetails("playbackActive").size() == 1; }));
    EXPECT_TRUE(services->scheduler->status().playbackActive);
    state->intelligence().updatePlaybackActivity(false);
    state->intelligence().updatePlaybackActivity(false, quickViewer);
    ASSERT_TRUE(spinUntil([&] { return notedDetails("playbackActive").size() == 2; }));
    EXPECT_EQ(notedDetails("playbackActive"), (std::vector<std::string>{"true", "false"}));
    EXPECT_FALSE(services->scheduler->status().playbackActive);
    EXPECT_TRUE(state->intelligence().activePlaybackSourceIDs().empty());

    std::vector<HookCall> expected;
    for (const auto& worker : state->intelligence().intelligenceWorkers().workers())
        if (worker.resources.defersDuringPlayback) expected.push_back({worker.capabilityID, "yield", "playbackActive"});
    ASSERT_FALSE(expected.empty());
    for (const auto& id : workerIDs()) expected.push_back({id, "kick", ""});
    EXPECT_EQ(callsExcept({"reconcile"}), expected);
    EXPECT_FALSE(quiesce());
}

// The quiesce's order, each point where it can fail, and the second call:
// it resumes at the failed step (only the workers that failed are asked
// again), the lease held until every step succeeded; then it is done.
TEST_F(AppStateIntelligence, QuiesceResumesAtTheFailedStep) {
    const std::vector<std::string> all{"quiesce.observation", "quiesce.routes", "quiesce.workers",
                                       "quiesce.transcriptStore", "quiesce.libraryStore", "quiesce.release"};
    struct Case {
        const char* name;
        const char* failingWorker;
        const char* failingStore;
        std::size_t failsAt;  // index into all; all.size() when nothing fails
    };
    const std::vector<Case> cases{{"nothing fails", nullptr, nullptr, 6},
                                  {"a worker", "transcription", nullptr, 2},
                                  {"the transcript store", nullptr, "transcriptStore", 3},
                                  {"the library store", nullptr, "libraryStore", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        noted.clear();
        log->calls.clear();
        log->quiesceCount.clear();
        make();
        ASSERT_TRUE(launched());
        if (c.failingWorker) log->quiesceFailures[c.failingWorker] = 1;
        int storeFailures = c.failingStore ? 1 : 0;
        state->intelligence().injectQuiesceFaults(
            [&, failing = std::string(c.failingStore ? c.failingStore : "")](const std::string& step) {
                if (step == failing && storeFailures-- > 0) throw std::runtime_error("disk I/O error");
            });
        noted.clear();

        const auto first = quiesce();
        EXPECT_EQ(bool(first), c.failsAt < all.size());
        std::vector<std::string> steps;
        for (const auto& [step, detail] : noted) steps.push_back(step);
        const std::size_t ran = std::min(c.failsAt + 1, all.size());
        EXPECT_EQ(steps, std::vector<std::string>(all.begin(), all.begin() + ran));
        EXPECT_FALSE(state->intelligence().hasDeviceEnvironmentTask());
        EXPECT_FALSE(state->intelligence().hasIntelligenceDispatchTask());
        EXPECT_EQ(test::anotherProcessCanLock(support), !first);
        if (!first) {
            for (const char* wal : {"library.sqlite-wal", "transcripts.sqlite-wal"}) EXPECT_LE(fileSize(support / wal), 0) << wal;
        } else {
            EXPECT_EQ(noted.back().second, c.failingWorker ? "the worker could not quiesce" : "disk I/O error");
            // Again: from the failed step on, and only the failed worker.
            noted.clear();
            EXPECT_FALSE(quiesce());
            steps.clear();
            for (const auto& [step, detail] : noted) steps.push_back(step);
            EXPECT_EQ(steps, std::vector<std::string>(all.begin() + c.failsAt, all.end()));
            EXPECT_TRUE(test::anotherProcessCanLock(support));
        }
        for (const auto& id : workerIDs())
            EXPECT_EQ(log->quiesceCount[id], c.failingWorker && id == c.failingWorker ? 2 : 1) << id;
        // Done: a further call finishes at once.
        noted.clear();
        EXPECT_FALSE(quiesce());
        EXPECT_TRUE(noted.empty());
        EXPECT_TRUE(state->intelligence().didQuiesceIntelligence());
        state.reset();
        services.reset();
        fs::remove_all(support);
    }
}

// Under UI testing too, where no worker starts on its own: work that waited
// for another capability's lease is dispatched to its worker when that lease
// ends (else a one-time transcription asked for while Related Search ran
// waited for ever).
TEST_F(AppStateIntelligence, InUITestingALeaseEndWakesTheWorkerWaitingForIt) {
    namespace manifest = IntelligenceCapabilityManifest;
    const auto declarations = manifest::declarations();
    // One processor, as the automation mode's snapshot says: one lease fills the capacity.
    schedulerConfiguration = AdaptiveIntelligenceScheduler::forUITesting(support.string(), declarations, nullptr);
    make(AppRuntimeMode::uiTesting);
    ASSERT_TRUE(launched());

    const auto media = folder.path() / "Media";
    fs::create_directories(media);
    auto mounted = std::make_shared<MountedVolumeFacts>();
    ExplicitIntelligenceAssetRegistrar registrar(services->library, std::make_shared<DirectoryCensusService>(mounted),
                                                 mounted);
    const LibraryIntelligenceWorkStore work(*services->library);
    const auto plan = [&](const char* name, const char* capability, int second) {
        std::ofstream(media / name) << "RIFF";
        const auto target = registrar.registerFile(media / name);
        const SystemTime at{std::chrono::seconds(second)};
        const auto planned = work.planIntelligenceWork(target.assetID, capability, "recipe", target.revisionID,
                                                       LibraryIntelligencePriority::nearline,
                                                       LibraryIntelligenceWorkScale::small, at, "test");
        work.transitionIntelligenceWork(planned.assetID, capability, planned.generation, "recipe", planned.revisionID,
                                        LibraryIntelligenceState::planned, std::nullopt, LibraryIntelligenceState::queued,
                                        at, std::nullopt, std::nullopt, "test");
    };
    plan("held.wav", manifest::kTranscriptEmbedding, 1);
    plan("waiting.wav", manifest::kTranscription, 2);
    const auto lease = [&](const char* capability) {
        return services->scheduler
            ->leaseWork(services->library, capability, declarations.at(capability).resources, "test",
                        std::chrono::system_clock::now())
            .get();
    };
    const auto held = lease(manifest::kTranscriptEmbedding);
    ASSERT_TRUE(held.claim());
    ASSERT_EQ(lease(manifest::kTranscription).reason(), IntelligenceDeferralReason::capacity);
    log->calls.clear();

    services->scheduler->releaseLease(held.claim()->leaseID).get();
    const HookCall woken{manifest::kTranscription, "kick", ""};
    EXPECT_TRUE(spinUntil([&] {
        const auto kicks = log->named("kick");
        return std::find(kicks.begin(), kicks.end(), woken) != kicks.end();
    })) << "the waiting capability was never dispatched";
    EXPECT_FALSE(quiesce());
}

// A file added to a transcription folder while the application runs: the
// observation hands the folder to the workers and the file is queued.
TEST_F(AppStateIntelligence, AFileAddedToATranscriptionFolderIsQueued) {
    const auto clips = folder.path() / "Clips";
    fs::create_directories(clips);
    make();
    const auto canonical = LibraryStore::canonicalDirectoryURL(fs::canonical(clips).string());
    services->library->setCapability("transcription", true, canonical, {}, std::chrono::system_clock::now());
    ASSERT_TRUE(launched());
    auto* observation = state->intelligence().assetReconciliationSupervisor();
    ASSERT_TRUE(observation);
    ASSERT_TRUE(spinUntil([&] { return observation->handedOverCount() >= 1 && observation->isQuiet(); }));
    log->calls.clear();

    const auto added = (fs::canonical(clips) / "late.wav").string();
    std::ofstream(added) << "RIFF";
    ASSERT_TRUE(spinUntil([&] { return services->library->intelligenceTargetAtPath(added).has_value(); }))
        << "the change never reached the library";
    const HookCall handedOver{"transcription", "reconcile", canonical};
    ASSERT_TRUE(spinUntil([&] {
        const auto calls = log->named("reconcile");
        return std::find(calls.begin(), calls.end(), handedOver) != calls.end();
    })) << "the folder never reached the workers";
    ASSERT_TRUE(spinUntil([&] {
        const auto target = services->library->intelligenceTargetAtPath(added);
        return target && LibraryIntelligenceWorkStore(*services->library).intelligenceWork(target->assetID, "transcription");
    })) << "the file was never queued";
    EXPECT_FALSE(quiesce());
}

}  // namespace
}  // namespace tovrin
