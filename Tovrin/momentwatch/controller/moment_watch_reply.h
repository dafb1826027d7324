#pragma once
// The answer of an asynchronous operation of the Moment Watch controller: a
// value or an error, given once, from any thread.
//
//   ops.loadRecords = [](std::stop_token, MomentWatchReply<Records> reply) {
//       launcher.launch("load", [reply](std::stop_token) { reply.settle([] { return readRecords(); }); });
//   };
//
// The first resolve or fail counts; later ones are ignored. A reply dropped
// unanswered never delivers (the operation waiting on it stays waiting), so
// every path of an operation answers.

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <variant>

namespace tovrin {

template <typename T>
class MomentWatchReply {
public:
    using Value = T;
    using Outcome = std::variant<T, std::exception_ptr>;

    MomentWatchReply() = default;
    explicit MomentWatchReply(std::function<void(Outcome)> deliver) : m_state(std::make_shared<State>()) {
        m_state->deliver = std::move(deliver);
    }

    void resolve(T value) const { give(Outcome(std::in_place_index<0>, std::move(value))); }
    void fail(std::exception_ptr error) const { give(Outcome(std::in_place_index<1>, std::move(error))); }

    // Runs work, resolving with its result (std::monostate replies take a
    // work returning void) or failing with what it throws.
    template <typename F>
    void settle(F&& work) const {
        try {
            if constexpr (std::is_same_v<T, std::monostate> && std::is_void_v<std::invoke_result_t<F>>) {
                std::forward<F>(work)();
                resolve(std::monostate{});
            } else {
                resolve(std::forward<F>(work)());
            }
        } catch (...) {
            fail(std::current_exception());
        }
    }

    bool isAnswered() const {
        if (!m_state) return true;
        std::lock_guard lock(m_state->lock);
        return m_state->answered;
    }

private:
    struct State {
        std::mutex lock;
        bool answered = false;  // guarded by lock
        std::function<void(Outcome)> deliver;
    };

    void give(Outcome outcome) const {
        if (!m_state) return;
        std::function<void(Outcome)> deliver;
        {
            std::lock_guard lock(m_state->lock);
            if (m_state->answered) return;
            m_state->answered = true;
            deliver = std::move(m_state->deliver);
        }
        if (deliver) deliver(std::move(outcome));
    }

    std::shared_ptr<State> m_state;
};

// For operations that answer nothing but success or an error.
using MomentWatchDone = MomentWatchReply<std::monostate>;

}  // namespace tovrin
