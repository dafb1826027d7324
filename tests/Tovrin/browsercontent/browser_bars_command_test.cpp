// tovrin-dev browser selection-bar and tag-bar through the built tool: a
// fixture's texts and flags, an action's recorded calls, Escape after
// Escape, malformed files refused, and the bars' views drawn.
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <QImage>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using Json = nlohmann::json;

class BrowserBarsCommand : public ::testing::Test {
protected:
    std::string write(const char* name, const std::string& text) {
        const auto path = m_scratch.path() / name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the tool is started on it.
        std::ofstream(path) << text;
        return path.string();
    }
    // The offscreen platform lets the tool's Qt part run without a display.
    tovrin::test::ToolResult run(const std::vector<std::string>& arguments) {
        return tovrin::test::runTovrinDev(arguments, {{"QT_QPA_PLATFORM", "offscreen"}}, m_scratch.path());
    }
    tovrin::test::TempFolder m_scratch;
};

TEST_F(BrowserBarsCommand, SelectionBarPrintsItsControlsAndRecordsAnAltMerge) {
    // 2,400,000 and 4,096 bytes add up to 2,404,096, which reads 2.4 MB in decimal units. The one
    // folder is enough to refuse the merge and to change the trash help.
    const std::string mixed = write("mixed.json", R"({"selected": [
        {"id": "/m/H/Ferry.mp4", "mediaKind": "video", "fileSize": 2400000},
        {"id": "/m/H/Day", "isDirectory": true, "fileSize": 4096}], "focused": "/m/H/Ferry.mp4"})");
    auto result = run({"browser", "selection-bar", "--state", mixed});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Json out = Json::parse(result.out);
    EXPECT_EQ(out["title"], "2 items selected");
    EXPECT_EQ(out["detail"], "1 file \u00B7 1 folder \u00B7 2.4 MB");
    EXPECT_EQ(out["merge"]["button"]["enabled"], false);
    EXPECT_EQ(out["merge"]["rejection"], "Select files only; folders cannot be merged.");
    EXPECT_EQ(out["trash"]["help"], "Show folders in the file manager to delete them there");

    // A refused merge still runs when asked, as a stale click would: the refusal becomes the error.
    result = run({"browser", "selection-bar", "--state", mixed, "--action", "merge"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    out = Json::parse(result.out);
    // The exit code stays 0 for a refused merge; the refusal shows only in the printed state.
    EXPECT_EQ(out["lastErrorMessage"], "Select files only; folders cannot be merged.");

    const std::string videos = write("videos.json", R"({"selected": [
        {"id": "/m/H/Ferry.mp4", "mediaKind": "video"}, {"id": "/m/H/Quay.mp4", "mediaKind": "video"}]})");
    result = run({"browser", "selection-bar", "--state", videos, "--action", "merge", "--alt"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    out = Json::parse(result.out);
    // Asserted before indexing, because operator[] on this non-const array would create a missing
    // element instead of failing.
    ASSERT_EQ(out["calls"].size(), 1u);
    EXPECT_EQ(out["calls"][0]["call"], "prepareMerge");
    EXPECT_EQ(out["calls"][0]["forceAsk"], true);
    // A missing key reads as null here too, so this holds whether the tool prints null or leaves
    // the message out.
    EXPECT_TRUE(out["lastErrorMessage"].is_null());
}

TEST_F(BrowserBarsCommand, TagBarPrintsChipsAndEachEscape) {
    const std::string tags = write("tags.json", R"({"tags": [{"name": "Road Trip"}], "filteredCount": 1,
        "canShowTaggedMoments": true, "selectedItemCount": 2})");
    const auto result = run({"browser", "tag-bar", "--state", tags});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json out = Json::parse(result.out);
    EXPECT_EQ(out["summary"], "Showing files tagged");
    EXPECT_EQ(out["fileCount"], "1 file");
    EXPECT_EQ(out["picker"]["selected"], "Files");
    EXPECT_EQ(out["chips"][0]["identifier"], "browser.tagFilter.road trip");
    // Each Escape acts on the state the one before it left: the two selected items are cleared
    // first, then the one tag, and the third press finds nothing to do and is passed on.
    EXPECT_EQ(out["escape"], Json({"clearItemSelection", "clearFilter", "passThrough"}));
}

TEST_F(BrowserBarsCommand, MalformedFilesAndUnknownActionsAreRefused) {
    // Each file goes wrong in its own way: JSON cut short, a misspelt key, an unknown media kind,
    // a focused item not among the selected, a tag id that is no UUID, a negative count. ok.json
    // goes with an action name that does not exist. The tool must fail with a message for each of
    // them, not fall back to defaults.
    const std::vector<std::vector<std::string>> refused = {
        {"browser", "selection-bar", "--state", write("cut.json", R"({"selected": [)")},
        {"browser", "selection-bar", "--state", write("typo.json", R"({"selectd": []})")},
        {"browser", "selection-bar", "--state", write("kind.json", R"({"selected": [{"id": "/a", "mediaKind": "song"}]})")},
        {"browser", "selection-bar", "--state", write("focus.json", R"({"selected": [], "focused": "/nowhere"})")},
        {"browser", "selection-bar", "--state", write("ok.json", R"({})"), "--action", "explode"},
        {"browser", "tag-bar", "--state", write("tag.json", R"({"tags": [{"id": "not-a-uuid", "name": "A"}]})")},
        {"browser", "tag-bar", "--state", write("count.json", R"({"filteredCount": -1})")},
    };
    for (const auto& arguments : refused) {
        const auto result = run(arguments);
        // Index 3 is the state file's path, which names the failing case.
        EXPECT_NE(result.exitCode, 0) << arguments[3];
        EXPECT_FALSE(result.err.empty()) << arguments[3];
    }
}

TEST_F(BrowserBarsCommand, TheBarsViewsAreDrawn) {
    for (const char* widget : {"browser.selection-bar.files", "browser.selection-bar.folders",
                               "browser.selection-bar.preparing", "browser.tag-bar.files", "browser.tag-bar.moments"}) {
        SCOPED_TRACE(widget);
        const std::string out = (m_scratch.path() / (std::string(widget) + ".png")).string();
        const auto result = run({"ui", "shot", "--widget", widget, "--out", out});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // QImage is null when the file is missing or cannot be decoded, so this proves that a
        // picture was written, not what it shows.
        EXPECT_FALSE(QImage(QString::fromStdString(out)).isNull());
    }
}

}  // namespace
