// The sequential renderer's contract: its failures in order with their
// texts, the tracks each output media gives, progress, cancellation, the
// gate its reads go through, empty windows and the per-render caches.
#include "Tovrin/mergerender/mergerender.h"

#include "Tovrin/core/blocking_framework_work.h"
#include "Tovrin/mergerender/detail/render_streams.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include "tests/Tovrin/composition/composition_fixtures.h"
#include "tests/Tovrin/mergerender/merge_render_fixtures.h"
#include "tests/Tovrin/mergerender/still_image_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dirent.h>
#include <fstream>
#include <thread>

namespace tovrin::test {
namespace {

using Renderer = SequentialMergeRenderer;
using OutputMedia = MediaComposition::OutputMedia;

// Media made once for the suite.
class SequentialMergeRendererTest : public ::testing::Test {
protected:
    // The media takes several encoder runs to make, so the tests share one set and must not change
    // it. The folder is held by pointer so that it is created here and removed in
    // TearDownTestSuite, not during static initialisation and exit.
    static void SetUpTestSuite() {
        s_folder = new TempFolder;
        const std::string video = "-f lavfi -i testsrc=size=64x32:rate=30:duration=1";
        const std::string sound = "-f lavfi -i sine=frequency=300:sample_rate=48000:duration=1";
        // The keyframe interval of 90 is longer than the clip's 30 frames, so it forces no second
        // keyframe, and a window starting at 0.5 s has frames before it to decode.
        ffmpeg(video + " " + sound + " -c:v libx264 -g 90 -c:a aac", *s_folder / "clip.mp4");
        ffmpeg(video + " -c:v libx264", *s_folder / "silent.mp4");
        ffmpeg(sound + " -c:a aac", *s_folder / "song.m4a");
        writeJpeg(*s_folder / "photo.jpg", quadrantImage(40, 30));
        ffmpeg("-f lavfi -i testsrc=size=16x16:rate=5:duration=1", *s_folder / "moving.gif");
        ::tovrin::testing::writeBytes(*s_folder / "notes.jpg", "not a picture");
        ::tovrin::testing::writeBytes(*s_folder / "notes.mov", "not a movie");
        // The files differ in source number and tone (440 and 880 Hz), so a decoded frame tells
        // which one it came from. They last 2.5 s, long enough for the windows up to 1.5 s used
        // below.
        for (int source = 1; source <= 2; ++source)
            makePatternClip(*s_folder, "pattern" + std::to_string(source) + ".mp4", {source, 30, 2.5, 440.0 * source, 48000, 0});
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    static std::string path(const std::string& name) { return (*s_folder / name).string(); }
    // An inverted range keeps its bounds but gets a duration of 0, not a negative one.
    static Renderer::Entry timed(const std::string& name, double start, double end) {
        return {path(name), ClipRange{start, end}, std::max(0.0, end - start)};
    }
    // A missing range is what makes an entry a still; the file name plays no part, so this also
    // builds the entries for files that are not valid stills.
    static Renderer::Entry shown(const std::string& name, double seconds) { return {path(name), std::nullopt, seconds}; }

    // Gives a request that renders as it stands, on a canvas of the same size as the test clips.
    // Tests then change just what they are about.
    Renderer::Request request(std::vector<Renderer::Entry> entries, const std::string& output) {
        Renderer::Request r;
        r.entries = std::move(entries);
        r.canvas = {64, 32};
        r.outputPath = (folder / output).string();
        return r;
    }

    // Googletest builds a new fixture object for each test, so output names cannot collide between
    // tests, while the media in `s_folder` stays.
    TempFolder folder;
    static TempFolder* s_folder;
};
TempFolder* SequentialMergeRendererTest::s_folder = nullptr;

TEST_F(SequentialMergeRendererTest, FailuresComeInTheirOrderWithTheirTexts) {
    // `change` is applied to a fresh valid request, so the failure comes from that change alone.
    // `failure` is the name of the error case and `message` the full text; both are compared,
    // since different cases share a text.
    struct Case {
        const char* name;
        std::function<void(Renderer::Request&)> change;
        std::string failure;
        std::string message;
    };
    const std::string unreadable = "Tovrin couldn\u2019t read the image ";
    const std::vector<Case> cases = {
        {"no entries", [](auto& r) { r.entries.clear(); }, "sessionUnavailable",
         "The Moment export session could not be created for this file."},
        {"a sound-only merge of a file without sound",
         [](auto& r) {
             // The first file has sound and the second has none, so the message must name the file
             // at fault and not simply the first entry.
             r.entries = {timed("clip.mp4", 0, 0.5), timed("silent.mp4", 0, 0.5)};
             r.outputMedia = OutputMedia::audio;
             r.fileType = MediaFileType::m4a;
         },
         "noAudio", "silent.mp4 has no audio to merge."},
        {"a still in a sound-only merge",
         [](auto& r) {
             // The sound comes first, so the still has to be found among the later entries.
             r.entries = {timed("song.m4a", 0, 0.5), shown("photo.jpg", 1)};
             r.outputMedia = OutputMedia::audio;
         },
         "imagesNeedVideo", MediaComposition::message(MediaComposition::ValidationError::imagesNeedVideo)},
        {"an animated still", [](auto& r) { r.entries.push_back(shown("moving.gif", 1)); }, "multipleImages",
         "moving.gif contains multiple images or animation. Choose a single still image for this merge."},
        {"an unreadable still", [](auto& r) { r.entries.push_back(shown("notes.jpg", 1)); }, "imageUnreadable",
         unreadable + "notes.jpg. Remove it from the merge and try again."},
        {"a file that is not media", [](auto& r) { r.entries.push_back(timed("notes.mov", 0, 1)); }, "mediaRead",
         "notes.mov could not be opened as media."},
        {"a canvas under 2 x 2", [](auto& r) { r.canvas = {1, 32}; }, "sessionUnavailable",
         "The Moment export session could not be created for this file."},
        {"a canvas with an odd side", [](auto& r) { r.canvas = {63, 32}; }, "sessionUnavailable",
         "The Moment export session could not be created for this file."},
        {"a canvas beyond the integers", [](auto& r) { r.canvas = {1e300, 32}; }, "sessionUnavailable",
         "The Moment export session could not be created for this file."},
        {"a picture in an M4A file", [](auto& r) { r.fileType = MediaFileType::m4a; }, "unsupportedContainer",
         "This file\u2019s format can\u2019t be written losslessly to its container."},
        {"placements that do not match the entries",
         [](auto& r) { r.placements = std::vector<MediaComposition::FramePlacement>{{0, 15, 0, 24000}, {15, 15, 24000, 24000}}; },
         "sessionUnavailable", "The Moment export session could not be created for this file."},
    };
    for (const auto& c : cases) {
        auto r = request({timed("clip.mp4", 0, 0.5)}, "out.mp4");
        c.change(r);
        try {
            Renderer::render(r, std::stop_token{});
            // Reached only if nothing was thrown; without it a case that renders would pass the
            // name and text checks unnoticed.
            ADD_FAILURE() << c.name << ": rendered";
        } catch (const std::exception& e) {
            EXPECT_EQ(mergeFailureCaseName(e), c.failure) << c.name << ": " << e.what();
            EXPECT_EQ(std::string(e.what()), c.message) << c.name;
        }
        // Refusals have to come before the output is created, so a caller has nothing to remove
        // after one.
        EXPECT_FALSE(std::filesystem::exists(r.outputPath)) << c.name << ": refused before the file exists";
    }

    auto r = request({timed("clip.mp4", 0, 0.5)}, "out.mp4");
    std::stop_source stop;
    // Stopped before the render starts, so this covers a token that is already cancelled;
    // cancelling halfway has its own test below.
    stop.request_stop();
    EXPECT_THROW(Renderer::render(r, stop.get_token()), CancellationError);

    ::tovrin::testing::writeBytes(r.outputPath, "precious");
    // The same request with a live token fails only because the path is now taken. The size check
    // afterwards shows that the 8 bytes of "precious" were neither truncated nor added to.
    EXPECT_THROW(Renderer::render(r, std::stop_token{}), MediaWriteError) << "an existing file is never replaced";
    EXPECT_EQ(std::filesystem::file_size(r.outputPath), 8u);
}

TEST_F(SequentialMergeRendererTest, OutputMediaDecidesTheTracks) {
    // Half a second is 15 frames and 24000 samples. The -1 values are not what proves that a track
    // is absent: the codec list does, as it must match the streams exactly and in order, picture
    // before sound.
    struct Case {
        const char* name;
        std::vector<Renderer::Entry> entries;
        OutputMedia media;
        MediaFileType type;
        std::vector<std::string> codecs;
        int frames;  // -1: no picture
        int samples;  // -1: no sound
    };
    const std::vector<Case> cases = {
        {"picture and sound", {timed("clip.mp4", 0, 0.5)}, OutputMedia::automatic, MediaFileType::mp4, {"h264", "aac"}, 15, 24000},
        {"sound only, automatically", {timed("song.m4a", 0.25, 0.75)}, OutputMedia::automatic, MediaFileType::m4a, {"aac"}, -1,
         24000},
        {"sound on black, asked for", {timed("song.m4a", 0, 0.5)}, OutputMedia::video, MediaFileType::mp4, {"h264", "aac"}, 15, 24000},
        {"a silent picture and a still", {timed("silent.mp4", 0, 0.5), shown("photo.jpg", 0.5)}, OutputMedia::automatic,
         MediaFileType::mov, {"h264"}, 30, -1},
        {"only the sound of a movie", {timed("clip.mp4", 0, 0.5)}, OutputMedia::audio, MediaFileType::m4a, {"aac"}, -1, 24000},
        {"stills only", {shown("photo.jpg", 0.2), shown("photo.jpg", 0.3)}, OutputMedia::automatic, MediaFileType::m4v, {"h264"},
         15, -1},
    };
    for (const auto& c : cases) {
        // The ending .out says nothing about the format, so the container has to follow from
        // `fileType`.
        auto r = request(c.entries, std::string(c.name) + ".out");
        r.outputMedia = c.media;
        r.fileType = c.type;
        Renderer::render(r, std::stop_token{});
        const Json streams = probeStreams(r.outputPath);
        ASSERT_TRUE(streams.is_array()) << c.name;
        std::vector<std::string> codecs;
        for (const auto& s : streams) {
            codecs.push_back(s["codec_name"]);
            if (s["codec_type"] == "video") {
                // ffprobe gives nb_frames as a string but duration_ts as a number, hence the two
                // forms of comparison.
                EXPECT_EQ(s["nb_frames"], std::to_string(c.frames)) << c.name;
            }
            if (s["codec_type"] == "audio") {
                // duration_ts is in units of the stream's time base, so it equals the sample count
                // only with a time base of 1/48000. It covers the exact window, without the
                // encoder's padding.
                EXPECT_EQ(s["duration_ts"], c.samples) << c.name;
            }
        }
        EXPECT_EQ(codecs, c.codecs) << c.name;
    }
    // Sound on black: the picture is black.
    const auto video = decodeVideo((folder / "sound on black, asked for.out").string());
    ASSERT_FALSE(video.frames.empty());
    // Luma 16 is black in limited range video; the point is the centre of the 64 x 32 canvas.
    EXPECT_NEAR(video.frames[5].lumaAt(32, 16), 16, 2);
}

TEST_F(SequentialMergeRendererTest, ProgressStaysBelowOneUntilTheFileIsComplete) {
    // Without a picture, progress is driven by sound chunks instead of frames, so both paths are
    // run.
    for (const bool picture : {true, false}) {
        auto r = request({timed(picture ? "clip.mp4" : "song.m4a", 0, 0.5), timed("clip.mp4", 0.5, 0.7)}, picture ? "p.mp4" : "s.m4a");
        r.outputMedia = picture ? OutputMedia::automatic : OutputMedia::audio;
        r.fileType = picture ? MediaFileType::mp4 : MediaFileType::m4a;
        std::vector<double> reports;
        r.progress = [&](double value) {
            // 1.0 comes once the file is complete: readable, index and all.
            if (value == 1.0) {
                // Called from inside the render, so it shows that the file can be opened before
                // render() returns. A report of 1.0 sent before the index was written would fail
                // here.
                EXPECT_NE(ffmpeg::openMediaInput(r.outputPath), nullptr);
            }
            reports.push_back(value);
        };
        Renderer::render(r, std::stop_token{});
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), 1.0) << "complete";
        // Equal neighbours are accepted; only a step back fails.
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
        // Written as i + 1 < size to leave out the final 1.0.
        for (std::size_t i = 0; i + 1 < reports.size(); ++i) EXPECT_LE(reports[i], 0.99);
        // One report per frame, or without picture per sound chunk: 24000 and
        // 9600 sample frames in chunks of at most 4096 are 6 and 3.
        EXPECT_EQ(reports.size(), picture ? 21u + 1 : 9u + 1);
    }
}

// The count includes the entries "." and ".." and the descriptor opened for the listing itself.
// They add the same amount every time, so only the difference between two calls means anything.
std::size_t openDescriptors() {
    std::size_t count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir)) ++count;
        ::closedir(dir);
    }
    return count;
}

