// The video frame source: real FFmpeg decodes of videos made here with the
// ffmpeg tool (short, rotated, anamorphic, large, 10-bit HLG, no video), and
// the race against the limit with decoders the test controls.
#include "Tovrin/visualsearch/visual_thumbnail_generator.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "tests/support/ffmpeg_tool.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"
#include "tests/support/wait_deadline.h"

#include <QColorSpace>

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <fstream>
#include <map>
#include <mutex>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Holds the folder of generated videos that the tests of this suite share. GoogleTest builds a new
// fixture object for each test, so the folder is static and the encoding is done once.
class FfmpegFrames : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new test::TempFolder;
        // A flat mid grey, one second long; the tone mapping test reads its centre pixel.
        const std::string color = "color=c=0x808080:size=160x120:rate=25:duration=1";
        const std::map<std::string, std::string> videos = {
            // Three seconds of moving test pattern.
            {"short.mp4", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=3 -c:v libx264 -pix_fmt yuv420p"},
            {"anamorphic.mp4", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -vf setsar=2 -c:v libx264 -pix_fmt yuv420p"},
            {"large.mp4", "-f lavfi -i testsrc2=size=1920x1080:rate=5:duration=1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p"},
            {"hlg.mp4", "-f lavfi -i " + color + " -c:v libx265 -x265-params log-level=error -pix_fmt yuv420p10le "
                        "-color_primaries bt2020 -color_trc arib-std-b67 -colorspace bt2020nc"},
            {"sound.m4a", "-f lavfi -i sine=frequency=440:duration=1 -c:a aac"},
        };
        // The order within the map does not matter, since these files do not depend on each other.
        // The rotated copy comes after the loop because it takes its stream from short.mp4.
        for (const auto& [name, args] : videos) ffmpeg(args + " " + test::shellQuote((s_folder->path() / name).string()));
        // A quarter turn in the container's display matrix, the pixels untouched.
        ffmpeg("-i " + test::shellQuote(path("short.mp4").string()) + " -c copy -metadata:s:v:0 rotate=90 " +
               test::shellQuote(path("rotated.mp4").string()));
        // Plain text under a video's name: the file exists and can be read, but holds no frame.
        // The temporary stream closes the file at the end of the statement.
        std::ofstream(path("notes.mp4")) << "not a video";
    }
    // Runs after the suite's last test and removes the folder object that the static pointer owns.
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    static void ffmpeg(const std::string& args) { test::runFfmpeg(args); }
    static fs::path path(const std::string& name) { return s_folder->path() / name; }

    static test::TempFolder* s_folder;
};
test::TempFolder* FfmpegFrames::s_folder = nullptr;

// One request and what it must give. An omitted size is QSize's default, which counts as empty and
// so stands for the error; the sign of the time chooses between an exact and a near match.
struct FrameCase {
    const char* file;
    double at;
    bool fallback;
    QSize size;        // empty: frameUnavailable
    double time = -1;  // below zero: within 0.5 s of at
};

