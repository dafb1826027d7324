// The confined launch's readers and plan: the root's folders and emptied
// preferences, the system-open fixture, the output folder, the slow metadata
// delay, the Demo Studio source flags, the monitored fixture folders, the
// external volume's refusal, the variable table, and the assembly's branches
// as one table over the variables.
#include "Tovrin/shell/confined_launch_environment.h"

#include "Tovrin/appstate/values/app_runtime_mode.h"

#include "tests/support/temp_folder.h"

#include <QSettings>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Case = AppLaunchConfigurationError::Case;
// One UUID in two spellings. The upper-case one is what the token variables carry; the lower-case
// one names the folder under TovrinUITests or TovrinDemoStudio and ends the settings file's name.
// A change to one needs the same change to the other.
constexpr const char* kConfinedToken = "1B4E28BA-2FA1-4D2F-883F-0016D3CCA427";
constexpr const char* kConfinedLowerToken = "1b4e28ba-2fa1-4d2f-883f-0016d3cca427";

// Runs the body and gives the case of the AppLaunchConfigurationError it threw, or nullopt when it
// returned normally, so a comparison with a Case fails if nothing was thrown. An exception of an
// unrelated type is not caught here and fails the test.
template <typename Body>
std::optional<Case> errorOf(Body&& body) {
    try {
        body();
    } catch (const AppLaunchConfigurationError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

// Gives each test its own temporary folder, with the root path and the UI-testing payload below
// it. Member order matters: root is built from temp and payload from root, so temp has to stay
// first. Only paths are set up here; a test that needs folders prepares or creates them itself.
class ConfinedConfiguration : public ::testing::Test {
protected:
    test::TempFolder temp;
    fs::path root = temp / "TovrinUITests" / kConfinedLowerToken;
    UITestLaunchConfiguration payload{root, *Uuid::parse(kConfinedToken)};

    // Resolves a launch in the mode of the flag. The environment is taken by value and the mode's
    // own root and token variables are added to that copy, so a caller's map stays without them.
    // Any flag other than --demo-studio is given the UI-testing pair.
    AppLaunchConfiguration resolve(const char* flag, LaunchEnvironment environment = {}) {
        const bool demo = std::string(flag) == "--demo-studio";
        const fs::path where = temp / (demo ? "TovrinDemoStudio" : "TovrinUITests") / kConfinedLowerToken;
        environment[demo ? "TOVRIN_DEMO_STUDIO_ROOT" : "TOVRIN_UI_TEST_ROOT"] = where.string();
        environment[demo ? "TOVRIN_DEMO_STUDIO_TOKEN" : "TOVRIN_UI_TEST_TOKEN"] = kConfinedToken;
        return AppLaunchConfiguration::resolve({"tovrin", flag}, environment);
    }
};

TEST_F(ConfinedConfiguration, PreparedTwiceTheRootHoldsItsSixFoldersAndEmptyPreferences) {
    // The second pass meets the root as the first left it: folders in place and a settings file
    // holding browserSort. Preparing must therefore accept existing folders, and
    // makeIsolatedDefaults must hand back settings with no keys rather than the stored ones.
    for (int launch = 0; launch < 2; ++launch) {
        payload.prepareConfinedDirectories();
        auto defaults = payload.makeIsolatedDefaults();
        EXPECT_TRUE(defaults->allKeys().isEmpty()) << "launch " << launch << " starts with none";
        defaults->setValue("preferences.browserSort", "fileSize");
        defaults->sync();
    }
    // The whole listing is compared, so an extra entry fails as surely as a missing one. The
    // settings file has to sit inside Application Support; directly under the root it would appear
    // here as a seventh name.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root)) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"Application Support", "Caches", "Destination Library", "Library", "Outputs",
                                            "Trash"}));
    EXPECT_EQ(payload.defaultsSuiteFile(),
              root / "Application Support" / (std::string("com.tovrin.mac.uitests.") + kConfinedLowerToken + ".conf"));
    EXPECT_TRUE(fs::is_regular_file(payload.defaultsSuiteFile()));
}

