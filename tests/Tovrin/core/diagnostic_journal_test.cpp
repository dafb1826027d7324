/*
 * Exercises the journal of diagnostic events against real files in a temporary folder. Failures go
 * in through record, directly or through a router. The journal merges them with what it loaded or
 * was seeded with, prunes by age, count and encoded size, and writes one compact JSON document.
 * Tests then compare the snapshot in memory with the bytes on disk. Times are passed in explicitly
 * in nearly all tests, so age limits can be checked to the millisecond. Load and write failures
 * are followed separately, because a later good write ends the second but not the first.
 */
#include "Tovrin/core/core.h"

#include "core_test_support.h"
#include "tests/support/bounded_child.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

SystemTime at(double secondsSince2001) { return json::fromSecondsSince2001(secondsSince2001); }

constexpr double kDay = 86'400;
// The half second is exact in binary, so it appears in the file as 800000000.5 and shows that
// fractions of a second are kept.
constexpr double kNow = 800'000'000.5;

// Severity and recovery are not passed in, so they follow from the code: the default one is
// journaled as an error with retry. The notices test passes other codes to get failures that the
// journal skips.
TovrinFailure sampleFailure(TovrinErrorCode code = TovrinErrorCode::renameFailed) {
    return TovrinFailure(code, TovrinOperationID::fileRename,
                         {"Rename Failed", "The item could not be renamed.", "Try again."},
                         TovrinDiagnosticContext({.nativeErrorDomain = "POSIX", .nativeErrorCode = 13,
                                                  .stage = TovrinDiagnosticStage::persist, .itemCount = 2,
                                                  .attemptCount = 1, .resourceAvailable = true}));
}

// Builds an event directly, without a TovrinFailure, so a test can choose its time and id. It
// serves as a constructor seed or, through documentOf, as the content of an existing file.
DiagnosticEvent makeEvent(double seconds, Uuid id = Uuid::random()) {
    return DiagnosticEvent{.id = id, .recordedAt = at(seconds), .code = TovrinErrorCode::searchFailed,
                           .operation = TovrinOperationID::transcriptSearch, .severity = TovrinFailureSeverity::warning,
                           .settlement = TovrinFailureSettlement::failed, .recovery = TovrinRecoveryAction::retry,
                           .context = TovrinDiagnosticContext({.stage = TovrinDiagnosticStage::query}),
                           .correlationID = Uuid::random()};
}

using test::readAll;
using test::writeAll;

// The mask 07777 also keeps the setuid, setgid and sticky bits, so a comparison with 0700 fails if
// one of them is set.
unsigned modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Encodes in the same compact form as the journal, so results can be compared byte for byte. The
// events stay in the order given; for such a comparison they must already be in the journal's
// order.
std::string documentOf(const std::vector<DiagnosticEvent>& events) {
    Json list = Json::array();
    for (const auto& e : events) list.push_back(encodeDiagnosticEvent(e));
    return json::encodeCompact(Json{{"events", list}, {"schemaVersion", 1}});
}

// directory_iterator throws if the folder does not exist, so the folder must be there before this
// is called. The order of the result is unspecified; callers look at its size or at a single
// element.
std::vector<fs::path> corruptCopies(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("recent-issues.corrupt-")) out.push_back(entry.path());
    return out;
}

// The members are initialised in declaration order, and each path is built from the one before, so
// temp has to stay first. Neither the folder nor the file is created here; several tests depend on
// their absence.
class DiagnosticJournalTest : public ::testing::Test {
protected:
    test::TempFolder temp;
    fs::path folder = temp.path() / "Tovrin" / "Diagnostics";
    fs::path file = folder / "recent-issues.json";
};

}  // namespace

