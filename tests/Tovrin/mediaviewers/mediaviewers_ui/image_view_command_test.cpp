// The image viewer's commands through the built tovrin-dev.
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

using json = nlohmann::json;

// Every check goes through the tool's exit code and the JSON it prints, and no viewer class is
// called from here. GoogleTest builds a new fixture for each test.
class ImageViewCommandTest : public ::testing::Test {
protected:
    // Qt's offscreen platform lets the tool start on a machine without a display.
    test::ToolResult run(const std::vector<std::string>& args) {
        return test::runTovrinDev(args, {{"QT_QPA_PLATFORM", "offscreen"}}, folder.path());
    }
    // The stream is a temporary, so it is flushed and closed at the end of its statement. The tool
    // therefore finds the whole text when it is given the returned path.
    std::string file(const std::string& name, const std::string& text) {
        const auto path = folder / name;
        std::ofstream(path) << text;
        return path.string();
    }
    test::TempFolder folder;
};

TEST_F(ImageViewCommandTest, GeometryPrintsTheFramesAndRefusesBadInput) {
    auto result = run({"image", "view-geometry", "--size", "800", "600", "--occlusion", "120", "-5", "--pixel-size",
                       "300", "400", "--zoom", "2", "--rotation", "90"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto out = json::parse(result.out);
    // The 120 of occlusion comes off the width, 800 - 120 = 680, while the -5 counts as 0. The
    // height loses 47, 600 - 47 = 553. The viewport is then 32 smaller each way, 648 by 521.
    EXPECT_EQ(out["available"], (json{{"width", 680}, {"height", 553}}));
    EXPECT_EQ(out["viewport"], (json{{"width", 648}, {"height", 521}}));
    // A quarter turn swaps the displayed size, not the picture's frame.
    EXPECT_EQ(out["displayed"], (json{{"width", 800}, {"height", 600}}));
    // 300 by 400 at zoom 2 gives a frame of 600 by 800, which the turn displays as 800 by 600. The
    // content adds 32 each way, giving 832 by 632.
    EXPECT_EQ(out["imageFrame"], (json{{"width", 600}, {"height", 800}}));
    EXPECT_EQ(out["contentFrame"], (json{{"width", 832}, {"height", 632}}));

    result = run({"image", "view-geometry", "--size", "10", "10", "--pixel-size", "none", "--immersive"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    out = json::parse(result.out);
    // 10 - 32 would be negative, so the viewport stops at zero. Without a picture the displayed
    // size is 320 by 240.
    EXPECT_EQ(out["viewport"], (json{{"width", 0}, {"height", 0}}));
    EXPECT_EQ(out["displayed"], (json{{"width", 320}, {"height", 240}}));

    // In order: a size with one number, a picture of zero width, a rotation that is no quarter
    // turn, a zoom that is not a number, and no pixel size at all.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"image", "view-geometry", "--size", "800", "--pixel-size", "none"},
          {"image", "view-geometry", "--size", "800", "600", "--pixel-size", "0", "10"},
          {"image", "view-geometry", "--size", "800", "600", "--pixel-size", "none", "--rotation", "45"},
          {"image", "view-geometry", "--size", "800", "600", "--pixel-size", "none", "--zoom", "nan"},
          {"image", "view-geometry", "--size", "800", "600"}}) {
        SCOPED_TRACE(bad.back());
        EXPECT_NE(run(bad).exitCode, 0);
    }
}

TEST_F(ImageViewCommandTest, KeysReportConsumedOrPassedAndTheCalls) {
    // Ten lines give nine steps because "immersive yes" sets the mode and reports none. From the
    // second "up" on, a step's index is therefore two less than its line's place in the script,
    // counted from one.
    const auto script = file("keys.txt", "r\nr shift\nup\nimmersive yes\nup\ntab\n= ctrl\ndelete\ndelete shift\nf\n");
    auto result = run({"image", "keys", "--script", script});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto steps = json::parse(result.out);
    ASSERT_EQ(steps.size(), 9u);
    // A step without calls yields a null value, which fails the comparison instead of indexing an
    // empty array.
    const auto call = [&](int i) { return steps[i]["calls"].empty() ? json() : steps[i]["calls"][0]; };
    EXPECT_EQ(call(0), (json{{"call", "rotate"}, {"degrees", 90}}));
    EXPECT_EQ(call(1), (json{{"call", "rotate"}, {"degrees", -90}}));
    // The same key is passed on here and zooms in at step 3, because play mode was switched on in
    // between.
    EXPECT_EQ(steps[2]["event"], "passed");
    EXPECT_EQ(call(3), (json{{"call", "zoomIn"}}));
    EXPECT_EQ(call(4), (json{{"call", "setPinned"}, {"reason", "focus"}}));
    EXPECT_EQ(steps[5]["event"], "passed");
    EXPECT_EQ(call(6), (json{{"call", "requestMoveToTrash"}, {"source", "imageViewer"}}));
    EXPECT_EQ(steps[7]["event"], "passed");
    EXPECT_EQ(steps[8]["immersive"], "no");

    EXPECT_NE(run({"image", "keys", "--script", file("bad.txt", "r hyper\n")}).exitCode, 0);
    EXPECT_NE(run({"image", "keys", "--script", (folder / "missing.txt").string()}).exitCode, 0);
}

TEST_F(ImageViewCommandTest, ToolbarReportsTheVariantAndEveryControl) {
    const auto state = file("state.json", R"({"hasImage": false, "zoomScale": 1.239, "fitScale": 0.1})");
    auto result = run({"image", "toolbar", "--width", "300", "--state", state});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto out = json::parse(result.out);
    EXPECT_EQ(out["variant"], "compact");
    // The expectations inside the loop run only on a matching control, so without this flag a
    // missing menu would go unnoticed. The two flags further down do the same for the slider and
    // Zoom Out.
    bool sawMenu = false;
    for (const auto& control : out["controls"]) {
        if (control.value("identifier", "") != "viewer.more-actions") continue;
        sawMenu = true;
        EXPECT_EQ(control["help"], "More actions");
        for (const auto& item : control["items"])
            if (item["title"] == "Rotate Left" || item["title"] == "Reset Rotation") { EXPECT_FALSE(item["enabled"]); }
    }
    EXPECT_TRUE(sawMenu);

    result = run({"image", "toolbar", "--width", "900", "--state", state});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    out = json::parse(result.out);
    EXPECT_EQ(out["variant"], "medium-slider");
    bool sawSlider = false, sawZoomOut = false;
    for (const auto& control : out["controls"]) {
        if (control["kind"] == "slider") {
            sawSlider = true;
            EXPECT_DOUBLE_EQ(control["minimum"].get<double>(), 0.05);
            EXPECT_DOUBLE_EQ(control["maximum"].get<double>(), 8);
        }
        if (control.value("name", "") == "Zoom Out") {
            sawZoomOut = true;
            EXPECT_EQ(control["help"], "Zoom Out (Ctrl+- or -)");
        }
        if (control.value("name", "") == "Enter Play Mode") {
            EXPECT_FALSE(control["enabled"]);
            EXPECT_EQ(control["help"], "Enter Play Mode (F)");
        }
    }
    EXPECT_TRUE(sawSlider);
    EXPECT_TRUE(sawZoomOut);

    // Refused in turn: a width of zero, a state value of the wrong type, and JSON that ends too
    // early.
    EXPECT_NE(run({"image", "toolbar", "--width", "0", "--state", state}).exitCode, 0);
    EXPECT_NE(run({"image", "toolbar", "--width", "900", "--state", file("bad.json", R"({"hasImage": 3})")}).exitCode, 0);
    EXPECT_NE(run({"image", "toolbar", "--width", "900", "--state", file("broken.json", "{")}).exitCode, 0);
}

}  // namespace
}  // namespace tovrin
