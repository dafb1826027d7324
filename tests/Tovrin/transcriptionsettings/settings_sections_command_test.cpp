// tovrin-dev settings engine-status and settings overview: the Engine
// section's language options and model rows over a model folder made here
// (the stored choice read as the application reads it), the Overview's tiles
// from a support folder's real databases, and the refusals of a missing
// folder.
#include "Tovrin/core/preferences_store.h"
#include "Tovrin/core/window_frame_cleanup.h"
#include "Tovrin/transcription/speech_analyzer_engine.h"
#include "Tovrin/transcripts/transcripts.h"

#include "tests/Tovrin/transcription/speech_test_support.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <QSettings>

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// GoogleTest builds a new fixture object for each test, so each one starts with its own folder,
// the same three model entries and no stored language. The tests run the tool through run() and
// read its JSON, and storeLanguage() prepares the preference that a later run picks up.
class SettingsSectionsCommandTest : public ::testing::Test {
protected:
    SettingsSectionsCommandTest() {
        test::makeModelEntry(m_models, "en-us");
        test::makeModelEntry(m_models, "fr-fr");
        // The entry exists but is unfinished, so German is still offered as a language while its
        // model counts as not installed.
        test::makeModelEntry(m_models, "de-de", /*complete=*/false);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test hands it to the tool.
        std::ofstream(m_table) << R"({"modelIdentifier": "table", "vectors": {}, "otherwise": [1, 0, 0]})";
    }
    // Takes the arguments by value because it puts "settings" in front of them. The configuration
    // and data folders point below the test's own root, so the tool sees what storeLanguage()
    // wrote and not the preferences of the user running the tests.
    test::ToolResult run(std::vector<std::string> args) {
        args.insert(args.begin(), "settings");
        return test::runTovrinDev(args,
                                  {{"LC_ALL", "C.UTF-8"},
                                   {"XDG_CONFIG_HOME", (m_root / "config").string()},
                                   {"XDG_DATA_HOME", (m_root / "data").string()}},
                                  m_root.path());
    }
    void storeLanguage(const std::string& identifier) {
        // The path comes from the preferences store, built over the same "config" folder that
        // run() exports. If the two drift apart, the tool finds no stored choice and the tests
        // that depend on one fail.
        const auto file = SettingsPreferencesStore(m_root / "config").fileOfDomain(kAppPreferencesDomain);
        QSettings settings(QString::fromStdString(file.string()), QSettings::IniFormat);
        settings.setValue(QString::fromUtf8(kTranscriptionLocalePreferenceKey), QString::fromStdString(identifier));
        // Writes the value to disk now, since the next run of the tool reads the file and not this
        // object.
        settings.sync();
    }
    // Must stay declared before the two paths below: members are initialised in declaration order,
    // and both paths are built from this one.
    test::TempFolder m_root;
    fs::path m_models = m_root / "models";
    fs::path m_table = m_root / "table.json";  // an embedding provider whose assets are present
};

