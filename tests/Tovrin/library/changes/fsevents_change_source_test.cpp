// The change source on real inotify in temporary folders.
#include "tests/support/temp_folder.h"
#include "tests/support/wait_deadline.h"
#include "Tovrin/library/library.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <thread>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Reason = AssetChangeRecoveryReason;

// Reads batches until one satisfies the predicate; gives up (nothing) after
// a generous deadline so a lost event fails the test instead of hanging it.
template <typename Predicate>
std::optional<AssetChangeBatch> waitFor(AssetChangeSequence& sequence, Predicate predicate,
                                        std::chrono::milliseconds deadline = test::eventWait()) {
    // next() blocks without a time limit, so a second thread asks it to stop once the deadline
    // passes; next() then returns nothing and the loop ends. That also ends the stream, so a
    // sequence is of no further use after a failed wait. Batches that do not satisfy the predicate
    // are dropped, and a test that needs them must collect them inside the predicate.
    std::stop_source stop;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        // Testing finished, and not relying on the notification alone, covers a batch that arrives
        // before this thread has begun to wait.
        if (!done.wait_for(lock, deadline, [&] { return finished; })) stop.request_stop();
    });
    std::optional<AssetChangeBatch> found;
    while (auto batch = sequence.next(stop.get_token())) {
        if (predicate(*batch)) {
            found = std::move(batch);
            break;
        }
    }
    {
        // Set under the mutex so that the watchdog cannot miss it between its test and its sleep.
        std::lock_guard lock(mutex);
        finished = true;
    }
    done.notify_all();
    // The watchdog refers to locals of this function, so it must have ended before they go.
    watchdog.join();
    return found;
}

// The temporary stream is closed at the end of the statement, so the file is complete when this
// returns. An existing file is overwritten.
void write(const fs::path& file, const std::string& text = "x") { std::ofstream(file) << text; }

class FSEventsChangeSourceTest : public ::testing::Test {
protected:
    // Batches carry resolved paths, so expected paths have to be built from a resolved root. The
    // path must already exist, otherwise canonical throws.
    std::string real(const fs::path& p) { return fs::canonical(p).string(); }
    test::TempFolder temp;
    FSEventsChangeSource::Options options{FSEventsChangeSource::kIntelligenceLabel, true, 20};
};

TEST_F(FSEventsChangeSourceTest, NoRootsThrowsAndRegistersNothing) {
    FSEventsChangeSource source(options);
    // changes() itself does not throw: the error is kept in the sequence and comes out of the
    // first next().
    AssetChangeSequence sequence = source.changes({}, 0);
    EXPECT_EQ(source.activeStreamCount(), 0u);
    try {
        sequence.next();
        FAIL() << "expected noRoots";
    } catch (const FSEventsChangeSourceError& error) {
        EXPECT_EQ(error.kind(), FSEventsChangeSourceError::Kind::noRoots);
    }
}

TEST_F(FSEventsChangeSourceTest, AMissingRootFailsToStart) {
    FSEventsChangeSource source(options);
    AssetChangeSequence sequence = source.changes({temp / "absent"}, 0);
    // A start that fails must leave neither a stream nor a single watch behind.
    EXPECT_EQ(source.activeStreamCount(), 0u);
    EXPECT_EQ(source.watchCount(), 0u);
    try {
        sequence.next();
        FAIL() << "expected streamStartFailed";
    } catch (const FSEventsChangeSourceError& error) {
        EXPECT_EQ(error.kind(), FSEventsChangeSourceError::Kind::streamStartFailed);
    }
}

