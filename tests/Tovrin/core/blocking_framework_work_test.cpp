/*
 * Tests a gate that lets a fixed number of blocking calls run at once and keeps the rest waiting
 * in arrival order. Most tests steer it with bodies that block until released, so a running or
 * waiting state can be held still while the counters are read. Futures carry a body's start and a
 * call's outcome back to the test thread. Bodies and completions refer to the test's local
 * objects, so the outcomes must be collected before those objects go away.
 */
#include "Tovrin/core/core.h"

#include "tests/support/wait_deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tovrin {
namespace {

// A body that announces its start and blocks until released.
struct HeldBody {
    std::promise<void> started;
    std::promise<void> release;
    // Must be declared after the promise it reads, as members are initialised in declaration
    // order. If release is set before the body reaches its wait, the wait returns at once.
    std::shared_future<void> releaseSignal = release.get_future().share();
    std::future<void> startedSignal = started.get_future();
};

// The outcome of one submitted call.
struct Outcome {
    std::promise<std::exception_ptr> done;
    std::future<std::exception_ptr> result = done.get_future();
    // The callback captures this, so the Outcome must stay in place until the call has ended. A
    // null failure means success. A promise takes one value, so the completion may run only once.
    BlockingFrameworkWork::Completion completion() {
        return [this](std::exception_ptr failure) { done.set_value(failure); };
    }
};

bool isCancellation(std::exception_ptr failure) {
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

class BlockingFrameworkWorkTest : public ::testing::Test {
protected:
    // Submits a body that records its start order, tracks concurrency and
    // waits for its release.
    void submitHeld(BlockingFrameworkWork& work, HeldBody& body, Outcome& outcome, int tag,
                    std::stop_token stop = {}) {
        work.submit(
            stop,
            [this, &body, tag] {
                {
                    std::lock_guard guard(m_lock);
                    m_order.push_back(tag);
                }
                const int now = ++m_concurrent;
                int seen = m_maxConcurrent.load();
                // Raises the recorded peak to now. A failed exchange reloads seen, so with now at
                // 2 the loop retries while seen is 1 and ends once another thread has stored 2 or
                // more.
                while (now > seen && !m_maxConcurrent.compare_exchange_weak(seen, now)) {
                }
                // Set after the order and the count are recorded, so a test that has waited for
                // the start finds this tag in order().
                body.started.set_value();
                body.releaseSignal.wait();
                // Must come before the body returns: the slot can then pass to the next call,
                // which would otherwise be counted on top of this one and push the peak over the
                // limit.
                --m_concurrent;
            },
            outcome.completion());
    }
    std::vector<int> order() {
        std::lock_guard guard(m_lock);
        return m_order;
    }

    std::mutex m_lock;
    std::vector<int> m_order;
    std::atomic<int> m_concurrent{0};
    std::atomic<int> m_maxConcurrent{0};
};

TEST_F(BlockingFrameworkWorkTest, AdmitsAtMostTheLimitAndHandsSlotsOnInOrder) {
    BlockingFrameworkWork work("test-limit", 2);
    HeldBody bodies[3];
    Outcome outcomes[3];
    for (int i = 0; i < 3; ++i) submitHeld(work, bodies[i], outcomes[i], i);
    // The counts are settled only when both bodies have started. Either may record its tag first,
    // so only the size of the order is checked.
    bodies[0].startedSignal.wait();
    bodies[1].startedSignal.wait();
    EXPECT_EQ(work.running(), 2);
    EXPECT_EQ(work.waitingCount(), 1u);
    EXPECT_EQ(order().size(), 2u);

    bodies[1].release.set_value();
    EXPECT_EQ(outcomes[1].result.get(), nullptr);
    bodies[2].startedSignal.wait();  // the third starts only once a slot is free
    EXPECT_EQ(work.running(), 2);
    bodies[0].release.set_value();
    bodies[2].release.set_value();
    EXPECT_EQ(outcomes[0].result.get(), nullptr);
    EXPECT_EQ(outcomes[2].result.get(), nullptr);
    EXPECT_EQ(m_maxConcurrent.load(), 2);
    // Read straight after the last outcome, so the slot must be given up before the completion is
    // called.
    EXPECT_EQ(work.running(), 0);
    EXPECT_EQ(work.waitingCount(), 0u);
}

// One idle worker and two calls submitted back to back: each call needs a
// worker of its own, or the second waits behind the first with a slot free.
TEST_F(BlockingFrameworkWorkTest, CallsSubmittedTogetherRunTogetherOnAnIdleWorker) {
    // Each round builds a fresh gate, since a second call stuck behind the first depends on timing
    // and may not show in a single try.
    for (int round = 0; round < 50; ++round) {
        BlockingFrameworkWork work("test-idle", 2);
        {  // one worker, idle once its call has run
            HeldBody warm;
            Outcome warmed;
            submitHeld(work, warm, warmed, -1);
            warm.release.set_value();
            EXPECT_EQ(warmed.result.get(), nullptr);
        }
        HeldBody bodies[2];
        Outcome outcomes[2];
        submitHeld(work, bodies[0], outcomes[0], 0);
        submitHeld(work, bodies[1], outcomes[1], 1);
        // A bounded wait turns a stuck second call into a failed check instead of a hang.
        const bool both = bodies[0].startedSignal.wait_for(test::eventWait()) == std::future_status::ready &&
                          bodies[1].startedSignal.wait_for(test::eventWait()) == std::future_status::ready;
        // Released before the assertion, which leaves the test at once on failure and would
        // otherwise strand bodies blocked on locals being destroyed.
        bodies[0].release.set_value();
        bodies[1].release.set_value();
        EXPECT_EQ(outcomes[0].result.get(), nullptr);
        EXPECT_EQ(outcomes[1].result.get(), nullptr);
        ASSERT_TRUE(both) << "round " << round;
    }
}

TEST_F(BlockingFrameworkWorkTest, LimitOneRunsStrictlyInArrivalOrder) {
    BlockingFrameworkWork work("test-serial", 1);
    constexpr int kCalls = 6;
    HeldBody bodies[kCalls];
    Outcome outcomes[kCalls];
    for (int i = 0; i < kCalls; ++i) submitHeld(work, bodies[i], outcomes[i], i);
    for (int i = 0; i < kCalls; ++i) {
        bodies[i].startedSignal.wait();
        // Body i holds the only slot, so the calls after it are still queued: 5 for i = 0, down to
        // 0 for i = 5.
        EXPECT_EQ(work.waitingCount(), std::size_t(kCalls - 1 - i));
        bodies[i].release.set_value();
        EXPECT_EQ(outcomes[i].result.get(), nullptr);
    }
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(m_maxConcurrent.load(), 1);
}

TEST_F(BlockingFrameworkWorkTest, CancellingAWaiterDropsItAndKeepsTheOrder) {
    BlockingFrameworkWork work("test-cancel", 1);
    HeldBody bodies[3];
    Outcome outcomes[3];
    std::stop_source second;
    submitHeld(work, bodies[0], outcomes[0], 0);
    submitHeld(work, bodies[1], outcomes[1], 1, second.get_token());
    submitHeld(work, bodies[2], outcomes[2], 2);
    bodies[0].startedSignal.wait();
    ASSERT_EQ(work.waitingCount(), 2u);

    // Body 0 still holds the only slot and is released further down, so the outcome below can
    // arrive only if cancelling completes the waiter directly.
    second.request_stop();
    // Failed at once, not when a slot frees up.
    EXPECT_TRUE(isCancellation(outcomes[1].result.get()));
    EXPECT_EQ(work.waitingCount(), 1u);

    bodies[0].release.set_value();
    bodies[2].startedSignal.wait();
    bodies[2].release.set_value();
    EXPECT_EQ(outcomes[0].result.get(), nullptr);
    EXPECT_EQ(outcomes[2].result.get(), nullptr);
    EXPECT_EQ(order(), (std::vector<int>{0, 2}));
    EXPECT_EQ(work.running(), 0);
}

TEST_F(BlockingFrameworkWorkTest, CancellingARunningBodyDropsItsValueAndAdmitsTheNext) {
    BlockingFrameworkWork work("test-running", 1);
    std::stop_source stop;
    std::promise<void> started;
    std::promise<void> release;
    std::atomic<bool> finished{false};
    auto caller = std::async(std::launch::async, [&] {
        return work.run(stop.get_token(), [&] {
            started.set_value();
            release.get_future().wait();
            finished = true;
            return std::string("value");
        });
    });
    started.get_future().wait();
    HeldBody next;
    Outcome nextOutcome;
    submitHeld(work, next, nextOutcome, 1);
    stop.request_stop();
    EXPECT_EQ(work.waitingCount(), 1u);  // the running call's waiter is gone, the next one waits
    release.set_value();
    // The returned string is lost, and the exception must come only after the body has ended, or
    // finished could still be false below.
    EXPECT_THROW(caller.get(), CancellationError);
    EXPECT_TRUE(finished.load());  // the body ran to its end
    next.startedSignal.wait();
    next.release.set_value();
    EXPECT_EQ(nextOutcome.result.get(), nullptr);
}

TEST_F(BlockingFrameworkWorkTest, AlreadyCancelledCallerTakesNoSlot) {
    BlockingFrameworkWork work("test-early", 1);
    std::stop_source stop;
    stop.request_stop();
    bool ran = false;
    EXPECT_THROW(work.run(stop.get_token(), [&] { ran = true; }), CancellationError);
    EXPECT_FALSE(ran);
    EXPECT_EQ(work.running(), 0);
    // The slot is still free.
    EXPECT_EQ(work.run(std::stop_token{}, [] { return 7; }), 7);
}

TEST_F(BlockingFrameworkWorkTest, ThrowingBodyReleasesItsSlot) {
    BlockingFrameworkWork work("test-throw", 1);
    HeldBody waiter;
    Outcome waiterOutcome;
    std::promise<void> release;
    auto releaseSignal = release.get_future().share();
    Outcome failing;
    work.submit({}, [&] {
        releaseSignal.wait();
        throw std::runtime_error("framework failed");
    }, failing.completion());
    submitHeld(work, waiter, waiterOutcome, 1);
    release.set_value();
    const auto failure = failing.result.get();
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "framework failed");
    }
    waiter.startedSignal.wait();
    waiter.release.set_value();
    EXPECT_EQ(waiterOutcome.result.get(), nullptr);

