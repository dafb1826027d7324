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

#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPromise>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>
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

}  // namespace tovrin
