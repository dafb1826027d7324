// The tovrin-dev pictured merge commands, run as built.
#include "tests/Tovrin/mergerender/pictured_merge_fixtures.h"

#include "Tovrin/composition/composition_test_form.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin::test {
namespace {

class CompositionPicturedCommandTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new TempFolder;
        writeTone(*s_folder / "tone.m4a", 440, 2);
        writeSolidJpeg(*s_folder / "red.jpg", 64, 48, Qt::red);
        writeSolidJpeg(*s_folder / "green.jpg", 64, 48, Qt::green);
        ::tovrin::testing::writeBytes(*s_folder / "notes.jpg", "not a picture");
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    static std::string media(const std::string& name) { return (*s_folder / name).string(); }

    ToolResult run(const std::vector<std::string>& args) { return runTovrinDev(args, {}, folder.path()); }
    std::string out(const std::string& name) const { return (folder / name).string(); }

    // A composition in the coded test form, in a file.
    std::string write(const std::vector<MediaComposition::Input>& inputs, const std::string& name) {
        MediaComposition composition = compose(inputs);
        composition.canvas = MediaComposition::Canvas::square;
        const auto file = folder / name;
        std::ofstream(file) << compositionTestJson(composition).dump();
        return file.string();
    }

    TempFolder folder;
    static TempFolder* s_folder;
};
TempFolder* CompositionPicturedCommandTest::s_folder = nullptr;

TEST_F(CompositionPicturedCommandTest, RenderPicturedPrintsCountsAndProgress) {
    const auto file = write({timed(media("tone.m4a"), 0, 1), still(media("red.jpg")), still(media("green.jpg"))}, "pictured.json");
    const auto result = run({"composition", "render-pictured", file, "--out", out("p.mp4")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json printed = json::parse(result.out);
    EXPECT_EQ(printed["frameCount"], 30);
    EXPECT_EQ(printed["renderedBuffers"], 2);
    EXPECT_EQ(printed["canvas"], (Json{{"width", 1080}, {"height", 1080}}));
    EXPECT_EQ(printed["progress"], (Json{1.0, 1.0}));
    const auto frames = readBackFrames(out("p.mp4"), 18, 18);
    ASSERT_EQ(frames.size(), 30u);
    EXPECT_EQ(colourName(frames[14].at(9, 9)), "red");
    EXPECT_EQ(colourName(frames[15].at(9, 9)), "green");

    const auto sequential = write({timed(media("tone.m4a"), 0, 1)}, "sequential.json");
    const auto refused = run({"composition", "render-pictured", sequential, "--out", out("s.mp4")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("not by the pictured merge writer"), std::string::npos) << refused.err;
}

TEST_F(CompositionPicturedCommandTest, AFailedRenderExitsWithItsTextAndLeavesNoFile) {
    struct Case {
        const char* name;
        std::vector<MediaComposition::Input> inputs;
        std::vector<std::string> extra;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"an unreadable image",
         {timed(media("tone.m4a"), 0, 1), still(media("red.jpg")), still(media("notes.jpg"))},
         {},
         "tovrin-dev: imageUnreadable: Tovrin couldn\u2019t read the image notes.jpg. Remove it from the merge and try again.\n"},
        {"cancelled after 20 frames", {timed(media("tone.m4a"), 0, 2), still(media("red.jpg"))}, {"--cancel-after-frames", "20"},
         "tovrin-dev: cancelled: cancelled\n"},
    };
    for (const auto& c : cases) {
        const auto file = write(c.inputs, std::string(c.name) + ".json");
        std::vector<std::string> args = {"composition", "render-pictured", file, "--out", out("failed.mp4")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto result = run(args);
        EXPECT_EQ(result.exitCode, 1) << c.name;
        EXPECT_EQ(result.err, c.error) << c.name;
        EXPECT_FALSE(std::filesystem::exists(out("failed.mp4"))) << c.name << ": the partial file is removed";
    }
}

TEST_F(CompositionPicturedCommandTest, PicturedFrameWritesOneBufferAsPng) {
    const auto drawn = run({"composition", "pictured-frame", "--image", media("red.jpg"), "--canvas", "120x40", "--out", out("f.png")});
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
    EXPECT_EQ(json::parse(drawn.out), (Json{{"width", 120}, {"height", 40}}));
    const QImage image(QString::fromStdString(out("f.png")));
    ASSERT_EQ(image.size(), QSize(120, 40));
    // 64 × 48 fitted into 120 × 40: 53 × 40 at x 34 (round(33.5) away from zero).
    EXPECT_EQ(image.pixelColor(33, 20), QColor(0, 0, 0));
    EXPECT_EQ(colourName(image.pixelColor(34, 20)), "red");
    EXPECT_EQ(colourName(image.pixelColor(86, 20)), "red");
    EXPECT_EQ(image.pixelColor(87, 20), QColor(0, 0, 0));

    const auto black = run({"composition", "pictured-frame", "--black", "--canvas", "8x6", "--out", out("b.png")});
    ASSERT_EQ(black.exitCode, 0) << black.err;
    const QImage blank(QString::fromStdString(out("b.png")));
    ASSERT_EQ(blank.size(), QSize(8, 6));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(blank.pixel(x, y), qRgba(0, 0, 0, 255));

    const auto both = run({"composition", "pictured-frame", "--black", "--image", media("red.jpg"), "--canvas", "8x6", "--out", out("x.png")});
    EXPECT_EQ(both.exitCode, 1);
}

}  // namespace
}  // namespace tovrin::test
