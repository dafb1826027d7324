// The pictured merge writer from outside its output: the movie's streams
// and parameters, which image every frame shows, how often a canvas is
// drawn, progress, the soundtrack's timing, the failures in their order
// and cancellation in the pump.
#include "Tovrin/mergerender/mergerender.h"

#include "Tovrin/core/blocking_framework_work.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include "tests/Tovrin/mergerender/pictured_merge_fixtures.h"
#include "tests/support/test_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dirent.h>
#include <thread>

namespace tovrin::test {
namespace {

using Canvas = MediaComposition::Canvas;

// Source media is made once for the suite and shared, while each test writes its movies to a
// folder of its own. The separation matters because the writer refuses an output path that already
// exists.
class PicturedMergeWriterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new TempFolder;
        // The three pitches lie far apart, so one tone can be measured while the others are shown
        // to be absent. The 1000 Hz file is shorter on purpose, to run out inside its window.
        writeTone(*s_folder / "tone440.m4a", 440, 2);
        writeTone(*s_folder / "tone1000.m4a", 1000, 1);
        writeTone(*s_folder / "tone2500.m4a", 2500, 2);
        writeSolidJpeg(*s_folder / "red.jpg", 64, 48, Qt::red);
        writeSolidJpeg(*s_folder / "green.jpg", 64, 48, Qt::green);
        writeSolidJpeg(*s_folder / "blue.jpg", 48, 64, Qt::blue);
        writeSolidJpeg(*s_folder / "tall.jpg", 30, 90, Qt::yellow);
        // Stored 80 × 60 with orientation 6: upright it is 60 × 80, a portrait.
        writeJpeg(*s_folder / "turned.jpg", quadrantImage(80, 60), 6);
        // This clip has no sound, and the files after it are the images the writer has to refuse.
        ffmpeg("-f lavfi -i testsrc=size=32x32:rate=30:duration=1 -c:v libx264", *s_folder / "silent.mp4");
        ffmpeg("-f lavfi -i testsrc=size=16x16:rate=5:duration=1", *s_folder / "moving.gif");
        writeHeif(*s_folder / "burst.heic", 16, 16, 2);
        ::tovrin::testing::writeBytes(*s_folder / "notes.jpg", "not a picture");
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    static std::string media(const std::string& name) { return (*s_folder / name).string(); }
    std::string out(const std::string& name) const { return (folder / name).string(); }

    TempFolder folder;
    static TempFolder* s_folder;
};
TempFolder* PicturedMergeWriterTest::s_folder = nullptr;

// Counts the entries of the process's descriptor folder. The count includes the dot entries and
// the descriptor opened for the listing itself, so it is of use only compared with another call.
std::size_t openDescriptors() {
    std::size_t count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir)) ++count;
        ::closedir(dir);
    }
    return count;
}

// The colour at the centre of each frame, as runs: {"red", 35}, ...
std::vector<std::pair<std::string, int>> colourRuns(const std::vector<ReadBackFrame>& frames) {
    std::vector<std::pair<std::string, int>> runs;
    for (const auto& frame : frames) {
        // One pixel at the centre stands for the frame, since stills are centred and bars lie at
        // the edges.
        const std::string name = colourName(frame.at(frame.width / 2, frame.height / 2));
        if (runs.empty() || runs.back().first != name)
            runs.emplace_back(name, 1);
        else
            ++runs.back().second;
    }
    return runs;
}

