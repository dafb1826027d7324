#pragma once
// What a confined launch (UI testing or Demo Studio) is made of before its
// services are built: the plan read from the launch configuration, the
// arguments and the variables (which fixture replaces which engine, which
// folders the scenes get, where outputs go), and the small pieces the
// assembly shares with the scenes and tests: the monitored fixture folders,
// the fixed device snapshot, the diagnostic fixture event, the brief engine
// pause, the tag store inside the root, the delayed related-search ranker
// and the fixed output folder of the isolated preferences.
//
//   const auto plan = ConfinedLaunchPlan::make(configuration, arguments, environment);   // throws
//   plan.transcriptionEngine;        // ConfinedTranscriptionEngine::controlled
//   presetFixedOutputFolder(*defaults, plan.outputFolder);
//
// Plain values; the ranker and the pause run on the main thread.

#include "Tovrin/core/continuous_clock.h"
#include "Tovrin/core/diagnostic_journal.h"
#include "Tovrin/deviceenvironment/device_environment_snapshot.h"
#include "Tovrin/outputs/destination/output_destination_service.h"
#include "Tovrin/search/transcript_semantic_ranker.h"
#include "Tovrin/shell/app_launch_configuration.h"
#include "TovrinInteractionTypes/search_scope.h"

#include <QFuture>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

class QSettings;

namespace tovrin {

class UserTagStore;

inline constexpr const char* kMonitoredFixtureFoldersFolder = "Monitored Folders";
inline constexpr int kMaximumMonitoredFixtureFolders = 40;
inline constexpr const char* kUITestDiagnosticCorrelationID = "C501E94D-4B88-46E6-9C2F-32F6956B3CC8";
inline constexpr std::chrono::milliseconds kBriefEnginePause{80};
inline constexpr std::chrono::seconds kDelayedSemanticRankerDelay{8};
// The Moment Watch fixture that goes with the monitored fixture folders.
inline constexpr const char* kManyScopesMomentWatchFixture = "many-scopes";

// "<base>/Monitored NN" for index + 1 (index 0 gives "Monitored 01"), made
// with its parents; throws the file system's error.
std::filesystem::path makeMonitoredFixtureFolder(int index, const std::filesystem::path& base);
// "TOVRIN_UI_TEST_MONITORED_FOLDER_COUNT": a decimal integer with an optional
// sign clamped to 0…40; absent or not a number: 0.
int monitoredFixtureFolderCount(const std::optional<std::string>& text);

// The scheduler's snapshot in a confined launch, for any location.
DeviceEnvironmentSnapshot uiTestEnvironmentSnapshot(const std::string& location);

// "Search Unavailable" (TVR-SEA-0001, transcriptSearch) with the fixture
// domain "UITestDiagnosticDomain", code 17, stage query and the fixed
// correlation id; a new id and the current time.
DiagnosticEvent makeUITestDiagnosticEvent();

// The engine-readiness step of the fixtures, run on a worker: 0.08 s, or
// less when stop comes first (CancellationError).
void pauseBriefly(std::stop_token stop);

// root/"Application Support"/"user-tags.sqlite"; throws what opening throws.
std::shared_ptr<UserTagStore> openIsolatedUserTagStore(const std::filesystem::path& root);

// A ranker that waits delay on the timer, then asks ranker and passes its
// answer on. Cancelling the answer during the wait drops the call: ranker
// is never asked. Main thread.
TranscriptSemanticRanker delayedSemanticRanker(TranscriptSemanticRanker ranker,
                                               std::shared_ptr<ContinuousDelayTimer> timer,
                                               std::chrono::nanoseconds delay = kDelayedSemanticRankerDelay);

// OutputDestinationService::applyUITestDefaults under the launch's name:
// "preferences.output.<type>.mode" = "fixedFolder" and ".path" = folder for
// snapshot, clip, mergedClip and transcriptExport, then
// "preferences.output.revealAfterSaving" = false. The state built afterwards
// on these defaults loads them.
void presetFixedOutputFolder(QSettings& defaults, const std::filesystem::path& folder);
// The same rules as the output destination service takes them.
OutputRules fixedOutputFolderRules(const std::filesystem::path& folder);

// A second allowed root that would expose the user's own files: "/", the
// home folder, an ancestor of either, or of the real data folder.
class ConfinedExternalVolumeError : public std::runtime_error {
public:
    explicit ConfinedExternalVolumeError(const std::string& path);
};
// The folder of "TOVRIN_UI_TEST_EXTERNAL_VOLUME" with its links resolved, or
// ConfinedExternalVolumeError when it is "/", the home folder or the data
// folder, or holds one of them; a relative value is made absolute first.
std::filesystem::path confinedExternalVolume(const std::string& value, const std::filesystem::path& home,
                                             const std::optional<std::filesystem::path>& dataFolder);

enum class ConfinedTranscriptionEngine { disabled = 1, partial, controlled, production };
const char* rawValue(ConfinedTranscriptionEngine engine);

// Everything the variables choose, decided before anything is built.
struct ConfinedLaunchPlan {
    AppRuntimeMode mode = AppRuntimeMode::uiTesting;
    UITestLaunchConfiguration payload;
    std::filesystem::path libraryURL;  // Demo Studio: through presentedLibraryURL
    std::filesystem::path supportURL;
    bool productionIntelligence = false;

    // The application object's properties.
    bool usesUITestWindowGeometry = true;
    bool preventsStudioClosure = false;
    bool preparesIntelligenceForTermination = false;
    std::optional<std::filesystem::path> demoStudioInitialURL;
    std::optional<std::filesystem::path> systemOpenURL;
    std::optional<std::filesystem::path> visualSearchEnabledURL;
    std::optional<std::filesystem::path> inspectorFutureCapabilityURL;
    bool usesDiagnosticFixture = false;
    int monitoredFolderCount = 0;

    // The services.
    std::filesystem::path outputFolder;
    std::optional<std::filesystem::path> externalVolumeURL;
    double copyProgressDelay = 0;
    ConfinedTranscriptionEngine transcriptionEngine = ConfinedTranscriptionEngine::disabled;
    // The Visual Search fixture's delay; none: the production image model.
    std::optional<std::chrono::milliseconds> visualSearchFixtureDelay;
    bool memoryPressureWarning = false;
    // The automation mode's Moment Watch fixture kind named by the variable
    // (momentWatchFixtureKind); none for any other value and in Demo Studio.
    std::optional<std::string> momentWatchFixture;
    bool progressiveSearch = false;
    std::optional<SearchScope> searchScope;
    std::optional<double> slowFolderMetadataSeconds;
    // "TOVRIN_UI_TEST_UPDATE_SCENARIO" of the automation mode ("offline"
    // replays a network failure first); none in Demo Studio.
    std::optional<std::string> updateScenario;

    // Throws AppLaunchConfigurationError (system-open fixture, output folder)
    // or ConfinedExternalVolumeError. home and dataFolder guard the external
    // volume; the configuration must be a confined one.
    static ConfinedLaunchPlan make(const AppLaunchConfiguration& configuration, const std::vector<std::string>& arguments,
                                   const LaunchEnvironment& environment, const std::filesystem::path& home,
                                   const std::optional<std::filesystem::path>& dataFolder);
    Json toJson() const;
};

}  // namespace tovrin
