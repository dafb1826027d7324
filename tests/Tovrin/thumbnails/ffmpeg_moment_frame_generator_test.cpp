// The FFmpeg Moment-frame generator on videos made here with the ffmpeg tool
// (a moving test pattern, the same turned by its display matrix, sound
// only, not a video): frames within half a second of the time, upright, at
// most twice the tile, from one opening kept for the next frame.
#include "Tovrin/thumbnails/ffmpeg_moment_frame_generator.h"

#include "Tovrin/visualsearch/visual_thumbnail_generator.h"

#include "tests/support/ffmpeg_tool.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <future>
#include <limits>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

class FfmpegMomentFrames : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new test::TempFolder;
        ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=25:duration=4 -c:v libx264 -preset ultrafast -g 25 "
               "-pix_fmt yuv420p " + quoted("short.mp4"));
        // A quarter turn in the container's display matrix, the pixels untouched.
        ffmpeg("-i " + quoted("short.mp4") + " -c copy -metadata:s:v:0 rotate=90 " + quoted("rotated.mp4"));
        ffmpeg("-f lavfi -i sine=frequency=440:duration=1 -c:a aac " + quoted("sound.m4a"));
        std::ofstream(path("notes.mp4")) << "not a video";
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    static void ffmpeg(const std::string& args) { test::runFfmpeg(args); }
    static fs::path path(const std::string& name) { return s_folder->path() / name; }
    static std::string quoted(const std::string& name) { return test::shellQuote(path(name).string()); }

    static test::TempFolder* s_folder;
};
test::TempFolder* FfmpegMomentFrames::s_folder = nullptr;

TEST_F(FfmpegMomentFrames, OneOpeningServesFramesInAnyOrderWithinHalfASecond) {
    auto opened = FfmpegOpenedVideoFile::open(path("short.mp4"), {});
    // Forwards, backwards, to the start and past the last frame's tolerance.
    for (const double at : {2.0, 0.5, 3.2, 0.0, 1.31, 3.9, 1.0}) {
        const VisualThumbnailFrame frame = opened->frame(at, QSize(400, 400), {});
        EXPECT_LE(std::fabs(frame.timestampSeconds - at), 0.5) << at;
        EXPECT_LE(std::fabs(frame.timestampSeconds - at), 0.04 + 1e-9) << at;  // the nearest of 25 a second
        EXPECT_EQ(frame.image.size(), QSize(320, 240));
    }
    EXPECT_THROW(opened->frame(10, QSize(400, 400), {}), std::runtime_error);
    // A failed frame leaves the opening usable.
    EXPECT_LE(std::fabs(opened->frame(1.5, QSize(400, 400), {}).timestampSeconds - 1.5), 0.04 + 1e-9);
    EXPECT_THROW(FfmpegOpenedVideoFile::open(path("sound.m4a"), {}), std::runtime_error);
    EXPECT_THROW(FfmpegOpenedVideoFile::open(path("notes.mp4"), {}), std::runtime_error);
}

TEST_F(FfmpegMomentFrames, FramesFitTwiceTheTileAsShownAndComeUpright) {
    struct Case {
        const char* file;
        QSizeF tile;
        QSize pixels;
    };
    const Case cases[] = {
        {"short.mp4", {180, 120}, {320, 240}},  // 360 x 240 allowed: never enlarged
        {"short.mp4", {60, 40}, {107, 80}},
        {"short.mp4", {60.9, 200}, {121, 91}},  // 121 x 400: the width decides
        {"rotated.mp4", {180, 120}, {180, 240}},
        {"rotated.mp4", {400, 400}, {240, 320}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.tile.width()));
        FfmpegMomentFrameGenerator generator(path(c.file));
        const auto frame = generator.frame(1, c.tile, {});
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->image.size(), c.pixels);
        EXPECT_EQ(frame->pointSize, QSize(c.pixels.width() / 2, c.pixels.height() / 2));
    }

    // testsrc2's colour bars run left to right: turned a quarter, top to bottom.
    const QImage upright = FfmpegMomentFrameGenerator(path("short.mp4")).frame(1, {400, 400}, {})->image;
    const QImage turned = FfmpegMomentFrameGenerator(path("rotated.mp4")).frame(1, {400, 400}, {})->image;
    ASSERT_EQ(turned.size(), QSize(240, 320));
    int same = 0;
    for (int y = 0; y < 240; y += 16)
        for (int x = 0; x < 320; x += 16) {
            // ffmpeg's "rotate=90" shows the picture turned a quarter anticlockwise.
            const QRgb a = upright.pixel(x, y);
            const QRgb b = turned.pixel(y, 319 - x);
            same += std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 &&
                    std::abs(qBlue(a) - qBlue(b)) < 40;
        }
    EXPECT_GT(same, 280) << "of 300 sampled pixels";
}

TEST_F(FfmpegMomentFrames, TheFileIsOpenedOnceForFramesOneAfterAnother) {
    FfmpegMomentFrameGenerator generator(path("short.mp4"));
    EXPECT_EQ(generator.openings(), 0);  // made without opening anything
    for (const double at : {3.0, 1.0, 2.0, -3.0}) ASSERT_TRUE(generator.frame(at, {90, 60}, {})) << at;
    EXPECT_EQ(generator.openings(), 1);
    // Frames asked for at once open the file for themselves and all come.
    std::vector<std::future<std::optional<MomentFrameImage>>> together;
    for (const double at : {0.5, 1.5, 2.5}) together.push_back(std::async(std::launch::async, [&, at] {
        return generator.frame(at, {90, 60}, {});
    }));
    for (auto& frame : together) EXPECT_TRUE(frame.get());
    EXPECT_LE(generator.openings(), 3);
}

TEST_F(FfmpegMomentFrames, EveryFailureAnswersNothing) {
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_FALSE(FfmpegMomentFrameGenerator(path("short.mp4")).frame(1, {90, 60}, stopped.get_token()));
    EXPECT_FALSE(FfmpegMomentFrameGenerator(path("short.mp4")).frame(10, {90, 60}, {}));  // past the end
    for (const double never : {std::numeric_limits<double>::infinity(), 1e300})
        EXPECT_FALSE(FfmpegMomentFrameGenerator(path("short.mp4")).frame(never, {90, 60}, {})) << never;
    EXPECT_TRUE(FfmpegMomentFrameGenerator(path("short.mp4")).frame(std::nan(""), {90, 60}, {}));  // read as 0
    for (const char* file : {"sound.m4a", "notes.mp4", "missing.mp4"})
        EXPECT_FALSE(FfmpegMomentFrameGenerator(path(file)).frame(0, {90, 60}, {})) << file;
    EXPECT_EQ(FfmpegMomentFrameGenerator::maximumPixelSize({90.7, 0}), QSize(181, 1));
    EXPECT_EQ(FfmpegMomentFrameGenerator::maximumPixelSize({std::nan(""), 1e9}), QSize(1, 16384));
}

}  // namespace
}  // namespace tovrin
