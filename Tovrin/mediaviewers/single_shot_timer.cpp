/*
 * Wraps a single-shot QTimer that holds one function at a time, taken in by start, dropped by
 * cancel and given up when the timeout runs it.
 */
#include "Tovrin/mediaviewers/single_shot_timer.h"

#include <QTimer>

#include <utility>

namespace tovrin {

namespace {

class PreciseSingleShotTimer final : public SingleShotTimer {
public:
    PreciseSingleShotTimer() {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Emptied before the call, so a fire that calls start again keeps its new function.
            auto fire = std::exchange(m_fire, {});
            if (fire) fire();
        });
    }
    void start(std::chrono::milliseconds delay, std::function<void()> fire) override {
        m_fire = std::move(fire);
        m_timer.start(delay);
    }
    void cancel() override {
        m_timer.stop();
        m_fire = {};
    }

private:
    QTimer m_timer;
    std::function<void()> m_fire;
};

}  // namespace

std::unique_ptr<SingleShotTimer> makePreciseSingleShotTimer() { return std::make_unique<PreciseSingleShotTimer>(); }

}  // namespace tovrin
