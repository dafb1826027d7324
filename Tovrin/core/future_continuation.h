#pragma once
// Waiting on a QFuture from the main thread without blocking it: done runs on
// the context's thread once the future finishes, whether it finished with a
// result, an exception or a cancellation (a continuation made by then() is
// skipped for a cancelled future; a search must still end).
//
//   whenFinished<Rows>(future, controller, [](QFuture<Rows> done) {
//       std::optional<Rows> rows = firstResult(done);   // rethrows the future's exception
//   });
//
// Deleting the returned watcher (or the context) drops done unrun.
//
// Work for a launcher with its answer as a future, to continue on the main
// thread with then(context, ...):
//
//   launchFuture<Listing>(work, "folder.list", [folder](std::stop_token) { return list(folder); })
//       .then(this, [this](QFuture<Listing> done) { ... });   // rethrows the work's error

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPromise>
#include <QThread>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <vector>
#include <utility>

namespace tovrin {

template <typename T>
QFutureWatcher<T>* whenFinished(const QFuture<T>& future, QObject* context, std::function<void(QFuture<T>)> done) {
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(watcher->future());
    });
    watcher->setFuture(future);
    return watcher;
}

// The first result of a finished future, nothing for one cancelled without
// a result; rethrows its exception.
template <typename T>
std::optional<T> firstResult(const QFuture<T>& future) {
    QList<T> results = future.results();
    if (results.isEmpty()) return std::nullopt;
    return std::move(results.front());
}

// Finishes a promise on the context's thread: at once there, else posted.
// Its future's continuations are attached on that thread, and Qt 6.4 runs a
// continuation twice when then() meets a future another thread is finishing
// (setContinuation runs the continuation of a future it sees finished and
// keeps it, and the finishing thread's runContinuation runs it again, its
// promise already moved out). Results and exceptions may be added from any
// thread before. If the context goes first, the dropped call cancels the
// future.
template <typename T>
void finishOnThreadOf(QObject* context, std::shared_ptr<QPromise<T>> promise) {
    if (QThread::currentThread() == context->thread()) {
        promise->finish();
        return;
    }
    QMetaObject::invokeMethod(context, [promise = std::move(promise)] { promise->finish(); }, Qt::QueuedConnection);
}

// Runs work on the launcher; the future has its result or the exception it
// threw, and is cancelled when the launcher drops the work unrun. Given
// continuedOn, it finishes on that object's thread (see finishOnThreadOf):
// then continuedOn must outlive the work (the launcher is its member, and
// joins) and must not die with the future unfinished, for Qt asserts when a
// continuation's context goes before its future ends.
template <typename T>
QFuture<T> launchFuture(TaskLauncher& launcher, std::string name, std::function<T(std::stop_token)> work,
                        QObject* continuedOn = nullptr) {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    launcher.launch(std::move(name), [continuedOn, promise, work = std::move(work)](std::stop_token stop) {
        try {
            if constexpr (std::is_void_v<T>) {
                work(stop);
            } else {
                promise->addResult(work(stop));
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        if (continuedOn) {
            finishOnThreadOf(continuedOn, promise);
        } else {
            promise->finish();
        }
    });
    return future;
}

// body(done) on the context's thread once the future has finished, whatever
// it ended with (at once when it has already); body may answer a QFuture<void>
// to wait for as well. The result carries what body threw or its future
// ended with. A watcher, not then(): Qt 6.4 may run a continuation twice
// when then() meets a future another thread is finishing, and asserts when a
// continuation's context goes first; here the context going first drops body
// and cancels the result.
//
//   continueOn(this, reload, [this](QFuture<void> done) { report(done); });
template <typename T, typename Body>
QFuture<void> continueOn(QObject* context, const QFuture<T>& future, Body body) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto settle = [context, promise, body = std::move(body)](QFuture<T> done) mutable {
        using Answer = std::invoke_result_t<Body&, QFuture<T>>;
        try {
            if constexpr (std::is_void_v<Answer>) {
                body(done);
            } else {
                QFuture<void> next = body(done);
                const auto forward = [promise](QFuture<void> ended) {
                    try {
                        ended.waitForFinished();
                    } catch (...) {
                        promise->setException(std::current_exception());
                    }
                    promise->finish();
                };
                if (next.isFinished()) forward(next);
                else whenFinished<void>(next, context, forward);
                return;
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    };
    if (future.isFinished()) settle(future);
    else whenFinished<T>(future, context, std::move(settle));
    return promise->future();
}

// Each step once the one before has finished, whatever it ended with (a
// step that throws counts as finished; one finished at once is followed at
// once); the future finishes after the last. Continues on the context's
// thread, which must outlive the steps.
//
//   runStepsInTurn(this, std::make_shared<std::vector<FutureStep>>(std::vector<FutureStep>{first, second}));
using FutureStep = std::function<QFuture<void>()>;
inline QFuture<void> runStepsInTurn(QObject* context, std::shared_ptr<std::vector<FutureStep>> steps,
                                    std::size_t index = 0) {
    for (; index < steps->size(); ++index) {
        QFuture<void> step;
        try {
            step = (*steps)[index]();
        } catch (...) {
            continue;
        }
        if (step.isFinished()) continue;
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        whenFinished<void>(step, context, [context, steps, index, promise](QFuture<void>) {
            const auto rest = runStepsInTurn(context, steps, index + 1);
            if (rest.isFinished()) {
                promise->finish();
                return;
            }
            whenFinished<void>(rest, context, [promise](QFuture<void>) { promise->finish(); });
        });
        return promise->future();
    }
    return QtFuture::makeReadyFuture();
}

}  // namespace tovrin
