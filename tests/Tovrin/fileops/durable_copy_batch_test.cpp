/*
 * Runs the executor's copyItems on real files in a temporary folder and checks what remains on
 * disk and in the journal after success, cancellation and failure. Each test builds a plan from
 * paths below m_dir and hands the executor a set of file operations in which single entries are
 * counted or replaced. Faults are mostly injected around the real system operation, so the copy
 * still takes place before or after the disturbance. The recurring check is the journal: it is
 * empty after a finished or fully undone batch and holds one record when the clean-up could not
 * finish.
 */
#include "fileops_test_support.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using test::CountingOperations;
using test::present;
using test::readText;
using test::records;
using test::writeText;
namespace fs = std::filesystem;

class CopyBatch : public test::JournalledFolderTest {
protected:
    FileMutationMove item(const std::string& from, const std::string& to) const {
        return FileMutationMove::make((m_dir / from).string(), (m_dir / to).string());
    }
};

// The first file has 1,500,000 bytes, so it reports twice, at 1,048,576 and at its full size.
// Counts for the folder run on across its files, 3 after "aaa" and 5 after "bb", and they carry
// the planned folder's path, not that of the file inside it.
TEST_F(CopyBatch, CopiesEverythingAndReportsGrowingCountsForTheItemAsGiven) {
    writeText(m_dir / "src/one", std::string(1'500'000, 'x'));
    writeText(m_dir / "src/tree/a", "aaa");
    writeText(m_dir / "src/tree/b", "bb");
    const auto plan = std::vector{item("src/one", "dst/one"), item("src/tree", "dst/tree")};
    fs::create_directory(m_dir / "dst");
    std::vector<std::pair<std::string, std::int64_t>> calls;
    CountingOperations counting;
    executor(counting.wrap()).copyItems(
        plan, [&](const FileMutationMove& move, std::int64_t bytes) { calls.emplace_back(move.destinationPath, bytes); },
        [] { return false; });
    EXPECT_EQ(readText(m_dir / "dst/one").size(), 1'500'000u);
    EXPECT_EQ(readText(m_dir / "dst/tree/a"), "aaa");
    EXPECT_TRUE(present(m_dir / "src/one"));
    const std::vector<std::pair<std::string, std::int64_t>> expected = {
        {plan[0].destinationPath, 1'048'576}, {plan[0].destinationPath, 1'500'000},
        {plan[1].destinationPath, 3}, {plan[1].destinationPath, 5}};
    EXPECT_EQ(calls, expected);
    // One write is the planned record and one the commit. With a progress handler the bytes are
    // copied chunk by chunk, so copyItem is not used at all.
    EXPECT_EQ(counting.count("writeDataAtomically"), 2);
    EXPECT_EQ(counting.count("copyItem"), 0);
    EXPECT_TRUE(records(m_journal).empty());
}

