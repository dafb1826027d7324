/*
 * Plays through crashes in the middle of file moves and copies. A test writes a journal record by
 * hand, puts the files into the state a crash would leave, runs recoverInterruptedMutations and
 * compares the settled count, the issues, the files and the remaining records. A settled record
 * disappears from the journal; one that cannot be settled stays and is reported with its intent's
 * id. Uncommitted work is taken back, while committed work is checked and has its tags applied
 * again. The last tests cover journals that other processes left behind, which may be settled only
 * if their owner is gone.
 */
#include "fileops_test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace tovrin {
namespace {

using test::present;
using test::readText;
using test::records;
using test::writeText;
namespace fs = std::filesystem;
using Issue = DurableFileMutationExecutor::RecoveryIssue;

class Recovery : public ::testing::Test {
protected:
    // m_tags is built from m_dir.path(), so m_dir has to remain the member declared first.
    explicit Recovery(test::TagStoreKind kind = test::TagStoreKind::fake)
        : m_tags(std::make_shared<test::TaggedFiles>(kind, m_dir.path())) {}

    test::TempFolder m_dir;
    fs::path m_journal = m_dir / "journal";
    std::shared_ptr<test::TaggedFiles> m_tags;
    fs::path m_tagDatabase = m_dir / "user-tags.sqlite";

    // Builds a new executor on each call, as a new launch would: between two runs only the
    // journal, the tags and the files carry over.
    DurableFileMutationExecutor executor() const { return test::executorWithTags(m_journal, m_tagDatabase, *m_tags); }

