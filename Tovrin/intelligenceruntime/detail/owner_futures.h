#pragma once
// Future steps the intelligence owner's machinery chains on the main thread.

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace tovrin::intelligenceruntime::detail {

inline QFuture<void> settled() { return QtFuture::makeReadyFuture(); }

inline QFuture<void> failedWith(std::exception_ptr error) {
    QPromise<void> promise;
    promise.start();
    promise.setException(error);
    promise.finish();
    return promise.future();
}

// What continued ends with reaches promise, on context's thread.
inline void forwardTo(QObject* context, QFuture<void> continued, std::shared_ptr<QPromise<void>> promise) {
    const auto settle = [promise](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    };
    if (continued.isFinished()) {
        settle(continued);
        return;
    }
    auto* watcher = new QFutureWatcher<void>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, settle] {
        watcher->deleteLater();
        settle(watcher->future());
    });
    watcher->setFuture(continued);
}

// next(done) once future settles, on context's thread; its future is the
// result. A watcher, not then(): Qt 6.4 may run a continuation twice when
// then() meets a future another thread is finishing.
template <typename T, typename Next>
QFuture<void> afterSettled(QObject* context, QFuture<T> future, Next next) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, context, promise, next = std::move(next)]() mutable {
                         watcher->deleteLater();
                         QFuture<T> done = watcher->future();
                         QFuture<void> continued;
                         try {
                             continued = next(done);
                         } catch (...) {
                             promise->setException(std::current_exception());
                             promise->finish();
                             return;
                         }
                         forwardTo(context, continued, promise);
                     });
    watcher->setFuture(future);
    return promise->future();
}

using Steps = std::vector<std::function<QFuture<void>()>>;

// Each step in turn, failures ignored.
inline QFuture<void> inOrder(QObject* context, std::shared_ptr<Steps> steps, std::size_t index = 0) {
    for (; index < steps->size(); ++index) {
        QFuture<void> future;
        try {
            future = (*steps)[index]();
        } catch (...) {
            continue;
        }
        if (future.isFinished()) continue;
        return afterSettled(context, future, [context, steps, index](QFuture<void>&) { return inOrder(context, steps, index + 1); });
    }
    return settled();
}

}  // namespace tovrin::intelligenceruntime::detail
