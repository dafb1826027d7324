/*
 * Builds the application's services in a fixed order at launch and ends with one AppState: the
 * full one, or a placeholder when a required stage failed. The constructor runs compose(), which
 * resolves the launch configuration and goes on to the production or the confined path. The
 * production path fills m_services step by step through the replaceable functions in Stages, and
 * later stages read what earlier ones stored there, so their order matters. A required stage that
 * fails leads to enterFatalPath(), which gives up the lease and most services; a failure of visual
 * search or of the agent's hand-off is only reported. The resulting state is published through an
 * atomic pointer that the destructor withdraws.
 */
#include "Tovrin/shell/tovrin_application.h"

#include "Tovrin/appstate/app_state_inputs.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/browser/directory_choosing.h"
#include "Tovrin/browser/file_access_coordinator.h"
#include "Tovrin/browser/system_file_access_backend.h"
#include "Tovrin/core/diagnostic_journal.h"
#include "Tovrin/core/diagnostic_router.h"
#include "Tovrin/core/launch_performance.h"
#include "Tovrin/core/preferences_store.h"
#include "Tovrin/core/private_runtime_folder.h"
#include "Tovrin/core/support_directory.h"
#include "Tovrin/core/window_frame_cleanup.h"
#include "Tovrin/deviceenvironment/device_environment_monitor.h"
#include "Tovrin/fileops/file_action_service.h"
#include "Tovrin/fileops/file_mutation_journal_folder.h"
#include "Tovrin/fileops/media_companion_service.h"
#include "Tovrin/files/file_catalog_service.h"
#include "Tovrin/intelligence/adaptive_intelligence_scheduler.h"
#include "Tovrin/intelligenceruntime/intelligence_services.h"
#include "Tovrin/intelligenceruntime/tovrin_intelligence_runtime.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/library/asset_change_source.h"
#include "Tovrin/library/library_store.h"
#include "Tovrin/mediaviewers/qt_multimedia_audio_player.h"
#include "Tovrin/mediaviewers/qt_multimedia_video_player.h"
#include "Tovrin/mediaviewers/video_playback_progress_store.h"
#include "Tovrin/settings/update_service.h"
#include "Tovrin/shell/app_startup_failures.h"
#include "Tovrin/shell/launch_service_factories.h"
#include "Tovrin/shell/live_text_availability.h"
#include "Tovrin/shell/measured_service_construction.h"
#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/transcription/speech_analyzer_engine.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcripts/transcript_store.h"
#include "Tovrin/visualsearch/image_vector_repository.h"
#include "Tovrin/visualsearch/visual_thumbnail_generator.h"
#include "Tovrin/visualsearch/indexing/image_embedding_service.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"
#include "TovrinIntelligenceCore/foundation/build_info.h"
#include "TovrinIntelligenceCore/foundation/log_sink.h"
#include "TovrinIntelligenceCore/lease/intelligence_ownership_lease.h"

#include <QCoreApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace tovrin {

namespace {

// Waits before the first window are logged with their cause.
void logLaunch(const std::string& line) { LogSink::write(kAppLogSubsystem, "App", LogLevel::notice, line); }

// Two decimals and the unit, so 2.5 becomes "2.50 s". A text longer than the buffer would be cut,
// not overrun it.
std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", value);
    return text;
}

// Does not own the state. The constructor sets it once composing is over, and the destructor
// clears it only while it still points to that application's own state.
std::atomic<AppState*> g_sharedState{nullptr};

// Used for both the journal in the support folder and the placeholder's journal, which is made
// without a path.
constexpr DiagnosticJournalLimits kJournalLimits{1000, 1'209'600, 4'194'304};

