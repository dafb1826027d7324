// The tovrin-dev merge rendering commands, run as built.
#include "tests/Tovrin/mergerender/merge_render_fixtures.h"
#include "tests/Tovrin/mergerender/still_image_fixtures.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin::test {
namespace {

class CompositionRenderCommandTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new TempFolder;
        makePatternClip(*s_folder, "a.mp4", {1, 30, 1.5, 440, 48000, 0});
        makePatternClip(*s_folder, "b.mp4", {2, 30, 1.5, 620, 48000, 0});
        writeJpeg(*s_folder / "portrait.jpg", quadrantImage(40, 30), 6);
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    static std::string media(const std::string& name) { return (*s_folder / name).string(); }

    ToolResult run(const std::vector<std::string>& args) { return runTovrinDev(args, {}, folder.path()); }
    std::string out(const std::string& name) const { return (folder / name).string(); }

    TempFolder folder;
    static TempFolder* s_folder;
};
TempFolder* CompositionRenderCommandTest::s_folder = nullptr;

TEST_F(CompositionRenderCommandTest, RenderPrintsProgressAndStageTimings) {
    const auto result = run({"composition", "render", "--entry", media("a.mp4") + ":0:0.5", "--entry", "still:" + media("portrait.jpg") + ":0.2",
                             "--entry", media("b.mp4") + ":1:1.3", "--canvas", "64x32", "--file-type", "mov", "--out", out("m.mov"),
                             "--diagnostics"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json printed = json::parse(result.out);
    const Json& progress = printed["progress"];
    ASSERT_EQ(progress.size(), 30u + 1);  // 15 + 6 + 9 frames, then the end
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_EQ(printed["fileType"], "mov");
    std::set<std::string> stages;
    for (const auto& entry : printed["diagnostics"]) {
        EXPECT_EQ(entry.size(), 4u);
        stages.insert(entry["stage"].get<std::string>() + "@" + std::to_string(entry["window"].get<int>()));
    }
    EXPECT_TRUE(stages.count("open@1") && stages.count("decodeToStart@2") && stages.count("finish@-1"));
    const auto frames = decodeVideo(out("m.mov")).frames;
    ASSERT_EQ(frames.size(), 30u);
    EXPECT_EQ(readPattern(frames[14]), (Pattern{14, 1, false}));
    EXPECT_EQ(readPattern(frames[21]), (Pattern{30, 2, true}));
}

TEST_F(CompositionRenderCommandTest, AFailedRenderExitsWithItsTextAndLeavesNoFile) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a picture in an M4A file", {"--entry", media("a.mp4") + ":0:0.5", "--file-type", "m4a"},
         "tovrin-dev: unsupportedContainer: This file\u2019s format can\u2019t be written losslessly to its container.\n"},
        {"cancelled after five frames", {"--entry", media("a.mp4") + ":0:1", "--cancel-after-frames", "5"},
         "tovrin-dev: cancelled: cancelled\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"composition", "render", "--canvas", "64x32", "--out", out("failed.mp4")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = run(args);
        EXPECT_EQ(result.exitCode, 1) << c.name;
        EXPECT_EQ(result.err, c.error) << c.name;
        EXPECT_FALSE(std::filesystem::exists(out("failed.mp4"))) << c.name << ": the partial file is removed";
    }
    // A file that was there before is neither replaced nor removed.
    ::tovrin::testing::writeBytes(out("kept.mp4"), "precious");
    const auto refused = run({"composition", "render", "--entry", media("a.mp4") + ":0:0.5", "--out", out("kept.mp4")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(std::filesystem::file_size(out("kept.mp4")), 8u);
}

TEST_F(CompositionRenderCommandTest, RenderScheduleRendersACompositionInTheTestForm) {
    const auto built = run({"composition", "build", "--input", "timed:" + media("a.mp4") + ":0:0.5", "--input",
                            "timed:" + media("b.mp4") + ":0.5:1"});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    const auto file = folder / "composition.json";
    std::ofstream(file) << built.out;

    const auto prepared = run({"composition", "prepare", file.string()});
    ASSERT_EQ(prepared.exitCode, 0) << prepared.err;
    const Json preparedJson = json::parse(prepared.out);
    EXPECT_EQ(preparedJson["renderSize"], (Json{{"width", 64.0}, {"height", 32.0}}));
    EXPECT_EQ(preparedJson["composition"]["sources"][0]["capabilities"],
              (Json{{"hasVideo", true}, {"hasAudio", true}, {"displaySize", {{"width", 64.0}, {"height", 32.0}}}}));

    const auto rendered = run({"composition", "render-schedule", file.string(), "--out", out("schedule.mp4")});
    ASSERT_EQ(rendered.exitCode, 0) << rendered.err;
    const Json printed = json::parse(rendered.out);
    EXPECT_EQ(printed["fileType"], "mp4");
    EXPECT_EQ(printed["canvas"], (Json{{"width", 64.0}, {"height", 32.0}}));
    const auto frames = decodeVideo(out("schedule.mp4")).frames;
    ASSERT_EQ(frames.size(), 30u);
    EXPECT_EQ(readPattern(frames[15]), (Pattern{15, 2, false}));
}

TEST_F(CompositionRenderCommandTest, ImageAndSummaryCommands) {
    const auto probed = run({"composition", "image-probe", media("portrait.jpg")});
    ASSERT_EQ(probed.exitCode, 0) << probed.err;
    EXPECT_EQ(json::parse(probed.out), (Json{{"pixelWidth", 40}, {"pixelHeight", 30}, {"orientation", 6}, {"count", 1}}));

    const auto decoded = run({"composition", "image-decode", media("portrait.jpg"), "--width", "20", "--height", "10", "--out",
                              out("upright.png")});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    EXPECT_EQ(json::parse(decoded.out), (Json{{"width", 15}, {"height", 20}}));
    EXPECT_EQ(QImage(QString::fromStdString(out("upright.png"))).size(), QSize(15, 20));

    const auto summary = run({"composition", "summary", media("a.mp4")});
    ASSERT_EQ(summary.exitCode, 0) << summary.err;
    const Json answer = json::parse(summary.out)["answers"].at(0);
    EXPECT_EQ(answer["hasVideo"], true);
    EXPECT_EQ(answer["hasAudio"], true);
    EXPECT_EQ(answer["displaySize"], (Json{{"width", 64.0}, {"height", 32.0}}));
}

}  // namespace
}  // namespace tovrin::test
