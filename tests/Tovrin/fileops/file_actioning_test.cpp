/*
 * Drives the file and companion services through their interfaces and checks what comes back by
 * future and what ends up on disk. The fixture hands each service an executor whose move step
 * blocks on a gate, so a test can look at an unfinished future, open the gate, and then read the
 * result. The gate is a promise and opens once; a test opens it itself, or teardown does. The last
 * two tests need no gate: one trashes a file under a redirected data folder, the other compares
 * plain collision values.
 */
#include "fileops_test_support.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "tests/support/path_arrival.h"
#include "tests/support/wait_deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace tovrin {
namespace {

using namespace tovrin::test;

bool arrives(const fs::path& path) { return waitForPath(path); }

class FileActioningFixture : public ::testing::Test {
protected:
    // The order of these members matters: media and dest are built from temp, and opened is taken
    // from gate, so each source has to be declared first.
    TempFolder temp;
    fs::path media = temp / "media";
    fs::path dest = temp / "dest";
    // Moves wait for the gate, so a test can act while a batch is under way.
    std::promise<void> gate;
    // Shared, so that it can be copied into the executor's callback and waited on for more than
    // one move.
    std::shared_future<void> opened = gate.get_future().share();

    void SetUp() override {
        writeText(media / "clip.mov", "video");
        // A sidecar is named by adding to the whole file name, extension included: clip.mov has
        // clip.mov.transcript.json.
        writeText(media / "clip.mov.transcript.json", "{}");
        fs::create_directories(dest);
    }
    void TearDown() override {
        // A failed assertion must not leave a batch waiting for ever.
        try {
            // Throws future_error when the test has already opened the gate, which is the normal
            // case for tests that open it themselves.
            gate.set_value();
        } catch (const std::future_error&) {
        }
    }
    // Swaps only the move step of the system operations and keeps the journal inside the temporary
    // folder. Steps other than moveItem do not wait here.
    DurableFileMutationExecutor gatedExecutor() {
        DurableFileMutationExecutor executor;
        executor.journalDirectory = temp / "journal";
        auto base = FileMutationOperations::system();
        // Both captures are copies, because the callback outlives this function and runs on
        // another thread.
        executor.operations.moveItem = [base, opened = opened](const fs::path& a, const fs::path& b) {
            opened.wait();
            base.moveItem(a, b);
        };
        return executor;
    }
    std::string p(const fs::path& path) const { return path.string(); }
};

TEST_F(FileActioningFixture, MoveRunsOffTheCallerAndACancelledFutureDoesNotStopIt) {
    const std::shared_ptr<FileActioning> files = std::make_shared<FileActionService>(gatedExecutor());
    const auto caller = std::this_thread::get_id();
    // Guards reports, which is filled from the calling thread first and from a worker later.
    std::mutex lock;
    std::vector<std::pair<FileTransferProgress, std::thread::id>> reports;
    auto future = files->moveItems(
        {p(media / "clip.mov")}, p(dest),
        [&](const FileTransferProgress& report) {
            std::lock_guard held(lock);
            reports.emplace_back(report, std::this_thread::get_id());
        },
        std::make_shared<FileTransferCancellation>());
    // The caller has its future while the batch still waits at the gate.
    EXPECT_FALSE(future.isFinished());
    {
        std::lock_guard held(lock);
        // An assertion that stops the test, since the next lines index into the vector.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].second, caller);  // the first report comes from the caller
        EXPECT_EQ(reports[0].first.currentItemName, "clip.mov");
    }
    // This cancels the future only. The FileTransferCancellation token passed above is never
    // cancelled, and that token is what stops a batch, as the next test shows.
    future.cancel();  // the caller gives up
    gate.set_value();
    // Watches the disk instead of the cancelled future, so the moved sidecar itself proves that
    // the batch went on.
    EXPECT_TRUE(arrives(dest / "clip.mov.transcript.json"));
    future.waitForFinished();
    EXPECT_TRUE(present(dest / "clip.mov"));
    EXPECT_FALSE(present(media / "clip.mov"));
    std::lock_guard held(lock);
    // One report before the move and one after it. The sidecar moved too, yet it adds no report
    // and completedItems is 1, not 2.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[1].second, caller);
    EXPECT_EQ(reports[1].first.completedItems, 1);
}

TEST_F(FileActioningFixture, ErrorsReachTheFutureUnchanged) {
    // Opened before any call, because result() below blocks this thread and nobody else could open
    // the gate.
    gate.set_value();
    const std::shared_ptr<FileActioning> files = std::make_shared<FileActionService>(gatedExecutor());
    auto token = std::make_shared<FileTransferCancellation>();
    try {
        // The destination is the folder clip.mov is already in. Without the ADD_FAILURE a call
        // that threw nothing would pass unnoticed.
        files->moveItems({p(media / "clip.mov")}, p(media), {}, token).result();
        ADD_FAILURE() << "moved into its own folder";
    } catch (const FileActionError& error) {
        EXPECT_EQ(error, FileActionError(FileActionError::Kind::sameDirectory));
    }
    try {
        files->copyItems({p(media / "gone.mov")}, p(dest), {}, token).result();
        ADD_FAILURE() << "copied a missing item";
    } catch (const FileActionError& error) {
        EXPECT_EQ(error, FileActionError(FileActionError::Kind::sourceMissing));
    }
    EXPECT_THROW(files->moveToTrash(p(media / "gone.mov")).result(), FileTrashError);
    // The same token served the calls above, so it is cancelled only now. The next two requests
    // are otherwise valid, which leaves the token as the reason for the error.
    token->cancel();
    EXPECT_THROW(files->moveItems({p(media / "clip.mov")}, p(dest), {}, token).result(), CancellationError);
    EXPECT_THROW(files->copyItems({p(media / "clip.mov")}, p(dest), {}, token).result(), CancellationError);
    EXPECT_TRUE(present(media / "clip.mov"));
    EXPECT_TRUE(fs::is_empty(dest));
}

TEST_F(FileActioningFixture, CompanionOperationsRunAsTasksAndSuggestionsNeverFail) {
    const std::shared_ptr<MediaCompanioning> companion = std::make_shared<MediaCompanionService>(gatedExecutor());
    // The new name carries no extension; .mov is kept from the source, giving Interview.mov.
    auto renamed = companion->execute(*MediaCompanionPlan::rename(p(media / "clip.mov"), "Interview"));
    EXPECT_FALSE(renamed.isFinished());
    gate.set_value();
    EXPECT_EQ(renamed.result(), (MediaCompanionResult{p(media / "Interview.mov"), true}));
    EXPECT_TRUE(present(media / "Interview.mov.transcript.json"));

    try {
        // The rename above took clip.mov away, so the plan names a source that is gone and the
        // error arrives through the future.
        companion->executeBatch({*MediaCompanionPlan::move(p(media / "clip.mov"), p(dest), "clip.mov")}).result();
        ADD_FAILURE() << "moved a missing file";
    } catch (const MediaCompanionError& error) {
        EXPECT_EQ(error, MediaCompanionError(MediaCompanionError::Kind::sourceMissing));
    }
    // An empty batch is a success with no results, not an error.
    EXPECT_TRUE(companion->executeBatch({}).result().empty());

    writeText(media / "Talk.mov", "other");
    EXPECT_EQ(companion->suggestedRenameName(p(media / "Interview.mov"), "Talk").result(), "Talk 2.mov");
    // Text that leaves no usable name gives no suggestion instead of an exception; so does a move
    // into the item's own folder, below.
    EXPECT_EQ(companion->suggestedRenameName(p(media / "Interview.mov"), " / ").result(), std::nullopt);
    EXPECT_EQ(companion->suggestedMoveName(p(media / "Interview.mov"), p(media)).result(), std::nullopt);
    // Nothing called Talk.mov is in dest, yet the suggestion is numbered from 2 here as well.
    EXPECT_EQ(companion->suggestedMoveName(p(media / "Talk.mov"), p(dest)).result(), "Talk 2.mov");
}

TEST(FileActioningTrash, ACallerThatGivesUpStillHasTheItemTrashed) {
    TempFolder temp;
    const fs::path dataHome = temp / "data";
    fs::create_directories(dataHome);
    {
        // Has to stay in force until waitForFinished returns, so that the task still sees the
        // redirected folder; the enclosing block ends its life right after.
        const test::ScopedEnvironment trashHome("XDG_DATA_HOME", dataHome.string());
        writeText(temp / "old.mov", "video");
        const std::shared_ptr<FileActioning> files = std::make_shared<FileActionService>();
        auto future = files->moveToTrash((temp / "old.mov").string());
        future.cancel();
        future.waitForFinished();
    }
    EXPECT_FALSE(present(temp / "old.mov"));
    EXPECT_EQ(readText(dataHome / "Trash" / "files" / "old.mov"), "video");
}

TEST(MediaCollisions, EqualOnlyWhenEveryFieldIs) {
    FileItem item;
    item.id = item.url = "/m/clip.mov";
    item.displayName = "clip.mov";
    item.mediaKind = MediaKind::video;
    FileItem other = item;
    // Differs from item in the size alone, so the comparisons below show that the whole FileItem
    // counts and not just its id or path.
    other.fileSize = 12;

    const PendingMediaMoveCollision move{item, "/other", "clip 2.mov"};
    EXPECT_EQ(move, (PendingMediaMoveCollision{item, "/other", "clip 2.mov"}));
    EXPECT_NE(move, (PendingMediaMoveCollision{other, "/other", "clip 2.mov"}));
    EXPECT_NE(move, (PendingMediaMoveCollision{item, "/elsewhere", "clip 2.mov"}));
    EXPECT_NE(move, (PendingMediaMoveCollision{item, "/other", "clip 3.mov"}));

    const PendingMediaRenameCollision rename{item, " Interview ", "Interview.mov", "Interview 2.mov"};
    EXPECT_EQ(rename, (PendingMediaRenameCollision{item, " Interview ", "Interview.mov", "Interview 2.mov"}));
    // The typed name is compared as it stands: the surrounding spaces make " Interview " and
    // "Interview" different.
    EXPECT_NE(rename, (PendingMediaRenameCollision{item, "Interview", "Interview.mov", "Interview 2.mov"}));
    EXPECT_NE(rename, (PendingMediaRenameCollision{item, " Interview ", "Interview.mp4", "Interview 2.mov"}));
    EXPECT_NE(rename, (PendingMediaRenameCollision{other, " Interview ", "Interview.mov", "Interview 2.mov"}));
}

}  // namespace
}  // namespace tovrin