TEST_F(ConfinedConfiguration, AnUnwritableParentOrAFolderInThePreferencesPlaceFails) {
    payload.prepareConfinedDirectories();
    // A folder now stands where the settings file belongs, so no file can be written there, and
    // the call has to report it instead of returning settings that cannot be stored.
    fs::create_directories(payload.defaultsSuiteFile());
    EXPECT_EQ(errorOf([&] { payload.makeIsolatedDefaults(); }), Case::unableToCreateDefaultsSuite);

    // Permission bits do not stop the superuser, so the second half would see no failure there.
    // The skip comes after the first half, whose expectation has already run.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes through the modes";
    // Mode 0500 lets the owner list and enter the folder but not add to it, so TovrinUITests
    // cannot be created inside and preparing ends with unableToCreateUITestRoot. The mode returns
    // to 0700 after the check, giving the owner write access again before the temporary folder
    // goes away.
    fs::create_directories(temp / "locked");
    ::chmod((temp / "locked").c_str(), 0500);
    const UITestLaunchConfiguration locked{temp / "locked" / "TovrinUITests" / kConfinedLowerToken, *Uuid::parse(kConfinedToken)};
    EXPECT_EQ(errorOf([&] { locked.prepareConfinedDirectories(); }), Case::unableToCreateUITestRoot);
    ::chmod((temp / "locked").c_str(), 0700);
}

TEST_F(ConfinedConfiguration, SystemOpenFixtureAndOutputFolderStayInsideTheLibrary) {
    const fs::path library = root / "Library";
    // Three outcomes: an absent variable gives nullopt without an error, a single plain file name
    // gives that name under Library, and the rest throw. A separator is refused even when the path
    // would stay inside, as sub/clip.mov shows. Empty is not the same as absent: it is invalid.
    // The file itself need not exist.
    const struct {
        std::optional<std::string> value;
        std::optional<fs::path> fixture;  // none with an error: invalid
        bool invalid;
    } fixtures[] = {{std::nullopt, std::nullopt, false}, {"clip.mov", library / "clip.mov", false},
                    {"sub/clip.mov", {}, true}, {"..", {}, true}, {".", {}, true}, {"", {}, true}, {"/clip.mov", {}, true}};
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.value.value_or("(absent)"));
        LaunchEnvironment environment;
        if (f.value) environment["TOVRIN_UI_TEST_SYSTEM_OPEN_FIXTURE"] = *f.value;
        if (f.invalid)
            EXPECT_EQ(errorOf([&] { payload.systemOpenFixtureURL(environment); }), Case::invalidUITestSystemOpenFixture);
        else
            EXPECT_EQ(payload.systemOpenFixtureURL(environment), f.fixture);
    }
    // Unlike the fixture name, this value may have several parts: exports/today becomes
    // Library/exports/today. Without the variable the answer is Outputs, beside Library and not in
    // it. Absolute paths, empty parts (a//b, a/) and dot parts are refused, so a/../b fails
    // although it would end up inside Library.
    const struct {
        std::optional<std::string> value;
        std::optional<fs::path> folder;  // none: invalid
    } outputs[] = {{std::nullopt, root / "Outputs"}, {"exports/today", library / "exports" / "today"},
                   {"clips", library / "clips"},     {"/abs", std::nullopt},
                   {"a//b", std::nullopt},           {"a/../b", std::nullopt},
                   {"./a", std::nullopt},            {"a/", std::nullopt},
                   {"", std::nullopt},               {"..", std::nullopt}};
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.value.value_or("(absent)"));
        LaunchEnvironment environment;
        if (o.value) environment["TOVRIN_UI_TEST_OUTPUT_RELATIVE_DIRECTORY"] = *o.value;
        if (o.folder)
            EXPECT_EQ(payload.outputDirectoryURL(environment), *o.folder);
        else
            EXPECT_EQ(errorOf([&] { payload.outputDirectoryURL(environment); }), Case::invalidUITestOutputDirectory);
    }
}