    fs::path file(const std::string& name, const std::string& text) const {
        writeText(m_dir / name, text);
        return m_dir / name;
    }
    // make reads size, time and kind from the source at this moment, so call this while the source
    // is still in place. After the move there would be nothing to read, and the record would hold
    // no expectations.
    FileMutationMove item(const std::string& from, const std::string& to) const {
        return FileMutationMove::make((m_dir / from).string(), (m_dir / to).string());
    }
    // Writes a record as a batch would have left it.
    FileMutationIntent record(std::vector<FileMutationMove> moves, FileMutationOperation operation, bool committed,
                              std::vector<UserTagRelocationStore::Relocation> relocations = {}) const {
        FileMutationIntent intent;
        intent.id = Uuid::random();
        intent.createdAt = std::chrono::system_clock::now();
        intent.moves = std::move(moves);
        intent.operation = operation;
        intent.committed = committed;
        intent.tagRelocations = std::move(relocations);
        // Goes straight to the journal folder without the executor, so no file is moved or copied.
        // The intent is returned so that a test can match an issue by its id.
        writeText(m_journal / fileMutationRecordName(intent.id), encodeFileMutationIntent(intent));
        return intent;
    }
    // A rename keeps size and modification time, so the moved item still matches what the record
    // expects.
    void moveNow(const std::string& from, const std::string& to) const { fs::rename(m_dir / from, m_dir / to); }
};

// The first executor has no journal folder configured, the second names one that was never
// created. Neither case is an error.
TEST_F(Recovery, NothingToDoWithoutAFolder) {
    DurableFileMutationExecutor none;
    EXPECT_EQ(none.recoverInterruptedMutations().settled, 0);
    const auto result = executor().recoverInterruptedMutations();
    EXPECT_EQ(result.settled, 0);
    EXPECT_TRUE(result.issues.empty());
}

TEST_F(Recovery, InvalidRecordsArePreservedByteForByte) {
    // Apart from the version the record is well formed, so versions 1 and 5 are refused for their
    // number alone.
    const std::string good = R"({"committed":false,"createdAt":"2026-12-14T22:11:35Z","id":"%ID%","moves":[],"schemaVersion":%V%})";
    const Uuid v1 = Uuid::random();
    const Uuid v5 = Uuid::random();
    auto text = [&](const Uuid& id, int version) {
        std::string t = good;
        // The lengths 4 and 3 are those of the placeholders "%ID%" and "%V%".
        t.replace(t.find("%ID%"), 4, id.string());
        t.replace(t.find("%V%"), 3, std::to_string(version));
        return t;
    };
    // notes.txt and the hidden file must not be reported at all, so they are missing from the
    // expected issues below, yet their bytes are compared too.
    const std::map<std::string, std::string> files = {
        {"a.json", "not a record"},
        {"notes.txt", "ignored"},
        {".hidden.json", "ignored"},
        {fileMutationRecordName(v1), text(v1, 1)},
        {fileMutationRecordName(v5), text(v5, 5)},
    };
    for (const auto& [name, bytes] : files) writeText(m_journal / name, bytes);
    // A relocation outside every item's source path.
    file("a", "A");
    const Uuid tagged = m_tags->tag((m_dir / "a").string());
    const auto source = m_tags->source(tagged);
    // The relocation concerns "a", but the only move starts at "elsewhere". The record decodes,
    // and still has to be refused as a whole.
    const auto outside = record({item("elsewhere", "b")}, FileMutationOperation::move, false, {{source, source, (m_dir / "b").string(), {}}});
    const std::string outsideText = readText(m_journal / fileMutationRecordName(outside.id));

    // The second run proves that the first neither removed nor rewrote a record.
    for (int run = 0; run < 2; ++run) {
        const auto result = executor().recoverInterruptedMutations();
        EXPECT_EQ(result.settled, 0);
        const std::string invalid = "A file-mutation recovery record is invalid and was preserved.";
        // In the order of the file names.
        std::map<std::string, Issue> byName = {{"a.json", {std::nullopt, invalid}},
                                               {fileMutationRecordName(v1), {v1, invalid}},
                                               {fileMutationRecordName(v5), {v5, invalid}},
                                               {fileMutationRecordName(outside.id), {outside.id, invalid}}};
        std::vector<Issue> expected;
        for (const auto& [name, issue] : byName) expected.push_back(issue);
        EXPECT_EQ(result.issues, expected);
        for (const auto& [name, bytes] : files) EXPECT_EQ(readText(m_journal / name), bytes) << name;
        EXPECT_EQ(readText(m_journal / fileMutationRecordName(outside.id)), outsideText);
    }
}

// The tagged cases run against the in-memory fake and the real tag database.
class TaggedRecovery : public ::testing::WithParamInterface<test::TagStoreKind>, public Recovery {
protected:
    // googletest sets the parameter before it constructs the fixture, so GetParam can be used here
    // already.
    TaggedRecovery() : Recovery(GetParam()) {}
    // Asks the store which tagged files the moves would affect. Call it while the sources are in
    // place; a moved folder yields a relocation for the tagged file inside it.
    std::vector<UserTagRelocationStore::Relocation> plan(const std::vector<FileMutationMove>& moves) const {
        std::vector<UserTagRelocationStore::MovedItem> items;
        for (const auto& move : moves) items.push_back({move.sourcePath, move.destinationPath});
        return m_tags->open()->planRelocations(items);
    }
    // Adds to each relocation what is found at its destination, so it belongs after the move. The
    // tests pass the result to applyRelocations or into a committed record.
    std::vector<UserTagRelocationStore::Relocation> observed(std::vector<UserTagRelocationStore::Relocation> r) const {
        return UserTagRelocationStore::observeRelocationDestinations(std::move(r), *m_tags->volumes());
    }
};

INSTANTIATE_TEST_SUITE_P(Stores, TaggedRecovery,
                         ::testing::Values(test::TagStoreKind::fake, test::TagStoreKind::database), test::tagStoreName);

TEST_P(TaggedRecovery, UncommittedMovesGoBackAndTheirTagsRevert) {
    // Puts a file at the database path before recovery looks for it. The test of committed moves
    // shows that a record with relocations waits when there is none.
    writeText(m_tagDatabase, "");
    file("a", "A");
    file("b", "B");
    const Uuid id = m_tags->tag((m_dir / "a").string());
    const auto plan = std::vector{item("a", "a2"), item("b", "b2")};
    // The local plan hides the method of the same name, hence "this->". Only "a" is tagged, so
    // only its move is planned.
    auto relocations = this->plan({plan[0]});
    record(plan, FileMutationOperation::move, false, relocations);
    moveNow("a", "a2");  // the crash came between the two moves
    m_tags->open()->applyRelocations(observed(relocations), true);  // and after a tag write
    const auto result = executor().recoverInterruptedMutations();
    // Settled counts records, not moves: the move of "a" is taken back, that of "b" never
    // happened, and together they make 1.
    EXPECT_EQ(result.settled, 1);
    EXPECT_TRUE(result.issues.empty());
    EXPECT_EQ(readText(m_dir / "a"), "A");
    EXPECT_EQ(readText(m_dir / "b"), "B");
    EXPECT_EQ(m_tags->source(id).path, (m_dir / "a").string());
    EXPECT_TRUE(records(m_journal).empty());
}

// A crash after the folder moved: its tagged file changed meanwhile. Tags
// that were never rewritten settle without a look at the file; tags that
// were rewritten cannot go back to a file that is not the one planned.
TEST_P(TaggedRecovery, AChangedFileSettlesUnlessItsTagsWereRewritten) {
    for (const bool rewritten : {false, true}) {
        SCOPED_TRACE(rewritten ? "rewritten" : "never rewritten");
        // Clears the record the previous round may have left; the rounds also use separate
        // folders, so neither sees the other's files.
        fs::remove_all(m_journal);
        const std::string folder = rewritten ? "second" : "first";
        writeText(m_tagDatabase, "");
        file(folder + "/clip.mov", "video");
        const Uuid id = m_tags->tag((m_dir / folder / "clip.mov").string());
        const auto plan = std::vector{item(folder, folder + "-moved")};
        const auto relocations = this->plan(plan);
        ASSERT_EQ(relocations.size(), 1u);
        const auto intent = record(plan, FileMutationOperation::move, false, relocations);
        moveNow(folder, folder + "-moved");
        if (rewritten) m_tags->open()->applyRelocations(observed(relocations), true);
        // Taken after the possible tag write. Recovery must leave exactly this state in both
        // rounds: without a rewrite there is nothing to revert, and with one the revert is
        // refused.
        const std::string state = m_tags->state();
        // Appending changes the tagged file, from "video" to "video edited", but not the entry of
        // the folder around it. The folder still matches its record and can go back, while the
        // file no longer matches the planned tag source.
        std::ofstream(m_dir / (folder + "-moved") / "clip.mov", std::ios::app) << " edited";

        const auto result = executor().recoverInterruptedMutations();
        EXPECT_EQ(readText(m_dir / folder / "clip.mov"), "video edited");  // the folder went back either way
        EXPECT_EQ(m_tags->state(), state);
        if (rewritten) {
            // The files are back, but the tags still point at the moved path, so the record has to
            // stay as the only note of it.
            EXPECT_EQ(result.issues,
                      (std::vector<Issue>{{intent.id, "Media tags need recovery; the file-mutation record was preserved."}}));
            EXPECT_EQ(records(m_journal).size(), 1u);
        } else {
            EXPECT_EQ(result.settled, 1);
            EXPECT_TRUE(result.issues.empty());
            EXPECT_TRUE(records(m_journal).empty());
            EXPECT_EQ(m_tags->source(id).path, (m_dir / folder / "clip.mov").string());
        }
    }
}

TEST_F(Recovery, MoveRollbackTable) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> after;  // what the crash left in the folder
        std::string message;
    };
    // In "changed" the size alone gives the file away: "source" has 6 bytes, "other bytes" has 11.
    // "untouched" is a crash before the rename, where the source is in place and nothing is left
    // to undo.
    const std::vector<Case> cases = {
        {"both", [](const fs::path& d) { fs::copy_file(d / "s", d / "d"); },
         "Both source and destination exist; both copies were preserved."},
        {"neither", [](const fs::path& d) { fs::remove(d / "s"); },
         "Neither source nor destination is currently available."},
        {"changed", [](const fs::path& d) { fs::rename(d / "s", d / "d"); writeText(d / "d", "other bytes"); },
         "The destination no longer matches the recorded source; it was preserved."},
        {"untouched", [](const fs::path&) {}, ""},
        {"moved", [](const fs::path& d) { fs::rename(d / "s", d / "d"); }, ""},
    };
    for (const auto& c : cases) {
        // Each case starts from a lone "s" and an empty journal. fs::remove returns false for a
        // missing path, so it needs no check.
        fs::remove_all(m_journal);
        fs::remove(m_dir / "s");
        fs::remove(m_dir / "d");
        file("s", "source");
        const auto intent = record({item("s", "d")}, FileMutationOperation::move, false);
        // Runs after the record is written, because the expectations must describe the source as
        // it was before the crash.
        c.after(m_dir.path());
        // An unsettled record must give the same issue again and stay. A settled one is gone by
        // the second run, so its count is checked only in the first.
        for (int run = 0; run < 2; ++run) {
            const auto result = executor().recoverInterruptedMutations();
            if (c.message.empty()) {
                if (run == 0) {
                    EXPECT_EQ(result.settled, 1) << c.name;
                }
                EXPECT_TRUE(result.issues.empty()) << c.name;
                EXPECT_EQ(readText(m_dir / "s"), "source") << c.name;
                EXPECT_FALSE(present(m_dir / "d")) << c.name;
            } else {
                EXPECT_EQ(result.issues, (std::vector<Issue>{{intent.id, c.message}})) << c.name;
                EXPECT_EQ(records(m_journal).size(), 1u) << c.name;
            }
        }
    }
}

