#pragma once
// The tests' wait turn: the event loop's, woken at least every 5 ms.

#include "Tovrin/core/event_loop_wait.h"

namespace tovrin::test {

inline void awaitEvents(int ms = 5) { tovrin::awaitEvents(ms); }

}  // namespace tovrin::test
