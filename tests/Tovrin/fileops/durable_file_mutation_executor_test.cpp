/*
 * Runs the executor's moveItems on real folders and checks that a batch completes, goes back as a
 * whole, or keeps a journal record for recovery. The tagged cases add a tag store, whose paths
 * have to follow the files or return with them. Failures come from numbering the calls with
 * CountingOperations, from occupied destinations, or from wrapping one operation so that it
 * disturbs the files right after the real move. The error type tells the outcomes apart: after a
 * clean rollback the original error comes through, while a rollback that cannot finish gives
 * recoveryRequired.
 */
#include "fileops_test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace tovrin {
namespace {

using test::CountingOperations;
using test::present;
using test::readText;
using test::records;
using test::writeText;
namespace fs = std::filesystem;

class MoveBatch : public test::JournalledFolderTest {
protected:
    fs::path file(const std::string& name, const std::string& text) const {
        writeText(m_dir / name, text);
        return m_dir / name;
    }
    FileMutationMove move(const std::string& from, const std::string& to) const {
        return FileMutationMove::make((m_dir / from).string(), (m_dir / to).string());
    }
};

// Runs the body and returns the DurableFileMutationError it throws; other exception types pass
// through. Without an exception it records a test failure and still returns an invalidPlan error,
// because the caller needs a value. A test that expects invalidPlan then fails through the
// recorded failure, not through the kind.
template <typename F>
DurableFileMutationError failureOf(F&& body) {
    try {
        body();
    } catch (const DurableFileMutationError& error) {
        return error;
    }
    ADD_FAILURE() << "no DurableFileMutationError";
    return DurableFileMutationError::invalidPlan();
}

TEST_F(MoveBatch, InvalidPlansFailBeforeAnythingChanges) {
    file("a", "A");
    file("b", "B");
    // Both strings spell the same name, once with é as a single code point (C3 A9) and once as e
    // with a combining accent (65 CC 81). The bytes differ, yet a plan with both as sources is
    // refused just like one that names a source twice.
    const std::string nfc = (m_dir / "caf\xC3\xA9").string();
    const std::string nfd = (m_dir / "cafe\xCC\x81").string();
    // The entries written out in braces hold paths that move() cannot build: it puts m_dir in
    // front, so it would turn the relative source "a" into an absolute one.
    const std::vector<std::vector<FileMutationMove>> plans = {
        {move("a", "a")},
        {{"a", (m_dir / "x").string(), 1, 1.0, false}},
        {move("a", "x"), move("b", "x")},
        {move("a", "x"), move("x", "y")},  // a chain: one destination is another source
        {move("a", "x"), move("a", "y")},
        {{nfc, (m_dir / "x").string(), 1, 1.0, false}, {nfd, (m_dir / "y").string(), 1, 1.0, false}},
        // Cut at the NUL, the destination would be the file "b".
        {{(m_dir / "a").string(), (m_dir / "b").string() + std::string("\0/c", 3), 1, 1.0, false}},
    };
    CountingOperations counting;
    for (const auto& plan : plans) {
        const auto error = failureOf([&] { executor(counting.wrap()).moveItems(plan); });
        EXPECT_EQ(error.kind(), DurableFileMutationError::Kind::invalidPlan);
        EXPECT_STREQ(error.what(), "The file operation contains an invalid or overlapping path.");
    }
    // One counter serves the whole list, so zero here means that no plan reached a file operation.
    // The empty plan below is no error and returns without a call as well.
    EXPECT_EQ(counting.calls, 0);
    EXPECT_EQ(readText(m_dir / "a"), "A");
    EXPECT_NO_THROW(executor(counting.wrap()).moveItems({}));
    EXPECT_EQ(counting.calls, 0);
    EXPECT_FALSE(present(m_journal));
}

// A single rename within one file system happens in one step, so there is no half-done state to
// record. The executor then skips the journal and does not even create its folder.
TEST_F(MoveBatch, OneRenameOnOneMountWritesNoRecordAndNeverReplaces) {
    file("a", "A");
    file("taken", "mine");
    CountingOperations counting;
    executor(counting.wrap()).moveItems({move("a", "b")});
    EXPECT_EQ(readText(m_dir / "b"), "A");
    EXPECT_EQ(counting.count("writeDataAtomically"), 0);
    EXPECT_FALSE(present(m_journal));

    // The single move's error comes out unchanged; the destination keeps its bytes.
    EXPECT_THROW(executor().moveItems({move("b", "taken")}), std::system_error);
    EXPECT_EQ(readText(m_dir / "taken"), "mine");
    EXPECT_EQ(readText(m_dir / "b"), "A");
}

// A rename cannot cross file systems, so the tree is copied and the source removed afterwards.
// That makes several steps out of one move, and even a plan with a single item gets a record.
TEST_F(MoveBatch, AMoveOntoAnotherFileSystemIsJournalledAndCopiesThenRemoves) {
    const fs::path other = "/dev/shm";
    if (!fs::is_directory(other)) GTEST_SKIP() << "no second file system";
    // This folder lies outside m_dir in a place shared by the whole machine. The process id and a
    // random UUID keep parallel runs apart, and the test has to remove the folder itself at the
    // end.
    const fs::path target = other / ("tovrin-fileops-" + std::to_string(::getpid()) + "-" + Uuid::random().lowercase());
    fs::create_directory(target);
    file("tree/inner/f", "deep");
    CountingOperations counting;
    executor(counting.wrap()).moveItems({FileMutationMove::make((m_dir / "tree").string(), (target / "tree").string())});
    EXPECT_EQ(readText(target / "tree/inner/f"), "deep");
    EXPECT_FALSE(present(m_dir / "tree"));
    EXPECT_EQ(counting.count("writeDataAtomically"), 2);  // planned, committed
    EXPECT_TRUE(records(m_journal).empty());
    fs::remove_all(target);
}

// a has already become a2 when b meets the existing file, so a2 must be moved back. The caller
// sees the plain EEXIST error, not a wrapped one, because the rollback succeeded.
TEST_F(MoveBatch, ASecondItemsFailureMovesTheFirstBackAndThrowsItUnchanged) {
    file("a", "A");
    file("b", "B");
    file("taken", "keep");
    try {
        executor().moveItems({move("a", "a2"), move("b", "taken")});
        FAIL() << "moved onto an existing file";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), EEXIST);
    }
    EXPECT_EQ(readText(m_dir / "a"), "A");
    EXPECT_FALSE(present(m_dir / "a2"));
    EXPECT_EQ(readText(m_dir / "taken"), "keep");
    EXPECT_TRUE(records(m_journal).empty());
}

