/*
 * Runs named tasks on a pool of threads that grows on demand up to a fixed limit. Launching queues
 * a task state shared by the caller's handle and the pool; a worker takes it in order, runs it and
 * records the outcome, which wakes the handle's waiters. Cancellation is cooperative: it sets a
 * stop token that the work has to check. Destroying the launcher requests a stop on queued and
 * running tasks, then waits for the workers to empty the queue.
 */
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tovrin {

struct TaskHandle::State {
    std::string name;
    std::function<void(std::stop_token)> work;
    std::stop_source stop;
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false;          // guarded by mutex
    bool cancelledByWork = false;   // guarded by mutex
    std::exception_ptr failure;     // guarded by mutex
};

void TaskHandle::cancel() const {
    if (m_state) m_state->stop.request_stop();
}

// Blocks until the work has returned or thrown; a task that waits on its own handle never wakes.
void TaskHandle::wait() const {
    if (!m_state) return;
    std::unique_lock lock(m_state->mutex);
    m_state->finishedChanged.wait(lock, [&] { return m_state->finished; });
}

bool TaskHandle::isFinished() const {
    if (!m_state) return true;
    std::lock_guard lock(m_state->mutex);
    return m_state->finished;
}

bool TaskHandle::wasCancelled() const {
    if (!m_state) return false;
    std::lock_guard lock(m_state->mutex);
    // Also true when a stop was requested but the work ran to its normal end.
    return m_state->cancelledByWork || m_state->stop.stop_requested();
}

std::exception_ptr TaskHandle::failure() const {
    if (!m_state) return nullptr;
    std::lock_guard lock(m_state->mutex);
    return m_state->failure;
}

struct TaskLauncher::Pool {
    unsigned maxThreads;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<TaskHandle::State>> queue;      // guarded by mutex
    std::vector<std::weak_ptr<TaskHandle::State>> running;    // guarded by mutex
    std::vector<std::thread> threads;                          // guarded by mutex
    // Workers inside the wait below, including those notified but not yet awake.
    unsigned idle = 0;                                         // guarded by mutex
    bool stopping = false;                                     // guarded by mutex

    void runOne(const std::shared_ptr<TaskHandle::State>& task) {
        bool cancelled = false;
        std::exception_ptr failure;
        try {
            task->work(task->stop.get_token());
        } catch (const CancellationError&) {
            cancelled = true;
        } catch (...) {
            failure = std::current_exception();
        }
        // No lock is needed: after launch, just the worker that dequeued the task touches its
        // work.
        task->work = nullptr;  // release captures before waking waiters
        {
            std::lock_guard lock(task->mutex);
            task->finished = true;
            task->cancelledByWork = cancelled;
            task->failure = failure;
        }
        task->finishedChanged.notify_all();
    }

    void workerLoop() {
        pthread_setname_np(pthread_self(), "tovrin-task");
        for (;;) {
            std::shared_ptr<TaskHandle::State> task;
            {
                std::unique_lock lock(mutex);
                ++idle;
                wake.wait(lock, [&] { return stopping || !queue.empty(); });
                --idle;
                // Stopping alone does not end a worker. Tasks still queued at shutdown run too,
                // with their stop already requested, so their waiters are released.
                if (queue.empty()) return;
                task = std::move(queue.front());
                queue.pop_front();
                running.push_back(task);
            }
            runOne(task);
            std::lock_guard lock(mutex);
            std::erase_if(running, [&](const auto& w) { return w.expired() || w.lock() == task; });
        }
    }
};

TaskLauncher::TaskLauncher(unsigned maxThreads) : m_pool(std::make_shared<Pool>()) {
    m_pool->maxThreads = maxThreads == 0 ? 1 : maxThreads;
}

TaskLauncher::~TaskLauncher() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_pool->mutex);
        m_pool->stopping = true;
        for (auto& task : m_pool->queue) task->stop.request_stop();
        for (auto& weak : m_pool->running)
            if (auto task = weak.lock()) task->stop.request_stop();
        // Moved out so the joins happen without the mutex, which workers need in order to finish.
        threads.swap(m_pool->threads);
    }
    m_pool->wake.notify_all();
    for (auto& t : threads) {
        // Destroyed from one of its own tasks: that worker cannot be joined;
        // it finishes the queue and leaves on its own.
        if (t.get_id() == std::this_thread::get_id())
            t.detach();
        else
            t.join();
    }
}

TaskHandle TaskLauncher::launch(std::string name, std::function<void(std::stop_token)> work) {
    auto state = std::make_shared<TaskHandle::State>();
    state->name = std::move(name);
    state->work = std::move(work);
    {
        std::lock_guard lock(m_pool->mutex);
        if (m_pool->stopping) {
            // The state is not shared yet, so it is filled in without its own mutex. The work is
            // never called, and waiting on the handle returns at once.
            state->stop.request_stop();
            state->finished = true;
            state->cancelledByWork = true;
            return TaskHandle(state);
        }
        m_pool->queue.push_back(state);
        // With one idle worker, a first launch makes the queue 1, not above 1, and reuses it; a
        // second launch before that worker wakes makes it 2 and adds a thread. The lambda's copy
        // of the pool pointer keeps the pool alive for a detached worker.
        if (m_pool->queue.size() > m_pool->idle && m_pool->threads.size() < m_pool->maxThreads)
            m_pool->threads.emplace_back([pool = m_pool] { pool->workerLoop(); });
    }
    m_pool->wake.notify_one();
    return TaskHandle(state);
}

}  // namespace tovrin
