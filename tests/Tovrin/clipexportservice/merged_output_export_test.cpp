// The merged output export on the real service, jobs centre, output rules
// and files, with a scripted worker: what it calls and in which order, where
// the output goes and under which name, the note, the sidecar, and what a
// failure or cancellation leaves behind.
#include "Tovrin/clipexportservice/merged_output_export.h"

#include "tests/Tovrin/clipexportservice/clip_export_test_harness.h"

#include "Tovrin/mergerender/merge_render_errors.h"
#include "Tovrin/outputs/destination/output_naming.h"
#include "Tovrin/outputs/output_rule.h"
#include "Tovrin/transcriptclips/transcript_clip_slicer.h"
#include "Tovrin/transcripts/transcript_for_export.h"
#include "Tovrin/transcripts/transcript_sidecar.h"
#include "tests/support/qt_test_environment.h"

#include <gmock/gmock.h>

// The bounded waits and ScriptedSteps::reach post to QCoreApplication::instance() and run its
// events, so an application object has to exist before a test starts. Nothing here shows a window,
// so the core application is enough.
TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_mergedoutputexport_tests")

namespace tovrin {
namespace {

using namespace tovrin::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Policy = MediaComposition::TranscriptPolicy;
using Chapters = MediaComposition::ChapterPolicy;

// The sentence for a merge whose failure has no more precise cause. One test compares it whole and
// another only as the start of the message, so a change of wording has to keep both true.
constexpr const char* kMergeFailure = "Merge failed. The requested output could not be created.";

// Answers the export's question for a folder from a value the test sets and keeps each message
// shown, so the number of messages is the number of times the export asked.
class Chooser final : public ExportFolderChoosing {
public:
    // An empty answer plays a dismissed chooser, which the tests expect to end the job as
    // cancelled, not failed.
    std::optional<fs::path> answer;
    std::vector<std::string> messages;
    std::function<void()> onAsk;
    std::optional<fs::path> chooseExportFolder(const std::string& message) override {
        messages.push_back(message);
        // Runs after the message is kept and before the answer is returned, so a test can look at
        // what the export has done up to the moment of asking.
        if (onAsk) onAsk();
        return answer;
    }
};

// Builds a transcript as the worker would return it for one media file. Engine, language, creation
// time and asset ID are the same for every file, so only the source path, the segments and the
// duration tell two transcripts apart.
TranscriptDocument transcriptOf(const fs::path& media, std::vector<TranscriptSegment> segments, double duration) {
    TranscriptDocument d;
    d.engine = "pocketsphinx";
    d.sourceURL = media.string();
    d.languageCode = "en-US";
    d.createdAt = SystemTime(std::chrono::seconds(1'740'837'909));
    d.durationSeconds = duration;
    // Joins the segment texts with single spaces and none in front: "welcome" and "questions" give
    // "welcome questions". It has to run before the segments are moved into the document, which
    // leaves the parameter without dependable content.
    for (const auto& segment : segments) d.fullText += (d.fullText.empty() ? "" : " ") + segment.text;
    d.segments = std::move(segments);
    d.assetID = "4B1A86C3-1DE4-4F0A-9A8D-7E1B5E9C2D10";
    return d;
}

// Runs exportMergedOutput on the real service with a worker that only records calls and writes
// small text files. A test sets the scripted values, calls start(), runs events through settled()
// or steps.waitFor(), then compares the recorded lines, the job and the folder's contents.
class MergedOutputExportTest : public ExportServiceTest {
protected:
    MergedOutputExportTest() {
        fs::create_directories(media);
        fs::create_directories(exports);
        // The content does not matter, since the scripted worker never opens a source. Several
        // tests compare the media folder with exactly these five names, so a file added here has
        // to be added to their expected sets too.
        for (const auto& file : {clipA, clipB, song, tune, photo}) writeText(file, "media bytes");
        make();
    }

    // Builds the service anew from the fixture's present hooks and worker. A test that replaces
    // hooks.writeSidecar or passes its own file operations calls this before start(), because the
    // service made by the constructor was built without them.
    void make(std::shared_ptr<FileOperations> files = nullptr) {
        auto environment = timers.environment();
        environment.files = std::move(files);
        service = std::make_unique<ClipExportService>(*outputs, scriptedWorker(), hooks, jobs, launcher,
                                                      std::make_shared<RecordingFileManager>(), environment);
        // The chooser is set on the service object, so each new service needs it again. The
        // fixture keeps the same chooser throughout, and with it the messages already recorded.
        service->setFolderChooser(chooser);
        // The signal also comes when the text is cleared, and those changes are skipped. The list
        // therefore holds just the texts shown, in order, and keeps growing across the jobs of one
        // test.
        QObject::connect(service.get(), &ClipExportService::progressTextChanged, [this] {
            if (service->progressText()) progressTexts.push_back(*service->progressText());
        });
    }

    // Worker callbacks add lines on the export thread while the main thread may be reading them,
    // as the chooser's onAsk does in the middle of a job, so both sides take the mutex.
    void record(std::string call) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
    // Returns a copy. A caller that slices the list has to keep one copy in a variable, since
    // begin() and end() of two separate calls would belong to different vectors.
    std::vector<std::string> recorded() {
        std::lock_guard lock(mutex);
        return calls;
    }

    // Writes the output as a renderer would, then stops at "rendered" while it is held.
    void render(const std::string& what, const std::string& output, std::stop_token stop) {
        // Recorded before the stop below, so a render that is then cancelled or fails still
        // appears among the calls.
        record(what);
        // Set before the stop at "rendered", so a test that has waited for that step can read the
        // path while the export thread is held there.
        renderedInto = output;
        // The file's text repeats the recorded call, so reading the final output shows which
        // render it came from. It is written before any failure is thrown, which gives the export
        // a partial file to remove.
        writeText(output, "rendered " + what);
        steps.reach("rendered");
        // A cancel made while the thread was held is noticed here, ahead of the scripted failures,
        // so a cancelled render ends as cancelled even if a failure is also set.
        checkCancellation(stop);
        if (renderFails) throw MediaWriteError("The output could not be finished.");
        if (renderError) renderError(output);
    }

    // Makes a worker whose callbacks each record one line such as "prepare" or "sequential video
    // mp4 3". Those lines are the vocabulary the tests compare, so changing their format means
    // changing the expectations. The callbacks hold a pointer to the fixture, which has to outlive
    // the service; TearDown resets the service first.
    ClipExportWorker scriptedWorker() {
        ClipExportWorker worker;
        worker.prepareComposition = [this](const MediaComposition& composition, std::stop_token) {
            record("prepare");
            // Thrown after the call is recorded and before anything is rendered, so a failed
            // preparation leaves "prepare" as the job's last line.
            if (prepareError) prepareError();
            // The composition arrives const, so the probe's results go into a copy. The export has
            // to go on with the returned one, because just that copy carries the capabilities set
            // below.
            MediaComposition prepared = composition;
            for (auto& source : prepared.sources) {
                // Such a source gets an empty summary whatever its kind, and the continue keeps
                // the lines for video and audio from filling it in again.
                if (trackless.count(source.url)) {
                    source.capabilities = MergeSourceSummary{};
                    continue;
                }
                // A video gets both flags and a frame size of 640 by 360, an audio file only the
                // second flag and no size. An image matches neither line and keeps the summary it
                // came with.
                if (source.kind == MediaKind::video) source.capabilities = MergeSourceSummary{true, true, {640, 360}};
                if (source.kind == MediaKind::audio) source.capabilities = MergeSourceSummary{false, true, {}};
            }
            return prepared;
        };
        worker.exportComposition = [this](const std::string& sourcePath, const std::vector<ClipRange>& ranges,
                                          ClipExportMode, const ClipExportOutputContainer& container, bool,
                                          const std::string& output, std::stop_token stop) {
            std::string ranged;
            // Keeps the ranges in the order given, without sorting. std::to_string writes six
            // decimals, so the range from 4 to 6 appears as " 4.000000-6.000000" in the expected
            // text.
            for (const auto& r : ranges) ranged += " " + std::to_string(r.start) + "-" + std::to_string(r.end);
            render("sameSource " + fs::path(sourcePath).filename().string() + ranged + " " + container.fileExtension,
                   output, stop);
        };
        worker.exportSupercutComposition = [this](const MediaComposition&, const MediaComposition::Schedule& schedule,
                                                  bool video, const ClipExportOutputContainer& container, bool,
                                                  const std::string& output, const ClipExportProgress& progress,
                                                  std::stop_token stop) {
            // Reports half the work before the render, so the progress path runs too. The lists of
            // expected progress texts have no entry for it: a fraction alone does not change the
            // text.
            progress(0.5);
            // The last number is the count of placements in the schedule, so three moments
            // rendered as video give "sequential video mp4 3".
            render(std::string("sequential ") + (video ? "video " : "audio ") + container.fileExtension + " " +
                       std::to_string(schedule.placements.size()),
                   output, stop);
        };
        worker.exportPicturedComposition = [this](const std::vector<SupercutWindow>& windows,
                                                  const std::vector<std::string>& images,
                                                  const MediaComposition::Schedule&, const std::string& output,
                                                  const ClipExportProgress&, std::stop_token stop) {
            // Records the number of windows, then the number of images: one moment over one
            // picture gives "pictured 1 1".
            render("pictured " + std::to_string(windows.size()) + " " + std::to_string(images.size()), output, stop);
        };
        // Writes no chapters. It records their titles and starts, checks which file they are meant
        // for and reports a folder that is never created, so there is nothing to remove
        // afterwards.
        worker.addAudioChapters = [this](const std::vector<AudioChapterWriter::Chapter>& chapters,
                                         const std::string& file, std::stop_token,
                                         const AudioChapterWriter::TemporaryFolderObserver& recordFolder) {
            std::string titles;
            // Starts are written in whole tenths of a second, cut off rather than rounded: a
            // chapter at 2 s becomes "@20" and one at 0 s "@0".
            for (const auto& c : chapters)
                titles += " " + c.title + "@" + std::to_string(static_cast<int>(c.start * 10));
            // Comparing with the render's path shows that chapters go into the partial file before
            // it is moved. Had the move come first, the line would end in "elsewhere".
            record("chapters" + titles + (file == renderedInto ? " into render" : " elsewhere"));
            // As the writer does: its folder beside the file is told before it is made.
            chapterFolder = fs::path(file).parent_path() / ".tovrin-chapters-2F1C8E4A-9B3D-4C2E-8F7A-1D6B5E4C3A21";
            // Told before the stop at "chapters", so a test waiting there already finds the folder
            // in the job's partial paths.
            recordFolder(chapterFolder);
            steps.reach("chapters");
        };
        // Looks the transcript up by the full path, so the map's keys have to be the same strings
        // the composition holds. The read is recorded even when there is no transcript, which lets
        // tests tell "asked and found none" from "never asked".
        worker.prepareTranscript = [this](const std::string& path, std::stop_token) -> std::optional<TranscriptDocument> {
            record("transcript " + fs::path(path).filename().string());
            const auto it = transcripts.find(path);
            if (it == transcripts.end()) return std::nullopt;
            return it->second;
        };
        return worker;
    }

    // A time range of a file, from start to end in seconds. Tests that mean a whole file call
    // Input::timed themselves with true as its second argument.
    static MediaComposition::Input moment(const fs::path& file, double start, double end) {
        return MediaComposition::Input::timed({file.string(), {start, end}});
    }

    // The defaults ask for the slices' transcripts, a sidecar, no chapters and the folder's own
    // rules. Tests about something else pass Policy::none and false, so that no transcript is read
    // and no transcript note gets in the way.
    static MediaComposition merge(const std::vector<MediaComposition::Input>& inputs, Policy policy = Policy::selectedSlices,
                                  bool sidecar = true, Chapters chapters = Chapters::none, bool forceAsk = false,
                                  ClipExportMode mode = ClipExportMode::webPlayback) {
        ClipExportOptions options;
        options.mode = mode;
        options.writesSidecar = sidecar;
        return MediaComposition(inputs, CompositionOutput::composed, options, forceAsk, std::nullopt, policy, chapters);
    }

    // Starts the merge as a job and returns its ID. The service refuses a second export while one
    // runs, so a test with several jobs has to wait for settled() before it calls this again.
    Uuid start(const MediaComposition& composition) {
        std::vector<std::string> sources;
        for (const auto& source : composition.referencedSources()) sources.push_back(source.url);
        // The handle goes into the fixture's list, so TearDown still waits for the task when an
        // ASSERT leaves the test early. The lambda holds its own copy of the composition, because
        // it runs on another thread and may outlast the caller's. The titles are fixed and do not
        // follow the number of moments.
        tasks.push_back(service->startOperation(BackgroundActivityKind::supercut, "Merge Videos", "2 Moments",
                                                "Merge failed", sources,
                                                [this, composition](const Uuid& id, std::stop_token stop) {
                                                    service->exportMergedOutput(composition, id, stop);
                                                }));
        return *service->activeOperationID();
    }

    // True if a name in the folder begins with the partial prefix; the search from position 0 does
    // not count the prefix further inside a name. namesIn lists hidden files as well, so a partial
    // file with a leading dot is found too.
    static bool hasPartial(const fs::path& folder) {
        for (const auto& name : namesIn(folder))
            if (name.rfind(kPartialOutputPrefix, 0) == 0) return true;
        return false;
    }

    // Members are initialised in the order they are declared, and each path is built from one
    // above it: the folders from tmp in the base class, the files from media. Keep that order.
    fs::path media = tmp / "media";
    fs::path exports = tmp / "exports";
    fs::path clipA = media / "Keynote.mp4";
    fs::path clipB = media / "Panel.mp4";
    fs::path song = media / "Intro.m4a";
    fs::path tune = media / "Outro.m4a";
    fs::path photo = media / "Cover.png";
    // No test here moves this clock on, so a timer the service asks for stays pending.
    ManualTimers timers;
    std::shared_ptr<Chooser> chooser = std::make_shared<Chooser>();
    std::vector<std::string> progressTexts;
    // Keyed by the media file's full path. The export thread reads it without a lock, so fill it
    // before start() and leave it alone until the job has settled.
    std::map<std::string, TranscriptDocument> transcripts;
    bool renderFails = false;
    // What a render or the preparation throws (export thread).
    std::function<void(const std::string& output)> renderError;
    std::function<void()> prepareError;
    // Full paths of the sources for which the probe reports nothing.
    std::set<std::string> trackless;
    std::string renderedInto;  // export thread, read after settlement
    fs::path chapterFolder;  // export thread, read while it waits at "chapters"

private:
    // Guards calls alone. The other scripted members are set before a job starts, or read while
    // the export thread is held or after it has settled.
    std::mutex mutex;
    std::vector<std::string> calls;
};

// The wording depends on the strategy: pictured merges count windows and images, the others count
// placements.
TEST(MergedOutputTexts, CountTheSourcesMomentsImagesAndEntries) {
    // Builds a schedule with empty placements, since the text needs only the strategy and their
    // number.
    auto schedule = [](MediaComposition::Strategy strategy, std::size_t placements) {
        MediaComposition::Schedule s;
        s.strategy = strategy;
        s.placements.resize(placements);
        return s;
    };
    using S = MediaComposition::Strategy;
    struct Case {
        MediaComposition::Schedule schedule;
        std::size_t windows, images;
        const char* text;
    } cases[] = {
        {schedule(S::pictured, 9), 3, 1, "Merging 3 Moments with 1 image\u2026"},
        {schedule(S::pictured, 1), 1, 2, "Merging 1 Moment with 2 images\u2026"},
        {schedule(S::sequential, 1), 5, 0, "Merging 1 entry\u2026"},
        {schedule(S::sameSource, 12), 0, 0, "Merging 12 entries\u2026"},
        {schedule(S::sequential, 0), 0, 0, "Merging 0 entries\u2026"},
    };
    // Each row gives the number that should be ignored a different value: nine placements still
    // read "3 Moments" when pictured, and five windows still read "1 entry" when sequential. The
    // singular is for exactly one; zero takes the plural.
    for (const auto& c : cases) EXPECT_EQ(mergedRenderingText(c.schedule, c.windows, c.images), c.text);
    EXPECT_EQ(mergedPreparingText(1), "Preparing 1 source file\u2026");
    EXPECT_EQ(mergedPreparingText(2), "Preparing 2 source files\u2026");
}

TEST_F(MergedOutputExportTest, MergesNextToTheFirstSourceWithTheInheritedTranscriptAndTheNote) {
    transcripts[clipA.string()] = transcriptOf(clipA, {{0, 1, 2, std::nullopt, "welcome"}}, 10);
    // The segment starts at 4 s and lasts 1 s, so it lies inside the window from 3.5 to 5.5 s.
    transcripts[clipB.string()] = transcriptOf(clipB, {{0, 4, 1, std::nullopt, "questions"}}, 10);
    // The windows last 3, 2 and 1 s, and the keynote appears twice. Its last window, from 6 to 7
    // s, holds no speech, so three moments yield two segments.
    const Uuid id = start(merge({moment(clipA, 0, 3), moment(clipB, 3.5, 5.5), moment(clipA, 6, 7)}));
    ASSERT_TRUE(settled());

    ASSERT_EQ(job(id).state, BackgroundActivityState::succeeded) << job(id).message.value_or("");
    // Each distinct source's transcript is read once, in window order, after the move.
    EXPECT_THAT(recorded(), ElementsAre("prepare", "sequential video mp4 3", "transcript Keynote.mp4",
                                        "transcript Panel.mp4"));
    EXPECT_THAT(progressTexts,
                ElementsAre("Preparing export\u2026", "Preparing 2 source files\u2026", "Merging 3 entries\u2026"));
    // Named after the first source, then the number of other distinct files, then the number of
    // moments: two files and three moments give "+ 1 more" and "3 moments".
    const fs::path output = media / "Keynote + 1 more [merged 3 moments].mp4";
    EXPECT_THAT(service->lastOutputURLs(), ElementsAre(output.string()));
    EXPECT_EQ(service->lastNote(), std::optional<std::string>("Merged output saved next to the first source."));
    EXPECT_EQ(readText(output), "rendered sequential video mp4 3");
    EXPECT_FALSE(hasPartial(media));

    const auto sidecar = readTranscriptSidecar(output.string());
    ASSERT_EQ(sidecar.segments.size(), 2u);
    EXPECT_EQ(sidecar.segments[0].text, "welcome");
    EXPECT_EQ(sidecar.segments[1].text, "questions");
    // The panel's segment at 4 s of its window starting at 3.5 s lands 0.5 s after the keynote's 3 s.
    EXPECT_NEAR(sidecar.segments[1].startSeconds, 3.5, 1e-9);
    ASSERT_TRUE(sidecar.origin);
    // The origin has one entry for each moment, including the one without a segment.
    EXPECT_EQ(sidecar.origin->size(), 3u);
    // The sidecar is not counted as an output of the job; only the media file is.
    EXPECT_EQ(job(id).outputs.size(), 1u);
}

TEST_F(MergedOutputExportTest, RulesThatAskShowTheChooserOnceTheSourcesArePrepared) {
    // The dismissed case comes first and should leave nothing, so the single file expected in the
    // exports folder at the end belongs to the second case.
    struct Case {
        const char* name;
        std::optional<fs::path> answer;
        BackgroundActivityState state;
    } cases[] = {
        {"dismissed", std::nullopt, BackgroundActivityState::cancelled},
        {"chosen", std::optional<fs::path>(exports), BackgroundActivityState::succeeded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chooser->answer = c.answer;
        chooser->messages.clear();
        std::vector<std::string> callsWhenAsked;
        // Recorded calls pile up over the cases. The count taken before the start marks where this
        // case's calls begin.
        const auto before = recorded().size();
        chooser->onAsk = [&] {
            const auto all = recorded();
            callsWhenAsked.assign(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        };
        const Uuid id = start(merge({moment(clipA, 0, 3), moment(clipB, 1, 2)}, Policy::none, false, Chapters::none,
                                    /*forceAsk=*/true));
        ASSERT_TRUE(settled());
        EXPECT_EQ(job(id).state, c.state);
        EXPECT_THAT(chooser->messages, ElementsAre("Choose where to save the merged output."));
        // Just the preparation had run when the question came, so a dismissed chooser costs no
        // render.
        EXPECT_THAT(callsWhenAsked, ElementsAre("prepare"));
        // A chosen folder carries no note.
        if (c.answer) {
            // The streamed note is evaluated only when the expectation fails, which is when there
            // is a note to dereference.
            EXPECT_FALSE(service->lastNote()) << *service->lastNote();
        }
    }
    EXPECT_EQ(namesIn(exports), (std::set<std::string>{"Keynote + 1 more [merged 2 moments].mp4"}));
    // Neither case wrote into the source folder. Hidden names are listed too, so this also rules
    // out a partial file left there.
    EXPECT_EQ(namesIn(media), (std::set<std::string>{"Keynote.mp4", "Panel.mp4", "Intro.m4a", "Outro.m4a", "Cover.png"}));
}

TEST_F(MergedOutputExportTest, ATranscriptThatCannotBeInheritedLeavesItsReasonAfterTheDestinationNote) {
    // Complete parents need a transcript for every window; the panel has none.
    transcripts[clipA.string()] = transcriptOf(clipA, {{0, 1, 2, std::nullopt, "welcome"}}, 10);
    const Uuid id = start(merge({moment(clipA, 0, 3), moment(clipB, 1, 2)}, Policy::completeParents));
    ASSERT_TRUE(settled());
    ASSERT_EQ(job(id).state, BackgroundActivityState::succeeded) << job(id).message.value_or("");
    ASSERT_TRUE(service->lastNote());
    // The count is 1 because only the panel lacks a transcript. The reason follows the destination
    // sentence after a single space and does not replace it.
    EXPECT_EQ(*service->lastNote(), "Merged output saved next to the first source. " +
                                        TranscriptClipSlicer::missingTranscriptsReason(1));
    const fs::path output = media / "Keynote + 1 more [merged 2 moments].mp4";
    EXPECT_TRUE(fs::exists(output));
    // The merge still succeeds, but no sidecar is written, although the keynote's transcript was
    // there to be used.
    EXPECT_FALSE(fs::exists(TranscriptSidecar::url(output)));
}

// Runs four merges and checks for each whether a sidecar exists, which transcripts were read and
// how many segments it holds.
TEST_F(MergedOutputExportTest, WhichMergesWriteASidecar) {
    struct Case {
        const char* name;
        MediaComposition composition;
        bool sidecar;
        std::vector<std::string> transcriptReads;
        std::size_t segments = 0;
    };
    const std::vector<Case> cases = {
        // Without the sidecar option no transcript is read and none written.
        {"sidecars off", merge({moment(clipA, 0, 3), moment(clipB, 1, 2)}, Policy::selectedSlices, false), false, {}},
        // Slices without a single segment inherit nothing worth a file.
        {"no segments", merge({moment(clipA, 0, 3), moment(clipB, 1, 2)}), false,
         {"transcript Keynote.mp4", "transcript Panel.mp4"}},
        // Images alone have no speech: their sidecar still records what the output is made of.
        {"images only",
         merge({MediaComposition::Input::still(photo.string()), MediaComposition::Input::still((media / "Back.png").string())}),
         true, {}},
        // Complete transcripts that reach the ends of their whole files.
        {"complete parents",
         merge({MediaComposition::Input::timed({song.string(), {0, 2}}, true),
                MediaComposition::Input::timed({tune.string(), {0, 1.5}}, true)},
               Policy::completeParents),
         true, {"transcript Intro.m4a", "transcript Outro.m4a"}, 2},
    };
    writeText(media / "Back.png", "image bytes");
    // The durations, 2 s here and 1.5 s for the other file, equal the ends of the windows in the
    // "complete parents" case, so both windows cover their files from start to end.
    transcripts[song.string()] = transcriptOf(song, {{0, 0.5, 1, std::nullopt, "hello"}}, 2);
    transcripts[tune.string()] = transcriptOf(tune, {{0, 0.2, 1, std::nullopt, "goodbye"}}, 1.5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = recorded().size();
        const Uuid id = start(c.composition);
        ASSERT_TRUE(settled());
        ASSERT_EQ(job(id).state, BackgroundActivityState::succeeded) << job(id).message.value_or("");
        ASSERT_EQ(service->lastOutputURLs().size(), 1u);
        const std::string output = service->lastOutputURLs().front();
        EXPECT_EQ(fs::exists(TranscriptSidecar::url(output)), c.sidecar);
        std::vector<std::string> reads;
        const auto all = recorded();
        // Keeps just this case's transcript reads and leaves out the preparation and the render,
        // which differ from case to case.
        for (auto i = before; i < all.size(); ++i)
            if (all[i].rfind("transcript ", 0) == 0) reads.push_back(all[i]);
        EXPECT_EQ(reads, c.transcriptReads);
        if (c.sidecar) {
            const auto document = readTranscriptSidecar(output);
            EXPECT_EQ(document.segments.size(), c.segments);
            EXPECT_TRUE(document.compositionOrigin);
        }
        // Removed so that the next case finds the planned name free; the first two cases would use
        // the same one. Removing a sidecar that was never written does nothing and does not throw.
        fs::remove(output);
        fs::remove(TranscriptSidecar::url(output));
    }
}

TEST_F(MergedOutputExportTest, WholeAudioFilesGetChaptersInTheRenderBeforeItsMove) {
    // The hold has to be in place before the start, or the export thread could run past the step
    // before the test looks.
    steps.hold("chapters");
    const Uuid id = start(merge({MediaComposition::Input::timed({song.string(), {0, 2}}, true),
                                 MediaComposition::Input::timed({tune.string(), {0, 1.5}}, true)},
                                Policy::none, false, Chapters::wholeAudioFiles));
    // Runs events while it waits, because the arrival is itself an event posted to this thread. If
    // it fails, TearDown releases the step, so the export thread is not left waiting.
    ASSERT_TRUE(steps.waitFor("chapters"));
    // The writer's folder is the job's too, for a crash to leave to the next launch.
    EXPECT_EQ(job(id).partialOutputPaths,
              std::optional<std::vector<std::string>>({renderedInto, chapterFolder.string()}));
    steps.release("chapters");
    ASSERT_TRUE(settled());
    ASSERT_EQ(job(id).state, BackgroundActivityState::succeeded) << job(id).message.value_or("");
    // The second file starts where the first ends, at 2 s, which the worker writes as 20 tenths.
    EXPECT_THAT(recorded(), ElementsAre("prepare", "sequential audio m4a 2", "chapters Intro@0 Outro@20 into render"));
    EXPECT_THAT(service->lastOutputURLs(), ElementsAre((media / "Intro + 1 more [merged 2 moments].m4a").string()));
}

TEST_F(MergedOutputExportTest, OriginalMomentsOfOneFileAreCutFromItInOrder) {
    // The later moment is given first, so cutting in file order instead of the given order would
    // change the recorded ranges. Original mode and a single source lead to the sameSource render.
    const Uuid id = start(merge({moment(clipA, 4, 6), moment(clipA, 1, 2)}, Policy::none, false, Chapters::none, false,
                                ClipExportMode::original));
    ASSERT_TRUE(settled());
    ASSERT_EQ(job(id).state, BackgroundActivityState::succeeded) << job(id).message.value_or("");
    EXPECT_THAT(recorded(), ElementsAre("prepare", "sameSource Keynote.mp4 4.000000-6.000000 1.000000-2.000000 mp4"));
    // One file, by its folder's rules: no note.
    EXPECT_FALSE(service->lastNote());
}

TEST_F(MergedOutputExportTest, AKeptDestinationIsUsedOnlyWhileItFitsTheComposition) {
    // The folder's own rule says a fixed folder; a kept destination that fits says ask.
    rules->saveOutputRule(media.string(), "mergedClip", "fixedFolder", exports.string());
    auto composition = merge({moment(clipA, 0, 3), moment(clipA, 4, 5)}, Policy::none, false);
    CompositionDestination kept;
    kept.rule = {OutputRuleMode::askEveryTime, std::nullopt};
    kept.fallbackDirectory = media.string();
    // The kept record fits as long as its sources and its kind of output match those of the
    // composition. Both are filled in here, so it takes precedence over the folder's rule.
    kept.sourceURLs = composition.orderedSourceURLs();
    kept.output = CompositionOutput::composed;
    composition.destination = kept;
    chooser->answer = std::nullopt;
    Uuid id = start(composition);
    ASSERT_TRUE(settled());
    EXPECT_EQ(job(id).state, BackgroundActivityState::cancelled);
    EXPECT_EQ(chooser->messages.size(), 1u);

    // Another arrangement of the sources: the kept record no longer fits and the rules decide.
    composition.destination->sourceURLs.pop_back();
    id = start(composition);
    ASSERT_TRUE(settled());
    ASSERT_EQ(job(id).state, BackgroundActivityState::succeeded) << job(id).message.value_or("");
    // Still the one message from the first run: the second used the fixed folder without asking.
    EXPECT_EQ(chooser->messages.size(), 1u);
    // Both moments come from one file, so the name has no "+ 1 more".
    EXPECT_THAT(service->lastOutputURLs(), ElementsAre((exports / "Keynote [merged 2 moments].mp4").string()));
}

TEST_F(MergedOutputExportTest, AnOutputWithoutAContainerFailsBeforeAnythingIsWritten) {
    // Separate outputs have no container of their own.
    auto composition = merge({moment(clipA, 0, 3), moment(clipB, 1, 2)}, Policy::none, false);
    composition.output = CompositionOutput::separate;
    const Uuid id = start(composition);
    ASSERT_TRUE(settled());
    EXPECT_EQ(job(id).state, BackgroundActivityState::failed);
    // Compares only the start, since more text may follow the general sentence.
    EXPECT_EQ(job(id).message.value_or("").rfind(kMergeFailure, 0), 0u) << job(id).message.value_or("");
    // The failure comes after the preparation and before a render is called, so there is no
    // partial file to clean up.
    EXPECT_THAT(recorded(), ElementsAre("prepare"));
    EXPECT_EQ(namesIn(media), (std::set<std::string>{"Keynote.mp4", "Panel.mp4", "Intro.m4a", "Outro.m4a", "Cover.png"}));
}

TEST_F(MergedOutputExportTest, AScheduleFailureOfThePreparedSourcesEndsTheMerge) {
    // The probe finds no tracks at all in the panel.
    trackless.insert(clipB.string());
    auto composition = merge({moment(clipA, 0, 3), moment(clipB, 1, 2)}, Policy::none, false);
    // A fixed base name makes the planned file known, so the test can check that it was not
    // created.
    composition.outputBaseName = "Reel";
    const Uuid id = start(composition);
    ASSERT_TRUE(settled());
    EXPECT_EQ(job(id).state, BackgroundActivityState::failed);
    EXPECT_THAT(recorded(), ElementsAre("prepare"));
    EXPECT_FALSE(fs::exists(media / "Reel.mp4"));
    EXPECT_FALSE(hasPartial(media));
}

TEST_F(MergedOutputExportTest, MomentsOverAnImageRenderPictured) {
    const Uuid id = start(merge({moment(clipA, 0, 3), MediaComposition::Input::still(photo.string())}, Policy::none, false));
    ASSERT_TRUE(settled());
    ASSERT_EQ(job(id).state, BackgroundActivityState::succeeded) << job(id).message.value_or("");
    // One window and one image, even though the composition has two inputs. Both of them count as
    // source files in the preparing text.
    EXPECT_THAT(recorded(), ElementsAre("prepare", "pictured 1 1"));
    EXPECT_THAT(progressTexts, ElementsAre("Preparing export\u2026", "Preparing 2 source files\u2026",
                                          "Merging 1 Moment with 1 image\u2026"));
    // Named after the Moments' files only.
    EXPECT_THAT(service->lastOutputURLs(), ElementsAre((media / "Keynote [merged 1 moment].mp4").string()));
}

// A file another program puts at the planned name while the merge renders
// stays whatever becomes of the merge; a merge that succeeds takes the next
// free name.
TEST_F(MergedOutputExportTest, AFileThatTakesThePlannedNameDuringTheRenderSurvives) {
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
    transcripts[clipA.string()] = transcriptOf(clipA, {{0, 1, 2, std::nullopt, "welcome"}}, 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set between jobs, while no export thread is there to read it.
        renderFails = c.end == End::fails;
        // Without this the arrival from the previous case would still count, and waitFor would
        // return before this case's render had begun.
        steps.forgetArrivals();
        steps.hold("rendered");
        const auto before = recorded().size();
        auto composition = merge({moment(clipA, 0, 3), moment(clipB, 1, 2)});
        composition.outputBaseName = "Reel";
        const Uuid id = start(composition);
        ASSERT_TRUE(steps.waitFor("rendered"));
        // The partial file is the job's, for a crash to leave to the next launch.
        EXPECT_EQ(job(id).partialOutputPaths, std::optional<std::vector<std::string>>({renderedInto}));
        // Written while the render is held, so the name is taken after it was planned and before
        // the move. The move therefore must not replace an existing file.
        writeText(media / "Reel.mp4", "another program's file");
        // The cancel comes before the release, so the render sees it as soon as it goes on. The
        // other way round, the render could finish first and the merge succeed.
        if (c.end == End::cancelled) service->cancel();
        steps.release("rendered");
        ASSERT_TRUE(settled());

        EXPECT_EQ(job(id).state, c.state) << job(id).message.value_or("");
        EXPECT_EQ(readText(media / "Reel.mp4"), "another program's file");
        // A sidecar beside the other program's file would describe the wrong media, so none may
        // appear there in any of the three cases.
        EXPECT_FALSE(fs::exists(TranscriptSidecar::url(media / "Reel.mp4")));
        EXPECT_FALSE(hasPartial(media));
        if (c.end == End::succeeds) {
            EXPECT_THAT(service->lastOutputURLs(), ElementsAre((media / "Reel 1.mp4").string()));
            EXPECT_EQ(readText(media / "Reel 1.mp4"), "rendered sequential video mp4 2");
            // Just the keynote has a transcript. With selected slices that is enough for a
            // sidecar, whereas complete parents would need both.
            EXPECT_TRUE(fs::exists(TranscriptSidecar::url(media / "Reel 1.mp4")));
            fs::remove(media / "Reel 1.mp4");
            fs::remove(TranscriptSidecar::url(media / "Reel 1.mp4"));
        } else {
            EXPECT_FALSE(fs::exists(media / "Reel 1.mp4"));
        }
        // No chapters, no transcript read after a cancelled render.
        if (c.end == End::cancelled) {
            const auto all = recorded();
            EXPECT_THAT(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
                        ElementsAre("prepare", "sequential video mp4 2"));
        }
        // Frees the planned name, so the next case starts from the same folder.
        fs::remove(media / "Reel.mp4");
    }
}

// A failure that says why names its cause in the job, the note and the
// failure record: a source gone by name, no space left and a folder that
// cannot be written by the output's folder (that one the destination's
// code); one that does not keep the general sentence.
TEST_F(MergedOutputExportTest, AFailureThatSaysWhyNamesItsCause) {
    // A case sets either the preparation's failure or the render's. The other stays null, and the
    // worker skips it.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<void(const std::string&)> render;
        std::string message;
        std::string suggestion;
        std::string code;
    };
    const std::vector<Case> cases = {
        {"a source gone", [this] { throw SourceMissingError(clipB.string()); }, nullptr,
         "Merge failed. Panel.mp4 can no longer be found. Put it back, or remove it from the merge, then try again.",
         "Put the file back or remove it from the merge, then retry.", "TVR-EXP-0003"},
        {"a full disk", nullptr,
         [](const std::string& output) { throw MediaWriteError("writing failed", output, ENOSPC); },
         "Merge failed. There is no space left on the disk that holds the folder media.",
         "Free some space on that disk or choose another folder, then retry.", "TVR-EXP-0003"},
        {"a quota used up", nullptr,
         [](const std::string& output) { throw MediaWriteError("writing failed", output, EDQUOT); },
         "Merge failed. There is no space left on the disk that holds the folder media.",
         "Free some space on that disk or choose another folder, then retry.", "TVR-EXP-0003"},
        {"a folder not writable", nullptr,
         [](const std::string& output) { throw MediaWriteError("creating failed", output, EACCES); },
         "Merge failed. Tovrin cannot write to the folder media.", "Choose a folder you can write to, then retry.",
         "TVR-EXP-0001"},
        {"a read-only disk", nullptr,
         [](const std::string& output) { throw MediaWriteError("creating failed", output, EROFS); },
         "Merge failed. Tovrin cannot write to the folder media.", "Choose a folder you can write to, then retry.",
         "TVR-EXP-0001"},
        {"a move onto a full disk", nullptr,
         [](const std::string& output) {
             // Plays a failed move with the exception std::filesystem throws, which carries an
             // error code instead of an errno number. The render callback throws it, so the real
             // rename is not reached.
             throw fs::filesystem_error("rename", output, std::make_error_code(std::errc::no_space_on_device));
         },
         "Merge failed. There is no space left on the disk that holds the folder media.",
         "Free some space on that disk or choose another folder, then retry.", "TVR-EXP-0003"},
        {"an encoder's own failure", nullptr,
         [](const std::string& output) { throw MediaWriteError("encoding failed", output, 0); }, kMergeFailure,
         "Review the output location and available storage, then retry.", "TVR-EXP-0003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are assigned every time, so a null in this case clears the failure the previous one
        // left.
        prepareError = c.prepare;
        renderError = c.render;
        const Uuid id = start(merge({moment(clipA, 0, 3), moment(clipB, 1, 2)}, Policy::none));
        ASSERT_TRUE(settled());
        const auto record = job(id);
        EXPECT_EQ(record.state, BackgroundActivityState::failed);
        // Comparing an optional with a plain value is false when the optional is empty, so this
        // also requires that a message is present.
        EXPECT_EQ(record.message, c.message);
        EXPECT_EQ(record.recoverySuggestion, c.suggestion);
        ASSERT_TRUE(record.failure);
        EXPECT_EQ(std::string(rawValue(record.failure->code)), c.code);
        // The note is the job's message, an empty line and the code.
        EXPECT_EQ(service->lastNote(), c.message + "\n\nCode: " + c.code);
        EXPECT_FALSE(hasPartial(media));
    }
}

TEST_F(MergedOutputExportTest, AMergeWithoutANoteClearsTheRefusalNoteLeftWhileItRan) {
    // A chosen folder brings no note of its own, and with no transcript asked for there is none
    // from that side either. What the success leaves is then an empty note.
    chooser->answer = exports;
    steps.hold("rendered");
    const Uuid id = start(merge({moment(clipA, 0, 3), moment(clipB, 1, 2)}, Policy::none, false, Chapters::none,
                                /*forceAsk=*/true));
    ASSERT_TRUE(steps.waitFor("rendered"));
    // Refused because the first merge is still held in its render. The refusal sets the note at
    // once, although it is not about the running job.
    EXPECT_FALSE(service->exportSelections({{clipB.string(), {{0, 1}}}}, ClipExportOptions{}, false, std::nullopt));
    EXPECT_EQ(service->lastNote(), ClipExportService::kAlreadyRunningNote);
    steps.release("rendered");
    ASSERT_TRUE(settled());
    EXPECT_EQ(job(id).state, BackgroundActivityState::succeeded) << job(id).message.value_or("");
    // The refusal's note has to go when the merge ends, or it would read as the result of a merge
    // that succeeded.
    EXPECT_FALSE(service->lastNote()) << *service->lastNote();
}

TEST_F(MergedOutputExportTest, ACancelDuringTheRenderStopsBeforeChaptersAndRemovesThePartialFile) {
    steps.hold("rendered");
    // Chapters, transcripts and a sidecar are all asked for, so their absence from the recorded
    // calls shows that the cancel stopped the merge and not that they were switched off.
    const Uuid id = start(merge({MediaComposition::Input::timed({song.string(), {0, 2}}, true),
                                 MediaComposition::Input::timed({tune.string(), {0, 1.5}}, true)},
                                Policy::selectedSlices, true, Chapters::wholeAudioFiles));
    ASSERT_TRUE(steps.waitFor("rendered"));
    // Shows that there is a partial file at this point, so that its absence later means it was
    // removed.
    EXPECT_TRUE(fs::exists(renderedInto));
    service->cancel();
    steps.release("rendered");
    ASSERT_TRUE(settled());
    EXPECT_EQ(job(id).state, BackgroundActivityState::cancelled);
    EXPECT_THAT(recorded(), ElementsAre("prepare", "sequential audio m4a 2"));
    EXPECT_FALSE(fs::exists(renderedInto));
    EXPECT_FALSE(hasPartial(media));
    EXPECT_EQ(namesIn(media), (std::set<std::string>{"Keynote.mp4", "Panel.mp4", "Intro.m4a", "Outro.m4a", "Cover.png"}));
}

TEST_F(MergedOutputExportTest, ASidecarThatCannotBeWrittenFailsAMergeOfSeveralSources) {
    hooks.writeSidecar = [](const TranscriptDocument&, const std::string&, std::stop_token) {
        throw std::runtime_error("no space left on device");
    };
    // The service was built with the earlier hook, so it is made again with the one that throws.
    make();
    // At least one segment is needed here: with none to inherit, the merge would not try to write
    // a sidecar and the hook would not be called.
    transcripts[clipA.string()] = transcriptOf(clipA, {{0, 1, 2, std::nullopt, "welcome"}}, 10);
    auto composition = merge({moment(clipA, 0, 3), moment(clipB, 1, 2)});
    composition.outputBaseName = "Reel";
    const Uuid id = start(composition);
    ASSERT_TRUE(settled());
    EXPECT_EQ(job(id).state, BackgroundActivityState::failed);
    // Stops the test if there is no failure record, because the next line dereferences it.
    ASSERT_TRUE(job(id).failure);
    EXPECT_EQ(std::string(rawValue(job(id).failure->code)), "TVR-EXP-0003");
    // The moved output goes with the failure.
    EXPECT_FALSE(fs::exists(media / "Reel.mp4"));
    EXPECT_FALSE(hasPartial(media));
}

// A merge of one source does not need its sidecar: the output stays and the note says the transcript is missing.
TEST_F(MergedOutputExportTest, ASidecarThatCannotBeWrittenBesideAMergeOfOneSourceIsNamedInTheNote) {
    hooks.writeSidecar = [](const TranscriptDocument&, const std::string&, std::stop_token) {
        throw std::runtime_error("no space left on device");
    };
    make();
    transcripts[clipA.string()] = transcriptOf(clipA, {{0, 1, 2, std::nullopt, "welcome"}}, 10);
    // Both moments come from one file, which makes this a merge of one source and the sidecar's
    // failure no longer fatal.
    auto composition = merge({moment(clipA, 0, 3), moment(clipA, 5, 6)});
    composition.outputBaseName = "Reel";
    const Uuid id = start(composition);
    ASSERT_TRUE(settled());
    EXPECT_EQ(job(id).state, BackgroundActivityState::succeeded);
    // The whole note is this sentence: a merge of one source has no destination sentence in front
    // of it.
    EXPECT_EQ(service->lastNote(), "The transcript of \u201CReel.mp4\u201D could not be saved beside it.");
    EXPECT_TRUE(fs::exists(media / "Reel.mp4"));
    EXPECT_FALSE(fs::exists(TranscriptSidecar::url(media / "Reel.mp4")));
}

// What vfat and the like refuse in a name.
class RefusingNames final : public FileOperations {
public:
    // Every target is kept before it is judged, so a second try under an altered name would show
    // up here. It is mutable because rename is const in the base class.
    mutable std::vector<std::string> targets;
    std::error_code rename(const fs::path& from, const fs::path& to, bool noReplace) const override {
        targets.push_back(to.filename().string());
        // Judges the name being moved to, not the one moved from. Other names go on to the real
        // rename with noReplace unchanged.
        if (to.filename().string().find_first_of(":?") != std::string::npos)
            return std::make_error_code(std::errc::invalid_argument);
        return FileOperations::rename(from, to, noReplace);
    }
};

TEST_F(MergedOutputExportTest, ANameTheFileSystemRefusesFailsTheMoveAndIsNeverChangedQuietly) {
    auto files = std::make_shared<RefusingNames>();
    make(files);
    auto composition = merge({moment(clipA, 0, 3), moment(clipB, 1, 2)});
    // Holds both refused characters, so the name could be accepted only after a change.
    composition.outputBaseName = "Q&A: why?";
    const Uuid id = start(composition);
    ASSERT_TRUE(settled());
    EXPECT_EQ(job(id).state, BackgroundActivityState::failed);
    // Exactly one attempt, with the name as the user gave it plus the extension. The merge neither
    // replaces the characters nor tries a numbered name after the refusal.
    EXPECT_THAT(files->targets, ElementsAre("Q&A: why?.mp4"));
    EXPECT_FALSE(hasPartial(media));
    EXPECT_EQ(namesIn(media), (std::set<std::string>{"Keynote.mp4", "Panel.mp4", "Intro.m4a", "Outro.m4a", "Cover.png"}));
}

}  // namespace
}  // namespace tovrin
