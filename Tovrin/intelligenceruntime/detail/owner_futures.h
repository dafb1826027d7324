#pragma once
// Future steps the intelligence owner's machinery chains on the main thread.

#include "Tovrin/core/future_continuation.h"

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

// next(done) once future settles, on context's thread (at once when it has).
template <typename T, typename Next>
QFuture<void> afterSettled(QObject* context, QFuture<T> future, Next next) {
    return continueOn(context, future, [next = std::move(next)](QFuture<T> done) mutable { return next(done); });
}

}  // namespace tovrin::intelligenceruntime::detail