TEST_F(SequentialMergeRendererTest, CancellingInTheLoopClosesTheReadersAndAbandonsTheFile) {
    auto r = request({timed("clip.mp4", 0, 0.5), timed("pattern1.mp4", 0, 1)}, "cancelled.mp4");
    std::stop_source stop;
    int frames = 0;
    // The first window has 15 frames, so report 20 is the fifth frame of the second window, when
    // files from both windows have been in use.
    r.progress = [&](double) {
        if (++frames == 20) stop.request_stop();  // inside the second window
    };
    // Taken after the request is built and right before the render, so that any difference
    // afterwards is due to the render.
    const std::size_t before = openDescriptors();
    EXPECT_THROW(Renderer::render(r, stop.get_token()), CancellationError);
    // The stop takes effect before another frame is reported; a render that finished its window
    // first would count further.
    EXPECT_EQ(frames, 20);
    EXPECT_EQ(openDescriptors(), before) << "every reader and the output closed";
    ASSERT_TRUE(std::filesystem::exists(r.outputPath)) << "the caller removes it";
    // The file stays on disk, but an MP4 without its index cannot be opened, so a cancelled render
    // cannot be mistaken for a finished one.
    EXPECT_EQ(ffmpeg::openMediaInput(r.outputPath), nullptr) << "abandoned without an index";
}