TEST_F(DiagnosticJournalTest, RecordWritesTheExactCompactDocumentWithItsModes) {
    // The argument is the application's folder; fileIn adds "Diagnostics/recent-issues.json" to
    // it, as the comparison with file shows.
    DiagnosticJournal journal(DiagnosticJournal::fileIn(temp.path() / "Tovrin"));
    EXPECT_EQ(journal.fileURL(), file);
    const auto failure = sampleFailure();
    // record returns the failure to store, if there was one, so an empty optional means success.
    EXPECT_FALSE(journal.record(failure, at(kNow)).has_value());

    const auto snapshot = journal.snapshot(at(kNow));
    ASSERT_EQ(snapshot.events.size(), 1u);
    const auto& event = snapshot.events[0];
    // The event gets an id of its own and carries the failure's correlation id, which is what
    // links the two.
    EXPECT_NE(event.id, failure.correlationID);
    EXPECT_EQ(event.correlationID, failure.correlationID);
    EXPECT_EQ(event.context, failure.diagnosticContext);

    // Keys are in alphabetical order at each level, and the two ids are spliced in because they
    // differ in each run. A change in key order, spacing or number format breaks this comparison
    // even if the JSON stays equivalent.
    const std::string expected =
        R"({"events":[{"code":"TVR-FIL-0003","context":{"attemptCount":1,"itemCount":2,"nativeErrorCode":13,)"
        R"("nativeErrorDomain":"POSIX","resourceAvailable":true,"stage":"persist"},"correlationID":")" +
        failure.correlationID.string() + R"(","id":")" + event.id.string() +
        R"(","operation":"filesystem.rename","recordedAt":800000000.5,"recovery":"retry","settlement":"failed",)"
        R"("severity":"error"}],"schemaVersion":1})";
    EXPECT_EQ(readAll(file), expected);
    EXPECT_EQ(journal.encodedDocument(), expected);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST_F(DiagnosticJournalTest, ExistingFolderAndFileModesAreTightened) {
    fs::create_directories(folder);
    // The modes start wider than the journal's own, so the checks below show that a write tightens
    // what already exists, not just what it creates.
    fs::permissions(folder, fs::perms(0755));
    writeAll(file, documentOf({}));
    fs::permissions(file, fs::perms(0644));
    DiagnosticJournal journal(file);
    ASSERT_FALSE(journal.record(sampleFailure(), at(kNow)).has_value());
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST_F(DiagnosticJournalTest, NoticesAreNeverJournaled) {
    DiagnosticJournal journal(file);
    EXPECT_FALSE(journal.record(sampleFailure(TovrinErrorCode::thumbnailFailed), at(kNow)).has_value());
    // A skipped notice returns no failure and does not even create the folder.
    EXPECT_FALSE(fs::exists(folder));

    ASSERT_FALSE(journal.record(sampleFailure(), at(kNow)).has_value());
    // With a document already on disk, the unchanged bytes show that the second notice was not
    // added there either.
    const auto before = readAll(file);
    EXPECT_FALSE(journal.record(sampleFailure(TovrinErrorCode::noAudioTrack), at(kNow + 1)).has_value());
    EXPECT_EQ(readAll(file), before);
    EXPECT_EQ(journal.snapshot(at(kNow)).events.size(), 1u);
}

TEST_F(DiagnosticJournalTest, SnapshotWithoutFileIsEmptyAndCreatesNothing) {
    DiagnosticJournal journal(file);
    const auto snapshot = journal.snapshot(at(kNow));
    EXPECT_TRUE(snapshot.events.empty());
    EXPECT_FALSE(snapshot.loadFailure || snapshot.writeFailure);
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(DiagnosticJournalTest, ReadsAnExistingFileWithOtherKeyOrderAndExtraKeys) {
    const auto kept = makeEvent(kNow - 10);
    // The changes cover what a reader must tolerate: an unknown key at the top, an unknown key in
    // an event, a missing optional recovery, and an indented layout in place of the compact one.
    Json document = json::parse(documentOf({kept}));
    document["extra"] = "ignored";
    document["events"][0]["unknownKey"] = 7;
    document["events"][0].erase("recovery");
    writeAll(file, document.dump(2));
    DiagnosticJournal journal(file);
    const auto snapshot = journal.snapshot(at(kNow));
    ASSERT_EQ(snapshot.events.size(), 1u);
    EXPECT_FALSE(snapshot.loadFailure.has_value());
    EXPECT_EQ(snapshot.events[0].id, kept.id);
    EXPECT_FALSE(snapshot.events[0].recovery.has_value());
}

TEST_F(DiagnosticJournalTest, AStageOfANewerBuildReadsAsNoStageAndTheFileStays) {
    const auto first = makeEvent(kNow - 10);
    const auto second = makeEvent(kNow - 5);
    Json document = json::parse(documentOf({first, second}));
    // An unknown stage name is read as no stage, while the rest of the event survives. A stage
    // that is not a string is a different case: the next test expects it to reject the whole file.
    document["events"][0]["context"]["stage"] = "upload";
    document["events"][0]["context"]["retryAfterSeconds"] = 30;
    writeAll(file, json::encodeCompact(document));
    DiagnosticJournal journal(file);
    const auto snapshot = journal.snapshot(at(kNow));
    EXPECT_FALSE(snapshot.loadFailure.has_value());
    ASSERT_EQ(snapshot.events.size(), 2u);
    EXPECT_EQ(snapshot.events[0].id, first.id);
    EXPECT_EQ(snapshot.events[0].context.stage(), std::nullopt);
    EXPECT_EQ(snapshot.events[1].context.stage(), TovrinDiagnosticStage::query);
    // The file was accepted, so it must not have been set aside; otherwise a newer build's history
    // would be lost to it.
    EXPECT_TRUE(corruptCopies(folder).empty());
}

TEST_F(DiagnosticJournalTest, UnreadableFilesAreKeptAsideAndReported) {
    const auto good = json::parse(documentOf({makeEvent(kNow - 1)}));
    // Applies one change to a fresh copy of a valid document, so each case fails for that one
    // defect and not for a leftover of the case before.
    auto with = [&](auto change) {
        Json j = good;
        change(j);
        return json::encodeCompact(j);
    };
    const std::pair<const char*, std::string> cases[] = {
        {"empty file", ""},
        {"not JSON", "{\"events\":["},
        {"an array", "[]"},
        {"schema version 2", with([](Json& j) { j["schemaVersion"] = 2; })},
        {"schema version missing", with([](Json& j) { j.erase("schemaVersion"); })},
        {"events missing", with([](Json& j) { j.erase("events"); })},
        {"unknown severity", with([](Json& j) { j["events"][0]["severity"] = "critical"; })},
        {"unknown code", with([](Json& j) { j["events"][0]["code"] = "TVR-APP-9999"; })},
        {"stage not a string", with([](Json& j) { j["events"][0]["context"]["stage"] = 3; })},
        {"missing id", with([](Json& j) { j["events"][0].erase("id"); })},
        {"missing context", with([](Json& j) { j["events"][0].erase("context"); })},
        {"date as text", with([](Json& j) { j["events"][0]["recordedAt"] = "yesterday"; })},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // Removes the copy set aside by the previous case, so that exactly one is expected below.
        fs::remove_all(folder);
        writeAll(file, bytes);
        DiagnosticJournal journal(file);
        // The journal sets the file aside while loading; the checks below need this snapshot to
        // have run first.
        const auto snapshot = journal.snapshot(at(kNow));
        EXPECT_TRUE(snapshot.events.empty());
        ASSERT_TRUE(snapshot.loadFailure.has_value());
        EXPECT_EQ(snapshot.loadFailure->code, TovrinErrorCode::journalLoadFailed);
        EXPECT_EQ(snapshot.loadFailure->operation, TovrinOperationID::diagnosticJournal);
        // These texts are shown to the user, so the test pins them along with the code and the
        // stage.
        EXPECT_EQ(snapshot.loadFailure->presentation.title, "Diagnostic History Unavailable");
        EXPECT_EQ(snapshot.loadFailure->presentation.message, "Tovrin could not access its local diagnostic history.");
        EXPECT_EQ(snapshot.loadFailure->diagnosticContext.stage(), TovrinDiagnosticStage::persist);
        EXPECT_EQ(snapshot.loadFailure->severity, TovrinFailureSeverity::warning);
        // No recovery is offered for a load failure.
        EXPECT_FALSE(snapshot.loadFailure->recovery.has_value());
        EXPECT_FALSE(fs::exists(file));

        const auto copies = corruptCopies(folder);
        ASSERT_EQ(copies.size(), 1u);
        const auto name_ = copies[0].filename().string();
        const auto uuidText = name_.substr(std::string("recent-issues.corrupt-").size(), 36);
        // The prefix has 22 characters, the UUID 36 and ".json" 5, so the whole name has 63.
        EXPECT_EQ(name_.size(), std::string("recent-issues.corrupt-").size() + 36 + 5);
        EXPECT_TRUE(name_.ends_with(".json"));
        ASSERT_TRUE(Uuid::parse(uuidText).has_value());
        // Parsing alone would accept either case; the round trip through lowercase shows that the
        // name is written in lower case.
        EXPECT_EQ(Uuid::parse(uuidText)->lowercase(), uuidText);
        // The original bytes are preserved for inspection, even for the empty file.
        EXPECT_EQ(readAll(copies[0]), bytes);
        EXPECT_EQ(modeOf(copies[0]), 0600u);

        // The next record starts a new file with only the new event; the load failure stays.
        ASSERT_FALSE(journal.record(sampleFailure(), at(kNow)).has_value());
        const auto after = journal.snapshot(at(kNow));
        EXPECT_EQ(after.events.size(), 1u);
        EXPECT_TRUE(after.loadFailure.has_value());
        EXPECT_FALSE(after.writeFailure.has_value());
        EXPECT_EQ(json::parse(readAll(file))["events"].size(), 1u);
    }
}

TEST_F(DiagnosticJournalTest, AgeLimitKeepsTheCutoffAndDropsAnythingOlder) {
    // Fourteen days are 1,209,600 seconds, so the cutoff is 798,790,400.5. An event at that very
    // time stays, and one a millisecond earlier goes.
    const double cutoff = kNow - 14 * kDay;
    const auto exact = makeEvent(cutoff);
    const auto future = makeEvent(kNow + kDay);
    auto older = makeEvent(cutoff);
    older.recordedAt -= std::chrono::milliseconds(1);
    // nullopt gives a journal that lives in memory, and the last argument seeds it. The seeds are
    // out of order on purpose: the snapshot has to sort them oldest first. A time in the future is
    // no reason to drop an event.
    DiagnosticJournal journal(std::nullopt, {}, nullptr, {older, future, exact});
    const auto events = journal.snapshot(at(kNow)).events;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, exact.id);
    EXPECT_EQ(events[1].id, future.id);
}

TEST_F(DiagnosticJournalTest, OldEventsInTheFileArePrunedOnLoadButTheFileWaitsForTheNextWrite) {
    const auto stale = makeEvent(kNow - 20 * kDay);
    const auto fresh = makeEvent(kNow - kDay);
    const auto original = documentOf({stale, fresh});
    writeAll(file, original);
    DiagnosticJournal journal(file);
    const auto snapshot = journal.snapshot(at(kNow));
    ASSERT_EQ(snapshot.events.size(), 1u);
    EXPECT_EQ(snapshot.events[0].id, fresh.id);
    // Pruning during the load changes the memory alone; the stale event stays on disk until
    // something is written.
    EXPECT_EQ(readAll(file), original);

    // A later snapshot whose own pruning drops events writes the file back.
    EXPECT_TRUE(journal.snapshot(at(kNow + 14 * kDay)).events.empty());
    // The fresh event was one day old at kNow, so 14 days later it is 15 days old and falls out.
    // The file is then rewritten with an empty list, not deleted.
    EXPECT_EQ(readAll(file), documentOf({}));
}

TEST_F(DiagnosticJournalTest, CountLimitDropsTheOldest) {
    std::vector<DiagnosticEvent> seeded;
    // The seeds run from kNow - 1000 to kNow - 1, one second apart. The event recorded at kNow is
    // therefore the newest and makes 1001, one over the limit, so seeded[0] has to go.
    for (int i = 0; i < 1000; ++i) seeded.push_back(makeEvent(kNow - 1000 + i));
    DiagnosticJournal journal(file, {}, nullptr, seeded);
    ASSERT_FALSE(journal.record(sampleFailure(), at(kNow)).has_value());
    const auto events = journal.snapshot(at(kNow)).events;
    ASSERT_EQ(events.size(), 1000u);
    EXPECT_EQ(events.front().id, seeded[1].id);
    EXPECT_EQ(events.back().code, TovrinErrorCode::renameFailed);
    EXPECT_EQ(json::parse(readAll(file))["events"].size(), 1000u);
}

TEST_F(DiagnosticJournalTest, SizeLimitKeepsADocumentOfExactlyTheLimitAndDropsTheOldestBeyondIt) {
    std::vector<DiagnosticEvent> seeded;
    for (int i = 0; i < 40; ++i) seeded.push_back(makeEvent(kNow - 100 + i));
    const auto full = documentOf(seeded);
    // The limit counts the bytes of the whole encoded document, with the envelope and the commas,
    // not the sum of the events.
    const auto limit = static_cast<std::int64_t>(full.size());
    writeAll(file, full);

    {
        DiagnosticJournal journal(file, {.maximumByteCount = limit});
        // The comparison with the limit is inclusive: a document of exactly that size loses
        // nothing.
        EXPECT_EQ(journal.snapshot(at(kNow)).events, seeded);
    }
    {
        // One byte too many costs a whole event, since events are dropped entire and from the
        // oldest end.
        DiagnosticJournal journal(file, {.maximumByteCount = limit - 1});
        const auto events = journal.snapshot(at(kNow)).events;
        EXPECT_EQ(events, std::vector<DiagnosticEvent>(seeded.begin() + 1, seeded.end()));
    }
    {
        // Each removal drops one more from the front until the whole document fits.
        const auto tail = documentOf(std::vector<DiagnosticEvent>(seeded.begin() + 25, seeded.end()));
        // The limit fits the last 15 seeds exactly. The recorded event takes room too, and its
        // length differs from theirs, so the test works out how many seeds survived and does not
        // fix a number.
        DiagnosticJournal journal(file, {.maximumByteCount = static_cast<std::int64_t>(tail.size())});
        ASSERT_FALSE(journal.record(sampleFailure(), at(kNow)).has_value());
        const auto written = readAll(file);
        EXPECT_LE(written.size(), tail.size());
        // Parsing and encoding again gives the same text, so the trimmed document is still
        // complete JSON in compact form.
        EXPECT_EQ(written, json::encodeCompact(json::parse(written)));
        const auto events = journal.snapshot(at(kNow)).events;
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().code, TovrinErrorCode::renameFailed);
        // The event before the first kept one would not have fitted.
        const auto firstKept = std::find(seeded.begin(), seeded.end(), events.front()) - seeded.begin();
        // At least one seed must have been dropped, or there is no earlier event to try. If just
        // the new event had survived, find would give 40, and index 39 would still name the event
        // before it.
        ASSERT_GT(firstKept, 0);
        std::vector<DiagnosticEvent> withOneMore(events);
        withOneMore.insert(withOneMore.begin(), seeded[static_cast<std::size_t>(firstKept - 1)]);
        // Together with the upper bound above, this shows that trimming stops as soon as the
        // document fits and does not throw away more than needed.
        EXPECT_GT(documentOf(withOneMore).size(), tail.size());
        EXPECT_EQ(written, documentOf(events));
    }
    {
        // Even a document without events takes 31 bytes, so a limit of 10 can never be met.
        // Trimming has to stop at the empty list and not loop or fail.
        DiagnosticJournal journal(std::nullopt, {.maximumByteCount = 10}, nullptr, seeded);
        EXPECT_TRUE(journal.snapshot(at(kNow)).events.empty());
    }
}