// A run without windows: nothing to ask, so every choice is cancelled.
class NoDirectoryChooser final : public DirectoryChoosing {
public:
    std::optional<std::filesystem::path> chooseMoveDestination(const std::vector<std::filesystem::path>&) override {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> chooseAccessRestoration(const std::optional<std::filesystem::path>&) override {
        return std::nullopt;
    }
};

std::shared_ptr<FileAccessCoordinator> makeFileAccessCoordinator() { return makeLaunchFileAccessCoordinator(); }

std::shared_ptr<AssetChangeSource> makeBrowserChangeSource() { return makeLaunchBrowserChangeSource(); }

// The executor for the placeholder state, which cannot rely on the services' executor because the
// launch may have failed before that was set up. When the journal folder cannot be determined, the
// executor keeps its default journal directory instead of failing.
DurableFileMutationExecutor processExecutor() {
    DurableFileMutationExecutor executor;
    std::error_code error;
    const auto journal = fileMutationJournalDirectory(error);
    if (!error && !journal.empty()) executor.journalDirectory = journal;
    return executor;
}

// Call only after checking that the attempt holds an error: std::get throws
// std::bad_variant_access when it holds a lease.
IntelligenceOwnershipLeaseFailure leaseFailure(const IntelligenceOwnershipLease::Attempt& attempt) {
    return IntelligenceOwnershipLeaseFailure(std::get<IntelligenceOwnershipLeaseError>(attempt));
}

// Moves the lease out, so the attempt is left with an empty pointer and must not be used for it
// again. Ownership becomes shared because the services and the application state both keep the
// lease.
std::shared_ptr<IntelligenceOwnershipLease> heldLease(IntelligenceOwnershipLease::Attempt& attempt) {
    return std::shared_ptr<IntelligenceOwnershipLease>(
        std::move(std::get<std::unique_ptr<IntelligenceOwnershipLease>>(attempt)));
}

// Returns a held lease or throws; it never returns null for a failed attempt. Without a lifecycle
// it tries once for the lease and involves no agent. With one it asks the agent to hand over, and
// a failed hand-off that still ends with the lease is passed back through handoffError, so the
// launch can go on.
std::shared_ptr<IntelligenceOwnershipLease> takeOwnership(const IntelligenceAgentLifecycle* lifecycle,
                                                          const std::filesystem::path& support,
                                                          const TovrinApplication::Process& process,
                                                          std::exception_ptr& handoffError) {
    if (!lifecycle) {
        auto attempt = IntelligenceOwnershipLease::take(support, IntelligenceProcessOwner::gui,
                                                        static_cast<std::int32_t>(process.processID),
                                                        std::chrono::system_clock::now());
        if (!std::holds_alternative<std::unique_ptr<IntelligenceOwnershipLease>>(attempt)) throw leaseFailure(attempt);
        return heldLease(attempt);
    }
    // The main thread waits here before any window exists: say so.
    const auto& timings = process.ownershipTimings;
    logLaunch("Taking the intelligence library from the background agent: up to " + seconds(timings.stepSeconds) +
              " a request, then up to " + seconds(timings.leaseWaitSeconds) +
              " for the ownership lease when the agent does not let go");
    // A steady clock, so a change of the system time during the wait does not distort the logged
    // duration. The figure covers the whole hand-off, the request as well as the wait for the
    // lease.
    const auto started = std::chrono::steady_clock::now();
    auto ownership = takeIntelligenceOwnershipAtLaunch(*lifecycle, support, timings);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Not thrown here: the lease decides whether the launch may continue, and it is checked last.
    // If the lease is missing too, the exception below takes precedence and this failure appears
    // in the log only.
    if (ownership.handoff) {
        const auto text = describeIntelligenceAgentLifecycleFailure(*ownership.handoff);
        logLaunch("The background agent's hand-off failed: " + text);
        handoffError = std::make_exception_ptr(std::runtime_error(text));
    }
    if (ownership.waitedForLease)
        logLaunch("Waited " + seconds(waited) + " for the ownership lease, which another process held");
    if (!std::holds_alternative<std::unique_ptr<IntelligenceOwnershipLease>>(ownership.lease))
        throw leaseFailure(ownership.lease);
    return heldLease(ownership.lease);
}

// Settles this application's own journal first, through the services' executor, then those left by
// processes that ended early. The latter are looked for in the private runtime folder when
// XDG_RUNTIME_DIR is in the process environment, otherwise in the temporary folder. The result has
// one message for each issue; empty means that none was found.
std::vector<std::string> recoverFileMutations(const TovrinApplicationServices& services,
                                              const TovrinApplication::Process& process) {
    std::vector<std::string> messages;
    for (const auto& issue : services.executor.recoverInterruptedMutations().issues) messages.push_back(issue.message);
    // Journals of processes that died mid-move are replayed nowhere else.
    const auto abandoned = process.environment.count("XDG_RUNTIME_DIR")
                               ? settleAbandonedProcessJournals(process.privateRuntimeFolder)
                               : settleAbandonedTemporaryProcessJournals(std::filesystem::temp_directory_path());
    for (const auto& issue : abandoned.issues) messages.push_back(issue.message);
    return messages;
}


// Runs last, since it copies the finished services into the inputs. Visual search and image
// embeddings may be null here, because that stage is allowed to fail or to do nothing.
std::unique_ptr<AppState> makeApplicationState(const TovrinApplicationServices& services,
                                               const TovrinApplication::Process& process) {
    const auto& S = services.supportDirectory;
    AppState::Inputs inputs;
    inputs.fileCatalogService = std::make_shared<FileCatalogService>();
    // This service and the file actions below get the same executor settings, so both use one
    // journal directory and one tag database.
    inputs.mediaCompanion = std::make_shared<MediaCompanionService>(services.executor);
    inputs.fileActionService = std::make_shared<FileActionService>(services.executor);
    inputs.fileAccess = makeFileAccessCoordinator();
    inputs.directoryChooser =
        process.directoryChooser ? process.directoryChooser : std::make_shared<NoDirectoryChooser>();
    inputs.libraryStore = services.library;
    inputs.transcription = services.transcription;
    inputs.defaults = services.defaults;
    inputs.runtimeMode = AppRuntimeMode::production;
    inputs.jobsHistoryURL = S / BackgroundActivityCenter::kHistoryFileName;
    inputs.supportDirectory = S;
    inputs.backgroundActivities = services.jobs;
    inputs.diagnosticJournal = services.journal;
    inputs.deviceEnvironmentMonitor = IntelligenceServices::processDeviceEnvironmentMonitor();
    inputs.intelligenceScheduler = services.scheduler;
    inputs.intelligenceOwnershipLease = services.lease;
    inputs.imageEmbeddings = services.imageEmbeddings;
    inputs.visualSearch = services.visualSearch;
    inputs.videoPlaybackProgressStore = services.playbackPositions;
    inputs.makeVideoPlayer = [] { return std::make_unique<QtMultimediaVideoPlayer>(); };
    inputs.audioPlayerOpener = std::make_shared<QtMultimediaAudioPlayerOpener>();
    // The path is captured by value because the state may call this long after the local reference
    // to the support folder is gone. It is the same file that the executor was given as its tag
    // database.
    inputs.makeUserTagStore = [file = S / UserTagStore::kFileName] { return UserTagStore::open(file); };
    inputs.jobNotificationPoster = process.jobNotificationPoster;
    inputs.isApplicationActive = process.isApplicationActive;
    inputs.browsedFolderChangeSource = makeBrowserChangeSource();
    // Always a service: without an update configuration its status tells
    // the user where new versions come from.
    inputs.updates = makeApplicationUpdateService(currentBuildInfo(), services.defaults);
    // Used in two steps because each side needs the other: the reader has to be in the inputs
    // before the state exists, while the result can be delivered only to the desktop of a finished
    // state.
    LiveTextAvailabilityCheck liveText;
    inputs.isLiveTextAvailable = liveText.reader();
    auto state = std::make_unique<AppState>(std::move(inputs));
    liveText.deliverTo(state->desktop());
    return state;
}

// The state behind the recovery view. It takes nothing from the services, so it can be built
// whichever stage failed; it gets no lease, no library store and no visual search, and its
// scheduler is the fallback one.
std::unique_ptr<AppState> makePlaceholderState(const TovrinApplication::Process& process) {
    auto scheduler = std::make_shared<AdaptiveIntelligenceScheduler>(AdaptiveIntelligenceScheduler::fallback());
    AppState::Inputs inputs;
    inputs.fileCatalogService = std::make_shared<FileCatalogService>();
    inputs.fileActionService = std::make_shared<FileActionService>(processExecutor());
    inputs.fileAccess = makeFileAccessCoordinator();
    inputs.mediaCompanion = std::make_shared<MediaCompanionService>(processExecutor());
    inputs.directoryChooser =
        process.directoryChooser ? process.directoryChooser : std::make_shared<NoDirectoryChooser>();
    // There is no transcript store to offer, and each request for a library opens a new one in
    // memory, so the library file that may have caused the failure is not opened here. The
    // scheduler is the same object that the inputs receive below.
    inputs.transcription = IntelligenceServices::makeTranscriptionCoordinator(
        nullptr, [] { return std::shared_ptr<TranscriptStore>(); },
        [] { return std::make_shared<LibraryStore>(LibraryStore::openInMemory()); }, scheduler, nullptr, nullptr);
    inputs.defaults = process.defaults;
    inputs.diagnosticJournal = std::make_shared<DiagnosticJournal>(std::nullopt, kJournalLimits);
    inputs.deviceEnvironmentMonitor = IntelligenceServices::processDeviceEnvironmentMonitor();
    inputs.intelligenceScheduler = scheduler;
    inputs.browsedFolderChangeSource = makeBrowserChangeSource();
    inputs.jobNotificationPoster = process.jobNotificationPoster;
    inputs.isApplicationActive = process.isApplicationActive;
    inputs.isRecoveryPlaceholder = true;
    return std::make_unique<AppState>(std::move(inputs));
}

}  // namespace