TEST_F(SequentialMergeRendererTest, EveryReadGoesThroughTheGate) {
    // One gate with room for one piece of work, shared by both renders, so their reads have to
    // take turns although they run on two threads.
    BlockingFrameworkWork gate("merge-test", 1);
    std::atomic<int> inside{0}, most{0}, reads{0};
    // Stands in for the plain gate and counts from inside it. It captures the gate and the
    // counters by reference, so these must outlive both renders; the join below ensures that for
    // the second thread.
    auto counting = [&](std::stop_token stop, const std::function<void()>& body) {
        gate.run(std::move(stop), [&] {
            const int now = ++inside;
            int seen = most.load();
            // Raises the maximum without a lock: if another thread changed `most` in between, the
            // exchange fails, reloads `seen`, and the loop compares again.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            ++reads;
            body();
            --inside;
        });
    };
    // One per render, so the two threads do not record into the same object.
    Renderer::Diagnostics first, second;
    auto one = request({timed("clip.mp4", 0, 0.4), timed("pattern1.mp4", 1, 1.3)}, "one.mp4");
    auto two = request({timed("pattern2.mp4", 0.2, 0.6)}, "two.mp4");
    one.blockingRun = two.blockingRun = counting;
    one.diagnostics = &first;
    two.diagnostics = &second;
    std::thread other([&] { Renderer::render(two, std::stop_token{}); });
    Renderer::render(one, std::stop_token{});
    // Needed before `second` and the counters are read, and before the locals used by the thread
    // go out of scope.
    other.join();
    std::int64_t recorded = 0;
    for (const auto* diagnostics : {&first, &second})
        for (const auto& [key, entry] : diagnostics->entries())
            if (entry.stage == Renderer::Diagnostics::Stage::decodeToStart || entry.stage == Renderer::Diagnostics::Stage::decodeInRange ||
                entry.stage == Renderer::Diagnostics::Stage::audioRead)
                recorded += entry.calls;
    // The two numbers are counted independently: diagnostics record a read wherever it runs,
    // `reads` only what passed through the gate. A read that went around the gate makes `recorded`
    // larger. Opening, fitting and encoding are not part of the sum.
    EXPECT_EQ(reads.load(), recorded) << "every timed read ran inside the gate";
    // The value 1 also shows that something ran; with no read at all it would be 0.
    EXPECT_EQ(most.load(), 1) << "the gate admitted one read at a time across both renders";
}

