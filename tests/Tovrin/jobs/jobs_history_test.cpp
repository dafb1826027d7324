/*
 * Checks how the jobs history is decoded, encoded, repaired at launch and saved. A typical test
 * writes JSON to m_history, then calls loadHistory or builds a center, and compares the records
 * with what the fixture collected: m_reports for reported failures and m_saves for the result of
 * each write. The callbacks that fill both come from environment(), so a center built by hand has
 * to be given it too. Files on disk are checked as well, because isolation and clean-up move or
 * delete them. The last two tests save on another thread, so they read the collected results after
 * that thread's work has finished.
 */
#include "jobs_test_support.h"

#include "tests/support/bounded_child.h"
#include "tests/support/wait_deadline.h"

#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tovrin {
namespace {

using testing::at;
using testing::readText;
using testing::writeText;

// A settled record that decodes and that a launch has no reason to change. Tests edit a copy to
// break or vary one thing at a time. The id is fixed, so a test that needs distinct jobs has to
// replace it.
Json validRecord() {
    return Json{{"id", "1B4E28BA-2FA1-4D2F-883F-0016D3CCA427"},
                {"kind", "transcription"},
                {"title", "Transcribe"},
                {"startedAt", 100.5},
                {"state", "succeeded"},
                {"endedAt", 200},
                {"outputs", Json::array({{{"url", "file:///media/out/a%20b.srt"}}})},
                {"capabilities",
                 {{"canCancel", false}, {"canPause", false}, {"canResume", false}, {"canRetry", false},
                  {"canRevealOutput", true}}}};
}

class JobsHistory : public testing::JobsFixture {};

// One bad record makes the whole file unreadable. Each case saves a good record followed by the
// edited one, so a decoder that merely skipped bad records would return 1 and fail the test, which
// accepts 2 or 0.
TEST_F(JobsHistory, DecodingIsAllOrNothing) {
    using Edit = std::function<void(Json&)>;
    // The cases draw the line between tolerated and rejected input: unknown keys and null
    // optionals are accepted, while missing required keys, wrong JSON types and unknown kinds or
    // states are not. No value is converted to fit, so 0 is not false and "0.5" is not a number.
    const struct {
        const char* name;
        Edit edit;
        bool readable;
    } cases[] = {
        {"valid", [](Json&) {}, true},
        {"unknown keys ignored", [](Json& j) { j["colour"] = "blue"; }, true},
        {"lower-case UUID", [](Json& j) { j["id"] = "1b4e28ba-2fa1-4d2f-883f-0016d3cca427"; }, true},
        {"null optionals", [](Json& j) { j["magnitude"] = nullptr; j["endedAt"] = nullptr; j["failure"] = nullptr; },
         true},
        {"integer date", [](Json& j) { j["startedAt"] = 100; }, true},
        {"missing outputs", [](Json& j) { j.erase("outputs"); }, false},
        {"missing capabilities", [](Json& j) { j.erase("capabilities"); }, false},
        {"missing title", [](Json& j) { j.erase("title"); }, false},
        {"null title", [](Json& j) { j["title"] = nullptr; }, false},
        {"unknown state", [](Json& j) { j["state"] = "done"; }, false},
        {"state in other case", [](Json& j) { j["state"] = "Succeeded"; }, false},
        {"unknown kind", [](Json& j) { j["kind"] = "export"; }, false},
        {"UUID with braces", [](Json& j) { j["id"] = "{1B4E28BA-2FA1-4D2F-883F-0016D3CCA427}"; }, false},
        {"UUID without dashes", [](Json& j) { j["id"] = "1B4E28BA2FA14D2F883F0016D3CCA427"; }, false},
        {"date as text", [](Json& j) { j["startedAt"] = "2026-01-01T00:00:00Z"; }, false},
        {"progress as text", [](Json& j) { j["progress"] = "0.5"; }, false},
        {"relative URL", [](Json& j) { j["outputs"][0]["url"] = "out/a.srt"; }, false},
        {"output without url", [](Json& j) { j["outputs"][0] = Json::object(); }, false},
        {"capability missing", [](Json& j) { j["capabilities"].erase("canRetry"); }, false},
        {"capability as number", [](Json& j) { j["capabilities"]["canCancel"] = 0; }, false},
        {"fractional total", [](Json& j) { j["transcriptionOutcomeTotalCount"] = 1.5; }, false},
        {"partial path not text", [](Json& j) { j["partialOutputPaths"] = Json::array({1}); }, false},
        {"outcome with unknown state",
         [](Json& j) {
             // The rest of this outcome is well formed, so its state is what makes it fail. An
             // outcome's unknown state counts against the file just as a job's does.
             j["transcriptionOutcomes"] = Json::array(
                 {{{"id", "1B4E28BA-2FA1-4D2F-883F-0016D3CCA427"}, {"displayName", "a"}, {"state", "done"}}});
         },
         false},
        // A newer build's: what the context is for can be done without.
        {"failure with a stage of a newer build",
         [](Json& j) {
             // The stage is text, but not a known one. It is dropped and the record is kept,
             // unlike an unknown job state, which cannot be dropped because the record depends on
             // it.
             j["failure"] = {{"code", "TVR-JOB-0002"},          {"operation", "jobs.history"},
                             {"severity", "warning"},           {"settlement", "failed"},
                             {"diagnosticContext", {{"stage", "later"}}},
                             {"correlationID", "1B4E28BA-2FA1-4D2F-883F-0016D3CCA427"}};
         },
         true},
        {"failure context with keys of a newer build",
         [](Json& j) {
             // Unknown keys are ignored at each level, whatever their type: a number and a nested
             // object inside the context, and a string beside it.
             j["failure"] = {{"code", "TVR-JOB-0002"},          {"operation", "jobs.history"},
                             {"severity", "warning"},           {"settlement", "failed"},
                             {"diagnosticContext", {{"retryAfterSeconds", 3}, {"quota", {{"bytes", 1}}}}},
                             {"correlationID", "1B4E28BA-2FA1-4D2F-883F-0016D3CCA427"},
                             {"retryToken", "x"}};
             // An unknown capability is ignored too, whereas a missing canRetry makes the file
             // unreadable in the case above.
             j["capabilities"]["canShare"] = true;
         },
         true},
        {"failure with a stage that is not text",
         [](Json& j) {
             // The tolerance for stages covers unknown text and not a wrong type: "later" is
             // accepted, 4 is not.
             j["failure"] = {{"code", "TVR-JOB-0002"},          {"operation", "jobs.history"},
                             {"severity", "warning"},           {"settlement", "failed"},
                             {"diagnosticContext", {{"stage", 4}}},
                             {"correlationID", "1B4E28BA-2FA1-4D2F-883F-0016D3CCA427"}};
         },
         false},
        {"failure without context",
         [](Json& j) {
             // The context itself is required. Leaving it out is an error even though single
             // entries inside it can be unknown.
             j["failure"] = {{"code", "TVR-JOB-0002"},
                             {"operation", "jobs.history"},
                             {"severity", "warning"},
                             {"settlement", "failed"},
                             {"correlationID", "1B4E28BA-2FA1-4D2F-883F-0016D3CCA427"}};
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json record = validRecord();
        c.edit(record);
        // Clears the file that an earlier unreadable case set aside, together with its folder, so
        // each case starts with the history file alone.
        std::filesystem::remove_all(m_history.parent_path());
        writeText(m_history, json::encodeCompact(Json::array({validRecord(), record})));
        m_reports.clear();
        const auto records = BackgroundActivityCenter::loadHistory(m_history, environment());
        // The two records share an id unless the case edits it, so the 2 also shows that loading
        // does not merge or drop duplicates.
        EXPECT_EQ(records.size(), c.readable ? 2u : 0u);
        EXPECT_EQ(m_reports.size(), c.readable ? 0u : 1u);
        // An unreadable file has been moved away by now, while a readable one stays in place.
        EXPECT_EQ(std::filesystem::exists(m_history), c.readable);
    }
}

// Reads a failure whose stage is unknown next to context entries that are known, to show that the
// loss stays limited to the stage.
TEST_F(JobsHistory, ANewerBuildsStageKeepsEveryJobAndTheRestOfItsFailure) {
    Json failed = validRecord();
    failed["id"] = "2B4E28BA-2FA1-4D2F-883F-0016D3CCA427";
    failed["state"] = "failed";
    failed["failure"] = {{"code", "TVR-IDX-0004"},
                         {"operation", "index.embedding"},
                         {"severity", "warning"},
                         {"settlement", "failed"},
                         {"recovery", "retry"},
                         {"diagnosticContext", {{"stage", "upload"}, {"nativeErrorDomain", "POSIX"}, {"attemptCount", 2}}},
                         {"correlationID", "1B4E28BA-2FA1-4D2F-883F-0016D3CCA427"}};
    writeText(m_history, Json::array({validRecord(), failed}).dump());
    const auto records = BackgroundActivityCenter::loadHistory(m_history, environment());
    // Dropping a stage is not worth a warning to the user, so nothing is reported.
    EXPECT_TRUE(m_reports.empty());
    ASSERT_EQ(records.size(), 2u);
    ASSERT_TRUE(records[1].failure.has_value());
    const auto& context = records[1].failure->diagnosticContext;
    // The text "upload" reads as no stage at all. The error domain and the attempt count beside it
    // survive.
    EXPECT_EQ(context.stage(), std::nullopt);
    EXPECT_EQ(context.nativeErrorDomain(), "POSIX");
    EXPECT_EQ(context.attemptCount(), 2);
    EXPECT_EQ(records[1].failure->code, TovrinErrorCode::embeddingFailed);
    EXPECT_EQ(records[1].failure->recovery, TovrinRecoveryAction::retry);
    EXPECT_TRUE(std::filesystem::exists(m_history));
}

// canSkipCurrent and canRunNow have three states: true, false and absent. A stored false has to
// stay false, while a stored null becomes absent.
TEST_F(JobsHistory, OptionalCapabilitiesAndNullsReadAsAbsent) {
    Json record = validRecord();
    record["capabilities"]["canSkipCurrent"] = false;
    record["capabilities"]["canRunNow"] = nullptr;
    record["recoverySuggestion"] = nullptr;
    writeText(m_history, Json::array({record}).dump());
    const auto records = BackgroundActivityCenter::loadHistory(m_history, environment());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].capabilities.canRunNow, std::nullopt);
    EXPECT_EQ(records[0].capabilities.canSkipCurrent, false);
    EXPECT_EQ(records[0].recoverySuggestion, std::nullopt);
    EXPECT_EQ(records[0].startedAt, at(100.5));
    // The id of an output is its decoded local path, so the %20 in the stored URL comes back as a
    // space.
    EXPECT_EQ(records[0].outputs[0].id(), "/media/out/a b.srt");
}

TEST_F(JobsHistory, RoundTripAndEncodings) {
    BackgroundActivityRecord full;
    // Given in lower case on purpose: the encoded id is expected in upper case further down.
    full.id = *Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    full.kind = BackgroundActivityKind::transcription;
    full.title = "Transcribe “Clips”";
    full.magnitude = "One-time transcription";
    full.startedAt = at(123.25);
    full.state = BackgroundActivityState::failed;
    full.phase = "Writing…";
    full.progress = 0.1 + 0.2;  // a value that needs round-trip precision
    full.endedAt = at(456.125);
    full.message = "Failed.\n\nCode: TVR-JOB-0002";
    full.recoverySuggestion = "Try again.";
    full.failure = BackgroundActivityFailure{TovrinErrorCode::historyWriteFailed,
                                             TovrinOperationID::jobsHistory,
                                             TovrinFailureSeverity::warning,
                                             TovrinFailureSettlement::failed,
                                             TovrinRecoveryAction::reportProblem,
                                             TovrinDiagnosticContext::fromStored({.nativeErrorCode = 28}),
                                             Uuid::random()};
    full.outputs = {BackgroundActivityOutput::fromPath("/media/a b/ü.srt")};
    full.capabilities.canRetry = true;
    full.capabilities.canRunNow = false;
    // Between them the two outcomes set and leave out each optional field, so both forms go
    // through the encoder and the decoder.
    full.transcriptionOutcomes = {{Uuid::random(), "ü.mov", QUrl::fromLocalFile("/media/ü.mov"), 12.5, std::nullopt,
                                   TranscriptionItemOutcomeState::skipped, "Already done"},
                                  {Uuid::random(), "b.mov", std::nullopt, std::nullopt, 3.0,
                                   TranscriptionItemOutcomeState::failed, std::nullopt}};
    full.transcriptionOutcomeTotalCount = 240;
    full.partialOutputPaths = {"/media/.tovrin-partial-X.srt"};

    BackgroundActivityRecord bare;
    bare.id = Uuid::random();
    bare.kind = BackgroundActivityKind::clipExport;
    bare.title = "";
    // A start before the reference date is stored as a negative number, which has to survive the
    // round trip as well.
    bare.startedAt = at(-5);
    bare.state = BackgroundActivityState::running;

    const Json encoded = encodeBackgroundActivityRecords({full, bare});
    // Goes through text and back, not just through the Json value, so number formatting is tested
    // too. 0.1 + 0.2 is 0.30000000000000004 as a double; if it were printed as 0.3, the records
    // would no longer compare equal.
    EXPECT_EQ(decodeBackgroundActivityRecords(json::parse(json::encodeCompact(encoded))),
              (std::vector<BackgroundActivityRecord>{full, bare}));

    const Json& f = encoded[0];
    EXPECT_EQ(f["id"], "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    EXPECT_EQ(f["startedAt"], 123.25);
    // Paths are stored as percent-encoded file URLs: the space becomes %20 and ü becomes its two
    // UTF-8 bytes, %C3%BC.
    EXPECT_EQ(f["outputs"][0]["url"], "file:///media/a%20b/%C3%BC.srt");
    EXPECT_EQ(f["transcriptionOutcomes"][0]["mediaURL"], "file:///media/%C3%BC.mov");
    // An absent optional is left out of the JSON, not written as null, although the decoder
    // accepts both.
    EXPECT_FALSE(f["transcriptionOutcomes"][1].contains("mediaURL"));
    EXPECT_EQ(f["capabilities"]["canRunNow"], false);
    EXPECT_FALSE(f["capabilities"].contains("canSkipCurrent"));
    // Only the context entry that was set is written, so the object has one key.
    EXPECT_EQ(f["failure"]["diagnosticContext"], (Json{{"nativeErrorCode", 28}}));

    const Json& b = encoded[1];
    for (const char* key : {"magnitude", "phase", "progress", "endedAt", "message", "recoverySuggestion", "failure",
                            "transcriptionOutcomes", "transcriptionOutcomeTotalCount", "partialOutputPaths"})
        EXPECT_FALSE(b.contains(key)) << key;
    // outputs is written even when it is empty, because the decoder treats a missing outputs key
    // as unreadable.
    EXPECT_EQ(b["outputs"], Json::array());
    // The five plain capabilities are written even when false, since the decoder needs them. The
    // two optional ones are left out while unset.
    EXPECT_EQ(b["capabilities"], (Json{{"canCancel", false},
                                       {"canPause", false},
                                       {"canResume", false},
                                       {"canRetry", false},
                                       {"canRevealOutput", false}}));
}

// A history that does not exist yet, has no location or holds an empty array is a normal start: no
// report, no isolation and no save.
TEST_F(JobsHistory, MissingFileAndEmptyArray) {
    EXPECT_TRUE(BackgroundActivityCenter::loadHistory(m_history, environment()).empty());
    EXPECT_TRUE(BackgroundActivityCenter::loadHistory(std::nullopt, environment()).empty());
    {
        // The center is built and destroyed inside this block, so the check after it also covers a
        // write made on destruction.
        auto center = makeCenter();
        EXPECT_TRUE(center->records().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(m_history));
    writeText(m_history, "[]");
    EXPECT_TRUE(BackgroundActivityCenter::loadHistory(m_history, environment()).empty());
    EXPECT_TRUE(m_reports.empty());
    EXPECT_TRUE(m_saves.empty());
}

TEST_F(JobsHistory, UnreadableFileIsIsolatedAndReported) {
    // The text parses, but its id is a number and the other keys are missing, so it fails in
    // decoding.
    writeText(m_history, "[{\"id\": 1}]");
    auto center = makeCenter();
    EXPECT_TRUE(center->records().empty());
    const auto isolated = m_history.parent_path() / "jobs-history.corrupt-1765000000.json";
    // The file is moved with its bytes unchanged, so the old content can still be recovered by
    // hand.
    EXPECT_EQ(readText(isolated), "[{\"id\": 1}]");
    EXPECT_FALSE(std::filesystem::exists(m_history));
    ASSERT_EQ(m_reports.size(), 1u);
    const auto& failure = m_reports[0];
    EXPECT_STREQ(rawValue(failure.code), "TVR-JOB-0001");
    EXPECT_EQ(failure.operation, TovrinOperationID::jobsHistory);
    EXPECT_EQ(failure.severity, TovrinFailureSeverity::warning);
    EXPECT_EQ(failure.settlement, TovrinFailureSettlement::failed);
    EXPECT_EQ(failure.recovery, std::nullopt);
    EXPECT_EQ(failure.presentation.title, "Jobs History Reset");
    EXPECT_EQ(failure.presentation.message, "Unreadable Jobs history was isolated and a new history was started.");
    EXPECT_EQ(failure.presentation.recoverySuggestion, std::nullopt);
    // The stage tells a failure while reading at launch from one while writing, which carries
    // persist.
    EXPECT_EQ(failure.diagnosticContext.stage(), TovrinDiagnosticStage::restore);
    EXPECT_TRUE(m_saves.empty());  // the next save creates a new file
}

// The plain isolated name and the one ending in -2 are taken, so this file has to go to -3.
// Overwriting either would destroy the one copy of an earlier history.
TEST_F(JobsHistory, IsolationNeverReplacesAnEarlierIsolatedFile) {
    const auto folder = m_history.parent_path();
    writeText(folder / "jobs-history.corrupt-1765000000.json", "earlier");
    writeText(folder / "jobs-history.corrupt-1765000000-2.json", "earlier 2");
    writeText(m_history, "not json");
    auto center = makeCenter();
    EXPECT_EQ(readText(folder / "jobs-history.corrupt-1765000000.json"), "earlier");
    EXPECT_EQ(readText(folder / "jobs-history.corrupt-1765000000-2.json"), "earlier 2");
    EXPECT_EQ(readText(folder / "jobs-history.corrupt-1765000000-3.json"), "not json");
    EXPECT_EQ(m_reports.size(), 1u);

    // A second isolation in the same second takes the next free name.
    writeText(m_history, "{}");
    // The text {} is valid JSON but not an array, so it is set aside like text that does not
    // parse. With -3 now in use, it goes to -4.
    auto second = makeCenter();
    EXPECT_EQ(readText(folder / "jobs-history.corrupt-1765000000-4.json"), "{}");
    EXPECT_EQ(m_reports.size(), 2u);
}

// A folder in place of the file is not the history's to move: it stays where
// it is, the reset is reported, and every save reports that it failed while
// the jobs stay in memory.
TEST_F(JobsHistory, DirectoryInPlaceOfTheFileIsLeftWhereItIs) {
    // Creating the inner folder makes m_history itself a folder that is not empty, so the test can
    // also see that its content survived.
    std::filesystem::create_directories(m_history / "inside");
    auto center = makeCenter();
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_EQ(m_reports[0].presentation.title, "Jobs History Reset");
    EXPECT_TRUE(std::filesystem::is_directory(m_history / "inside"));
    EXPECT_FALSE(std::filesystem::exists(m_history.parent_path() / "jobs-history.corrupt-1765000000.json"));
    // Starting a job asks for a save, which fails here because a folder sits at the target path.
    // That adds the second report, after the one from construction.
    center->start(Uuid::random(), BackgroundActivityKind::rescan, "Rescan", std::nullopt, std::nullopt, at(1));
    EXPECT_EQ(m_saves, std::vector<bool>{false});
    ASSERT_EQ(m_reports.size(), 2u);
    EXPECT_EQ(m_reports[1].presentation.title, "Jobs History Not Saved");
    EXPECT_EQ(center->records().size(), 1u);
}

// A FIFO would block the construction (so a launch) for ever: it is set
// aside at once like unreadable bytes, and the next save writes a new file.
TEST_F(JobsHistory, FifoInPlaceOfTheFileIsSetAsideWithoutBlocking) {
    // mkfifo does not create parent folders, so this has to come first.
    std::filesystem::create_directories(m_history.parent_path());
    ASSERT_EQ(::mkfifo(m_history.c_str(), 0600), 0);
    // The time limit turns a blocked open into a test failure instead of a hang. The outcome comes
    // back as an exit code, so the conditions are folded into 0 or 1 inside the lambda.
    const auto code = test::exitCodeWithin([&] {
        auto center = makeCenter();
        return center->records().empty() && m_reports.size() == 1 &&
                       m_reports[0].presentation.title == "Jobs History Reset"
                   ? 0
                   : 1;
    });
    // An empty code means that the construction did not return in time, while 1 means that it
    // returned with the wrong result.
    ASSERT_EQ(code, 0) << (code ? "not reported as a reset" : "the construction blocked on the FIFO");
    struct stat aside{};
    // lstat looks at the directory entry without opening it, so the check itself cannot block on
    // the FIFO.
    ASSERT_EQ(::lstat((m_history.parent_path() / "jobs-history.corrupt-1765000000.json").c_str(), &aside), 0);
    EXPECT_TRUE(S_ISFIFO(aside.st_mode));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(m_history)));
    // The path is free now, so this center starts with an empty history, and its first save
    // creates a regular file.
    auto center = makeCenter();
    center->start(Uuid::random(), BackgroundActivityKind::rescan, "Rescan", std::nullopt, std::nullopt, at(1));
    EXPECT_EQ(m_saves, std::vector<bool>{true});
    EXPECT_EQ(savedJson().size(), 1u);
}

// Jobs that were running or paused at launch become interrupted, and the partial files they
// recorded are removed. Settled jobs keep their state and end date but lose the capabilities that
// needed the earlier run.
TEST_F(JobsHistory, RelaunchInterruptsUnfinishedJobsAndRemovesTheirPartialFiles) {
    const auto media = m_root / "media";
    // The recorded partial file has companions that share its name: a transcript with a suffix and
    // a "._" file with a prefix. A.mov, the B partial and keep.txt are there to show what has to
    // stay.
    for (const char* name : {".tovrin-partial-A.mov", ".tovrin-partial-A.mov.transcript.json", "._.tovrin-partial-A.mov",
                             "A.mov", ".tovrin-partial-B.mov", "keep.txt"})
        writeText(media / name, name);
    // A folder with content and a symbolic link also begin with the recorded name, so clean-up has
    // to handle more than regular files.
    std::filesystem::create_directories(media / ".tovrin-partial-A.mov.d" / "inner");
    std::filesystem::create_symlink(media / "keep.txt", media / ".tovrin-partial-A.mov.link");

    Json running = validRecord();
    running["id"] = Uuid::random().string();
    running["state"] = "running";
    running["phase"] = "Writing…";
    running["progress"] = 0.4;
    running.erase("endedAt");
    running["outputs"] = Json::array();
    running["capabilities"]["canCancel"] = true;
    running["capabilities"]["canRunNow"] = true;
    // A.mov is recorded as well, but its name lacks the partial prefix. A finished file must
    // survive even when the history lists it.
    running["partialOutputPaths"] = Json::array({(media / ".tovrin-partial-A.mov").string(), (media / "A.mov").string()});
    // Copied after the fields of the running job were set, so the two differ in id, state and
    // partial paths alone. This one recorded none, which clean-up has to accept.
    Json paused = running;
    paused["id"] = Uuid::random().string();
    paused["state"] = "paused";
    paused.erase("partialOutputPaths");
    Json succeeded = validRecord();
    succeeded["outputs"].push_back({{"url", "file:///media/out/b.srt"}});
    succeeded["capabilities"]["canRetry"] = true;
    succeeded["capabilities"]["canSkipCurrent"] = true;
    Json failed = validRecord();
    failed["id"] = Uuid::random().string();
    failed["state"] = "failed";
    // canRevealOutput is still true from validRecord, but there is nothing left to reveal, so the
    // launch is expected to clear it.
    failed["outputs"] = Json::array();
    failed["capabilities"]["canRetry"] = true;
    writeText(m_history, Json::array({running, paused, succeeded, failed}).dump());

    // The launch date of 9000 becomes the end date of the interrupted jobs, as the time at which
    // they really stopped is not known.
    auto center = makeCenter(50, 2.0, at(9000));
    ASSERT_EQ(center->records().size(), 4u);
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        const auto& r = center->records()[i];
        EXPECT_EQ(r.state, BackgroundActivityState::interrupted);
        EXPECT_EQ(r.endedAt, at(9000));
        EXPECT_EQ(r.phase, std::nullopt);
        EXPECT_EQ(r.progress, std::nullopt);
        EXPECT_EQ(r.partialOutputPaths, std::nullopt);
        EXPECT_EQ(r.message, "Tovrin closed before this job finished. Start the operation again if it is still needed.");
        EXPECT_EQ(r.recoverySuggestion, "Review the affected files, then start the operation again.");
        // Equality with a default value also requires the two optional capabilities to be unset,
        // so the stored canRunNow has to be gone and not merely false.
        EXPECT_EQ(r.capabilities, BackgroundActivityCapabilities{});
        EXPECT_EQ(r.title, "Transcribe");
        EXPECT_EQ(r.startedAt, at(100.5));
    }
    // Revealing a finished output needs nothing from the earlier run, so it survives. Retry and
    // skip were set in the file and are dropped.
    BackgroundActivityCapabilities revealOnly;
    revealOnly.canRevealOutput = true;
    EXPECT_EQ(center->records()[2].capabilities, revealOnly);
    EXPECT_EQ(center->records()[2].state, BackgroundActivityState::succeeded);
    EXPECT_EQ(center->records()[2].endedAt, at(200));
    EXPECT_EQ(center->records()[3].capabilities, BackgroundActivityCapabilities{});
    EXPECT_EQ(center->records()[3].state, BackgroundActivityState::failed);