TEST_F(DiagnosticJournalTest, EqualTimesAreOrderedByUpperCaseIdWhateverTheArrival) {
    // Compared as written here, "F0" would sort before "b0", because upper-case letters come first
    // in ASCII. In upper case the order is 0A, B0, F0, which is what the test expects.
    const auto low = *Uuid::parse("0a000000-0000-4000-8000-000000000000");
    const auto high = *Uuid::parse("F0000000-0000-4000-8000-000000000000");
    const auto mid = *Uuid::parse("b0000000-0000-4000-8000-000000000000");
    DiagnosticJournal journal(std::nullopt, {}, nullptr,
                              {makeEvent(kNow, high), makeEvent(kNow + 1, low), makeEvent(kNow, low), makeEvent(kNow, mid)});
    const auto events = journal.snapshot(at(kNow)).events;
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].id, low);
    EXPECT_EQ(events[1].id, mid);
    EXPECT_EQ(events[2].id, high);
    // The time is compared first: the event one second later comes last although it has the lowest
    // id.
    EXPECT_EQ(events[3].recordedAt, at(kNow + 1));
}

TEST_F(DiagnosticJournalTest, ClearDeletesTheJournalAndItsCorruptCopiesOnly) {
    DiagnosticJournal journal(file);
    ASSERT_FALSE(journal.record(sampleFailure(), at(kNow)).has_value());
    // The flag says whether the file must survive. A file goes if its name has the corrupt prefix
    // and ends in ".json" in lower case; the part between need not be a UUID, as the "x" entry
    // shows.
    const std::pair<const char*, bool> entries[] = {
        {"recent-issues.corrupt-0f2d7d2e-7b4c-4b43-9b0e-3f1c8f8f1b11.json", false},
        {"recent-issues.corrupt-x.json", false},
        {"recent-issues.corrupt-x.JSON", true},
        {"recent-issues.corrupt-x.txt", true},
        {"recent-issues.json.bak", true},
        {"other.json", true},
        {".hidden", true},
    };
    for (const auto& [name, keep] : entries) writeAll(folder / name, "x");
    EXPECT_FALSE(journal.clear().has_value());
    EXPECT_FALSE(fs::exists(file));
    for (const auto& [name, keep] : entries) EXPECT_EQ(fs::exists(folder / name), keep) << name;
    // The folder itself stays, since files that are not the journal's own may be in it.
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(journal.snapshot(at(kNow)).events.empty());
}

