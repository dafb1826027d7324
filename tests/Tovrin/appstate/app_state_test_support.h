#pragma once
// What the application state's test files share.

namespace tovrin::test {

// A bound on waiting for a signal: it only turns a hang into a failure, so it
// is generous (a sanitized build on two busy cores decodes a picture in
// seconds).
inline constexpr int kStateWaitMs = 30'000;

}  // namespace tovrin::test