TEST(ConfinedReaders, SlowMetadataProductionIntelligenceAndTheDemoSources) {
    // A delay comes back only with --ui-testing among the arguments and a text that is wholly one
    // finite number above zero. Exponents count, so 2e1 is 20 seconds. A blank on either side, inf
    // and the hexadecimal 0x1 do not, though strtod would take a leading blank, inf and 0x1.
    const struct {
        std::vector<std::string> arguments;
        std::optional<std::string> value;
        std::optional<double> delay;
    } delays[] = {
        {{"tovrin", "--ui-testing"}, "0.5", 0.5},   {{"tovrin"}, "0.5", std::nullopt},
        {{"tovrin", "--demo-studio"}, "0.5", std::nullopt},
        {{"tovrin", "--ui-testing"}, "0", std::nullopt},    {{"tovrin", "--ui-testing"}, "-1", std::nullopt},
        {{"tovrin", "--ui-testing"}, "abc", std::nullopt},  {{"tovrin", "--ui-testing"}, "inf", std::nullopt},
        {{"tovrin", "--ui-testing"}, " 0.5", std::nullopt}, {{"tovrin", "--ui-testing"}, "0.5 ", std::nullopt},
        {{"tovrin", "--ui-testing"}, "0x1", std::nullopt},  {{"tovrin", "--ui-testing"}, std::nullopt, std::nullopt},
        {{"tovrin", "--ui-testing"}, "2e1", 20.0},
    };
    for (const auto& d : delays) {
        SCOPED_TRACE(d.value.value_or("(absent)") + " " + d.arguments.back());
        LaunchEnvironment environment;
        if (d.value) environment["TOVRIN_UI_TEST_SLOW_FOLDER_METADATA_SECONDS"] = *d.value;
        EXPECT_EQ(AppLaunchConfiguration::slowFolderMetadataDelay(d.arguments, environment), d.delay);
    }
    for (const auto& [value, production] :
         std::vector<std::pair<std::string, bool>>{{"1", true}, {"true", false}, {"", false}, {" 1", false}})
        EXPECT_EQ(AppLaunchConfiguration::usesProductionIntelligence({{"TOVRIN_UI_TEST_PRODUCTION_INTELLIGENCE", value}}),
                  production)
            << value;
    EXPECT_FALSE(AppLaunchConfiguration::usesProductionIntelligence({}));

    test::TempFolder temp;
    fs::create_directories(temp / "source");
    // Library is a link to source, so following it and leaving it alone give two different paths,
    // and each row below shows which one happened.
    fs::create_symlink(temp / "source", temp / "Library");
    const fs::path linked = temp / "Library";
    // Either variable makes the linked folder resolve to its target, but only the read-only one
    // also marks the source as read-only. That one needs --demo-studio and the exact text 1: yes
    // has no effect, nor has 1 under --ui-testing.
    const struct {
        std::vector<std::string> arguments;
        LaunchEnvironment environment;
        bool readOnly;
        bool resolved;
    } sources[] = {
        {{"tovrin", "--demo-studio"}, {{"TOVRIN_DEMO_STUDIO_READ_ONLY_SOURCE", "1"}}, true, true},
        {{"tovrin", "--demo-studio"}, {{"TOVRIN_DEMO_STUDIO_PRESENTED_LIBRARY", "1"}}, false, true},
        {{"tovrin", "--demo-studio"}, {{"TOVRIN_DEMO_STUDIO_READ_ONLY_SOURCE", "yes"}}, false, false},
        {{"tovrin", "--ui-testing"}, {{"TOVRIN_DEMO_STUDIO_READ_ONLY_SOURCE", "1"}}, false, false},
        {{"tovrin", "--demo-studio"}, {}, false, false},
    };
    for (const auto& s : sources) {
        EXPECT_EQ(AppLaunchConfiguration::isDemoStudioReadOnlySource(s.arguments, s.environment), s.readOnly);
        EXPECT_EQ(AppLaunchConfiguration::presentedLibraryURL(linked, s.arguments, s.environment),
                  s.resolved ? fs::canonical(temp / "source") : linked);
    }
}

TEST(ConfinedReaders, MonitoredFixtureFoldersAreCountedClampedAndNamed) {
    // Results stay within 0 to 40. A number outside that range moves to the nearer end, so 100
    // becomes 40 and -2 becomes 0, and a single plus sign is accepted. Text that is not wholly a
    // number counts as 0, and so does one too long for an integer: the row of nines gives 0, not
    // 40.
    const struct {
        std::optional<std::string> text;
        int count;
    } counts[] = {{std::nullopt, 0}, {"3", 3},   {"+3", 3},  {"-2", 0},   {"abc", 0},  {"100", 40},  {"40", 40},
                  {"0", 0},          {"3x", 0},  {" 3", 0},  {"", 0},     {"+-3", 0},  {"99999999999999999999", 0}};
    for (const auto& c : counts) EXPECT_EQ(monitoredFixtureFolderCount(c.text), c.count) << c.text.value_or("(absent)");
    test::TempFolder temp;
    // The index starts at 0 while the folder names start at 01, padded to two digits: index 0
    // makes Monitored 01 and index 39 Monitored 40, the last one under the limit of 40. The parent
    // folder does not exist beforehand and is created along the way.
    EXPECT_EQ(makeMonitoredFixtureFolder(0, temp / "Monitored Folders"), temp / "Monitored Folders" / "Monitored 01");
    EXPECT_EQ(makeMonitoredFixtureFolder(39, temp / "Monitored Folders"), temp / "Monitored Folders" / "Monitored 40");
    EXPECT_TRUE(fs::is_directory(temp / "Monitored Folders" / "Monitored 40"));
}

