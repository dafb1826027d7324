/*
 * Turns the settings of a confined launch into one plain ConfinedLaunchPlan and supplies the small
 * fixtures that go with it. ConfinedLaunchPlan::make reads the configuration first and the
 * variables after it; the mode and productionIntelligence, settled early, decide whether several
 * later fixture variables count at all. Helpers parse the folder count and check the external
 * volume, and that check can end the planning by throwing. toJson writes out the finished plan.
 * The other functions share no state: each builds its folder, event, pause, store, ranker or rules
 * from its arguments and constants.
 */
#include "Tovrin/shell/confined_launch_environment.h"
#include "Tovrin/shell/moment_watch_fixture.h"

#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/core/decimal_text.h"
#include "Tovrin/fileops/confined_file_action_service.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/shell/moment_watch_fixture.h"
#include "Tovrin/intelligence/adaptive_intelligence_scheduler.h"
#include "Tovrin/settings/fixture_update_driver.h"
#include "Tovrin/tags/store/user_tag_store.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QPromise>
#include <QSettings>
#include <QString>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <cstdio>

namespace tovrin {

namespace fs = std::filesystem;

namespace {

// The lookup gives a pointer that is null for an absent variable; copying the text gives the
// caller a value that no longer depends on environment.
std::optional<std::string> optionalValue(const LaunchEnvironment& environment, const char* name) {
    const std::string* value = launchVariable(environment, name);
    return value ? std::optional(*value) : std::nullopt;
}

// path lies at or below ancestor (both standardised and resolved).
bool holds(const std::string& ancestor, const std::string& path) {
    if (ancestor == path) return true;
    // The added slash makes the match end at a folder boundary: "/data" holds "/data/x" but not
    // "/database". The root already ends in a slash, and "//" would match no standardised path.
    // Only text is compared, so a link left unresolved on either side would give a wrong answer.
    return path.starts_with(ancestor == "/" ? ancestor : ancestor + "/");
}

// Both branches are Json because the conditional operator needs a common type. An absent path
// becomes an explicit null, so its key stays in the output.
Json optionalPath(const std::optional<fs::path>& path) { return path ? Json(path->string()) : Json(nullptr); }

}  // namespace

fs::path makeMonitoredFixtureFolder(int index, const fs::path& base) {
    // index counts from 0 but the name counts from 1, padded to two digits: index 8 gives
    // "Monitored 09" and index 39 "Monitored 40". A folder that already exists is accepted, so
    // calling again with the same index gives the same path.
    const fs::path folder = base / QString::asprintf("Monitored %02d", index + 1).toStdString();
    fs::create_directories(folder);
    return folder;
}

int monitoredFixtureFolderCount(const std::optional<std::string>& text) {
    if (!text) return 0;
    // A view lets the sign be dropped without copying. "+7" becomes "7"; a lone "+" and "+-7" keep
    // the sign, fail to parse and give 0.
    std::string_view digits = *text;
    // from_chars takes a '-' but not a '+'.
    if (digits.starts_with('+') && digits.size() > 1 && digits[1] != '-') digits.remove_prefix(1);
    long long value = 0;
    const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text must be consumed, so "12a" and " 5" give 0. A number too large for long long
    // is an error and also gives 0, whereas "99" parses and is clamped to 40, and "-3" parses and
    // is clamped to 0.
    if (digits.empty() || error != std::errc() || stop != digits.data() + digits.size()) return 0;
    return int(std::clamp<long long>(value, 0, kMaximumMonitoredFixtureFolders));
}

// The parameter is unnamed because the answer does not depend on it.
DeviceEnvironmentSnapshot uiTestEnvironmentSnapshot(const std::string&) {
    return AdaptiveIntelligenceScheduler::uiTestingSnapshot();
}

DiagnosticEvent makeUITestDiagnosticEvent() {
    // Severity, settlement and recovery are read from the catalogue, so the fixture follows a
    // change to the searchFailed entry.
    const auto& entry = catalogEntry(TovrinErrorCode::searchFailed);
    TovrinDiagnosticContext::Values values;
    values.nativeErrorDomain = "UITestDiagnosticDomain";
    values.nativeErrorCode = 17;
    values.stage = TovrinDiagnosticStage::query;
    // The parsed correlation id is dereferenced without a check, so kUITestDiagnosticCorrelationID
    // has to stay valid UUID text.
    return DiagnosticEvent{Uuid::random(),
                           std::chrono::system_clock::now(),
                           TovrinErrorCode::searchFailed,
                           TovrinOperationID::transcriptSearch,
                           entry.severity,
                           entry.settlement,
                           entry.recovery,
                           TovrinDiagnosticContext(values),
                           *Uuid::parse(kUITestDiagnosticCorrelationID)};
}

void pauseBriefly(std::stop_token stop) {
    // Both objects are local and nothing notifies them; the wait merely needs them.
    // condition_variable_any is the variant whose waits accept a stop token.
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate is false throughout, so a spurious wake-up goes back to waiting, and only the
    // time limit or a stop request ends the wait. wait_for returns normally in both cases;
    // checkCancellation afterwards tells them apart.
    wake.wait_for(lock, stop, kBriefEnginePause, [] { return false; });
    checkCancellation(stop);
}

std::shared_ptr<UserTagStore> openIsolatedUserTagStore(const fs::path& root) {
    return UserTagStore::open(root / UITestLaunchConfiguration::kSupportFolder / UserTagStore::kFileName);
}

// The returned ranker hands out its future at once and completes it in two steps: the timer
// callback asks the wrapped ranker, then the continuation passes the rows on and finishes the
// promise. Each call has its own promise, so overlapping searches do not share an answer.
TranscriptSemanticRanker delayedSemanticRanker(TranscriptSemanticRanker ranker, std::shared_ptr<ContinuousDelayTimer> timer,
                                               std::chrono::nanoseconds delay) {
    return [ranker = std::move(ranker), timer = std::move(timer), delay](const std::string& words,
                                                                         const std::string& folder) {
        // QPromise can be moved but not copied. The shared pointer lets the timer callback and the
        // continuation both hold it, and keeps it alive through the delay.
        auto promise = std::make_shared<QPromise<TranscriptSemanticRows>>();
        promise->start();
        QFuture<TranscriptSemanticRows> answer = promise->future();
        // ranker is copied into the callback, not moved, because the returned function can be
        // called again and needs it each time.
        timer->sleep(delay, {}, [ranker, promise, words, folder] {
            // The search this served is gone: the ranker is never asked.
            if (promise->isCanceled() || !ranker) {
                promise->finish();
                return;
            }
            // The continuation takes the future rather than the rows, so it also runs when the
            // ranking threw, and the promise still finishes. The answer can therefore finish
            // without a result, and a caller must check for one before reading it.
            ranker(words, folder).then([promise](QFuture<TranscriptSemanticRows> rows) {
                try {
                    if (rows.resultCount() > 0) promise->addResult(rows.result());
                } catch (...) {
                    // A failed ranking answers nothing, as the contract says.
                }
                promise->finish();
            });
        });
        return answer;
    };
}

OutputRules fixedOutputFolderRules(const fs::path& folder) {
    OutputRules rules;
    // The rules are keyed by type, so the name from the table is not needed; each listed type gets
    // the same folder.
    for (const auto& [type, name] : kOutputTypeNames)
        rules[type] = OutputRule{OutputRuleMode::fixedFolder, folder.string()};
    return rules;
}

void presetFixedOutputFolder(QSettings& defaults, const fs::path& folder) {
    OutputDestinationService::applyUITestDefaults(defaults, folder);
}

ConfinedExternalVolumeError::ConfinedExternalVolumeError(const std::string& path)
    : std::runtime_error("The UI-test external volume " + path +
                         " would expose this computer's own files: it must not be \"/\", the home folder, the data "
                         "folder or a folder that holds one of them.") {}

// Brings the value to an absolute path with its links resolved, then tests containment both ways:
// it may not hold a guarded folder, nor lie inside the data folder. A link that leads to the home
// folder is thus refused like the home folder itself.
fs::path confinedExternalVolume(const std::string& value, const fs::path& home, const std::optional<fs::path>& dataFolder) {
    fs::path folder(value);
    if (folder.is_relative()) folder = fs::current_path() / folder;
    const std::string resolved = resolvedPath(fs::path(standardizedPath(folder.string())));
    // With home "/home/user", the value "/home" is refused because it holds the home folder, while
    // "/home/user/volume" passes the loop below. An empty home or absent data folder adds no
    // entry; "/" is guarded regardless.
    std::vector<std::string> guarded{"/"};
    if (!home.empty()) guarded.push_back(resolvedPath(home));
    if (dataFolder && !dataFolder->empty()) guarded.push_back(resolvedPath(*dataFolder));
    for (const std::string& protectedFolder : guarded)
        if (holds(resolved, protectedFolder)) throw ConfinedExternalVolumeError(resolved);
    // Inside the real data folder the confined run could move the library's own files.
    if (dataFolder && !dataFolder->empty() && holds(resolvedPath(*dataFolder), resolved))
        throw ConfinedExternalVolumeError(resolved);
    return resolved;
}

const char* rawValue(ConfinedTranscriptionEngine engine) {
    switch (engine) {
    case ConfinedTranscriptionEngine::disabled: return "disabled";
    case ConfinedTranscriptionEngine::partial: return "partial";
    case ConfinedTranscriptionEngine::controlled: return "controlled";
    case ConfinedTranscriptionEngine::production: return "production";
    }
    // Reached only by a value outside the enumerators, such as a zero-initialised one, since they
    // start at 1.
    return "";
}

ConfinedLaunchPlan ConfinedLaunchPlan::make(const AppLaunchConfiguration& configuration,
                                            const std::vector<std::string>& arguments,
                                            const LaunchEnvironment& environment, const fs::path& home,
                                            const std::optional<fs::path>& dataFolder) {
    // The payload is dereferenced just below, so a configuration without one is rejected as a
    // programming error before the plan is filled.
    if (!configuration.payload()) throw std::logic_error("a confined plan needs a confined configuration");
    ConfinedLaunchPlan plan;
    plan.mode = configuration.mode();
    plan.payload = *configuration.payload();
    const bool demo = plan.mode == AppRuntimeMode::demoStudio;
    const UITestLaunchConfiguration& payload = plan.payload;

    // Demo Studio can present a library other than the payload's. Later lines that need the
    // presented one read plan.libraryURL and must stay below this.
    plan.libraryURL = demo ? AppLaunchConfiguration::presentedLibraryURL(payload.libraryURL(), arguments, environment)
                           : payload.libraryURL();
    plan.supportURL = payload.supportURL();
    // Settled before the transcription engine and the Visual Search fixture are chosen, because
    // both choices read it. Demo Studio turns it on whatever the variables say.
    plan.productionIntelligence = demo || AppLaunchConfiguration::usesProductionIntelligence(environment);
    plan.preventsStudioClosure = demo;
    plan.preparesIntelligenceForTermination = demo;
    if (demo) plan.demoStudioInitialURL = plan.libraryURL;
    plan.systemOpenURL = payload.systemOpenFixtureURL(environment);
    if (demo || launchVariableIs(environment, "TOVRIN_UI_TEST_VISUAL_SEARCH_ENABLED", "1")) plan.visualSearchEnabledURL = plan.libraryURL;
    plan.monitoredFolderCount = monitoredFixtureFolderCount(optionalValue(environment, "TOVRIN_UI_TEST_MONITORED_FOLDER_COUNT"));
    // Takes the payload's library even in Demo Studio, unlike the Visual Search URL above, which
    // takes the presented one.
    if (launchVariableIs(environment, "TOVRIN_UI_TEST_INSPECTOR_FUTURE_CAPABILITY", "1"))
        plan.inspectorFutureCapabilityURL = payload.libraryURL();
    plan.usesDiagnosticFixture = launchVariableIs(environment, "TOVRIN_UI_TEST_DIAGNOSTIC_FIXTURE", "controlled");

    plan.outputFolder = payload.outputDirectoryURL(environment);
    // An empty value counts as absent. Passed on, it would be a relative path and make the current
    // directory the external volume.
    if (const std::string* volume = launchVariable(environment, "TOVRIN_UI_TEST_EXTERNAL_VOLUME"); volume && !volume->empty())
        plan.externalVolumeURL = confinedExternalVolume(*volume, home, dataFolder);
    if (const std::string* delay = launchVariable(environment, "TOVRIN_UI_TEST_COPY_PROGRESS_DELAY"))
        plan.copyProgressDelay = ConfinedFileActionService::progressDelayFromText(delay->c_str());

    const std::string* engine = launchVariable(environment, "TOVRIN_UI_TEST_TRANSCRIPTION_FIXTURE");
    // The read-only demo source is tested first because productionIntelligence is true throughout
    // Demo Studio and would otherwise win. The fixture names count only when production
    // intelligence is off; a missing or different name then gives disabled.
    if (demo && AppLaunchConfiguration::isDemoStudioReadOnlySource(arguments, environment))
        plan.transcriptionEngine = ConfinedTranscriptionEngine::disabled;
    else if (plan.productionIntelligence)
        plan.transcriptionEngine = ConfinedTranscriptionEngine::production;
    else if (engine && *engine == "partial")
        plan.transcriptionEngine = ConfinedTranscriptionEngine::partial;
    else if (engine && *engine == "controlled")
        plan.transcriptionEngine = ConfinedTranscriptionEngine::controlled;
    else
        plan.transcriptionEngine = ConfinedTranscriptionEngine::disabled;

    // Under production intelligence the delay stays unset even if the variable names a fixture.
    if (!plan.productionIntelligence) {
        if (launchVariableIs(environment, "TOVRIN_UI_TEST_VISUAL_SEARCH_FIXTURE", "controlled"))
            plan.visualSearchFixtureDelay = std::chrono::milliseconds(20);
        else if (launchVariableIs(environment, "TOVRIN_UI_TEST_VISUAL_SEARCH_FIXTURE", "controlled-slow"))
            plan.visualSearchFixtureDelay = std::chrono::milliseconds(750);
    }
    plan.memoryPressureWarning = launchVariableIs(environment, "TOVRIN_UI_TEST_MEMORY_PRESSURE", "warning");
    // The fixture is the automation mode's alone.
    if (const std::string* watch = launchVariable(environment, "TOVRIN_UI_TEST_MOMENT_WATCH_FIXTURE");
        watch && !demo && momentWatchFixtureKind(*watch))
        plan.momentWatchFixture = *watch;
    plan.progressiveSearch = !demo && launchVariableIs(environment, "TOVRIN_UI_TEST_SEARCH_FIXTURE", "progressive");
    if (const std::string* scope = launchVariable(environment, "TOVRIN_UI_TEST_SEARCH_SCOPE"))
        plan.searchScope = fromRawValue<SearchScope>(*scope);
    plan.slowFolderMetadataSeconds = AppLaunchConfiguration::slowFolderMetadataDelay(arguments, environment);
    if (const std::string* scenario = launchVariable(environment, kUITestUpdateScenarioVariable); scenario && !demo)
        plan.updateScenario = *scenario;
    return plan;
}

// Absent options are written as null instead of being left out, so each plan has the same keys.
// The fixture delay is a plain number of milliseconds: "controlled-slow" without production
// intelligence gives 750.
Json ConfinedLaunchPlan::toJson() const {
    return Json{{"mode", tovrin::rawValue(mode)},
                {"root", payload.rootURL.string()},
                {"library", libraryURL.string()},
                {"support", supportURL.string()},
                {"productionIntelligence", productionIntelligence},
                {"usesUITestWindowGeometry", usesUITestWindowGeometry},
                {"preventsStudioClosure", preventsStudioClosure},
                {"preparesIntelligenceForTermination", preparesIntelligenceForTermination},
                {"demoStudioInitialURL", optionalPath(demoStudioInitialURL)},
                {"uiTestSystemOpenURL", optionalPath(systemOpenURL)},
                {"uiTestVisualSearchEnabledURL", optionalPath(visualSearchEnabledURL)},
                {"uiTestInspectorFutureCapabilityURL", optionalPath(inspectorFutureCapabilityURL)},
                {"usesUITestDiagnosticFixture", usesDiagnosticFixture},
                {"monitoredFolderCount", monitoredFolderCount},
                {"outputFolder", outputFolder.string()},
                {"externalVolume", optionalPath(externalVolumeURL)},
                {"copyProgressDelay", copyProgressDelay},
                {"transcriptionEngine", tovrin::rawValue(transcriptionEngine)},
                {"visualSearchFixtureDelayMs",
                 visualSearchFixtureDelay ? Json(visualSearchFixtureDelay->count()) : Json(nullptr)},
                {"memoryPressure", memoryPressureWarning ? "warning" : "normal"},
                {"momentWatchFixture", momentWatchFixture ? Json(*momentWatchFixture) : Json(nullptr)},
                {"progressiveSearch", progressiveSearch},
                {"searchScope", searchScope ? Json(tovrin::rawValue(*searchScope)) : Json(nullptr)},
                {"slowFolderMetadataSeconds", slowFolderMetadataSeconds ? Json(*slowFolderMetadataSeconds) : Json(nullptr)},
                {"updateScenario", updateScenario ? Json(*updateScenario) : Json(nullptr)}};
}

}  // namespace tovrin
