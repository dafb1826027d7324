// The production clip export worker on real files: lossless cuts (tags kept
// or stripped, edit lists, joined ranges, the re-encode fallback), the
// re-encoded path, the refusals, and the transcript steps' gate.
#include "Tovrin/clipexport/worker/clip_export_worker.h"

#include "Tovrin/clipexport/clip_export_failure.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "clip_export_media.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using test::formatDuration;
using test::hasTag;
using test::makeMedia;
using test::probe;
using test::streamOf;

// Runs the worker on real media and judges it by what ffprobe and ffmpeg read back. SetUpTestSuite
// makes the sources once, in the shared s_folder, because encoding them for each test would be
// slow; tests must therefore only read them. gtest builds a new fixture object per test, so m_out,
// m_worker and m_stop are never shared between tests.
class ClipExportWorkerTest : public ::testing::Test {
protected:
    // Order matters here: tagged.mov is a stream copy of plain.mov, so plain.mov has to exist
    // first. makeMedia records a test failure when ffmpeg is missing or fails, and the setup then
    // carries on with the next file.
    static void SetUpTestSuite() {
        s_folder = new test::TempFolder;
        const auto& f = *s_folder;
        const std::string x264 = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p";
        // Every frame a keyframe, tagged the way a camera tags; then turned upright by its display matrix.
        makeMedia("-f lavfi -i testsrc=size=160x120:rate=30:duration=10 -f lavfi -i sine=frequency=440:duration=10 " + x264 +
                      " -g 1 -c:a aac -metadata title=Secret -metadata comment=hello -metadata location=+48.85+002.29/ "
                      "-metadata creation_time=2020-01-01T00:00:00Z -metadata:s:a:0 language=fra -metadata:s:v:0 language=eng "
                      "-metadata:s:v:0 handler_name=MyCam",
                  f / "plain.mov");
        // The copy leaves the coded pictures at 160x120 and adds the rotation as metadata alone. A
        // lossless cut should therefore still report width 160, while a re-encode that applies the
        // turn gives 120x160.
        makeMedia("-i " + test::quotedArgument((f / "plain.mov").string()) + " -c copy -map_metadata 0 -metadata:s:v:0 rotate=90",
                  f / "tagged.mov");
        // Black for 3 s, then white: where a cut starts shows in the picture.
        makeMedia("-f lavfi -i \"color=c=black:s=64x48:r=30:d=10,drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='gte(t,3)'\" " +
                      x264 + " -g 1",
                  f / "split.mov");
        makeMedia("-f lavfi -i testsrc=size=160x120:rate=30:duration=10 -f lavfi -i sine=duration=10 " + x264 +
                      " -g 60 -c:a aac",
                  f / "long.mp4");
        makeMedia("-f lavfi -i testsrc=size=64x48:rate=30:duration=4 -f lavfi -i sine=duration=4 -c:v mjpeg -c:a pcm_s16le",
                  f / "pcm.mov");
        makeMedia("-f lavfi -i sine=duration=6 -c:a aac", f / "tone.m4a");
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }

    static fs::path fixture(const std::string& name) { return *s_folder / name; }
    fs::path output(const std::string& name) const { return m_out / name; }

    // Built without a transcript loader, which the export calls in these tests do not need.
    ClipExportWorker m_worker = ClipExportWorker::production();
    test::TempFolder m_out;
    // No test requests a stop on this source, so its tokens let exports run to the end.
    // Cancellation tests make a stop_source of their own.
    std::stop_source m_stop;

    // Static because SetUpTestSuite is static and runs before the first fixture object exists.
    static test::TempFolder* s_folder;
};

test::TempFolder* ClipExportWorkerTest::s_folder = nullptr;

