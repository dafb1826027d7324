#pragma once
// The tests' wait turn: the event loop's, woken at least every 5 ms; and a
// wait on it until a condition holds, by default for the shared deadline
// (wait_deadline.h).

#include "Tovrin/core/event_loop_wait.h"
#include "tests/support/wait_deadline.h"

#include <QElapsedTimer>

#include <functional>

namespace tovrin::test {

inline void awaitEvents(int ms = 5) { tovrin::awaitEvents(ms); }

// Runs the event loop until the condition holds; false after timeoutMs.
inline bool runEventsUntil(const std::function<bool()>& condition, int timeoutMs = eventWaitMs()) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) return false;
        awaitEvents();
    }
    return true;
}

}  // namespace tovrin::test
