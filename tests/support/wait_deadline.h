#pragma once
// The one deadline of every wait for an event in the tests. It is generous: a
// slow or loaded machine only makes a run longer, and the deadline only turns
// a hang into a failure. A check that something does NOT happen within a
// period keeps its own short period.

#include <chrono>
#include <cstdlib>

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
    if (const char* text = std::getenv("TOVRIN_WAIT_SECONDS")) {
        char* end = nullptr;
        const long seconds = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && seconds > 0 && seconds <= 86'400) return int(seconds * 1000);
    }
#ifdef TOVRIN_TEST_SANITIZED
    return 180'000;
#else
    return 60'000;
#endif
}

// The same deadline for a wait off the event loop (a condition variable, a
// child process, a worker's own wait).
inline std::chrono::milliseconds eventWait() { return std::chrono::milliseconds(eventWaitMs()); }

}  // namespace tovrin::test
