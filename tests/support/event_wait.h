#pragma once
// The tests' wait turn: the event loop's, woken at least every 5 ms; and a
// wait on it until a condition holds or a time passes.

#include "Tovrin/core/event_loop_wait.h"

#include <QElapsedTimer>

#include <functional>

namespace tovrin::test {

inline void awaitEvents(int ms = 5) { tovrin::awaitEvents(ms); }

// Runs the event loop until condition() holds (true) or timeoutMs passed (false).
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        awaitEvents(5);
    }
    return true;
}

}  // namespace tovrin::test
