#pragma once
// One worker thread that runs submitted work one item at a time, in order,
// off the caller's thread: the stand-in for an actor.
//
//   SerialExecutor journal("diagnostic-journal");
//   journal.post([] { ... });                       // fire and forget
//   int n = journal.submit([] { return 42; }).get(); // result through a future
//   if (journal.isCurrent()) ...                    // "am I on it?"
//
// The destructor drains work already posted, then joins. Any thread may call.

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

namespace tovrin {

class SerialExecutor {
public:
    explicit SerialExecutor(std::string label);
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    const std::string& label() const;

    // Queues work; returns false (and drops it) once shutdown has begun.
    bool post(std::function<void()> work);

    // Queues work and returns its result (or exception) through a future.
    template <typename F>
    auto submit(F&& work) -> std::future<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(work));
        auto future = task->get_future();
        if (!post([task] { (*task)(); })) {
            std::promise<R> broken;
            broken.set_exception(std::make_exception_ptr(std::runtime_error("executor " + label() + " is shut down")));
            return broken.get_future();
        }
        return future;
    }

    // True when called from this executor's worker thread.
    bool isCurrent() const;

    // Blocks until every item posted before this call has run.
    void drain();

private:
    struct State;
    std::shared_ptr<State> m_state;  // shared with the worker, which may outlive us when detached
};

}  // namespace tovrin
