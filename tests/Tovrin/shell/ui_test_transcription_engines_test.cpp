// The fixture engines of the confined launches: the controlled engine's
// marker protocol driven from outside as a window test drives it, the
// partial engine's checkpoint and error, and the disabled engine.
#include "Tovrin/shell/ui_test_transcription_engines.h"

#include "Tovrin/transcription/transcription_engine_error.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Controlled = UITestControlledTranscriptionEngine;

// Written aside and renamed into place: the engine polls, and must never see the file before its text.
void writeBytes(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    // Placed in the target's own folder so that the rename stays within one file system and swaps
    // the file in as a single step. The name, such as .release-both.mov.part, differs from the
    // control file's own name, release-both.mov.
    const fs::path aside = file.parent_path() / ("." + file.filename().string() + ".part");
    std::ofstream(aside, std::ios::binary) << bytes;
    fs::rename(aside, file);
}

// Blocks until the file exists, without a clock: the engine makes it before it polls.
void awaitFile(const fs::path& file) {
    while (!fs::exists(file)) std::this_thread::yield();
}

// Keeps the events with the future of the call that produces them. The vector is filled on the
// engine's thread without a lock, so it may be read only after result.get() has returned or
// thrown.
struct ControlledRun {
    std::shared_ptr<std::vector<TranscriptionProgressEvent>> events = std::make_shared<std::vector<TranscriptionProgressEvent>>();
    std::future<TranscriptDocument> result;
};

// Runs the engine on a thread of its own, since it blocks until a control file appears. The engine
// is captured by reference and must outlive the run; media, events and stop token are copies. A
// future from std::async also waits in its destructor, so a run that is never released hangs the
// test instead of failing it.
ControlledRun start(Controlled& engine, const fs::path& media, std::stop_token stop = {}) {
    ControlledRun run;
    auto events = run.events;
    run.result = std::async(std::launch::async, [&engine, media, events, stop] {
        return engine.transcribe(media, std::nullopt, [events](const TranscriptionProgressEvent& e) { events->push_back(e); },
                                 {}, stop);
    });
    return run;
}

// The single event that the runs below report, whether they succeed or fail.
const TranscriptionProgressEvent kPreparing{TranscriptionWorkStage::preparing, 0, std::nullopt, std::nullopt};

