/*
 * Checks that a reply gate takes one outcome, however many threads offer theirs, and hands that
 * one to its waiter. The first test races six threads and compares what wait() returns with what
 * the winner offered. The second wakes a waiter from another thread and sees a later resume
 * refused.
 */
#include "TovrinIntelligenceCore/client/intelligence_agent_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

namespace tovrin {
namespace {

TEST(IntelligenceAgentReplyGateTest, FirstOfRacingOutcomesWins) {
    for (int round = 0; round < 50; ++round) {
        IntelligenceAgentReplyGate gate;
        std::atomic<int> delivered{0};
        std::atomic<int> winner{-1};
        // Holds the threads back until all six exist; otherwise early ones could finish before the
        // last is created, and little would race.
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < 6; ++i)
            threads.emplace_back([&, i] {
                while (!go) std::this_thread::yield();
                // The outcome carries i, so the result names its sender: 3 offers the string "3",
                // 4 a connection error holding 4.
                IntelligenceAgentReplyGate::Outcome outcome = i % 2 ? IntelligenceAgentReplyGate::Outcome(std::to_string(i))
                                                                    : IntelligenceAgentClientFailure(IntelligenceAgentConnectionError{i});
                if (gate.resume(std::move(outcome))) {
                    ++delivered;
                    winner = i;
                }
            });
        go = true;
        for (auto& t : threads) t.join();
        ASSERT_EQ(delivered.load(), 1);
        // Every resume has returned by now, so the outcome is already stored when wait() asks for
        // it.
        auto outcome = gate.wait();
        const int i = winner.load();
        if (i % 2)
            EXPECT_EQ(std::get<std::string>(outcome), std::to_string(i));
        else
            EXPECT_EQ(std::get<IntelligenceAgentClientFailure>(outcome), IntelligenceAgentClientFailure(IntelligenceAgentConnectionError{i}));
    }
}

TEST(IntelligenceAgentReplyGateTest, WaiterWakesWhenAnotherThreadResumes) {
    // The other thread resumes as the waiter goes into its wait: over the rounds
    // it lands both before and while the waiter blocks, and either way it wakes it.
    for (int round = 0; round < 20; ++round) {
        IntelligenceAgentReplyGate gate;
        std::latch waiting(1);
        std::thread later([&] {
            waiting.wait();
            EXPECT_TRUE(gate.resume(std::string("reply")));
            EXPECT_FALSE(gate.resume(IntelligenceAgentClientFailure(IntelligenceAgentClientError::of(IntelligenceAgentClientError::Kind::timedOut))));
        });
        waiting.count_down();
        EXPECT_EQ(std::get<std::string>(gate.wait()), "reply");
        later.join();
    }
}

}  // namespace
}  // namespace tovrin
