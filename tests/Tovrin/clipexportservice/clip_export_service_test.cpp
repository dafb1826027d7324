// The clip export service with a scripted export on a real launcher, a real
// jobs centre and real files: settlement, notes, clean-up, the cancellation
// deadline on a manual clock, progress and publication.
#include "tests/Tovrin/clipexportservice/clip_export_test_harness.h"

#include "Tovrin/outputs/destination/output_naming.h"
#include "Tovrin/outputs/output_rule.h"
#include "Tovrin/transcripts/transcript_for_export.h"
#include "Tovrin/transcripts/transcript_sidecar.h"
#include "tests/support/qt_test_environment.h"

#include <gmock/gmock.h>

TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_clipexportservice_tests")

namespace tovrin {
namespace {

using namespace tovrin::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Operation = ClipExportService::Operation;

// start() passes this prefix to the service, which puts it at the head of the failure text;
// kCreateFailure is the whole sentence that results.
constexpr const char* kFailedPrefix = "Export failed";
constexpr const char* kCreateFailure = "Export failed. The requested output could not be created.";

// Each call builds an equal document, with a fixed creation time and asset ID, so a test can
// compare a sidecar read from disk with a fresh call.
TranscriptDocument clipTranscript() {
    TranscriptDocument d;
    d.engine = "pocketsphinx";
    d.sourceURL = "/Media/talk.mov";
    d.languageCode = "en-US";
    d.createdAt = SystemTime(std::chrono::seconds(1'740'837'909));
    d.durationSeconds = 2;
    d.fullText = "one";
    d.segments = {{0, 0, 1.5, std::nullopt, "one"}};
    d.assetID = "4B1A86C3-1DE4-4F0A-9A8D-7E1B5E9C2D10";
    return d;
}

// Operation bodies run on the launcher's thread while the test acts on the main thread, and named
// steps keep the two in order. A test holds a step, waits until the body has reached it, acts,
// releases it and then waits in settled(). A step has to be held before the body can get there, or
// the body runs straight past.
class ClipExportServiceTest : public ExportServiceTest {
protected:
    ClipExportServiceTest() {
        fs::create_directories(media);
        // Outputs get a folder apart from the source, so the names in exports show exactly what an
        // export left behind.
        fs::create_directories(exports);
        writeText(source, "source frames");
        // The source has a sidecar from the start because that file is protected too, as the
        // refusal test shows.
        writeText(TranscriptSidecar::url(source), "source transcript");
        storeAvailable = false;
        make();
    }

    // Replaces the service with a new one on the same clock, jobs and file manager. Tests that
    // change hooks call this again afterwards, since hooks are handed over in the constructor.
    // Settings made on the earlier service, such as its deadline, belong to that object, so they
    // have to be made after this call.
    void make(std::shared_ptr<FileOperations> files = nullptr) {
        auto environment = timers.environment();
        environment.report = [this](const TovrinFailure& failure) { reports.push_back(failure); };
        environment.files = std::move(files);
        service = std::make_unique<ClipExportService>(*outputs, ClipExportWorker{}, hooks, jobs, launcher, fileManager,
                                                      environment);
        // Each call adds one list, so the number of entries is the number of publications and not
        // of files.
        service->onOutputsPublished = [this](const std::vector<std::string>& urls) { published.push_back(urls); };
    }

    // Must be called on an idle service. The ID is read straight after the start, which relies on
    // startOperation setting the active operation before it returns. The task is kept so that a
    // test can wait for the body itself, which may end later than the export settles.
    Uuid start(Operation operation, BackgroundActivityKind kind = BackgroundActivityKind::clipExport,
               std::vector<std::string> sources = {}) {
        if (sources.empty()) sources = {source.string()};
        tasks.push_back(service->startOperation(kind, "Export Moments", "2 clips", kFailedPrefix, sources,
                                                std::move(operation)));
        return *service->activeOperationID();
    }

    // One clip the way the export bodies make it: a free name, a partial
    // file, the render, the move, the sidecar, the record. Stops at
    // "<base>:rendered" and "<base>:sidecar" when those are held.
    std::string clip(const Uuid& id, const std::string& base, bool sidecar = true, bool required = false) {
        // The free name is looked up on disk: with Talk.mov present the next "Talk" becomes "Talk
        // 1.mov".
        const auto planned = availableOutputURL(exports, base, "mov").string();
        // Both names are registered before anything is written, so a failure or cancel at any
        // later point finds them on the clean-up list. Registering is also where a source path is
        // refused.
        service->registerOutputArtifact(planned, id);
        const auto partial = partialOutputURL(planned).string();
        service->registerOutputArtifact(partial, id);
        writeText(partial, "frames of " + base);
        steps.reach(base + ":rendered");
        // The name may have been taken during the render, so the move returns the one it really
        // used. Everything after this has to use saved and not planned.
        const auto saved = service->moveOutputIntoPlace(partial, planned, base, id);
        if (sidecar) sidecarWritten = service->writeOutputSidecar(clipTranscript(), saved, id, required);
        steps.reach(base + ":sidecar");
        // The record comes last because it turns the file and its sidecar into a completed output.
        // A cancel before this line removes both; after it, both are kept.
        service->recordCompletedOutput(saved, id);
        return saved;
    }

    // What the last clip's writeOutputSidecar returned.
    bool sidecarWritten = false;
    // The default values run in order of declaration, so media has to stand before source, which
    // is built from it.
    fs::path media = tmp / "media";
    fs::path exports = tmp / "exports";
    fs::path source = media / "talk.mov";
    // Time moves when a test calls advance, so deadlines and durations can be compared exactly.
    ManualTimers timers;
    // Shared with the service, so the test can read the reveals it was asked for and make it fail.
    std::shared_ptr<RecordingFileManager> fileManager = std::make_shared<RecordingFileManager>();
    std::vector<TovrinFailure> reports;
    std::vector<std::vector<std::string>> published;
};

TEST_F(ClipExportServiceTest, StartsIdleWithTheDefaultIntervals) {
    EXPECT_FALSE(service->isExporting());
    EXPECT_FALSE(service->isCancelling());
    EXPECT_FALSE(service->activeOperationID());
    EXPECT_EQ(service->cancellationDeadline(), 10s);
    EXPECT_EQ(service->stalledProgressNotice(), 180s);
    // The stall clock already has a value before the first export: the time the service was made.
    EXPECT_EQ(service->activeProgressChangedAt(), timers.now());
    // Idle, and cancelling twice, change nothing.
    service->cancel();
    EXPECT_FALSE(service->isCancelling());
    EXPECT_FALSE(service->lastNote());
}

TEST_F(ClipExportServiceTest, ASucceededExportPublishesItsOutputsWithTheirSidecars) {
    std::vector<std::string> saved;
    const Uuid id = start([&](const Uuid& id, std::stop_token) {
        saved.push_back(clip(id, "Talk"));
        // The same base name on purpose: the first clip has taken Talk.mov by now, so this one
        // must come out as "Talk 1.mov".
        saved.push_back(clip(id, "Talk"));
        service->publishOutputs(saved, id);
        service->revealOutputsAfterSaving(id);
    });
    // These values are set by the start itself, so they can be checked before the main thread
    // waits for the body.
    EXPECT_TRUE(service->isExporting());
    EXPECT_EQ(service->progressText(), "Preparing export\u2026");
    EXPECT_EQ(job(id).phase, "Preparing export\u2026");
    EXPECT_TRUE(job(id).capabilities.canCancel);
    ASSERT_TRUE(settled());

    EXPECT_THAT(saved, ElementsAre((exports / "Talk.mov").string(), (exports / "Talk 1.mov").string()));
    EXPECT_EQ(service->lastOutputURLs(), saved);
    // One publication carries both outputs together.
    EXPECT_THAT(published, ElementsAre(saved));
    // The set is exact, so it also proves that no partial file is left.
    EXPECT_EQ(namesIn(exports), (std::set<std::string>{"Talk.mov", "Talk.mov.transcript.json", "Talk 1.mov",
                                                        "Talk 1.mov.transcript.json"}));
    EXPECT_EQ(readTranscriptSidecar(saved[1]), clipTranscript());
    EXPECT_EQ(job(id).state, BackgroundActivityState::succeeded);
    EXPECT_EQ(job(id).outputs.size(), 2u);
    EXPECT_FALSE(job(id).message);
    EXPECT_FALSE(service->lastNote());
    EXPECT_FALSE(service->progressText());
    EXPECT_FALSE(service->lastCancellationSettlementDuration());
    // Reveal after saving is off by default.
    EXPECT_THAT(fileManager->reveals, IsEmpty());
    EXPECT_THAT(reports, IsEmpty());
    EXPECT_EQ(readText(source), "source frames");
}

TEST_F(ClipExportServiceTest, RefusesEveryPathOfASourceAndFailsTheExport) {
    struct Case {
        const char* name;
        fs::path output;
        bool sidecar;
        std::string refusedName;
    };
    // The folders "sub" and "x" are not created here. A path through them cannot be resolved on
    // disk, so the protection has to work on the path's text with its dots removed. In the sidecar
    // cases the output is talk.mov, whose sidecar name is that of the source's own transcript.
    const Case cases[] = {
        {"the source through a dot", media / "." / "talk.mov", false, "talk.mov"},
        {"the source through a dot-dot", media / "sub" / ".." / "talk.mov", false, "talk.mov"},
        {"the source's sidecar", media / "talk.mov", true, "talk.mov.transcript.json"},
        {"a sidecar reached through a dot-dot", media / "x" / ".." / "talk.mov", true, "talk.mov.transcript.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string refusal;
        const Uuid id = start([&](const Uuid& id, std::stop_token) {
            try {
                if (c.sidecar)
                    (void)service->writeOutputSidecar(clipTranscript(), c.output.string(), id, true);
                else
                    service->registerOutputArtifact(c.output.string(), id);
            } catch (const ClipExportFailure& failure) {
                refusal = failure.what();
                // Thrown on so that the refusal also fails the export; swallowing it here would
                // let the operation end as a success.
                throw;
            }
        });
        ASSERT_TRUE(settled());
        EXPECT_EQ(refusal, "Export refused: " + c.refusedName + " is a source file and cannot be an export output.");
        EXPECT_EQ(job(id).state, BackgroundActivityState::failed);
        EXPECT_EQ(readText(source), "source frames");
        EXPECT_EQ(readText(TranscriptSidecar::url(source)), "source transcript");
    }
}

TEST_F(ClipExportServiceTest, AFailureCarriesTheCodeOfItsKindAndIsReportedOnce) {
    struct Case {
        const char* name;
        BackgroundActivityKind kind;
        std::function<void()> fail;
        std::string code;
        TovrinOperationID operation;
    };
    // The second and third cases share a kind but not a code: unreadable output rules have a code
    // of their own, whatever the export was making.
    const Case cases[] = {
        {"separate clips", BackgroundActivityKind::clipExport, [] { throw std::runtime_error("disk full"); },
         "TVR-EXP-0002", TovrinOperationID::clipExport},
        {"merged output", BackgroundActivityKind::supercut, [] { throw ClipExportFailure(ClipExportError::sessionUnavailable()); },
         "TVR-EXP-0003", TovrinOperationID::supercutExport},
        {"output rules unreadable", BackgroundActivityKind::supercut, [] { throw OutputDestinationError{}; },
         "TVR-EXP-0001", TovrinOperationID::supercutExport},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One service runs all the cases, so earlier reports must go before the count of one can
        // mean this export.
        reports.clear();
        const Uuid id = start([&](const Uuid&, std::stop_token) { c.fail(); }, c.kind);
        ASSERT_TRUE(settled());
        // The note has the general sentence and the code; the thrown text, such as "disk full",
        // does not reach it. The job's message is the same sentence without the code, which its
        // failure record holds separately.
        EXPECT_EQ(service->lastNote(), std::string(kCreateFailure) + "\n\nCode: " + c.code);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(rawValue(reports[0].code), c.code);
        EXPECT_EQ(reports[0].operation, c.operation);
        EXPECT_EQ(reports[0].presentation.title, "Export Failed");
        EXPECT_EQ(reports[0].diagnosticContext.stage(), TovrinDiagnosticStage::export_);
        const auto& record = job(id);
        EXPECT_EQ(record.state, BackgroundActivityState::failed);
        EXPECT_EQ(record.message, kCreateFailure);
        EXPECT_EQ(record.recoverySuggestion, "Review the output location and available storage, then retry.");
        ASSERT_TRUE(record.failure);
        EXPECT_EQ(rawValue(record.failure->code), c.code);
    }
}

TEST_F(ClipExportServiceTest, AFailureKeepsTheCompletedClipsAndNamesAPartialThatCouldNotBeRemoved) {
    // Removal is refused for names with the partial prefix, so clean-up fails for the partial
    // while other files can still be removed.
    make(std::make_shared<RefusingRemoval>(kPartialOutputPrefix));
    std::string first;
    const Uuid id = start([&](const Uuid& id, std::stop_token) {
        first = clip(id, "One");
        steps.hold("Two:rendered");
        // The second clip is written out by hand to stop between the partial file and the move. It
        // is registered but not recorded, so clean-up has to deal with it.
        const auto planned = availableOutputURL(exports, "Two", "mov").string();
        service->registerOutputArtifact(planned, id);
        const auto partial = partialOutputURL(planned).string();
        service->registerOutputArtifact(partial, id);
        writeText(partial, "half");
        throw std::runtime_error("encoder failed");
    });
    ASSERT_TRUE(settled());
    // Clean-up trouble is added after the code in the note. The job's message stays the plain
    // failure sentence.
    EXPECT_EQ(service->lastNote(), std::string(kCreateFailure) +
                                       "\n\nCode: TVR-EXP-0002 Cleanup also failed: A partial export could not be removed.");
    EXPECT_EQ(job(id).message, kCreateFailure);
    EXPECT_THAT(service->lastOutputURLs(), ElementsAre(first));
    ASSERT_EQ(job(id).outputs.size(), 1u);
    EXPECT_EQ(readText(first), "frames of One");
    EXPECT_TRUE(fs::exists(TranscriptSidecar::url(first)));
}

TEST_F(ClipExportServiceTest, CleanupLeavesWhatAnotherProgramPutAtTheExportsNames) {
    std::string replacedName;
    const Uuid id = start([&](const Uuid& id, std::stop_token) {
        // A long render: another program takes the free name meanwhile.
        steps.hold("Talk:rendered");
        const auto planned = availableOutputURL(exports, "Talk", "mov").string();
        service->registerOutputArtifact(planned, id);
        const auto partial = partialOutputURL(planned).string();
        service->registerOutputArtifact(partial, id);
        writeText(partial, "frames");
        steps.reach("Talk:rendered");
        replacedName = service->moveOutputIntoPlace(partial, planned, "Talk", id);
        // And one replaces the moved output before the export fails.
        steps.reach("moved");
        throw std::runtime_error("sidecar slicing failed");
    });
    // Held while the body still waits at "Talk:rendered", so the body cannot reach "moved" before
    // the hold is in place.
    steps.hold("moved");
    ASSERT_TRUE(steps.waitFor("Talk:rendered"));
    // The planned name was free when it was chosen and is taken now, so the move must pick "Talk
    // 1.mov" and not overwrite this file.
    writeText(exports / "Talk.mov", "another program's file");
    steps.release("Talk:rendered");
    ASSERT_TRUE(steps.waitFor("moved"));
    // Safe to read from this thread: the body set the name before it arrived at "moved" and is
    // still held there.
    EXPECT_EQ(replacedName, (exports / "Talk 1.mov").string());
    writeText(exports / "elsewhere", "replacement");
    // A rename puts a different file at the same path. Writing into the existing file would keep
    // its identity, and clean-up could then not tell it from the export's own.
    fs::rename(exports / "elsewhere", replacedName);
    steps.release("moved");
    ASSERT_TRUE(settled());

    EXPECT_EQ(job(id).state, BackgroundActivityState::failed);
    EXPECT_EQ(readText(exports / "Talk.mov"), "another program's file");
    EXPECT_EQ(readText(replacedName), "replacement");
    EXPECT_EQ(namesIn(exports), (std::set<std::string>{"Talk.mov", "Talk 1.mov"}));
}

TEST(ClipExportCleanup, RemovesOnlyFilesAndEmptyFoldersTheExportMade) {
    TempFolder tmp;
    const auto path = [&](const std::string& name) { return (tmp / name).string(); };
    fs::create_directories(tmp / "made");
    writeText(tmp / "made" / "inside.mov", "ours");
    fs::create_directories(tmp / "made-shared");
    writeText(tmp / "made-shared" / "theirs.txt", "theirs");
    writeText(tmp / "made.mov", "ours");
    writeText(tmp / "swapped.mov", "ours");
    writeText(tmp / "never-made.mov", "theirs");
    writeText(tmp / ".tovrin-partial-5C7C1B3E-1F6B-4C55-9E86-2A9E6C0B8E11.mov", "partial");
    writeText(tmp / "talk.mov", "source");

    std::map<std::string, ClipExportFileIdentity> created;
    // The identities stand for what the export made. never-made.mov and the partial are left out:
    // the first must then stay, while the partial is removed without a recorded identity.
    for (const auto* name : {"made", "made/inside.mov", "made-shared", "made.mov", "swapped.mov"})
        created[path(name)] = *ClipExportFileIdentity::at(path(name));
    // Replaced by another program after the export recorded it.
    writeText(tmp / "other", "theirs");
    fs::rename(tmp / "other", tmp / "swapped.mov");

    // The folder "made" is listed before the file inside it, yet both must go, so removal cannot
    // simply follow this order. "made-shared" was made by the export too, but holds someone else's
    // file and stays.
    const std::vector<std::string> artifacts = {
        path("made"), path("made/inside.mov"), path("made-shared"), path("made.mov"), path("swapped.mov"),
        path("never-made.mov"), path(".tovrin-partial-5C7C1B3E-1F6B-4C55-9E86-2A9E6C0B8E11.mov"), path("gone.mov"),
        path("./talk.mov")};
    const auto messages = ClipExportService::cleanUpArtifacts(
        artifacts, ClipExportService::protectedPaths({path("talk.mov")}), created, *FileOperations::system());

    // Four names stay on disk but two texts come back, so a file left alone does not always give a
    // text of its own. The name that was already gone is no failure in itself.
    EXPECT_THAT(messages, ElementsAre(ClipExportService::kProtectedCleanupText, ClipExportService::kRemovalFailedText));
    EXPECT_EQ(namesIn(tmp.path()),
              (std::set<std::string>{"made-shared", "swapped.mov", "never-made.mov", "talk.mov"}));
    EXPECT_EQ(readText(tmp / "made-shared" / "theirs.txt"), "theirs");
    EXPECT_EQ(readText(tmp / "swapped.mov"), "theirs");
    EXPECT_EQ(readText(tmp / "talk.mov"), "source");
}

TEST_F(ClipExportServiceTest, ACancelBeforeTheTaskRunsSettlesAtOnce) {
    bool called = false;
    const Uuid id = start([&](const Uuid&, std::stop_token) { called = true; });
    // Called on the main thread before it has waited for anything, so the body has not begun.
    // There is nothing to wait for: the export settles inside cancel(), no deadline timer is left,
    // and the manual clock shows a duration of zero.
    service->cancel();
    EXPECT_FALSE(service->isExporting());
    EXPECT_EQ(service->lastNote(), "Export cancelled.");
    EXPECT_EQ(job(id).state, BackgroundActivityState::cancelled);
    EXPECT_EQ(job(id).message, "Export cancelled.");
    EXPECT_EQ(timers.pendingCount(), 0u);
    EXPECT_EQ(service->lastCancellationSettlementDuration(), 0ns);
    // The task outlives the settlement. It has to end before called is checked, and before the
    // test returns, because the body refers to that local variable.
    ASSERT_TRUE(waitForTask(tasks.back()));
    EXPECT_FALSE(called);
}

TEST_F(ClipExportServiceTest, ACancelledExportKeepsAndCountsItsCompletedOutputs) {
    struct Case {
        int completed;
        std::string note;
    };
    const Case cases[] = {
        {0, "Export cancelled."},
        {1, "Export cancelled. 1 completed output was kept."},
        {2, "Export cancelled. 2 completed outputs were kept."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.completed);
        // The rounds reuse the same names. Files left from the round before would turn "Kept.mov"
        // into a numbered name and spoil the count.
        for (const auto& entry : fs::directory_iterator(exports)) fs::remove_all(entry.path());
        steps.forgetArrivals();
        std::vector<std::string> kept;
        // The step of the last clip alone is held, so the "Kept" clips run through to their record
        // first.
        steps.hold("Last:rendered");
        const Uuid id = start([&](const Uuid& id, std::stop_token) {
            for (int i = 0; i < c.completed; ++i) kept.push_back(clip(id, "Kept"));
            clip(id, "Last");
        });
        ASSERT_TRUE(steps.waitFor("Last:rendered"));
        service->cancel();
        EXPECT_TRUE(service->isCancelling());
        EXPECT_EQ(service->progressText(), "Cancelling export\u2026");
        EXPECT_EQ(job(id).state, BackgroundActivityState::cancelling);
        EXPECT_FALSE(job(id).capabilities.canCancel);
        // Progress after the cancel changes neither the text nor the job.
        service->updateProgress("Exporting 2 of 3\u2026", 0.7, id);
        EXPECT_EQ(service->progressText(), "Cancelling export\u2026");
        EXPECT_FALSE(job(id).progress);
        service->cancel();  // a second cancel changes nothing
        // Three seconds is below the ten-second deadline, so the export settles because the body
        // ends, and the duration is exactly the time advanced.
        timers.advance(3s);
        steps.release("Last:rendered");
        ASSERT_TRUE(settled());

        EXPECT_EQ(service->lastNote(), c.note);
        EXPECT_EQ(service->lastOutputURLs(), kept);
        EXPECT_EQ(job(id).state, BackgroundActivityState::cancelled);
        EXPECT_EQ(job(id).message, c.note);
        EXPECT_EQ(job(id).outputs.size(), kept.size());
        EXPECT_EQ(service->lastCancellationSettlementDuration(), 3s);
        // The unfinished clip is gone; the kept ones stay with their sidecars.
        EXPECT_EQ(namesIn(exports).size(), 2 * kept.size());
        for (const auto& output : kept) EXPECT_TRUE(fs::exists(TranscriptSidecar::url(output)));
    }
}

TEST_F(ClipExportServiceTest, ASidecarCountsAsCompletedOnlyWithItsRecordedOutput) {
    struct Case {
        const char* name;
        std::string heldStep;
        std::set<std::string> left;
    };
    // "Talk:sidecar" lies after the sidecar is written and before the record, so both files must
    // go. "after" is reached once clip() has returned, with the record made, so both stay.
    const Case cases[] = {
        {"cancelled between the sidecar and the record", "Talk:sidecar", {}},
        {"cancelled after the record", "after", {"Talk.mov", "Talk.mov.transcript.json"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(exports)) fs::remove_all(entry.path());
        steps.forgetArrivals();
        steps.hold(c.heldStep);
        start([&](const Uuid& id, std::stop_token) {
            clip(id, "Talk");
            steps.reach("after");
        });
        ASSERT_TRUE(steps.waitFor(c.heldStep));
        service->cancel();
        steps.release(c.heldStep);
        ASSERT_TRUE(settled());
        EXPECT_EQ(namesIn(exports), c.left);
    }
}

// The body has published and returns normally after the cancel, without an error. The cancel still
// decides the state, while the recorded output is kept and counted.
TEST_F(ClipExportServiceTest, AnOperationThatFinishesAfterItsCancelSettlesAsCancelled) {
    steps.hold("published");
    const Uuid id = start([&](const Uuid& id, std::stop_token) {
        const auto saved = clip(id, "Talk", false);
        service->publishOutputs({saved}, id);
        steps.reach("published");
    });
    ASSERT_TRUE(steps.waitFor("published"));
    service->cancel();
    steps.release("published");
    ASSERT_TRUE(settled());
    EXPECT_EQ(service->lastNote(), "Export cancelled. 1 completed output was kept.");
    EXPECT_EQ(job(id).state, BackgroundActivityState::cancelled);
    EXPECT_THAT(service->lastOutputURLs(), ElementsAre((exports / "Talk.mov").string()));
}

TEST_F(ClipExportServiceTest, AHungExportSettlesAtTheDeadlineAndItsLateCallsChangeNothing) {
    service->setCancellationDeadline(2s);
    steps.hold("Talk:rendered");
    std::string partial;
    bool lateCallRefused = false;
    // Goes from the render straight to the record, with a catch around that call, so the test can
    // see that the late record itself is refused.
    const Uuid hung = start([&](const Uuid& id, std::stop_token) {
        const auto planned = availableOutputURL(exports, "Talk", "mov").string();
        service->registerOutputArtifact(planned, id);
        partial = partialOutputURL(planned).string();
        service->registerOutputArtifact(partial, id);
        writeText(partial, "frames");
        // The media library ignores the cancel and carries on much later.
        steps.reach("Talk:rendered");
        try {
            service->recordCompletedOutput(planned, id);
        } catch (const CancellationError&) {
            lateCallRefused = true;
        }
        service->updateProgress("Exporting\u2026", 0.9, id);
    });
    ASSERT_TRUE(steps.waitFor("Talk:rendered"));
    service->cancel();
    // The cancel asks for one timer, as long as the deadline that was set.
    EXPECT_THAT(timers.delays(), ElementsAre(2s));
    // At 1.9 s the export is still waiting; the next 0.1 s reaches the 2 s deadline exactly.
    timers.advance(1900ms);
    EXPECT_TRUE(service->isExporting());
    timers.advance(100ms);
    // The body is still held at its step, so this settlement does not depend on the task having
    // ended.
    ASSERT_TRUE(settled());

    EXPECT_EQ(service->lastNote(),
              "Export cancelled. The media framework did not stop in time, so Tovrin stopped waiting for it.");
    EXPECT_EQ(job(hung).state, BackgroundActivityState::cancelled);
    EXPECT_EQ(service->lastCancellationSettlementDuration(), 2s);
    EXPECT_THAT(namesIn(exports), IsEmpty());

    // A new export may start while the old one still runs.
    steps.hold("New:rendered");
    const Uuid next = start([&](const Uuid& id, std::stop_token) { clip(id, "New", false); });
    ASSERT_TRUE(steps.waitFor("New:rendered"));
    // The old body goes on while the new export is active. Its late record and progress carry the
    // old ID and must touch neither the new export nor the settled job.
    steps.release("Talk:rendered");
    // The first task is the hung one. Waiting for it makes sure its late calls were made before
    // the checks below, and that it no longer uses this test's variables.
    ASSERT_TRUE(waitForTask(tasks.front()));
    EXPECT_TRUE(lateCallRefused);
    EXPECT_EQ(service->activeOperationID(), next);
    EXPECT_EQ(service->progressText(), "Preparing export\u2026");
    EXPECT_EQ(job(hung).state, BackgroundActivityState::cancelled);
    steps.release("New:rendered");
    ASSERT_TRUE(settled());
    EXPECT_EQ(job(next).state, BackgroundActivityState::succeeded);
}

TEST_F(ClipExportServiceTest, ADeadlineSettlementNamesThePartialThatResistedRemoval) {
    make(std::make_shared<RefusingRemoval>(kPartialOutputPrefix));
    steps.hold("Three:rendered");
    const Uuid id = start([&](const Uuid& id, std::stop_token) {
        clip(id, "One");
        clip(id, "Two");
        clip(id, "Three");
    });
    ASSERT_TRUE(steps.waitFor("Three:rendered"));
    service->cancel();
    // The default deadline passes while the third clip is held with its partial file on disk.
    timers.advance(10s);
    ASSERT_TRUE(settled());
    // The parts of the note have a fixed order: the outputs kept, the missed deadline, then
    // clean-up.
    const std::string note =
        "Export cancelled. 2 completed outputs were kept. The media framework did not stop in time, so Tovrin "
        "stopped waiting for it. Cleanup needs attention: A partial export could not be removed.";
    EXPECT_EQ(service->lastNote(), note);
    EXPECT_EQ(job(id).message, note);
    EXPECT_EQ(job(id).outputs.size(), 2u);
    // A failed clean-up after a cancel does not turn the job into a failure and sends no report.
    EXPECT_FALSE(job(id).failure);
    EXPECT_THAT(reports, IsEmpty());
}

TEST_F(ClipExportServiceTest, TheDeadlineOfAnExportThatSettledInTimeChangesNothing) {
    steps.hold("Talk:rendered");
    start([&](const Uuid& id, std::stop_token) { clip(id, "Talk"); });
    ASSERT_TRUE(steps.waitFor("Talk:rendered"));
    service->cancel();
    steps.release("Talk:rendered");
    ASSERT_TRUE(settled());
    EXPECT_EQ(service->lastNote(), "Export cancelled.");

    steps.hold("Next:rendered");
    const Uuid next = start([&](const Uuid& id, std::stop_token) { clip(id, "Next"); });
    ASSERT_TRUE(steps.waitFor("Next:rendered"));
    // The first export's deadline watch wakes now.
    timers.advance(10s);
    EXPECT_EQ(service->activeOperationID(), next);
    EXPECT_FALSE(service->isCancelling());
    EXPECT_FALSE(service->lastNote());
    EXPECT_THAT(service->lastOutputURLs(), IsEmpty());
    steps.release("Next:rendered");
    ASSERT_TRUE(settled());
    EXPECT_EQ(job(next).state, BackgroundActivityState::succeeded);
    // The first export's settlement time must not show up as the second one's.
    EXPECT_FALSE(service->lastCancellationSettlementDuration());
}

TEST_F(ClipExportServiceTest, AFailedSidecarIsRemovedAndFailsTheExportOnlyWhenRequired) {
    // Leaves half a file before it throws, so the test also shows that a broken sidecar is taken
    // away and not left beside the output.
    hooks.writeSidecar = [](const TranscriptDocument&, const std::string& output, std::stop_token) {
        writeText(TranscriptSidecar::url(output), "{ half");
        throw std::runtime_error("disk full");
    };
    make();
    // When it is not required, writeOutputSidecar returns false and the clip goes on to its
    // record. When it is required, the error leaves clip() before the record, so the media file
    // that was already moved is removed as well.
    for (const bool required : {false, true}) {
        SCOPED_TRACE(required);
        for (const auto& entry : fs::directory_iterator(exports)) fs::remove_all(entry.path());
        steps.forgetArrivals();
        const Uuid id = start([&](const Uuid& id, std::stop_token) {
            const auto saved = clip(id, "Talk", true, required);
            service->publishOutputs({saved}, id);
        });
        ASSERT_TRUE(settled());
        if (required) {
            EXPECT_EQ(job(id).state, BackgroundActivityState::failed);
            EXPECT_THAT(namesIn(exports), IsEmpty());
        } else {
            EXPECT_EQ(job(id).state, BackgroundActivityState::succeeded);
            EXPECT_EQ(namesIn(exports), std::set<std::string>{"Talk.mov"});
            EXPECT_FALSE(sidecarWritten);
        }
    }
}

TEST_F(ClipExportServiceTest, ARefusedPublicationLeavesTheCompletedOutputsToTheFailure) {
    // Throws before the outputs are announced. The clip was recorded earlier, so the failed export
    // still lists it although the publication callback was not called.
    hooks.beforePublication = [](std::stop_token) { throw std::runtime_error("refused"); };
    make();
    const Uuid id = start([&](const Uuid& id, std::stop_token) {
        const auto saved = clip(id, "Talk");
        service->publishOutputs({saved}, id);
    });
    ASSERT_TRUE(settled());
    EXPECT_THAT(published, IsEmpty());
    EXPECT_EQ(job(id).state, BackgroundActivityState::failed);
    EXPECT_THAT(service->lastOutputURLs(), ElementsAre((exports / "Talk.mov").string()));
}

TEST_F(ClipExportServiceTest, RevealsAfterSavingOnlyWhenAskedAndNotesAFileManagerFailure) {
    struct Case {
        const char* name;
        bool reveal;
        bool publish;
        bool fileManagerFails;
        int hookCalls;
        std::size_t reveals;
        std::optional<std::string> note;
    };
    // A reveal needs both the setting and a published output; without either, even the hook is
    // skipped. If the file manager fails, the export still succeeds, since the file is saved, but
    // it carries a note and sends one report.
    const Case cases[] = {
        {"setting off", false, true, false, 0, 0, std::nullopt},
        {"nothing published", true, false, false, 0, 0, std::nullopt},
        {"revealed", true, true, false, 1, 1, std::nullopt},
        {"file manager failed", true, true, true, 1, 1,
         "The output was saved, but the file manager could not show it.\n\nCode: TVR-JOB-0003"},
    };
    int hookCalls = 0;
    hooks.beforeAutomaticFileManagerReveal = [&](std::stop_token) { ++hookCalls; };
    make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(exports)) fs::remove_all(entry.path());
        steps.forgetArrivals();
        // The hook refers to this counter, so it is set back for each case and not made again.
        hookCalls = 0;
        fileManager->reveals.clear();
        fileManager->fails = c.fileManagerFails;
        reports.clear();
        outputs->setRevealAfterSaving(c.reveal);
        const Uuid id = start([&](const Uuid& id, std::stop_token) {
            const auto saved = clip(id, "Talk", false);
            if (c.publish) service->publishOutputs({saved}, id);
            service->revealOutputsAfterSaving(id);
        });
        ASSERT_TRUE(settled());
        EXPECT_EQ(job(id).state, BackgroundActivityState::succeeded);
        EXPECT_EQ(hookCalls, c.hookCalls);
        EXPECT_EQ(fileManager->reveals.size(), c.reveals);
        EXPECT_EQ(service->lastNote(), c.note);
        EXPECT_EQ(job(id).message, c.note);
        EXPECT_EQ(reports.size(), c.note ? 1u : 0u);
    }
    // On request, with the outputs of the last export.
    fileManager->fails = false;
    service->revealLastOutputs();
    // The failed attempt of the last case was recorded as well, so the request on demand is the
    // second entry.
    ASSERT_EQ(fileManager->reveals.size(), 2u);
    EXPECT_THAT(fileManager->reveals.back(), ElementsAre(QUrl::fromLocalFile(QString::fromStdString((exports / "Talk.mov").string()))));
}

TEST_F(ClipExportServiceTest, AStartClearsTheLastExportsNoteAndOutputs) {
    start([&](const Uuid&, std::stop_token) { throw std::runtime_error("failed"); });
    ASSERT_TRUE(settled());
    ASSERT_TRUE(service->lastNote());
    steps.hold("Talk:rendered");
    start([&](const Uuid& id, std::stop_token) { clip(id, "Talk", false); });
    // Checked while the new export is held, so the values were cleared by the start and not by its
    // end.
    EXPECT_FALSE(service->lastNote());
    EXPECT_THAT(service->lastOutputURLs(), IsEmpty());
    steps.release("Talk:rendered");
    ASSERT_TRUE(settled());
}

TEST(ClipExportChapters, OneChapterPerWindowAndPlacementTitledWithTheFileName) {
    auto placement = [](double offset, double duration) {
        MediaComposition::Placement p;
        p.offset = offset;
        p.duration = duration;
        return p;
    };
    // There are three windows but two placements, so the third window gets no chapter. Start and
    // length come from the placement, not from the window's own range: the second chapter is {2,
    // 4} although its window is {0, 4}. Just the last extension is cut from the title, which
    // leaves "interview.final".
    const std::vector<SupercutWindow> windows = {
        {"/m/Talk one.mov", {1, 3}}, {"/m/interview.final.m4a", {0, 4}}, {"/m/extra.mp4", {2, 5}}};
    EXPECT_THAT(ClipExportService::audioChapters(windows, {placement(0, 2), placement(2, 4)}),
                ElementsAre(AudioChapterWriter::Chapter{"Talk one", 0, 2},
                            AudioChapterWriter::Chapter{"interview.final", 2, 4}));
    EXPECT_THAT(ClipExportService::audioChapters({}, {placement(0, 2)}), IsEmpty());
}

// Gives back whatever answer holds at the time of the call; an empty one stands for a dismissed
// chooser.
class Chooser final : public ExportFolderChoosing {
public:
    std::optional<fs::path> answer;
    std::vector<std::string> messages;
    std::optional<fs::path> chooseExportFolder(const std::string& message) override {
        messages.push_back(message);
        return answer;
    }
};

TEST_F(ClipExportServiceTest, TheFolderChooserIsAskedOnTheMainThreadAndMayBeDismissed) {
    std::vector<std::optional<fs::path>> answers;
    auto chooser = std::make_shared<Chooser>();
    service->setFolderChooser(chooser);
    start([&](const Uuid&, std::stop_token) {
        // No answer is set yet, so the first call returns nothing. That does not end the export:
        // the body decides what a dismissal means and here simply asks again.
        answers.push_back(service->chooseFolder("Choose where to save the clips."));
        chooser->answer = exports;  // the export thread waits for the main thread between the two
        answers.push_back(service->chooseFolder("Choose where to save the merged output."));
    });
    ASSERT_TRUE(settled());
    EXPECT_THAT(answers, ElementsAre(std::nullopt, std::optional<fs::path>(exports)));
    EXPECT_THAT(chooser->messages,
                ElementsAre("Choose where to save the clips.", "Choose where to save the merged output."));
}


TEST_F(ClipExportServiceTest, AMergeWhoseFractionStopsMovingGetsTheNoticeOncePerStall) {
    steps.hold("rendering");
    // Kept outside the body so that the main thread can cancel it later. It is assigned before the
    // body reaches "rendering", so it is ready once waitFor returns.
    StalledProgressWatch watch;
    const Uuid id = start([&](const Uuid& id, std::stop_token) {
        watch = service->startStalledProgressWatch(id);
        steps.reach("rendering");
    }, BackgroundActivityKind::supercut);
    ASSERT_TRUE(steps.waitFor("rendering"));
    const std::string notice = "No progress for 3 minutes. Cancel stops this merge.";
    int notices = 0;
    std::optional<std::string> jobPhaseAtNotice;
    QObject::connect(service.get(), &ClipExportService::progressTextChanged, [&] {
        if (service->progressText() == notice) ++notices;
    });
    // Plays one second at a time: the clock moves first, so a due check can show the notice, and
    // then the same fraction is reported again. A repeated fraction must not restart the stall
    // clock, or the notice would not come.
    const auto merge = [&](double fraction, int seconds) {
        for (int s = 0; s < seconds; ++s) {
            timers.advance(1s);
            // Noted at once, because the report on the next line replaces the phase.
            if (service->progressText() == notice) jobPhaseAtNotice = job(id).phase;
            service->updateProgress("Merging\u2026", fraction, id);
        }
    };
    // The fraction 0.5 first arrives at 1 s. The check at 180 s sees 179 s without movement and
    // stays quiet; the one at 195 s sees 194 s and gives the notice.
    merge(0.5, 200);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(jobPhaseAtNotice, notice);
    EXPECT_EQ(service->progressText(), "Merging\u2026");  // the next progress replaces the notice
    // The change to 0.6 at 201 s starts a new stall. At 370 s it is 169 s old, too short for a
    // notice.
    merge(0.6, 170);
    EXPECT_EQ(notices, 1);
    // The check at 375 s finds 174 s and the one at 390 s finds 189 s, which gives the second
    // notice.
    merge(0.6, 30);
    EXPECT_EQ(notices, 2);
    for (const auto delay : timers.delays()) EXPECT_EQ(delay, 15s);

    watch.cancel();
    merge(0.7, 20);
    // A long stall after the watch is cancelled gives no notice, and no timer is left waiting.
    timers.advance(1000s);
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(timers.pendingCount(), 0u);
    steps.release("rendering");
    ASSERT_TRUE(settled());
}

TEST_F(ClipExportServiceTest, AShortStallNoticeChecksMoreOftenAndSaysOneMinute) {
    // A 40 s limit is checked every 10 s, where the default of 180 s is checked every 15 s. The
    // text says 1 minute and not 0, although the limit is shorter than a minute.
    service->setStalledProgressNotice(40s);
    steps.hold("rendering");
    const Uuid id = start([&](const Uuid& id, std::stop_token) {
        auto watch = service->startStalledProgressWatch(id);
        steps.reach("rendering");
        watch.cancel();
    }, BackgroundActivityKind::supercut);
    ASSERT_TRUE(steps.waitFor("rendering"));
    // The checks at 10, 20 and 30 s find too little time gone; the one at 40 s meets the limit
    // exactly.
    timers.advance(39s);
    EXPECT_EQ(service->progressText(), "Preparing export\u2026");
    timers.advance(1s);
    EXPECT_EQ(service->progressText(), "No progress for 1 minute. Cancel stops this merge.");
    EXPECT_EQ(job(id).phase, "No progress for 1 minute. Cancel stops this merge.");
    // One delay from the start of the watch and one after each of the four checks: the watch goes
    // on after it has given its notice.
    EXPECT_THAT(timers.delays(), ElementsAre(10s, 10s, 10s, 10s, 10s));
    // A cancelling export gets no notice; its watch ends.
    service->cancel();
    // Nine seconds stays under the ten-second cancellation deadline, so the export is still
    // cancelling when its text is read.
    timers.advance(9s);
    EXPECT_EQ(service->progressText(), "Cancelling export\u2026");
    steps.release("rendering");
    ASSERT_TRUE(settled());
}

TEST_F(ClipExportServiceTest, ProgressFromTheWorkersThreadReachesTheJobAndRepeatsWakeNobody) {
    steps.hold("reported");
    const Uuid id = start([&](const Uuid& id, std::stop_token) {
        const auto progress = service->progressReporter("Exporting 1 of 2\u2026", id);
        // Called on the export's thread, while the service's values are read on the main thread;
        // the reports are handled there in the order they were made.
        for (int i = 0; i < 5; ++i) progress(0.25);
        steps.reach("reported");
    });
    int textChanges = 0;
    int fractionChanges = 0;
    // Connected before the main thread waits, so the reports have not been handled yet and the
    // counters miss none of them.
    QObject::connect(service.get(), &ClipExportService::progressTextChanged, [&] { ++textChanges; });
    QObject::connect(service.get(), &ClipExportService::activeProgressFractionChanged, [&] { ++fractionChanges; });
    ASSERT_TRUE(steps.waitFor("reported"));
    // The arrival was posted after the five reports, so they have all been handled.
    EXPECT_EQ(service->progressText(), "Exporting 1 of 2\u2026");
    EXPECT_EQ(service->activeProgressFraction(), 0.25);
    // Five equal reports give one signal for the text and one for the fraction.
    EXPECT_EQ(textChanges, 1);
    EXPECT_EQ(fractionChanges, 1);
    EXPECT_EQ(job(id).phase, "Exporting 1 of 2\u2026");
    EXPECT_EQ(job(id).progress, 0.25);
    // An update without a fraction leaves the stall clock where it is.
    const auto changedAt = service->activeProgressChangedAt();
    timers.advance(5s);
    // The text changes without a fraction, so the time of the last movement must stay. Otherwise a
    // stalled merge could hide behind new wording.
    service->updateProgress("Writing\u2026", std::nullopt, id);
    EXPECT_EQ(service->activeProgressChangedAt(), changedAt);
    // Another operation's progress is ignored.
    service->updateProgress("Someone else\u2026", 0.9, Uuid::random());
    EXPECT_EQ(service->progressText(), "Writing\u2026");
    steps.release("reported");
    ASSERT_TRUE(settled());
}

}  // namespace
}  // namespace tovrin
