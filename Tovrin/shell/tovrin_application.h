#pragma once
// The composition root of the application process: the launch configuration,
// the support folder, the ownership lease taken back from the agent, the
// replay of interrupted file moves, the stores and every long-lived service,
// built in named launch intervals, then the application state the windows
// read. A stage the application cannot run without ends in a start-up failure
// (the recovery view's record), with the lease released at once so that the
// agent and a new instance can take it; optional features that fail are
// reported and left out.
//
//   TovrinApplication root(TovrinApplication::Process::current(), TovrinApplication::Stages::production());
//   if (root.startupFailure()) showRecovery(*root.startupFailure()); else showLibrary(root.appState());
//
// Main thread only; construction blocks it (the agent's requests, up to 3 s
// each, and the lease wait, up to 15 s, are logged as they start).

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/core/app_startup_failure_kind.h"
#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/fileops/durable_file_mutation_executor.h"
#include "Tovrin/intelligence/adaptive_intelligence_scheduler.h"
#include "Tovrin/intelligence/intelligence_capability_manifest.h"
#include "Tovrin/intelligenceruntime/agentlifecycle/intelligence_agent_lifecycle.h"
#include "Tovrin/intelligenceruntime/agentlifecycle/intelligence_launch_ownership.h"
#include "Tovrin/shell/app_launch_configuration.h"
#include "Tovrin/shell/confined_launch_environment.h"

#include <QObject>
#include <QSettings>

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

class AdaptiveIntelligenceScheduler;
class BackgroundActivityCenter;
class DiagnosticJournal;
class DirectoryChoosing;
class ImageEmbeddingService;
class IntelligenceOwnershipLease;
class LibraryStore;
class TranscriptionCoordinator;
class Transcribing;
class UserNotificationPosting;
class VideoPlaybackProgressStore;
class VisualSearchController;

// One launch interval as the root ran it.
struct TovrinLaunchInterval {
    std::string name;
    bool ended = false;
    double milliseconds = 0;
};

// A report the root made, in order.
struct TovrinLaunchReport {
    TovrinErrorArea area;
    TovrinFailure failure;
};

// What the stages built; absent members were not built (or failed).
struct TovrinApplicationServices {
    std::filesystem::path supportDirectory;
    std::shared_ptr<QSettings> defaults;
    std::shared_ptr<DiagnosticJournal> journal;
    DurableFileMutationExecutor executor;
    std::shared_ptr<IntelligenceOwnershipLease> lease;
    std::shared_ptr<LibraryStore> library;
    std::optional<IntelligenceCapabilityManifest::Table> declarations;
    std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler;
    std::shared_ptr<BackgroundActivityCenter> jobs;
    std::shared_ptr<VideoPlaybackProgressStore> playbackPositions;
    std::shared_ptr<ImageEmbeddingService> imageEmbeddings;
    std::shared_ptr<VisualSearchController> visualSearch;
    std::shared_ptr<TranscriptionCoordinator> transcription;
};

