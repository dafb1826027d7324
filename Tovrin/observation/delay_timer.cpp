#include "Tovrin/observation/delay_timer.h"

#include <QObject>
#include <QTimer>

#include <optional>

namespace tovrin {
namespace {

class EventLoopDelayTimer final : public DelayTimer {
public:
    void sleep(std::chrono::milliseconds delay, std::stop_token stop, std::function<void()> fire) override {
        if (stop.stop_requested()) return;
        auto* timer = new QTimer(&m_timers);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        // Lives as long as the timer's connection: a cancelled sleep deletes
        // its timer at once rather than keeping it until it would have fired.
        auto cancellation = std::make_shared<std::optional<std::stop_callback<std::function<void()>>>>();
        QObject::connect(timer, &QTimer::timeout, timer, [timer, cancellation, fire = std::move(fire)] {
            timer->deleteLater();
            cancellation->reset();
            fire();
        });
        cancellation->emplace(std::move(stop), std::function<void()>([timer] {
                                  timer->stop();
                                  timer->deleteLater();
                              }));
        timer->start(delay);
    }

private:
    QObject m_timers;  // parent of the pending timers: they go with the source
};

}  // namespace

std::shared_ptr<DelayTimer> makeEventLoopDelayTimer() { return std::make_shared<EventLoopDelayTimer>(); }

}  // namespace tovrin
