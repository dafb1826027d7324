/*
 * Turns a jumpy "jobs are active" answer into a steady spinner. Each pass of the debouncer drops
 * the waiting change, reads the activity and the clock, and lets beginProcessingIndicatorPass
 * decide whether a change is due and when. The timer then waits, and finishProcessingIndicatorPass
 * applies the change only if no newer pass has raised the revision. The two pass functions take
 * the time as an argument and touch only the state given to them, so they work without Qt or a
 * real clock.
 */
#include "Tovrin/jobs/compact_jobs_presentation_state.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace tovrin {

namespace {

class QtSingleShotTimer final : public ProcessingIndicatorDebouncer::Timer {
public:
    QtSingleShotTimer() {
        m_timer.setSingleShot(true);
        // Coarse timers may fire early by up to 5 %, which would fail the deadline test.
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Moved out before the call, so a callback that starts the timer again stores its
            // successor in an already empty member.
            auto fired = std::move(m_fired);
            m_fired = nullptr;
            if (fired) fired();
        });
    }
    void start(std::chrono::nanoseconds delay, std::function<void()> fired) override {
        m_fired = std::move(fired);
        // Round up: a wait that ends a little early fails the deadline test.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay);
        m_timer.start(static_cast<int>(std::max<std::int64_t>(0, ms.count())));
    }
    void cancel() override {
        m_timer.stop();
        m_fired = nullptr;
    }

private:
    QTimer m_timer;
    std::function<void()> m_fired;
};

}  // namespace

std::optional<PendingIndicatorChange> beginProcessingIndicatorPass(CompactJobsPresentationState& state, bool active,
                                                                   double now) {
    std::optional<PendingIndicatorChange> pending;
    if (active && !state.showsProcessing) {
        pending = PendingIndicatorChange{0, true, now + kProcessingShowDelaySeconds};
    } else if (!active && state.showsProcessing) {
        // Shown at 10.0 and idle at 10.2, the spinner goes at max(10.95, 11.5) = 11.5. Idle at
        // 12.0, it goes at 12.75.
        const double visibleUntil = state.processingBecameVisibleAt.value_or(now) + kProcessingMinimumVisibleSeconds;
        pending = PendingIndicatorChange{0, false, std::max(now + kProcessingHideDelaySeconds, visibleUntil)};
    }
    state.rawActivityIsActive = active;
    // Added as unsigned, because signed overflow would be undefined.
    state.revision = static_cast<std::int64_t>(static_cast<std::uint64_t>(state.revision) + 1U);
    if (pending) pending->revision = state.revision;
    return pending;
}

bool finishProcessingIndicatorPass(CompactJobsPresentationState& state, const PendingIndicatorChange& pending,
                                   double now) {
    if (state.revision != pending.revision || pending.deadline > now ||
        state.rawActivityIsActive != pending.showsProcessing || state.showsProcessing == pending.showsProcessing)
        return false;
    state.showsProcessing = pending.showsProcessing;
    // Counts from when the spinner really appeared, not from the deadline, so a late timer does
    // not shorten the minimum time.
    state.processingBecameVisibleAt = pending.showsProcessing ? std::optional<double>(now) : std::nullopt;
    return true;
}

double monotonicSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

ProcessingIndicatorDebouncer::ProcessingIndicatorDebouncer(std::function<bool()> isActive, QObject* parent)
    : ProcessingIndicatorDebouncer(std::move(isActive), monotonicSeconds, std::make_unique<QtSingleShotTimer>(),
                                   parent) {}

ProcessingIndicatorDebouncer::ProcessingIndicatorDebouncer(std::function<bool()> isActive, Clock clock,
                                                           std::unique_ptr<Timer> timer, QObject* parent)
    : QObject(parent), m_isActive(std::move(isActive)), m_clock(std::move(clock)), m_timer(std::move(timer)) {}

ProcessingIndicatorDebouncer::~ProcessingIndicatorDebouncer() {
    // The waiting callback captures this, so it must not outlive the debouncer.
    if (m_timer) m_timer->cancel();
}

void ProcessingIndicatorDebouncer::start() { runPass(); }

void ProcessingIndicatorDebouncer::activityMayHaveChanged() {
    // An unchanged activity must not restart the wait, or frequent updates would put the spinner
    // off again and again. An empty key, before start or after stop, lets a pass run.
    if (m_key && *m_key == m_isActive()) return;
    runPass();
}

void ProcessingIndicatorDebouncer::stop() {
    m_timer->cancel();
    m_key.reset();
}

void ProcessingIndicatorDebouncer::runPass() {
    // Dropped even if this pass wants no change: jobs active at 0 and idle at 0.3 leave no show
    // waiting for 0.6.
    m_timer->cancel();
    const bool active = m_isActive();
    m_key = active;
    const double now = m_clock();
    const auto pending = beginProcessingIndicatorPass(m_state, active, now);
    if (!pending) return;
    const double waitSeconds = std::max(0.0, pending->deadline - now);
    const auto delay = std::chrono::nanoseconds(static_cast<std::int64_t>(std::ceil(waitSeconds * 1e9)));
    m_timer->start(delay, [this, change = *pending] {
        if (finishProcessingIndicatorPass(m_state, change, m_clock())) emit stateChanged(m_state);
    });
}

}  // namespace tovrin