TEST_F(PicturedMergeWriterTest, EvenlySpreadImagesOverThreeWindowsMakeOneMovie) {
    // Windows at 0, 1 and 2.5 s; tone1000.m4a is 1 s long, so the second
    // window (0.5-2 s of it) runs out at 1.5 s and is silent up to 2.5 s.
    const auto plan = picturedPlan({timed(media("tone440.m4a"), 0, 1), timed(media("tone1000.m4a"), 0.5, 2),
                                    timed(media("tone2500.m4a"), 0, 1), still(media("red.jpg")), still(media("green.jpg")),
                                    still(media("blue.jpg"))},
                                   Canvas::landscape);
    // Asserted, because the next line reads the third placement.
    ASSERT_EQ(plan.schedule.placements.size(), 3u);
    EXPECT_EQ(plan.schedule.placements[2].offset, 2.5);
    std::vector<double> progress;
    const auto result = exportPicturedMerge(plan.windows, plan.images, plan.schedule, out("movie.m4v"),
                                            [&](double value) { progress.push_back(value); }, std::stop_token{});
    // The windows last 1, 1.5 and 1 s, and 3.5 s at 30 frames a second is 105 frames, 35 for each
    // of the three images.
    EXPECT_EQ(result.frameCount, 105);
    EXPECT_EQ(result.renderedBuffers, 3) << "one buffer per image";
    // Progress comes after each 30 frames and once more at the end. Since 105 is no multiple of
    // 30, the final 1.0 stands alone here.
    EXPECT_EQ(progress, (std::vector<double>{30.0 / 105, 60.0 / 105, 90.0 / 105, 1.0}));

    const Json streams = probeStreams(out("movie.m4v"));
    ASSERT_TRUE(streams.is_array());
    ASSERT_EQ(streams.size(), 2u);
    const Json& video = streams[0];
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["profile"], "High");
    EXPECT_EQ(video["width"], 1920);
    EXPECT_EQ(video["height"], 1080);
    EXPECT_EQ(video["r_frame_rate"], "30/1");
    // ffprobe writes this count and the sample rate as strings, but width and height as numbers.
    EXPECT_EQ(video["nb_frames"], "105");
    EXPECT_EQ(video["pix_fmt"], "yuv420p");
    EXPECT_EQ(video["color_space"], "bt709");
    EXPECT_EQ(video["color_primaries"], "bt709");
    EXPECT_EQ(video["color_transfer"], "bt709");
    const Json& audio = streams[1];
    EXPECT_EQ(audio["codec_name"], "aac");
    EXPECT_EQ(audio["sample_rate"], "48000");
    EXPECT_EQ(audio["channels"], 2);
    // Counted in samples: 3.5 × 48000 = 168000.
    EXPECT_EQ(audio["duration_ts"], 168000) << "the sound lasts the soundtrack, 3.5 s";
    // MPEG-4 whatever the extension, index first.
    EXPECT_EQ(runCapturing("head -c 12 " + quoted(out("movie.m4v")) + " | tail -c 4"), "isom");
    const auto keys = keyFrames(out("movie.m4v"));
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.front(), 0);
    // Key frames are at most 60 frames, two seconds, apart. The check after the loop applies the
    // same bound to the stretch behind the last one, which no pair of neighbours covers.
    for (std::size_t k = 1; k < keys.size(); ++k) EXPECT_LE(keys[k] - keys[k - 1], 60);
    EXPECT_LE(105 - keys.back(), 60);

    // 48 × 27 is the canvas divided by 40, so positions can be worked out from the full-size
    // layout.
    const auto frames = readBackFrames(out("movie.m4v"), 48, 27);
    ASSERT_EQ(frames.size(), 105u);
    EXPECT_EQ(colourRuns(frames), (std::vector<std::pair<std::string, int>>{{"red", 35}, {"green", 35}, {"blue", 35}}));
    // The portrait blue still is pillarboxed on the landscape canvas.
    EXPECT_EQ(colourName(frames[80].at(2, 13)), "black");
    // A 48 × 64 still fitted to a height of 1080 is 810 wide, with bars of 555. Divided by 40 the
    // picture covers about columns 14 to 34, so columns 2 and 45 are bar and 24 is picture. Frame
    // 80 lies in the blue run, which starts at 70.
    EXPECT_EQ(colourName(frames[80].at(45, 13)), "black");
    EXPECT_EQ(colourName(frames[80].at(24, 1)), "blue");

    // Each tone where its window is, silence where the short file ran out.
    const auto sound = decodeAudio(out("movie.m4v"));
    // The decoder gives the last AAC frame whole: at most 1024 sample frames more.
    ASSERT_GE(sound.size(), 168000u * 2);
    ASSERT_LT(sound.size(), (168000u + 1024) * 2);
    const auto at = [](double seconds) { return static_cast<size_t>(seconds * 100); };  // 10 ms blocks
    const auto low = toneLevels(sound, 440);
    const auto middle = toneLevels(sound, 1000);
    const auto high = toneLevels(sound, 2500);
    const auto peaks = peakLevels(sound);
    // The ranges keep 50 ms clear of each window's edges, where AAC smears a change of sound. The
    // limit of 0.08 lies below the tones' amplitude of 0.125.
    for (size_t b = at(0.05); b < at(0.95); ++b) EXPECT_GT(low[b], 0.08) << "440 Hz at block " << b;
    for (size_t b = at(1.05); b < at(1.45); ++b) EXPECT_GT(middle[b], 0.08) << "1000 Hz at block " << b;
    // Silence is judged by peaks rather than by one pitch, so sound of any frequency would fail
    // here.
    for (size_t b = at(1.55); b < at(2.45); ++b) EXPECT_LT(peaks[b], 0.01) << "silence at block " << b;
    for (size_t b = at(2.55); b < at(3.45); ++b) EXPECT_GT(high[b], 0.08) << "2500 Hz at block " << b;
    // Onsets within one AAC frame (1024 sample frames) of the offsets.
    const auto onset = [](const std::vector<double>& levels, size_t from) {
        // Gives the start of the first block louder than 0.06, about half the tone's amplitude, in
        // sample frames. Without such a block it answers -1, which is far outside the tolerance
        // below.
        for (size_t b = from; b < levels.size(); ++b)
            if (levels[b] > 0.06) return static_cast<double>(b) * 480;
        return -1.0;
    };
    // The extra 480 is the resolution of onset, which can tell only which block the sound began
    // in.
    EXPECT_NEAR(onset(middle, at(0.5)), 48000, 1024 + 480);
    EXPECT_NEAR(onset(high, at(2.0)), 2.5 * 48000, 1024 + 480);
    EXPECT_LT(low[at(1.2)], 0.01) << "the first window does not run on";
}

