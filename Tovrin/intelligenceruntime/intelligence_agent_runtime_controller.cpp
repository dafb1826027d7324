#include "Tovrin/core/future_continuation.h"
#include "Tovrin/intelligenceruntime/intelligence_agent_runtime_controller.h"

#include <QCoreApplication>
#include <QObject>
#include <QPromise>
#include <QTimer>

#include <optional>
#include <utility>
#include <vector>

namespace tovrin {

namespace {

template <typename T>
QFuture<T> ready(T value) {
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}

QFuture<void> ready() {
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

template <typename T>
QFuture<T> failed(std::exception_ptr error) {
    QPromise<T> promise;
    promise.start();
    promise.setException(error);
    promise.finish();
    return promise.future();
}

// next(done) once future settles, on context's thread; its future is the result.
template <typename U, typename T, typename Next>
QFuture<U> after(QObject* context, QFuture<T> future, Next next) {
    return thenOn(future, context,
                  [next = std::move(next)](QFuture<T> done) mutable -> QFuture<U> { return next(done); })
        .unwrap();
}

// Rethrows what the settled future failed with.
template <typename T>
void rethrowFailure(QFuture<T>& done) {
    done.waitForFinished();
}

// One outcome many may wait for: a QFuture takes a single continuation, so
// each waiter gets a future of its own.
struct SharedCompletion {
    bool done = false;
    std::vector<std::shared_ptr<QPromise<void>>> waiters;

    QFuture<void> wait() {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        if (done)
            promise->finish();
        else
            waiters.push_back(promise);
        return promise->future();
    }
    void finish() {
        done = true;
        for (auto& waiter : std::exchange(waiters, {})) waiter->finish();
    }
};

}  // namespace

IntelligenceAgentStatusSnapshot intelligenceAgentStatusSnapshot(const TovrinIntelligenceRuntimeSnapshot& snapshot) {
    IntelligenceAgentRunState state = IntelligenceAgentRunState::unavailable;
    switch (snapshot.state) {
    case TovrinIntelligenceRuntimeState::prepared: state = IntelligenceAgentRunState::idle; break;
    case TovrinIntelligenceRuntimeState::running:
        state = snapshot.activeWorkCount > 0 ? IntelligenceAgentRunState::running : IntelligenceAgentRunState::idle;
        break;
    case TovrinIntelligenceRuntimeState::quiescing: state = IntelligenceAgentRunState::paused; break;
    case TovrinIntelligenceRuntimeState::stopped: state = IntelligenceAgentRunState::unavailable; break;
    }
    return {IntelligenceAgentProtocol::currentVersion, state, snapshot.activeWorkCount, snapshot.queuedWorkCount};
}

IntelligenceAgentStatusSnapshot unavailableIntelligenceAgentStatusSnapshot() {
    return {IntelligenceAgentProtocol::currentVersion, IntelligenceAgentRunState::unavailable, 0, 0};
}

struct IntelligenceAgentRuntimeController::State : std::enable_shared_from_this<State> {
    // One run of the recovery loop.
    struct Recovery {
        Duration retryDelay{};
        bool cancelled = false;
        bool attempting = false;  // an attempt is under way (else it sleeps)
        bool ended = false;
        QPromise<void> end;

        void finish() {
            if (ended) return;
            ended = true;
            end.finish();
        }
    };

    Hooks hooks;
    std::unique_ptr<TovrinIntelligenceRuntime> runtime;
    std::shared_ptr<SharedCompletion> startupTask;  // the start under way, until a waiter clears it
    std::shared_ptr<Recovery> ownershipRecovery;
    int recoveryAttempts = 0;
    // The retry delay of the last loop started; none before the first.
    std::optional<Duration> lastRetryDelay;
    // Where continuations and timers run: the application object, which
    // outlives every future (Qt requires a continuation's context to outlive
    // it); each continuation checks that the controller still exists.
    QObject* context = QCoreApplication::instance();

    // Owns the recovery loop's timers: they end with the controller, while the
    // application object (the continuations' context) still exists.
    QObject* timers = new QObject;

    ~State() {
        if (ownershipRecovery) ownershipRecovery->cancelled = true;
        delete timers;
    }

    QFuture<void> sleep(Duration duration) {
        if (hooks.sleep) return hooks.sleep(duration);
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        auto* timer = new QTimer(timers);  // a child, so it ends with the controller
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [promise, timer] {
            promise->finish();
            timer->deleteLater();
        });
        timer->start(duration);
        return promise->future();
    }

