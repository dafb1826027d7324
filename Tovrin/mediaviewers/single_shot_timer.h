#pragma once
// One single-shot wait at a time, behind an interface so tests advance a
// fake clock instead of sleeping: the progress store's debounced write and
// the video viewer's loading-indicator delay.
//
//   auto timer = makePreciseSingleShotTimer();
//   timer->start(500ms, [] { ... });   // later, on this thread
//   timer->cancel();                   // fire is dropped unrun
//
// Main thread only.

#include <chrono>
#include <functional>
#include <memory>

namespace tovrin {

class SingleShotTimer {
public:
    virtual ~SingleShotTimer() = default;
    // Calls fire once on this thread after delay, unless cancelled first; a
    // new start replaces the wait under way.
    virtual void start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
};

// A precise single-shot QTimer (Qt::PreciseTimer).
std::unique_ptr<SingleShotTimer> makePreciseSingleShotTimer();

}  // namespace tovrin