    // A set, because directory_iterator returns entries in no particular order.
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(media)) left.insert(entry.path().filename().string());
    // The B partial has the right prefix but no job recorded it, so it may belong to something
    // else and stays.
    EXPECT_EQ(left, (std::set<std::string>{"A.mov", ".tovrin-partial-B.mov", "keep.txt"}));
    EXPECT_EQ(readText(media / "keep.txt"), "keep.txt");  // the link was removed, not followed

    // All changes made at launch go to disk in one write, not one per job.
    EXPECT_EQ(m_saves, std::vector<bool>{true});
    const Json saved = savedJson();
    EXPECT_EQ(saved[0]["state"], "interrupted");
    EXPECT_EQ(saved[0]["endedAt"], 9000);
    EXPECT_FALSE(saved[0].contains("partialOutputPaths"));
    EXPECT_FALSE(saved[0]["capabilities"].contains("canRunNow"));
}

// A rewrite that adds chapters works in a hidden folder beside the file; a
// crash leaves it with its partial file, and only a folder of that exact
// name that the job recorded goes.
TEST_F(JobsHistory, RelaunchRemovesTheChapterFolderTheJobRecorded) {
    const auto media = m_root / "media";
    // The id in this name is in upper case. The next name is the same id in lower case, which does
    // not count as an exact match.
    const std::string ours = ".tovrin-chapters-2F1C8E4A-9B3D-4C2E-8F7A-1D6B5E4C3A21";
    const std::string lowerCase = ".tovrin-chapters-2f1c8e4a-9b3d-4c2e-8f7a-1d6b5e4c3a21";
    const std::string notRecorded = ".tovrin-chapters-7D0B2C9E-4A1F-4E8B-9C3D-2B5A6F7E8D90";
    // Each folder gets a file inside, so removing the right one means removing its content too.
    for (const std::string& folder : {ours, lowerCase, notRecorded, std::string(".tovrin-chapters-x")})
        writeText(media / folder / "chapters.m4a", "half a file");
    writeText(media / "Merged.m4a", "the file being rewritten");

    Json running = validRecord();
    running["id"] = Uuid::random().string();
    running["state"] = "running";
    running.erase("endedAt");
    running["outputs"] = Json::array();
    // Four paths are recorded and one may go. The lower-case folder, the one ending in -x and the
    // merged file are recorded too, but their names do not have the required form.
    running["partialOutputPaths"] = Json::array({(media / ours).string(), (media / lowerCase).string(),
                                                 (media / ".tovrin-chapters-x").string(), (media / "Merged.m4a").string()});
    writeText(m_history, Json::array({running}).dump());

    auto center = makeCenter(50, 2.0, at(9000));
    ASSERT_EQ(center->records().size(), 1u);
    EXPECT_EQ(center->records()[0].state, BackgroundActivityState::interrupted);
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(media)) left.insert(entry.path().filename().string());
    // The folder that was not recorded also stays, although its name does have the required form:
    // both the record and the name have to match.
    EXPECT_EQ(left, (std::set<std::string>{lowerCase, notRecorded, ".tovrin-chapters-x", "Merged.m4a"}));
    EXPECT_EQ(readText(media / "Merged.m4a"), "the file being rewritten");
}

