#include "TovrinIntelligenceCore/foundation/serial_executor.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tovrin {

struct SerialExecutor::State {
    std::string label;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;  // guarded by mutex
    bool stopping = false;                     // guarded by mutex
    std::thread worker;

    void run() {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || !queue.empty(); });
                if (queue.empty()) return;  // stopping and drained
                work = std::move(queue.front());
                queue.pop_front();
            }
            work();
        }
    }
};

SerialExecutor::SerialExecutor(std::string label) : m_state(std::make_shared<State>()) {
    m_state->label = std::move(label);
    m_state->worker = std::thread([state = m_state] {
        // Thread names are limited to 15 bytes; keep the label's tail, which is the distinctive part.
        std::string name = state->label.size() > 15 ? state->label.substr(state->label.size() - 15) : state->label;
        pthread_setname_np(pthread_self(), name.c_str());
        state->run();
    });
}

SerialExecutor::~SerialExecutor() {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_all();
    if (m_state->worker.get_id() == std::this_thread::get_id()) {
        // Destroyed from its own work: nothing safe to join. The worker keeps
        // the state alive until it sees the stop and leaves.
        m_state->worker.detach();
    } else {
        m_state->worker.join();
    }
}

const std::string& SerialExecutor::label() const { return m_state->label; }

bool SerialExecutor::post(std::function<void()> work) {
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->stopping) return false;
        m_state->queue.push_back(std::move(work));
    }
    m_state->wake.notify_one();
    return true;
}

bool SerialExecutor::isCurrent() const { return m_state->worker.get_id() == std::this_thread::get_id(); }

void SerialExecutor::drain() {
    if (isCurrent()) return;  // would wait on itself
    std::promise<void> done;
    auto future = done.get_future();
    if (!post([&done] { done.set_value(); })) return;
    future.wait();
}

}  // namespace tovrin