TEST_P(TaggedRecovery, CommittedMovesAreCheckedAndTheirTagsAppliedAgain) {
    writeText(m_tagDatabase, "");
    file("a", "A");
    const Uuid id = m_tags->tag((m_dir / "a").string());
    const auto plan = std::vector{item("a", "a2")};
    auto relocations = this->plan(plan);
    moveNow("a", "a2");
    // Observed after the move and stored in the committed record. The test itself never applies
    // the relocations, so the new tag path found below can only come from recovery.
    relocations = observed(relocations);
    record(plan, FileMutationOperation::move, true, relocations);
    auto result = executor().recoverInterruptedMutations();
    EXPECT_EQ(result.settled, 1);
    EXPECT_EQ(m_tags->source(id).path, (m_dir / "a2").string());

    // Without the tag database the record waits for it.
    fs::remove(m_tagDatabase);
    const auto waiting = record(plan, FileMutationOperation::move, true, relocations);
    result = executor().recoverInterruptedMutations();
    EXPECT_EQ(result.issues,
              (std::vector<Issue>{{waiting.id, "Media tags need recovery; the file-mutation record was preserved."}}));

    // Drops the waiting record, which would otherwise add its own issue. The two new records carry
    // no relocations, so the missing tag database plays no part in them.
    fs::remove_all(m_journal);
    file("b", "B");
    const auto twice = record({item("b", "b2")}, FileMutationOperation::move, true);  // never moved
    // The move is made while a2 is still there, so it expects the 1 byte of "A". After the rename
    // a3 is overwritten with the 9 bytes of "different" and no longer matches.
    const auto changed = record({item("a2", "a3")}, FileMutationOperation::move, true);
    moveNow("a2", "a3");
    writeText(m_dir / "a3", "different");
    result = executor().recoverInterruptedMutations();
    std::vector<Issue> expected = {
        {twice.id, "A committed move does not have exactly one destination copy."},
        {changed.id, "A committed destination no longer matches its recorded source."},
    };
    // Records are handled in the order of their file names, which are lower-case ids. The ids are
    // random, so the expected list has to be sorted the same way.
    std::sort(expected.begin(), expected.end(),
              [](const Issue& a, const Issue& b) { return a.intentID->lowercase() < b.intentID->lowercase(); });
    EXPECT_EQ(result.issues, expected);
}

