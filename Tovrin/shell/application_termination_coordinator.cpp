#include "Tovrin/shell/application_termination_coordinator.h"

#include "Tovrin/core/future_continuation.h"

#include <QFutureWatcher>

namespace tovrin {

ApplicationTerminationCoordinator::ApplicationTerminationCoordinator(std::shared_ptr<ContinuousDelayTimer> timer, QObject* parent)
    : QObject(parent), m_timer(timer ? std::move(timer) : makePreciseContinuousDelayTimer()) {}

ApplicationTerminationCoordinator::~ApplicationTerminationCoordinator() {
    // Neither task replies once the coordinator is gone: the sleep is
    // dropped by its stop, the watcher goes with this object.
    cancelTasks();
}

bool ApplicationTerminationCoordinator::begin(std::chrono::nanoseconds timeout, Preparation preparation, Reply reply) {
    if (m_didBegin) return false;
    m_didBegin = true;
    m_reply = std::move(reply);

    m_preparationRunning = true;
    QFuture<void> prepared;
    try {
        prepared = preparation ? preparation(m_preparationStop.get_token()) : QFuture<void>();
    } catch (...) {
        // A preparation that throws has ended; its error is its own.
        prepared = QFuture<void>();
    }
    if (prepared.isValid()) {
        m_preparation = prepared;
        m_preparationWatcher = whenFinished<void>(prepared, this, [this](QFuture<void>) {
            m_preparationWatcher = nullptr;
            if (!m_didReply) m_preparationRunning = false;
            finish();
        });
    } else {
        // Nothing to wait for: the reply comes on the next turn, as it
        // would after any finished preparation.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_didReply) m_preparationRunning = false;
                finish();
            },
            Qt::QueuedConnection);
    }

    m_timeoutRunning = true;
    QPointer<ApplicationTerminationCoordinator> self(this);
    m_timer->sleep(timeout, m_timeoutStop.get_token(), [self] {
        if (!self) return;
        self->m_timeoutRunning = false;
        self->finish();
    });
    return true;
}

void ApplicationTerminationCoordinator::finish() {
    if (m_didReply) return;
    m_didReply = true;
    // A preparation whose end is still on its way to us was not cut off.
    m_preparationCancelled = m_preparationRunning && !(m_preparation.isValid() && m_preparation.isFinished());
    cancelTasks();
    if (m_reply) m_reply();
    emit replied();
}

void ApplicationTerminationCoordinator::cancelTasks() {
    // Only a task still running is cancelled.
    if (m_preparationRunning && !(m_preparation.isValid() && m_preparation.isFinished())) {
        m_preparationStop.request_stop();
        if (m_preparation.isValid()) m_preparation.cancel();
    }
    m_timeoutStop.request_stop();
    delete m_preparationWatcher.data();
    m_preparationWatcher = nullptr;
    m_preparationRunning = false;
    m_timeoutRunning = false;
}

}  // namespace tovrin
