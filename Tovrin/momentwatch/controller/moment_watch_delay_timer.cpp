/*
 * Waits by starting a single-shot QTimer whose callback looks at the stop token on expiry, so a
 * stop skips fire but leaves the timer running.
 */
#include "Tovrin/momentwatch/controller/moment_watch_delay_timer.h"

#include <QTimer>

namespace tovrin {

namespace {

class PreciseDelayTimer final : public MomentWatchDelayTimer {
public:
    void sleep(std::chrono::nanoseconds delay, std::stop_token stop, std::function<void()> fire) override {
        // Rounds up, as truncating would shorten the wait: 1.2 ms becomes 2 ms, not 1.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay);
        QTimer::singleShot(ms, Qt::PreciseTimer, [stop = std::move(stop), fire = std::move(fire)] {
            if (!stop.stop_requested()) fire();
        });
    }
};

}  // namespace

std::unique_ptr<MomentWatchDelayTimer> makePreciseDelayTimer() { return std::make_unique<PreciseDelayTimer>(); }

}  // namespace tovrin