TEST_F(SequentialMergeRendererTest, DiagnosticsTimeEveryStageOfEveryWindow) {
    Renderer::Diagnostics diagnostics;
    // A movie window and a still window, because they go through different stages: the still has
    // no decode keys, yet it has all three audio keys, as its silence is handled like sound.
    auto r = request({timed("clip.mp4", 0, 0.2), shown("photo.jpg", 0.1)}, "timed.mp4");
    r.diagnostics = &diagnostics;
    Renderer::render(r, std::stop_token{});
    const auto entries = diagnostics.entries();
    std::vector<std::string> keys;
    for (const auto& [key, entry] : entries) keys.push_back(key);
    // Keys are the window index and the stage, with -1 for work that belongs to no window. They
    // come out in string order, which puts "-1" first and sorts the stages by name, not by when
    // they ran.
    EXPECT_EQ(keys, (std::vector<std::string>{"-1:finish", "0:audioOpen", "0:audioRead", "0:audioSubmit", "0:decodeInRange",
                                              "0:decodeToStart", "0:encodeSubmit", "0:fit", "0:open", "1:audioOpen", "1:audioRead",
                                              "1:audioSubmit", "1:encodeSubmit", "1:fit", "1:open"}));
    // 0.2 s is 6 frames and the still's 0.1 s is 3, each fitted to the canvas separately, even
    // when the same still is repeated.
    EXPECT_EQ(entries.at("0:fit").calls, 6);
    EXPECT_EQ(entries.at("1:fit").calls, 3);
    // Together with the next line this accounts for the window's 6 frames: one read reaches the
    // start and delivers the first frame, five more follow in range.
    EXPECT_EQ(entries.at("0:decodeToStart").calls, 1);
    EXPECT_EQ(entries.at("0:decodeInRange").calls, 5);
    EXPECT_EQ(entries.at("0:audioRead").calls, 3) << "9600 samples in chunks of 4096";
    EXPECT_EQ(entries.count("-1:writerWait"), 0u) << "the writer never makes the render wait";
}

