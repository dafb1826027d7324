// When a host applies and restores: equal inputs skip the apply, a
// selection-only apply walks no items, shouldRestore's table, the bounded
// attempt chain a newer restoration stops, the tracking gate and the restore
// origins every host shares.
#include "tests/Tovrin/browserhost/browser_host_test_support.h"
#include "Tovrin/appstate/browser/browser_selection.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tovrin::browserhost_test {
namespace {

// Runs what it is handed only when asked.
struct ManualScheduler {
    // Actions wait in the order they were scheduled and run from the front, so two restore chains
    // interleave here just as they queued.
    std::vector<std::function<void()>> pending;
    // The returned function captures this, so the ManualScheduler has to outlive the lifecycle
    // that holds it and must not be moved.
    BrowserHostScheduler scheduler() {
        return [this](std::function<void()> action) { pending.push_back(std::move(action)); };
    }
    bool runOne() {
        if (pending.empty()) return false;
        // The action leaves the queue before it runs because it may schedule its successor. A
        // push_back during the call could reallocate the vector and leave a reference to its front
        // dangling.
        auto action = std::move(pending.front());
        pending.erase(pending.begin());
        action();
        return true;
    }
};

// A changed folder restores in either mode, while a new token counts only in browser mode: going
// from token 1 to 2 restores with the browser shown and not with the viewer open. Coming back from
// video to browser restores even with the same folder and token.
TEST(BrowserHostLifecycle, ShouldRestoreFollowsFolderModeAndToken) {
    const URL trip = "/m/Trip", other = "/m/Other";
    const struct {
        const char* what;
        std::optional<URL> lastFolder;
        std::optional<ViewerMode> lastMode;
        std::optional<std::int64_t> lastToken;
        URL folder;
        ViewerMode mode;
        std::int64_t token;
        bool restores;
    } cases[] = {
        {"first apply", std::nullopt, std::nullopt, std::nullopt, trip, ViewerMode::browser, 1, true},
        {"nothing new", trip, ViewerMode::browser, 1, trip, ViewerMode::browser, 1, false},
        {"back from the video viewer", trip, ViewerMode::video, 1, trip, ViewerMode::browser, 1, true},
        {"viewer open, new token", trip, ViewerMode::video, 1, trip, ViewerMode::video, 2, false},
        {"viewer open, other folder", trip, ViewerMode::video, 1, other, ViewerMode::video, 1, true},
        {"browser, new token", trip, ViewerMode::browser, 1, trip, ViewerMode::browser, 2, true},
        {"browser, no token applied yet", trip, ViewerMode::browser, std::nullopt, trip, ViewerMode::browser, 1, true},
    };
    for (const auto& c : cases) {
        // The scheduler drops what it is given, since shouldRestore is asked directly and no
        // attempt has to run. A fresh lifecycle per row keeps one case from leaving state for the
        // next.
        BrowserHostLifecycle lifecycle([](std::function<void()>) {});
        // The three fields stand in for an earlier apply; nullopt means that none has set them.
        lifecycle.lastAppliedFolderID = c.lastFolder;
        lifecycle.lastViewerMode = c.lastMode;
        lifecycle.lastRestoreToken = c.lastToken;
        EXPECT_EQ(lifecycle.shouldRestore(c.folder, c.mode, c.token), c.restores) << c.what;
    }
}

TEST(BrowserHostLifecycle, AnAttemptChainRunsAtMostThreeTimesAndANewerRestorationStopsIt) {
    ManualScheduler manual;
    auto lifecycle = std::make_shared<BrowserHostLifecycle>(manual.scheduler());
    int first = 0, second = 0;
    // The comma expression counts the attempt and then returns true, which asks for another one.
    // This callback never reports that it is done, so only the attempt limit can end the chain.
    lifecycle->startRestore([&] { return ++first, true; });
    // The loop ends only because the chain is bounded; an unlimited one would keep the queue
    // filled for ever.
    while (manual.runOne()) {}
    EXPECT_EQ(first, BrowserHostLifecycle::maximumRestoreAttempts);

    first = 0;
    lifecycle->startRestore([&] { return ++first, true; });
    manual.runOne();  // attempt 1; attempt 2 waits
    // The old chain's second attempt is still at the front of the queue when the new chain is
    // added. It gets popped first but must not call its callback, so first stays at 1 while the
    // new chain has its full three attempts.
    lifecycle->startRestore([&] { return ++second, true; });
    while (manual.runOne()) {}
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 3);