// Two stills of half a second over two seconds of sound: 15 red frames, 15 green ones, and 30 with
// no image left to show.
TEST_F(PicturedMergeWriterTest, AuthoredImagesEndingBeforeTheSoundLeaveOneBlackRun) {
    const auto plan = picturedPlan({timed(media("tone440.m4a"), 0, 2), still(media("red.jpg")), still(media("green.jpg"))},
                                   Canvas::square, {{media("red.jpg"), 0.5}, {media("green.jpg"), 0.5}});
    // Makes sure the given durations were taken up. Spread evenly, the two images would fill 30
    // frames each and there would be no gap to test.
    ASSERT_TRUE(plan.schedule.picturedSchedule && plan.schedule.picturedSchedule->authoredSpans);
    std::vector<double> progress;
    const auto result = exportPicturedMerge(plan.windows, plan.images, plan.schedule, out("authored.mp4"),
                                            [&](double value) { progress.push_back(value); }, std::stop_token{});
    EXPECT_EQ(result.frameCount, 60);
    EXPECT_EQ(result.renderedBuffers, 3) << "red, green and one black buffer for every gap frame";
    // 60 is a multiple of 30, so the step at the last frame already reports 1.0 and the closing
    // report repeats it.
    EXPECT_EQ(progress, (std::vector<double>{0.5, 1.0, 1.0}));
    const auto frames = readBackFrames(out("authored.mp4"), 27, 27);
    EXPECT_EQ(colourRuns(frames), (std::vector<std::pair<std::string, int>>{{"red", 15}, {"green", 15}, {"black", 30}}));
}

