#pragma once
// Unstructured background work with cooperative cancellation.
//
//   TaskLauncher launcher(4);
//   TaskHandle h = launcher.launch("rescan", [](std::stop_token stop) {
//       while (!stop.stop_requested()) { ... }
//   });
//   h.cancel(); h.wait();
//
// Work that notices cancellation throws CancellationError (or returns early);
// checkCancellation(stop) does that in one call.

#include <functional>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace tovrin {

struct CancellationError : std::runtime_error {
    CancellationError() : std::runtime_error("cancelled") {}
};

// Throws CancellationError when stop has been requested.
inline void checkCancellation(const std::stop_token& stop) {
    if (stop.stop_requested()) throw CancellationError();
}

class TaskHandle {
public:
    TaskHandle() = default;
    void cancel() const;            // requests stop; does not wait
    void wait() const;              // blocks until the work has returned
    bool isFinished() const;
    bool wasCancelled() const;      // stop requested, or the work threw CancellationError
    // The exception the work ended with, if any other than CancellationError.
    std::exception_ptr failure() const;

    struct State;
    explicit TaskHandle(std::shared_ptr<State> state) : m_state(std::move(state)) {}

private:
    std::shared_ptr<State> m_state;
};

class TaskLauncher {
public:
    // A pool of at most maxThreads workers, made on demand.
    explicit TaskLauncher(unsigned maxThreads = 4);
    // Cancels outstanding work and joins.
    ~TaskLauncher();
    TaskLauncher(const TaskLauncher&) = delete;
    TaskLauncher& operator=(const TaskLauncher&) = delete;

    TaskHandle launch(std::string name, std::function<void(std::stop_token)> work);

private:
    struct Pool;
    std::shared_ptr<Pool> m_pool;  // shared with the workers: one may outlive us when detached
};

}  // namespace tovrin