// Cuts the same 2.5 s out of tagged.mov in four container and strip combinations. Stripping has to
// remove the descriptive tags yet leave what playback depends on: the rotation and each track's
// language.
TEST_F(ClipExportWorkerTest, LosslessRangeKeepsOrStripsTagsInEveryMovieContainer) {
    struct Case {
        ClipExportOutputContainer container;
        bool strip;
        // The major brand as ffprobe prints it, always four characters. The comparison is exact,
        // so the padding spaces in "qt  " and "M4V " count.
        const char* brand;
    };
    const std::vector<Case> cases = {
        {ClipExportOutputContainer::mov(), false, "qt  "},
        {ClipExportOutputContainer::mov(), true, "qt  "},
        {ClipExportOutputContainer::mp4(), true, "isom"},
        {ClipExportOutputContainer::m4v(), false, "M4V "},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.container.fileType + (c.strip ? " stripped" : " kept"));
        // The counter keeps the two mov cases from writing to the same path.
        const fs::path out = output("cut" + std::to_string(n++) + "." + c.container.fileExtension);
        m_worker.exportRange(fixture("tagged.mov"), {2.5, 5}, ClipExportMode::original, c.container, c.strip, out,
                             m_stop.get_token());
        const Json p = probe(out);
        EXPECT_NEAR(formatDuration(p), 2.5, 0.05);
        const Json* video = streamOf(p, "video");
        const Json* audio = streamOf(p, "audio");
        // ASSERT rather than EXPECT, since the lines below dereference both pointers.
        ASSERT_TRUE(video && audio);
        EXPECT_EQ(video->at("codec_name"), "h264");
        EXPECT_EQ(audio->at("codec_name"), "aac");
        EXPECT_EQ(video->at("width"), 160);
        EXPECT_EQ(test::rotationOf(*video), 90) << "the display matrix is kept either way";
        EXPECT_EQ(video->at("tags").value("language", ""), "eng");
        EXPECT_EQ(audio->at("tags").value("language", ""), "fra");
        EXPECT_EQ(p.at("format").at("tags").value("major_brand", ""), c.brand);
        const Json& format = p.at("format");
        // One expectation serves both settings: with strip false each key must be there, with
        // strip true each must be gone.
        for (const char* key : {"title", "comment", "location"}) EXPECT_EQ(hasTag(format, key), !c.strip) << key;
        EXPECT_EQ(hasTag(format, "encoder"), !c.strip);
        EXPECT_EQ(hasTag(*video, "encoder"), !c.strip) << "the source's encoder name";
        // The comparison with "MyCam" comes first and its result is matched against the setting. A
        // stripped file may thus carry no handler name or a different one, just not the camera's.
        EXPECT_EQ(video->at("tags").value("handler_name", "") == "MyCam", !c.strip);
        // Checked for stripped files only; nothing is demanded of creation_time when tags are
        // kept.
        if (c.strip) {
            EXPECT_FALSE(hasTag(format, "creation_time"));
        }
    }
}

TEST_F(ClipExportWorkerTest, LongGopRangeStartsExactlyAtItsStartThroughTheEditList) {
    const fs::path out = output("long.mp4");
    // Keyframes every 2 s: 5 s lies between those at 4 and 6.
    m_worker.exportRange(fixture("long.mp4"), {5, 9}, ClipExportMode::original, ClipExportOutputContainer::mp4(), false, out,
                         m_stop.get_token());
    // Copied pictures need the keyframe at 4 s to decode, one second ahead of the cut. A file that
    // presented this lead-in as well would last 5 s, so 4 s shows that it is hidden.
    EXPECT_NEAR(formatDuration(probe(out)), 4.0, 0.05);
}

TEST_F(ClipExportWorkerTest, JoinedRangesFollowOneAnotherAndASilentSourceGivesNoSound) {
    for (auto mode : {ClipExportMode::original, ClipExportMode::webPlayback}) {
        SCOPED_TRACE(clipExportModeRawValue(mode));
        const fs::path out = output(std::string("joined-") + clipExportModeRawValue(mode) + ".mov");
        // The ranges add up to 1 + 2 = 3 s, with source seconds 2 to 5 left out.
        m_worker.exportComposition(fixture("split.mov"), {{1, 2}, {5, 7}}, mode, ClipExportOutputContainer::mov(), true, out,
                                   m_stop.get_token());
        const Json p = probe(out);
        EXPECT_NEAR(formatDuration(p), 3.0, 0.05);
        EXPECT_EQ(streamOf(p, "audio"), nullptr);
        // Source 1-2 s is black, 5-7 s white: the second range begins at 1 s.
        EXPECT_LT(test::lumaAt(out, 0.5), 40);
        // Output 1.5 s is 0.5 s into the second range, so source 5.5 s. A frame that can't be
        // decoded gives -1 and fails this bound.
        EXPECT_GT(test::lumaAt(out, 1.5), 200);
    }
}

