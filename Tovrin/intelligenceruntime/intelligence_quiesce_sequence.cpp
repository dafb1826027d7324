/*
 * Drives a resumable state machine that stops the intelligence step by step and reports the
 * outcome to each caller of run(). State holds the position in `next`, which moves on only after a
 * step succeeds, so a failed run leaves it on the step to retry. run() queues a promise and starts
 * proceed(), which loops through steps that end at once and leaves the loop when it has to wait
 * for a future; a continuation then re-enters it. The workers step has its own walk,
 * quiesceWorkers(), which hands control back to proceed() when no worker failed. Continuations
 * hold State weakly, so destroying the sequence ends a pending run instead of prolonging it.
 */
#include "Tovrin/intelligenceruntime/intelligence_quiesce_sequence.h"

#include "Tovrin/intelligenceruntime/detail/owner_futures.h"
#include "Tovrin/intelligenceruntime/intelligence_worker_lifecycle.h"

#include <QCoreApplication>

#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tovrin {

namespace owner_futures = intelligenceruntime::detail;



const char* rawValue(IntelligenceQuiesceSequence::Step step) {
    using Step = IntelligenceQuiesceSequence::Step;
    switch (step) {
    case Step::observation: return "observation";
    case Step::routes: return "routes";
    case Step::workers: return "workers";
    case Step::transcriptStore: return "transcriptStore";
    case Step::libraryStore: return "libraryStore";
    case Step::release: return "release";
    case Step::done: return "done";
    }
    return "done";
}

struct IntelligenceQuiesceSequence::State {
    Steps steps;
    // Read once, when State is built, so the application object has to exist before the sequence
    // is constructed.
    QObject* context = QCoreApplication::instance();
    Step next = Step::observation;
    // Kept across runs and keyed by position, so the worker collection must keep its order between
    // a failed run and the next one.
    std::set<std::size_t> quiescedWorkers;  // indexes whose quiesce succeeded
    bool running = false;
    // A QFuture takes one continuation, so each caller of a run gets its own.
    std::vector<std::shared_ptr<QPromise<void>>> waiters;

    // Called before `next` moves on, so a didRun callback that asks nextStep() still sees the step
    // it is being told about.
    void told(Step step, std::exception_ptr error) const {
        if (steps.didRun) steps.didRun(step, std::move(error));
    }

    // The steps from `next` on; fails with the first failing step's error.
    QFuture<void> proceed(const std::shared_ptr<State>& self) {
        std::weak_ptr<State> weak = self;
        while (true) {
            switch (next) {
            case Step::observation:
                if (steps.stopObservation) steps.stopObservation();
                told(Step::observation, {});
                next = Step::routes;
                continue;
            case Step::routes: {
                QFuture<void> ended = steps.stopRoutes ? steps.stopRoutes() : owner_futures::settled();
                // Captures nothing, because the State it changes may be reached through `this` now
                // or through a freshly locked pointer later.
                const auto advance = [](State& state) {
                    state.told(Step::routes, {});
                    state.next = Step::workers;
                };
                if (ended.isFinished()) {
                    advance(*this);
                    continue;
                }
                // `next` stays at routes while this waits. If the sequence is gone by the time the
                // routes end, the continuation returns without touching the later steps, so the
                // release is not run.
                return owner_futures::afterSettled(context, ended, [weak, advance](QFuture<void>&) {
                    auto state = weak.lock();
                    if (!state) return owner_futures::settled();
                    advance(*state);
                    return state->proceed(state);
                });
            }
            case Step::workers:
                return quiesceWorkers(self, 0, nullptr);
            case Step::transcriptStore:
            case Step::libraryStore: {
                const Step step = next;
                try {
                    const auto& checkpoint = step == Step::transcriptStore ? steps.checkpointTranscripts : steps.checkpointLibrary;
                    if (checkpoint) checkpoint();
                } catch (...) {
                    told(step, std::current_exception());
                    // Returns with `next` unchanged: the release is not reached, and the next run
                    // repeats this same checkpoint.
                    return owner_futures::failedWith(std::current_exception());
                }
                told(step, {});
                next = step == Step::transcriptStore ? Step::libraryStore : Step::release;
                continue;
            }
            case Step::release:
                if (steps.release) steps.release();
                told(Step::release, {});
                next = Step::done;
                continue;
            case Step::done:
                return owner_futures::settled();
            }
        }
    }