    // An attempt that is done stops the chain; a lifecycle gone cancels it.
    int done = 0;
    lifecycle->startRestore([&] { return ++done, false; });
    while (manual.runOne()) {}
    EXPECT_EQ(done, 1);
    lifecycle->startRestore([&] { return ++done, true; });
    // This drops the only owner while an attempt is queued. The queued action still runs
    // afterwards, so it has to notice that the lifecycle has gone and leave the callback alone,
    // which keeps done at 1.
    lifecycle.reset();
    while (manual.runOne()) {}
    EXPECT_EQ(done, 1);
}

// Closings are counted: two calls to close need two calls to open before an action may run.
TEST(TrackingGate, ActionsWaitWhileClosedAndRunInOrderInLaterTurnsOnceOpen) {
    TrackingGate gate;
    std::vector<int> ran;
    auto schedule = gate.scheduler();
    gate.close();
    gate.close();
    schedule([&] { ran.push_back(1); });
    schedule([&] { ran.push_back(2); });
    QCoreApplication::processEvents();
    gate.open();
    // One of the two closings is still outstanding here, so a turn of the event loop must not
    // release the actions.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran.empty());
    gate.open();
    EXPECT_TRUE(ran.empty());  // never inside the call that opens it
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));

    // Closed again before its turn: it waits for the next opening.
    schedule([&] { ran.push_back(3); });
    // Action 3 was scheduled while the gate was open, so a check made at scheduling time alone
    // would let it run in the next turn. The gate has to be looked at again when the turn comes.
    gate.close();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran.size(), 2U);
    gate.open();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(BrowserHostApplyInputs, EqualOnlyWhenEveryFieldIs) {
    // Each copy below differs from this base in one field: the selected IDs gain a second path, or
    // the token goes from 7 to 8.
    const BrowserHostApplyInputs base{3, URL("/m/a"), {URL("/m/a")}, URL("/m"), ViewerMode::browser, 7};
    BrowserHostApplyInputs same = base;
    EXPECT_EQ(same, base);
    BrowserHostApplyInputs selection = base;
    selection.selectedItemIDs.insert("/m/b");
    EXPECT_NE(selection, base);
    BrowserHostApplyInputs token = base;
    token.restoreToken = 8;
    EXPECT_NE(token, base);
}

TEST(BrowserHostApply, EqualInputsSkipAndASelectionOnlyApplyWalksNoItems) {
    const URL folder = "/m/Trip";
    // The coordinator starts with a and b, while the items callback later delivers b, a and c. Row
    // numbers therefore show which list was used: a is row 0 before the apply and row 1 after it.
    HostFixture host(folder, {fileItem(folder / "a"), fileItem(folder / "b")});
    ManualScheduler manual;
    // The manual queue is never run in this test, so only the decision to restore is checked, not
    // the attempts.
    BrowserHostApply apply(host.coordinator, std::make_shared<BrowserHostLifecycle>(manual.scheduler()));
    int itemReads = 0, writes = 0;
    std::vector<int> written;
    // Items come through a callback so that an apply can go without building the list; itemReads
    // counts how often it was asked for.
    const auto items = [&] {
        ++itemReads;
        return std::vector<FileItem>{fileItem(folder / "b"), fileItem(folder / "a"), fileItem(folder / "c")};
    };
    const auto write = [&](const std::vector<int>& rows) {
        ++writes;
        written = rows;
        // Both depths are checked from inside the write, because that is when a native view would
        // echo the change back.
        EXPECT_EQ(host.coordinator.nativeSelectionSyncDepth(), 1);
        EXPECT_EQ(host.coordinator.externalUpdateDepth(), 1);
        // The write's own echo does not reach the state.
        host.coordinator.nativeSelectionChanged(0, rows);
    };
    host.state.browserSelection().setSelectedItemIDs({folder / "a"});
    BrowserHostApplyInputs inputs{1, folder / "a", {folder / "a"}, folder, ViewerMode::browser, 1};

    auto first = apply.apply(inputs, items, write);
    EXPECT_TRUE(first.applied && first.itemsApplied && first.restores);
    // Row 1 is where a sits in the new list, so the items are in place before the selection is
    // turned into rows.
    EXPECT_EQ(written, std::vector<int>{1});
    EXPECT_EQ(itemReads, 1);

    EXPECT_FALSE(apply.apply(inputs, items, write).applied);
    EXPECT_EQ(writes, 1);

    host.state.browserSelection().setSelectedItemIDs({folder / "b", folder / "c"});
    // The inputs have to follow the state's selection; left as they were, they would equal the
    // last ones and the apply would be skipped.
    inputs.selectedItemIDs = host.state.browserSelection().selectedItemIDs();
    auto selectionOnly = apply.apply(inputs, items, write);
    EXPECT_TRUE(selectionOnly.applied);
    EXPECT_FALSE(selectionOnly.itemsApplied);
    EXPECT_FALSE(selectionOnly.restores);
    EXPECT_EQ(itemReads, 1);
    // In the list b, a, c the selected b and c are rows 0 and 2, found without asking for the
    // items again.
    EXPECT_EQ(written, (std::vector<int>{0, 2}));
    EXPECT_EQ(host.coordinator.externalUpdateDepth(), 0);
    EXPECT_TRUE(host.calls.empty());
}

