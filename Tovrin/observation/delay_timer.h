#pragma once
// A wait on the main thread behind an interface, so that tests drive a fake
// clock instead of sleeping.
//
//   auto timer = makeEventLoopDelayTimer();
//   std::stop_source cancel;
//   timer->sleep(1000ms, cancel.get_token(), [] { ... });  // on the main thread, unless cancelled first
//
// Main thread only: sleeps start and are cancelled there.

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

namespace tovrin {

class DelayTimer {
public:
    virtual ~DelayTimer() = default;
    // Calls fire once on the main thread when delay has passed. A stop
    // requested before then drops fire unrun; so does the timer's destruction.
    virtual void sleep(std::chrono::milliseconds delay, std::stop_token stop, std::function<void()> fire) = 0;
};

// A precise single-shot QTimer per sleep, stopped as soon as its stop is requested.
std::shared_ptr<DelayTimer> makeEventLoopDelayTimer();

}  // namespace tovrin