// The running half of an interval, at the same index as its public record in m_intervals. The name
// is kept as a pointer, not copied, so it must stay valid until the interval has ended.
struct TovrinApplication::OpenInterval {
    const char* name;
    SignpostIntervalState state;
    std::chrono::steady_clock::time_point began;
};

// Needs an existing QCoreApplication, since the arguments are read from it.
TovrinApplication::Process TovrinApplication::Process::current() {
    Process process;
    for (const auto& argument : QCoreApplication::arguments()) process.arguments.push_back(argument.toStdString());
    process.environment = processLaunchEnvironment();
    // A confined launch keeps everything in its root: the private runtime
    // folder is not even made.
    const auto flagged = [&](const char* flag) {
        return std::find(process.arguments.begin(), process.arguments.end(), flag) != process.arguments.end();
    };
    if (!flagged(AppLaunchConfiguration::kUITestingArgument) && !flagged(AppLaunchConfiguration::kDemoStudioArgument)) {
        try {
            process.privateRuntimeFolder = PrivateRuntimeFolder::privateFolder();
        } catch (const PrivateRuntimeFolderError&) {
            // Without a private folder the launch goes on in the temporary folder rather than
            // failing here.
            process.privateRuntimeFolder = std::filesystem::temp_directory_path();
        }
    }
    process.processID = ::getpid();
    // The settings are opened on the very file that the preferences store names for this domain,
    // not at the place QSettings would choose by itself.
    const auto file = SettingsPreferencesStore().fileOfDomain(kAppPreferencesDomain);
    process.defaults = std::make_shared<QSettings>(QString::fromStdString(file.string()), QSettings::IniFormat);
    return process;
}

