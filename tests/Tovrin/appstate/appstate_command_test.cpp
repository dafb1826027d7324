// tovrin-dev appstate end to end: the state built over a support folder and
// an INI file that separate runs read and write, as a second launch would,
// and scripts of steps with what each step changed, ran and wrote.
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <QDir>

#include <fstream>
#include <sstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class AppStateCommandTest : public ::testing::Test {
protected:
    fs::path configDir() const { return m_folder / "config"; }
    fs::path iniFile() const { return configDir() / "Tovrin" / "com.tovrin.mac.conf"; }

    void storeINI(const std::string& lines) {
        fs::create_directories(iniFile().parent_path());
        std::ofstream(iniFile()) << "[General]\n" << lines;
    }
    std::string ini() const {
        std::ifstream in(iniFile());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    test::ToolResult tool(std::vector<std::string> args) {
        args.insert(args.end(), {"--config-dir", configDir().string(), "--support-dir", (m_folder / "support").string(),
                                 "--no-visual-search"});
        return test::runTovrinDev(args, {{"LC_ALL", "C.UTF-8"}}, m_folder.path());
    }
    Json init(std::vector<std::string> extra = {}) {
        extra.insert(extra.begin(), {"appstate", "init"});
        const auto result = tool(extra);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.exitCode == 0 ? Json::parse(result.out) : Json();
    }
    std::vector<Json> run(const Json& steps) {
        const fs::path script = m_folder / "script.json";
        std::ofstream(script) << steps.dump();
        const auto result = tool({"appstate", "run", "--script", script.string()});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return test::jsonLines(result.out);
    }

    test::TempFolder m_folder;
};

TEST_F(AppStateCommandTest, AFreshStateWritesNothingAndStartsAtHome) {
    const Json out = init();
    EXPECT_EQ(out["keys"], Json::object());
    EXPECT_FALSE(fs::exists(iniFile()) && ini().find("preferences.") != std::string::npos);
    EXPECT_EQ(out["initialFolder"]["rule"], "home");
    EXPECT_EQ(out["initialFolder"]["path"], QDir::homePath().toStdString());
    EXPECT_EQ(out["properties"]["viewerMode"], "browser");
    EXPECT_EQ(out["properties"]["inspectorPreferredWidth"], 280.0);
    EXPECT_EQ(out["properties"]["selectedSettingsPanel"], "transcription");
    std::vector<std::string> intervals;
    for (const Json& interval : out["launchIntervals"]) intervals.push_back(interval["name"]);
    EXPECT_EQ(intervals, (std::vector<std::string>{"AudioPlayerConstruction", "VideoPlayerConstruction",
                                                   "ContextualEmbeddingConstruction", "AppStateConstruction"}));
}

TEST_F(AppStateCommandTest, TheInitialFolderFollowsThePrecedence) {
    const fs::path clips = m_folder / "Clips";
    EXPECT_EQ(init({"--favorite", clips.string()})["initialFolder"],
              (Json{{"path", clips.string()}, {"rule", "firstFavorite"}}));
    storeINI("preferences.currentFolderPath=/media/Now\n");
    EXPECT_EQ(init({"--favorite", clips.string()})["initialFolder"]["rule"], "currentFolderPath");
    storeINI("preferences.currentFolderPath=/media/Now\npreferences.unavailableRestorationPath.v1=/Volumes/Gone\n");
    const Json out = init({"--favorite", clips.string()});
    EXPECT_EQ(out["initialFolder"], (Json{{"path", "/Volumes/Gone"}, {"rule", "unavailableRestoration"}}));
    EXPECT_EQ(out["properties"]["unavailableRestorationURL"], "/Volumes/Gone");
}

TEST_F(AppStateCommandTest, TheOldFilterKeyMigratesOnceAndUnknownNamesDropOnRewrite) {
    storeINI("preferences.mediaFilter=videos\n");
    Json out = init();
    EXPECT_EQ(out["properties"]["mediaFilters"], (Json{"videos"}));
    EXPECT_EQ(out["keys"], (Json{{"preferences.mediaFilters", Json{"videos"}}}));
    EXPECT_EQ(ini().find("preferences.mediaFilter="), std::string::npos);
    // A later launch reads the array the migration wrote: a list of one.
    out = init();
    EXPECT_EQ(out["properties"]["mediaFilters"], (Json{"videos"}));

    storeINI("preferences.mediaFilters=documents, bogus, images, images\n");
    out = init();
    EXPECT_EQ(out["properties"]["mediaFilters"], (Json{"images", "documents"}));
    EXPECT_NE(ini().find("preferences.mediaFilters=images, documents\n"), std::string::npos) << ini();
}

