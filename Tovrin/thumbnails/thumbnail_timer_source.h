#pragma once
// The waits of the thumbnail service (the orphan grace, the time limit of a
// generation) behind the toolkit's delay timer, so that tests drive a fake
// clock instead of sleeping.
//
//   auto timers = makePreciseThumbnailTimerSource();
//   std::stop_source cancel;
//   timers->sleep(500ms, cancel.get_token(), [] { ... });  // on the main thread, unless cancelled first
//
// Main thread only: sleeps start and are cancelled there.

#include "Tovrin/observation/delay_timer.h"

#include <memory>

namespace tovrin {

using ThumbnailTimerSource = DelayTimer;

// A precise single-shot QTimer per sleep, stopped as soon as its stop is requested.
inline std::shared_ptr<ThumbnailTimerSource> makePreciseThumbnailTimerSource() { return makeEventLoopDelayTimer(); }

}  // namespace tovrin