namespace {

// The scheduler (live device snapshots when none are given), jobs centre and
// playback-position store.
std::function<void(TovrinApplicationServices&)> coreServicesOn(IntelligenceSnapshotProvider snapshots) {
    // The closure owns the provider, so the stages can be kept after the caller's argument is
    // gone. It reads the support folder and dereferences the declarations, so both must be in the
    // services before it is called.
    return [snapshots = std::move(snapshots)](TovrinApplicationServices& services) {
        services.scheduler = IntelligenceServices::makeScheduler(services.supportDirectory, *services.declarations,
                                                                 IntelligenceExecutionContext::foregroundApp, snapshots);
        services.jobs = IntelligenceServices::makeJobsCenter(services.supportDirectory);
        services.playbackPositions = std::make_shared<VideoPlaybackProgressStore>(
            VideoPlaybackProgressStore::InFolder{services.supportDirectory});
    };
}

}  // namespace

// Replaces the whole core services stage, not just the scheduler's source: a function put there
// earlier is dropped, and the jobs centre and playback positions come from the standard one again.
void TovrinApplication::Stages::scheduleOn(IntelligenceSnapshotProvider snapshots) {
    makeCoreServices = coreServicesOn(std::move(snapshots));
}

// Each stage can be replaced on the returned value before it is given to the constructor. Stages
// report failure by throwing, and composeProduction() decides whether that ends the launch or only
// costs a feature.
TovrinApplication::Stages TovrinApplication::Stages::production() {
    Stages stages;
    stages.makeAgentLifecycle = [] { return makeMeasuredAgentLifecycle(); };
    stages.supportDirectory = [] {
        std::error_code error;
        auto folder = appSupportDirectory(true, error);
        // Turned into an exception so that the failure reaches the handler for the support folder
        // stage, like that of a replaced stage.
        if (error) throw std::system_error(error, "the support folder could not be established");
        return folder;
    };
    stages.takeOwnership = tovrin::takeOwnership;
    stages.openLibraryStore = [](const std::filesystem::path& S) {
        return std::make_shared<LibraryStore>(LibraryStore::open(S / LibraryStore::kFileName));
    };
    stages.declarations = [] { return IntelligenceCapabilityManifest::declarations(); };
    stages.makeCoreServices = coreServicesOn({});
    stages.buildVisualSearch = [](TovrinApplicationServices& services, TovrinApplication& root) {
        // No model is installed by default: without any model folder Visual
        // Search is simply absent; a damaged model or database is reported.
        if (!IntelligenceServices::visualSearchModelIsInstalled()) return;
        auto stack = IntelligenceServices::makeVisualSearchStack(
            services.supportDirectory, services.library, services.scheduler, services.jobs, {},
            [&root](const std::function<std::shared_ptr<ImageVectorRepository>()>& open) {
                return root.withLaunchInterval("ImageStoreOpen", open);
            });
        auto provider = std::dynamic_pointer_cast<VisualSearchEmbeddingProviding>(stack.provider);
        // Checked before either service is assigned, so a model without text embedding leaves both
        // unset. The exception is caught in composeProduction() and the launch continues without
        // visual search.
        if (!provider) throw std::runtime_error("the image model embeds no text");
        services.imageEmbeddings = stack.imageEmbeddings;
        services.visualSearch = std::make_shared<VisualSearchController>(
            provider, stack.repository, services.library, stack.thumbnails, VisualSearchController::defaultVideoFrame);
    };
    stages.makeApplicationState = tovrin::makeApplicationState;
    stages.makePlaceholderState = tovrin::makePlaceholderState;
    stages.report = [](const TovrinFailure& failure, TovrinErrorArea area) { failure.report(area); };
    stages.makeSpeechEngine = [] { return std::make_shared<SpeechAnalyzerEngine>(); };
    stages.visualSearchModelIsInstalled = [] { return IntelligenceServices::visualSearchModelIsInstalled(); };
    stages.makeIsolatedApplicationState = [](AppState::Inputs inputs) {
        return std::make_unique<AppState>(std::move(inputs));
    };
    stages.makeTranscription = {};  // below, with the engine of the stages
    // Empty selects the built-in recovery. That one also needs the process, for its environment
    // and runtime folder, while a stage put here receives only the services.
    stages.recoverFileMutations = {};
    return stages;
}