// Joins 2 s of split.mov and 1.5 s of long.mp4, hence the expected 3.5 s. The two differ in
// picture size, 64x48 and 160x120, and only the second has sound.
TEST_F(ClipExportWorkerTest, APreparedSequentialCompositionRendersWithProgress) {
    const MediaComposition composition(
        {MediaComposition::Input::timed({fixture("split.mov").string(), {2, 4}}),
         MediaComposition::Input::timed({fixture("long.mp4").string(), {1, 2.5}})},
        MediaComposition::Output::composed, {ClipExportMode::webPlayback, 0, false, true}, false, std::nullopt,
        MediaComposition::TranscriptPolicy::none, MediaComposition::ChapterPolicy::none);
    const MediaComposition prepared = m_worker.prepareComposition(composition, m_stop.get_token());
    for (const auto& source : prepared.referencedSources()) EXPECT_TRUE(source.capabilities) << source.url;
    // std::get throws if the prepared composition yields another kind of result, which ends the
    // test here.
    const auto schedule = std::get<MediaComposition::Schedule>(prepared.schedule());
    std::vector<double> progress;
    const fs::path out = output("supercut.mp4");
    m_worker.exportSupercutComposition(prepared, schedule, true, ClipExportOutputContainer::mp4(), true, out,
                                       [&](double fraction) { progress.push_back(fraction); }, m_stop.get_token());
    EXPECT_NEAR(formatDuration(probe(out)), 3.5, 0.05);
    // back() on an empty vector is undefined, so the test stops here if no progress was reported.
    ASSERT_FALSE(progress.empty());
    // Compared without tolerance: the last report has to be exactly 1.0, not a fraction close to
    // it.
    EXPECT_EQ(progress.back(), 1.0);

    // A sound-only merge of a file without sound is refused while preparing.
    MediaComposition silent = composition;
    silent.outputMedia = MediaComposition::OutputMedia::audio;
    // Drops long.mp4, the one input with sound, and leaves split.mov. The copy comes from the
    // unprepared composition, so preparing it has to find out about the missing sound itself.
    silent.occurrences.pop_back();
    try {
        m_worker.prepareComposition(silent, m_stop.get_token());
        ADD_FAILURE() << "prepared";
    } catch (const ClipExportFailure& e) {
        // The message names the source by its file name, without the folder.
        EXPECT_STREQ(e.what(), "split.mov has no audio to merge.");
    }
}

TEST_F(ClipExportWorkerTest, ACodecTheContainerRefusesIsReencodedOnce) {
    // PCM sound and Motion JPEG do not go into an MPEG-4 file as they are.
    const fs::path out = output("pcm.mp4");
    m_worker.exportRange(fixture("pcm.mov"), {1, 3}, ClipExportMode::original, ClipExportOutputContainer::mp4(), true, out,
                         m_stop.get_token());
    const Json p = probe(out);
    EXPECT_NEAR(formatDuration(p), 2.0, 0.05);
    EXPECT_EQ(streamOf(p, "video")->at("codec_name"), "h264");
    EXPECT_EQ(streamOf(p, "audio")->at("codec_name"), "aac");
    // The source is 64x48, so a fallback that scaled to a fixed render size would show up here.
    EXPECT_EQ(streamOf(p, "video")->at("width"), 64) << "the fallback keeps the source's size";
    // Stripping applies to the fallback as well: the new file must not name its encoder.
    EXPECT_FALSE(hasTag(p.at("format"), "encoder"));
}