TEST_F(DiagnosticJournalTest, ClearWithoutFolderSucceedsAndClearNeverReadsTheFileAgain) {
    DiagnosticJournal missing(file);
    // Nothing to delete counts as success, even when the folder itself is absent.
    EXPECT_FALSE(missing.clear().has_value());

    writeAll(file, documentOf({makeEvent(kNow)}));
    // This journal has another file name in the same folder, so clear must leave
    // recent-issues.json alone.
    DiagnosticJournal journal(folder / "other-name.json");  // the clear runs before any load
    EXPECT_FALSE(journal.clear().has_value());
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(DiagnosticJournalTest, ClearFailureIsReturnedAndKept) {
    // The journal's folder is a regular file: listing it fails.
    writeAll(folder, "not a folder");
    DiagnosticJournal journal(file);
    const auto failure = journal.clear();
    // A folder that is missing is fine, but one that cannot be listed is a failure, because copies
    // might remain unseen.
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code, TovrinErrorCode::journalWriteFailed);
    EXPECT_EQ(failure->presentation.title, "Diagnostic History Not Cleared");
    EXPECT_EQ(failure->diagnosticContext.nativeErrorDomain(), "POSIX");
    // Opening a regular file as a directory gives ENOTDIR, and the journal passes the number on
    // together with its POSIX domain.
    EXPECT_EQ(failure->diagnosticContext.nativeErrorCode(), ENOTDIR);
    // The returned failure is also stored, so a later reader of the snapshot learns of it.
    EXPECT_EQ(journal.snapshot(at(kNow)).writeFailure, failure);
}