// All composing happens here, before the constructor returns. Afterwards startup has either
// succeeded or left a recorded failure, with a placeholder state if the stages can make one.
TovrinApplication::TovrinApplication(Process process, Stages stages, QObject* parent)
    : QObject(parent), m_process(std::move(process)), m_stages(std::move(stages)) {
    // composeProduction() dereferences the defaults without a check, so a process that brings none
    // gets a plain QSettings.
    if (!m_process.defaults) m_process.defaults = std::make_shared<QSettings>();
    compose();
    // Stored after composing, so code that runs during the launch does not see this application's
    // state through sharedState().
    g_sharedState.store(m_appState.get());
}

TovrinApplication::~TovrinApplication() {
    AppState* mine = m_appState.get();
    // Clears the pointer only if it is still this object's: when a second application has been
    // created since, its state stays published. This runs before the members are destroyed, so the
    // pointer is withdrawn before the state goes away.
    g_sharedState.compare_exchange_strong(mine, nullptr);
    // An application that made no journal leaves the router as it is.
    if (m_services.journal) TovrinDiagnosticRouter::shared().attach(nullptr);
}

AppState* TovrinApplication::sharedState() { return g_sharedState.load(); }

// Null until the configuration is resolved, and for good if that failed. The pointer leads into
// this object and must not outlive it.
const AppLaunchConfiguration* TovrinApplication::launchConfiguration() const {
    return m_configuration ? &*m_configuration : nullptr;
}

