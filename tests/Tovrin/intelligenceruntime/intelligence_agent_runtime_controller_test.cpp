// The agent's runtime controller over real runtimes in a fresh support
// folder, with the recovery loop's sleeps completed by the test.
#include "tests/Tovrin/intelligenceruntime/runtime_test_support.h"
#include "tests/support/qt_test_environment.h"

#include <deque>

TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_agent_runtime_controller_tests");

namespace tovrin {
namespace {

using test::anotherProcessCanLock;
using test::failureOf;
using test::settled;
using test::spinUntil;
using Run = IntelligenceAgentRunState;
using Snapshot = IntelligenceAgentStatusSnapshot;
using namespace std::chrono_literals;

// Sleeps the test ends by hand, in order.
struct ManualSleeps {
    struct Pending {
        IntelligenceAgentRuntimeController::Duration duration;
        std::shared_ptr<QPromise<void>> promise;
    };
    std::deque<Pending> pending;

    QFuture<void> sleep(IntelligenceAgentRuntimeController::Duration duration) {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        pending.push_back({duration, promise});
        return promise->future();
    }
    // Ends the oldest sleep; its duration.
    IntelligenceAgentRuntimeController::Duration wake() {
        auto next = pending.front();
        pending.pop_front();
        next.promise->finish();
        return next.duration;
    }
};

class AgentRuntimeController : public ::testing::Test {
protected:
    test::RuntimeRig rig;
    ManualSleeps sleeps;
    int built = 0;
    std::function<QFuture<void>()> beforeStart;

