#pragma once
// What the intelligence owner runs between the device, the scheduler and
// the workers, the same in the agent's runtime and in the application
// state: the environment route (device events recorded with the scheduler,
// then handled one at a time on the main thread), the dispatch route (the
// scheduler's dispatch signals to the workers' kicks) and the worker steps
// of one device event.
//
//   IntelligenceEventHandling handling;
//   handling.workers = [&] { return &workers; };
//   handling.observe = [&](const DeviceEnvironmentEvent& e) { return std::optional(observation.handleLifecycleEvent(e)); };
//   IntelligenceEnvironmentRoute environment(monitor.events(), scheduler,
//       [handling](const DeviceEnvironmentEvent& e) { return handleIntelligenceEnvironmentEvent(handling, e); });
//   IntelligenceDispatchRoute dispatch(scheduler->dispatchSignals(), [&](const std::string& id) { workers.dispatch(id); });
//   environment.cancel().then(app, ...);   // finished once the event in hand is handled
//
// Main thread only (the Qt application's thread): construction, destruction,
// every operation and every callback. Each route reads its stream on a
// thread of its own, which only records with the scheduler and posts to the
// application object; continuations run there too.

#include "Tovrin/deviceenvironment/device_environment_event.h"

#include <QFuture>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace tovrin {

class AdaptiveIntelligenceScheduler;
class DeviceEnvironmentEventStream;
class IntelligenceDispatchStream;
class IntelligenceWorkerLifecycleCollection;

class IntelligenceEnvironmentRoute {
public:
    using Handle = std::function<QFuture<void>(const DeviceEnvironmentEvent&)>;

    // Starts reading at once. Each event is first recorded with the scheduler
    // (on the reader thread, before the next is read), then handled on the
    // main thread after the previous one's handling finished; a handling
    // that throws or fails counts as finished.
    IntelligenceEnvironmentRoute(std::unique_ptr<DeviceEnvironmentEventStream> stream,
                                 std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler, Handle handle);
    // Cancels and joins the reader; nothing is handled afterwards.
    ~IntelligenceEnvironmentRoute();
    IntelligenceEnvironmentRoute(const IntelligenceEnvironmentRoute&) = delete;
    IntelligenceEnvironmentRoute& operator=(const IntelligenceEnvironmentRoute&) = delete;

    // Stops the stream (waking a reader blocked on it) and drops the events
    // not yet handled; finished once the event in hand, if any, is handled.
    QFuture<void> cancel();
    bool isCancelled() const;
    // Events whose handling has finished.
    std::int64_t handledCount() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::thread m_reader;
};

class IntelligenceDispatchRoute {
public:
    // Each id the stream yields reaches dispatch on the main thread, in the
    // order the scheduler sent them, until cancelled.
    IntelligenceDispatchRoute(std::shared_ptr<IntelligenceDispatchStream> stream,
                              std::function<void(const std::string& capabilityID)> dispatch);
    ~IntelligenceDispatchRoute();  // cancels
    IntelligenceDispatchRoute(const IntelligenceDispatchRoute&) = delete;
    IntelligenceDispatchRoute& operator=(const IntelligenceDispatchRoute&) = delete;

    // Closes the stream and joins the reader; ids posted before reach nobody.
    void cancel();

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::thread m_reader;
};

// How the owner handles one device event, beyond the scheduler's record.
struct IntelligenceEventHandling {
    using Step = std::function<QFuture<void>(const DeviceEnvironmentEvent&)>;

    // The workers, asked again at each step (none: the steps reach no worker).
    std::function<const IntelligenceWorkerLifecycleCollection*()> workers;
    // Every event, before anything else (the window's timeline thumbnails).
    Step first;
    // Volume events and wake, just before the observation hears of it (the
    // window's locations and its reaction to the volume).
    Step beforeObservation;
    // The observation's answer: the number of folders the event selected;
    // nothing when there is no observation.
    std::function<std::optional<QFuture<std::int64_t>>(const DeviceEnvironmentEvent&)> observe;
    // The observation's failure (dropped when empty).
    std::function<void(std::exception_ptr)> observationFailed;
    // Whether the device is thermally critical at this moment (false when empty).
    std::function<bool()> thermalStateIsCritical;
};

// The steps of one event, each awaited in turn:
// - volume mounted or unmounted: first, beforeObservation, the observation;
//   only when it selected folders, every worker's event hook, then all kicked
//   (a failure of the observation ends the event there);
// - wake: first, every worker's event hook, beforeObservation, the
//   observation (a failure only reported), all kicked;
// - sleep, memory pressure, thermal and power changes: first, every
//   worker's event hook, the workers' yield when the event gives a reason
//   (sleep: sleeping; critical memory pressure: memoryPressure; thermal
//   while critical now: thermalPressure), all kicked.
// A step that throws or fails does not stop the next. Never fails.
QFuture<void> handleIntelligenceEnvironmentEvent(const IntelligenceEventHandling& handling,
                                                 const DeviceEnvironmentEvent& event);

}  // namespace tovrin