// Returns the index that endInterval() expects. Both lists grow together and nothing is removed,
// so an index stays right when further intervals start inside this one:
// "ApplicationInitialization" is begun first, gets 0 and ends after the ones within it.
std::size_t TovrinApplication::beginInterval(const char* name) {
    m_intervals.push_back({name, false, 0});
    m_open.push_back(std::make_unique<OpenInterval>(
        OpenInterval{name, LaunchPerformance::signposter().beginInterval(name), std::chrono::steady_clock::now()}));
    return m_intervals.size() - 1;
}

void TovrinApplication::endInterval(std::size_t index) {
    auto& open = *m_open[index];
    LaunchPerformance::endInterval(open.name, open.state);
    m_intervals[index].ended = true;
    m_intervals[index].milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - open.began).count();
}

// Recorded before it is passed on, so the list of reports is complete even without a report stage.
void TovrinApplication::report(const TovrinFailure& failure, TovrinErrorArea area) {
    m_reports.push_back({area, failure});
    if (m_stages.report) m_stages.report(failure, area);
}

// Works out where the support folder would be, for a failure that comes before it is established.
// Empty when the user's data folder cannot be determined.
std::optional<std::filesystem::path> TovrinApplication::defaultSupportDirectoryURL() {
    std::error_code error;
    const auto data = userDataDirectory(false, error);
    if (error || data.empty()) return std::nullopt;
    return data / kSupportFolderName;
}

void TovrinApplication::compose() {
    const auto whole = beginInterval("ApplicationInitialization");
    // The inner handler names a failed configuration as its own stage. The outer one takes what
    // composeProduction() does not handle itself, such as an exception from the core services, and
    // counts it as a failure of the required services. It skips a launch that already has a
    // failure recorded, so an error while the placeholder is built does not replace the first
    // cause.
    try {
        try {
            m_configuration = AppLaunchConfiguration::resolve(m_process.arguments, m_process.environment);
        } catch (...) {
            enterFatalPath(AppStartupStage::launchConfiguration, std::current_exception());
            // This path returns early, so it has to end the interval itself.
            endInterval(whole);
            return;
        }
        if (m_configuration->mode() == AppRuntimeMode::production)
            composeProduction();
        else
            composeConfined();
    } catch (...) {
        // A stage outside the table failed: the required services.
        if (!m_startupFailure) enterFatalPath(AppStartupStage::requiredServices, std::current_exception());
    }
    endInterval(whole);
}

