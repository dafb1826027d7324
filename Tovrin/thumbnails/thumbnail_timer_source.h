#pragma once
// The waits of the thumbnail service (the orphan grace, the time limit of a
// generation) behind an interface, so that tests drive a fake clock instead
// of sleeping.
//
//   auto timers = makePreciseThumbnailTimerSource();
//   std::stop_source cancel;
//   timers->sleep(500ms, cancel.get_token(), [] { ... });  // on the main thread, unless cancelled first
//
// Main thread only: sleeps start and are cancelled there.

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

namespace tovrin {

class ThumbnailTimerSource {
public:
    virtual ~ThumbnailTimerSource() = default;
    // Calls fire once on the main thread when delay has passed. A stop
    // requested before then drops fire unrun; so does the source's destruction.
    virtual void sleep(std::chrono::milliseconds delay, std::stop_token stop, std::function<void()> fire) = 0;
};

// A precise single-shot QTimer per sleep, stopped as soon as its stop is requested.
std::shared_ptr<ThumbnailTimerSource> makePreciseThumbnailTimerSource();

}  // namespace tovrin
