// tovrin-dev browser merge and affects, through the built tool.
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>

using namespace tovrin;
using Json = nlohmann::json;

// Covers one merge in which a renamed file and a vanished file must be told apart from the same
// input.
TEST(BrowserCommand, MergeReportsRenameAndRemoval) {
    test::TempFolder scratch;
    // The fresh entry for /m/b.mov carries no identifier itself; the revisions map supplies
    // identifier 7 and size 10, the pair the current /m/a.mov already has, so the two are matched
    // as a rename. /m/gone.txt has no counterpart in fresh and is not protected, so it counts as
    // removed.
    const Json input = {
        {"current",
         {{{"id", "/m/a.mov"}, {"mediaKind", "video"}, {"fileIdentifier", 7}, {"fileSize", 10},
           {"durationSeconds", 3.5}, {"metadataState", "enriched"}, {"hasTranscript", true}},
          {{"id", "/m/gone.txt"}, {"mediaKind", "document"}, {"metadataState", "enriched"}}}},
        {"fresh", {{{"id", "/m/b.mov"}, {"mediaKind", "video"}}}},
        {"revisions", {{"/m/b.mov", {{"identifier", 7}, {"size", 10}}}}},
        {"protected", Json::array()}};
    const auto run = test::runTovrinDev({"browser", "merge"}, {}, scratch.path(), input.dump());
    // Stops here on failure, with the tool's error text, because parsing output that is not JSON
    // would throw and hide the cause.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Json out = Json::parse(run.out);
    // The double braces build an object, {"/m/a.mov": "/m/b.mov"}, from old path to new. The extra
    // parentheses keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(out["renamed"], (Json{{"/m/a.mov", "/m/b.mov"}}));
    EXPECT_EQ(out["removed"], Json::array({"/m/gone.txt"}));
    EXPECT_EQ(out["added"], Json::array());
    // The duration and the transcript flag appear only in the current entry, so finding them here
    // shows that a renamed row keeps what was already known. The same carry-over leaves nothing to
    // enrich below.
    EXPECT_EQ(out["items"][0]["durationSeconds"], 3.5);
    EXPECT_EQ(out["items"][0]["hasTranscript"], true);
    EXPECT_EQ(out["needsEnrichment"], Json::array());
}

// Under LC_ALL=C.UTF-8 (Debian's default) the merged listing still takes the
// file manager's order: digits by value, case folded.
TEST(BrowserCommand, MergeOrdersNamesAsTheFileManagerUnderTheCLocale) {
    test::TempFolder scratch;
    Json fresh = Json::array();
    // These arrive in neither byte order nor the expected order, so a merge that kept the input
    // order would fail.
    for (const char* name : {"file 10.mov", "Zeta.mov", "file 2.mov", "alpha.mov"})
        fresh.push_back({{"id", std::string("/m/") + name}, {"mediaKind", "video"}});
    // /m/open.mov is absent from fresh, and being protected keeps it in the merged listing instead
    // of among the removed.
    const Json input = {{"current", {{{"id", "/m/open.mov"}, {"mediaKind", "video"}, {"metadataState", "enriched"}}}},
                        {"fresh", fresh},
                        {"revisions", Json::object()},
                        {"protected", Json::array({"/m/open.mov"})}};
    // LC_ALL overrides LANG, so this run uses the C locale whatever the machine running the test
    // is set to.
    const auto run = test::runTovrinDev({"browser", "merge"}, {{"LC_ALL", "C.UTF-8"}, {"LANG", "C.UTF-8"}},
                                        scratch.path(), input.dump());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Json out = Json::parse(run.out);
    Json ids = Json::array();
    for (const auto& item : out["items"]) ids.push_back(item["id"]);
    // A plain byte comparison would put Zeta.mov first, as capitals sort before small letters, and
    // file 10 before file 2, as '1' is less than '2'.
    EXPECT_EQ(ids, Json::array({"/m/alpha.mov", "/m/file 2.mov", "/m/file 10.mov", "/m/open.mov", "/m/Zeta.mov"}));
}

TEST(BrowserCommand, AffectsAndBadInput) {
    test::TempFolder scratch;
    // Both paths lie directly in /m, yet neither a dot file nor a transcript's JSON file counts as
    // a change to the listing.
    const auto hidden = test::runTovrinDev({"browser", "affects", "--folder", "/m"}, {}, scratch.path(),
                                           R"({"changedPaths": ["/m/.x", "/m/a.mov.transcript.json"]})");
    ASSERT_EQ(hidden.exitCode, 0) << hidden.err;
    EXPECT_EQ(Json::parse(hidden.out), (Json{{"affects", false}}));
    // No changed path is given at all: a recovery reason is enough by itself to make the folder
    // affected.
    const auto recovery = test::runTovrinDev({"browser", "affects", "--folder", "/m"}, {}, scratch.path(),
                                             R"({"recoveryReasons": ["rootChanged"]})");
    EXPECT_EQ(Json::parse(recovery.out), (Json{{"affects", true}}));
    // The item has no id, and the message has to name that member so that the caller can find the
    // mistake.
    const auto bad = test::runTovrinDev({"browser", "merge"}, {}, scratch.path(), R"({"current": [{"x": 1}]})");
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_NE(bad.err.find("id"), std::string::npos);
}

