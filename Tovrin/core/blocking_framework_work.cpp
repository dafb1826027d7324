#include "Tovrin/core/blocking_framework_work.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tovrin {

// One call: its cancellation flag is the only state shared between the
// caller, the stop callback and the worker.
struct BlockingFrameworkWork::Call {
    std::mutex lock;
    bool cancelled = false;  // guarded by lock; only ever set to true
    std::function<void()> body;
    Completion completion;
    // Destroyed with the call; may be destroyed from inside its own
    // invocation, which std::stop_callback allows.
    std::unique_ptr<std::stop_callback<std::function<void()>>> stopCallback;

    bool isCancelled() {
        std::lock_guard guard(lock);
        return cancelled;
    }
    void cancel() {
        std::lock_guard guard(lock);
        cancelled = true;
    }
};

struct BlockingFrameworkWork::State {
    std::string purpose;
    std::string label;
    int limit = 1;

    mutable std::mutex gateLock;
    int running = 0;                               // guarded by gateLock
    std::deque<std::shared_ptr<Call>> waiting;     // guarded by gateLock; FIFO

    std::mutex queueLock;
    std::condition_variable queueChanged;
    std::deque<std::shared_ptr<Call>> queue;  // guarded by queueLock
    std::vector<std::thread> workers;         // guarded by queueLock
    int idleWorkers = 0;                      // guarded by queueLock
    bool stopping = false;                    // guarded by queueLock

    static void finish(const std::shared_ptr<Call>& call, std::exception_ptr outcome) {
        Completion completion = std::move(call->completion);
        call->body = nullptr;
        if (completion) completion(outcome);
    }

    static std::exception_ptr cancellation() { return std::make_exception_ptr(CancellationError()); }

    // Puts an admitted call on the queue, making a worker unless an idle one
    // is left for it. An idle worker already woken for an earlier call still
    // counts as idle until it takes that call, so the queue's length is what
    // the idle workers must cover.
    void post(std::shared_ptr<Call> call) {
        std::lock_guard guard(queueLock);
        queue.push_back(std::move(call));
        if (idleWorkers >= static_cast<int>(queue.size())) {
            queueChanged.notify_one();
            return;
        }
        workers.emplace_back([this] { workLoop(); });
    }

    void workLoop() {
        // Thread names are limited to 15 bytes.
        const std::string name = ("tvr-" + purpose).substr(0, 15);
        pthread_setname_np(pthread_self(), name.c_str());
        std::unique_lock guard(queueLock);
        for (;;) {
            ++idleWorkers;
            queueChanged.wait(guard, [this] { return stopping || !queue.empty(); });
            --idleWorkers;
            if (queue.empty()) return;  // stopping
            std::shared_ptr<Call> call = std::move(queue.front());
            queue.pop_front();
            guard.unlock();
            execute(call);
            guard.lock();
        }
    }

    void execute(const std::shared_ptr<Call>& call) {
        std::exception_ptr outcome;
        if (call->isCancelled()) {
            outcome = cancellation();
        } else {
            try {
                call->body();
            } catch (...) {
                outcome = std::current_exception();
            }
            // The body ran to its end; a cancellation meanwhile drops its value.
            if (!outcome && call->isCancelled()) outcome = cancellation();
        }
        release();
        finish(call, outcome);
    }

    // Takes a slot or joins the waiters; refuses a call cancelled before admission.
    enum class Admission { admitted = 1, waiting, cancelled };
    Admission acquire(const std::shared_ptr<Call>& call) {
        // Checked under the gate lock: a stop callback either sees the waiter
        // queued below or has set the flag before this check.
        std::lock_guard guard(gateLock);
        if (call->isCancelled()) return Admission::cancelled;
        if (running < limit) {
            ++running;
            return Admission::admitted;
        }
        waiting.push_back(call);
        return Admission::waiting;
    }

    // Hands the slot to the first live waiter, failing cancelled ones on the way.
    void release() {
        std::vector<std::shared_ptr<Call>> failed;
        std::shared_ptr<Call> next;
        {
            std::lock_guard guard(gateLock);
            while (!waiting.empty()) {
                std::shared_ptr<Call> candidate = std::move(waiting.front());
                waiting.pop_front();
                if (candidate->isCancelled()) {
                    failed.push_back(std::move(candidate));
                    continue;
                }
                next = std::move(candidate);  // the slot passes on; running is unchanged
                break;
            }
            if (!next) --running;
        }
        for (const auto& call : failed) finish(call, cancellation());
        if (next) post(std::move(next));
    }

    // Drops the call's waiter if it still waits (identity, not equality).
    void cancelWaiter(const std::shared_ptr<Call>& call) {
        std::shared_ptr<Call> removed;
        {
            std::lock_guard guard(gateLock);
            auto it = std::find(waiting.begin(), waiting.end(), call);
            if (it == waiting.end()) return;
            removed = std::move(*it);
            waiting.erase(it);
        }
        finish(removed, cancellation());
    }
};

BlockingFrameworkWork::BlockingFrameworkWork(std::string purpose, int limit) : m_state(std::make_shared<State>()) {
    if (limit < 1) {
        std::fprintf(stderr, "BlockingFrameworkWork \"%s\": limit %d is below 1\n", purpose.c_str(), limit);
        std::abort();
    }
    m_state->label = "com.tovrin.blocking." + purpose;
    m_state->purpose = std::move(purpose);
    m_state->limit = limit;
}

BlockingFrameworkWork::~BlockingFrameworkWork() {
    std::vector<std::thread> workers;
    {
        std::lock_guard guard(m_state->queueLock);
        m_state->stopping = true;
        workers = std::move(m_state->workers);
    }
    m_state->queueChanged.notify_all();
    for (auto& worker : workers) worker.join();
}

BlockingFrameworkWork& BlockingFrameworkWork::vision() {
    static BlockingFrameworkWork work("vision", 2);
    return work;
}

BlockingFrameworkWork& BlockingFrameworkWork::media() {
    static BlockingFrameworkWork work("media", 2);
    return work;
}

BlockingFrameworkWork& BlockingFrameworkWork::exportTranscript() {
    static BlockingFrameworkWork work("export-transcript", 1);
    return work;
}

const std::string& BlockingFrameworkWork::purpose() const { return m_state->purpose; }
const std::string& BlockingFrameworkWork::label() const { return m_state->label; }
int BlockingFrameworkWork::limit() const { return m_state->limit; }

int BlockingFrameworkWork::running() const {
    std::lock_guard guard(m_state->gateLock);
    return m_state->running;
}

std::size_t BlockingFrameworkWork::waitingCount() const {
    std::lock_guard guard(m_state->gateLock);
    return m_state->waiting.size();
}

void BlockingFrameworkWork::submit(std::stop_token stop, std::function<void()> body, Completion completion) {
    auto call = std::make_shared<Call>();
    call->body = std::move(body);
    call->completion = std::move(completion);

    State* state = m_state.get();
    std::weak_ptr<Call> weakCall = call;
    // Runs at once when stop was already requested; acquire then refuses.
    call->stopCallback = std::make_unique<std::stop_callback<std::function<void()>>>(
        stop, std::function<void()>([state, weakCall] {
            if (auto strong = weakCall.lock()) {
                strong->cancel();
                state->cancelWaiter(strong);
            }
        }));

    switch (state->acquire(call)) {
    case State::Admission::cancelled: State::finish(call, State::cancellation()); return;
    case State::Admission::admitted: state->post(std::move(call)); return;
    case State::Admission::waiting: return;
    }
}

}  // namespace tovrin
