/*
 * Moves items from two blocking streams onto the Qt main thread, and turns one environment event
 * into an ordered list of worker steps. Each route runs a thread that loops on its stream's next()
 * and posts calls to the application object; a post holds the route's state weakly, so one that
 * arrives late does nothing. Environment events queue up and are handled one at a time, while
 * dispatch ids go straight to a callback. Cancelling sets a flag, ends the stream, then joins the
 * thread. The step list is chosen by event kind, and workers are looked up when a step runs.
 */
#include "Tovrin/intelligenceruntime/intelligence_owner_routes.h"

#include "Tovrin/deviceenvironment/device_environment_monitor.h"
#include "Tovrin/intelligence/adaptive_intelligence_scheduler.h"
#include "Tovrin/intelligence/intelligence_dispatch_stream.h"
#include "Tovrin/intelligenceruntime/detail/owner_futures.h"
#include "Tovrin/intelligenceruntime/intelligence_worker_lifecycle.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <deque>
#include <vector>

namespace tovrin {

namespace owner_futures = intelligenceruntime::detail;


// ---- The environment route

struct IntelligenceEnvironmentRoute::State {
    // Where the reader posts and continuations run: the application object,
    // which outlives every future; each post holds this state weakly.
    QObject* context = QCoreApplication::instance();
    std::unique_ptr<DeviceEnvironmentEventStream> stream;
    Handle handle;
    std::deque<DeviceEnvironmentEvent> waiting;  // main thread
    bool handling = false;                         // main thread
    bool cancelled = false;                        // main thread
    std::int64_t handled = 0;                      // main thread
    std::vector<std::shared_ptr<QPromise<void>>> ended;  // main thread: fulfilled once nothing is handled

    void receive(const std::shared_ptr<State>& self, DeviceEnvironmentEvent event) {
        if (cancelled) return;
        waiting.push_back(std::move(event));
        pump(self);
    }

    // Starts the next event if none is being handled. Both receive() and finishOne() end here, so
    // events keep their arrival order and never overlap. Once cancelled, it releases those waiting
    // in cancel() instead.
    void pump(const std::shared_ptr<State>& self) {
        if (handling) return;
        if (cancelled || waiting.empty()) {
            // The list is detached first, because finish() may run a continuation that reaches
            // this route again while the loop is iterating.
            for (auto& promise : std::exchange(ended, {})) promise->finish();
            return;
        }
        // Copied and popped before the handler runs: a cancel() during handling clears the deque,
        // which would leave a reference dangling.
        const auto event = waiting.front();
        waiting.pop_front();
        // Set before the call, so an event received while the handler is still on the stack is
        // queued rather than started.
        handling = true;
        QFuture<void> done;
        try {
            done = handle ? handle(event) : owner_futures::settled();
        } catch (...) {
            // A handler that throws counts as done, so one bad event does not hold up those behind
            // it. A future that fails is treated alike, as its error is not read.
            done = owner_futures::settled();
        }
        if (done.isFinished()) {
            finishOne(self);
            return;
        }
        std::weak_ptr<State> weak = self;
        owner_futures::afterSettled(context, done, [weak](QFuture<void>&) {
            if (auto state = weak.lock()) state->finishOne(state);
            return owner_futures::settled();
        });
    }