    QFuture<IntelligenceAgentStatusSnapshot> runtimeSnapshot() {
        if (!runtime) return ready(unavailableIntelligenceAgentStatusSnapshot());
        return after<IntelligenceAgentStatusSnapshot>(context, runtime->snapshot(),
                                                      [](QFuture<TovrinIntelligenceRuntimeSnapshot>& done) {
                                                          return ready(intelligenceAgentStatusSnapshot(done.result()));
                                                      });
    }

    // Finished when no start is under way (cleared by whoever waited first).
    QFuture<void> awaitStartup() {
        if (!startupTask) return ready();
        const auto task = startupTask;
        std::weak_ptr<State> weak = weak_from_this();
        return after<void>(context, task->wait(), [weak, task](QFuture<void>&) {
            if (auto state = weak.lock(); state && state->startupTask == task) state->startupTask.reset();
            return ready();
        });
    }

    QFuture<IntelligenceAgentStatusSnapshot> startRuntimeIfNeeded() {
        if (!runtime) {
            try {
                runtime = hooks.makeRuntime ? hooks.makeRuntime() : TovrinIntelligenceRuntime::makeProduction();
            } catch (...) {
                return failed<IntelligenceAgentStatusSnapshot>(std::current_exception());
            }
            if (!runtime) return ready(unavailableIntelligenceAgentStatusSnapshot());
            QFuture<void> before = hooks.beforeRuntimeStart ? hooks.beforeRuntimeStart() : ready();
            TovrinIntelligenceRuntime* starting = runtime.get();
            std::weak_ptr<State> weak = weak_from_this();
            auto task = std::make_shared<SharedCompletion>();
            startupTask = task;
            after<void>(context, before, [weak, starting, task](QFuture<void>&) {
                auto state = weak.lock();
                if (!state || state->runtime.get() != starting) {
                    task->finish();
                    return ready();
                }
                return after<void>(state->context, starting->start(), [task](QFuture<void>&) {
                    task->finish();
                    return ready();
                });
            });
        }
        std::weak_ptr<State> weak = weak_from_this();
        return after<IntelligenceAgentStatusSnapshot>(context, awaitStartup(), [weak](QFuture<void>&) {
            auto state = weak.lock();
            if (!state) return ready(unavailableIntelligenceAgentStatusSnapshot());
            return state->runtimeSnapshot();
        });
    }

    QFuture<void> cancelOwnershipRecovery() {
        if (!ownershipRecovery) return ready();
        auto recovery = std::exchange(ownershipRecovery, nullptr);
        recovery->cancelled = true;
        // A sleeping loop ends now; an attempt under way is waited for.
        if (!recovery->attempting) recovery->finish();
        return recovery->end.future();
    }

    void scheduleRecovery(Duration delay, Duration retryDelay) {
        lastRetryDelay = retryDelay;
        if (ownershipRecovery) return;
        auto recovery = std::make_shared<Recovery>();
        recovery->retryDelay = retryDelay;
        recovery->end.start();
        ownershipRecovery = recovery;
        recoveryStep(weak_from_this(), recovery, delay);
    }