TEST_F(DiagnosticJournalTest, MemoryOnlyJournalNeverFails) {
    // Without a path there is nothing to load, write or delete, so the three calls succeed and act
    // on the events in memory.
    DiagnosticJournal journal(std::nullopt);
    EXPECT_FALSE(journal.record(sampleFailure(), at(kNow)).has_value());
    auto snapshot = journal.snapshot(at(kNow));
    EXPECT_EQ(snapshot.events.size(), 1u);
    EXPECT_FALSE(snapshot.loadFailure || snapshot.writeFailure);
    EXPECT_FALSE(journal.clear().has_value());
    EXPECT_TRUE(journal.snapshot(at(kNow)).events.empty());
}

TEST_F(DiagnosticJournalTest, FolderCreationFailureKeepsTheEventAndTheNextGoodWriteStoresIt) {
    // A regular file takes the folder's name, so creating the folder fails while the path above it
    // stays usable.
    writeAll(folder, "a file where the folder belongs");
    DiagnosticJournal journal(file);
    const auto failure = journal.record(sampleFailure(), at(kNow));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code, TovrinErrorCode::journalWriteFailed);
    EXPECT_EQ(failure->presentation.title, "Diagnostic History Not Saved");
    EXPECT_EQ(failure->diagnosticContext.stage(), TovrinDiagnosticStage::persist);
    // The event is kept in memory although it could not be written; dropping it here would lose it
    // for good.
    EXPECT_EQ(journal.snapshot(at(kNow)).events.size(), 1u);

    fs::remove(folder);
    // With the obstacle gone, this write stores the whole list, so the file receives the earlier
    // event as well as the new one.
    EXPECT_FALSE(journal.record(sampleFailure(), at(kNow + 1)).has_value());
    const auto snapshot = journal.snapshot(at(kNow));
    // A good write clears the stored write failure.
    EXPECT_FALSE(snapshot.writeFailure.has_value());
    EXPECT_EQ(json::parse(readAll(file))["events"].size(), 2u);
}