TEST_F(FSEventsChangeSourceTest, CreateRenameAndDeleteMakeTheRootDirty) {
    fs::create_directory(temp / "Clips");
    const std::string root = real(temp / "Clips");
    FSEventsChangeSource source(options);
    // Through a symbolic link and twice: one root, resolved.
    fs::create_directory_symlink(temp / "Clips", temp / "link");
    // The link and the spelling with a trailing slash both resolve to root, so the batch below
    // names one dirty root and not two.
    AssetChangeSequence sequence = source.changes({temp / "link", temp / "Clips/"}, 12345);
    EXPECT_EQ(source.activeStreamCount(), 1u);

    write(fs::path(root) / "a.mov");
    auto created = waitFor(sequence, [&](const AssetChangeBatch& b) { return b.changedPaths.count(root + "/a.mov"); });
    ASSERT_TRUE(created);
    EXPECT_EQ(created->dirtyRootPaths, std::set<std::string>{root});
    EXPECT_TRUE(created->recoveryReasons.empty());
    // Any since starts from now: identifiers come from this process's counter.
    EXPECT_GT(created->latestEventID, 12345u);

    fs::rename(fs::path(root) / "a.mov", fs::path(root) / "b.mov");
    auto renamed = waitFor(sequence, [&](const AssetChangeBatch& b) { return b.changedPaths.count(root + "/b.mov"); });
    ASSERT_TRUE(renamed);
    // Identifiers grow from batch to batch, which the removal below relies on.
    EXPECT_GT(renamed->latestEventID, created->latestEventID);

    fs::remove(fs::path(root) / "b.mov");
    // The rename has already reported b.mov, so the path alone would not show that this batch is
    // about the removal. The higher identifier does.
    auto removed = waitFor(sequence, [&](const AssetChangeBatch& b) {
        return b.changedPaths.count(root + "/b.mov") && b.latestEventID > renamed->latestEventID;
    });
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->dirtyRootPaths, std::set<std::string>{root});
}

TEST_F(FSEventsChangeSourceTest, RootRemovedAndCreatedAgainIsWatchedAgain) {
    fs::create_directory(temp / "Clips");
    const std::string root = real(temp / "Clips");
    FSEventsChangeSource source(options);
    AssetChangeSequence sequence = source.changes({root}, 0);

    fs::remove(root);
    // Losing the root is reported as a recovery reason, not as a changed path.
    auto gone = waitFor(sequence, [](const AssetChangeBatch& b) { return b.recoveryReasons.count(Reason::rootChanged); });
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->dirtyRootPaths, std::set<std::string>{root});

    fs::create_directory(root);
    // Removal and return carry the same reason. The first notice was consumed above, so this has
    // to be another batch.
    auto back = waitFor(sequence, [](const AssetChangeBatch& b) { return b.recoveryReasons.count(Reason::rootChanged); });
    ASSERT_TRUE(back);
    // The new folder's own events arrive again.
    write(fs::path(root) / "new.mov");
    // An inotify watch belongs to the folder itself and not to its path, so the new folder is
    // silent until it gets a watch of its own.
    ASSERT_TRUE(waitFor(sequence, [&](const AssetChangeBatch& b) { return b.changedPaths.count(root + "/new.mov"); }));
}

TEST_F(FSEventsChangeSourceTest, AncestorRenamedAwayIsRootChanged) {
    fs::create_directories(temp / "Show/Clips");
    const std::string root = real(temp / "Show/Clips");
    FSEventsChangeSource source(options);
    AssetChangeSequence sequence = source.changes({root}, 0);

    // The root itself is not touched, only its parent, yet its path no longer leads anywhere.
    fs::rename(temp / "Show", temp / "Renamed");
    auto moved = waitFor(sequence, [](const AssetChangeBatch& b) { return b.recoveryReasons.count(Reason::rootChanged); });
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->dirtyRootPaths, std::set<std::string>{root});

    // The moved folder is no longer the root: its changes are not reported.
    write(temp / "Renamed/Clips/elsewhere.mov");
    // The parent was renamed away as well, so both levels have to be made again.
    fs::create_directories(temp / "Show/Clips");
    std::set<std::string> seen;
    // Keeps the paths of every batch, including those waitFor drops, so that the final checks
    // cover all that was reported since the rename.
    const auto collect = [&](const AssetChangeBatch& b) {
        seen.insert(b.changedPaths.begin(), b.changedPaths.end());
        return b.recoveryReasons.count(Reason::rootChanged) > 0;
    };
    ASSERT_TRUE(waitFor(sequence, collect));  // the path is a folder again
    // The new folder may be watched a moment after that notice: write until
    // one of its files is reported.
    bool reported = false;
    // Each attempt uses a new name, because a file written before the watch exists is not reported
    // later. A further rootChanged notice also ends the wait, and the next attempt then writes
    // again. If neither arrives, the deadline passes and the assertion below fails.
    for (int attempt = 0; attempt < 40 && !reported; ++attempt) {
        const std::string file = root + "/here-" + std::to_string(attempt) + ".mov";
        write(file);
        auto batch = waitFor(sequence, [&](const AssetChangeBatch& b) {
            seen.insert(b.changedPaths.begin(), b.changedPaths.end());
            return b.changedPaths.count(file) > 0 || b.recoveryReasons.count(Reason::rootChanged) > 0;
        });
        ASSERT_TRUE(batch);
        reported = batch->changedPaths.count(file) > 0;
    }
    EXPECT_TRUE(reported);
    // A watch left on the moved folder could report the file under the old root or under its new
    // place, so both spellings are ruled out.
    EXPECT_EQ(seen.count(root + "/elsewhere.mov"), 0u);
    EXPECT_EQ(seen.count(real(temp / "Renamed/Clips") + "/elsewhere.mov"), 0u);
}

