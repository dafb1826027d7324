// The termination coordinator's races on a virtual clock: whichever of the
// preparation and the time-out ends first replies, once.
#include "Tovrin/shell/application_termination_coordinator.h"

#include "tests/support/event_wait.h"

#include <QPromise>

#include <gtest/gtest.h>

#include <memory>

namespace tovrin {
namespace {

using namespace std::chrono_literals;

// A preparation the test ends, seeing the stop it is handed.
struct HeldPreparation {
    std::shared_ptr<QPromise<void>> promise = std::make_shared<QPromise<void>>();
    // A default token never reports a stop, so stop_requested() stays false until a run stores the
    // real one.
    std::stop_token stop;
    int runs = 0;

    ApplicationTerminationCoordinator::Preparation operator()() {
        // The callable points back at this object instead of copying it, so the object must stay
        // in place for as long as the callable may run.
        return [this](std::stop_token token) {
            ++runs;
            stop = token;
            promise->start();
            return promise->future();
        };
    }
    void finish() { promise->finish(); }
};

struct CoordinatorTest : ::testing::Test {
    // Must come before the coordinator, whose initialiser takes the clock's timer; members are
    // built in this order and destroyed in reverse.
    VirtualContinuousClock clock;
    // Held by pointer so that a test can destroy it in the middle of a run.
    std::unique_ptr<ApplicationTerminationCoordinator> coordinator =
        std::make_unique<ApplicationTerminationCoordinator>(clock.timer());
    HeldPreparation preparation;
    int replies = 0;

    bool begin(std::chrono::nanoseconds timeout = 10s) {
        return coordinator->begin(timeout, preparation(), [this] { ++replies; });
    }
    // Lets queued deliveries (a finished preparation's end) arrive.
    void turn() {
        // Several passes, because handling one queued event can post another that only a later
        // pass delivers.
        for (int i = 0; i < 5; ++i) test::awaitEvents(1);
    }
};

TEST_F(CoordinatorTest, PreparationFirstRepliesOnceAndDropsTheTimeOut) {
    ASSERT_TRUE(begin());
    EXPECT_TRUE(coordinator->hasPreparationTask());
    EXPECT_TRUE(coordinator->hasTimeoutTask());
    clock.advance(1s);
    turn();
    EXPECT_EQ(replies, 0);
    preparation.finish();
    // The end of the preparation arrives through the event loop, so the reply has to be waited
    // for.
    ASSERT_TRUE(test::runEventsUntil([&] { return replies == 1; }));
    EXPECT_FALSE(coordinator->preparationCancelled());
    EXPECT_FALSE(preparation.stop.stop_requested());
    EXPECT_FALSE(coordinator->hasPreparationTask());
    EXPECT_FALSE(coordinator->hasTimeoutTask());
    EXPECT_EQ(clock.pendingSleeps(), 0u) << "the time-out is cancelled";
    // Goes well past the 10 s deadline, where a time-out still alive would reply a second time.
    clock.advance(20s);
    turn();
    EXPECT_EQ(replies, 1);
}

TEST_F(CoordinatorTest, TimeOutFirstRepliesAndStopsThePreparation) {
    ASSERT_TRUE(begin());
    // One millisecond short of the 10 s limit, so the next advance lands exactly on it. That reply
    // comes within the advance, without a turn of the event loop.
    clock.advance(9999ms);
    turn();
    EXPECT_EQ(replies, 0);
    clock.advance(1ms);
    EXPECT_EQ(replies, 1);
    EXPECT_TRUE(coordinator->preparationCancelled());
    EXPECT_TRUE(preparation.stop.stop_requested());
    // The time-out cancels the future as well as requesting the stop, so a preparation watching
    // either one notices.
    EXPECT_TRUE(preparation.promise->future().isCanceled());
    // The preparation ending later answers nothing more.
    preparation.finish();
    turn();
    EXPECT_EQ(replies, 1);
    EXPECT_TRUE(coordinator->didReply());
}

TEST_F(CoordinatorTest, BothAtOnceStillReplyOnce) {
    ASSERT_TRUE(begin(0ns));
    preparation.finish();  // its end is on its way when the time-out fires
    // A zero time-out does not fire inside begin(); it waits for the clock to be advanced, even by
    // nothing. This gives the test room to finish the preparation first.
    clock.advance(0ns);
    turn();
    EXPECT_EQ(replies, 1);
    EXPECT_FALSE(coordinator->preparationCancelled()) << "a finished preparation was not cut off";
}

TEST_F(CoordinatorTest, AnAlreadyFinishedPreparationAndAZeroTimeOutReplyOnce) {
    ASSERT_TRUE(coordinator->begin(0ns, [](std::stop_token) { return QtFuture::makeReadyFuture(); }, [this] { ++replies; }));
    clock.advance(0ns);
    turn();
    EXPECT_EQ(replies, 1);
}

TEST_F(CoordinatorTest, BeginTwiceChangesNothing) {
    ASSERT_TRUE(begin());
    int secondReplies = 0;
    EXPECT_FALSE(coordinator->begin(1ms, [](std::stop_token) { return QtFuture::makeReadyFuture(); },
                                    [&] { ++secondReplies; }));
    EXPECT_EQ(preparation.runs, 1);
    // Longer than the 1 ms of the refused call but far below the first call's 10 s, so a reply
    // here could only come from the second.
    clock.advance(5ms);
    turn();
    EXPECT_EQ(replies + secondReplies, 0) << "the second call's time-out was never started";
    preparation.finish();
    ASSERT_TRUE(test::runEventsUntil([&] { return replies == 1; }));
    EXPECT_EQ(secondReplies, 0);
    // A coordinator serves one run: having replied does not make it ready for another.
    EXPECT_FALSE(coordinator->begin(1ms, preparation(), [&] { ++secondReplies; })) << "nor after the reply";
    EXPECT_EQ(secondReplies, 0);
}

TEST_F(CoordinatorTest, DestroyedBeforeEitherNeitherReplies) {
    ASSERT_TRUE(begin(1s));
    // Destruction requests the stop but sends no reply. Finishing the promise and passing the 1 s
    // deadline afterwards must then find nothing left to call.
    coordinator.reset();
    EXPECT_TRUE(preparation.stop.stop_requested());
    preparation.finish();
    clock.advance(2s);
    turn();
    EXPECT_EQ(replies, 0);
}

TEST_F(CoordinatorTest, APreparationThatThrowsCountsAsFinished) {
    // The exception does not escape begin(), which still returns true, and the reply comes without
    // the clock moving. The explicit return type is needed because a lambda that only throws would
    // be deduced as returning void.
    ASSERT_TRUE(coordinator->begin(10s, [](std::stop_token) -> QFuture<void> { throw std::runtime_error("broken"); },
                                   [this] { ++replies; }));
    ASSERT_TRUE(test::runEventsUntil([&] { return replies == 1; }));
    EXPECT_FALSE(coordinator->preparationCancelled());
}

}  // namespace
}  // namespace tovrin