TEST_F(DiagnosticJournalTest, FailedWriteLeavesThePreviousFileIntact) {
    // A corrupt start gives a load failure that outlives later writes.
    writeAll(file, "garbage");
    DiagnosticJournal journal(file);
    ASSERT_FALSE(journal.record(sampleFailure(), at(kNow)).has_value());
    const auto before = readAll(file);

    // The file-size limit makes the write of the new, longer document fail part way.
    std::signal(SIGXFSZ, SIG_IGN);
    // The limit applies to the whole process, so it is saved here and put back straight after the
    // one call under test, before any check writes output. Lowering just the soft limit leaves the
    // hard one in place, so the old value can be restored without privileges.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Ten bytes more than the one-event document is far less than a second event needs, so the
    // write begins and then hits the limit.
    small.rlim_cur = before.size() + 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto failure = journal.record(sampleFailure(), at(kNow + 1));
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, SIG_DFL);

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->presentation.title, "Diagnostic History Not Saved");
    // The default action of SIGXFSZ would end the process. With the signal ignored, the write past
    // the limit returns EFBIG and the journal can report it.
    EXPECT_EQ(failure->diagnosticContext.nativeErrorCode(), EFBIG);
    // The old document is whole, so the new one cannot have been written over it in place.
    EXPECT_EQ(readAll(file), before);
    EXPECT_EQ(corruptCopies(folder).size(), 1u);  // no temporary left behind either
    // The two entries are the journal and the copy set aside from the corrupt start.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);

    auto snapshot = journal.snapshot(at(kNow));
    // Memory is now ahead of the file: two events here, one on disk.
    EXPECT_EQ(snapshot.events.size(), 2u);
    EXPECT_EQ(snapshot.writeFailure, failure);
    EXPECT_TRUE(snapshot.loadFailure.has_value());

    ASSERT_FALSE(journal.record(sampleFailure(), at(kNow + 2)).has_value());
    snapshot = journal.snapshot(at(kNow));
    EXPECT_FALSE(snapshot.writeFailure.has_value());
    // Writing again does not bring back the history that could not be read, so the load failure
    // stays while the write failure goes.
    EXPECT_TRUE(snapshot.loadFailure.has_value());
    EXPECT_EQ(json::parse(readAll(file))["events"].size(), 3u);

    EXPECT_FALSE(journal.clear().has_value());
    snapshot = journal.snapshot(at(kNow));
    // clear is what ends both failures, since the unreadable copy they refer to is deleted with
    // the journal.
    EXPECT_FALSE(snapshot.loadFailure || snapshot.writeFailure);
    EXPECT_TRUE(corruptCopies(folder).empty());
}

