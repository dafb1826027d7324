// tovrin-dev appstate search, pane-tier, capabilities and the routing steps
// of `appstate run --record-controllers`, end to end through the tool.
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace search_command_test {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Each case talks to the tool through its command line and judges the exit code and printed text,
// so the classes behind it can change freely as long as the output holds. GoogleTest builds a new
// fixture for every case, and with it a new temporary folder, so scripts, settings and databases
// of one case are never seen by another.
class AppStateSearchCommandTest : public ::testing::Test {
protected:
    test::ToolResult tool(const std::vector<std::string>& args) {
        return test::runTovrinDev(args, {{"LC_ALL", "C.UTF-8"}}, m_folder.path());
    }
    // For commands that must succeed. After a failure the output may not be JSON, and parsing it
    // would throw, so a null value is returned instead; the first lookup by key on that const null
    // throws and ends the case there.
    Json json(const std::vector<std::string>& args) {
        const auto result = tool(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.exitCode == 0 ? Json::parse(result.out) : Json();
    }
    // The service calls of each step.
    std::vector<Json> run(const Json& steps) {
        const fs::path script = m_folder / "script.json";
        // The stream is a temporary, closed and flushed at the end of this statement, so the whole
        // script is on disk before the tool starts.
        std::ofstream(script) << steps.dump();
        // Both folders lie in the temporary folder, which keeps whatever a script saves away from
        // the settings of the user running the tests.
        const auto result = tool({"appstate", "run", "--script", script.string(), "--record-controllers",
                                  "--config-dir", (m_folder / "config").string(), "--support-dir",
                                  (m_folder / "support").string()});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::vector<Json> calls;
        for (const Json& line : test::jsonLines(result.out)) calls.push_back(line["serviceCalls"]);
        return calls;
    }
    // Joins each call as service.call, so one comparison checks names, order and the absence of
    // further calls. Arguments such as text or folder are dropped here and have to be checked on
    // the call itself.
    static std::vector<std::string> services(const Json& calls) {
        std::vector<std::string> out;
        for (const Json& call : calls) out.push_back(call["service"].get<std::string>() + "." + call["call"].get<std::string>());
        return out;
    }

    test::TempFolder m_folder;
};

TEST_F(AppStateSearchCommandTest, AScriptShowsWhichControllerEachChangeReached) {
    const auto calls = run(Json::array({
        {{"assign", "searchScope"}, {"value", "folder"}},
        {{"assign", "searchText"}, {"value", "beach"}},
        {{"assign", "searchText"}, {"value", "tag:holiday beach"}},
        {{"call", "corpusDidChange"}, {"arguments", {{"phase", "rebuilding"}}}},
        {{"assign", "searchScope"}, {"value", "images"}},
    }));
    ASSERT_EQ(calls.size(), 5u);
    // Plain text in the folder scope starts no search: the one call made clears the transcript
    // results.
    EXPECT_EQ(services(calls[1]), std::vector<std::string>{"transcriptSearch.clear"}) << "only refiltered";
    // Asserted, not just expected, because the next lines index the second call and would read
    // past the end of a shorter list.
    ASSERT_EQ(services(calls[2]), (std::vector<std::string>{"visualSearch.clear", "transcriptSearch.search"}));
    // The query is rewritten term by term: the tag value gets quotes, and the loose word beach
    // becomes a name term joined with AND.
    EXPECT_EQ(calls[2][1]["text"], "tag:\"holiday\" AND name:beach");
    EXPECT_EQ(calls[2][1]["refresh"], false);
    // The mixed query is still set, yet the rebuilding phase does not search it again; the watches
    // alone are told.
    EXPECT_EQ(services(calls[3]), std::vector<std::string>{"momentWatches.handleCorpusChange"});
    // The mixed query in the images scope is a description.
    EXPECT_EQ(services(calls[4]),
              (std::vector<std::string>{"tagSearch.clear", "transcriptSearch.clear", "visualSearch.searchText"}));
    // Here the text goes out as typed, unlike the rewritten form the folder scope sent for the
    // same query.
    EXPECT_EQ(calls[4][2]["text"], "tag:holiday beach");
}

TEST_F(AppStateSearchCommandTest, OneChangeWithTheQuerysKind) {
    // A query made of a tag alone goes to the transcript search even in the images scope, where
    // the previous case's tag with a loose word went to the visual search.
    const Json tagOnly = json({"appstate", "search", "--scope", "images", "--text", "tag:holiday", "--folder", "/m/Trips"});
    EXPECT_TRUE(tagOnly["isTagQuerySearch"]);
    EXPECT_EQ(services(tagOnly["calls"]), (std::vector<std::string>{"visualSearch.clear", "transcriptSearch.search"}));
    EXPECT_EQ(tagOnly["calls"][1]["folder"], "/m/Trips");
    const Json unified = json({"appstate", "search", "--scope", "all", "--text", "beach", "--previous-scope", "folder"});
    // Giving a previous scope makes this a change of scope, although a text is passed as well.
    EXPECT_EQ(unified["change"], "scope");
    EXPECT_EQ(services(unified["calls"]), (std::vector<std::string>{"tagSearch.clear", "appState.refreshUnifiedSearch"}));
}

TEST_F(AppStateSearchCommandTest, PaneTiersAndTheirNotifications) {
    const Json compact = json({"appstate", "pane-tier", "--center-width", "1149.9", "--inspector-overlay"});
    EXPECT_EQ(compact["paneLayoutTier"], "compact");
    EXPECT_EQ(compact["effectivePaneOverlays"], Json::array({"inspector"}));
    EXPECT_EQ(compact["dismissiblePaneOverlay"], "inspector");
    // The numbers count notifications: setting the width and the overlay together announces each
    // changed member once.
    EXPECT_EQ(compact["changes"], (Json{{"effectivePaneOverlays", 1}, {"paneLayoutTier", 1}}));
    // Setting the same values a second time must announce nothing. The expected value is an empty
    // object, which does not equal null.
    EXPECT_EQ(compact["changesWhenRepeated"], Json::object());
    // A tier named outright wins over the width, so even 4000 stays at minimum.
    EXPECT_EQ(json({"appstate", "pane-tier", "--center-width", "4000", "--layout-tier", "minimum"})["paneLayoutTier"],
              "minimum");
}

TEST_F(AppStateSearchCommandTest, CapabilityRowsOfALibraryDatabaseAndARowsAction) {
    const fs::path folder = m_folder / "Clips";
    const fs::path link = m_folder / "Clips link";
    fs::create_directories(folder);
    fs::create_symlink(folder, link);
    const std::string database = (m_folder / "library.sqlite").string();
    // Resolves links anywhere in the path, the temporary folder's own included, so that the stored
    // path and the reported one compare equal. The folder has to exist by now, or canonical
    // throws.
    const std::string canonical = fs::canonical(folder).string();
    for (const char* capability : {"transcription", "future-scene-understanding"})
        json({"library", "set-capability", "--db", database, "--capability", capability, "--enabled", "true", "--path",
              canonical});
    // Asks by way of the link although the capabilities were stored under the real path, so the
    // rows come out enabled only if the tool resolves the link first.
    const Json out = json({"appstate", "capabilities", link.string(), "--library", database, "--toggle",
                           "future-scene-understanding"});
    EXPECT_EQ(out["folder"], canonical);
    ASSERT_EQ(out["rows"].size(), 3u);
    EXPECT_EQ(out["rows"][0]["id"], "transcription");
    EXPECT_EQ(out["rows"][0]["enabled"], true);
    EXPECT_EQ(out["rows"][2], (Json{{"id", "future-scene-understanding"},
                                    {"title", "Future Scene Understanding"},
                                    {"symbolName", "sparkles"},
                                    {"enabled", true},
                                    {"availability", "available"},
                                    {"action", "manageOnly"},
                                    {"canToggle", false}}));
    // A row that can only be managed is not switched by its action; it raises a request for the
    // settings and picks the panel to show.
    EXPECT_EQ(out["toggle"]["settingsPresentationRequest"], 1);
    EXPECT_EQ(out["toggle"]["selectedSettingsPanel"], "transcription");

    // Nothing was stored for this folder and it does not exist on disk. The future capability
    // therefore has no row, which leaves two.
    const Json other = json({"appstate", "capabilities", (m_folder / "Other").string(), "--library", database,
                             "--toggle", "transcription", "--no-visual-search"});
    ASSERT_EQ(other["rows"].size(), 2u);
    EXPECT_EQ(other["rows"][1]["canToggle"], false) << "no image embeddings";
    EXPECT_EQ(other["toggle"]["changes"]["pendingTranscriptionEnableDirectory"], 1)
        << "a folder that is off asks to confirm";
    // The action stops at the pending directory: no service is called yet.
    EXPECT_TRUE(other["toggle"]["calls"].empty());
}

TEST_F(AppStateSearchCommandTest, BadArgumentsFailWithAMessage) {
    // In turn: an unknown scope, a missing text, a width that is no number, an unknown tier, no
    // library given, and a library file that does not exist. Every entry needs at least three
    // words, since the failure text below prints the second and third.
    const std::vector<std::vector<std::string>> cases = {
        {"appstate", "search", "--scope", "everywhere", "--text", "x"},
        {"appstate", "search", "--scope", "folder"},
        {"appstate", "pane-tier", "--center-width", "wide"},
        {"appstate", "pane-tier", "--center-width", "900", "--layout-tier", "huge"},
        {"appstate", "capabilities", "/m/Clips"},
        {"appstate", "capabilities", "/m/Clips", "--library", (m_folder / "none.sqlite").string()},
    };
    for (const auto& args : cases) {
        const auto result = tool(args);
        EXPECT_NE(result.exitCode, 0) << args[1] << " " << args[2];
        // A crash would give a non-zero exit code too; the tool's own prefix shows that the
        // arguments were turned down with a message.
        EXPECT_NE(result.err.find("tovrin-dev: "), std::string::npos) << result.err;
    }
}

}  // namespace search_command_test
}  // namespace tovrin
