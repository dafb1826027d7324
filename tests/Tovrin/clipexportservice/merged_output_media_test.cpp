// The merged output export with the FFmpeg worker on media made in the test:
// whole audio files become one chaptered m4a, video Moments one mp4, and no
// hidden partial file outlives a success, a failure or a cancellation.
#include "Tovrin/clipexportservice/merged_output_export.h"

#include "tests/Tovrin/clipexport/worker/clip_export_media.h"
#include "tests/Tovrin/clipexportservice/clip_export_test_harness.h"

#include "Tovrin/mergerender/merge_render_errors.h"
#include "Tovrin/mergerender/muxed_output_file.h"
#include "Tovrin/outputs/destination/output_naming.h"
#include "Tovrin/transcripts/transcript_for_export.h"
#include "Tovrin/transcripts/transcript_sidecar.h"
#include "tests/support/qt_test_environment.h"
#include "tests/support/wait_deadline.h"

#include <gmock/gmock.h>

TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_mergedoutputmedia_tests")

namespace tovrin {
namespace {

using namespace tovrin::test;
using ::testing::ElementsAre;

// Each test follows one order: generate the sources in the media folder, call make() to build the
// service, call start() with a composition from merge(), wait in settled(), then read job(id), the
// output file and leftovers(). The service does not exist before make(), so start() and settled()
// must come after it.
class MergedOutputMediaTest : public ExportServiceTest {
protected:
    MergedOutputMediaTest() {
        fs::create_directories(media);
        // Several sources read only the app-wide rules: next to the first source.
        storeAvailable = false;
    }

    // Replaces the service held from the base fixture. A test can pass a worker with one step
    // swapped out, while the default keeps every production step. Connections made to the previous
    // service end with it, so signals must be connected again after each call.
    void make(ClipExportWorker worker = ClipExportWorker::production(&ExportTranscriptSidecars::loadSourceTranscript)) {
        service = std::make_unique<ClipExportService>(*outputs, std::move(worker),
                                                      ClipExportBoundaryHooks::production(&ExportTranscriptSidecars::writeSidecar),
                                                      jobs, launcher, std::make_shared<RecordingFileManager>());
    }

    // Only the sidecar flag and the chapter policy vary between tests. Chapters default to none,
    // so the video tests ask for none without saying so.
    static MediaComposition merge(const std::vector<MediaComposition::Input>& inputs, bool sidecar,
                                  MediaComposition::ChapterPolicy chapters = MediaComposition::ChapterPolicy::none) {
        ClipExportOptions options;
        options.writesSidecar = sidecar;
        return MediaComposition(inputs, CompositionOutput::composed, options, false, std::nullopt,
                                MediaComposition::TranscriptPolicy::selectedSlices, chapters);
    }

    // Runs the merge as a background operation and returns its id for job(id). The id is read from
    // the service right after startOperation, so an operation must be active at that point: the
    // optional is dereferenced without a check.
    Uuid start(const MediaComposition& composition) {
        std::vector<std::string> sources;
        for (const auto& source : composition.referencedSources()) sources.push_back(source.url);
        // The lambda copies the composition, so the caller's object may go away while the merge
        // runs. It holds the fixture by plain pointer, so the fixture has to outlive the
        // operation.
        tasks.push_back(service->startOperation(BackgroundActivityKind::supercut, "Merge Audio", std::nullopt,
                                                "Merge failed", sources,
                                                [this, composition](const Uuid& id, std::stop_token stop) {
                                                    service->exportMergedOutput(composition, id, stop);
                                                }));
        return *service->activeOperationID();
    }

    // Reports only that the export stopped, whether by success, failure or cancellation. Callers
    // therefore assert this first and then check the state of the job.
    bool settled() {
        return pumpUntil([&] { return !service->isExporting(); });
    }

    // Hidden work files of the export or the chapter writer.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& name : namesIn(media))
            if (name.rfind(".tovrin-", 0) == 0) names.push_back(name);
        // rfind with position 0 can match only at the start of the name, which makes the test
        // above a prefix check. A name with the text further in is not counted.
        return names;
    }

    // Makes an audio-only AAC file. The differing frequencies keep the sources distinct, and the
    // file stem matters because output names and chapter titles are checked against it.
    fs::path tone(const std::string& name, double seconds, int frequency) {
        return makeMedia("-f lavfi -i sine=frequency=" + std::to_string(frequency) + ":duration=" +
                             std::to_string(seconds) + " -c:a aac",
                         media / name);
    }