TEST_F(PicturedMergeWriterTest, FewerThanThirtyFramesReportProgressOnceAtTheEnd) {
    const auto plan = picturedPlan({timed(media("tone440.m4a"), 0, 0.4), still(media("red.jpg"))}, Canvas::square);
    std::vector<double> progress;
    const auto result = exportPicturedMerge(plan.windows, plan.images, plan.schedule, out("short.mp4"),
                                            [&](double value) { progress.push_back(value); }, std::stop_token{});
    // 0.4 s is 12 frames and 19200 samples, too short to reach a step of 30 frames.
    EXPECT_EQ(result.frameCount, 12);
    EXPECT_EQ(progress, std::vector<double>{1.0});
    const Json streams = probeStreams(out("short.mp4"));
    ASSERT_TRUE(streams.is_array());
    EXPECT_EQ(streams[0]["nb_frames"], "12");
    EXPECT_EQ(streams[1]["duration_ts"], 19200);
}

TEST_F(PicturedMergeWriterTest, AnAutomaticCanvasCountsUprightShapes) {
    // turned.jpg is stored landscape but upright a portrait: two portraits
    // against one landscape give a portrait canvas.
    const auto plan = picturedPlan({timed(media("tone440.m4a"), 0, 0.3), still(media("turned.jpg")), still(media("tall.jpg")),
                                    still(media("red.jpg"))},
                                   Canvas::automatic);
    const auto result = exportPicturedMerge(plan.windows, plan.images, plan.schedule, out("auto.mp4"), {}, std::stop_token{});
    EXPECT_EQ(result.width, 1080);
    EXPECT_EQ(result.height, 1920);
    const Json streams = probeStreams(out("auto.mp4"));
    ASSERT_TRUE(streams.is_array());
    EXPECT_EQ(streams[0]["width"], 1080);
    EXPECT_EQ(streams[0]["height"], 1920);

    // One twentieth of the canvas. 0.3 s gives 9 frames, three for each still, so frame 0 shows
    // the turned photo and frame 4 the tall one.
    const auto frames = readBackFrames(out("auto.mp4"), 54, 96);
    ASSERT_EQ(frames.size(), 9u);
    // The turned photo fills the width (60 × 80 → 1080 × 1440 at y 240):
    // its quadrants as Qt shows them upright.
    const QImage upright = uprightByQt(*s_folder / "turned.jpg");
    // Confirms that the reference picture is itself upright before colours are taken from it.
    ASSERT_EQ(upright.size(), QSize(60, 80));
    const auto& first = frames[0];
    EXPECT_EQ(colourName(first.at(27, 4)), "black") << "letterboxed above";
    EXPECT_EQ(colourName(first.at(27, 91)), "black") << "and below";
    for (const auto& [fx, fy] : std::vector<std::pair<double, double>>{{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}}) {
        const QColor expected = upright.pixelColor(static_cast<int>(fx * 60), static_cast<int>(fy * 80));
        // In the small frame the photo starts at row 240 / 20 = 12 and is 1440 / 20 = 72 high. For
        // (0.25, 0.75) that is pixel (13, 66), compared with (15, 60) of the reference.
        const QColor shown = first.at(static_cast<int>(fx * 54), static_cast<int>(12 + fy * 72));
        EXPECT_EQ(colourName(shown), colourName(expected)) << "quadrant " << fx << "," << fy;
    }
    // The tall yellow still reaches top and bottom, with bars at the sides.
    const auto& tall = frames[4];
    // 30 × 90 fitted to a height of 1920 is 640 wide, with bars of 220. In the small frame the
    // picture covers columns 11 to 42, which leaves 3 and 50 in the bars.
    EXPECT_EQ(colourName(tall.at(27, 2)), "yellow");
    EXPECT_EQ(colourName(tall.at(27, 93)), "yellow");
    EXPECT_EQ(colourName(tall.at(3, 48)), "black");
    EXPECT_EQ(colourName(tall.at(50, 48)), "black");
}