TEST_F(FfmpegFrames, FramesComeUprightFittedAndNearTheRequestedTime) {
    // The sizes follow from the sources: a sample ratio of 2 turns 320x240 into 640x240, a quarter
    // turn swaps the sides, and 1920x1080 fitted to 1024 wide is 1080 * 1024 / 1920 = 576 high.
    // The 3 s clip's last frame is at 74 / 25 = 2.96 s: a request for 3.4 s is 0.44 s off and
    // passes, one for 10 s is 7.04 s off and needs the fallback.
    const FrameCase cases[] = {
        {"short.mp4", 1.3, false, {320, 240}},
        {"short.mp4", 2.9, false, {320, 240}},
        {"short.mp4", 10, true, {320, 240}, 0.0},  // shorter than 10 s: the start
        {"short.mp4", 10, false, {}},
        {"short.mp4", 3.4, false, {320, 240}},  // the last frame lies within the tolerance
        {"rotated.mp4", 1, false, {240, 320}},
        {"anamorphic.mp4", 0.5, false, {640, 240}},
        {"large.mp4", 0.4, false, {1024, 576}},
        {"hlg.mp4", 0.5, false, {160, 120}},
        {"sound.m4a", 0, true, {}},
        {"notes.mp4", 0, true, {}},
        {"missing.mp4", 0, true, {}},
    };
    // One generator serves all the cases, so a request that fails must not spoil the next.
    VisualThumbnailGenerator generator;
    EXPECT_EQ(generator.timeout, milliseconds(30'000));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.at));
        if (c.size.isEmpty()) {
            // ADD_FAILURE notes the missing error without leaving the test, so the remaining cases
            // still run. An exception of another type is not caught here and fails the test.
            try {
                generator.frame(path(c.file), c.at, c.fallback, {});
                ADD_FAILURE() << "a frame came";
            } catch (const VisualThumbnailGeneratorError& e) {
                EXPECT_EQ(e, VisualThumbnailGeneratorError::frameUnavailable());
            }
            continue;
        }
        const VisualThumbnailFrame frame = generator.frame(path(c.file), c.at, c.fallback, {});
        EXPECT_EQ(frame.image.size(), c.size);
        if (c.time >= 0)
            EXPECT_EQ(frame.timestampSeconds, c.time);
        else
            EXPECT_LE(std::fabs(frame.timestampSeconds - c.at), 0.5) << frame.timestampSeconds;
        // Checked for each frame that comes, the 10-bit HLG one included: callers get sRGB
        // whatever the source's colours were.
        EXPECT_EQ(frame.image.colorSpace(), QColorSpace(QColorSpace::SRgb));
    }
}

TEST_F(FfmpegFrames, TheNearestFrameIsChosenAndTheTurnIsTheDisplayMatrixs) {
    // At 25 frames a second 1.31 s falls between the frames at 1.28 s and 1.32 s. They are 0.03 s
    // and 0.01 s away, so the later one is expected.
    VisualThumbnailGenerator generator;
    // 25 frames a second: 1.30 lies on a frame, 1.31 nearest it too.
    EXPECT_DOUBLE_EQ(generator.frame(path("short.mp4"), 1.31, false, {}).timestampSeconds, 1.32);
    // 2.0 s is exactly frame 50, so the time must come back unchanged.
    EXPECT_DOUBLE_EQ(generator.frame(path("short.mp4"), 2.0, false, {}).timestampSeconds, 2.0);

    // testsrc2 has colour bars left to right: a quarter turn moves them top to bottom.
    const QImage upright = generator.frame(path("short.mp4"), 1, false, {}).image;
    const QImage turned = generator.frame(path("rotated.mp4"), 1, false, {}).image;
    // Steps of 16 over 320x240 give 20 columns and 15 rows, the 300 samples named below.
    int same = 0;
    for (int y = 0; y < 240; y += 16)
        for (int x = 0; x < 320; x += 16) {
            // ffmpeg's "rotate=90" shows the picture turned a quarter anticlockwise.
            const QRgb a = upright.pixel(x, y);
            // The turned image is 240 wide and 320 high. The upright top right corner (319, 0)
            // lands on (0, 0) and the top left (0, 0) on (0, 319), which is a quarter
            // anticlockwise.
            const QRgb b = turned.pixel(y, 319 - x);
            // A sample counts when each channel differs by less than 40; the bool adds 0 or 1.
            same += std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 && std::abs(qBlue(a) - qBlue(b)) < 40;
        }
    // At least 281 samples must agree, which leaves room for 19 that differ after scaling or
    // colour conversion. A turn the wrong way would misplace the bars and fall far short.
    EXPECT_GT(same, 280) << "of 300 sampled pixels";
}

TEST_F(FfmpegFrames, HybridLogGammaIsToneMappedToStandardRange) {
    const QImage image = VisualThumbnailGenerator().frame(path("hlg.mp4"), 0.5, false, {}).image;
    // The centre of the 160x120 picture, away from its borders.
    const QRgb middle = image.pixel(80, 60);
    // Mid grey stays a neutral mid grey: not clipped, not left as PQ/HLG codes.
    EXPECT_GT(qGreen(middle), 60);
    EXPECT_LT(qGreen(middle), 200);
    // Grey means equal channels; a spread of up to 6 is allowed for rounding in the conversion.
    EXPECT_LE(std::abs(qRed(middle) - qGreen(middle)), 6);
    EXPECT_LE(std::abs(qBlue(middle) - qGreen(middle)), 6);
}

// A decoder the test drives: it answers with `answer` or, without one, waits
// until it is cancelled.
class ScriptedDecoder final : public VisualThumbnailDecoding {
public:
    // Read by frame() without the lock, so it must be set before the call begins.
    std::function<VisualThumbnailFrame()> answer;

    // All three arguments are ignored, the stop token too. Without an answer nothing but cancel()
    // ends the call, so a generator that merely passed the token on would leave it waiting.
    VisualThumbnailFrame frame(double, bool, std::stop_token) override {
        {
            std::lock_guard lock(m_mutex);
            m_started = true;
        }
        // Reported before the answer runs, so waitStarted() returns while the call is still in
        // progress.
        m_changed.notify_all();
        if (answer) return answer();
        std::unique_lock lock(m_mutex);
        // The predicate looks at the flag before sleeping, so a cancel() that came before the wait
        // is not lost.
        m_changed.wait(lock, [this] { return m_cancelled; });
        throw CancellationError();
    }
    // The flag stays set, so cancel() may come before, during or after the frame call, and more
    // than once.
    void cancel() override {
        {
            std::lock_guard lock(m_mutex);
            m_cancelled = true;
        }
        m_changed.notify_all();
    }
    // Waits (bounded) for the frame call to begin or for cancel().
    bool waitStarted() { return waitFor([this] { return m_started; }); }
    bool waitCancelled() { return waitFor([this] { return m_cancelled; }); }

private:
    // Gives the predicate's value when the wait ends: true once the flag is set, false if the time
    // runs out first. The predicate runs with the mutex held, so it may read the flags directly.
    template <typename P>
    bool waitFor(P done) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, test::eventWait(), done);
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Neither flag is reset, so a decoder is good for one call and the tests make a new one for
    // each.
    bool m_started = false;
    bool m_cancelled = false;
};

