#pragma once
// Future steps the intelligence owner's machinery chains on the main thread.

#include <QFuture>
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

// next(done) once future settles, on context's thread; its future is the result.
template <typename T, typename Next>
QFuture<void> afterSettled(QObject* context, QFuture<T> future, Next next) {
    return future.then(context, [next = std::move(next)](QFuture<T> done) mutable -> QFuture<void> { return next(done); })
        .unwrap();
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
        if (!future.isValid() || future.isFinished()) continue;
        return afterSettled(context, future, [context, steps, index](QFuture<void>&) { return inOrder(context, steps, index + 1); });
    }
    return settled();
}

}  // namespace tovrin::intelligenceruntime::detail
