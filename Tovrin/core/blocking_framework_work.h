#pragma once
// Runs blocking library calls (image recognition, media reading and writing,
// transcript work for exports) on worker threads of their own purpose, at most
// `limit` at a time, admitting waiting callers in arrival order. Cancellation
// is honoured while a caller waits and after its body has run: a body that
// has started always runs to its end, and cancellation only decides whether
// its result is delivered.
//
//   auto text = BlockingFrameworkWork::vision().run(stop, [&] { return recognise(image); });
//
//   // Without holding the calling thread while waiting:
//   work.submit(stop, [&] { render(); }, [](std::exception_ptr failure) { ... });
//
// run() throws what the body throws, or CancellationError.

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>

namespace tovrin {

class BlockingFrameworkWork {
public:
    // purpose names the worker threads and the label; a limit below 1 is a
    // programming error and aborts the process.
    BlockingFrameworkWork(std::string purpose, int limit);
    // Joins the workers; no call may be in flight.
    ~BlockingFrameworkWork();
    BlockingFrameworkWork(const BlockingFrameworkWork&) = delete;
    BlockingFrameworkWork& operator=(const BlockingFrameworkWork&) = delete;

    // The three shared gates, each made on first use and kept for the process.
    static BlockingFrameworkWork& vision();            // "vision", limit 2
    static BlockingFrameworkWork& media();             // "media", limit 2
    static BlockingFrameworkWork& exportTranscript();  // "export-transcript", limit 1

    const std::string& purpose() const;
    const std::string& label() const;  // "com.tovrin.blocking." + purpose
    int limit() const;
    // Calls holding a slot now, and callers waiting for one. Any thread.
    int running() const;
    std::size_t waitingCount() const;

    // Queues the body and returns at once; the caller's turn is taken in this
    // call, so calls submitted one after another run in that order.
    // completion gets nullptr after the body succeeded, else the body's
    // exception or a CancellationError. It runs after the slot was given back:
    // on a worker thread, on the thread that requested the stop (a waiter
    // cancelled), or inside submit (stop already requested).
    using Completion = std::function<void(std::exception_ptr)>;
    void submit(std::stop_token stop, std::function<void()> body, Completion completion);

    // Blocks the calling thread until the body ran on a worker and returns its
    // value; throws the body's exception or CancellationError.
    template <typename Body>
    auto run(std::stop_token stop, Body&& body) -> std::invoke_result_t<Body&> {
        using Result = std::invoke_result_t<Body&>;
        // Shared so the worker never touches a promise the caller has already dropped.
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();
        if constexpr (std::is_void_v<Result>) {
            submit(std::move(stop), [&body] { body(); }, [done](std::exception_ptr failure) { deliver(*done, failure); });
            finished.get();
        } else {
            std::optional<Result> value;
            submit(
                std::move(stop), [&body, &value] { value.emplace(body()); },
                [done](std::exception_ptr failure) { deliver(*done, failure); });
            finished.get();
            return std::move(*value);
        }
    }

    struct Call;

private:
    static void deliver(std::promise<void>& done, std::exception_ptr failure) {
        if (failure)
            done.set_exception(failure);
        else
            done.set_value();
    }

    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace tovrin