TEST(ControlledTranscriptionEngine, TheTestReleasesOrFailsEachFileByItsName) {
    test::TempFolder temp;
    Controlled engine(temp / "root");
    const fs::path controls = temp / "root" / "Transcription Controls";
    // An empty release file is enough, as its presence is the signal. An empty failure file counts
    // too and gives an empty message. The garbled text is 9 bytes, the first two of them invalid
    // in UTF-8, and is replaced by the fixed message.
    const struct {
        const char* name;
        std::optional<std::string> release;
        std::optional<std::string> failure;
        std::optional<std::string> message;  // none: the transcript
    } cases[] = {
        {"released.mov", "", std::nullopt, std::nullopt},
        {"failed.mov", std::nullopt, "Disk vanished", "Disk vanished"},
        {"both.mov", "", "failure wins", "failure wins"},
        {"empty.mov", std::nullopt, "", ""},
        {"garbled.mov", std::nullopt, std::string("\xff\xfe broken", 9), "The controlled transcription failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path media = temp / "media" / c.name;
        auto run = start(engine, media);
        // The marker shows that the engine has begun this file; only then are the controls
        // written, so the engine really has to wait for them.
        awaitFile(controls / (std::string("started-") + c.name));
        // Failure goes first. For both.mov, writing the release first would let a poll between the
        // two writes end the run with a transcript.
        if (c.failure) writeBytes(controls / (std::string("failure-") + c.name), *c.failure);
        if (c.release) writeBytes(controls / (std::string("release-") + c.name), *c.release);
        if (!c.message) {
            const TranscriptDocument document = run.result.get();
            EXPECT_EQ(document.engine, "TovrinUITestFixture");
            EXPECT_EQ(document.sourceURL, media.string());
            EXPECT_EQ(document.languageCode, "en-US");
            EXPECT_EQ(document.fullText, "Deterministic UI test transcript");
            EXPECT_EQ(document.durationSeconds, 1.0);
            ASSERT_EQ(document.segments.size(), 1u);
            EXPECT_EQ(document.segments[0], (TranscriptSegment{0, 0.0, 1.0, 1.0f, "Deterministic UI test transcript"}));
            EXPECT_FALSE(document.completion.has_value());
            // validate() returns a problem if it finds one, so no value means the document is
            // valid.
            EXPECT_FALSE(document.validate().has_value());
        } else {
            try {
                run.result.get();
                // Reached only if get() returns normally; without it a run that wrongly succeeds
                // would pass unnoticed.
                ADD_FAILURE() << "no failure";
            } catch (const Controlled::ControlledFailure& failure) {
                EXPECT_EQ(failure.message(), *c.message);
            }
        }
        EXPECT_EQ(*run.events, std::vector<TranscriptionProgressEvent>{kPreparing});
    }
    // The engine never removes the control files; two media of one name share them.
    EXPECT_TRUE(fs::exists(controls / "release-released.mov"));
    // The same file name in another folder finds release-released.mov still in place, so this call
    // returns without a new control file.
    EXPECT_EQ(engine.transcribePlain(temp / "elsewhere" / "released.mov", {}).fullText, "Deterministic UI test transcript");
}

TEST(ControlledTranscriptionEngine, AStopWhileWaitingEndsItAndAMissingFolderFails) {
    test::TempFolder temp;
    Controlled engine(temp / "root");
    std::stop_source stop;
    auto run = start(engine, temp / "clip.mov", stop.get_token());
    // Without this wait the stop could come before the engine has started, and the test would not
    // cover a stop during the wait.
    awaitFile(temp / "root" / "Transcription Controls" / "started-clip.mov");
    stop.request_stop();
    EXPECT_THROW(run.result.get(), CancellationError);

    // A file where the control folder must go: the file system's error, before any marker.
    writeBytes(temp / "blocked" / "Transcription Controls", "not a folder");
    Controlled blocked(temp / "blocked");
    EXPECT_THROW(blocked.transcribePlain(temp / "clip.mov", {}), fs::filesystem_error);
}

TEST(PartialTranscriptionEngine, ChecksPointsTheFirstTenSecondsThenFails) {
    test::TempFolder temp;
    const fs::path media = temp / "talk.wav";
    // The content is never decoded, but a regular file must exist, because the checkpoint records
    // its revision.
    writeBytes(media, "not really audio");
    UITestPartialTranscriptionEngine engine;
    std::vector<TranscriptDocument> checkpoints;
    std::vector<TranscriptionProgressEvent> events;
    const auto record = [&](const TranscriptionProgressEvent& e) { events.push_back(e); };
    try {
        engine.transcribe(media, std::nullopt, record, [&](const TranscriptDocument& d) { checkpoints.push_back(d); }, {});
        ADD_FAILURE() << "no failure";
    } catch (const TranscriptionEngineError& error) {
        EXPECT_EQ(error.kind(), TranscriptionEngineError::Kind::audioExtractionUnavailable);
    }
    EXPECT_EQ(events, std::vector<TranscriptionProgressEvent>{kPreparing});
    // An assertion, as the first element is used right after.
    ASSERT_EQ(checkpoints.size(), 1u);
    const TranscriptDocument& partial = checkpoints[0];
    EXPECT_EQ(partial.engine, "TovrinUITestPartialFixture");
    EXPECT_EQ(partial.durationSeconds, 100.0);
    EXPECT_EQ(partial.fullText, "Verified partial transcript");
    ASSERT_TRUE(partial.completion.has_value());
    EXPECT_EQ(partial.completion->state, TranscriptCompletion::State::partial);
    // The checkpoint covers 10 of the 100 seconds, so the document is marked partial, with the
    // failure code beside it.
    EXPECT_EQ(partial.completion->finalizedThroughSeconds, 10.0);
    EXPECT_EQ(partial.completion->failureCode, "TVR-TRN-0003");
    // Computed again from the same file; it matches because nothing has written to the file since
    // the engine read it.
    EXPECT_EQ(partial.completion->sourceRevision, TranscriptSourceRevision::forFile(media).value());
    EXPECT_FALSE(partial.validate().has_value());

    // A checkpoint that fails: its error, not the engine's.
    struct Refused : std::runtime_error {
        Refused() : std::runtime_error("refused") {}
    };
    // The callback's exception passes through the engine unchanged and replaces the extraction
    // error that would have followed.
    EXPECT_THROW(engine.transcribe(media, std::nullopt, {}, [](const TranscriptDocument&) { throw Refused(); }, {}), Refused);
    // No regular file: the revision's error, before any checkpoint.
    checkpoints.clear();
    // The path is a directory, for which no revision can be taken. The list was cleared first,
    // because the earlier run left one checkpoint in it.
    EXPECT_THROW(engine.transcribe(temp.path(), std::nullopt, {}, [&](const TranscriptDocument& d) { checkpoints.push_back(d); }, {}),
                 fs::filesystem_error);
    EXPECT_TRUE(checkpoints.empty());
}

TEST(DisabledTranscriptionEngine, TranscribesNothing) {
    UITestDisabledTranscriptionEngine engine;
    std::vector<TranscriptionProgressEvent> events;
    bool checkpointed = false;
    // The path does not exist, yet the call ends in a cancellation and not a file error. The
    // preparing event is still reported first.
    EXPECT_THROW(engine.transcribe("/nowhere/clip.mov", std::nullopt,
                                   [&](const TranscriptionProgressEvent& e) { events.push_back(e); },
                                   [&](const TranscriptDocument&) { checkpointed = true; }, {}),
                 CancellationError);
    EXPECT_EQ(events, std::vector<TranscriptionProgressEvent>{kPreparing});
    EXPECT_FALSE(checkpointed);
}

}  // namespace
}  // namespace tovrin
