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
//   launchFuture<Listing>(work, this, "folder.list", [folder](std::stop_token) { return list(folder); })
//       .then(this, [this](QFuture<Listing> done) { ... });   // rethrows the work's error

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPromise>
#include <QThread>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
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
// threw, finishes on the thread of continuedOn (see finishOnThreadOf), and is
// cancelled when the launcher drops the work unrun or continuedOn goes first.
// continuedOn must outlive the work: the launcher is its member, and joins.
template <typename T>
QFuture<T> launchFuture(TaskLauncher& launcher, QObject* continuedOn, std::string name,
                        std::function<T(std::stop_token)> work) {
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
        finishOnThreadOf(continuedOn, promise);
    });
    return future;
}

}  // namespace tovrin