TEST(BrowserRestoreScroll, OriginsStayInsideTheContentAndSkipTargetsThatAreNotThere) {
    // The furthest origins are 2000 - 300 = 1700 down the tall content and 3000 - 400 = 2600 along
    // the wide one.
    const QSizeF viewport(400, 300), content(400, 2000), wide(3000, 200);
    using namespace BrowserRestoreScroll;
    // Grid: an item near the top goes to 0, not above it; an offset past the end lands at the end.
    EXPECT_EQ(collectionVertical(0, true, QRectF(0, 10, 100, 100), viewport, content), QPointF(0, 0));
    // The grid keeps a margin of 18 above the item: 500 - 18 = 482. For the item at 10 the same
    // sum gives -8, which is raised to 0.
    EXPECT_EQ(collectionVertical(0, true, QRectF(0, 500, 100, 100), viewport, content), QPointF(0, 482));
    EXPECT_EQ(collectionVertical(5000, false, std::nullopt, viewport, content), QPointF(0, 1700));
    EXPECT_EQ(collectionVertical(0, true, std::nullopt, viewport, content), std::nullopt);
    // Strip: along x, with its own margin.
    EXPECT_EQ(collectionHorizontal(0, true, QRectF(900, 0, 100, 100), viewport, wide), QPointF(884, 0));
    // Without a target the saved offset is used, and 250 lies below the limit of 2600, so it stays
    // as it is.
    EXPECT_EQ(collectionHorizontal(250, false, std::nullopt, viewport, wide), QPointF(250, 0));
    // Content smaller than the viewport: always the origin.
    EXPECT_EQ(collectionVertical(50, false, std::nullopt, viewport, QSizeF(400, 100)), QPointF(0, 0));
    // Table: a row's top, no margin; a row index equal to the count does not scroll.
    const auto rowRect = [](int row) { return QRectF(0, row * 24.0, 400, 24); };
    // Row 10 starts at 10 * 24 = 240, which is within the limit of 1700.
    EXPECT_EQ(table(0, true, 10, 50, rowRect, viewport, content), QPointF(0, 240));
    EXPECT_EQ(table(0, true, 50, 50, rowRect, viewport, content), std::nullopt);
    EXPECT_EQ(table(0, true, -1, 50, rowRect, viewport, content), std::nullopt);
    EXPECT_EQ(table(0, true, std::nullopt, 50, rowRect, viewport, content), std::nullopt);
    // With no target asked for, the missing row and the row count of 0 do not matter; the saved
    // offset of 90 is used.
    EXPECT_EQ(table(90, false, std::nullopt, 0, rowRect, viewport, content), QPointF(0, 90));
    // The laid-out frame only for an index below the count.
    const auto frames = [](int index) { return std::optional<QRectF>(QRectF(0, index * 100.0, 90, 90)); };
    // The callback would answer for any index, so the nullopt for index 4 of 4 comes from the
    // bounds check.
    EXPECT_EQ(itemFrame(3, 4, frames), QRectF(0, 300, 90, 90));
    EXPECT_EQ(itemFrame(4, 4, frames), std::nullopt);
    EXPECT_EQ(itemFrame(std::nullopt, 4, frames), std::nullopt);
}

}  // namespace
}  // namespace tovrin::browserhost_test