TEST_F(JobsHistory, SettledOnlyHistoryIsNotRewritten) {
    // Indented by 4, while saves are compact, so a needless rewrite would change the text even if
    // the records stayed the same.
    const std::string text = Json::array({validRecord()}).dump(4);
    writeText(m_history, text);
    auto center = makeCenter();
    EXPECT_EQ(center->records().size(), 1u);
    EXPECT_TRUE(m_saves.empty());
    EXPECT_EQ(readText(m_history), text);
}

TEST_F(JobsHistory, PartialRemovalSkipsNamesWithoutThePrefix) {
    const auto media = m_root / "media";
    for (const char* name : {"clip.mov", "clip.mov.transcript.json", "._clip.mov", ".tovrin-partial"})
        writeText(media / name, name);
    // The second path has the prefix without its final dash, so it does not count. The third has a
    // proper name in a folder that does not exist, which must pass without an error.
    BackgroundActivityCenter::removePartialOutputs({(media / "clip.mov").string(), (media / ".tovrin-partial").string(),
                                                    (m_root / "missing" / ".tovrin-partial-Z").string()});
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(media)) ++count;
    EXPECT_EQ(count, 4u);
}

TEST_F(JobsHistory, UnwritableSupportFolderReportsEverySaveAndKeepsTheJobs) {
    std::filesystem::remove_all(m_history.parent_path());
    // A regular file where a folder is needed makes every write fail, whatever the rights of the
    // user running the tests.
    writeText(m_root / "blocker", "a file where a folder should be");
    m_history = m_root / "blocker" / "jobs-history.json";
    auto center = makeCenter();
    const Uuid a = Uuid::random();
    center->start(a, BackgroundActivityKind::rescan, "Rescan", std::nullopt, std::nullopt, at(1));
    center->finish(a, BackgroundActivityState::succeeded, "Done", std::nullopt, std::nullopt, {}, at(2));
    // Starting and finishing each ask for a save. The first failure does not stop the second
    // attempt.
    EXPECT_EQ(m_saves, (std::vector<bool>{false, false}));
    ASSERT_EQ(m_reports.size(), 2u);
    for (const auto& failure : m_reports) {
        EXPECT_STREQ(rawValue(failure.code), "TVR-JOB-0002");
        EXPECT_EQ(failure.presentation.title, "Jobs History Not Saved");
        EXPECT_EQ(failure.presentation.message, "Recent Jobs history could not be saved.");
        EXPECT_EQ(failure.recovery, TovrinRecoveryAction::reportProblem);
        EXPECT_EQ(failure.severity, TovrinFailureSeverity::warning);
        EXPECT_EQ(failure.diagnosticContext.stage(), TovrinDiagnosticStage::persist);
        // The domain is kept with the failure because a native error code has no meaning without
        // it.
        EXPECT_EQ(failure.diagnosticContext.nativeErrorDomain(), "POSIX");
    }
    // Each report gets its own id, so two otherwise equal failures can be told apart.
    EXPECT_NE(m_reports[0].correlationID, m_reports[1].correlationID);
    ASSERT_EQ(center->records().size(), 1u);
    EXPECT_EQ(center->records()[0].state, BackgroundActivityState::succeeded);
}