TEST_F(Recovery, InterruptedCopies) {
    file("src/file", "content");
    file("src/folder/x", "x");
    fs::create_directory(m_dir / "dst");
    // One record with a plain file and a folder. A file copy can be proven complete by its size
    // and time, whereas the folder copy is left alone even though it is whole here.
    const auto plan = std::vector{item("src/file", "dst/file"), item("src/folder", "dst/folder")};
    const auto intent = record(plan, FileMutationOperation::copy, false);
    std::int64_t total = 0;
    copyItemTree(m_dir / "src/file", m_dir / "dst/file", total, {}, {});
    copyItemTree(m_dir / "src/folder", m_dir / "dst/folder", total, {}, {});
    auto result = executor().recoverInterruptedMutations();
    // The folder alone keeps the record and gives the one issue; it does not stop the file's copy
    // from being undone.
    EXPECT_EQ(result.issues,
              (std::vector<Issue>{{intent.id, "An interrupted copy could not be proven complete; both paths were preserved."}}));
    EXPECT_FALSE(present(m_dir / "dst/file"));  // proven complete and undone
    EXPECT_TRUE(present(m_dir / "dst/folder/x"));

    // A partial copy: the right size is not enough without the source's time.
    fs::remove_all(m_journal);
    fs::remove_all(m_dir / "dst/folder");
    const auto partial = record({plan[0]}, FileMutationOperation::copy, false);
    // The same 7 bytes as the source but with a new modification time, so the copy counts as
    // unproven and must not be deleted.
    writeText(m_dir / "dst/file", "content");
    result = executor().recoverInterruptedMutations();
    EXPECT_EQ(result.issues.size(), 1u);
    EXPECT_EQ(readText(m_dir / "dst/file"), "content");
    fs::remove(m_dir / "dst/file");
    result = executor().recoverInterruptedMutations();  // the user removed it: settles
    EXPECT_EQ(result.settled, 1);
    (void)partial;
}

