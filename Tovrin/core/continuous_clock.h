#pragma once
// The continuous clock (CLOCK_BOOTTIME: it keeps counting while the machine
// sleeps) and delays measured on it, behind an interface so tests and tools
// run them on a virtual clock instead of sleeping.
//
//   auto timer = makePreciseContinuousDelayTimer();
//   timer->sleep(350ms, stop, [] { ... });   // on the main thread, unless stop was requested first
//
//   VirtualContinuousClock clock;            // starts at 0; moves only by advance
//   clock.timer()->sleep(250ms, {}, fire);
//   clock.advance(300ms);                    // fire runs, seeing now() == 250ms
//
// continuousNow is any thread; the timers are main thread only.

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

namespace tovrin {

// The time since boot, sleep included.
std::chrono::nanoseconds continuousNow();

class ContinuousDelayTimer {
public:
    virtual ~ContinuousDelayTimer() = default;
    // Calls fire once on the main thread when delay has passed. A stop
    // requested before then drops fire unrun.
    virtual void sleep(std::chrono::nanoseconds delay, std::stop_token stop, std::function<void()> fire) = 0;
};

// A precise single-shot QTimer (Qt::PreciseTimer, no tolerance) per sleep.
std::shared_ptr<ContinuousDelayTimer> makePreciseContinuousDelayTimer();

// Virtual time for tests and tools: sleeps fire during advance, in the order
// of their deadlines (then of their requests), each with now() at its deadline.
class VirtualContinuousClock {
public:
    VirtualContinuousClock();
    std::chrono::nanoseconds now() const;
    std::shared_ptr<ContinuousDelayTimer> timer() const;
    // Moves the clock on and fires every sleep due by then, including sleeps
    // the fired ones request within the window.
    void advance(std::chrono::nanoseconds by);
    // Sleeps neither fired nor dropped by their stop.
    std::size_t pendingSleeps() const;

    struct Shared;  // the clock's time and sleeps, shared with its timers

private:
    std::shared_ptr<Shared> m_shared;
};

}  // namespace tovrin
