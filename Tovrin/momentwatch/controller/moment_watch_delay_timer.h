#pragma once
// The wait of the Moment Watch controller's debounced refresh: a precise
// single-shot delay on the steady clock, behind an interface so tests drive
// a fake clock instead of sleeping.
//
//   auto timer = makePreciseDelayTimer();
//   timer->sleep(200ms, stop, [] { ... });   // on the main thread, unless stop was requested first
//
// Main thread only.

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

namespace tovrin {

class MomentWatchDelayTimer {
public:
    virtual ~MomentWatchDelayTimer() = default;
    // Calls fire once on the main thread when delay has passed. A stop
    // requested before then drops fire unrun (it is never called).
    virtual void sleep(std::chrono::nanoseconds delay, std::stop_token stop, std::function<void()> fire) = 0;
};

// A precise single-shot QTimer (Qt::PreciseTimer) per sleep.
std::unique_ptr<MomentWatchDelayTimer> makePreciseDelayTimer();

}  // namespace tovrin