TEST_F(CopyBatch, CancellingTheThirdItemRemovesEveryCopyLastFirst) {
    for (const char* name : {"a", "b", "c", "d"}) writeText(m_dir / "src" / name, std::string(2'000'000, *name));
    fs::create_directory(m_dir / "dst");
    const auto plan = std::vector{item("src/a", "dst/a"), item("src/b", "dst/b"), item("src/c", "dst/c"),
                                  item("src/d", "dst/d")};
    std::vector<std::string> removed;
    auto ops = FileMutationOperations::system();
    auto remove = ops.removeItem;
    // Notes the name before the real removal runs, so the list shows the order in which removals
    // were attempted.
    ops.removeItem = [&, remove](const fs::path& path) {
        removed.push_back(path.filename().string());
        remove(path);
    };
    bool cancel = false;
    EXPECT_THROW(executor(ops).copyItems(
                     plan,
                     [&](const FileMutationMove& move, std::int64_t) {
                         // Each file has 2,000,000 bytes, so the first report for c arrives while
                         // part of it is still to be copied; the partial c must be removed too.
                         if (move.destinationPath == plan[2].destinationPath) cancel = true;  // after its first chunk
                     },
                     [&] { return cancel; }),
                 CancellationError);
    // Four removals are three copies and the record; d was never started, so nothing is removed
    // for it. As the record goes last, it still exists while the copies are being deleted.
    ASSERT_EQ(removed.size(), 4u);
    EXPECT_EQ(std::vector(removed.begin(), removed.begin() + 3), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(fs::path(removed[3]).extension(), ".json");
    for (const char* name : {"a", "b", "c", "d"}) EXPECT_FALSE(present(m_dir / "dst" / name)) << name;
    EXPECT_TRUE(records(m_journal).empty());
}

TEST_F(CopyBatch, WithoutProgressIsCancelledIsNeverAsked) {
    writeText(m_dir / "a", "A");
    CountingOperations counting;
    bool asked = false;
    // The assignment also yields true, so a single question would both set the flag and cancel the
    // batch. The empty progress handler selects the plain copyItem path.
    executor(counting.wrap()).copyItems({item("a", "b")}, {}, [&] { return asked = true; });
    EXPECT_FALSE(asked);
    EXPECT_EQ(counting.count("copyItem"), 1);
    EXPECT_EQ(readText(m_dir / "b"), "A");
}

TEST_F(CopyBatch, ADestinationSomeoneElseCreatesAfterTheCheckIsNeverRemoved) {
    writeText(m_dir / "a", "A");
    writeText(m_dir / "b", "B");
    auto ops = FileMutationOperations::system();
    auto copy = ops.copyItem;
    ops.copyItem = [&, copy](const fs::path& from, const fs::path& to) {
        // Puts a foreign file in place just before the real copy, when the executor has already
        // found the destination free.
        if (to == m_dir / "b2") writeText(to, "another process's file");
        copy(from, to);
    };
    EXPECT_THROW(executor(ops).copyItems({item("a", "a2"), item("b", "b2")}, {}, {}), CopyDestinationExistsError);
    EXPECT_EQ(readText(m_dir / "b2"), "another process's file");
    // a2 was made by this batch and is taken back, while b2 was not and keeps its bytes.
    EXPECT_FALSE(present(m_dir / "a2"));
    EXPECT_TRUE(records(m_journal).empty());
}

TEST_F(CopyBatch, AnEjectedDestinationVolumeKeepsTheRecord) {
    writeText(m_dir / "a", "A");
    writeText(m_dir / "b", "B");
    fs::create_directory(m_dir / "stick");
    auto ops = FileMutationOperations::system();
    bool ejected = false;
    // Only the folder "stick" itself answers with a changing identifier. It is "stick-volume"
    // until ejected is set and "other-volume" afterwards, so the clean-up meets a different volume
    // from the one the batch started on.
    ops.volumeIdentifier = [&](const fs::path& path) -> std::optional<std::string> {
        if (path == m_dir / "stick") return ejected ? "other-volume" : "stick-volume";
        return "main-volume";
    };
    auto copy = ops.copyItem;
    ops.copyItem = [&, copy](const fs::path& from, const fs::path& to) {
        copy(from, to);
        if (to == m_dir / "stick/b") {
            // The stick is pulled and another volume is mounted in its place.
            fs::remove(to);
            ejected = true;
            throw std::system_error(EIO, std::generic_category(), "device gone");
        }
    };
    try {
        executor(ops).copyItems({item("a", "stick/a"), item("b", "stick/b")}, {}, {});
        FAIL() << "no error";
    } catch (const DurableFileMutationError& error) {
        EXPECT_EQ(error.kind(), DurableFileMutationError::Kind::recoveryRequired);
        EXPECT_EQ(error.message(), "The copy destination became unavailable before cleanup.");
    }
    // stick/a cannot be cleaned up on a volume that has been exchanged, so the record has to stay
    // for a later recovery.
    EXPECT_EQ(records(m_journal).size(), 1u);
}

TEST_F(CopyBatch, AFailedCommitRemovesEveryCopyAndThrowsTheWriteError) {
    writeText(m_dir / "a", "A");
    writeText(m_dir / "b", "B");
    CountingOperations counting;
    counting.failAt = 5;  // createDirectory, write, copy, copy, then the commit write
    try {
        executor(counting.wrap()).copyItems({item("a", "a2"), item("b", "b2")}, {}, {});
        FAIL() << "no error";
    } catch (const std::system_error& error) {
        // The text has to name writeDataAtomically, which shows that the fifth call was the commit
        // write and not a copy.
        EXPECT_NE(std::string(error.what()).find("writeDataAtomically"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(present(m_dir / "a2"));
    EXPECT_FALSE(present(m_dir / "b2"));
    EXPECT_TRUE(records(m_journal).empty());
}

TEST_F(CopyBatch, AFailedRemovalDuringCleanUpKeepsTheRecord) {
    writeText(m_dir / "a", "A");
    auto ops = FileMutationOperations::system();
    ops.removeItem = [](const fs::path&) { throw std::system_error(EACCES, std::generic_category(), "no"); };
    auto copy = ops.copyItem;
    ops.copyItem = [&, copy](const fs::path& from, const fs::path& to) {
        // Copies first and throws afterwards, so a2 exists although its copy reported a failure.
        // The clean-up must therefore also cover the item that was in progress.
        copy(from, to);
        throw std::system_error(EIO, std::generic_category(), "late failure");
    };
    try {
        executor(ops).copyItems({item("a", "a2")}, {}, {});
        FAIL() << "no error";
    } catch (const DurableFileMutationError& error) {
        EXPECT_EQ(error.message(), "A copied item could not be removed after the batch failed.");
    }
    EXPECT_TRUE(present(m_dir / "a2"));
    ASSERT_EQ(records(m_journal).size(), 1u);
    // The record left behind is the planned one: not committed, and marked as a copy. Without tags
    // the tagRelocations key is left out entirely, not written as an empty list.
    const auto intent = decodeFileMutationIntent(readText(records(m_journal)[0]));
    EXPECT_EQ(intent.operation, FileMutationOperation::copy);
    EXPECT_FALSE(intent.committed);
    EXPECT_EQ(readText(records(m_journal)[0]).find("tagRelocations"), std::string::npos);
}

}  // namespace
}  // namespace tovrin