TEST_F(FSEventsChangeSourceTest, StoppingTheConsumerStopsTheStreamOnce) {
    fs::create_directory(temp / "Clips");
    FSEventsChangeSource source(options);
    {
        AssetChangeSequence sequence = source.changes({temp / "Clips"}, 0);
        EXPECT_EQ(source.activeStreamCount(), 1u);
        EXPECT_GT(source.watchCount(), 0u);
    }
    // The sequence owns its stream: leaving the scope destroyed it, and that alone released the
    // watches.
    EXPECT_EQ(source.activeStreamCount(), 0u);
    EXPECT_EQ(source.watchCount(), 0u);
    EXPECT_EQ(source.stoppedStreamCount(), 1u);

    // A cancelled wait terminates too.
    AssetChangeSequence sequence = source.changes({temp / "Clips"}, 0);
    std::stop_source stop;
    // Requested before the call, so next() must notice a stop that is already pending and not
    // block.
    stop.request_stop();
    EXPECT_EQ(sequence.next(stop.get_token()), std::nullopt);
    // The sequence still exists here, so it was the cancelled wait that ended the stream. The
    // stopped count goes from 1 to 2.
    EXPECT_EQ(source.activeStreamCount(), 0u);
    EXPECT_EQ(source.stoppedStreamCount(), 2u);
}

TEST_F(FSEventsChangeSourceTest, ReleasingTheSourceEndsEveryConsumer) {
    fs::create_directory(temp / "A");
    fs::create_directory(temp / "B");
    auto source = std::make_unique<FSEventsChangeSource>(options);
    AssetChangeSequence first = source->changes({temp / "A"}, 0);
    AssetChangeSequence second = source->changes({temp / "A", temp / "B"}, 0);
    EXPECT_EQ(source->activeStreamCount(), 2u);
    // Starts out holding a batch, so that the empty value checked below can only have come from
    // next().
    std::optional<AssetChangeBatch> got = AssetChangeBatch{};
    std::thread waiting([&] { got = first.next(); });
    // The thread may be blocked in next() or not have reached it yet; in both cases it must end,
    // or the join hangs.
    source.reset();
    waiting.join();
    EXPECT_EQ(got, std::nullopt);
    // A sequence may outlive its source and then reports the end instead of failing.
    EXPECT_EQ(second.next(), std::nullopt);
}

TEST_F(FSEventsChangeSourceTest, TwoStreamsOnOneFolderEachGetTheChange) {
    fs::create_directories(temp / "A/B");
    const std::string outer = real(temp / "A");
    const std::string inner = real(temp / "A/B");
    FSEventsChangeSource source(options);
    // The two roots overlap: the inner folder lies directly inside the outer one, and each stream
    // must still report only against its own root.
    AssetChangeSequence one = source.changes({outer}, 0);
    AssetChangeSequence two = source.changes({inner}, 0);
    write(fs::path(inner) / "x.mov");
    auto innerBatch = waitFor(two, [&](const AssetChangeBatch& b) { return b.changedPaths.count(inner + "/x.mov"); });
    ASSERT_TRUE(innerBatch);
    EXPECT_EQ(innerBatch->dirtyRootPaths, std::set<std::string>{inner});
    write(fs::path(outer) / "y.mov");
    auto outerBatch = waitFor(one, [&](const AssetChangeBatch& b) { return b.changedPaths.count(outer + "/y.mov"); });
    ASSERT_TRUE(outerBatch);
    EXPECT_EQ(outerBatch->changedPaths.count(inner + "/x.mov"), 0u);  // one level deep
    // Assigning over the sequence destroys the old one and so ends the inner stream. The failing
    // sequence is only something to put in its place and is never read.
    two = AssetChangeSequence::failing(nullptr);
    // The inner stream's watches are gone; the outer's stay.
    EXPECT_EQ(source.activeStreamCount(), 1u);
    write(fs::path(outer) / "z.mov");
    EXPECT_TRUE(waitFor(one, [&](const AssetChangeBatch& b) { return b.changedPaths.count(outer + "/z.mov"); }));
}

}  // namespace
}  // namespace tovrin