// Each required stage has a handler that enters the fatal path and returns at once, because the
// stages after it would read services that are no longer there.
void TovrinApplication::composeProduction() {
    // Step 3: a launch hosted by a test run keeps its data apart and leaves the agent alone.
    const bool hosted = m_process.environment.count(kHostedTestsVariable) != 0;
    m_preparesIntelligenceForTermination = true;
    m_automaticallyPresentsGettingStarted = !hosted;
    if (hosted)
        m_hostedTestsFolder =
            m_process.privateRuntimeFolder / kHostedTestsFolderName / std::to_string(m_process.processID);
    // A hosted launch leaves the lifecycle empty, which later makes the ownership stage go
    // straight for the lease.
    if (!hosted && m_stages.makeAgentLifecycle)
        m_agentLifecycle = withLaunchInterval("HelperIdentity", [&] { return m_stages.makeAgentLifecycle(); });

    // Comes before the defaults are handed to the services, so every stage below reads migrated
    // values.
    LaunchPerformance::migrateLegacyDefaults(*m_process.defaults, m_process.legacyDefaults.get());
    m_services.defaults = m_process.defaults;

    try {
        if (m_hostedTestsFolder) {
            std::filesystem::create_directories(*m_hostedTestsFolder);
            // The mode given at creation depends on the umask; this sets it to the owner's access
            // only, also for a folder that already existed.
            if (::chmod(m_hostedTestsFolder->c_str(), 0700) != 0) throw std::system_error(errno, std::generic_category());
            m_services.supportDirectory = *m_hostedTestsFolder;
        } else {
            m_services.supportDirectory = m_stages.supportDirectory();
        }
    } catch (...) {
        return enterFatalPath(AppStartupStage::supportDirectory, std::current_exception());
    }
    // From here on a fatal failure names the folder really in use. Before this point
    // enterFatalPath() falls back to the default location.
    m_supportEstablished = true;
    const auto& S = m_services.supportDirectory;

    m_services.journal = std::make_shared<DiagnosticJournal>(S / "Diagnostics" / "recent-issues.json", kJournalLimits);
    // Done before the lease is requested, so the router has its journal during all the later
    // stages that can fail.
    TovrinDiagnosticRouter::shared().attach(m_services.journal);

    // The recovery below runs through this executor, so its journal directory has to be set first.
    m_services.executor.journalDirectory = applicationFileMutationJournal(S);
    m_services.executor.userTagDatabase = S / UserTagStore::kFileName;

    // Filled by the ownership stage when the agent's hand-off failed but the lease was obtained
    // all the same. It is reported after the file recovery and does not stop the launch.
    std::exception_ptr handoffError;
    try {
        const IntelligenceAgentLifecycle* lifecycle = m_agentLifecycle ? &*m_agentLifecycle : nullptr;
        m_services.lease = lifecycle ? withLaunchInterval("HelperHandoff", [&] {
            return m_stages.takeOwnership(lifecycle, S, m_process, handoffError);
        })
                                     : m_stages.takeOwnership(nullptr, S, m_process, handoffError);
    } catch (...) {
        return enterFatalPath(AppStartupStage::ownershipLease, std::current_exception());
    }

    // Runs only with the lease held and before the library is opened.
    const auto issues = withLaunchInterval("FileMutationRecovery", [&] {
        return m_stages.recoverFileMutations ? m_stages.recoverFileMutations(m_services)
                                             : recoverFileMutations(m_services, m_process);
    });
    // One fixed message stands for all issues, while each gets its own report: three issues make
    // three reports and one message.
    if (!issues.empty()) {
        m_fileMutationRecoveryMessage = kFileMutationRecoveryMessage;
        for (const auto& message : issues) report(fileMoveNeedsAttentionReport(message), TovrinErrorArea::file);
    }
    if (handoffError) report(backgroundIntelligenceUnavailableReport(handoffError), TovrinErrorArea::app);

    try {
        m_services.library = withLaunchInterval("LibraryStoreOpen", [&] { return m_stages.openLibraryStore(S); });
    } catch (...) {
        return enterFatalPath(AppStartupStage::primaryLibrary, std::current_exception());
    }
    try {
        m_services.declarations = m_stages.declarations();
    } catch (...) {
        return enterFatalPath(AppStartupStage::requiredServices, std::current_exception());
    }
    // Has no handler of its own: an exception goes to compose(), which enters the fatal path. It
    // must follow the declarations, which the standard stage dereferences.
    m_stages.makeCoreServices(m_services);

    try {
        m_stages.buildVisualSearch(m_services, *this);
    } catch (...) {
        // Both are cleared because the stage may have thrown between setting the one and the
        // other. The application state then gets either a complete visual search or none.
        m_services.imageEmbeddings.reset();
        m_services.visualSearch.reset();
        report(visualSearchUnavailableReport(std::current_exception()), TovrinErrorArea::index);
    }

    m_services.transcription = withLaunchInterval("TranscriptionConstruction", [&] {
        if (m_stages.makeTranscription) return m_stages.makeTranscription(m_services);
        // The transcript store lives in S in every launch kind, opened on first use.
        const auto transcripts = S / TranscriptStore::kDatabaseFileName;
        // The closures hold the transcript path and the library pointer by value, since the
        // coordinator keeps them beyond this function. Without an engine stage the coordinator is
        // given a null engine.
        return IntelligenceServices::makeTranscriptionCoordinator(
            m_stages.makeSpeechEngine ? m_stages.makeSpeechEngine() : nullptr,
            [transcripts] { return std::make_shared<TranscriptStore>(transcripts); },
            [library = m_services.library] { return library; }, m_services.scheduler, m_services.jobs,
            m_services.defaults);
    });

    // Assigned only when construction succeeds. If it throws, m_appState is still empty and
    // compose() lets the placeholder take its place.
    m_appState = withLaunchInterval("AppStateConstruction",
                                    [&] { return m_stages.makeApplicationState(m_services, m_process); });
}