    static void recoveryStep(std::weak_ptr<State> weak, std::shared_ptr<Recovery> recovery, Duration delay) {
        auto state = weak.lock();
        if (!state || recovery->cancelled) return recovery->finish();
        auto slept = state->sleep(delay);
        after<void>(state->context, slept, [weak, recovery](QFuture<void>&) {
            auto state = weak.lock();
            if (!state || recovery->cancelled) {
                recovery->finish();
                return ready();
            }
            recovery->attempting = true;
            ++state->recoveryAttempts;
            return after<void>(state->context, state->startRuntimeIfNeeded(),
                               [weak, recovery](QFuture<IntelligenceAgentStatusSnapshot>& done) {
                                   recovery->attempting = false;
                                   bool started = false;
                                   try {
                                       rethrowFailure(done);
                                       started = true;
                                   } catch (...) {
                                   }
                                   auto state = weak.lock();
                                   if (started || !state || recovery->cancelled) {
                                       if (state && state->ownershipRecovery == recovery) state->ownershipRecovery.reset();
                                       recovery->finish();
                                       return ready();
                                   }
                                   recoveryStep(weak, recovery, recovery->retryDelay);
                                   return ready();
                               });
        });
    }
};

IntelligenceAgentRuntimeController::IntelligenceAgentRuntimeController() : IntelligenceAgentRuntimeController(Hooks{}) {}

IntelligenceAgentRuntimeController::IntelligenceAgentRuntimeController(Hooks hooks) : m_state(std::make_shared<State>()) {
    m_state->hooks = std::move(hooks);
}

IntelligenceAgentRuntimeController::~IntelligenceAgentRuntimeController() = default;

void IntelligenceAgentRuntimeController::scheduleRecoveryAfterProcessLaunch(Duration delay, Duration retryDelay) {
    m_state->scheduleRecovery(delay, retryDelay);
}

QFuture<bool> IntelligenceAgentRuntimeController::recoverAfterProcessLaunch() {
    return after<bool>(m_state->context, m_state->startRuntimeIfNeeded(),
                       [](QFuture<IntelligenceAgentStatusSnapshot>& done) {
                           try {
                               rethrowFailure(done);
                               return ready(true);
                           } catch (...) {
                               return ready(false);
                           }
                       });
}

QFuture<IntelligenceAgentStatusSnapshot> IntelligenceAgentRuntimeController::activate() {
    std::weak_ptr<State> weak = m_state;
    return after<IntelligenceAgentStatusSnapshot>(m_state->context, m_state->cancelOwnershipRecovery(),
                                                  [weak](QFuture<void>&) {
                                                      auto state = weak.lock();
                                                      if (!state) return ready(unavailableIntelligenceAgentStatusSnapshot());
                                                      return after<IntelligenceAgentStatusSnapshot>(
                                                          state->context, state->startRuntimeIfNeeded(),
                                                          [weak](QFuture<IntelligenceAgentStatusSnapshot>& done) {
                                                              try {
                                                                  rethrowFailure(done);
                                                              } catch (...) {
                                                                  // Stopped for nothing: without the loop the agent
                                                                  // would never take the work over once the lease is free.
                                                                  auto state = weak.lock();
                                                                  if (state && !state->runtime && state->lastRetryDelay)
                                                                      state->scheduleRecovery(*state->lastRetryDelay,
                                                                                              *state->lastRetryDelay);
                                                                  return failed<IntelligenceAgentStatusSnapshot>(
                                                                      std::current_exception());
                                                              }
                                                              return ready(done.result());
                                                          });
                                                  });
}

QFuture<IntelligenceAgentStatusSnapshot> IntelligenceAgentRuntimeController::snapshot() {
    return m_state->runtimeSnapshot();
}

QFuture<IntelligenceAgentStatusSnapshot> IntelligenceAgentRuntimeController::quiesce(Duration recoveryDelay,
                                                                                     Duration retryDelay) {
    std::weak_ptr<State> weak = m_state;
    QObject* context = m_state->context;
    auto stopped = after<void>(context, m_state->cancelOwnershipRecovery(), [weak](QFuture<void>&) {
        auto state = weak.lock();
        if (!state) return ready();
        return state->awaitStartup();
    });
    return after<IntelligenceAgentStatusSnapshot>(
        context, stopped, [weak, context, recoveryDelay, retryDelay](QFuture<void>&) {
            auto state = weak.lock();
            if (!state) return ready(unavailableIntelligenceAgentStatusSnapshot());
            QFuture<void> quiesced = state->runtime ? state->runtime->quiesce() : ready();
            TovrinIntelligenceRuntime* quiescing = state->runtime.get();
            return after<IntelligenceAgentStatusSnapshot>(
                context, quiesced, [weak, quiescing, recoveryDelay, retryDelay](QFuture<void>& done) {
                    try {
                        rethrowFailure(done);
                    } catch (...) {
                        // The runtime stays (paused) and no loop starts: its
                        // workers may still run and it still holds the lease.
                        return failed<IntelligenceAgentStatusSnapshot>(std::current_exception());
                    }
                    auto state = weak.lock();
                    if (!state) return ready(unavailableIntelligenceAgentStatusSnapshot());
                    if (state->runtime.get() == quiescing) state->runtime.reset();
                    auto snapshot = state->runtimeSnapshot();
                    state->scheduleRecovery(recoveryDelay, retryDelay);
                    return snapshot;
                });
        });
}

bool IntelligenceAgentRuntimeController::isRecovering() const { return m_state->ownershipRecovery != nullptr; }
bool IntelligenceAgentRuntimeController::hasRuntime() const { return m_state->runtime != nullptr; }
bool IntelligenceAgentRuntimeController::isStartingRuntime() const { return m_state->startupTask != nullptr; }
const TovrinIntelligenceRuntime* IntelligenceAgentRuntimeController::runtime() const { return m_state->runtime.get(); }
int IntelligenceAgentRuntimeController::recoveryAttemptCount() const { return m_state->recoveryAttempts; }

}  // namespace tovrin
