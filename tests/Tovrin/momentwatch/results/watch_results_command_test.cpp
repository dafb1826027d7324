// tovrin-dev watch results: a live-state fixture laid out, one Moment's
// texts, keys and drags, as scripts read them.
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tovrin {
namespace {

// Runs the tool on JSON files written to a scratch folder and checks the JSON it prints. m_dir
// must stay declared before m_env, because the HOME entry is built from it while the members are
// initialized.
class WatchResultsCommand : public ::testing::Test {
protected:
    test::TempFolder m_dir;
    test::ScopedEnvironment m_data{"XDG_DATA_HOME", std::nullopt};
    test::ScopedEnvironment m_config{"XDG_CONFIG_HOME", std::nullopt};
    std::map<std::string, std::string> m_env = {{"LC_ALL", "C.UTF-8"}, {"HOME", (m_dir / "home").string()}};

    test::ToolResult run(const std::vector<std::string>& args) const { return test::runTovrinDev(args, m_env, m_dir.path()); }
    std::string write(const std::string& name, const Json& value) const {
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before its path reaches the tool.
        std::ofstream(m_dir / name, std::ios::binary) << value.dump();
        return (m_dir / name).string();
    }

    // The directory is "/m" whatever the path says, so a caller with other paths has to replace or
    // erase that key.
    static Json moment(const std::string& path, double start, double end, int segment) {
        return {{"mediaPath", path},
                {"directoryPath", "/m"},
                {"interval", {{"startSeconds", start}, {"endSeconds", end}}},
                {"evidence",
                 {{{"mediaPath", path},
                   {"segmentIndex", segment},
                   {"interval", {{"startSeconds", start}, {"endSeconds", end}}},
                   {"summary", "budget talk"}}}}};
    }
    // a.mov with one Moment, b.mov with two, c.png (unreachable) with one.
    Json state() const {
        // The tests name Moments by their place in matches, which follows neither file nor time: 0
        // is b.mov from 30 to 40, 1 is a.mov, 2 is b.mov from 10 to 12 and 3 is c.png. Reordering
        // the list changes the meaning of the numbers passed as --id, --selected and --focused.
        return {{"definition",
                 {{"schemaVersion", 1},
                  {"id", "11111111-2222-3333-4444-555555555555"},
                  {"name", "Budget"},
                  {"scopes", {{{"canonicalDirectoryPath", "/m"}}}},
                  {"rule", {{"schemaVersion", 2}, {"grammarVersion", 1}, {"query", "budget"}}},
                  {"resultPolicy",
                   {{"schemaVersion", 1}, {"contextBeforeSeconds", 0}, {"contextAfterSeconds", 0}, {"mergeGapSeconds", 0}}},
                  {"createdAt", 10},
                  {"updatedAt", 20}}},
                {"matches", {moment("/m/b.mov", 30, 40, 3), moment("/m/a.mov", 5, 9, 1), moment("/m/b.mov", 10, 12, 2),
                             moment("/m/c.png", 0, 0, 4)}},
                {"summary", {{"rawSegmentCount", 5}, {"momentCount", 4}, {"fileCount", 3}}},
                {"coverage", {{"kind", "available"}}},
                {"freshness", {{"kind", "stale"}}},
                {"unreachableMediaPaths", {"/m/c.png"}},
                {"evaluatedRevision", 3},
                {"nextCursor", nullptr}};
    }
};

TEST_F(WatchResultsCommand, PresentLaysOutTheFixture) {
    // b.mov is collapsed while its Moment 0 is selected, so the checks below cover a selection
    // that is partly out of sight.
    const auto file = write("state.json", state());
    const auto out = run({"watch", "results", "present", "--state", file, "--collapsed", "/m/b.mov", "--selected", "0",
                          "--selected", "3"});
    ASSERT_EQ(out.exitCode, 0) << out.err;
    const Json j = Json::parse(out.out);
    EXPECT_EQ(j["contentState"], "results");
    EXPECT_EQ(j["header"]["presentation"]["accessibilityLabel"], "Moment Watch, Budget, 4 Moments, Stale");
    // The 5 comes from rawSegmentCount in the summary; the fixture's Moments carry only four
    // pieces of evidence between them.
    EXPECT_EQ(j["header"]["statusLine"], "4 Moments from 5 matches in 3 files \u00B7 1 active scopes");
    // a.mov's single Moment, b.mov's section, c.png's single Moment.
    EXPECT_EQ(j["sections"], Json::parse(R"([{"identity":"flow:/m/a.mov","header":null,"rows":[1]},
        {"identity":"/m/b.mov","header":"/m/b.mov","rows":[2,0]},{"identity":"flow:/m/c.png","header":null,"rows":[3]}])"));
    // Full row order is 1, 2, 0, 3. Collapsing b.mov takes out 2 and 0, although its section above
    // still lists both rows.
    EXPECT_EQ(j["orderedVisibleIDs"], Json::parse("[1,3]"));
    // Moment 0 still counts while its file is collapsed, so 0 and 3 make two.
    EXPECT_EQ(j["selectionBar"]["title"], "2 Moments selected");
    // The one range is b.mov's, 40 - 30 = 10 seconds. c.png, unreachable and running from 0 to 0,
    // adds neither a range nor time.
    EXPECT_EQ(j["selectionBar"]["detail"], "1 exact range \u00B7 00:10");
    EXPECT_EQ(j["selectionBar"]["full"][2]["help"], "Review 1 selected Moments, then merge them into one video");
    // Group 1 is b.mov with Moments 2 and 0. Only 0 is selected, hence the partial state below.
    EXPECT_EQ(j["sourceGroups"][1]["countText"], "2 Moments \u00B7 1 selected");
    EXPECT_EQ(j["sourceGroups"][1]["selectionState"], "partial");
    EXPECT_EQ(j["sourceGroups"][1]["expanded"], false);
    EXPECT_EQ(j["sourceGroups"][2]["actionHelp"], "Reconnect this source and refresh the Moment Watch before exporting");

    // No Moment in the fixture has a tag, so the search leaves nothing. That is a normal outcome
    // with exit code 0, told apart by its own content state.
    const auto none = run({"watch", "results", "present", "--state", file, "--search", "tag:x"});
    ASSERT_EQ(none.exitCode, 0) << none.err;
    EXPECT_EQ(Json::parse(none.out)["contentState"], "noSourceMatches");
}

TEST_F(WatchResultsCommand, InvalidFixturesFail) {
    Json broken = state();
    // Only the second match loses its range, so the reported path must lead to index 1, counted
    // from zero, and to the missing key.
    broken["matches"][1].erase("interval");
    const auto out = run({"watch", "results", "present", "--state", write("broken.json", broken)});
    EXPECT_EQ(out.exitCode, 1);
    EXPECT_EQ(Json::parse(out.out)["codingPath"], Json::parse(R"(["matches",1,"interval"])"));
    Json reversed = state();
    // Every key is present here, but the range ends at 2 after starting at 9, so the refusal
    // concerns the values and not the shape.
    reversed["matches"][0]["interval"] = {{"startSeconds", 9}, {"endSeconds", 2}};
    EXPECT_EQ(run({"watch", "results", "present", "--state", write("reversed.json", reversed)}).exitCode, 1);
    // The fixture is valid and has IDs 0 to 3, so 9 names no Moment.
    EXPECT_NE(run({"watch", "results", "moment", "--state", write("ok.json", state()), "--id", "9"}).exitCode, 0);
}

TEST_F(WatchResultsCommand, MomentKeysAndDrags) {
    const auto file = write("state.json", state());
    // Moment 3 is c.png, listed as unreachable: its texts and menu are still given, while opening
    // it is refused with a reason.
    const auto moment = run({"watch", "results", "moment", "--state", file, "--id", "3", "--selected", "3"});
    ASSERT_EQ(moment.exitCode, 0) << moment.err;
    const Json m = Json::parse(moment.out);
    EXPECT_EQ(m["timeSummary"], "Image");
    EXPECT_EQ(m["identifier"], "moment-watch.match.4");
    EXPECT_EQ(m["openRefusal"], "The source media is unavailable. Reconnect its volume and refresh this Moment Watch.");
    EXPECT_EQ(m["menu"].size(), 3u);

    // With nothing collapsed the rows run 1, 2, 0, 3. From 1, Down focuses 2, Shift+Down extends
    // the selection from 2 to 0, Ctrl+Down is passed on without moving, and Return therefore opens
    // 0.
    const auto keys = run({"watch", "results", "keys", "--state", file, "--keys", "Down,Shift+Down,Ctrl+Down,Return",
                           "--focused", "1"});
    ASSERT_EQ(keys.exitCode, 0) << keys.err;
    const Json k = Json::parse(keys.out);
    ASSERT_EQ(k.size(), 4u);
    EXPECT_EQ(k[0]["focus"], 2);
    EXPECT_EQ(k[1]["call"], "extend");
    // The IDs are printed in number order, not in row order, where 2 stands before 0.
    EXPECT_EQ(k[1]["selection"], Json::parse("[0,2]"));
    EXPECT_EQ(k[2]["result"], "pass");
    EXPECT_EQ(k[3]["opened"], 0);

    // Four rows, each 40 high, fill the viewport of 160 exactly, and r3 is selected before the
    // drag starts.
    const auto rows = write("rows.json", Json::parse(R"({"order":["r0","r1","r2","r3"],
        "frames":{"r0":[0,0,200,40],"r1":[0,40,200,40],"r2":[0,80,200,40],"r3":[0,120,200,40]},
        "viewportHeight":160,"selected":["r3"]})"));
    const auto events = write("events.json", Json::parse(R"([{"start":[10,50],"pointer":[10,100]},
        {"start":[10,50],"pointer":[10,-10]},{"end":true}])"));
    const auto drag = run({"watch", "results", "drag", "--rows", rows, "--events", events, "--ctrl"});
    ASSERT_EQ(drag.exitCode, 0) << drag.err;
    const Json d = Json::parse(drag.out);
    // Dragging from y 50 to 100 touches r1 (40 to 80) and r2 (80 to 120). With --ctrl the earlier
    // selection of r3 is kept.
    EXPECT_EQ(d[0]["selection"], Json::parse(R"(["r1","r2","r3"])"));
    // The pointer at y -10 is above the viewport, so the list is asked to scroll to r0.
    EXPECT_EQ(d[1]["scrollTo"], "r0");
    // The range now covers r0 and r1, and r2 drops out again: each event is worked out from the
    // selection before the drag and not added to the last result.
    EXPECT_EQ(d[1]["selection"], Json::parse(R"(["r0","r1","r3"])"));
    EXPECT_EQ(d[2]["focusesResults"], true);
}

TEST_F(WatchResultsCommand, TheGalleryPlaysAVideoMomentFromItsStartAndPausesAtItsEnd) {
    // A testsrc video with a tone, an image and an audio file, made here.
    const auto media = m_dir / "media";
    std::filesystem::create_directories(media);
    // The lambda returns nothing because ASSERT_EQ can only be used in a function that returns
    // void.
    auto ffmpeg = [](const std::string& args) {
        const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y " + args;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    };
    // Five seconds are enough for both video Moments, the later of which ends at 3.5.
    ffmpeg("-f lavfi -i testsrc=size=320x180:rate=25:duration=5 -f lavfi -i sine=frequency=440:duration=5 -c:v libx264 "
           "-pix_fmt yuv420p -c:a aac -shortest " + test::shellQuote((media / "tone.mov").string()));
    ffmpeg("-f lavfi -i testsrc=size=320x180 -frames:v 1 " + test::shellQuote((media / "still.png").string()));
    ffmpeg("-f lavfi -i sine=frequency=220:duration=3 " + test::shellQuote((media / "voice.wav").string()));
    Json fixture = state();
    // The paths are bare names, which the tool resolves against --media-root. The "/m" that
    // moment() writes would not fit them and is erased below.
    fixture["matches"] = {moment("tone.mov", 1.0, 2.0, 1), moment("tone.mov", 3.0, 3.5, 2), moment("still.png", 0, 0, 3),
                          moment("voice.wav", 0.5, 1.5, 4)};
    for (Json& match : fixture["matches"]) match.erase("directoryPath");
    fixture["unreachableMediaPaths"] = Json::array();
    // The options after --media-root act as a script and run in the order given. Seven actions
    // yield eight steps, since step 0 is the state before the first: step 1 is the focus on 0, 2
    // the click, 3 the wait, 4 and 5 the focus on 3 and 1, 6 and 7 the searches.
    const auto out = run({"watch", "results", "gallery", "--state", write("gallery.json", fixture), "--media-root",
                          media.string(), "--focus", "0", "--click-media", "--wait-end", "--focus", "3", "--focus", "1",
                          "--search", "still", "--search", ""});
    ASSERT_EQ(out.exitCode, 0) << out.err;
    const Json steps = Json::parse(out.out);
    ASSERT_EQ(steps.size(), 8u) << steps.dump(1);
    // Made for the focused video, paused at its start.
    EXPECT_EQ(steps[1]["player"], true);
    EXPECT_EQ(steps[1]["moment"], 0);
    EXPECT_EQ(steps[1]["source"], (media / "tone.mov").string());
    EXPECT_EQ(steps[1]["context"], "moment-watch-gallery");
    EXPECT_EQ(steps[1]["state"], "paused");
    // The Moment starts at 1.0 seconds, so 1000 ms, with 150 ms allowed because a seek need not
    // land exactly.
    EXPECT_NEAR(steps[1]["positionMs"].get<double>(), 1000, 150) << steps[1].dump();
    EXPECT_EQ(steps[1]["shows"], "player");
    EXPECT_EQ(steps[2]["state"], "playing");
    // The Moment's end pauses it, whatever the backend's report interval.
    EXPECT_EQ(steps[3]["state"], "paused");
    EXPECT_EQ(steps[3]["endMs"], 2000);
    // The end is 2.0 seconds, so the accepted stop lies between 1850 and 2300 ms. The file itself
    // runs on to 5 seconds, so playing to the end of the file would fail here.
    EXPECT_GE(steps[3]["finalPositionMs"].get<double>(), 2000 - 150) << steps[3].dump();
    EXPECT_LE(steps[3]["finalPositionMs"].get<double>(), 2000 + 300) << steps[3].dump();
    EXPECT_EQ(steps[3]["failed"], false);
    // Audio gets no player; the other video of the file its own.
    EXPECT_EQ(steps[4]["player"], false);
    EXPECT_EQ(steps[4]["shows"], "still");
    // Moment 1 shares tone.mov with Moment 0, so it is the start at 3000 ms that shows the player
    // moved to the new Moment.
    EXPECT_EQ(steps[5]["moment"], 1);
    EXPECT_NEAR(steps[5]["positionMs"].get<double>(), 3000, 150) << steps[5].dump();
    // A search that hides the focused video previews the image, without a player.
    EXPECT_EQ(steps[6]["previewed"], 2);
    EXPECT_EQ(steps[6]["player"], false);
    // Clearing the search brings back Moment 1, so its focus outlived the search that hid it.
    EXPECT_EQ(steps[7]["previewed"], 1);
    EXPECT_EQ(steps[7]["moment"], 1);
}

}  // namespace
}  // namespace tovrin