TEST_F(SequentialMergeRendererTest, EmptyWindowsAreSkippedByTheStreamThatHasNothingOfThem) {
    // 0.99 s, then 5 ms: the second window has no frame, only 240 sample frames.
    auto r = request({timed("pattern1.mp4", 0, 0.99), timed("pattern2.mp4", 0, 0.005), timed("pattern1.mp4", 1.0, 1.5)}, "empty.mp4");
    const auto placements = *MediaComposition::FramePlacement::placements({0.99, 0.005, 0.5}, 30, 48000);
    // Checks the premise first; if the rounding of placements changed, the rest would no longer
    // test an empty window.
    ASSERT_EQ(placements[1].frameCount, 0);
    ASSERT_EQ(placements[1].sampleCount, 240);
    Renderer::render(r, std::stop_token{});
    const auto video = decodeVideo(r.outputPath);
    ASSERT_EQ(static_cast<std::int64_t>(video.frames.size()), placements[2].firstFrame + placements[2].frameCount);
    EXPECT_EQ(readPattern(video.frames[29]), (Pattern{29, 1, false}));
    // The third window starts at 1.0 s, which is frame 30 of pattern1 and a marked one. A frame of
    // the skipped window would show source 2 here.
    EXPECT_EQ(readPattern(video.frames[30]), (Pattern{30, 1, true})) << "straight on to the third window";
    const auto sound = decodeAudio(r.outputPath);
    // Only a lower bound, because the encoder may pad the last frame of sound.
    EXPECT_GE(static_cast<std::int64_t>(sound.size() / 2), placements[2].firstSample + placements[2].sampleCount);
}