    // The picture and the tone get the same duration, and -shortest ends the file with the shorter
    // stream, so the length stays close to the requested seconds.
    fs::path video(const std::string& name, double seconds) {
        const auto d = std::to_string(seconds);
        return makeMedia("-f lavfi -i testsrc=size=160x120:rate=30:duration=" + d + " -f lavfi -i sine=duration=" + d +
                             " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest",
                         media / name);
    }

    // Initialized from the base fixture's tmp before the constructor body runs, so
    // create_directories already sees the full path.
    fs::path media = tmp / "media";
};

TEST_F(MergedOutputMediaTest, WholeAudioFilesBecomeOneM4aWithAChapterPerSource) {
    const auto intro = tone("Intro.m4a", 1.0, 440);
    const auto outro = tone("Outro take.m4a", 1.5, 660);
    make();
    const Uuid id = start(merge({MediaComposition::Input::timed({intro.string(), {0, 1.0}}, true),
                                 MediaComposition::Input::timed({outro.string(), {0, 1.5}}, true)},
                                false, MediaComposition::ChapterPolicy::wholeAudioFiles));
    ASSERT_TRUE(settled());
    ASSERT_EQ(job(id).state, BackgroundActivityState::succeeded) << job(id).message.value_or("");

    // The name is built from the first source's stem, the number of further sources and the number
    // of merged inputs. The folder is that of the first source.
    const fs::path output = media / "Intro + 1 more [merged 2 moments].m4a";
    ASSERT_THAT(service->lastOutputURLs(), ElementsAre(output.string()));
    const Json probed = probe(output);
    EXPECT_FALSE(streamOf(probed, "video"));
    EXPECT_TRUE(streamOf(probed, "audio"));
    // 1.0 s plus 1.5 s gives 2.5 s. The tolerance is needed because AAC stores audio in whole
    // frames, so lengths are not exact.
    EXPECT_NEAR(formatDuration(probed), 2.5, 0.15);
    // Fatal on a mismatch, because the two lines that follow index into the array.
    ASSERT_EQ(probed.at("chapters").size(), 2u);
    const auto& first = probed.at("chapters")[0];
    const auto& second = probed.at("chapters")[1];
    EXPECT_EQ(first.at("tags").at("title"), "Intro");
    EXPECT_EQ(second.at("tags").at("title"), "Outro take");
    EXPECT_NEAR(std::stod(first.at("start_time").get<std::string>()), 0.0, 0.05);
    // The second chapter starts where the first source ends, at 1.0 s. The probe gives times as
    // strings, hence the conversion.
    EXPECT_NEAR(std::stod(second.at("start_time").get<std::string>()), 1.0, 0.05);
    EXPECT_EQ(service->lastNote(), std::optional<std::string>("Merged output saved next to the first source."));
    EXPECT_THAT(leftovers(), ElementsAre());
}

TEST_F(MergedOutputMediaTest, VideoMomentsBecomeOneMp4WithTheTranscriptTheyInherit) {
    const auto keynote = video("Keynote.mp4", 4);
    const auto panel = video("Panel.mp4", 3);
    auto transcript = [](const fs::path& file, double start, const std::string& text) {
        TranscriptDocument d;
        d.engine = "pocketsphinx";
        d.sourceURL = file.string();
        d.languageCode = "en-US";
        d.createdAt = SystemTime(std::chrono::seconds(1'740'837'909));
        d.durationSeconds = 4;
        d.fullText = text;
        d.segments = {{0, start, 0.5, std::nullopt, text}};
        return d;
    };
    // The sidecars must be on disk before the merge starts, since the worker loads the source
    // transcripts through loadSourceTranscript.
    ExportTranscriptSidecars::writeSidecar(transcript(keynote, 1.5, "welcome"), keynote.string());
    ExportTranscriptSidecars::writeSidecar(transcript(panel, 0.8, "questions"), panel.string());
    make();
    // The ranges are start and end times: 1 to 2.5 contributes 1.5 s and 0.5 to 1.5 contributes
    // 1.0 s, which gives the 2.5 s expected below.
    const Uuid id = start(merge({MediaComposition::Input::timed({keynote.string(), {1, 2.5}}),
                                 MediaComposition::Input::timed({panel.string(), {0.5, 1.5}})},
                                true));
    ASSERT_TRUE(settled());
    ASSERT_EQ(job(id).state, BackgroundActivityState::succeeded) << job(id).message.value_or("");

    const fs::path output = media / "Keynote + 1 more [merged 2 moments].mp4";
    ASSERT_THAT(service->lastOutputURLs(), ElementsAre(output.string()));
    const Json probed = probe(output);
    EXPECT_TRUE(streamOf(probed, "video"));
    EXPECT_NEAR(formatDuration(probed), 2.5, 0.2);
    const auto sidecar = readTranscriptSidecar(output.string());
    ASSERT_EQ(sidecar.segments.size(), 2u);
    EXPECT_EQ(sidecar.segments[1].text, "questions");
    // Segment times are moved onto the merged timeline. "questions" starts at 0.8 s in Panel.mp4,
    // which is 0.3 s into the slice that begins at 0.5. After the 1.5 s taken from Keynote.mp4
    // that becomes 1.8 s.
    EXPECT_NEAR(sidecar.segments[1].startSeconds, 1.8, 0.05);
    EXPECT_THAT(leftovers(), ElementsAre());
}

// A WebM and a Matroska source merge as video Moments do: one rendered MP4
// that plays through.
TEST_F(MergedOutputMediaTest, WebMAndMatroskaMomentsMergeIntoOneMp4ThatPlaysThrough) {
    // The two sources differ in container, video codec and audio codec: VP9 with Opus here, H.264
    // with Vorbis in the Matroska file.
    const auto keynote = makeMedia("-f lavfi -i testsrc=size=160x120:rate=30:duration=4 -f lavfi -i sine=duration=4 "
                                   "-c:v libvpx-vp9 -deadline realtime -c:a libopus -shortest",
                                   media / "Keynote.webm");
    const auto panel = makeMedia("-f lavfi -i testsrc=size=160x120:rate=30:duration=3 -f lavfi -i sine=duration=3 "
                                 "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a libvorbis -shortest",
                                 media / "Panel.mkv");
    make();
    const Uuid id = start(merge({MediaComposition::Input::timed({keynote.string(), {1, 2.5}}),
                                 MediaComposition::Input::timed({panel.string(), {0.5, 1.5}})},
                                false));
    ASSERT_TRUE(settled());
    ASSERT_EQ(job(id).state, BackgroundActivityState::succeeded) << job(id).message.value_or("");
    const fs::path output = media / "Keynote + 1 more [merged 2 moments].mp4";
    ASSERT_THAT(service->lastOutputURLs(), ElementsAre(output.string()));
    const Json probed = probe(output);
    EXPECT_TRUE(streamOf(probed, "video"));
    EXPECT_TRUE(streamOf(probed, "audio"));
    EXPECT_NEAR(formatDuration(probed), 2.5, 0.2);
    // Probing shows streams and duration but does not prove that the frames decode, so the whole
    // output is decoded as well.
    EXPECT_EQ(decodeErrors(output), "");
    EXPECT_THAT(leftovers(), ElementsAre());
}

// The real renderer over a disk that fills up after 64 KiB and over a
// source deleted before the merge starts: each failure names its cause, and
// nothing is left behind.
TEST_F(MergedOutputMediaTest, ADiskThatFillsUpAndASourceThatIsGoneAreNamedInTheFailure) {
    const auto keynote = video("Keynote.mp4", 3);
    const auto panel = video("Panel.mp4", 3);
    const auto composition = merge({MediaComposition::Input::timed({keynote.string(), {0, 3}}),
                                    MediaComposition::Input::timed({panel.string(), {0, 3}})},
                                   false);
    make();
    // The limit is set by a static call and does not belong to this service. It is lifted again
    // below so that the second merge fails for the missing source and not for space.
    MuxedOutputFile::limitSpace(64 * 1024);
    const Uuid full = start(composition);
    ASSERT_TRUE(settled());
    MuxedOutputFile::limitSpace(std::nullopt);
    EXPECT_EQ(job(full).state, BackgroundActivityState::failed);
    // The text starts with the failure title given to startOperation, then names the cause and the
    // last component of the output folder.
    EXPECT_EQ(job(full).message, "Merge failed. There is no space left on the disk that holds the folder media.");
    EXPECT_THAT(leftovers(), ElementsAre());

    // The same composition is started again with only its second source gone, so the message has
    // to name Panel.mp4 and not the first source.
    fs::remove(panel);
    const Uuid gone = start(composition);
    ASSERT_TRUE(settled());
    EXPECT_EQ(job(gone).state, BackgroundActivityState::failed);
    EXPECT_EQ(job(gone).message,
              "Merge failed. Panel.mp4 can no longer be found. Put it back, or remove it from the merge, then try again.");
    // The note repeats the job's message and adds the code after a blank line. The job's message
    // itself carries no code.
    EXPECT_EQ(service->lastNote(), *job(gone).message + "\n\nCode: TVR-EXP-0003");
    EXPECT_THAT(leftovers(), ElementsAre());
}

// Another program takes the planned name while the render runs (at its
// first fraction): that file survives every ending, a success takes the
// next free name, and no hidden work file is left.
TEST_F(MergedOutputMediaTest, AFileAtThePlannedNameSurvivesAndNoPartialFileOutlivesTheMerge) {
    // Six seconds per source gives the render time to report a fraction while it is still running,
    // which the progress handler below relies on.
    const auto intro = tone("Intro.m4a", 6.0, 440);
    const auto outro = tone("Outro.m4a", 6.0, 660);
    const auto composition = merge({MediaComposition::Input::timed({intro.string(), {0, 6}}, true),
                                    MediaComposition::Input::timed({outro.string(), {0, 6}}, true)},
                                   false, MediaComposition::ChapterPolicy::wholeAudioFiles);
    const fs::path planned = media / "Intro + 1 more [merged 2 moments].m4a";
    const fs::path next = media / "Intro + 1 more [merged 2 moments] 1.m4a";

    enum class End { succeeds, fails, cancelled };
    struct Case {
        const char* name;
        End end;
        BackgroundActivityState state;
    } cases[] = {
        {"success", End::succeeds, BackgroundActivityState::succeeded},
        {"failure", End::fails, BackgroundActivityState::failed},
        {"cancellation", End::cancelled, BackgroundActivityState::cancelled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto worker = ClipExportWorker::production(&ExportTranscriptSidecars::loadSourceTranscript);
        // The replaced step writes to this string by reference, so it is declared before the
        // service is built and must live until the merge has settled.
        std::string chaptered;
        if (c.end == End::fails)
            // The chapters step fails once the render is in the partial file.
            worker.addAudioChapters = [&chaptered](const std::vector<AudioChapterWriter::Chapter>&,
                                                   const std::string& file, std::stop_token,
                                                   const AudioChapterWriter::TemporaryFolderObserver&) {
                chaptered = file;
                throw AudioChapterWriter::WriteError(AudioChapterWriter::WriteError::Case::cannotWrite, "disk full");
            };
        make(worker);
        // Takes the planned name in the middle of the render. Signals without a fraction are
        // ignored, and once the file exists later signals return early, so the file is written and
        // the cancellation requested only once per case.
        QObject::connect(service.get(), &ClipExportService::activeProgressFractionChanged, [&, end = c.end] {
            if (!service->activeProgressFraction() || fs::exists(planned)) return;
            writeText(planned, "another program's file");
            if (end == End::cancelled) service->cancel();
        });
        const Uuid id = start(composition);
        ASSERT_TRUE(settled());
        EXPECT_EQ(job(id).state, c.state) << job(id).message.value_or("");
        // Compares the content, because a merge that overwrote the file would still leave one at
        // this path.
        EXPECT_EQ(readText(planned), "another program's file");
        EXPECT_THAT(leftovers(), ElementsAre());
        if (c.end == End::succeeds) {
            EXPECT_THAT(service->lastOutputURLs(), ElementsAre(next.string()));
            EXPECT_EQ(probe(next).at("chapters").size(), 2u);
            // Removed so that the folder listing below is the same for all three endings and the
            // name is free again.
            fs::remove(next);
        } else {
            EXPECT_FALSE(fs::exists(next));
        }
        if (c.end == End::fails) {
            // Shows that the chapters step was given the hidden partial file and not a final name.
            // If the step never ran, the string is empty and the check fails.
            EXPECT_EQ(fs::path(chaptered).filename().string().rfind(kPartialOutputPrefix, 0), 0u) << chaptered;
        }
        // An exact listing also catches stray files whose names lack the prefix that leftovers()
        // looks for.
        EXPECT_EQ(namesIn(media), (std::set<std::string>{"Intro.m4a", "Outro.m4a", planned.filename().string()}));
        // The next case needs the planned name free at its start; otherwise the progress handler
        // would return early and never cancel.
        fs::remove(planned);
    }
}

}  // namespace
}  // namespace tovrin
