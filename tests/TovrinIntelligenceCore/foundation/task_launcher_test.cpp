/*
 * Runs work on a TaskLauncher with a fixed number of threads and reads the outcome through the
 * TaskHandle that launch returns. A task can finish, be cancelled through its stop token or throw,
 * and the handle reports these apart once wait returns. The last two tests destroy the launcher
 * while work is outstanding, first from outside and then from inside one of its own tasks.
 */
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>

using namespace tovrin;

TEST(TaskLauncher, RunsWorkAndReportsCompletion) {
    TaskLauncher launcher(2);
    std::atomic<int> value{0};
    TaskHandle h = launcher.launch("set", [&](std::stop_token) { value = 5; });
    h.wait();
    EXPECT_TRUE(h.isFinished());
    EXPECT_FALSE(h.wasCancelled());
    EXPECT_EQ(h.failure(), nullptr);
    EXPECT_EQ(value.load(), 5);
}

TEST(TaskLauncher, CancellationReachesRunningWork) {
    TaskLauncher launcher(2);
    std::latch running(1);
    TaskHandle h = launcher.launch("loop", [&](std::stop_token stop) {
        running.count_down();
        for (;;) {
            // The loop has no other exit, so this call must throw once a stop is requested. That
            // exception shows up as wasCancelled and not as a failure.
            checkCancellation(stop);
            std::this_thread::yield();
        }
    });
    // Cancelling before the work has started would test a queued task instead of a running one.
    running.wait();
    h.cancel();
    h.wait();
    EXPECT_TRUE(h.wasCancelled());
    EXPECT_EQ(h.failure(), nullptr);  // cancellation is not a failure
}

TEST(TaskLauncher, KeepsOtherExceptions) {
    TaskLauncher launcher(1);
    TaskHandle h = launcher.launch("throw", [](std::stop_token) { throw std::logic_error("bad"); });
    h.wait();
    ASSERT_NE(h.failure(), nullptr);
    EXPECT_THROW(std::rethrow_exception(h.failure()), std::logic_error);
    EXPECT_FALSE(h.wasCancelled());
}

TEST(TaskLauncher, MoreTasksThanThreadsAllRunAndConcurrencyIsBounded) {
    TaskLauncher launcher(3);
    std::atomic<int> concurrent{0}, maxConcurrent{0}, done{0};
    std::vector<TaskHandle> handles;
    for (int i = 0; i < 20; ++i)
        handles.push_back(launcher.launch("n", [&](std::stop_token) {
            const int now = ++concurrent;
            int seen = maxConcurrent.load();
            // Raises the maximum without losing a larger value from another thread: a failed
            // exchange reloads seen, and the loop ends as soon as seen is at least now.
            while (now > seen && !maxConcurrent.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::yield();
            --concurrent;
            ++done;
        }));
    for (auto& h : handles) h.wait();
    EXPECT_EQ(done.load(), 20);
    EXPECT_LE(maxConcurrent.load(), 3);
}

TEST(TaskLauncher, DestructorCancelsOutstandingWork) {
    std::latch running(1);
    // Declared outside the block because the handle is read after the launcher is gone.
    TaskHandle h;
    {
        TaskLauncher launcher(1);
        // This work returns normally when asked to stop, without throwing, and still has to count
        // as cancelled.
        h = launcher.launch("forever", [&](std::stop_token stop) {
            running.count_down();
            while (!stop.stop_requested()) std::this_thread::yield();
        });
        running.wait();
    }
    EXPECT_TRUE(h.isFinished());
    EXPECT_TRUE(h.wasCancelled());
}

// A service's last reference can drop inside one of its own tasks: the
// launcher cannot join that worker, so it leaves it to finish and must not
// free what the worker still reads (ASan reports it if it does).
TEST(TaskLauncher, DestroyedFromItsOwnTaskLetsThatWorkerFinish) {
    std::latch released(1);
    auto launcher = std::make_shared<TaskLauncher>(2);
    std::weak_ptr<TaskLauncher> watch = launcher;
    TaskHandle self = launcher->launch("owner", [holder = launcher, &released](std::stop_token) mutable {
        released.wait();
        holder.reset();  // the last reference: the destructor runs on this worker
    });
    // The task is held at the latch until this reference is gone, which makes the one it captured
    // the last.
    launcher.reset();
    released.count_down();
    self.wait();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(self.isFinished());
}
