#include "TovrinIntelligenceCore/foundation/serial_executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

using tovrin::SerialExecutor;

TEST(SerialExecutor, RunsInOrderOneAtATimeOffTheCallersThread) {
    SerialExecutor executor("test.serial");
    std::vector<int> order;
    std::atomic<int> concurrent{0}, maxConcurrent{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
                executor.post([&, t, i] {
                    const int now = ++concurrent;
                    maxConcurrent = std::max(maxConcurrent.load(), now);
                    order.push_back(t * 1000 + i);
                    --concurrent;
                });
        });
    for (auto& p : posters) p.join();
    executor.drain();
    EXPECT_EQ(order.size(), 200u);
    EXPECT_EQ(maxConcurrent.load(), 1);
    // Each poster's items keep their relative order.
    for (int t = 0; t < 4; ++t) {
        int last = -1;
        for (int v : order)
            if (v / 1000 == t) {
                EXPECT_GT(v % 1000, last);
                last = v % 1000;
            }
    }
    EXPECT_FALSE(executor.isCurrent());
    EXPECT_TRUE(executor.submit([&] { return executor.isCurrent(); }).get());
    EXPECT_NE(executor.submit([] { return std::this_thread::get_id(); }).get(), std::this_thread::get_id());
}

TEST(SerialExecutor, SubmitCarriesResultsAndExceptions) {
    SerialExecutor executor("test.submit");
    EXPECT_EQ(executor.submit([] { return 41 + 1; }).get(), 42);
    auto failing = executor.submit([]() -> int { throw std::runtime_error("boom"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
    EXPECT_EQ(executor.submit([] { return 7; }).get(), 7);  // still serving after a throw
}

TEST(SerialExecutor, DestructorDrainsPostedWork) {
    std::atomic<int> ran{0};
    std::latch started(1);
    {
        SerialExecutor executor("test.drain");
        executor.post([&] {
            started.count_down();
            ++ran;
        });
        for (int i = 0; i < 10; ++i) executor.post([&] { ++ran; });
        started.wait();
    }
    EXPECT_EQ(ran.load(), 11);
}

// The owner may drop its last reference from inside a work item (a shared
// service released by the work that held it). The worker must finish the
// queue and leave without touching freed state; ASan reports it if it does.
TEST(SerialExecutor, DestroyedFromItsOwnWorkFinishesTheQueue) {
    struct Shared {
        std::latch testReleased{1};
        std::promise<void> drained;
        std::atomic<int> ranAfter{0};
    };
    auto shared = std::make_shared<Shared>();  // outlives the detached worker's last touch
    auto executor = std::make_shared<SerialExecutor>("test.self");
    std::weak_ptr<SerialExecutor> watch = executor;
    executor->post([holder = executor, shared]() mutable {
        shared->testReleased.wait();
        holder.reset();  // the last reference: the destructor runs here
    });
    for (int i = 0; i < 5; ++i)
        executor->post([shared] {
            if (++shared->ranAfter == 5) shared->drained.set_value();
        });
    executor.reset();
    shared->testReleased.count_down();
    shared->drained.get_future().wait();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(shared->ranAfter.load(), 5);
}