class TovrinApplication final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kHostedTestsVariable = "TOVRIN_TEST_HOSTED";
    // Automation only (with the window-system probes), "1": every disk has
    // room to spare for the scheduler, so a flow's work is never deferred
    // because the shared disk it runs on is nearly full.
    static constexpr const char* kUITestRoomToSpareVariable = "TOVRIN_UI_TEST_ROOM_TO_SPARE";
    static constexpr const char* kHostedTestsFolderName = "TovrinAppHostedTests";
    static constexpr double kAgentRequestSeconds = 3.0;
    static constexpr double kLeaseWaitSeconds = 15.0;
    static constexpr double kLeasePollSeconds = 0.1;

    // What the root reads of the process, and what the window gives it.
    struct Process {
        std::vector<std::string> arguments;
        LaunchEnvironment environment;
        // Parent of the hosted-tests folder (its "TovrinAppHostedTests/<pid>", 0700).
        std::filesystem::path privateRuntimeFolder;
        std::int64_t processID = 0;
        // The standard preferences ("$XDG_CONFIG_HOME/Tovrin/com.tovrin.mac.conf").
        std::shared_ptr<QSettings> defaults;
        // The former product's domain; none on Linux.
        std::shared_ptr<QSettings> legacyDefaults;
        // The window's folder chooser and desktop notification poster
        // (widgets the root cannot make); absent in a run without windows.
        std::shared_ptr<DirectoryChoosing> directoryChooser;
        std::shared_ptr<UserNotificationPosting> jobNotificationPoster;
        std::function<bool()> isApplicationActive;
        // The lease wait after a failed hand-off.
        IntelligenceLaunchOwnershipTimings ownershipTimings{kAgentRequestSeconds, kLeaseWaitSeconds, kLeasePollSeconds};

        // This process: QCoreApplication's arguments, its environment, the
        // private runtime folder, the standard preferences.
        static Process current();
    };

    // Each stage's body; production() fills every one. A test replaces any
    // of them to fail a stage or to watch the order.
    struct Stages {
        // "HelperIdentity"; only for a real launch.
        std::function<IntelligenceAgentLifecycle()> makeAgentLifecycle;
        // The support folder of a launch that is not hosted (created); throws.
        std::function<std::filesystem::path()> supportDirectory;
        // "HelperHandoff" with its fallback; throws IntelligenceOwnershipLeaseFailure.
        // handoffError receives the hand-off's failure when the fallback took the lease.
        std::function<std::shared_ptr<IntelligenceOwnershipLease>(const IntelligenceAgentLifecycle*, const std::filesystem::path&,
                                                                  const Process&, std::exception_ptr& handoffError)>
            takeOwnership;
        // "FileMutationRecovery": the messages of the issues left.
        std::function<std::vector<std::string>(const TovrinApplicationServices&)> recoverFileMutations;
        // "LibraryStoreOpen"; throws.
        std::function<std::shared_ptr<LibraryStore>(const std::filesystem::path&)> openLibraryStore;
        // Throws.
        std::function<IntelligenceCapabilityManifest::Table()> declarations;
        // The scheduler, jobs centre and playback-position store.
        std::function<void(TovrinApplicationServices&)> makeCoreServices;
        // "ImageStoreOpen" and the rest of Visual Search; throws, reported.
        std::function<void(TovrinApplicationServices&, TovrinApplication&)> buildVisualSearch;
        // "TranscriptionConstruction".
        std::function<std::shared_ptr<TranscriptionCoordinator>(const TovrinApplicationServices&)> makeTranscription;
        // "AppStateConstruction".
        std::function<std::unique_ptr<AppState>(const TovrinApplicationServices&, const Process&)> makeApplicationState;
        // The state behind the recovery view.
        std::function<std::unique_ptr<AppState>(const Process&)> makePlaceholderState;
        // Where reports go (the failure reporter, which journals them).
        std::function<void(const TovrinFailure&, TovrinErrorArea)> report;
        // The speech engine of the coordinator (PocketSphinx by default).
        std::function<std::shared_ptr<Transcribing>()> makeSpeechEngine;
        // Whether a Visual Search model folder exists (any of the candidates).
        std::function<bool()> visualSearchModelIsInstalled;
        // The confined modes' state builder (the production one's inputs,
        // the isolated services handed over).
        std::function<std::unique_ptr<AppState>(AppState::Inputs)> makeIsolatedApplicationState;

        static Stages production();
        // Tests and automation: makeCoreServices's scheduler on these device snapshots.
        void scheduleOn(IntelligenceSnapshotProvider snapshots);
    };

    TovrinApplication(Process process, Stages stages, QObject* parent = nullptr);
    ~TovrinApplication() override;

    // The state the windows read: the built one, or the placeholder after a fatal start.
    AppState* appState() const { return m_appState.get(); }
    const std::optional<AppStartupFailure>& startupFailure() const { return m_startupFailure; }
    const AppLaunchConfiguration* launchConfiguration() const;
    const std::vector<TovrinLaunchInterval>& intervals() const { return m_intervals; }
    const std::vector<TovrinLaunchReport>& reports() const { return m_reports; }
    const std::optional<std::string>& fileMutationRecoveryMessage() const { return m_fileMutationRecoveryMessage; }
    const std::optional<IntelligenceAgentLifecycle>& intelligenceAgentLifecycle() const { return m_agentLifecycle; }
    bool preparesIntelligenceForTermination() const { return m_preparesIntelligenceForTermination; }
    bool automaticallyPresentsGettingStarted() const { return m_automaticallyPresentsGettingStarted; }
    const std::optional<std::filesystem::path>& hostedTestsFolder() const { return m_hostedTestsFolder; }
    const TovrinApplicationServices& services() const { return m_services; }
    const Process& process() const { return m_process; }

    // The scenes' properties of the confined modes (defaults in production).
    bool usesUITestWindowGeometry() const { return m_usesUITestWindowGeometry; }
    bool preventsStudioClosure() const { return m_preventsStudioClosure; }
    const std::optional<std::filesystem::path>& demoStudioInitialURL() const { return m_demoStudioInitialURL; }
    const std::optional<std::filesystem::path>& uiTestSystemOpenURL() const { return m_uiTestSystemOpenURL; }
    const std::optional<std::filesystem::path>& uiTestVisualSearchEnabledURL() const { return m_uiTestVisualSearchEnabledURL; }
    const std::vector<std::filesystem::path>& uiTestMonitoredURLs() const { return m_uiTestMonitoredURLs; }
    const std::optional<std::filesystem::path>& uiTestInspectorFutureCapabilityURL() const
        { return m_uiTestInspectorFutureCapabilityURL; }
    bool usesUITestDiagnosticFixture() const { return m_usesUITestDiagnosticFixture; }
    const std::optional<Uuid>& uiTestMomentWatchID() const { return m_uiTestMomentWatchID; }
    // The confined launch's plan; none in production or when it could not be read.
    const std::optional<ConfinedLaunchPlan>& confinedPlan() const { return m_confinedPlan; }
    // The confined launch's fixtures, by name ("engine", "textEmbedding",
    // "imageEmbedding", "deviceMonitor"); empty in production.
    const std::map<std::string, std::string>& fixtures() const { return m_fixtures; }

    // The one running root's state (the outside actions reach it here);
    // null before a root is built and after it is gone.
    static AppState* sharedState();

    // Runs body inside the launch interval name, recorded and ended on both
    // paths; the error is rethrown unchanged.
    template <typename Body>
    auto withLaunchInterval(const char* name, Body&& body) {
        const auto index = beginInterval(name);
        try {
            if constexpr (std::is_void_v<decltype(body())>) {
                body();
                endInterval(index);
            } else {
                auto result = body();
                endInterval(index);
                return result;
            }
        } catch (...) {
            endInterval(index);
            throw;
        }
    }

    void report(const TovrinFailure& failure, TovrinErrorArea area);

    // The default location of the support folder, not created: none when no home is known.
    static std::optional<std::filesystem::path> defaultSupportDirectoryURL();