TEST_F(Recovery, ACopyToAnAbsentVolumeWaitsForIt) {
    file("src", "S");
    // The folder "stick" does not exist yet. A missing parent is taken as an absent volume,
    // because a copy might still lie on it, and settling now would lose track of that copy.
    const auto intent = record({item("src", "stick/copy")}, FileMutationOperation::copy, false);
    auto result = executor().recoverInterruptedMutations();
    EXPECT_EQ(result.issues,
              (std::vector<Issue>{{intent.id, "The copy destination is unavailable; the record was kept until it returns."}}));
    fs::create_directory(m_dir / "stick");  // mounted again
    result = executor().recoverInterruptedMutations();
    // With the parent back, no copy is found there and the source is present, so nothing is left
    // to undo.
    EXPECT_EQ(result.settled, 1);

    // With the source gone as well, an absent copy is no longer harmless: the content is on
    // neither side, and the record is kept as an issue.
    fs::remove(m_dir / "src");
    const auto gone = record({item("src", "stick/copy")}, FileMutationOperation::copy, false);
    result = executor().recoverInterruptedMutations();
    EXPECT_EQ(result.issues, (std::vector<Issue>{{gone.id, "Neither copy source nor destination is currently available."}}));
}

// With both paths present a committed copy settles. Once the source is missing it is reported, and
// a2 must survive, being the last copy.
TEST_F(Recovery, CommittedCopiesNeedBothPaths) {
    file("a", "A");
    file("a2", "A");
    record({item("a", "a2")}, FileMutationOperation::copy, true);
    EXPECT_EQ(executor().recoverInterruptedMutations().settled, 1);
    fs::remove(m_dir / "a");
    const auto intent = record({item("a", "a2")}, FileMutationOperation::copy, true);
    EXPECT_EQ(executor().recoverInterruptedMutations().issues,
              (std::vector<Issue>{{intent.id, "A committed copy does not have both source and destination."}}));
    EXPECT_TRUE(present(m_dir / "a2"));
}

TEST_F(Recovery, AnUnremovableRecordIsReported) {
    file("s", "S");
    const auto intent = record({item("s", "d")}, FileMutationOperation::move, false);
    auto ex = executor();
    // Replaces the executor's delete step with one that always fails. The move never happened, so
    // recovery itself has nothing to undo and only the removal of the record goes wrong.
    ex.operations.removeItem = [](const fs::path&) { throw std::system_error(EACCES, std::generic_category(), "no"); };
    EXPECT_EQ(ex.recoverInterruptedMutations().issues,
              (std::vector<Issue>{{intent.id, "Recovery settled, but its record could not be removed."}}));
}