// Each case spoils a valid plan and names the failure expected. Where a case carries two problems,
// the result shows which check runs first: sound before images, the frame count before images, and
// images in the order of their list.
TEST_F(PicturedMergeWriterTest, FailuresComeInTheirOrderBeforeAnyFile) {
    const std::string unavailable = "The Moment export session could not be created for this file.";
    const std::string unreadable = "Tovrin couldn\u2019t read the image notes.jpg. Remove it from the merge and try again.";
    struct Case {
        const char* name;
        std::function<void(PicturedPlan&)> change;
        std::string failure;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no pictured schedule", [](auto& p) { p.schedule.picturedSchedule.reset(); }, "sessionUnavailable", unavailable},
        {"fewer windows than placements", [](auto& p) { p.windows.pop_back(); }, "sessionUnavailable", unavailable},
        {"no images", [](auto& p) { p.images.clear(); }, "sessionUnavailable", unavailable},
        {"a window without sound, before a bad image",
         [](auto& p) {
             p.windows[1].mediaURL = media("silent.mp4");
             p.images.push_back(media("notes.jpg"));
         },
         "noAudio", "silent.mp4 has no audio to merge."},
        {"no frames, before a bad image",
         [](auto& p) {
             p.schedule.picturedSchedule->frameCount = 0;
             p.images.push_back(media("notes.jpg"));
         },
         "sessionUnavailable", unavailable},
        {"an unreadable image", [](auto& p) { p.images.insert(p.images.begin() + 1, media("notes.jpg")); }, "imageUnreadable",
         unreadable},
        {"a still of two images",
         [](auto& p) {
             // Both added images are bad. Naming burst.heic shows that the first bad image in the
             // list is the one reported.
             p.images.push_back(media("burst.heic"));
             p.images.push_back(media("notes.jpg"));
         },
         "multipleImages", "burst.heic contains multiple images or animation. Choose a single still image for this merge."},
        {"an animation", [](auto& p) { p.images.push_back(media("moving.gif")); }, "multipleImages",
         "moving.gif contains multiple images or animation. Choose a single still image for this merge."},
    };
    const auto base = picturedPlan({timed(media("tone440.m4a"), 0, 0.2), timed(media("tone1000.m4a"), 0, 0.2), still(media("red.jpg"))},
                                   Canvas::square);
    for (const auto& c : cases) {
        // A copy, because each change edits the plan it is given and the next case has to start
        // from the intact one.
        auto plan = base;
        c.change(plan);
        const std::string output = out(std::string(c.name) + ".mp4");
        try {
            exportPicturedMerge(plan.windows, plan.images, plan.schedule, output, {}, std::stop_token{});
            ADD_FAILURE() << c.name << ": rendered";
        } catch (const std::exception& e) {
            EXPECT_EQ(mergeFailureCaseName(e), c.failure) << c.name << ": " << e.what();
            EXPECT_EQ(std::string(e.what()), c.message) << c.name;
        }
        // Exists would be true even for an empty file, so this shows that the output is not opened
        // until all these checks have passed.
        EXPECT_FALSE(std::filesystem::exists(output)) << c.name << ": refused before the file exists";
    }

    // The plan is valid here, so the token stopped beforehand is the sole reason to throw.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(exportPicturedMerge(base.windows, base.images, base.schedule, out("x.mp4"), {}, stop.get_token()),
                 CancellationError);
    ::tovrin::testing::writeBytes(out("kept.mp4"), "precious");
    EXPECT_THROW(exportPicturedMerge(base.windows, base.images, base.schedule, out("kept.mp4"), {}, std::stop_token{}),
                 MediaWriteError)
        << "an existing file is never replaced";
    // The eight bytes of "precious" are still there, so the file was neither truncated nor
    // removed.
    EXPECT_EQ(std::filesystem::file_size(out("kept.mp4")), 8u);
}

