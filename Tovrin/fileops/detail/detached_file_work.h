#pragma once
// Runs file work in a task of its own and hands back its future. The task
// does not observe the future: cancelling or dropping it never interrupts a
// batch half way. An exception the work throws reaches the future unchanged.

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <utility>

namespace tovrin::detail {

// File work waits on disks, not on the CPU, so it gets its own pool rather
// than the global one that compute work shares.
QThreadPool& fileWorkPool();

template <typename T, typename Work>
QFuture<T> runDetachedFileWork(Work work) {
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    fileWorkPool().start([promise, work = std::move(work)]() mutable {
        try {
            promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

// A future that already failed with the error.
template <typename T>
QFuture<T> failedFileWork(std::exception_ptr error) {
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    promise.setException(std::move(error));
    promise.finish();
    return future;
}

}  // namespace tovrin::detail
