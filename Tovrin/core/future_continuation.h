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

#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThread>

#include <atomic>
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

// launchFuture for an answer continued on the application's thread with
// thenOn or then(): it finishes there, so no continuation is attached while
// a worker finishes it (see finishOnThreadOf). The application outlives
// every launcher. Without one, it finishes on the worker.
template <typename T>
QFuture<T> launchFutureForMainThread(TaskLauncher& launcher, std::string name, std::function<T(std::stop_token)> work) {
    return launchFuture<T>(launcher, std::move(name), std::move(work), QCoreApplication::instance());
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

namespace detail {
template <typename F, typename T, bool takesFuture = std::is_invocable_v<F&, QFuture<T>>,
          bool isVoid = std::is_void_v<T>>
struct ContinuationResult;
template <typename F, typename T, bool isVoid>
struct ContinuationResult<F, T, true, isVoid> {
    using type = std::invoke_result_t<F&, QFuture<T>>;
};
template <typename F, typename T>
struct ContinuationResult<F, T, false, true> {
    using type = std::invoke_result_t<F&>;
};
template <typename F, typename T>
struct ContinuationResult<F, T, false, false> {
    using type = std::invoke_result_t<F&, T>;
};
}  // namespace detail

// future.then(context, f), at the same moments (at once on the context's
// thread when the future finishes there, else posted to it) and with the
// same answers: f is called with the future, its result or nothing, as
// then() calls it; a cancelled future cancels the result unrun; an
// exception passes to the result unless f takes the future. Unlike then(),
// the context may go before the future ends (Qt 6.4 asserts): f is dropped
// and the result cancelled. f runs at most once (Qt 6.4 may run a
// continuation twice when then() meets a future another thread finishes).
//
//   thenOn(load(folder), this, [this](Listing listing) { show(listing); })
//       .onFailed([](const TovrinFailure& failure) { ... });
template <typename T, typename F>
auto thenOn(QFuture<T> future, QObject* context, F&& f) {
    using Function = std::decay_t<F>;
    using Result = typename detail::ContinuationResult<Function, T>::type;
    struct Pending {
        explicit Pending(Function&& function) : function(std::move(function)) {}
        Function function;
        QPromise<Result> promise;
        std::atomic_bool settled = false;
    };
    auto pending = std::make_shared<Pending>(Function(std::forward<F>(f)));
    QFuture<Result> result = pending->promise.future();
    const auto settle = [](Pending& p, QFuture<T> done) {
        if (p.settled.exchange(true)) return;
        p.promise.start();
        std::exception_ptr failure;
        try {
            done.waitForFinished();
        } catch (...) {
            failure = std::current_exception();
        }
        if constexpr (!std::is_invocable_v<Function&, QFuture<T>>) {
            if (failure) {
                p.promise.setException(failure);
                p.promise.finish();
                return;
            }
        }
        if (!failure && done.isCanceled()) {
            p.promise.future().cancel();
            p.promise.finish();
            return;
        }
        try {
            const auto call = [&]() -> Result {
                if constexpr (std::is_invocable_v<Function&, QFuture<T>>) return p.function(done);
                else if constexpr (std::is_void_v<T>) return p.function();
                else if constexpr (std::is_copy_constructible_v<T>) return p.function(done.result());
                else return p.function(done.takeResult());
            };
            if constexpr (std::is_void_v<Result>) call();
            else p.promise.addResult(call());
        } catch (...) {
            p.promise.setException(std::current_exception());
        }
        p.promise.finish();
    };
    future.then(QtFuture::Launch::Sync, [guard = QPointer<QObject>(context), pending, settle](QFuture<T> done) {
        if (!pending) return;
        if (!guard) {
            if (!pending->settled.exchange(true)) {
                pending->promise.start();
                pending->promise.future().cancel();
                pending->promise.finish();
            }
            return;
        }
        if (QThread::currentThread() == guard->thread()) {
            settle(*pending, std::move(done));
            return;
        }
        QMetaObject::invokeMethod(
            guard.data(), [pending, settle, done = std::move(done)] { settle(*pending, done); },
            Qt::QueuedConnection);
    });
    return result;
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
