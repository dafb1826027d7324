#pragma once
// SIGINT and SIGTERM for the commands that run until they are stopped.
#include <atomic>
#include <functional>
#include <thread>

#include <pthread.h>
#include <signal.h>

namespace tovrin::dev {

// SIGINT and SIGTERM, blocked in every thread made after construction, are
// taken by a thread of our own, which calls the handler once.
class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void()> onSignal) {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGINT);
        sigaddset(&m_set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &m_set, &m_previous);
        m_thread = std::thread([this, onSignal = std::move(onSignal)] {
            const timespec tick{0, 100'000'000};
            while (!m_quit) {
                if (sigtimedwait(&m_set, nullptr, &tick) > 0) {
                    onSignal();
                    return;
                }
            }
        });
    }
    ~TerminationSignals() {
        m_quit = true;
        m_thread.join();
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }

private:
    sigset_t m_set{};
    sigset_t m_previous{};
    std::atomic<bool> m_quit{false};
    std::thread m_thread;
};

}  // namespace tovrin::dev