TEST_F(DiagnosticJournalTest, ConcurrentBurstThroughTheRouterLosesNothing) {
    auto journal = std::make_shared<DiagnosticJournal>(file);
    TovrinDiagnosticRouter router;
    router.attach(journal);
    constexpr int kThreads = 8;
    constexpr int kPerThread = 10;
    // The outer vector gets its full size before the threads start, and each thread appends to its
    // own inner one, so the test needs no lock of its own.
    std::vector<std::vector<Uuid>> reported(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                auto failure = sampleFailure();
                reported[t].push_back(failure.correlationID);
                router.record(failure);
            }
        });
    for (auto& thread : threads) thread.join();
    // The order matters: first the joins, so that no more reports arrive, then drain, and after
    // that the reads of the memory and the file.
    journal->drain();

    std::set<Uuid> expected;
    for (const auto& ids : reported) expected.insert(ids.begin(), ids.end());
    // router.record takes no time, unlike the journal's own call, so the snapshot uses the real
    // clock and not kNow.
    const auto snapshot = journal->snapshot(std::chrono::system_clock::now());
    std::set<Uuid> recorded;
    for (const auto& e : snapshot.events) recorded.insert(e.correlationID);
    // Eight threads with ten reports each give 80 ids. They are matched by correlation id, because
    // the event's own id is made by the journal and unknown to the reporter.
    EXPECT_EQ(recorded, expected);

    std::set<Uuid> inFile;
    const Json document = json::parse(readAll(file));
    // Decoding the file shows that the burst reached the disk too, and not just the memory.
    for (const auto& e : document.at("events")) inFile.insert(decodeDiagnosticEvent(e).correlationID);
    EXPECT_EQ(inFile, expected);
}