    std::unique_ptr<IntelligenceAgentRuntimeController> makeController() {
        IntelligenceAgentRuntimeController::Hooks hooks;
        hooks.makeRuntime = [this] {
            ++built;
            return rig.make();
        };
        hooks.beforeRuntimeStart = [this] { return beforeStart ? beforeStart() : QtFuture::makeReadyFuture(); };
        hooks.sleep = [this](IntelligenceAgentRuntimeController::Duration d) { return sleeps.sleep(d); };
        return std::make_unique<IntelligenceAgentRuntimeController>(std::move(hooks));
    }
    template <typename T>
    T resultOf(QFuture<T> future) {
        EXPECT_TRUE(settled(future));
        return future.result();
    }
    std::unique_ptr<IntelligenceOwnershipLease> holdLease() {
        std::filesystem::create_directories(rig.support);
        auto attempt = IntelligenceOwnershipLease::take(rig.support, IntelligenceProcessOwner::gui, 1, std::chrono::system_clock::now());
        return std::move(std::get<std::unique_ptr<IntelligenceOwnershipLease>>(attempt));
    }
};

TEST(AgentStatusMapping, EveryRuntimeStateHasOneAgentState) {
    struct Case {
        TovrinIntelligenceRuntimeSnapshot runtime;
        Snapshot agent;
    };
    for (const auto& c : std::vector<Case>{
             {{TovrinIntelligenceRuntimeState::prepared, 0, 3}, {3, Run::idle, 0, 3}},
             {{TovrinIntelligenceRuntimeState::running, 0, 5}, {3, Run::idle, 0, 5}},
             {{TovrinIntelligenceRuntimeState::running, 2, 32}, {3, Run::running, 2, 32}},
             {{TovrinIntelligenceRuntimeState::quiescing, 1, 4}, {3, Run::paused, 1, 4}},
             {{TovrinIntelligenceRuntimeState::stopped, 0, 0}, {3, Run::unavailable, 0, 0}},
         }) {
        SCOPED_TRACE(rawValue(c.runtime.state));
        EXPECT_EQ(intelligenceAgentStatusSnapshot(c.runtime), c.agent);
    }
    EXPECT_EQ(unavailableIntelligenceAgentStatusSnapshot(), (Snapshot{3, Run::unavailable, 0, 0}));
}

TEST_F(AgentRuntimeController, WithoutARuntimeTheStatusIsUnavailable) {
    auto controller = makeController();
    EXPECT_EQ(resultOf(controller->snapshot()), (Snapshot{3, Run::unavailable, 0, 0}));
    EXPECT_EQ(built, 0);
}

// While the application holds the lease the loop tries once after the delay,
// then once per retry delay; the first attempt after the lease is free builds
// and starts a runtime and ends the loop.
TEST_F(AgentRuntimeController, RecoveryRetriesUntilTheLeaseIsFree) {
    auto held = holdLease();
    auto controller = makeController();
    controller->scheduleRecoveryAfterProcessLaunch(1000ms, 250ms);
    controller->scheduleRecoveryAfterProcessLaunch(1000ms, 250ms);  // one loop only
    ASSERT_EQ(sleeps.pending.size(), 1u);
    EXPECT_EQ(sleeps.wake(), 1000ms);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(spinUntil([&] { return sleeps.pending.size() == 1; }));
        EXPECT_EQ(controller->recoveryAttemptCount(), attempt);
        EXPECT_TRUE(controller->isRecovering());
        EXPECT_FALSE(controller->hasRuntime());
        EXPECT_EQ(sleeps.wake(), 250ms);
    }
    ASSERT_TRUE(spinUntil([&] { return sleeps.pending.size() == 1; }));
    held->release();
    sleeps.wake();
    ASSERT_TRUE(spinUntil([&] { return !controller->isRecovering(); }));
    EXPECT_TRUE(controller->hasRuntime());
    EXPECT_EQ(controller->runtime()->state(), TovrinIntelligenceRuntimeState::running);
    EXPECT_EQ(controller->recoveryAttemptCount(), 5);
    EXPECT_TRUE(sleeps.pending.empty());
    EXPECT_EQ(resultOf(controller->snapshot()).state, Run::idle);
    EXPECT_FALSE(failureOf(controller->quiesce(0ms, 0ms)));
}

// Activate stops the loop and takes over at once; a second activate only
// reports; with the lease held elsewhere it fails and keeps nothing.
TEST_F(AgentRuntimeController, ActivateTakesOverAtOnce) {
    auto controller = makeController();
    {
        auto held = holdLease();
        auto refused = controller->activate();
        ASSERT_TRUE(settled(refused));
        try {
            refused.waitForFinished();
            ADD_FAILURE() << "activated while the lease is held";
        } catch (const IntelligenceOwnershipLeaseFailure& failure) {
            EXPECT_EQ(failure.error().kind, IntelligenceOwnershipLeaseError::Kind::alreadyOwned);
        }
        EXPECT_FALSE(controller->hasRuntime());
    }
    controller->scheduleRecoveryAfterProcessLaunch(1000ms, 1000ms);
    EXPECT_EQ(resultOf(controller->activate()), (Snapshot{3, Run::idle, 0, 0}));
    EXPECT_FALSE(controller->isRecovering());
    EXPECT_EQ(built, 2);
    EXPECT_FALSE(anotherProcessCanLock(rig.support));
    sleeps.wake();  // the cancelled loop's sleep ends: it must not build again
    QCoreApplication::processEvents();
    EXPECT_EQ(resultOf(controller->activate()).state, Run::idle);
    EXPECT_EQ(built, 2);
    EXPECT_FALSE(failureOf(controller->quiesce(0ms, 0ms)));
}

// An activation refused while the application holds the lease goes back to
// the recovery loop at its retry delay, so the agent takes over once the lease
// is free; a controller that never recovered starts no loop.
TEST_F(AgentRuntimeController, ARefusedActivationGoesBackToRecovery) {
    const auto refused = [](QFuture<Snapshot> activation) { return settled(activation) && failureOf(activation); };
    auto held = holdLease();
    auto never = makeController();
    EXPECT_TRUE(refused(never->activate()));
    EXPECT_FALSE(never->isRecovering());
    EXPECT_TRUE(sleeps.pending.empty());

    auto controller = makeController();
    EXPECT_EQ(resultOf(controller->quiesce(1000ms, 250ms)).state, Run::unavailable);
    for (int refusal = 1; refusal <= 2; ++refusal) {
        EXPECT_TRUE(refused(controller->activate()));
        EXPECT_TRUE(controller->isRecovering());
        EXPECT_FALSE(controller->hasRuntime());
        ASSERT_FALSE(sleeps.pending.empty());
        EXPECT_EQ(sleeps.pending.back().duration, 250ms);
    }
    const int attempts = controller->recoveryAttemptCount();
    held->release();
    while (sleeps.pending.size() > 1) sleeps.wake();  // the cancelled loops' sleeps: they build nothing
    sleeps.wake();
    ASSERT_TRUE(spinUntil([&] { return controller->hasRuntime() && !controller->isRecovering(); }));
    EXPECT_EQ(controller->recoveryAttemptCount(), attempts + 1);
    EXPECT_EQ(controller->runtime()->state(), TovrinIntelligenceRuntimeState::running);
    EXPECT_FALSE(anotherProcessCanLock(rig.support));
    EXPECT_FALSE(failureOf(controller->quiesce(0ms, 0ms)));
}

// One attempt now: false while the lease is held elsewhere, true once a
// runtime has started; a running loop is left to find the runtime and end.
TEST_F(AgentRuntimeController, RecoverAfterLaunchIsOneAttempt) {
    auto controller = makeController();
    {
        auto held = holdLease();
        EXPECT_FALSE(resultOf(controller->recoverAfterProcessLaunch()));
        EXPECT_FALSE(controller->hasRuntime());
    }
    controller->scheduleRecoveryAfterProcessLaunch(1000ms, 1000ms);
    EXPECT_TRUE(resultOf(controller->recoverAfterProcessLaunch()));
    EXPECT_EQ(controller->runtime()->state(), TovrinIntelligenceRuntimeState::running);
    EXPECT_TRUE(controller->isRecovering());
    sleeps.wake();
    ASSERT_TRUE(spinUntil([&] { return !controller->isRecovering(); }));
    EXPECT_EQ(built, 2);  // the loop found the runtime and built nothing
    EXPECT_FALSE(failureOf(controller->quiesce(0ms, 0ms)));
}

// Quiesce gives the lease back at once and starts the loop again; without a
// runtime it reports unavailable and starts the loop too.
TEST_F(AgentRuntimeController, QuiesceHandsBackAndRecoversLater) {
    auto controller = makeController();
    EXPECT_EQ(resultOf(controller->quiesce(1000ms, 500ms)), (Snapshot{3, Run::unavailable, 0, 0}));
    EXPECT_TRUE(controller->isRecovering());

    ASSERT_EQ(resultOf(controller->activate()).state, Run::idle);
    EXPECT_FALSE(anotherProcessCanLock(rig.support));
    EXPECT_EQ(resultOf(controller->quiesce(1000ms, 500ms)), (Snapshot{3, Run::unavailable, 0, 0}));
    EXPECT_FALSE(controller->hasRuntime());
    EXPECT_TRUE(anotherProcessCanLock(rig.support));
    EXPECT_TRUE(controller->isRecovering());
    EXPECT_EQ(sleeps.pending.back().duration, 1000ms);
    sleeps.pending.pop_front();  // the first loop's sleep, cancelled by activate
    sleeps.wake();
    ASSERT_TRUE(spinUntil([&] { return controller->hasRuntime() && !controller->isRecovering(); }));
    EXPECT_FALSE(failureOf(controller->quiesce(0ms, 0ms)));
}

// A quiesce that arrives while the runtime is still starting waits for the start.
TEST_F(AgentRuntimeController, QuiesceWaitsForAStartUnderWay) {
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    beforeStart = [gate] { return gate->future(); };
    auto controller = makeController();
    auto activating = controller->activate();
    auto second = controller->activate();
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->isStartingRuntime());
    auto quiescing = controller->quiesce(1000ms, 1000ms);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(quiescing.isFinished());
    EXPECT_TRUE(rig.log->named("start").empty());

