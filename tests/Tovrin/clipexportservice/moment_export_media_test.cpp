// Moment exports on media made with ffmpeg in the test, through the FFmpeg
// worker: real cuts with their sidecars, a merge of whole audio files with
// chapters, and another program taking the planned name during a render.
#include "tests/Tovrin/clipexport/worker/clip_export_media.h"
#include "tests/Tovrin/clipexportservice/moment_export_fixture.h"

#include "Tovrin/clipexportservice/moment_export_texts.h"
#include "Tovrin/composition/merge_planning.h"
#include "Tovrin/transcripts/transcript_sidecar.h"
#include "tests/support/qt_test_environment.h"
#include "tests/support/wait_deadline.h"

#include <gmock/gmock.h>

TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_momentexportmedia_tests")

namespace tovrin {
namespace {

using namespace tovrin::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// With -g 1 every video frame is a keyframe, so a stream copy can start at any frame and the cut
// lengths can be checked to 0.1 s.
const std::string kVideo =
    "-f lavfi -i testsrc=size=64x48:rate=30:duration=6 -f lavfi -i sine=duration=6 -c:v libx264 -preset ultrafast "
    "-g 1 -c:a aac -shortest";

class MomentExportMediaTest : public ExportServiceTest {
protected:
    MomentExportMediaTest() {
        fs::create_directories(media);
        makeMedia(kVideo, talk);
        makeMedia("-f lavfi -i sine=frequency=440:duration=3 -c:a aac", media / "first.m4a");
        makeMedia("-f lavfi -i sine=frequency=880:duration=2 -c:a aac", media / "second.m4a");
        // The source has its transcript sidecar from the start: word0 at 0.5 to 1.5 s, word1 at 2
        // to 2.8 s and word2 at 4 to 5 s. The tests below pick their ranges against these times.
        ExportTranscriptSidecars::writeSidecar(transcriptOf(talk.string(), {{0.5, 1.5}, {2, 2.8}, {4, 5}}), talk.string());
    }

    // Leaves the service unset until a test supplies its worker, since one test wraps the
    // production worker before handing it over. The hooks write real sidecars beside the clips.
    void make(ClipExportWorker worker) {
        service = std::make_unique<ClipExportService>(*outputs, std::move(worker),
                                                      ClipExportBoundaryHooks::production(&ExportTranscriptSidecars::writeSidecar),
                                                      jobs, launcher, std::make_shared<RecordingFileManager>());
    }

    // Throws when the job is not listed, so a lost record fails the test instead of passing for
    // some state.
    BackgroundActivityState stateOf(const Uuid& id) {
        for (const auto& record : jobs->records())
            if (record.id == id) return record.state;
        throw std::runtime_error("no job");
    }

    void expectNoPartials() {
        // Looks for the marker anywhere in the name, not just at the front, so a partial file with
        // a prefix before it is caught too.
        for (const auto& name : namesIn(media)) EXPECT_EQ(name.find(".tovrin-partial-"), std::string::npos) << name;
    }