TEST_F(Recovery, AbandonedProcessJournalsAreSettledOnlyForGoneProcesses) {
    const fs::path runtime = m_dir / "runtime";
    // A journal folder is named after its process id. This number is above the highest id Linux
    // hands out, so no process can own it; the other folder uses the test's parent, which is
    // running.
    const fs::path gone = runtime / kProcessFileMutationJournalFolderName / "999999999";
    const fs::path alive = runtime / kProcessFileMutationJournalFolderName / std::to_string(::getppid());
    file("s", "S");
    for (const auto& folder : {gone, alive}) {
        FileMutationIntent intent;
        intent.id = Uuid::random();
        intent.moves = {item("s", "d")};
        writeText(folder / fileMutationRecordName(intent.id), encodeFileMutationIntent(intent));
    }
    // An id alone does not prove who owns a journal, so the folder also holds the start time of
    // its process. Here it matches the parent, and the journal must be left alone.
    writeText(alive / ".process-start-time", std::to_string(*processStartTime(::getppid())) + "\n");
    const auto result = settleAbandonedProcessJournals(runtime);
    EXPECT_EQ(result.settled, 1);
    // Not only the record but the whole folder of the gone process is removed.
    EXPECT_FALSE(present(gone));
    EXPECT_EQ(records(alive).size(), 1u);
}

// The id of a process that has just ended.
long goneProcessID() {
    const pid_t child = ::fork();
    // _exit ends the child at once, without running the exit handlers and buffered output it
    // inherited from the test program. The parent then waits for it, since an ended child keeps
    // its id until it is reaped.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return long(child);
}

// Without a runtime folder each process journals in an mkdtemp folder of the
// temporary directory: those of processes now gone are settled and removed,
// a live process's journal and a record recovery cannot settle stay.
TEST_F(Recovery, TemporaryJournalsOfGoneProcessesAreSweptAndTheRestKept) {
    const fs::path temp = m_dir / "tmp";
    // The layout is temp, then this prefix with six more characters, then a folder named by
    // process id that holds the records.
    const std::string prefix = std::string(kProcessFileMutationJournalFolderName) + "-";
    const fs::path gone = temp / (prefix + "gone01") / std::to_string(goneProcessID());
    const fs::path stuck = temp / (prefix + "stuck1") / std::to_string(goneProcessID());
    const fs::path alive = temp / (prefix + "alive1") / std::to_string(::getppid());
    const fs::path reused = temp / (prefix + "reuse1") / std::to_string(::getppid());  // the pid, another start
    const fs::path empty = temp / (prefix + "empty1");                                 // being made right now
    const fs::path other = temp / "unrelated";
    file("s", "S");
    // The three records are alike: "s" was never moved, so each could settle. Which ones do
    // depends only on the owner of the folder.
    for (const auto& folder : {gone, alive, reused}) {
        FileMutationIntent intent;
        intent.id = Uuid::random();
        intent.moves = {item("s", "d")};
        writeText(folder / fileMutationRecordName(intent.id), encodeFileMutationIntent(intent));
    }
    // The owner is gone, but the text cannot be decoded, so the record is kept and reported and
    // its folder has to stay.
    writeText(stuck / fileMutationRecordName(Uuid::random()), "{not a record");
    writeText(alive / ".process-start-time", std::to_string(*processStartTime(::getppid())) + "\n");
    // One more than the parent's real start time. The id is in use, but by a process other than
    // the one that wrote the journal, so the journal counts as abandoned.
    writeText(reused / ".process-start-time", std::to_string(*processStartTime(::getppid()) + 1) + "\n");
    fs::create_directories(empty);
    // Has a numeric folder like a journal but not the prefix, so the sweep must pass it by.
    fs::create_directories(other / "12");

    const auto result = settleAbandonedTemporaryProcessJournals(temp);
    // The two are "gone" and "reused"; the single issue comes from "stuck", and "alive" adds to
    // neither.
    EXPECT_EQ(result.settled, 2);
    ASSERT_EQ(result.issues.size(), 1u);
    EXPECT_EQ(result.issues[0].message, "A file-mutation recovery record is invalid and was preserved.");
    // parent_path() is the temporary folder around the process folder, which must go as well, or
    // empty folders would pile up.
    EXPECT_FALSE(present(gone.parent_path()));
    EXPECT_FALSE(present(reused.parent_path()));
    EXPECT_EQ(records(stuck).size(), 1u);
    EXPECT_EQ(records(alive).size(), 1u);
    EXPECT_TRUE(present(alive / ".process-start-time"));
    EXPECT_TRUE(present(empty));
    EXPECT_TRUE(present(other / "12"));
}

}  // namespace
}  // namespace tovrin
