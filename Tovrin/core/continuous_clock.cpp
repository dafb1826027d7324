/*
 * Offers delays on real time through QTimer and on virtual time through a list of pending sleeps.
 * A virtual timer adds to the list that its clock owns, and VirtualContinuousClock::advance takes
 * due sleeps out and fires them on the calling thread. That shared state has no lock.
 */
#include "Tovrin/core/continuous_clock.h"

#include <QTimer>

#include <algorithm>

#include <time.h>

namespace tovrin {

std::chrono::nanoseconds continuousNow() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

namespace {

class PreciseContinuousDelayTimer final : public ContinuousDelayTimer {
public:
    void sleep(std::chrono::nanoseconds delay, std::stop_token stop, std::function<void()> fire) override {
        // Rounded up so that the conversion never shortens a delay: 1.2 ms becomes 2 ms. A
        // negative delay counts as 0.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, std::chrono::nanoseconds(0)));
        QTimer::singleShot(ms, Qt::PreciseTimer, [stop = std::move(stop), fire = std::move(fire)] {
            // The stop is read when the timer ends, so a stopped sleep still holds its callback
            // until then.
            if (!stop.stop_requested()) fire();
        });
    }
};

}  // namespace

std::shared_ptr<ContinuousDelayTimer> makePreciseContinuousDelayTimer() {
    return std::make_shared<PreciseContinuousDelayTimer>();
}

struct VirtualContinuousClock::Shared {
    struct Sleep {
        std::chrono::nanoseconds deadline;
        std::uint64_t order;
        std::stop_token stop;
        std::function<void()> fire;
    };
    std::chrono::nanoseconds now{0};
    std::uint64_t nextOrder = 0;
    std::vector<Sleep> sleeps;
};

namespace {

class VirtualDelayTimer final : public ContinuousDelayTimer {
public:
    explicit VirtualDelayTimer(std::weak_ptr<VirtualContinuousClock::Shared> shared) : m_shared(std::move(shared)) {}
    void sleep(std::chrono::nanoseconds delay, std::stop_token stop, std::function<void()> fire) override;

private:
    // Weak, so a timer that outlives its clock does not keep the sleeps alive; its later requests
    // are dropped.
    std::weak_ptr<VirtualContinuousClock::Shared> m_shared;
};

}  // namespace

void VirtualDelayTimer::sleep(std::chrono::nanoseconds delay, std::stop_token stop, std::function<void()> fire) {
    const auto shared = m_shared.lock();
    if (!shared) return;
    shared->sleeps.push_back(
        {shared->now + std::max(delay, std::chrono::nanoseconds(0)), shared->nextOrder++, std::move(stop), std::move(fire)});
}

VirtualContinuousClock::VirtualContinuousClock() : m_shared(std::make_shared<Shared>()) {}

std::chrono::nanoseconds VirtualContinuousClock::now() const { return m_shared->now; }

std::shared_ptr<ContinuousDelayTimer> VirtualContinuousClock::timer() const {
    return std::make_shared<VirtualDelayTimer>(m_shared);
}

void VirtualContinuousClock::advance(std::chrono::nanoseconds by) {
    const auto until = m_shared->now + std::max(by, std::chrono::nanoseconds(0));
    for (;;) {
        auto& sleeps = m_shared->sleeps;
        // Repeated on each pass because a fired callback may stop other sleeps or add new ones.
        std::erase_if(sleeps, [](const Shared::Sleep& sleep) { return sleep.stop.stop_requested(); });
        const auto next = std::min_element(sleeps.begin(), sleeps.end(), [](const auto& a, const auto& b) {
            return a.deadline != b.deadline ? a.deadline < b.deadline : a.order < b.order;
        });
        if (next == sleeps.end() || next->deadline > until) break;
        // Taken off the list before firing, since the callback may call sleep and so move the
        // list's elements. The time is set first too: in an advance from 0 to 300 ms, a callback
        // fired at 250 ms that asks for 40 ms more is due at 290 ms and fires in this same call.
        Shared::Sleep due = std::move(*next);
        sleeps.erase(next);
        m_shared->now = due.deadline;
        due.fire();
    }
    m_shared->now = until;
}

std::size_t VirtualContinuousClock::pendingSleeps() const {
    return std::size_t(std::count_if(m_shared->sleeps.begin(), m_shared->sleeps.end(),
                                     [](const Shared::Sleep& sleep) { return !sleep.stop.stop_requested(); }));
}

}  // namespace tovrin