// Records and reports the failure first, then gives up the lease and the services, and builds the
// placeholder last. Callers must return afterwards, since m_services no longer holds the library,
// scheduler or jobs.
void TovrinApplication::enterFatalPath(AppStartupStage stage, std::exception_ptr error) {
    std::optional<std::filesystem::path> support =
        m_supportEstablished ? std::optional(m_services.supportDirectory) : defaultSupportDirectoryURL();
    m_startupFailure = makeAppStartupFailure(stage, error, support);
    report(appStartupFailureReport(*m_startupFailure), TovrinErrorArea::app);
    // Nothing runs behind the recovery view: the agent, or the instance Try
    // Again opens, may take the lease at once.
    if (m_services.lease) m_services.lease->release();
    // Only the support folder, defaults and journal are carried over; the assignment below drops
    // this object's hold on everything else. Keeping the journal also lets the destructor detach
    // it from the router. The lease is released explicitly above because dropping one shared
    // pointer would not free it while another holder remains.
    TovrinApplicationServices kept;
    kept.supportDirectory = m_services.supportDirectory;
    kept.defaults = m_services.defaults;
    kept.journal = m_services.journal;
    m_services = std::move(kept);
    if (m_stages.makePlaceholderState) m_appState = m_stages.makePlaceholderState(m_process);
}

}  // namespace tovrin
