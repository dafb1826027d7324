/*
 * Pins down how events travel from DeviceEnvironmentHub to the streams that a monitor hands out.
 * Each call of events() adds a subscriber to the hub, post() puts the event in the queue of that
 * stream, and next() takes it out in order. A timeout of zero asks for what is already queued,
 * while next() without a timeout blocks until an event or a stop arrives. The last case covers
 * equality and the JSON form of the events themselves.
 */
#include "Tovrin/intelligence/intelligence.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

using E = DeviceEnvironmentEvent;

// The list holds a volume with both fields set, one with neither, and two pressure levels, so
// comparing against it also catches a payload that was lost or mixed up on the way.
std::vector<E> everyKind() {
    return {E::didWake(),
            E::willSleep(),
            E::volumeMounted({"/media/a", "3f1c-aa"}),
            E::volumeUnmounted({std::nullopt, std::nullopt}),
            E::thermalStateChanged(),
            E::powerStateChanged(),
            E::memoryPressure(DeviceMemoryPressure::critical),
            E::memoryPressure(DeviceMemoryPressure::normal)};
}

// Needs no waiting, because an event is in the queue by the time post() returns. The loop ends at
// the first empty answer.
std::vector<E> drain(DeviceEnvironmentEventStream& stream) {
    std::vector<E> got;
    while (auto e = stream.next(0ms)) got.push_back(*e);
    return got;
}

TEST(DeviceEnvironmentMonitor, TwoStreamsEachGetEveryEventOnceInOrder) {
    auto hub = std::make_shared<DeviceEnvironmentHub>();
    DeviceEnvironmentMonitor monitor(hub);
    auto first = monitor.events();
    auto second = monitor.events();
    EXPECT_EQ(hub->subscriberCount(), 2u);
    for (const auto& e : everyKind()) hub->post(e);
    EXPECT_EQ(drain(*first), everyKind());
    EXPECT_EQ(drain(*second), everyKind());
}

TEST(DeviceEnvironmentMonitor, StoppingOneLeavesTheOtherAndStopIsIdempotent) {
    auto hub = std::make_shared<DeviceEnvironmentHub>();
    DeviceEnvironmentMonitor monitor(hub);
    auto first = monitor.events();
    auto second = monitor.events();
    hub->post(E::willSleep());
    first->stop();
    EXPECT_EQ(hub->subscriberCount(), 1u);
    hub->post(E::didWake());
    // The willSleep was queued before the stop and the didWake was posted after it; neither may
    // come out.
    EXPECT_EQ(first->next(0ms), std::nullopt) << "buffered or later events after stop";
    EXPECT_EQ(drain(*second), (std::vector<E>{E::willSleep(), E::didWake()}));
    first->stop();
    // A repeated stop must not take a further subscriber off the hub, so the count stays at 1 for
    // the second stream.
    EXPECT_EQ(hub->subscriberCount(), 1u);
    second.reset();  // dropping a stream stops it
    EXPECT_EQ(hub->subscriberCount(), 0u);
    // Posting without subscribers has to work, and must not reach the stream destroyed above.
    hub->post(E::didWake());
}

TEST(DeviceEnvironmentMonitor, StopWakesABlockedConsumer) {
    auto hub = std::make_shared<DeviceEnvironmentHub>();
    DeviceEnvironmentMonitor monitor(hub);
    auto stream = monitor.events();
    // Starts with a value, so that an empty result at the end proves that next() returned in the
    // thread.
    std::optional<E> got = E::didWake();
    std::thread consumer([&] { got = stream->next(); });
    // The thread may already be blocked in next() or may not have called it yet. Either order has
    // to end in an empty result; otherwise join() would hang.
    stream->stop();
    consumer.join();
    EXPECT_EQ(got, std::nullopt);
}

TEST(DeviceEnvironmentMonitor, SlowConsumerLosesNothingFromManyThreads) {
    auto hub = std::make_shared<DeviceEnvironmentHub>();
    DeviceEnvironmentMonitor monitor(hub);
    auto stream = monitor.events();
    constexpr int kThreads = 4, kPerThread = 2000;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            // The two text fields carry the thread number and its running index, so the sixth
            // event of thread 2 reads {"2", "5"}.
            for (int i = 0; i < kPerThread; ++i)
                hub->post(E::volumeMounted({std::to_string(t), std::to_string(i)}));
        });
    // Consume while posting is still going on, and after.
    std::vector<int> nextIndex(kThreads, 0);
    int received = 0;
    while (received < kThreads * kPerThread) {
        auto e = stream->next(5s);
        ASSERT_TRUE(e.has_value()) << "lost after " << received;
        const int t = std::stoi(*e->volume()->mountPath);
        // Events of different threads may mix freely, but those of one thread keep their order. If
        // index 7 is due for a thread and 8 arrives, then 7 was lost or overtaken.
        EXPECT_EQ(std::stoi(*e->volume()->volumeIdentifier), nextIndex[t]) << "out of order for thread " << t;
        ++nextIndex[t];
        ++received;
    }
    for (auto& p : posters) p.join();
    // All 8000 events have been taken and the posters have ended, so anything still queued would
    // be a duplicate.
    EXPECT_EQ(stream->next(0ms), std::nullopt);
}

TEST(DeviceEnvironmentMonitor, StoppingFromInsideAHandlerDoesNotDeadlock) {
    auto hub = std::make_shared<DeviceEnvironmentHub>();
    DeviceEnvironmentMonitor monitor(hub);
    auto stream = monitor.events();
    auto* raw = stream.get();
    // stop() changes the subscriber list while post() is still calling handlers on the same
    // thread. A hub that held a plain mutex during the calls would lock itself out here. The
    // second post runs the handler again on a stream that has already stopped.
    hub->subscribe([raw](const E&) { raw->stop(); });
    hub->post(E::willSleep());
    hub->post(E::didWake());
    EXPECT_EQ(raw->next(0ms), std::nullopt);
}

TEST(DeviceEnvironmentMonitor, SilentMonitorNeverDelivers) {
    SilentDeviceEnvironmentMonitor monitor;
    auto stream = monitor.events();
    EXPECT_EQ(stream->next(10ms), std::nullopt);
    stream->stop();
    stream->stop();
    // This call has no timeout, so it returns only because the stream was stopped.
    EXPECT_EQ(stream->next(), std::nullopt);
}

TEST(DeviceEnvironmentEvent, EqualityAndJson) {
    EXPECT_EQ(E::volumeMounted({"/a", std::nullopt}), E::volumeMounted({"/a", std::nullopt}));
    EXPECT_NE(E::volumeMounted({"/a", std::nullopt}), E::volumeUnmounted({"/a", std::nullopt}));
    EXPECT_NE(E::volumeMounted({"/a", "x"}), E::volumeMounted({"/a", std::nullopt}));
    EXPECT_NE(E::memoryPressure(DeviceMemoryPressure::warning), E::memoryPressure(DeviceMemoryPressure::critical));
    // An absent volume field is written as null rather than left out, so readers find the same
    // keys for volume events whatever is known about the volume.
    EXPECT_EQ(json::encodeCompact(toJson(E::volumeMounted({"/mnt/x", std::nullopt}))),
              R"({"event":"volumeMounted","mountPath":"/mnt/x","volumeIdentifier":null})");
    EXPECT_EQ(json::encodeCompact(toJson(E::memoryPressure(DeviceMemoryPressure::warning))), R"({"event":"memoryPressure","level":"warning"})");
    EXPECT_EQ(json::encodeCompact(toJson(E::willSleep())), R"({"event":"willSleep"})");
}

}  // namespace