TEST_F(SettingsSectionsCommandTest, EngineStatusListsTheLanguagesAndBothModelRowsForTheChoice) {
    struct Case {
        const char* name;
        std::vector<std::string> extra;  // after --model-root and --locale en_US
        std::string chosen;
        // A JSON value and not a string, so it can be compared directly with the output, which
        // holds null when no locale resolves.
        Json resolved;  // the locale the speech row names, null when none
        Json installed;
        std::string speechState;
    };
    const std::vector<Case> cases = {
        {"automatic resolves the current locale", {"--preference", "auto"}, "auto", "en-US", true, "installed"},
        {"a chosen language with its model", {"--preference", "fr-FR"}, "fr-FR", "fr-FR", true, "installed"},
        {"a chosen language whose model is incomplete", {"--preference", "de-DE"}, "de-DE", "de-DE", false,
         "not-installed"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"engine-status", "--model-root", m_models.string(), "--locale", "en_US",
                                         "--table-provider", m_table.string()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto result = run(args);
        // Fatal, because a failed run may leave no JSON to parse; the tool's error text then
        // explains the failure.
        ASSERT_EQ(result.exitCode, 0) << c.name << ": " << result.err;
        const Json out = Json::parse(result.out);
        // The order is by identifier and not by creation, which was English, French, German. The
        // incomplete German model is listed too.
        EXPECT_EQ(out["supportedLocaleIdentifiers"], Json({"de-DE", "en-US", "fr-FR"})) << c.name;
        // Automatic plus the three languages make four. The check is fatal because indexing a
        // constant JSON array past its end is undefined, and element 2 is read below.
        ASSERT_EQ(out["options"].size(), 4u) << c.name;
        EXPECT_EQ(out["options"][0], Json({{"value", "auto"}, {"label", "Automatic (system)"}})) << c.name;
        // Automatic comes first and the languages follow in order: 1 is de-DE, 2 is en-US.
        EXPECT_EQ(out["options"][2]["value"], "en-US");
        // Checks the identifier at the end of the label and leaves the language's displayed name
        // open.
        EXPECT_TRUE(out["options"][2]["label"].get<std::string>().ends_with(" (en-US)")) << out["options"][2];
        EXPECT_EQ(out["chosen"], c.chosen) << c.name;
        EXPECT_TRUE(out["chosenIsOffered"].get<bool>()) << c.name;
        // For German this is still "de-DE": a missing model changes the installed state, not the
        // locale that the choice resolves to.
        EXPECT_EQ(out["resolvedLocale"], c.resolved) << c.name;
        EXPECT_EQ(out["installed"], c.installed) << c.name;
        EXPECT_EQ(out["speech"]["state"], c.speechState) << c.name;
        EXPECT_EQ(out["speech"]["detail"], c.resolved) << c.name;
        EXPECT_EQ(out["speech"]["tooltip"],
                  "Shows whether the speech model required for on-device processing is installed");
        EXPECT_EQ(out["embedding"]["state"], "installed") << c.name;
        EXPECT_EQ(out["embedding"]["detail"], "on-device sentence embeddings");
        // The embedding model is installed in every case here, so the speech model alone makes the
        // difference: the button is enabled for German and disabled for the other two.
        EXPECT_EQ(out["prepareModelsEnabled"], c.speechState != "installed") << c.name;
    }
}

TEST_F(SettingsSectionsCommandTest, EngineStatusReadsTheStoredChoiceAndShowsMissingModelsAsTheSectionDoes) {
    // The run below passes no --preference, so the French result can come only from the stored
    // value; the current locale is given as en_US to make a fall-back visible.
    storeLanguage("fr-FR");
    auto result = run({"engine-status", "--model-root", m_models.string(), "--locale", "en_US", "--fixture"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Json out = Json::parse(result.out);
    EXPECT_EQ(out["chosen"], "fr-FR");
    EXPECT_EQ(out["resolvedLocale"], "fr-FR");

    // A stored language the engine no longer offers: no option selected, the current locale transcribes.
    storeLanguage("it-IT");
    result = run({"engine-status", "--model-root", m_models.string(), "--locale", "en_US", "--fixture"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    out = Json::parse(result.out);
    EXPECT_EQ(out["chosen"], "it-IT");
    EXPECT_FALSE(out["chosenIsOffered"].get<bool>());
    EXPECT_EQ(out["resolvedLocale"], "en-US");

    // No model at all: the speech row is undetermined, with the dash for its locale.
    const fs::path empty = m_root / "no-models";
    // The folder has to exist: an empty one is a valid state and exits with 0, while an absent one
    // is refused at the end of this test.
    fs::create_directories(empty);
    result = run({"engine-status", "--model-root", empty.string(), "--locale", "en_US", "--fixture"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    out = Json::parse(result.out);
    // Without languages only the automatic option is left.
    EXPECT_EQ(out["options"].size(), 1u);
    EXPECT_TRUE(out["resolvedLocale"].is_null());
    // With no locale resolved there is no particular model to report as absent, hence a state
    // other than "not-installed".
    EXPECT_EQ(out["speech"]["state"], "undetermined");
    EXPECT_EQ(out["speech"]["status"], "\u2013");
    EXPECT_EQ(out["speech"]["detail"], "\u2013");
    EXPECT_TRUE(out["prepareModelsEnabled"].get<bool>());

    const auto missing = run({"engine-status", "--model-root", (m_root / "nowhere").string(), "--fixture"});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_NE(missing.err.find("no speech model folder at"), std::string::npos) << missing.err;
}

TEST_F(SettingsSectionsCommandTest, OverviewPrintsTheTilesAndDetailsOfTheSupportFoldersDatabases) {
    const fs::path support = m_root / "support";
    fs::create_directories(support);
    // The folder exists but holds no database yet; the command must still succeed and print zeros.
    auto result = run({"overview", "--support", support.string(), "--fixture"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Json out = Json::parse(result.out);
    EXPECT_EQ(out["tiles"]["intelligenceFolders"], "0");
    EXPECT_EQ(out["tiles"]["relatedSearchCoverage"], "\u2013");  // no segments
    EXPECT_EQ(out["details"]["transcriptSegments"], "0");

    {
        // The store lives in its own block, so it is closed before the tool opens the same
        // database.
        TranscriptStore store(support / TranscriptStore::kDatabaseFileName);
        for (int file = 0; file < 2; ++file) {
            TranscriptDocument document;
            document.engine = "pocketsphinx";
            document.languageCode = "en-US";
            // Two files of 1800 seconds make 3600, which the tile shows as "1h 0m".
            document.durationSeconds = 1800;
            // Four segments in each of the two files give the 8 expected below.
            for (int i = 0; i < 4; ++i) document.segments.push_back({i, 5.0 * i, 2.0, std::nullopt, "words"});
            store.indexTranscript((m_root / ("talk" + std::to_string(file) + ".m4a")).string(),
                                  m_root.path().string(), document, SystemTime{}, SystemTime{},
                                  document.effectiveCompletion());
        }
    }
    result = run({"overview", "--support", support.string(), "--fixture"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    out = Json::parse(result.out);
    EXPECT_EQ(out["tiles"]["transcribedFiles"], "2");
    EXPECT_EQ(out["tiles"]["indexedDuration"], "1h 0m");
    EXPECT_EQ(out["details"]["transcriptSegments"], "8");
    // There are now segments but no vectors for them, so coverage is a real 0%, unlike the dash
    // shown when there was nothing to cover.
    EXPECT_EQ(out["tiles"]["relatedSearchCoverage"], "0%");
    // Without a text embedding model (a model folder with none in it) coverage does not apply.
    const auto withoutModel =
        run({"overview", "--support", support.string(), "--model-dir", (m_root / "no-model").string()});
    ASSERT_EQ(withoutModel.exitCode, 0) << withoutModel.err;
    EXPECT_EQ(Json::parse(withoutModel.out)["tiles"]["relatedSearchCoverage"], "N/A");
    EXPECT_EQ(Json::parse(withoutModel.out)["details"]["transcriptSegments"], "8");
    const std::string index = out["details"]["transcriptIndex"];
    // The file's exact size depends on SQLite's page layout, so only the unit is checked.
    EXPECT_TRUE(index.ends_with("kB") || index.ends_with("MB")) << index;

    const auto missing = run({"overview", "--support", (m_root / "nowhere").string()});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_NE(missing.err.find("not a support folder"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace tovrin