TEST_F(JobsHistory, SaveCreatesMissingFoldersAndWritesAtomically) {
    // None of the three folders exists yet, so the first save has to create the whole chain.
    m_history = m_root / "a" / "b" / "c" / "jobs-history.json";
    auto center = makeCenter();
    center->start(Uuid::random(), BackgroundActivityKind::rescan, "Rescan", std::nullopt, std::nullopt, at(1));
    // Reading the file back proves that the write finished, which has to be known before the
    // folder is searched for leftovers.
    ASSERT_EQ(savedJson().size(), 1u);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_history.parent_path())) ++entries;
    EXPECT_EQ(entries, 1u);  // no temporary file left beside it
    EXPECT_EQ(readText(m_history).find('\n'), std::string::npos);  // compact
}

// Without a location the center works in memory alone. The environment is still supplied, so an
// attempted save or a report would show up in the lists.
TEST_F(JobsHistory, NoLocationReadsAndWritesNothing) {
    BackgroundActivityCenter center(std::nullopt, 50, at(0), [] { return at(0); }, 0, environment());
    center.start(Uuid::random(), BackgroundActivityKind::rescan, "Rescan", std::nullopt, std::nullopt, at(1));
    EXPECT_EQ(center.records().size(), 1u);
    EXPECT_TRUE(m_saves.empty());
    EXPECT_TRUE(m_reports.empty());
}