private:
    std::size_t beginInterval(const char* name);
    void endInterval(std::size_t index);
    void compose();
    void composeProduction();
    // The confined assembly (tovrin_application_confined.cpp).
    void composeConfined();
    void enterFatalPath(AppStartupStage stage, std::exception_ptr error);

    Process m_process;
    Stages m_stages;
    std::optional<AppLaunchConfiguration> m_configuration;
    std::vector<TovrinLaunchInterval> m_intervals;
    struct OpenInterval;
    std::vector<std::unique_ptr<OpenInterval>> m_open;
    std::vector<TovrinLaunchReport> m_reports;
    TovrinApplicationServices m_services;
    bool m_supportEstablished = false;
    std::optional<AppStartupFailure> m_startupFailure;
    std::optional<std::string> m_fileMutationRecoveryMessage;
    std::optional<IntelligenceAgentLifecycle> m_agentLifecycle;
    std::optional<std::filesystem::path> m_hostedTestsFolder;
    bool m_preparesIntelligenceForTermination = false;
    bool m_automaticallyPresentsGettingStarted = false;
    std::unique_ptr<AppState> m_appState;

    bool m_usesUITestWindowGeometry = false;
    bool m_preventsStudioClosure = false;
    std::optional<std::filesystem::path> m_demoStudioInitialURL;
    std::optional<std::filesystem::path> m_uiTestSystemOpenURL;
    std::optional<std::filesystem::path> m_uiTestVisualSearchEnabledURL;
    std::vector<std::filesystem::path> m_uiTestMonitoredURLs;
    std::optional<std::filesystem::path> m_uiTestInspectorFutureCapabilityURL;
    bool m_usesUITestDiagnosticFixture = false;
    std::optional<Uuid> m_uiTestMomentWatchID;
    std::optional<ConfinedLaunchPlan> m_confinedPlan;
    std::map<std::string, std::string> m_fixtures;
};

}  // namespace tovrin