// The factory ignores the path and hands out the same shared decoder, so a test can still ask it
// about cancellation after the generator is gone.
VisualThumbnailGenerator generatorOf(std::shared_ptr<ScriptedDecoder> decoder, milliseconds timeout) {
    return VisualThumbnailGenerator([decoder](const fs::path&) { return decoder; }, timeout);
}

TEST(VisualThumbnailGenerator, ADecoderThatNeverAnswersTimesOutAndIsCancelled) {
    auto decoder = std::make_shared<ScriptedDecoder>();
    try {
        // The decoder would wait for good, so the 50 ms limit is what has to end the call.
        generatorOf(decoder, milliseconds(50)).frame("slow.mov", 10, true, {});
        ADD_FAILURE() << "no time-out";
    } catch (const VisualThumbnailGeneratorError& e) {
        EXPECT_EQ(e, VisualThumbnailGeneratorError::timedOut());
    }
    // A bounded wait instead of a plain look at the flag, so the test does not require cancel() to
    // have run before the error reached the caller.
    EXPECT_TRUE(decoder->waitCancelled());
}

TEST(VisualThumbnailGenerator, TheCallersStopIsCancellationNeverATimeOut) {
    auto decoder = std::make_shared<ScriptedDecoder>();
    std::stop_source stop;
    // With a limit of ten minutes the time-out cannot be what ends the call. The future is
    // declared after the decoder and the stop source its lambda refers to, and its destructor
    // joins, so both outlive the thread.
    auto call = std::async(std::launch::async, [&] { generatorOf(decoder, milliseconds(600'000)).frame("a.mov", 10, true, stop.get_token()); });
    // The stop must arrive while a frame is being read; without this wait it could come before the
    // call and test the other case below.
    ASSERT_TRUE(decoder->waitStarted());
    stop.request_stop();
    // get() rethrows here what the call threw on its own thread.
    EXPECT_THROW(call.get(), CancellationError);
    EXPECT_TRUE(decoder->waitCancelled());

    // Stopped before the call: no decoder is even made.
    std::stop_source before;
    before.request_stop();
    bool made = false;
    VisualThumbnailGenerator generator(
        [&made](const fs::path&) {
            made = true;
            return std::make_shared<ScriptedDecoder>();
        },
        milliseconds(50));
    EXPECT_THROW(generator.frame("a.mov", 0, false, before.get_token()), CancellationError);
    EXPECT_FALSE(made);
}

// Makes a small grey frame for the decoder to return. A size of 0x0 gives a null image, which is
// left unfilled. With a name, the image gets linear sRGB under that description, so cases can
// differ in the name alone.
VisualThumbnailFrame frameOf(int w, int h, double time, const char* colourSpaceName = nullptr) {
    VisualThumbnailFrame frame{QImage(w, h, QImage::Format_RGB888), time};
    if (!frame.image.isNull()) frame.image.fill(Qt::gray);
    if (colourSpaceName) {
        QColorSpace space(QColorSpace::SRgbLinear);
        space.setDescription(QString::fromUtf8(colourSpaceName));
        frame.image.setColorSpace(space);
    }
    return frame;
}

TEST(VisualThumbnailGenerator, DecoderErrorsAndInvalidFramesAreMapped) {
    // Each row sits at the edge of a rule: 1024 pixels pass and 1025 fail in either direction, and
    // a name with "EXTENDED" is refused in capitals too while "sRGB linear" passes. A generator
    // error from the decoder keeps its identity, whereas another exception becomes
    // frameUnavailable.
    const struct {
        const char* name;
        std::function<VisualThumbnailFrame()> answer;
        std::optional<VisualThumbnailGeneratorError> error;  // none: the frame passes
    } cases[] = {
        {"a good frame", [] { return frameOf(1024, 1, 2.5, "sRGB linear"); }, std::nullopt},
        {"any other error", []() -> VisualThumbnailFrame { throw std::runtime_error("demuxer"); },
         VisualThumbnailGeneratorError::frameUnavailable()},
        {"a generator error", []() -> VisualThumbnailFrame { throw VisualThumbnailGeneratorError::timedOut(); },
         VisualThumbnailGeneratorError::timedOut()},
        {"too wide", [] { return frameOf(1025, 10, 0); }, VisualThumbnailGeneratorError::frameUnavailable()},
        {"too tall", [] { return frameOf(10, 1025, 0); }, VisualThumbnailGeneratorError::frameUnavailable()},
        {"empty", [] { return frameOf(0, 0, 0); }, VisualThumbnailGeneratorError::frameUnavailable()},
        {"no time", [] { return frameOf(8, 8, std::nan("")); }, VisualThumbnailGeneratorError::frameUnavailable()},
        {"endless time", [] { return frameOf(8, 8, INFINITY); }, VisualThumbnailGeneratorError::frameUnavailable()},
        {"extended range", [] { return frameOf(8, 8, 1, "Display P3 EXTENDED"); }, VisualThumbnailGeneratorError::frameUnavailable()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = std::make_shared<ScriptedDecoder>();
        decoder->answer = c.answer;
        // The long limit matters for the row that expects timedOut: the error can then only be the
        // decoder's own, passed through.
        auto generator = generatorOf(decoder, milliseconds(600'000));
        if (!c.error) {
            // 2 s was asked for and 2.5 comes back: the time reported is the decoder's, not the
            // request's.
            EXPECT_EQ(generator.frame("a.mov", 2, false, {}).timestampSeconds, 2.5);
            continue;
        }
        try {
            generator.frame("a.mov", 2, false, {});
            ADD_FAILURE() << "no error";
        } catch (const VisualThumbnailGeneratorError& e) {
            EXPECT_EQ(e, *c.error);
        }
    }

    // A decoder that cannot be made, and any error once the caller stopped.
    VisualThumbnailGenerator broken([](const fs::path&) -> std::shared_ptr<VisualThumbnailDecoding> {
        throw std::runtime_error("no decoder");
    }, milliseconds(50));
    EXPECT_THROW(broken.frame("a.mov", 0, false, {}), VisualThumbnailGeneratorError);
    std::stop_source stop;
    auto decoder = std::make_shared<ScriptedDecoder>();
    // Stops the caller first and then throws an ordinary error. That error would otherwise be
    // mapped to frameUnavailable; once the caller has stopped, cancellation takes its place.
    decoder->answer = [&stop]() -> VisualThumbnailFrame {
        stop.request_stop();
        throw std::runtime_error("interrupted read");
    };
    EXPECT_THROW(generatorOf(decoder, milliseconds(600'000)).frame("a.mov", 0, false, stop.get_token()), CancellationError);
}

}  // namespace
}  // namespace tovrin
