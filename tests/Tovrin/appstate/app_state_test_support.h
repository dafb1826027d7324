#pragma once
// What the application state's test files share.

namespace tovrin::test {

// A bound on waiting for a signal: it only turns a hang into a failure.
inline constexpr int kStateWaitMs = 10'000;

}  // namespace tovrin::test