TEST(ConfinedReaders, AnExternalVolumeMayNotHoldTheUsersOwnFiles) {
    test::TempFolder temp;
    const fs::path home = temp / "home";
    const fs::path data = home / ".local" / "share" / "Tovrin";
    fs::create_directories(data);
    fs::create_directories(temp / "stick");
    fs::create_symlink(home, temp / "home-link");
    // A volume is refused when it is home or the data folder, when it is a parent of either, and
    // when it lies inside the data folder. home/.local fails because data is below it; home/Music
    // passes, being in home but holding neither. stick/sub was never created and still passes, and
    // home-link fails because the link is followed to home.
    const struct {
        fs::path value;
        bool allowed;
    } volumes[] = {{temp / "stick", true},        {temp / "stick" / "sub", true}, {home / "Music", true},
                   {"/", false},                  {home, false},                  {temp.path(), false},
                   {temp / "home-link", false},   {data, false},                  {data / "Diagnostics", false},
                   {home / ".local", false},      {home / "." , false}};
    for (const auto& v : volumes) {
        SCOPED_TRACE(v.value.string());
        if (v.allowed)
            EXPECT_NO_THROW(confinedExternalVolume(v.value.string(), home, data));
        else
            EXPECT_THROW(confinedExternalVolume(v.value.string(), home, data), ConfinedExternalVolumeError);
    }
}

TEST(ConfinedReaders, EveryVariableIsListedOnceWithItsReader) {
    std::set<std::string> names;
    for (const auto& variable : confinedLaunchVariables()) {
        EXPECT_TRUE(names.insert(variable.name).second) << variable.name << " twice";
        EXPECT_STRNE(variable.reader, "") << variable.name;
    }
    for (const char* name : {"--ui-testing", "TOVRIN_UI_TEST_ROOT", "TOVRIN_UI_TEST_MOMENT_WATCH_FIXTURE",
                             "TOVRIN_DEMO_STUDIO_ALLOW_TERMINATION", "TOVRIN_UI_TEST_EXTERNAL_VOLUME"})
        EXPECT_TRUE(names.count(name)) << name;
}