TEST_F(AppStateCommandTest, StepsShowTheSetterRuleTheCountersAndTheLimits) {
    const auto lines = run(Json::array({
        {{"assign", "browserSort"}, {"value", "name"}},
        {{"call", "incrementSettingsPresentationRequest"}},
        {{"call", "incrementSettingsPresentationRequest"}},
        {{"assign", "inspectorPreferredWidth"}, {"value", 500}},
        {{"assign", "documentTextSize"}, {"value", 60}},
        {{"assign", "mediaFilters"}, {"value", Json::array()}},
        {{"print", {"inspectorPreferredWidth", "documentTextSize", "settingsPresentationRequest"}}},
    }));
    ASSERT_EQ(lines.size(), 7u);
    // An equal sort notifies nothing of its own yet runs its follow-up.
    EXPECT_EQ(lines[0]["changes"], (Json{{"browserItemsRevision", 1}}));
    EXPECT_EQ(lines[0]["followUps"], (Json{"browserSort"}));
    EXPECT_EQ(lines[0]["keysWritten"], (Json{"preferences.browserSort"}));
    for (int i : {1, 2}) EXPECT_EQ(lines[i]["changes"], (Json{{"settingsPresentationRequest", 1}})) << i;
    EXPECT_EQ(lines[3]["value"], 400.0);
    EXPECT_EQ(lines[3]["keysWritten"], (Json{"preferences.inspector.width.v1"}));
    EXPECT_EQ(lines[4]["value"], 42.0);
    EXPECT_EQ(lines[5]["keysRemoved"], (Json{"preferences.mediaFilter"}));
    EXPECT_EQ(lines[6]["properties"],
              (Json{{"inspectorPreferredWidth", 400.0}, {"documentTextSize", 42.0}, {"settingsPresentationRequest", 2}}));
    EXPECT_NE(ini().find("preferences.inspector.width.v1=400\n"), std::string::npos) << ini();
    EXPECT_NE(ini().find("preferences.documentTextSize=42\n"), std::string::npos) << ini();

    // The empty filter array a run wrote reads back empty, not absent: no migration of an old key.
    std::ofstream(iniFile(), std::ios::app) << "preferences.mediaFilter=videos\n";
    EXPECT_EQ(init()["properties"]["mediaFilters"], Json::array());
}

TEST_F(AppStateCommandTest, OperationsReportTheServicesTheyCalled) {
    const fs::path clip = m_folder / "a.mov";
    std::ofstream(clip) << "x";
    const auto lines = run(Json::array({
        {{"call", "openSourceMedia"}, {"arguments", {{"path", "/m/source.mov"}, {"seconds", 12.5}}}},
        {{"call", "revealInFinder"}, {"arguments", {{"urls", {clip.string()}}}}},
        {{"call", "activateSystemIntegrations"}, {"arguments", {{"showJobs", true}}}},
    }));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["serviceCalls"],
              (Json{{{"service", "viewer"}, {"call", "open"}, {"path", "/m/source.mov"}, {"seconds", 12.5}}}));
    EXPECT_EQ(lines[1]["serviceCalls"], (Json{{{"service", "fileManager"}, {"call", "reveal"}, {"urls", {"file://" + clip.string()}}}}));
    EXPECT_EQ(lines[2]["result"], true);
    EXPECT_EQ(lines[2]["changes"], (Json{{"jobsPresentationRequest", 1}}));
}

TEST_F(AppStateCommandTest, UnknownNamesAndFailedConstructionsExitWithAMessage) {
    for (const Json& step : {Json{{"assign", "noSuchProperty"}, {"value", 1}}, Json{{"call", "noSuchOperation"}},
                             Json{{"assign", "folderSnapshot"}, {"value", 1}}, Json{{"assign", "browserMode"}, {"value", "Grid"}}}) {
        const fs::path script = m_folder / "bad.json";
        std::ofstream(script) << Json::array({step}).dump();
        const auto result = tool({"appstate", "run", "--script", script.string()});
        EXPECT_EQ(result.exitCode, 2) << step.dump();
        EXPECT_NE(result.err.find("tovrin-dev: step 0"), std::string::npos) << result.err;
    }
    auto failed = tool({"appstate", "init", "--video-failure", "No media back end."});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.err.find("the application state could not be built: No media back end."), std::string::npos)
        << failed.err;
    // The recovery window's state is still made, with a viewer that says why it cannot play.
    const Json placeholder = init({"--video-failure", "No media back end.", "--recovery-placeholder"});
    EXPECT_EQ(placeholder["properties"]["videoViewerState"]["isAvailable"], false);
    EXPECT_EQ(placeholder["properties"]["videoViewerState"]["unavailableReason"], "No media back end.");
}

TEST_F(AppStateCommandTest, WithoutLibraryOrVisualSearchTheStateIsComplete) {
    const Json out = init({"--no-library", "--mode", "ui-testing"});
    EXPECT_EQ(out["services"]["libraryStore"], false);
    EXPECT_EQ(out["services"]["visualSearch"], false);
    EXPECT_EQ(out["services"]["intelligenceWorkers"], 2);
    EXPECT_EQ(out["services"]["runtimeMode"], "uiTesting");
    EXPECT_EQ(out["properties"]["videoViewerState"]["nowPlaying"], false);
    EXPECT_EQ(out["properties"].size(), init()["properties"].size()) << "every property is there";
}

}  // namespace
}  // namespace tovrin
