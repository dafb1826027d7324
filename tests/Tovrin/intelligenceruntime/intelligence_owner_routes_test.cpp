// The owner's two routes on their own: device events handled one at a time
// in arrival order, a cancel that waits for the event in hand and drops the
// rest, and dispatch ids delivered in order until cancelled.
#include "tests/Tovrin/intelligenceruntime/runtime_test_support.h"

#include "Tovrin/deviceenvironment/device_environment_monitor.h"
#include "Tovrin/intelligence/intelligence_dispatch_stream.h"
#include "Tovrin/intelligenceruntime/intelligence_owner_routes.h"

namespace tovrin {
namespace {

using test::spinUntil;

TEST(IntelligenceOwnerRoutes, EventsAreHandledOneAtATimeInOrder) {
    auto hub = std::make_shared<DeviceEnvironmentHub>();
    DeviceEnvironmentMonitor monitor(hub);
    std::vector<std::string> began;
    std::vector<std::shared_ptr<QPromise<void>>> handlings;
    IntelligenceEnvironmentRoute route(monitor.events(), nullptr, [&](const DeviceEnvironmentEvent& event) {
        began.push_back(toJson(event).value("event", ""));
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        handlings.push_back(promise);
        return promise->future();
    });
    hub->post(DeviceEnvironmentEvent::willSleep());
    hub->post(DeviceEnvironmentEvent::didWake());
    hub->post(DeviceEnvironmentEvent::powerStateChanged());
    ASSERT_TRUE(spinUntil([&] { return began.size() == 1; }));
    // The next waits until the first has been handled.
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(began, std::vector<std::string>{"willSleep"});
    handlings[0]->finish();
    ASSERT_TRUE(spinUntil([&] { return began.size() == 2; }));
    EXPECT_EQ(began[1], "didWake");

    // Cancelled with the second in hand: the cancel ends with it, the third never begins.
    auto cancelled = route.cancel();
    EXPECT_FALSE(cancelled.isFinished());
    handlings[1]->finish();
    ASSERT_TRUE(test::settled(cancelled));
    EXPECT_EQ(began.size(), 2u);
    EXPECT_EQ(route.handledCount(), 2);
    hub->post(DeviceEnvironmentEvent::willSleep());
    QCoreApplication::processEvents();
    EXPECT_EQ(began.size(), 2u);
}

TEST(IntelligenceOwnerRoutes, DispatchIdsArriveInOrderUntilCancelled) {
    auto stream = std::make_shared<IntelligenceDispatchStream>([] {});
    std::vector<std::string> dispatched;
    IntelligenceDispatchRoute route(stream, [&](const std::string& id) { dispatched.push_back(id); });
    for (const char* id : {"transcription", "visual-search", "transcription"}) stream->push(id);
    ASSERT_TRUE(spinUntil([&] { return dispatched.size() == 3; }));
    EXPECT_EQ(dispatched, (std::vector<std::string>{"transcription", "visual-search", "transcription"}));
    route.cancel();
    stream->push("transcript-embedding");
    QCoreApplication::processEvents();
    EXPECT_EQ(dispatched.size(), 3u);
}

}  // namespace
}  // namespace tovrin
