// The confined root's folders and preferences and the readers of the
// confined modes' further variables.
#include "Tovrin/shell/app_launch_configuration.h"

#include "Tovrin/core/decimal_text.h"
#include "Tovrin/files/standardized_path.h"

#include <QCoreApplication>
#include <QSettings>

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <system_error>

namespace tovrin {

namespace fs = std::filesystem;

namespace {

using Case = AppLaunchConfigurationError::Case;

// Compares whole arguments, so "--ui-testing=1" does not count as "--ui-testing".
bool hasArgument(const std::vector<std::string>& arguments, const char* flag) {
    return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
}

// Splits on "/" keeping empty pieces.
std::vector<std::string> pieces(const std::string& text) {
    // Starting with one empty piece means that "a//b" gives "a", "", "b" and "a/" gives "a", "".
    // outputDirectoryURL relies on those empty pieces to refuse doubled and trailing slashes.
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == '/')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// Each row holds a name, the form of the value, its effect and the code that reads it. The readers
// below spell the names out themselves, so renaming a variable means changing both places. The
// array size is written by hand and has to grow with a new row.
constexpr std::array<ConfinedLaunchVariable, 31> kVariables{{
    {"--ui-testing", "flag", "selects the UI-testing mode", "AppLaunchConfiguration::resolve"},
    {"--demo-studio", "flag", "selects the Demo Studio mode", "AppLaunchConfiguration::resolve"},
    {"TOVRIN_UI_TEST_ROOT", "path", "the UI-test root (required)", "AppLaunchConfiguration::resolve"},
    {"TOVRIN_UI_TEST_TOKEN", "UUID", "the UI-test root's token (required)", "AppLaunchConfiguration::resolve"},
    {"TOVRIN_DEMO_STUDIO_ROOT", "path", "the Demo Studio root (required)", "AppLaunchConfiguration::resolve"},
    {"TOVRIN_DEMO_STUDIO_TOKEN", "UUID", "the Demo Studio root's token (required)", "AppLaunchConfiguration::resolve"},
    {"TOVRIN_UI_TEST_SYSTEM_OPEN_FIXTURE", "file name", "a file in Library handed over as if the system opened it",
     "UITestLaunchConfiguration::systemOpenFixtureURL"},
    {"TOVRIN_UI_TEST_OUTPUT_RELATIVE_DIRECTORY", "relative path", "the output folder inside Library instead of Outputs",
     "UITestLaunchConfiguration::outputDirectoryURL"},
    {"TOVRIN_UI_TEST_SLOW_FOLDER_METADATA_SECONDS", "seconds",
     "delay before a folder's metadata is enriched (UI testing only)", "AppLaunchConfiguration::slowFolderMetadataDelay"},
    {"TOVRIN_UI_TEST_PRODUCTION_INTELLIGENCE", "1", "the production engines instead of the fixtures",
     "AppLaunchConfiguration::usesProductionIntelligence"},
    {"TOVRIN_DEMO_STUDIO_READ_ONLY_SOURCE", "1", "a read-only Library: links resolved, transcription disabled",
     "AppLaunchConfiguration::isDemoStudioReadOnlySource"},
    {"TOVRIN_DEMO_STUDIO_PRESENTED_LIBRARY", "1", "Library presented under its resolved path",
     "AppLaunchConfiguration::presentedLibraryURL"},
    {"TOVRIN_UI_TEST_TRANSCRIPTION_FIXTURE", "partial, controlled",
     "the partial or controlled transcription engine; otherwise the disabled one", "ConfinedLaunchPlan::make"},
    {"TOVRIN_UI_TEST_VISUAL_SEARCH_FIXTURE", "controlled, controlled-slow",
     "the fixture image model with a 0.02 s or 0.75 s delay; otherwise the production model", "ConfinedLaunchPlan::make"},
    {"TOVRIN_UI_TEST_EXTERNAL_VOLUME", "path", "a second allowed root of the confined file actions",
     "ConfinedLaunchPlan::make"},
    {"TOVRIN_UI_TEST_COPY_PROGRESS_DELAY", "seconds", "pause after each copy progress report",
     "ConfinedFileActionService::progressDelayFromText"},
    {"TOVRIN_UI_TEST_MEMORY_PRESSURE", "warning", "the scheduler starts under memory pressure", "ConfinedLaunchPlan::make"},
    {"TOVRIN_UI_TEST_VISUAL_SEARCH_ENABLED", "1", "Visual Search turned on for Library (always in Demo Studio)",
     "ConfinedLaunchPlan::make"},
    {"TOVRIN_UI_TEST_MONITORED_FOLDER_COUNT", "integer, default 0", "0 to 40 monitored fixture folders",
     "ConfinedLaunchPlan::make"},
    {"TOVRIN_UI_TEST_INSPECTOR_FUTURE_CAPABILITY", "1", "Library marked for the inspector's future capability",
     "ConfinedLaunchPlan::make"},
    {"TOVRIN_UI_TEST_DIAGNOSTIC_FIXTURE", "controlled", "one fixture issue in the diagnostic journal",
     "ConfinedLaunchPlan::make"},
    {"TOVRIN_UI_TEST_MOMENT_WATCH_FIXTURE",
     "controlled, controlled-save-failure, playlist, playlist-navigation, many-scopes",
     "UI testing: the in-memory fixture watch in Library instead of the store; many-scopes goes with the "
     "monitored fixture folders",
     "ConfinedLaunchPlan::make, PrimaryScene::runLaunchTask"},
    {"TOVRIN_UI_TEST_DRAG_PROBE", "enabled", "UI testing: the Drag Probe window, its events in the drag log",
     "UITestDragProbeController::installIfRequested"},
    {"TOVRIN_UI_TEST_SEARCH_FIXTURE", "progressive", "related results arrive 8 s after the exact ones",
     "ConfinedLaunchPlan::make"},
    {"TOVRIN_UI_TEST_SEARCH_SCOPE", "a search scope's raw value", "the initial search scope (others ignored)",
     "ConfinedLaunchPlan::make"},
    {"TOVRIN_DEMO_STUDIO_REDUCE_MOTION", "1", "reduced motion with --demo-studio", "sceneReduceMotionOverride"},
    {"TOVRIN_UI_TEST_WINDOW_WIDTH", "number", "the library window's content width", "LibraryWindow"},
    {"TOVRIN_UI_TEST_WINDOW_HEIGHT", "number", "the library window's content height", "LibraryWindow"},
    {"TOVRIN_UI_TEST_DARK_APPEARANCE", "1", "the dark appearance with --ui-testing", "AppDelegate"},
    {"TOVRIN_DEMO_STUDIO_APPEARANCE", "an appearance name", "the appearance in Demo Studio", "AppDelegate"},
    {"TOVRIN_DEMO_STUDIO_ALLOW_TERMINATION", "1", "with --demo-studio, quitting is refused unless this is 1",
     "AppDelegate"},
}};

}  // namespace

// The span views a constant that lives as long as the program, so callers may keep it.
std::span<const ConfinedLaunchVariable> confinedLaunchVariables() { return kVariables; }

// Folders that already exist are accepted, so this can run again on the same root. It stops at the
// first folder that fails and leaves those made before it in place.
void UITestLaunchConfiguration::prepareConfinedDirectories() const {
    for (const fs::path& folder : {rootURL, libraryURL(), destinationLibraryURL(), supportURL(), cachesURL(),
                                   outputsURL(), trashURL()}) {
        std::error_code error;
        fs::create_directories(folder, error);
        // The error_code overloads do not throw for file system errors, so such a failure surfaces
        // as this one launch error. The second test makes sure that what now stands at the path is
        // a folder.
        if (error || !fs::is_directory(folder, error)) throw AppLaunchConfigurationError(Case::unableToCreateUITestRoot);
    }
}

// The token is part of the name, so roots with different tokens get differently named suites.
std::string UITestLaunchConfiguration::defaultsSuiteName() const { return kDefaultsSuitePrefix + token.lowercase(); }

fs::path UITestLaunchConfiguration::defaultsSuiteFile() const { return supportURL() / (defaultsSuiteName() + ".conf"); }

// Returns preferences that start empty on each call and are kept in a file under the confined
// root.
std::shared_ptr<QSettings> UITestLaunchConfiguration::makeIsolatedDefaults() const {
    const fs::path file = defaultsSuiteFile();
    std::error_code error;
    // The folder is required, not created, here: on a fresh root prepareConfinedDirectories has to
    // run first.
    if (!fs::is_directory(file.parent_path(), error)) throw AppLaunchConfigurationError(Case::unableToCreateDefaultsSuite);
    // Naming the file and the INI format ties the object to this one file instead of the user's
    // ordinary settings location. The ".conf" ending plays no part in choosing the format.
    auto defaults = std::make_shared<QSettings>(QString::fromStdString(file.string()), QSettings::IniFormat);
    defaults->clear();
    // clear alone changes only the state in memory. sync attempts the write, so that the status
    // tested next reflects whether it worked.
    defaults->sync();
    // A file that cannot be written (or a folder in its place) would keep the
    // last run's preferences.
    if (defaults->status() != QSettings::NoError || !defaults->isWritable())
        throw AppLaunchConfigurationError(Case::unableToCreateDefaultsSuite);
    return defaults;
}

std::optional<fs::path> UITestLaunchConfiguration::systemOpenFixtureURL(const LaunchEnvironment& environment) const {
    const std::string* name = launchVariable(environment, "TOVRIN_UI_TEST_SYSTEM_OPEN_FIXTURE");
    if (!name) return std::nullopt;
    // The name must be a single path component: "clip.mov" passes, while "a/clip.mov", ".." and an
    // empty name throw. The slash test matters because joining an absolute path with "/" would
    // replace the library folder altogether. The filename comparison also covers other separators
    // the platform knows. Whether the file exists is not checked.
    const bool bare = !name->empty() && *name != "." && *name != ".." && name->find('/') == std::string::npos &&
                      fs::path(*name).filename() == *name;
    if (!bare) throw AppLaunchConfigurationError(Case::invalidUITestSystemOpenFixture);
    return libraryURL() / *name;
}

// Falls back to the ordinary outputs folder when no variable is given, but throws on a malformed
// one instead of falling back. The chosen folder is not created here.
fs::path UITestLaunchConfiguration::outputDirectoryURL(const LaunchEnvironment& environment) const {
    const std::string* relative = launchVariable(environment, "TOVRIN_UI_TEST_OUTPUT_RELATIVE_DIRECTORY");
    if (!relative) return outputsURL();
    if (relative->empty() || relative->front() == '/') throw AppLaunchConfigurationError(Case::invalidUITestOutputDirectory);
    fs::path result = libraryURL();
    // "takes/day1" is appended piece by piece to give Library/takes/day1. "takes/../day1" is
    // refused at its second piece, even though it would end up inside Library.
    for (const std::string& piece : pieces(*relative)) {
        if (piece.empty() || piece == "." || piece == "..")
            throw AppLaunchConfigurationError(Case::invalidUITestOutputDirectory);
        result /= piece;
    }
    // Both sides are standardized so that they are compared in the same form. The added "/" keeps
    // a sibling such as "Library2" from matching the prefix "Library", and it also rules out
    // Library itself.
    if (!standardizedPath(result.string()).starts_with(standardizedPath(libraryURL().string()) + "/"))
        throw AppLaunchConfigurationError(Case::invalidUITestOutputDirectory);
    return result;
}

// Unlike the fixture and output readers above, this one ignores a bad value: text that is no
// number, zero and negative numbers all mean no delay. Without the UI-testing flag the variable is
// not even looked up.
std::optional<double> AppLaunchConfiguration::slowFolderMetadataDelay(const std::vector<std::string>& arguments,
                                                                      const LaunchEnvironment& environment) {
    if (!hasArgument(arguments, kUITestingArgument)) return std::nullopt;
    const std::string* text = launchVariable(environment, "TOVRIN_UI_TEST_SLOW_FOLDER_METADATA_SECONDS");
    if (!text) return std::nullopt;
    const auto seconds = decimalText(*text);
    if (!seconds || *seconds <= 0) return std::nullopt;
    return seconds;
}

// Reads the process arguments and environment on the first call and returns that answer from then
// on, so later changes to the environment have no effect. The first call must come after the
// QCoreApplication is constructed: before that, Qt reports no arguments, and "no delay" would be
// kept for the rest of the run.
std::optional<double> AppLaunchConfiguration::slowFolderMetadataDelay() {
    static std::once_flag once;
    static std::optional<double> delay;
    // Threads that arrive during the first call wait for it to finish, so delay can be read
    // afterwards without a lock.
    std::call_once(once, [] {
        std::vector<std::string> arguments;
        for (const QString& argument : QCoreApplication::arguments()) arguments.push_back(argument.toStdString());
        delay = slowFolderMetadataDelay(arguments, processLaunchEnvironment());
    });
    return delay;
}

// Looks at the variable alone; the mode flag is not consulted, unlike in the Demo Studio readers
// that follow.
bool AppLaunchConfiguration::usesProductionIntelligence(const LaunchEnvironment& environment) {
    return launchVariableIs(environment, "TOVRIN_UI_TEST_PRODUCTION_INTELLIGENCE", "1");
}

// Both conditions are needed: the variable has no effect in a launch without the Demo Studio flag.
bool AppLaunchConfiguration::isDemoStudioReadOnlySource(const std::vector<std::string>& arguments,
                                                        const LaunchEnvironment& environment) {
    return hasArgument(arguments, kDemoStudioArgument) && launchVariableIs(environment, "TOVRIN_DEMO_STUDIO_READ_ONLY_SOURCE", "1");
}

fs::path AppLaunchConfiguration::presentedLibraryURL(const fs::path& folder, const std::vector<std::string>& arguments,
                                                     const LaunchEnvironment& environment) {
    if (!hasArgument(arguments, kDemoStudioArgument)) return folder;
    // Either variable is enough, so a read-only source is presented under its resolved path
    // without setting the second one. With neither, the folder comes back exactly as passed in.
    if (!launchVariableIs(environment, "TOVRIN_DEMO_STUDIO_READ_ONLY_SOURCE", "1") &&
        !launchVariableIs(environment, "TOVRIN_DEMO_STUDIO_PRESENTED_LIBRARY", "1"))
        return folder;
    // If Library is a link to /media/clips, callers get /media/clips.
    return fs::path(resolvedPath(folder));
}

}  // namespace tovrin