// Every call of the batch fails in turn: the batch then either completes, or
// leaves every file as before without a record, or fails with
// recoveryRequired and keeps its record.
TEST_F(MoveBatch, EachFailingStepLeavesAllOrNothingOrARecord) {
    // Run n lets the nth call fail, and there is no upper limit to maintain. The loop ends with
    // the first run that needs fewer calls than failAt, so steps added to the executor are covered
    // without a change here.
    for (int failAt = 1;; ++failAt) {
        // Files and journal start afresh in each round; a record or a half-moved file from the
        // round before would otherwise be counted for this one.
        fs::remove_all(m_dir / "w");
        fs::remove_all(m_journal);
        writeText(m_dir / "w/a", "A");
        writeText(m_dir / "w/b", "BB");
        CountingOperations counting;
        counting.failAt = failAt;
        const auto plan = std::vector{move("w/a", "w/x"), move("w/b", "w/y")};
        try {
            executor(counting.wrap()).moveItems(plan);
        } catch (const DurableFileMutationError& error) {
            if (error.kind() == DurableFileMutationError::Kind::recoveryRequired) {
                EXPECT_EQ(records(m_journal).size(), 1u) << failAt;
                continue;
            }
            // Apart from recoveryRequired, only journalUnavailable is allowed from this type.
            // Plain system errors are swallowed below, since the files on disk decide what is
            // checked next.
            EXPECT_EQ(error.kind(), DurableFileMutationError::Kind::journalUnavailable) << failAt;
        } catch (const std::system_error&) {
        }
        // calls stays below failAt only when the failing call was never reached. A batch can also
        // throw after both moves are done, for instance when removing the record fails, so the
        // condition below looks at the files as well as at this flag.
        const bool done = counting.calls < failAt;
        if (done || (present(m_dir / "w/x") && present(m_dir / "w/y"))) {
            EXPECT_EQ(readText(m_dir / "w/x"), "A") << failAt;
            EXPECT_EQ(readText(m_dir / "w/y"), "BB") << failAt;
            EXPECT_FALSE(present(m_dir / "w/a")) << failAt;
        } else {
            EXPECT_EQ(readText(m_dir / "w/a"), "A") << failAt;
            EXPECT_EQ(readText(m_dir / "w/b"), "BB") << failAt;
            EXPECT_FALSE(present(m_dir / "w/x")) << failAt;
            EXPECT_FALSE(present(m_dir / "w/y")) << failAt;
            // Only a failed removal of the finished batch's record may leave one behind.
            if (!records(m_journal).empty()) ADD_FAILURE() << "record kept after a clean rollback at " << failAt;
        }
        if (done) break;
    }
}