    // The flag must be cleared before pump(), which otherwise returns at once and leaves the queue
    // stalled.
    void finishOne(const std::shared_ptr<State>& self) {
        handling = false;
        ++handled;
        pump(self);
    }
};

IntelligenceEnvironmentRoute::IntelligenceEnvironmentRoute(std::unique_ptr<DeviceEnvironmentEventStream> stream,
                                                           std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler,
                                                           Handle handle)
    : m_state(std::make_shared<State>()) {
    m_state->stream = std::move(stream);
    m_state->handle = std::move(handle);
    // A plain pointer is enough for the thread: the state owns the stream, and the destructor
    // joins the thread before the state is released.
    auto* reading = m_state->stream.get();
    std::weak_ptr<State> weak = m_state;
    QObject* target = m_state->context;  // outlives the thread (joined first)
    m_reader = std::thread([reading, scheduler = std::move(scheduler), weak, target] {
        while (auto event = reading->next()) {
            try {
                // Waits for the scheduler's record before posting, so the scheduler knows of the
                // event before the main thread handles it. If recording fails, the event is still
                // posted.
                if (scheduler) scheduler->recordEnvironmentEvent(*event).get();
            } catch (...) {
            }
            QMetaObject::invokeMethod(
                target,
                [weak, event = *event] {
                    if (auto state = weak.lock()) state->receive(state, event);
                },
                Qt::QueuedConnection);
        }
    });
}

// Does not wait for an event still being handled. Its continuation will find the state gone and
// could not release the waiters from cancel(), so they are finished here.
IntelligenceEnvironmentRoute::~IntelligenceEnvironmentRoute() {
    m_state->cancelled = true;
    m_state->waiting.clear();
    m_state->stream->stop();
    if (m_reader.joinable()) m_reader.join();
    for (auto& promise : std::exchange(m_state->ended, {})) promise->finish();
}

// The future finishes once no event is being handled. With A in its handler and B and C waiting, B
// and C are dropped and the future finishes after A. Posts already queued by the reader are
// discarded in receive(). A repeated call skips the join and gets a promise of its own.
QFuture<void> IntelligenceEnvironmentRoute::cancel() {
    auto& s = *m_state;
    s.cancelled = true;
    s.waiting.clear();
    s.stream->stop();
    if (m_reader.joinable()) m_reader.join();
    if (!s.handling) return owner_futures::settled();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    s.ended.push_back(promise);
    return promise->future();
}

bool IntelligenceEnvironmentRoute::isCancelled() const { return m_state->cancelled; }

// Includes events whose handler threw or failed, but not those dropped by a cancel.
std::int64_t IntelligenceEnvironmentRoute::handledCount() const { return m_state->handled; }

// ---- The dispatch route

struct IntelligenceDispatchRoute::State {
    std::shared_ptr<IntelligenceDispatchStream> stream;
    std::function<void(const std::string&)> dispatch;
    // Atomic because the reader thread checks it while the main thread sets it.
    std::atomic<bool> cancelled{false};
};

IntelligenceDispatchRoute::IntelligenceDispatchRoute(std::shared_ptr<IntelligenceDispatchStream> stream,
                                                     std::function<void(const std::string& capabilityID)> dispatch)
    : m_state(std::make_shared<State>()) {
    m_state->stream = std::move(stream);
    m_state->dispatch = std::move(dispatch);
    std::weak_ptr<State> weak = m_state;
    auto reading = m_state->stream;
    QObject* target = QCoreApplication::instance();  // outlives the thread (joined first)
    m_reader = std::thread([reading, weak, target] {
        while (auto id = reading->next()) {
            {
                // The strong reference lasts just for this check, so the reader does not keep the
                // state alive while it blocks in next().
                const auto state = weak.lock();
                if (!state || state->cancelled.load()) break;
            }
            QMetaObject::invokeMethod(
                target,
                [weak, id = *id] {
                    const auto state = weak.lock();
                    // Checked again on the main thread, since a cancel may come between the post
                    // and its delivery.
                    if (state && !state->cancelled.load() && state->dispatch) state->dispatch(id);
                },
                Qt::QueuedConnection);
        }
    });
}

IntelligenceDispatchRoute::~IntelligenceDispatchRoute() { cancel(); }

// The flag is set before the stream closes, so an id the reader takes out from then on is not
// posted. The join relies on close() making next() return empty.
void IntelligenceDispatchRoute::cancel() {
    m_state->cancelled.store(true);
    if (m_state->stream) m_state->stream->close();
    if (m_reader.joinable()) m_reader.join();
}

// ---- One event's worker steps

namespace {

// Every worker's event hook, in order, asked at the time of the step.
std::function<QFuture<void>()> hooksStep(std::shared_ptr<const IntelligenceEventHandling> handling,
                                         DeviceEnvironmentEvent event) {
    // The hooks are copied into their own step list, so a later hook does not depend on the worker
    // list still being there when its turn comes.
    return [handling, event]() -> QFuture<void> {
        const auto* workers = handling->workers ? handling->workers() : nullptr;
        if (!workers) return owner_futures::settled();
        auto hooks = std::make_shared<owner_futures::Steps>();
        for (const auto& worker : workers->workers())
            if (worker.handleEnvironmentEvent)
                hooks->push_back([hook = worker.handleEnvironmentEvent, event] { return hook(event); });
        return owner_futures::inOrder(QCoreApplication::instance(), hooks);
    };
}

// Settles as soon as kickAll() returns; nothing here waits for work the kick may start.
std::function<QFuture<void>()> kickStep(std::shared_ptr<const IntelligenceEventHandling> handling) {
    return [handling] {
        if (const auto* workers = handling->workers ? handling->workers() : nullptr) workers->kickAll();
        return owner_futures::settled();
    };
}

std::function<QFuture<void>()> ownerStep(const IntelligenceEventHandling::Step& step, DeviceEnvironmentEvent event) {
    return [step, event] { return step ? step(event) : owner_futures::settled(); };
}

// The observation's answer; then, when selectedThen, the steps that only
// run when it selected folders. A failure is reported and ends the chain.
std::function<QFuture<void>()> observationStep(std::shared_ptr<const IntelligenceEventHandling> handling,
                                               DeviceEnvironmentEvent event, std::shared_ptr<owner_futures::Steps> selectedThen) {
    // A mount that selects 2 folders goes on to selectedThen; a count of 0 ends here. Without an
    // observe function, or when it returns nothing, the step is simply done.
    return [handling, event, selectedThen]() -> QFuture<void> {
        std::optional<QFuture<std::int64_t>> counted;
        try {
            counted = handling->observe ? handling->observe(event) : std::nullopt;
        } catch (...) {
            if (handling->observationFailed) handling->observationFailed(std::current_exception());
            return owner_futures::settled();
        }
        if (!counted) return owner_futures::settled();
        QObject* context = QCoreApplication::instance();
        return owner_futures::afterSettled(context, *counted, [handling, selectedThen, context](QFuture<std::int64_t>& done) {
            std::int64_t count = 0;
            try {
                // result() rethrows the error stored in the future, so a failed observation lands
                // in the catch below.
                count = done.result();
            } catch (...) {
                if (handling->observationFailed) handling->observationFailed(std::current_exception());
                // Settled rather than failed, so the steps listed after the observation, such as
                // the kick on waking, are not met with an error.
                return owner_futures::settled();
            }
            if (count <= 0 || !selectedThen) return owner_futures::settled();
            return owner_futures::inOrder(context, selectedThen);
        });
    };
}

}  // namespace

QFuture<void> handleIntelligenceEnvironmentEvent(const IntelligenceEventHandling& given,
                                                 const DeviceEnvironmentEvent& event) {
    // The steps may run after this function has returned, so they share a copy instead of
    // referring to the caller's object.
    const auto handling = std::make_shared<const IntelligenceEventHandling>(given);
    auto steps = std::make_shared<owner_futures::Steps>();
    steps->push_back(ownerStep(handling->first, event));
    // Adds a step that makes all workers yield if there is a reason. A fixed reason is known now;
    // the thermal one is asked for when the step runs, after the hooks, so it reflects the state
    // at that moment.
    const auto yieldStep = [&](std::optional<IntelligenceDeferralReason> fixed) {
        steps->push_back([handling, fixed, kind = event.kind()] {
            std::optional<IntelligenceDeferralReason> reason = fixed;
            if (kind == DeviceEnvironmentEvent::Kind::thermalStateChanged) {
                bool critical = false;
                try {
                    // A missing or throwing check counts as not critical, and the workers are not
                    // told to yield.
                    critical = handling->thermalStateIsCritical && handling->thermalStateIsCritical();
                } catch (...) {
                }
                if (critical) reason = IntelligenceDeferralReason::thermalPressure;
            }
            if (reason)
                if (const auto* workers = handling->workers ? handling->workers() : nullptr) workers->yieldAll(*reason);
            return owner_futures::settled();
        });
    };
    using Kind = DeviceEnvironmentEvent::Kind;
    switch (event.kind()) {
    case Kind::volumeMounted:
    case Kind::volumeUnmounted: {
        steps->push_back(ownerStep(handling->beforeObservation, event));
        // Hooks and kick are nested under the observation here, so a volume that holds no selected
        // folder does not disturb the workers.
        auto selected = std::make_shared<owner_futures::Steps>(owner_futures::Steps{hooksStep(handling, event), kickStep(handling)});
        steps->push_back(observationStep(handling, event, selected));
        break;
    }
    case Kind::didWake:
        // On waking, the hooks and the final kick run whatever the observation selects, hence no
        // nested steps.
        steps->push_back(hooksStep(handling, event));
        steps->push_back(ownerStep(handling->beforeObservation, event));
        steps->push_back(observationStep(handling, event, nullptr));
        steps->push_back(kickStep(handling));
        break;
    case Kind::willSleep:
        steps->push_back(hooksStep(handling, event));
        yieldStep(IntelligenceDeferralReason::sleeping);
        steps->push_back(kickStep(handling));
        break;
    case Kind::memoryPressure:
        steps->push_back(hooksStep(handling, event));
        // Below critical the reason is empty: nobody yields, but the hooks and the kick still run.
        yieldStep(event.memoryPressureLevel() == DeviceMemoryPressure::critical
                      ? std::optional(IntelligenceDeferralReason::memoryPressure)
                      : std::nullopt);
        steps->push_back(kickStep(handling));
        break;
    case Kind::thermalStateChanged:
        steps->push_back(hooksStep(handling, event));
        yieldStep(std::nullopt);
        steps->push_back(kickStep(handling));
        break;
    case Kind::powerStateChanged:
        steps->push_back(hooksStep(handling, event));
        steps->push_back(kickStep(handling));
        break;
    }
    return owner_futures::inOrder(QCoreApplication::instance(), steps);
}

}  // namespace tovrin
