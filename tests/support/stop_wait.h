#pragma once
// Blocks the calling thread until stop is requested: the body of a stand-in
// task that works until cancelled, without spinning.

#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace tovrin::test {

inline void waitForStop(std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    stopped.wait(lock, stop, [] { return false; });
}

}  // namespace tovrin::test