// Off the main thread: the saves asked for while one write is under way
// become one write of the newest records, on the writer's thread.
TEST_F(JobsHistory, SavesOffTheMainThreadCoalesceIntoTheNewestRecords) {
    // The callback below holds references to these locals, so they are declared before the center
    // and outlive it, even when an assertion ends the test early.
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    int writes = 0;
    std::vector<std::thread::id> writers;
    auto env = environment();
    env.saveOffMainThread = true;
    // Runs on the writer's thread after each write. It records the result, wakes the test and then
    // waits for release. The wait gives up the mutex meanwhile, so the test can look at the
    // counters, and it has a time limit, so a failed test cannot hang. Once release is true, later
    // writes pass straight through.
    env.didSave = [&](bool written) {
        std::unique_lock lock(mutex);
        m_saves.push_back(written);
        writers.push_back(std::this_thread::get_id());
        ++writes;
        changed.notify_all();
        // The first write holds the writer until every later save was asked for.
        changed.wait_for(lock, test::eventWait(), [&] { return release; });
    };
    auto center = std::make_unique<BackgroundActivityCenter>(m_history, 50, at(5000), [this] { return m_progressNow; },
                                                             2.0, env);
    center->start(Uuid::random(), BackgroundActivityKind::rescan, "Rescan 0", std::nullopt, std::nullopt, at(1));
    {
        std::unique_lock lock(mutex);
        // The first write has to be under way before more jobs start. Otherwise their saves could
        // join it, and the number of writes would depend on timing.
        ASSERT_TRUE(changed.wait_for(lock, test::eventWait(), [&] { return writes == 1; }));
    }
    // Twenty more saves are asked for while the writer is held, so they have to merge into one.
    for (int i = 1; i <= 20; ++i)
        center->start(Uuid::random(), BackgroundActivityKind::rescan, "Rescan " + std::to_string(i), std::nullopt,
                      std::nullopt, at(1 + i));
    {
        // release is changed under the mutex, so the writer cannot miss the change between testing
        // it and going to sleep.
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    // Waits for the pending write, so the lists can be read below without the lock.
    center->flushHistory();
    // Twenty-one requests lead to two writes: one for the first job and one for the twenty that
    // came after it.
    EXPECT_EQ(m_saves, (std::vector<bool>{true, true}));
    ASSERT_EQ(writers.size(), 2u);
    EXPECT_NE(writers[0], std::this_thread::get_id());
    EXPECT_EQ(savedJson(), encodeBackgroundActivityRecords(center->records()));
    // The second write holds all 21 jobs, because it takes the records as they are when it runs
    // and not as they were at each request.
    EXPECT_EQ(savedJson().size(), 21u);
}

// Destroying the center has to wait for its pending write. Both a folder that can be created and
// one that cannot are tried, so that neither the newest records nor a late failure is lost.
TEST_F(JobsHistory, SavesOffTheMainThreadReportFailuresAndFinishBeforeTheCentreGoes) {
    struct Case {
        const char* name;
        bool writable;
    };
    for (const Case c : {Case{"writable", true}, Case{"a file where the folder should be", false}}) {
        m_saves.clear();
        m_reports.clear();
        // The second case puts the history below the blocker file, which is written on the next
        // line, before the center exists.
        m_history = c.writable ? m_root / c.name / "jobs-history.json" : m_root / "blocker" / "jobs-history.json";
        if (!c.writable) writeText(m_root / "blocker", "x");
        auto env = environment();
        env.saveOffMainThread = true;
        // Kept outside the block, because the records have to be compared after the center is
        // gone.
        std::vector<BackgroundActivityRecord> last;
        {
            // The block ends the center's life without flushHistory, so its destructor is what has
            // to finish the save.
            BackgroundActivityCenter center(m_history, 50, at(5000), [this] { return m_progressNow; }, 2.0, env);
            const Uuid a = Uuid::random();
            center.start(a, BackgroundActivityKind::rescan, "Rescan", std::nullopt, std::nullopt, at(1));
            center.finish(a, BackgroundActivityState::succeeded, "Done", std::nullopt, std::nullopt, {}, at(2));
            last = center.records();
        }
        // The number of saves is not fixed: the finish may join the save of the start or get its
        // own. So the test asks for at least one and looks at the last.
        ASSERT_FALSE(m_saves.empty()) << c.name;
        EXPECT_EQ(m_saves.back(), c.writable) << c.name;
        // Each failed write gives one report, however many writes there were, and a successful
        // write gives none.
        EXPECT_EQ(m_reports.size(), c.writable ? 0u : m_saves.size()) << c.name;
        if (c.writable) {
            // The file has to hold the finished job. A save of the start alone would still show it
            // as running.
            EXPECT_EQ(savedJson(), encodeBackgroundActivityRecords(last)) << c.name;
        }
    }
}

}  // namespace
}  // namespace tovrin