TEST_F(DiagnosticJournalTest, RouterWithoutJournalDropsAndReleasesOnReattach) {
    TovrinDiagnosticRouter router;
    router.record(sampleFailure());  // nothing attached: nothing happens
    auto first = std::make_shared<DiagnosticJournal>(std::nullopt);
    router.attach(first);
    router.record(sampleFailure());
    first->drain();
    EXPECT_EQ(first->snapshot(at(kNow)).events.size(), 1u);
    // Once first is reset, the router should hold the last reference. That the weak pointer
    // expires after attach(nullptr) shows that nothing else keeps the old journal alive.
    std::weak_ptr<DiagnosticJournal> watch = first;
    first.reset();
    router.attach(nullptr);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(router.journal(), nullptr);
}

namespace {

// A file system on which nothing can be moved.
class NoRename : public FileOperations {
public:
    // Returns an error code and does not throw, which is how the journal learns that the move
    // failed. The other operations are inherited unchanged, so deleting still works.
    std::error_code rename(const fs::path&, const fs::path&, bool) const override {
        return {EBUSY, std::generic_category()};
    }
};

}  // namespace

// A FIFO at the journal's place would block the first report for ever: it
// is set aside at once. A folder there is left as it is; writes then fail.
TEST_F(DiagnosticJournalTest, FifoOrFolderInPlaceOfTheFileNeverBlocks) {
    fs::create_directories(folder);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    // Opening a FIFO for reading waits for a writer, and none ever comes. Running the load in a
    // bounded child turns such a hang into a failed check; exit code 0 means that the load failure
    // was reported.
    const auto code = test::exitCodeWithin([&] {
        DiagnosticJournal journal(file);
        return journal.snapshot(at(kNow)).loadFailure ? 0 : 1;
    });
    ASSERT_EQ(code, 0) << (code ? "no load failure" : "loading blocked on the FIFO");
    {
        // The move made by the child is on disk, so this second journal finds no file and starts
        // empty.
        DiagnosticJournal journal(file);  // the FIFO is already set aside
        const auto copies = corruptCopies(folder);
        ASSERT_EQ(copies.size(), 1u);
        // symlink_status looks at the entry without opening it. The FIFO itself was renamed;
        // copying its content would have blocked.
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(copies[0])));
        EXPECT_FALSE(journal.record(sampleFailure(), at(kNow)).has_value());
        EXPECT_EQ(json::parse(readAll(file))["events"].size(), 1u);
    }

    fs::remove_all(folder);
    // The folder under the journal's name is not empty, so losing it would mean losing someone's
    // data; "kept" shows that it survived.
    fs::create_directories(file / "kept");
    DiagnosticJournal journal(file);
    EXPECT_TRUE(journal.snapshot(at(kNow)).loadFailure.has_value());
    EXPECT_TRUE(fs::is_directory(file / "kept"));
    // Unlike the FIFO, the folder is reported but not moved aside.
    EXPECT_TRUE(corruptCopies(folder).empty());
    // The folder still holds the name, so the document cannot be put there and the write reports a
    // failure.
    const auto written = journal.record(sampleFailure(), at(kNow));
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->presentation.title, "Diagnostic History Not Saved");
}

TEST_F(DiagnosticJournalTest, UnreadableFileThatCannotBeMovedIsDeleted) {
    writeAll(file, "{not json");
    // The third argument replaces the file operations, so setting the file aside meets EBUSY.
    DiagnosticJournal journal(file, {}, std::make_shared<NoRename>());
    const auto snapshot = journal.snapshot(at(kNow));
    EXPECT_TRUE(snapshot.loadFailure.has_value());
    EXPECT_FALSE(fs::exists(file));
    // With the move impossible, the unreadable file is deleted and no copy remains. This frees the
    // name, so the history can start again.
    EXPECT_TRUE(corruptCopies(folder).empty());
    // Storing succeeds while this rename still refuses, so a write must not depend on it.
    EXPECT_FALSE(journal.record(sampleFailure(), at(kNow)).has_value());
    EXPECT_EQ(json::parse(readAll(file))["events"].size(), 1u);
}
