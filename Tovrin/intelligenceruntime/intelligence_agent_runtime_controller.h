#pragma once
// The agent process's one owner of a runtime: builds and starts it when the
// agent should work, quiesces and drops it when the application takes the work
// back, and keeps trying to take the work over in the background.
//
//   IntelligenceAgentRuntimeController controller;                // main thread
//   controller.scheduleRecoveryAfterProcessLaunch(1s, 1s);       // first try after 1 s, then once a second
//   controller.snapshot().then(app, [](IntelligenceAgentStatusSnapshot s) { ... });
//   controller.activate().then(app, ...);                          // may fail: IntelligenceOwnershipLeaseFailure, ...
//   controller.quiesce(1s, 1s).then(app, ...);                    // may fail: a worker did not quiesce, ...
//
// Main thread only (the Qt application's thread, which must have a
// QCoreApplication): every operation and every continuation. Every wait is a
// continuation, so another request may run meanwhile; sleeps are timers.

#include "Tovrin/intelligenceruntime/tovrin_intelligence_runtime.h"
#include "TovrinIntelligenceCore/protocol/intelligence_agent_protocol.h"

#include <QFuture>

#include <chrono>
#include <functional>
#include <memory>

namespace tovrin {

// The protocol's status of a runtime snapshot (version 3; the agent never reports deferred).
IntelligenceAgentStatusSnapshot intelligenceAgentStatusSnapshot(const TovrinIntelligenceRuntimeSnapshot& snapshot);
// No runtime: version 3, unavailable, 0 and 0.
IntelligenceAgentStatusSnapshot unavailableIntelligenceAgentStatusSnapshot();

class IntelligenceAgentRuntimeController {
public:
    using Duration = std::chrono::milliseconds;

    struct Hooks {
        // Builds a runtime (takes the lease); TovrinIntelligenceRuntime::makeProduction when empty.
        std::function<std::unique_ptr<TovrinIntelligenceRuntime>()> makeRuntime;
        // Awaited before each runtime's start; nothing when empty.
        std::function<QFuture<void>()> beforeRuntimeStart;
        // Completes after the duration (a single-shot timer when empty).
        // Tests complete it themselves. A cancelled loop never acts on it.
        std::function<QFuture<void>(Duration)> sleep;
    };

    IntelligenceAgentRuntimeController();
    explicit IntelligenceAgentRuntimeController(Hooks hooks);
    // Ends the recovery loop at its next step; a runtime still held is dropped
    // without a quiesce (it keeps its lease until the process exits).
    ~IntelligenceAgentRuntimeController();
    IntelligenceAgentRuntimeController(const IntelligenceAgentRuntimeController&) = delete;
    IntelligenceAgentRuntimeController& operator=(const IntelligenceAgentRuntimeController&) = delete;

    // Starts the recovery loop unless one runs: after delay, an attempt to
    // build and start a runtime, then one every retryDelay until one succeeds.
    void scheduleRecoveryAfterProcessLaunch(Duration delay, Duration retryDelay);
    // One attempt now: true when a runtime exists and has started, false when building failed.
    QFuture<bool> recoverAfterProcessLaunch();
    // Stops the recovery loop, then makes sure a runtime exists and has
    // started; its status, or the build's error. After that error the
    // recovery loop runs again (first attempt after its retry delay) when
    // one was ever started, so a refused activation never ends recovery.
    QFuture<IntelligenceAgentStatusSnapshot> activate();
    // The current runtime's status, or unavailable without one.
    QFuture<IntelligenceAgentStatusSnapshot> snapshot();
    // Stops recovery, waits for a start under way, quiesces and drops the
    // runtime, then starts the recovery loop. When the runtime's quiesce
    // fails: that error, the runtime kept (paused) and no loop started.
    QFuture<IntelligenceAgentStatusSnapshot> quiesce(Duration recoveryDelay, Duration retryDelay);

    // Observation, for the service and tests.
    bool isRecovering() const;
    bool hasRuntime() const;
    bool isStartingRuntime() const;
    const TovrinIntelligenceRuntime* runtime() const;
    // Attempts the recovery loop has made since this controller was built.
    int recoveryAttemptCount() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace tovrin