TEST_F(ConfinedConfiguration, TheAssemblysBranchesFollowTheVariables) {
    fs::create_directories(temp / "stick");
    using Engine = ConfinedTranscriptionEngine;
    const fs::path uiLibrary = root / "Library";
    // One environment and the plan it must lead to. A row may stop before the members with default
    // values. As values are given by position, a row that sets a later member has to repeat the
    // defaults before it, and a new member belongs at the end.
    const struct Row {
        const char* name;
        const char* flag;
        LaunchEnvironment environment;
        Engine engine;
        bool production;
        // No value means no visual fixture: controlled gives 20 milliseconds, controlled-slow 750,
        // and production intelligence gives none even when the fixture variable is set.
        std::optional<int> visualDelayMs;
        bool visualEnabled = false;
        bool memoryWarning = false;
        std::optional<SearchScope> scope = std::nullopt;
        int monitored = 0;
        std::optional<std::string> watch = std::nullopt;
        bool progressive = false;
    } rows[] = {
        {"nothing set", "--ui-testing", {}, Engine::disabled, false, std::nullopt},
        {"partial", "--ui-testing", {{"TOVRIN_UI_TEST_TRANSCRIPTION_FIXTURE", "partial"}}, Engine::partial, false, std::nullopt},
        {"controlled", "--ui-testing", {{"TOVRIN_UI_TEST_TRANSCRIPTION_FIXTURE", "controlled"}}, Engine::controlled, false,
         std::nullopt},
        {"an unknown engine is the disabled one", "--ui-testing", {{"TOVRIN_UI_TEST_TRANSCRIPTION_FIXTURE", "full"}},
         Engine::disabled, false, std::nullopt},
        {"production intelligence ignores the fixtures", "--ui-testing",
         {{"TOVRIN_UI_TEST_PRODUCTION_INTELLIGENCE", "1"}, {"TOVRIN_UI_TEST_TRANSCRIPTION_FIXTURE", "controlled"},
          {"TOVRIN_UI_TEST_VISUAL_SEARCH_FIXTURE", "controlled"}},
         Engine::production, true, std::nullopt},
        {"visual fixtures", "--ui-testing", {{"TOVRIN_UI_TEST_VISUAL_SEARCH_FIXTURE", "controlled"}}, Engine::disabled, false,
         20},
        {"slow visual fixture", "--ui-testing",
         {{"TOVRIN_UI_TEST_VISUAL_SEARCH_FIXTURE", "controlled-slow"}, {"TOVRIN_UI_TEST_VISUAL_SEARCH_ENABLED", "1"}},
         Engine::disabled, false, 750, true},
        {"memory pressure at the start", "--ui-testing", {{"TOVRIN_UI_TEST_MEMORY_PRESSURE", "warning"}}, Engine::disabled,
         false, std::nullopt, false, true},
        {"a valid search scope", "--ui-testing", {{"TOVRIN_UI_TEST_SEARCH_SCOPE", "transcripts"}}, Engine::disabled, false,
         std::nullopt, false, false, SearchScope::transcripts},
        {"an invalid search scope", "--ui-testing", {{"TOVRIN_UI_TEST_SEARCH_SCOPE", "Transcripts"}}, Engine::disabled,
         false, std::nullopt},
        {"monitored folders and a watch scenario", "--ui-testing",
         {{"TOVRIN_UI_TEST_MONITORED_FOLDER_COUNT", "3"}, {"TOVRIN_UI_TEST_MOMENT_WATCH_FIXTURE", "playlist"},
          {"TOVRIN_UI_TEST_SEARCH_FIXTURE", "progressive"}},
         Engine::disabled, false, std::nullopt, false, false, std::nullopt, 3, "playlist", true},
        {"an unknown watch scenario is none", "--ui-testing", {{"TOVRIN_UI_TEST_MOMENT_WATCH_FIXTURE", "many"}},
         Engine::disabled, false, std::nullopt},
        {"the watch fixture's kinds compare exactly", "--ui-testing",
         {{"TOVRIN_UI_TEST_MOMENT_WATCH_FIXTURE", "Controlled"}}, Engine::disabled, false, std::nullopt},
        {"many-scopes is no watch fixture", "--ui-testing", {{"TOVRIN_UI_TEST_MOMENT_WATCH_FIXTURE", "many-scopes"}},
         Engine::disabled, false, std::nullopt},
        {"Demo Studio takes no watch fixture", "--demo-studio", {{"TOVRIN_UI_TEST_MOMENT_WATCH_FIXTURE", "controlled"}},
         Engine::production, true, std::nullopt, true},
        {"Demo Studio: production always, Visual Search on", "--demo-studio",
         {{"TOVRIN_UI_TEST_TRANSCRIPTION_FIXTURE", "controlled"}}, Engine::production, true, std::nullopt, true},
        {"Demo Studio, read-only source: nothing transcribed", "--demo-studio",
         {{"TOVRIN_DEMO_STUDIO_READ_ONLY_SOURCE", "1"}}, Engine::disabled, true, std::nullopt, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto configuration = resolve(row.flag, row.environment);
        // The plan receives row.environment without the root and token variables, which resolve
        // added to its own copy, so the expected root paths have to come from the configuration.
        const auto plan = ConfinedLaunchPlan::make(configuration, {"tovrin", row.flag}, row.environment, temp / "home",
                                                   temp / "data");
        const bool demo = configuration.mode() == AppRuntimeMode::demoStudio;
        EXPECT_EQ(plan.transcriptionEngine, row.engine);
        EXPECT_EQ(plan.productionIntelligence, row.production);
        EXPECT_EQ(plan.visualSearchFixtureDelay.has_value(), row.visualDelayMs.has_value());
        if (row.visualDelayMs && plan.visualSearchFixtureDelay) {
            EXPECT_EQ(plan.visualSearchFixtureDelay->count(), *row.visualDelayMs);
        }
        EXPECT_EQ(plan.visualSearchEnabledURL.has_value(), row.visualEnabled);
        EXPECT_EQ(plan.memoryPressureWarning, row.memoryWarning);
        EXPECT_EQ(plan.searchScope, row.scope);
        EXPECT_EQ(plan.monitoredFolderCount, row.monitored);
        EXPECT_EQ(plan.momentWatchFixture, row.watch);
        EXPECT_EQ(plan.progressiveSearch, row.progressive);
        EXPECT_TRUE(plan.usesUITestWindowGeometry);
        EXPECT_EQ(plan.preventsStudioClosure, demo);
        EXPECT_EQ(plan.preparesIntelligenceForTermination, demo);
        EXPECT_EQ(plan.demoStudioInitialURL.has_value(), demo);
        EXPECT_EQ(plan.supportURL, configuration.payload()->rootURL / "Application Support");
        if (!demo) { EXPECT_EQ(plan.libraryURL, uiLibrary); }
    }

    // The readers' errors and the external volume end the plan.
    EXPECT_EQ(errorOf([&] {
                  LaunchEnvironment environment{{"TOVRIN_UI_TEST_SYSTEM_OPEN_FIXTURE", "a/b"}};
                  ConfinedLaunchPlan::make(resolve("--ui-testing", environment), {}, environment, temp / "home", {});
              }),
              Case::invalidUITestSystemOpenFixture);
    // The volume named here is the very folder passed as home, so the rule tested above refuses it
    // and no plan is made.
    LaunchEnvironment outsideHome{{"TOVRIN_UI_TEST_EXTERNAL_VOLUME", (temp / "home").string()}};
    EXPECT_THROW(ConfinedLaunchPlan::make(resolve("--ui-testing", outsideHome), {}, outsideHome, temp / "home", {}),
                 ConfinedExternalVolumeError);
    LaunchEnvironment stick{{"TOVRIN_UI_TEST_EXTERNAL_VOLUME", (temp / "stick").string()},
                            {"TOVRIN_UI_TEST_COPY_PROGRESS_DELAY", "0.5"}};
    const auto withStick = ConfinedLaunchPlan::make(resolve("--ui-testing", stick), {}, stick, temp / "home", {});
    EXPECT_EQ(withStick.externalVolumeURL, fs::canonical(temp / "stick"));
    EXPECT_EQ(withStick.copyProgressDelay, 0.5);
}

TEST(ConfinedReaders, FixedOutputFolderPreferencesAndTheDiagnosticFixture) {
    test::TempFolder temp;
    QSettings defaults(QString::fromStdString((temp / "d.conf").string()), QSettings::IniFormat);
    // Stored as true beforehand, so the false expected below has to be written by
    // presetFixedOutputFolder and cannot be a mere default.
    defaults.setValue("preferences.output.revealAfterSaving", true);
    presetFixedOutputFolder(defaults, "/R/Outputs");
    for (const char* type : {"snapshot", "clip", "mergedClip", "transcriptExport"}) {
        const QString key = QStringLiteral("preferences.output.") + type;
        EXPECT_EQ(defaults.value(key + ".mode").toString(), "fixedFolder") << type;
        EXPECT_EQ(defaults.value(key + ".path").toString(), "/R/Outputs") << type;
    }
    EXPECT_FALSE(defaults.value("preferences.output.revealAfterSaving").toBool());
    const auto rules = fixedOutputFolderRules("/R/Outputs");
    EXPECT_EQ(rules.size(), 4u);
    EXPECT_EQ(rules.at(OutputType::transcriptExport), (OutputRule{OutputRuleMode::fixedFolder, "/R/Outputs"}));

    // The contents are fixed so that a test can look for them, the correlation ID included, while
    // the id is new: a second call below gives a different one.
    const DiagnosticEvent event = makeUITestDiagnosticEvent();
    EXPECT_EQ(event.code, TovrinErrorCode::searchFailed);
    EXPECT_EQ(event.operation, TovrinOperationID::transcriptSearch);
    EXPECT_EQ(event.correlationID.string(), "C501E94D-4B88-46E6-9C2F-32F6956B3CC8");
    EXPECT_EQ(event.context.nativeErrorDomain(), "UITestDiagnosticDomain");
    EXPECT_EQ(event.context.nativeErrorCode(), 17);
    EXPECT_EQ(event.context.stage(), TovrinDiagnosticStage::query);
    EXPECT_NE(makeUITestDiagnosticEvent().id, event.id);
    // The free space does not depend on the path: a folder that need not exist still reports the
    // largest 64-bit value, so no real disk decides the outcome.
    EXPECT_EQ(uiTestEnvironmentSnapshot("/anywhere").availableDiskBytes, INT64_MAX);
}

}  // namespace
}  // namespace tovrin