    gate->finish();
    ASSERT_TRUE(settled(quiescing));
    EXPECT_EQ(quiescing.result(), (Snapshot{3, Run::unavailable, 0, 0}));
    ASSERT_TRUE(settled(activating));
    ASSERT_TRUE(settled(second));
    EXPECT_EQ(activating.result().state, Run::idle);
    EXPECT_EQ(second.result().state, Run::idle);
    EXPECT_EQ(built, 1);
    // Started, then quiesced.
    const auto& calls = rig.log->calls;
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().hook, "start");
    EXPECT_EQ(calls.back().hook, "quiesce");
}

// A runtime whose quiesce failed stays, paused, with its lease and no loop;
// the next quiesce finishes the hand-off.
TEST_F(AgentRuntimeController, AFailedQuiesceKeepsThePausedRuntime) {
    auto controller = makeController();
    ASSERT_EQ(resultOf(controller->activate()).state, Run::idle);
    rig.log->quiesceFailures["transcription"] = 1;

    auto failed = controller->quiesce(1000ms, 1000ms);
    ASSERT_TRUE(settled(failed));
    EXPECT_TRUE(failureOf(failed));
    EXPECT_TRUE(controller->hasRuntime());
    EXPECT_FALSE(controller->isRecovering());
    EXPECT_FALSE(anotherProcessCanLock(rig.support));
    EXPECT_EQ(resultOf(controller->snapshot()).state, Run::paused);
    EXPECT_EQ(resultOf(controller->activate()).state, Run::paused);
    EXPECT_EQ(built, 1);

    EXPECT_EQ(resultOf(controller->quiesce(1000ms, 1000ms)), (Snapshot{3, Run::unavailable, 0, 0}));
    EXPECT_FALSE(controller->hasRuntime());
    EXPECT_TRUE(controller->isRecovering());
    EXPECT_TRUE(anotherProcessCanLock(rig.support));
}

// A running runtime with queued work and no leases is idle with its count.
TEST_F(AgentRuntimeController, QueuedWorkShowsInTheStatus) {
    std::filesystem::create_directories(rig.support);
    LibraryStore::open(rig.support / LibraryStore::kFileName);
    test::seedQueuedWork(rig.support / LibraryStore::kFileName, 5);
    auto controller = makeController();
    EXPECT_EQ(resultOf(controller->activate()), (Snapshot{3, Run::idle, 0, 5}));
    EXPECT_FALSE(failureOf(controller->quiesce(0ms, 0ms)));
}

}  // namespace
}  // namespace tovrin