    // The return type is spelled out because a lambda that only throws would be deduced as
    // returning void.
    EXPECT_THROW(work.run({}, []() -> int { throw std::logic_error("x"); }), std::logic_error);
    EXPECT_EQ(work.running(), 0);
}

TEST_F(BlockingFrameworkWorkTest, ManyCallersAcrossThreads) {
    BlockingFrameworkWork work("test-stress", 3);
    std::atomic<int> concurrent{0};
    std::atomic<int> peak{0};
    std::atomic<int> sum{0};
    std::vector<std::stop_source> stops(40);
    std::latch ready(40);
    std::vector<std::thread> threads;
    for (int i = 0; i < 40; ++i)
        threads.emplace_back([&, i] {
            ready.arrive_and_wait();
            // Stops every fifth caller before it calls run, so the 8 callers 0, 5 and so on up to
            // 35 are cancelled and add nothing to sum.
            if (i % 5 == 0) stops[i].request_stop();
            try {
                sum += work.run(stops[i].get_token(), [&, i] {
                    const int now = ++concurrent;
                    int seen = peak.load();
                    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                    }
                    --concurrent;
                    return i;
                });
            } catch (const CancellationError&) {
                EXPECT_EQ(i % 5, 0);
            }
        });
    for (auto& t : threads) t.join();
    int expected = 0;
    for (int i = 0; i < 40; ++i)
        if (i % 5 != 0) expected += i;
    // The numbers from 0 to 39 add up to 780 and the multiples of 5 among them to 140, so 640 is
    // expected.
    EXPECT_EQ(sum.load(), expected);
    EXPECT_LE(peak.load(), 3);
    EXPECT_EQ(work.running(), 0);
    EXPECT_EQ(work.waitingCount(), 0u);
}

TEST(BlockingFrameworkWork, SharedGatesAndLabels) {
    EXPECT_EQ(BlockingFrameworkWork::vision().limit(), 2);
    EXPECT_EQ(BlockingFrameworkWork::media().limit(), 2);
    EXPECT_EQ(BlockingFrameworkWork::exportTranscript().limit(), 1);
    EXPECT_EQ(BlockingFrameworkWork::vision().label(), "com.tovrin.blocking.vision");
    EXPECT_EQ(BlockingFrameworkWork::exportTranscript().label(), "com.tovrin.blocking.export-transcript");
    // Both calls must give the same object, as callers have to share one gate for its limit to
    // bind them together.
    EXPECT_EQ(&BlockingFrameworkWork::media(), &BlockingFrameworkWork::media());
}

TEST(BlockingFrameworkWorkDeathTest, LimitBelowOneAborts) {
    // Runs the death test in a freshly started process instead of a bare fork, which is unreliable
    // when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(BlockingFrameworkWork("bad", 0), "limit 0 is below 1");
}

}  // namespace
}  // namespace tovrin