TEST_F(SequentialMergeRendererTest, SourceAssetsKeepTheTwoMostRecentFiles) {
    // Chosen to tell the most recently used file from the most recently opened. With two places, a
    // and b are opened, a is used again, so c displaces b and the next b is opened anew. If c
    // displaced the oldest opened file, a would go and b would still be there.
    const std::vector<std::string> order = {"a", "a", "b", "a", "c", "b", "b"};
    for (const bool reuse : {true, false}) {
        std::vector<std::string> opened, decoded;
        // The opener and the decoder are passed in, so the test records when the cache calls them
        // without needing a file for every name.
        detail::SourceAssets assets(
            reuse,
            [&](const std::string& url) {
                opened.push_back(std::filesystem::path(url).filename());
                // The same clip is opened whatever the name, since only the calls are counted.
                return MediaSourceAsset::open(path("clip.mp4"));
            },
            [&](const std::string& url, DisplaySize) {
                decoded.push_back(std::filesystem::path(url).filename());
                // A 2 x 2 picture of three bytes per pixel, hence 12 bytes.
                return StillImage{2, 2, std::vector<std::uint8_t>(12, 0)};
            });
        for (const auto& name : order) {
            // Movies and stills are asked for in turn, yet one expected list holds for both, so
            // each kind has two places of its own. With two shared places, a movie and a still of
            // b would displace both of a, and a would be opened again at the fourth step.
            assets.asset({"/m/" + name + ".mov", ClipRange{0, 1}, 1});
            assets.stillImage({"/m//" + name + ".mov", std::nullopt, 1}, {64, 32});
        }
        const std::vector<std::string> expected =
            reuse ? std::vector<std::string>{"a.mov", "b.mov", "c.mov", "b.mov"}
                  : std::vector<std::string>{"a.mov", "a.mov", "b.mov", "a.mov", "c.mov", "b.mov", "b.mov"};
        EXPECT_EQ(opened, expected) << (reuse ? "with reuse" : "without");
        EXPECT_EQ(decoded, expected) << (reuse ? "with reuse" : "without") << ": stills, the same rule";
    }
}

TEST_F(SequentialMergeRendererTest, EntriesComeFromScheduledPlacements) {
    Composition c = compose({test::timed("/m/a.mov", 2, 5), test::still("/m/p.jpg")});
    // An entry without a range is accepted only for a source of kind image, so the kind is set
    // here for the `shownStill` case.
    c.sources[1].kind = MediaKind::image;
    const Uuid missing = Uuid::random();
    using Placement = MediaComposition::Placement;
    // The last two values are start and length, not start and end: `shownStill` has 3 and 4 and is
    // expected to last 4 s.
    const Placement ranged{Uuid::random(), c.sources[0].id, ClipRange{2, 5}, 0, 3};
    // The inverted range is passed on as it is, with the placement's length of 0; building an
    // entry does not reject it.
    const Placement inverted{Uuid::random(), c.sources[0].id, ClipRange{5, 3}, 0, 0};
    const Placement shownStill{Uuid::random(), c.sources[1].id, std::nullopt, 3, 4};
    const Placement stillOfAVideo{Uuid::random(), c.sources[0].id, std::nullopt, 3, 4};
    const Placement nowhere{Uuid::random(), missing, ClipRange{0, 1}, 0, 1};
    EXPECT_EQ(Renderer::Entry(ranged, c.sources), (Renderer::Entry{"/m/a.mov", ClipRange{2, 5}, 3}));
    EXPECT_EQ(Renderer::Entry(inverted, c.sources), (Renderer::Entry{"/m/a.mov", ClipRange{5, 3}, 0}));
    EXPECT_EQ(Renderer::Entry(shownStill, c.sources), (Renderer::Entry{"/m/p.jpg", std::nullopt, 4}));
    // Turns the outcome into text, so a placement that is wrongly accepted shows up as "accepted"
    // in the failure message instead of ending the test with an exception.
    auto refusal = [&](const Placement& p) {
        try {
            Renderer::Entry entry(p, c.sources);
        } catch (const CompositionValidationFailure& e) {
            return std::string(json::enumRaw(e.error(), kCompositionValidationErrorNames));
        }
        return std::string("accepted");
    };
    // The source exists but is a video, so a missing range is refused here; the next case has a
    // valid range but an id that none of the sources has.
    EXPECT_EQ(refusal(stillOfAVideo), "invalidImages");
    EXPECT_EQ(refusal(nowhere), "missingSource");
    // The large size gives 1920 * 1080 * 3 = 6220800. The same product for 64 x 32 would be 6144,
    // so the first line checks the lower limit of 1000000.
    EXPECT_EQ(Renderer::videoBitRate(64, 32), 1000000);
    EXPECT_EQ(Renderer::videoBitRate(1920, 1080), 6220800);
}

}  // namespace
}  // namespace tovrin::test