TEST(BrowserCommand, FavoritesAndVolumeKey) {
    test::TempFolder home;
    // Both variables point into the temporary folder, so the result does not depend on the account
    // or folder settings of whoever runs the test.
    const auto favourites = test::runTovrinDev({"files", "favorites"},
                                               {{"HOME", home.path().string()},
                                                {"XDG_CONFIG_HOME", (home.path() / ".config").string()}},
                                               home.path());
    ASSERT_EQ(favourites.exitCode, 0) << favourites.err;
    const Json list = Json::parse(favourites.out);
    // Must hold before the indexing below, because reading past the end of a const JSON array is
    // undefined.
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0]["url"], home.path().string());
    EXPECT_EQ(list[5]["iconName"], "music.note");
    // The root folder is its own volume key, which makes the expected value the same on every
    // machine.
    const auto key = test::runTovrinDev({"files", "volume-key", "/"}, {}, home.path());
    ASSERT_EQ(key.exitCode, 0) << key.err;
    EXPECT_EQ(Json::parse(key.out)["volumeKey"], "/");
}

// browser column: what a snapshot shows, an action's changed members, and a
// malformed snapshot or unknown action refused with a message.
TEST(BrowserCommand, ColumnPrintsTheShownStateAndRefusesMalformedFiles) {
    test::TempFolder scratch;
    // Writes one state file and returns its path as text. The stream is a temporary, so it is
    // closed and flushed before the path is returned and the tool can read the whole file.
    const auto write = [&](const char* name, const std::string& text) {
        const auto path = scratch.path() / name;
        std::ofstream(path) << text;
        return path.string();
    };
    const std::string listing = write("listing.json", R"({"filteredItems": ["/m/a.mov", "/m/b.mov"], "lastErrorMessage": "x"})");
    auto run = test::runTovrinDev({"browser", "column", "--state", listing}, {}, scratch.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Json out = Json::parse(run.out);
    EXPECT_EQ(out["content"], "table");
    // The pill comes from lastErrorMessage in the snapshot; the listing is still shown as a table
    // beside it.
    EXPECT_EQ(out["pill"]["identifier"], "browser.action-error");
    EXPECT_EQ(out["selectAllClaimed"], true);

    // Each run reads the snapshot file again, so this action starts from the same state as the run
    // above. Select-all takes both paths, and the first of them becomes the single selected item.
    run = test::runTovrinDev({"browser", "column", "--state", listing, "--action", "select-all"}, {}, scratch.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    out = Json::parse(run.out);
    EXPECT_EQ(out["changed"]["selectedItemIDs"], Json::array({"/m/a.mov", "/m/b.mov"}));
    EXPECT_EQ(out["changed"]["selectedItemID"], "/m/a.mov");

    // One bad input in each row: JSON cut off before its closing brace, a member name the snapshot
    // does not have, and a good file with an unknown action. A misspelt member is refused and not
    // silently ignored.
    for (const auto& [file, action] : std::vector<std::pair<std::string, std::string>>{
             {write("bad.json", "{\"isLoadingFolder\": 1"), ""},
             {write("typo.json", R"({"serachText": "x"})"), ""},
             {listing, "launch"}}) {
        std::vector<std::string> arguments{"browser", "column", "--state", file};
        // Rows with an empty action leave the option out, so their failure can come only from the
        // file.
        if (!action.empty()) arguments.insert(arguments.end(), {"--action", action});
        run = test::runTovrinDev(arguments, {}, scratch.path());
        EXPECT_NE(run.exitCode, 0) << file;
        EXPECT_FALSE(run.err.empty()) << file;
    }
}

// browser menus: the five models, a choice's changed members and the
// preference keys the state wrote (none for a visual ordering), and a
// malformed snapshot, unknown menu or unknown item refused.
TEST(BrowserCommand, MenusPrintModelsAndTheWritesOfAChoice) {
    test::TempFolder scratch;
    const auto write = [&](const char* name, const std::string& text) {
        const auto path = scratch.path() / name;
        std::ofstream(path) << text;
        return path.string();
    };
    // A completed visual search over images, with a folder open. The sort menu and the
    // folder-intelligence menu both depend on this state.
    const std::string visual = write("visual.json", R"({"searchScope": "images", "visualSearchCompletedQuery": true, "currentFolder": "/m/Clips"})");
    auto run = test::runTovrinDev({"browser", "menus", "--state", visual}, {}, scratch.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Json out = Json::parse(run.out);
    // The snapshot names no ordering, so the help shows what a visual search uses by default. The
    // escape is the middle dot.
    EXPECT_EQ(out["menus"]["sort"]["help"], "Sort (Similarity \u00B7 Most Similar First)");
    EXPECT_EQ(out["menus"]["folder-intelligence"]["enabled"], true);

    struct Case {
        const char* menu;
        const char* item;
        Json changed;
        // An expected empty list is written as Json::array(), since an empty pair of braces would
        // give JSON null, which does not equal [].
        Json preferences;
    };
    // Sorting by name during a visual search changes the state but writes no preference, whereas a
    // media filter writes its key. Transcription does not switch anything on here: it records the
    // open folder, /m/Clips, as pending.
    const Case cases[] = {
        {"sort", "Name", {{"visualSearchResultSort", "name"}}, Json::array()},
        {"compact-filter", "Videos", {{"mediaFilters", {"videos"}}}, {"preferences.mediaFilters"}},
        {"folder-intelligence", "Transcription", {{"pendingTranscriptionEnableDirectory", "/m/Clips"}}, Json::array()},
    };
    // Every choice is applied to the unchanged visual.json, so no case sees the effect of an
    // earlier one.
    for (const Case& c : cases) {
        run = test::runTovrinDev({"browser", "menus", "--state", visual, "--choose", c.menu, c.item}, {}, scratch.path());
        ASSERT_EQ(run.exitCode, 0) << c.item << ": " << run.err;
        out = Json::parse(run.out);
        EXPECT_EQ(out["changed"], c.changed) << c.item;
        EXPECT_EQ(out["preferencesWritten"], c.preferences) << c.item;
    }

    // The first two rows fail on the file alone, with no choice passed. The last two use the good
    // snapshot, so only the menu and item pair can be refused.
    for (const auto& [file, choice] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {write("bad.json", "{\"sortReversed\": tru"), {}},
             {write("typo.json", R"({"browserSrot": "name"})"), {}},
             {visual, {"sort", "Tags"}},  // the visual orderings have no Tags
             {visual, {"view", "Name"}}}) {
        std::vector<std::string> arguments{"browser", "menus", "--state", file};
        if (!choice.empty()) arguments.insert(arguments.end(), {"--choose", choice[0], choice[1]});
        run = test::runTovrinDev(arguments, {}, scratch.path());
        EXPECT_NE(run.exitCode, 0) << file;
        EXPECT_FALSE(run.err.empty()) << file;
    }
}

// tovrin-dev browser table over a real folder: a click, a Shift+arrow and a
// drop on the folder row, step by step; a bad script or folder refused.
TEST(BrowserCommand, TableRunsAScriptAgainstTheHostAndRefusesBadInput) {
    test::TempFolder scratch;
    const auto folder = scratch.path() / "Clips";
    // Creates Clips along the way, as the parent of Sub.
    std::filesystem::create_directories(folder / "Sub");
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(folder / name) << name;
    // Lies beside Clips and not inside it, so the drop brings in a file from outside the listed
    // folder.
    std::ofstream(scratch.path() / "in.txt") << "x";
    const auto script = scratch.path() / "script.json";
    // Three steps, each an object whose action name is a key: click a.txt, press Shift+Down, then
    // drop in.txt on the Sub row.
    std::ofstream(script) << Json::array({{{"click", "a.txt"}},
                                          {{"key", "down"}, {"modifiers", {"shift"}}},
                                          {{"drop", "Sub"}, {"files", {(scratch.path() / "in.txt").string()}}}})
                                 .dump();
    auto run = test::runTovrinDev({"browser", "table", "--folder", folder.string(), "--script", script.string()}, {},
                                  scratch.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Json out = Json::parse(run.out);
    // One entry more than the script has steps, so steps[1] is the click, steps[2] the key press
    // and steps[3] the drop.
    ASSERT_EQ(out["steps"].size(), 4u);
    EXPECT_EQ(out["steps"][1]["stateSelected"], Json::array({"a.txt"}));
    // Shift+Down extends the selection from a.txt to b.txt. The view and the state are compared as
    // well, since each reports its own selection and they must agree.
    EXPECT_EQ(out["steps"][2]["stateSelected"], Json::array({"a.txt", "b.txt"}));
    EXPECT_EQ(out["steps"][2]["viewSelected"], out["steps"][2]["stateSelected"]);
    // Counted from 0, row 2 is b.txt when Sub takes row 0 and a.txt row 1.
    EXPECT_EQ(out["steps"][2]["currentRow"], 2);
    EXPECT_EQ(out["steps"][2]["reset"], false);
    const Json& dropCalls = out["steps"][3]["calls"];
    // Calling back() on an empty array is undefined, so the test stops here if the drop reached
    // nothing.
    ASSERT_FALSE(dropCalls.empty());
    EXPECT_EQ(dropCalls.back()["call"], "transferDroppedItems");

    std::ofstream(scratch.path() / "bad.json") << R"([{"jump": 1}])";
    // The first run pairs a good folder with an unknown step, the second a missing folder with the
    // good script, so each has a single cause of failure.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"browser", "table", "--folder", folder.string(), "--script", (scratch.path() / "bad.json").string()},
             {"browser", "table", "--folder", (folder / "missing").string(), "--script", script.string()}}) {
        run = test::runTovrinDev(arguments, {}, scratch.path());
        EXPECT_NE(run.exitCode, 0);
        EXPECT_FALSE(run.err.empty());
    }
}