TEST_F(PicturedMergeWriterTest, CancellingInThePumpClosesTheSourcesAndAbandonsTheFile) {
    const auto plan = picturedPlan({timed(media("tone440.m4a"), 0, 1), timed(media("tone2500.m4a"), 0, 1), still(media("red.jpg"))},
                                   Canvas::square);
    std::stop_source stop;
    // Atomic, since the wrapped work may run on another thread than the test.
    std::atomic<int> readsAfterStop{0};
    PicturedMergeWriter::Options options;
    options.frameWritten = [&](std::int64_t written) {
        // The plan has 60 frames and its second window begins at frame 30. At 40 the first source
        // has been used up and the second is being read.
        if (written == 40) stop.request_stop();  // inside the second window
    };
    options.blockingRun = [&](std::stop_token token, const std::function<void()>& body) {
        BlockingFrameworkWork::media().run(std::move(token), [&] {
            // Passes the work on to the real runner and looks at the stop state from inside it,
            // where a read would really begin. A body started after the request is counted.
            if (stop.stop_requested()) ++readsAfterStop;
            body();
        });
    };
    renderPicturedFrame(media("red.jpg"), 16, 16);  // the image library's own files are open before counting
    // Counted just before the export, so that a difference can come only from files the export
    // itself left open.
    const std::size_t before = openDescriptors();
    EXPECT_THROW(exportPicturedMerge(plan.windows, plan.images, plan.schedule, out("cancelled.mp4"), {}, stop.get_token(), options),
                 CancellationError);
    EXPECT_EQ(openDescriptors(), before) << "every source and the output closed";
    EXPECT_EQ(readsAfterStop, 0) << "no sound is read once the render is cancelled";
    // This has to hold before the next check, as a missing file could not be opened either and
    // would pass for an abandoned one.
    ASSERT_TRUE(std::filesystem::exists(out("cancelled.mp4"))) << "the caller removes it";
    EXPECT_EQ(ffmpeg::openMediaInput(out("cancelled.mp4")), nullptr) << "abandoned without an index";
}

TEST_F(PicturedMergeWriterTest, ASoundReadWaitingForTheGateEndsWithTheCancellation) {
    const auto plan = picturedPlan({timed(media("tone440.m4a"), 0, 1), still(media("red.jpg"))}, Canvas::square);
    // One slot, so a single holder blocks everybody else.
    BlockingFrameworkWork gate("pictured-test", 1);
    TestGate held;
    held.close();
    // Another caller holds the only slot: a pull cancelled before it gets
    // one ends the render without running.
    std::thread holder([&] { gate.run(std::stop_token{}, [&] { held.pass(); }); });
    // Waits until the holder is inside the gate. Without this the export could take the slot
    // first, and its sound read would run.
    ASSERT_TRUE(held.waitForArrivals(1));
    std::stop_source stop;
    std::atomic<int> pulls{0}, ran{0};
    PicturedMergeWriter::Options options;
    options.blockingRun = [&](std::stop_token token, const std::function<void()>& body) {
        ++pulls;
        // The stop comes after the pull has begun and before it asks for the slot, so the wait
        // itself has to notice the cancellation.
        stop.request_stop();
        gate.run(std::move(token), [&] {
            ++ran;
            body();
        });
    };
    EXPECT_THROW(exportPicturedMerge(plan.windows, plan.images, plan.schedule, out("waiting.mp4"), {}, stop.get_token(), options),
                 CancellationError);
    // One pull and no body run: the render neither tried again nor asked for more sound after the
    // cancelled wait.
    EXPECT_EQ(pulls, 1);
    EXPECT_EQ(ran, 0) << "the waiting pull never ran";
    // The holder is released only now, so the slot stayed taken for the whole export. It must be
    // opened before the join, which would otherwise wait for a thread that cannot finish.
    held.open();
    holder.join();
    EXPECT_EQ(ffmpeg::openMediaInput(out("waiting.mp4")), nullptr);
}

}  // namespace
}  // namespace tovrin::test