TEST_F(ClipExportWorkerTest, RefusalsAndCancellationLeaveNoFile) {
    struct Case {
        const char* name;
        fs::path source;
        ClipExportMode mode;
        ClipExportOutputContainer container;
        bool cancelled;
        // Empty means that the case expects CancellationError instead of a ClipExportFailure.
        std::optional<ClipExportError::Case> error;
    };
    const std::vector<Case> cases = {
        // A picture has no place in an M4A file, copied or re-encoded.
        {"picture into m4a", fixture("tagged.mov"), ClipExportMode::original, ClipExportOutputContainer::m4a(), false,
         ClipExportError::Case::unsupportedContainer},
        {"cancelled lossless", fixture("tagged.mov"), ClipExportMode::original, ClipExportOutputContainer::mov(), true, {}},
        {"cancelled re-encode", fixture("tagged.mov"), ClipExportMode::webPlayback, ClipExportOutputContainer::mp4(), true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = output(std::string("refused.") + c.container.fileExtension);
        std::stop_source stop;
        // Requested before the export starts, so the result does not depend on how fast the
        // machine encodes.
        if (c.cancelled) stop.request_stop();
        try {
            m_worker.exportRange(c.source, {1, 2}, c.mode, c.container, false, out, stop.get_token());
            ADD_FAILURE() << "exported";
        } catch (const ClipExportFailure& e) {
            // Guards the dereference below, and also fails a cancelled case that ends in an
            // ordinary export failure.
            ASSERT_TRUE(c.error);
            EXPECT_EQ(e.error().kind, *c.error);
            EXPECT_STREQ(e.what(), "This file\u2019s format can\u2019t be written losslessly to its container.");
        } catch (const CancellationError&) {
            EXPECT_TRUE(c.cancelled);
        }
        // Each case has its own extension and so its own path; a file found here was left by this
        // very export.
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(ClipExportWorkerTest, ReencodedRangeIsUprightAtTheRenderSize) {
    const fs::path out = output("web.mp4");
    m_worker.exportRange(fixture("tagged.mov"), {1, 3}, ClipExportMode::webPlayback, ClipExportOutputContainer::mp4(), false,
                         out, m_stop.get_token());
    const Json p = probe(out);
    EXPECT_NEAR(formatDuration(p), 2.0, 0.05);
    const Json* video = streamOf(p, "video");
    ASSERT_TRUE(video);
    // The 160x120 source with its quarter turn applied to the pixels: width and height swap.
    EXPECT_EQ(video->at("width"), 120);
    EXPECT_EQ(video->at("height"), 160);
    // The export was called with stripping off, so the title is gone because of the re-encode and
    // not because of that argument.
    EXPECT_FALSE(hasTag(p.at("format"), "title")) << "a re-encode carries no source tags";
}

TEST_F(ClipExportWorkerTest, ANonSequentialScheduleIsRefusedBeforeAnythingIsWritten) {
    for (auto strategy : {MediaComposition::Strategy::separate, MediaComposition::Strategy::sameSource,
                          MediaComposition::Strategy::pictured}) {
        MediaComposition::Schedule schedule;
        // The strategy is the one field that changes between passes; the composition stays empty
        // and no progress callback is given.
        schedule.strategy = strategy;
        const fs::path out = output("supercut.mp4");
        try {
            m_worker.exportSupercutComposition(MediaComposition{}, schedule, true, ClipExportOutputContainer::mp4(), false, out,
                                               nullptr, m_stop.get_token());
            ADD_FAILURE() << "rendered";
        } catch (const ClipExportFailure& e) {
            EXPECT_STREQ(e.what(), "The Moment export session could not be created for this file.");
        }
        // All passes share one output path, so the check after each pass matters for the next one
        // too.
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST(ClipExportRenderSizeTest, FitsTheLargestVideoAndAsksEachFileOnce) {
    struct Case {
        const char* name;
        MergeSourceSummary summary;
        DisplaySize expected;
    };
    // The size has to fit within 1920x1080, keep its shape and have even sides. Portrait 1080x1920
    // scales by 1080/1920 = 0.5625, so its width becomes 607.5 and ends as 608. Without any
    // picture the full 1920x1080 is used.
    const std::vector<Case> cases = {
        {"4K shrinks", {true, true, {3840, 2160}}, {1920, 1080}},
        {"portrait", {true, true, {1080, 1920}}, {608, 1080}},
        {"odd sides round up", {true, false, {1001, 501}}, {1002, 502}},
        {"small stays small", {true, true, {160, 120}}, {160, 120}},
        {"sound only", {false, true, {0, 0}}, {1920, 1080}},
    };
    for (const auto& c : cases) {
        int asked = 0;
        const auto summary = [&](const std::string&) {
            ++asked;
            return c.summary;
        };
        // Both paths name the same file, one spelled with "/./". They have to be recognised as
        // one, or the summary would be asked for twice.
        EXPECT_EQ(clipExportRenderSize({{"/m/a.mov", {0, 1}}, {"/m/./a.mov", {2, 3}}}, {}, summary), c.expected) << c.name;
        EXPECT_EQ(asked, 1) << c.name;
    }
    // With no ranges there is nothing to ask about: the callback throws if called, and the default
    // size must come back.
    EXPECT_EQ(clipExportRenderSize({}, {}, [](const std::string&) -> MergeSourceSummary { throw std::logic_error("asked"); }),
              (DisplaySize{1920, 1080}));
    // The largest side of each kind, from different files.
    const auto two = [](const std::string& path) {
        return path == "/m/wide.mov" ? MergeSourceSummary{true, true, {1280, 200}} : MergeSourceSummary{true, true, {300, 720}};
    };
    // 1280 comes from the wide file and 720 from the tall one, a size that neither file has. It
    // already fits the limit, so nothing is scaled.
    EXPECT_EQ(clipExportRenderSize({{"/m/wide.mov", {}}, {"/m/tall.mov", {}}}, {}, two), (DisplaySize{1280, 720}));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(clipExportRenderSize({{"/m/a.mov", {}}}, stop.get_token(), two), CancellationError);
}

TEST(ClipExportContainerTest, CompositionContainersMapThroughTheFileTypeTable) {
    EXPECT_EQ(clipExportOutputContainer(MediaComposition::Container::mov), ClipExportOutputContainer::mov());
    EXPECT_EQ(clipExportOutputContainer(MediaComposition::Container::mp4), ClipExportOutputContainer::mp4());
    EXPECT_EQ(clipExportOutputContainer(MediaComposition::Container::m4v), ClipExportOutputContainer::m4v());
    EXPECT_EQ(clipExportOutputContainer(MediaComposition::Container::m4a), ClipExportOutputContainer::m4a());
}

// The loader and saver are plain functions without captures, so they report through globals. The
// thread id is atomic because the loader writes it on another thread than the one that reads it.
std::atomic<std::thread::id> g_loadThread;
std::atomic<int> g_saves{0};
std::string g_savedPath;

// Never opens the path, so the test can use names that do not exist. A path ending in "none.mov"
// stands for media without a transcript; any other gets a document with a known ID.
std::optional<TranscriptDocument> loadWithID(const std::string& mediaPath) {
    g_loadThread = std::this_thread::get_id();
    if (mediaPath.ends_with("none.mov")) return std::nullopt;
    TranscriptDocument document;
    document.assetID = "asset-1";
    return document;
}

void saveRecording(const TranscriptDocument&, const std::string& mediaPath) {
    ++g_saves;
    g_savedPath = mediaPath;
}

TEST(ClipExportTranscriptStepsTest, RunTheGivenHelpersOnTheExportTranscriptGate) {
    const ClipExportWorker worker = ClipExportWorker::production(loadWithID);
    const auto document = worker.prepareTranscript("/m/talk.mov", {});
    ASSERT_TRUE(document);
    EXPECT_EQ(document->assetID, "asset-1");
    EXPECT_NE(g_loadThread.load(), std::this_thread::get_id()) << "read on the gate's worker";
    // An empty result from the loader comes back as it is, not as an error.
    EXPECT_EQ(worker.prepareTranscript("/m/none.mov", {}), std::nullopt);
    // The same path gave a document above; without a loader there is none.
    EXPECT_EQ(ClipExportWorker::production().prepareTranscript("/m/talk.mov", {}), std::nullopt);

    const ClipExportBoundaryHooks hooks = ClipExportBoundaryHooks::production(saveRecording);
    hooks.writeSidecar(*document, "/o/clip.mov", {});
    EXPECT_EQ(g_saves.load(), 1);
    // The saver receives the media path unchanged; the hook does not turn it into a sidecar path
    // first.
    EXPECT_EQ(g_savedPath, "/o/clip.mov");
    // Both hooks only have to return without throwing when given a token that can't be stopped.
    hooks.beforePublication({});
    hooks.beforeAutomaticFileManagerReveal({});
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(hooks.writeSidecar(*document, "/o/clip.mov", stop.get_token()), CancellationError);
    // Still one save: the stopped call threw before it reached the saver.
    EXPECT_EQ(g_saves.load(), 1);
}

}  // namespace
}  // namespace tovrin
