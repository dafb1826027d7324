#pragma once
// A gate that work on another thread passes through: open by default; while
// closed, every pass waits until it opens. The test can wait (bounded) for a
// number of arrivals, so it knows the work has reached the gate.
//
//   test::TestGate gate;
//   gate.close();
//   launcher.launch("work", [&](std::stop_token) { gate.pass(); ... });
//   ASSERT_TRUE(gate.waitForArrivals(1));
//   gate.open();
//
// Open it before anything the waiting work uses goes away.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "tests/support/wait_deadline.h"

namespace tovrin::test {

class TestGate {
public:
    void close() {
        std::lock_guard lock(m_lock);
        m_open = false;
    }
    void open() {
        {
            std::lock_guard lock(m_lock);
            m_open = true;
        }
        m_changed.notify_all();
    }
    void pass() {
        std::unique_lock lock(m_lock);
        ++m_arrivals;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
    }
    bool waitForArrivals(int count, std::chrono::milliseconds bound = eventWait()) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, bound, [&] { return m_arrivals >= count; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = true;
    int m_arrivals = 0;
};

}  // namespace tovrin::test