TEST_F(MoveBatch, AChangedDestinationIsPreservedAndTheRecordKept) {
    file("a", "A");
    file("b", "B");
    file("taken", "keep");
    auto ops = FileMutationOperations::system();
    auto base = ops.moveItem;
    // Rewrites a2 straight after the real move, so it no longer matches what was recorded for a.
    // When "taken" then refuses b, the rollback must leave a2 alone, or the foreign content would
    // end up under the old name.
    ops.moveItem = [&, base](const fs::path& from, const fs::path& to) {
        base(from, to);
        if (to == m_dir / "a2") writeText(m_dir / "a2", "changed by someone else");
    };
    const auto error = failureOf([&] { executor(ops).moveItems({move("a", "a2"), move("b", "taken")}); });
    EXPECT_EQ(error.kind(), DurableFileMutationError::Kind::recoveryRequired);
    EXPECT_EQ(error.message(), "The destination no longer matches the recorded source; it was preserved.");
    EXPECT_EQ(std::string(error.what()),
              "The file operation was interrupted and needs recovery: " + error.message());
    const auto kept = records(m_journal);
    ASSERT_EQ(kept.size(), 1u);
    // The error carries the intent's id and the record's file name follows from it, so a caller
    // can match a failure with its record.
    EXPECT_EQ(kept[0].filename().string(), fileMutationRecordName(*error.intentId()));
    EXPECT_EQ(readText(m_dir / "a2"), "changed by someone else");
    EXPECT_EQ(readText(m_dir / "b"), "B");
}

// The rollback runs from b back to a. The text for b, where neither path exists, therefore
// precedes the one for a, where both exist, with one space between them. c was never moved and
// adds nothing.
TEST_F(MoveBatch, SeveralRollbackMessagesJoinLastItemFirst) {
    file("a", "A");
    file("b", "B");
    file("c", "C");
    file("taken", "keep");
    auto ops = FileMutationOperations::system();
    auto base = ops.moveItem;
    ops.moveItem = [&, base](const fs::path& from, const fs::path& to) {
        base(from, to);
        if (to == m_dir / "a2") writeText(m_dir / "a", "again");        // both exist
        if (to == m_dir / "b2") fs::remove(m_dir / "b2");               // neither exists
    };
    const auto error = failureOf([&] {
        executor(ops).moveItems({move("a", "a2"), move("b", "b2"), move("c", "taken")});
    });
    EXPECT_EQ(error.message(),
              "Neither source nor destination is currently available. "
              "Both source and destination exist; both copies were preserved.");
}

TEST_F(MoveBatch, NoRecoveryFolderOrAnUnwritableOneFailsBeforeAnyChange) {
    file("a", "A");
    file("b", "B");
    DurableFileMutationExecutor none;
    // Two moves are needed here, since a single untagged rename on one mount writes no record and
    // would not notice the missing folder.
    auto error = failureOf([&] { none.moveItems({move("a", "x"), move("b", "y")}); });
    EXPECT_EQ(error, DurableFileMutationError::journalUnavailable("No recovery folder is configured."));
    EXPECT_STREQ(error.what(), "The file operation could not create its recovery record: No recovery folder is configured.");

    file("plain", "a file where the folder should be");
    DurableFileMutationExecutor blocked;
    // "plain" is a regular file, so no folder can be created below it. Unlike missing permissions,
    // this also fails when the tests run as root.
    blocked.journalDirectory = m_dir / "plain/journal";
    error = failureOf([&] { blocked.moveItems({move("a", "x"), move("b", "y")}); });
    EXPECT_EQ(error.kind(), DurableFileMutationError::Kind::journalUnavailable);
    EXPECT_EQ(readText(m_dir / "a"), "A");
    EXPECT_FALSE(present(m_dir / "x"));
}