    // Every worker not yet quiesced, in order; on failure the first error once
    // every one was asked, and a later run asks only those that failed.
    QFuture<void> quiesceWorkers(const std::shared_ptr<State>& self, std::size_t index, std::exception_ptr firstFailure) {
        // Walks the workers from `index`, carrying the first error along. With three workers where
        // the second fails, 0 and 2 enter quiescedWorkers, the run fails with the error of 1, and
        // the next run starts again at index 0 but calls only the hook of 1.
        std::weak_ptr<State> weak = self;
        const auto* workers = steps.workers ? steps.workers() : nullptr;
        const std::size_t count = workers ? workers->workers().size() : 0;
        for (; index < count; ++index) {
            if (quiescedWorkers.count(index)) continue;
            const auto& hook = workers->workers()[index].quiesce;
            QFuture<void> future;
            try {
                future = hook ? hook() : owner_futures::settled();
            } catch (...) {
                if (!firstFailure) firstFailure = std::current_exception();
                // A hook that throws instead of returning a future is treated like a failed
                // future, so the workers after it are still asked.
                continue;
            }
            if (future.isFinished()) {
                try {
                    // The future is already finished, so this does not block; it is here to
                    // rethrow a stored error before the index is recorded as quiesced.
                    future.waitForFinished();
                    quiescedWorkers.insert(index);
                } catch (...) {
                    if (!firstFailure) firstFailure = std::current_exception();
                }
                continue;
            }
            return owner_futures::afterSettled(context, future, [weak, index, firstFailure](QFuture<void>& done) mutable {
                auto state = weak.lock();
                if (!state) return owner_futures::settled();
                try {
                    done.waitForFinished();
                    state->quiescedWorkers.insert(index);
                } catch (...) {
                    if (!firstFailure) firstFailure = std::current_exception();
                }
                // Resumes at the following worker and asks for the collection again, so no pointer
                // to it is held across the wait.
                return state->quiesceWorkers(state, index + 1, firstFailure);
            });
        }
        told(Step::workers, firstFailure);
        if (firstFailure) return owner_futures::failedWith(firstFailure);
        next = Step::transcriptStore;
        return proceed(self);
    }
};

IntelligenceQuiesceSequence::IntelligenceQuiesceSequence(Steps steps) : m_state(std::make_shared<State>()) {
    m_state->steps = std::move(steps);
}

IntelligenceQuiesceSequence::~IntelligenceQuiesceSequence() {
    // Callers still waiting hear that the run was abandoned.
    for (auto& waiter : std::exchange(m_state->waiters, {})) {
        waiter->setException(std::make_exception_ptr(std::runtime_error("the quiesce was abandoned")));
        waiter->finish();
    }
}

QFuture<void> IntelligenceQuiesceSequence::run() {
    auto& s = *m_state;
    if (s.next == Step::done) return owner_futures::settled();
    // The promise is queued before the check for a run under way, so the caller that starts a run
    // and those that join it are answered by the same loop.
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    s.waiters.push_back(waiter);
    const QFuture<void> future = waiter->future();
    if (s.running) return future;
    s.running = true;
    std::weak_ptr<State> weak = m_state;
    owner_futures::afterSettled(s.context, s.proceed(m_state), [weak](QFuture<void>& done) {
        std::exception_ptr failure;
        try {
            done.waitForFinished();
        } catch (...) {
            failure = std::current_exception();
        }
        if (auto state = weak.lock()) {
            // Cleared before the promises finish, so a continuation that calls run() again starts
            // a new run. Its promise goes into the emptied list and is not answered with this
            // run's result.
            state->running = false;
            for (auto& w : std::exchange(state->waiters, {})) {
                if (failure) w->setException(failure);
                w->finish();
            }
        }
        return owner_futures::settled();
    });
    return future;
}

IntelligenceQuiesceSequence::Step IntelligenceQuiesceSequence::nextStep() const { return m_state->next; }

bool IntelligenceQuiesceSequence::isRunning() const { return m_state->running; }

}  // namespace tovrin
