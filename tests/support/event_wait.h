#pragma once
// The tests' wait turn: the event loop's, woken at least every 5 ms; and a
// wait on it until a condition holds.
//
// Every wait for an event has the one generous deadline of eventWaitMs(): a
// slow or loaded machine only makes a run longer, and the deadline only turns
// a hang into a failure. A check that something does NOT happen within a
// period keeps its own short period.

#include "Tovrin/core/event_loop_wait.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include <functional>

namespace tovrin::test {

#if defined(__SANITIZE_ADDRESS__)
#define TOVRIN_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOVRIN_TEST_SANITIZED 1
#endif
#endif

// 60 s; 180 s under the sanitizers, which slow a process several times over;
// TOVRIN_WAIT_SECONDS (shared with tests/support/wait.sh) overrides both.
inline int eventWaitMs() {
    bool set = false;
    const int seconds = qEnvironmentVariableIntValue("TOVRIN_WAIT_SECONDS", &set);
    if (set && seconds > 0) return seconds * 1000;
#ifdef TOVRIN_TEST_SANITIZED
    return 180'000;
#else
    return 60'000;
#endif
}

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