TEST_F(MoveBatch, JournalFolderIsPrivateAndALinkedOneIsRefused) {
    file("a", "A");
    file("b", "B");
    // The folder exists beforehand and is readable by others (0755), so the 0700 expected below
    // shows that the executor also tightens a folder it did not create.
    fs::create_directories(m_journal);
    ::chmod(m_journal.c_str(), 0755);
    auto ops = FileMutationOperations::system();
    mode_t recordMode = 0;
    auto write = ops.writeDataAtomically;
    // The record is gone once the batch has finished, so its mode is read right after each write.
    // recordMode ends up with the mode from the last write, the commit.
    ops.writeDataAtomically = [&, write](const std::string& bytes, const fs::path& path) {
        write(bytes, path);
        struct stat info {};
        ::stat(path.c_str(), &info);
        recordMode = info.st_mode & 07777;
    };
    executor(ops).moveItems({move("a", "x"), move("b", "y")});
    struct stat info {};
    ASSERT_EQ(::stat(m_journal.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(recordMode, 0600u);

    fs::create_directory(m_dir / "real");
    // The link leads to a usable folder, so the refusal is about the link itself. The moves back
    // from x and y must then not start.
    fs::create_directory_symlink(m_dir / "real", m_dir / "linked");
    DurableFileMutationExecutor linked;
    linked.journalDirectory = m_dir / "linked";
    const auto error = failureOf([&] { linked.moveItems({move("x", "a"), move("y", "b")}); });
    EXPECT_EQ(error.kind(), DurableFileMutationError::Kind::journalUnavailable);
    EXPECT_TRUE(present(m_dir / "x"));
}

// Every tagged case runs against the in-memory fake and the real tag database.
class TaggedMoveBatch : public MoveBatch, public ::testing::WithParamInterface<test::TagStoreKind> {
protected:
    // Built from m_dir, which belongs to a base class and is therefore ready before this member is
    // initialised.
    std::shared_ptr<test::TaggedFiles> m_tags = std::make_shared<test::TaggedFiles>(GetParam(), m_dir.path());
    // This is only a path; the file does not exist yet. Tests that expect tags to be relocated
    // first write an empty file here, because without it the executor leaves the tag store alone.
    fs::path m_tagDatabase = m_dir / "user-tags.sqlite";
    DurableFileMutationExecutor tagged(FileMutationOperations ops = FileMutationOperations::system()) const {
        return test::executorWithTags(m_journal, m_tagDatabase, *m_tags, std::move(ops));
    }
};

INSTANTIATE_TEST_SUITE_P(Stores, TaggedMoveBatch,
                         ::testing::Values(test::TagStoreKind::fake, test::TagStoreKind::database), test::tagStoreName);

TEST_P(TaggedMoveBatch, WithoutATagDatabaseFileNoStoreIsOpened) {
    file("a", "A");
    const Uuid id = m_tags->tag((m_dir / "a").string());
    tagged().moveItems({move("a", "b")});
    // The store does know the file, yet nothing is applied and the tag keeps the old path: a
    // missing database file switches the tag step off altogether.
    EXPECT_EQ(m_tags->applyCount, 0);
    EXPECT_EQ(m_tags->source(id).path, (m_dir / "a").string());
}

// The tag belongs to a file inside the moved folder, so its new path has to be derived from the
// folder's move: folder/clip.mov becomes renamed/clip.mov. The tag also makes a journalled batch
// out of a single rename, with one write more than an untagged batch.
TEST_P(TaggedMoveBatch, ATaggedRenameIsJournalledAndRelocatesTheTag) {
    writeText(m_tagDatabase, "");
    file("folder/clip.mov", "video");
    const Uuid id = m_tags->tag((m_dir / "folder/clip.mov").string());
    CountingOperations counting;
    tagged(counting.wrap()).moveItems({move("folder", "renamed")});
    EXPECT_EQ(m_tags->source(id).path, (m_dir / "renamed/clip.mov").string());
    EXPECT_EQ(counting.count("writeDataAtomically"), 3);  // planned, observed, committed
    EXPECT_TRUE(records(m_journal).empty());
}

// The tag store's first look and the destination disagree: the batch stops
// before the tags are written, and going back has nothing to undo in them.
TEST_P(TaggedMoveBatch, AStaleTagRollsTheMovesBackAndSettlesTheUntouchedTags) {
    writeText(m_tagDatabase, "");
    file("a", "A");
    const Uuid id = m_tags->tag((m_dir / "a").string());
    // Taken before the move and compared at the end, so the check covers the state of the store
    // and not just the path of one tag.
    const std::string state = m_tags->state();
    m_tags->skewObservedSeconds = 1;  // the file changed since the tag store looked
    try {
        tagged().moveItems({move("a", "b")});
        FAIL() << "no error";
    } catch (const UserTagError& error) {
        EXPECT_EQ(error.kind(), UserTagError::Kind::staleChange);
    }
    EXPECT_EQ(readText(m_dir / "a"), "A");
    EXPECT_FALSE(present(m_dir / "b"));
    EXPECT_EQ(m_tags->source(id).path, (m_dir / "a").string());
    EXPECT_EQ(m_tags->state(), state);
    EXPECT_TRUE(records(m_journal).empty());
    EXPECT_EQ(executor().recoverInterruptedMutations().issues.size(), 0u);
}

// A tagged file inside a moved folder grows between planning and the look at
// its destination: the folder goes back, the tags were never written, and
// no record is left to report at every launch.
TEST_P(TaggedMoveBatch, AFileThatChangesDuringTheMoveLeavesNoRecordAndTheTagsAsTheyWere) {
    writeText(m_tagDatabase, "");
    file("album/clip.mov", "video");
    const Uuid id = m_tags->tag((m_dir / "album/clip.mov").string());
    const std::string state = m_tags->state();
    FileMutationOperations ops = FileMutationOperations::system();
    const auto base = ops.moveItem;
    bool grown = false;
    // The file grows only after the folder has arrived, and only once. The executor planned with
    // the shorter file, so its look at the destination finds a different one.
    ops.moveItem = [&, base](const fs::path& from, const fs::path& to) {
        base(from, to);
        if (!grown && to == m_dir / "album2") {
            grown = true;
            std::ofstream(to / "clip.mov", std::ios::app) << " and more";
        }
    };
    try {
        tagged(ops).moveItems({move("album", "album2")});
        FAIL() << "no error";
    } catch (const UserTagError& error) {
        EXPECT_EQ(error.kind(), UserTagError::Kind::staleChange);
    }
    // The appended bytes survive the way back: the rollback moves the folder as it now is and does
    // not restore older content.
    EXPECT_EQ(readText(m_dir / "album/clip.mov"), "video and more");
    EXPECT_FALSE(present(m_dir / "album2"));
    EXPECT_TRUE(records(m_journal).empty());
    const auto recovered = tagged().recoverInterruptedMutations();
    // Zero settled and no issues together mean that recovery found nothing to do, not that it
    // repaired something quietly.
    EXPECT_EQ(recovered.settled, 0);
    EXPECT_TRUE(recovered.issues.empty());
    EXPECT_EQ(m_tags->source(id).path, (m_dir / "album/clip.mov").string());
    EXPECT_EQ(m_tags->state(), state);
}

TEST_P(TaggedMoveBatch, AFailedTagWriteRevertsTheMovesAndThrowsTheTagError) {
    writeText(m_tagDatabase, "");
    file("a", "A");
    file("c", "C");
    const Uuid id = m_tags->tag((m_dir / "a").string());
    // Only the forward write of the tags fails. The revert still goes through the store, which is
    // why two applications are counted below.
    m_tags->failForward = true;
    try {
        tagged().moveItems({move("a", "b"), move("c", "d")});
        FAIL() << "no error";
    } catch (const UserTagError& error) {
        EXPECT_EQ(error.kind(), UserTagError::Kind::invalidSource);
    }
    EXPECT_EQ(readText(m_dir / "a"), "A");
    // c has no tag, but it shares the batch with a and has to return as well.
    EXPECT_EQ(readText(m_dir / "c"), "C");
    EXPECT_EQ(m_tags->applyCount, 2);  // forward, then the revert
    EXPECT_EQ(m_tags->source(id).path, (m_dir / "a").string());
    EXPECT_TRUE(records(m_journal).empty());
}

}  // namespace
}  // namespace tovrin
