#pragma once

// Runs a function on the thread that owns a QObject and waits for its result,
// for worker threads that may touch their owner's state only on its thread.
//
//   auto count = callOnThreadOf(this, *m_alive, [&] { return m_items.size(); });

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace tovrin {

// On the owner's thread f runs at once. Elsewhere it is posted there and
// waited for; exceptions come back to the caller. Throws CancellationError
// before posting when stop was requested or alive is false, and while waiting
// once alive goes false: the owner is going, and its destruction drops the call.
template <typename F>
auto callOnThreadOf(QObject* owner, const std::atomic<bool>& alive, F&& f, std::stop_token stop = {})
    -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (QThread::currentThread() == owner->thread()) return f();
    if (stop.stop_requested() || !alive.load()) throw CancellationError();
    auto promise = std::make_shared<std::promise<R>>();
    auto result = promise->get_future();
    QMetaObject::invokeMethod(
        owner,
        [promise, call = std::forward<F>(f)]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    call();
                    promise->set_value();
                } else {
                    promise->set_value(call());
                }
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        },
        Qt::QueuedConnection);
    // Once posted, f runs unless the owner is destroyed first: only then give up.
    while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        if (!alive.load()) throw CancellationError();
    return result.get();
}

// Posts f to the application's main thread, to run on a later turn of its
// event loop; nothing waits for it.
template <typename F>
void postToMainThread(F f) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(f), Qt::QueuedConnection);
}

// From any thread: runs f(*object) on a later turn of the main thread's event
// loop, unless the object is gone by then. The object lives on the main thread.
// The post goes to the application, never to the object: a worker that saw it
// alive could otherwise post to it just as the main thread destroys it, and the
// event would outlive its receiver.
template <typename T, typename F>
void postWhileAlive(const QPointer<T>& object, F f) {
    // isNull, not the pointer: reading it casts the object, which the main
    // thread may be destroying meanwhile.
    if (object.isNull()) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [object, f = std::move(f)]() mutable {
            if (object) f(*object);
        },
        Qt::QueuedConnection);
}

}  // namespace tovrin