    fs::path media = tmp / "media";
    fs::path talk = media / "talk.mp4";
};

TEST_F(MomentExportMediaTest, SeparateClipsAreCutToTheirRangesWithTheirTranscriptSlices) {
    make(ClipExportWorker::production(&ExportTranscriptSidecars::loadSourceTranscript));
    for (const auto& [mode, extension] : std::vector<std::pair<ClipExportMode, std::string>>{
             {ClipExportMode::original, "mp4"}, {ClipExportMode::webPlayback, "mp4"}}) {
        SCOPED_TRACE(clipExportModeRawValue(mode));
        const auto id = run(service->exportSelections({{talk.string(), {{1, 3}, {3.5, 5}}}}, {mode, 0, true, false},
                                                      false, "word1"));
        ASSERT_TRUE(id);
        ASSERT_EQ(stateOf(*id), BackgroundActivityState::succeeded);
        ASSERT_EQ(service->lastOutputURLs().size(), 2u);
        // The ranges {1, 3} and {3.5, 5} last 2 s and 1.5 s, in the order in which the outputs are
        // listed.
        const std::vector<double> lengths{2, 1.5};
        for (std::size_t i = 0; i < 2; ++i) {
            const fs::path clip = service->lastOutputURLs()[i];
            EXPECT_EQ(clip.extension(), "." + extension);
            const auto probed = probe(clip);
            EXPECT_NEAR(formatDuration(probed), lengths[i], 0.1);
            EXPECT_NE(probed.at("format").at("format_name").get<std::string>().find("mp4"), std::string::npos);
            const auto sidecar = readTranscriptSidecar(clip.string());
            ASSERT_TRUE(sidecar.origin);
            EXPECT_EQ(sidecar.origin->size(), 1u);
            ASSERT_TRUE(sidecar.originContext);
            EXPECT_EQ(sidecar.originContext->exportMode, clipExportModeRawValue(mode));
            EXPECT_EQ(sidecar.originContext->query, "word1");
            ASSERT_FALSE(sidecar.segments.empty());
            // Segments are numbered afresh in each clip: the second range holds only word2, index
            // 2 in the source, which must become index 0 here.
            EXPECT_EQ(sidecar.segments.front().index, 0);
        }
        // Only the start of the name is compared. Both modes write mp4 and the first pass leaves
        // its clips in place, so the second pass finds the plain name taken and gets a numbered
        // one.
        EXPECT_EQ(fs::path(service->lastOutputURLs()[0]).filename().string().rfind("talk [00.01-00.03]", 0), 0u);
        expectNoPartials();
    }
}

// WebM and Matroska Moments: the lossless procedure's container for a video
// source it does not name is QuickTime, which takes neither VP9 nor Vorbis,
// so the copy gives way to the one re-encode; web playback renders as for
// MP4; FLAC is audio and goes to M4A. Either way a file that plays through,
// never a broken one.
TEST_F(MomentExportMediaTest, WebMAndMatroskaMomentsExportAsFilesThatPlayThrough) {
    // A keyframe comes once every 30 frames, which is once a second, so the cut below at 1.5 s
    // starts between two keyframes.
    makeMedia("-f lavfi -i testsrc=size=64x48:rate=30:duration=6 -f lavfi -i sine=duration=6 -c:v libvpx-vp9 "
              "-deadline realtime -g 30 -c:a libopus -shortest",
              media / "clip.webm");
    makeMedia("-f lavfi -i testsrc=size=64x48:rate=30:duration=6 -f lavfi -i sine=duration=6 -c:v libx264 "
              "-preset ultrafast -g 30 -c:a libvorbis -shortest",
              media / "film.mkv");
    makeMedia("-f lavfi -i sine=duration=6 -c:a flac", media / "tone.flac");
    make(ClipExportWorker::production(&ExportTranscriptSidecars::loadSourceTranscript));
    for (const auto& [name, mode, extension] : std::vector<std::tuple<std::string, ClipExportMode, std::string>>{
             {"clip.webm", ClipExportMode::original, ".mov"},
             {"clip.webm", ClipExportMode::webPlayback, ".mp4"},
             {"film.mkv", ClipExportMode::original, ".mov"},
             {"film.mkv", ClipExportMode::webPlayback, ".mp4"},
             {"tone.flac", ClipExportMode::original, ".m4a"},
             {"tone.flac", ClipExportMode::webPlayback, ".m4a"},
         }) {
        const fs::path source = media / name;
        const bool video = name != "tone.flac";
        SCOPED_TRACE(name + " " + clipExportModeRawValue(mode));
        const auto id = run(service->exportSelections({{source.string(), {{1.5, 3.5}}}}, {mode, 0, true, false},
                                                      false, std::nullopt));
        ASSERT_TRUE(id);
        // The service's note is printed on failure, since the state alone would not tell why a
        // format was turned down.
        ASSERT_EQ(stateOf(*id), BackgroundActivityState::succeeded) << service->lastNote().value_or("");
        ASSERT_EQ(service->lastOutputURLs().size(), 1u);
        const fs::path clip = service->lastOutputURLs()[0];
        EXPECT_EQ(clip.extension(), extension);
        const Json probed = probe(clip);
        EXPECT_NEAR(formatDuration(probed), 2, 0.15);
        // The FLAC source must give a clip without a video stream, and the other two must keep
        // theirs; checking the extension alone would miss a dropped picture.
        EXPECT_EQ(streamOf(probed, "video") != nullptr, video);
        EXPECT_TRUE(streamOf(probed, "audio"));
        // Decodes the whole clip, because a container can report the right duration and streams
        // and still hold frames that do not decode.
        EXPECT_EQ(decodeErrors(clip), "");
        expectNoPartials();
        // Both passes over tone.flac produce an .m4a for the same range, so the clip is removed to
        // leave its name free for the next pass.
        fs::remove(clip);
    }
}

TEST_F(MomentExportMediaTest, AMergeOfWholeAudioFilesIsOneM4aWithAChapterPerSource) {
    make(ClipExportWorker::production(&ExportTranscriptSidecars::loadSourceTranscript));
    // Both ranges span the full length made in the constructor, 3 s and 2 s, which is what lets
    // the job be titled "Merge Audio" further down.
    const auto inputs = mergeSelectionInputs({}, {}, {}, {{(media / "first.m4a").string(), {0, 3}},
                                                          {(media / "second.m4a").string(), {0, 2}}});
    PendingMergeReview review(inputs, {ClipExportMode::webPlayback, 0, true, false}, std::nullopt, false,
                              classifySupercutIntent(inputs));
    const auto id = run(service->runComposition(review.composition));
    ASSERT_TRUE(id);
    ASSERT_EQ(stateOf(*id), BackgroundActivityState::succeeded);
    for (const auto& record : jobs->records())
        if (record.id == *id) { EXPECT_EQ(record.title, "Merge Audio"); }
    ASSERT_EQ(service->lastOutputURLs().size(), 1u);
    const fs::path merged = service->lastOutputURLs()[0];
    EXPECT_EQ(merged.extension(), ".m4a");
    const auto probed = probe(merged);
    // 3 s and 2 s played one after the other make 5 s; the tolerance leaves room for the padding
    // that AAC encoding adds.
    EXPECT_NEAR(formatDuration(probed), 5, 0.2);
    std::vector<std::string> titles;
    // Chapter titles are the source file names without extension, in playing order.
    for (const auto& chapter : probed.at("chapters")) titles.push_back(chapter.at("tags").at("title"));
    EXPECT_THAT(titles, ElementsAre("first", "second"));
    expectNoPartials();
}

// Each accented letter takes two bytes in UTF-8, so a name's byte length grows twice as fast as
// its letter count: 115 of them are 230 bytes, and ".mp4" makes 234.
std::string accents(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "\u00e9";
    return text;
}

// Sources whose names are near the 255-byte limit: every name the export
// writes on the way (the partial file, the clip, its sidecar and the
// sidecar's temporary) fits, so each clip keeps its transcript, and the
// source's sidecar is given its asset identifier.
TEST_F(MomentExportMediaTest, ClipsOfLongNamedSourcesKeepTheirTranscripts) {
    make(ClipExportWorker::production(&ExportTranscriptSidecars::loadSourceTranscript));
    const fs::path withID = media / (accents(115) + ".mp4");        // 234 bytes
    const fs::path withoutID = media / (accents(117) + "a.mp4");    // 239: its sidecar takes all 255
    for (const auto& source : {withID, withoutID}) {
        SCOPED_TRACE(source.filename().string().size());
        fs::copy_file(talk, source);
        auto transcript = transcriptOf(source.string(), {{0.5, 1.5}, {2, 2.8}, {4, 5}});
        // Without an identifier in the stored transcript, the export has to create one and write
        // it back to a sidecar whose name has no byte to spare: 239 plus the 16 of
        // ".transcript.json" is 255.
        if (source == withoutID) transcript.assetID.reset();
        ExportTranscriptSidecars::writeSidecar(transcript, source.string());
        const auto id = run(service->exportSelections({{source.string(), {{2, 4}}}},
                                                      {ClipExportMode::original, 0, true, false}, false, std::nullopt));
        ASSERT_TRUE(id);
        ASSERT_EQ(stateOf(*id), BackgroundActivityState::succeeded);
        EXPECT_FALSE(service->lastNote()) << *service->lastNote();
        ASSERT_EQ(service->lastOutputURLs().size(), 1u);
        const fs::path clip = service->lastOutputURLs()[0];
        // A whole accented letter must stand right before the time range, which shows that
        // shortening cut between characters and not inside a two-byte one.
        EXPECT_TRUE(clip.filename().string().ends_with("\u00e9 [00.02-00.04].mp4")) << clip;
        EXPECT_NEAR(formatDuration(probe(clip)), 2, 0.1);
        ASSERT_TRUE(fs::exists(TranscriptSidecar::url(clip)));
        const auto sliced = readTranscriptSidecar(clip.string());
        // In the range 2 to 4 s only word1 lies inside: word0 ends at 1.5 s, and word2 starts at 4
        // s, so it merely touches the end.
        ASSERT_EQ(sliced.segments.size(), 1u);
        EXPECT_EQ(sliced.segments[0].text, "word1");
        const auto stored = readTranscriptSidecar(source.string());
        ASSERT_TRUE(stored.assetID);
        ASSERT_TRUE(sliced.origin);
        // The clip must name the identifier that the source's sidecar now holds, whether it was
        // there before or was added by this export.
        EXPECT_EQ(sliced.origin->at(0).sourceAssetID, stored.assetID);
        expectNoPartials();
        for (const auto& name : namesIn(media)) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
        // Both sources' clips shorten to the same name.
        fs::remove(clip);
        fs::remove(TranscriptSidecar::url(clip));
    }
}

// Another program puts a file at the clip's planned name (or its sidecar's)
// while the clip renders. Failure and cancellation leave that file alone; a
// success moves the clip to the next free name.
TEST_F(MomentExportMediaTest, AFileMadeAtThePlannedNameDuringARenderSurvivesAndTheClipTakesTheNextName) {
    enum class End { succeeds, fails, cancelled };
    struct Case {
        const char* name;
        std::string squatted;  // in media
        End end;
    };
    const std::string planned = "talk [00.01-00.03].mp4";
    const std::vector<Case> cases{
        {"success, media name taken", planned, End::succeeds},
        {"success, sidecar name taken", planned + ".transcript.json", End::succeeds},
        {"failure", planned, End::fails},
        {"cancellation", planned, End::cancelled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path squatter = media / c.squatted;
        auto worker = ClipExportWorker::production(&ExportTranscriptSidecars::loadSourceTranscript);
        // Copied before exportRange is replaced below; calling worker.exportRange from inside the
        // replacement would not reach the real render.
        const auto real = worker.exportRange;
        const End end = c.end;
        // The worker has to exist before the service that takes it, so the lambda captures this
        // pointer by reference and it is filled in after make, before the export starts.
        ClipExportService* exports = nullptr;
        worker.exportRange = [&, real, squatter, end](const std::string& source, const ClipRange& range,
                                                      ClipExportMode mode, const ClipExportOutputContainer& container,
                                                      bool strip, const std::string& output, std::stop_token stop) {
            real(source, range, mode, container, strip, output, stop);
            // Written after the render, when the clip's name is already planned, so the collision
            // can only be met when the finished file is moved into place.
            writeText(squatter, "another program's file");
            if (end == End::fails) throw std::runtime_error("The media framework failed.");
            if (end == End::cancelled) {
                // This code runs on the export thread, so the cancel is queued to the thread of
                // the application object, where the service is used.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [exports] { exports->cancel(); }, Qt::QueuedConnection);
                std::mutex mutex;
                std::condition_variable_any stopped;
                std::unique_lock lock(mutex);
                // The predicate is never true, so the wait ends only with the stop request or the
                // timeout. After a stop checkCancellation throws; after a timeout the plain error
                // below makes the job fail, and the check for a cancelled state reports it.
                stopped.wait_for(lock, stop, test::eventWait(), [] { return false; });
                checkCancellation(stop);
                throw std::runtime_error("the cancel never came");
            }
        };
        make(std::move(worker));
        exports = service.get();
        const auto id = run(service->exportSelections({{talk.string(), {{1, 3}}}},
                                                      {ClipExportMode::original, 0, true, false}, false, std::nullopt));
        ASSERT_TRUE(id);
        EXPECT_EQ(readText(squatter), "another program's file");
        expectNoPartials();
        if (end == End::succeeds) {
            EXPECT_EQ(stateOf(*id), BackgroundActivityState::succeeded);
            ASSERT_EQ(service->lastOutputURLs().size(), 1u);
            const fs::path clip = service->lastOutputURLs()[0];
            // The clip is numbered even when only the sidecar's name was taken, so that clip and
            // transcript keep matching names.
            EXPECT_EQ(clip.filename(), "talk [00.01-00.03] 1.mp4");
            EXPECT_NEAR(formatDuration(probe(clip)), 2, 0.1);
            EXPECT_TRUE(fs::exists(TranscriptSidecar::url(clip)));
        } else {
            EXPECT_EQ(stateOf(*id), end == End::fails ? BackgroundActivityState::failed : BackgroundActivityState::cancelled);
            // The full listing proves two things at once: the other program's file is still there,
            // and the export left neither clip nor sidecar.
            EXPECT_EQ(namesIn(media), (std::set<std::string>{"talk.mp4", "talk.mp4.transcript.json", "first.m4a",
                                                              "second.m4a", c.squatted}));
        }
        fs::remove(squatter);
        // The prefix matches both clips and their sidecars, so the next case starts with the
        // planned names free again.
        for (const auto& name : namesIn(media))
            if (name.rfind("talk [", 0) == 0) fs::remove(media / name);
        // The worker's lambda refers to locals of this pass, so the tasks and the service go
        // before those locals do.
        tasks.clear();
        service.reset();
    }
}

}  // namespace
}  // namespace tovrin
