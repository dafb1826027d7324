#pragma once
// Quitting within a bound: the termination preparation and a time-out run
// side by side, and whichever ends first replies once; the other is
// cancelled. A preparation that hangs can never hold the process open for
// longer than the time-out, and one that finishes early quits at once.
//
//   ApplicationTerminationCoordinator coordinator;            // a precise QTimer on the continuous clock
//   coordinator.begin(ApplicationTerminationCoordinator::kTimeout,
//                     [&](std::stop_token stop) { return prepare(stop); },
//                     [] { QCoreApplication::quit(); });
//
// One run per coordinator: a second begin returns false and changes nothing.
// The preparation is handed a stop token, requested when the time-out wins;
// it is also told through its future's cancel(). If the coordinator goes
// before either ends, neither replies. Main thread only.

#include "Tovrin/core/continuous_clock.h"

#include <QFuture>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

template <typename T>
class QFutureWatcher;

namespace tovrin {

class ApplicationTerminationCoordinator final : public QObject {
    Q_OBJECT
public:
    // What the delegate passes; tests pass their own.
    static constexpr std::chrono::seconds kTimeout{10};

    // Runs on the main thread; its errors are its own (a future that ends
    // with an exception counts as finished).
    using Preparation = std::function<QFuture<void>(std::stop_token stop)>;
    // Answers the system: termination may proceed.
    using Reply = std::function<void()>;

    // timer: the sleep of the time-out; a precise single-shot QTimer when null.
    explicit ApplicationTerminationCoordinator(std::shared_ptr<ContinuousDelayTimer> timer = nullptr, QObject* parent = nullptr);
    ~ApplicationTerminationCoordinator() override;

    // Starts the run: true when this call started it, false when one had
    // already begun (nothing else happens then).
    bool begin(std::chrono::nanoseconds timeout, Preparation preparation, Reply reply);

    bool didBegin() const { return m_didBegin; }
    bool didReply() const { return m_didReply; }
    bool hasPreparationTask() const { return m_preparationRunning; }
    bool hasTimeoutTask() const { return m_timeoutRunning; }
    // The reply came before the preparation finished, so it was told to stop.
    bool preparationCancelled() const { return m_preparationCancelled; }

signals:
    // Once, right after the reply ran.
    void replied();

private:
    void finish();
    void cancelTasks();

    std::shared_ptr<ContinuousDelayTimer> m_timer;
    bool m_didBegin = false;
    bool m_didReply = false;
    bool m_preparationRunning = false;
    bool m_timeoutRunning = false;
    bool m_preparationCancelled = false;
    Reply m_reply;
    std::stop_source m_preparationStop;
    std::stop_source m_timeoutStop;
    QFuture<void> m_preparation;
    QPointer<QFutureWatcher<void>> m_preparationWatcher;
};

}  // namespace tovrin
