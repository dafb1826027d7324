#pragma once
// A delay timer on a fake clock: sleeps fire when the test moves the clock on.
//
//   auto timer = std::make_shared<test::FakeDelayTimer>();
//   timer->sleep(1000ms, stop, [] { ... });
//   timer->advance(1000ms);   // fires it, unless its stop was requested
#include "Tovrin/observation/delay_timer.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <stop_token>
#include <vector>

namespace tovrin::test {

class FakeDelayTimer final : public DelayTimer {
public:
    void sleep(std::chrono::milliseconds delay, std::stop_token stop, std::function<void()> fire) override {
        if (stop.stop_requested()) return;
        m_sleeps.push_back({m_now + delay, std::move(stop), std::move(fire)});
    }
    // Moves the clock on, firing every sleep that falls due (and those the
    // fired ones start) in the order of their deadlines.
    void advance(std::chrono::milliseconds by) {
        const std::chrono::milliseconds until = m_now + by;
        for (;;) {
            auto due = std::min_element(m_sleeps.begin(), m_sleeps.end(),
                                        [](const Sleep& a, const Sleep& b) { return a.deadline < b.deadline; });
            if (due == m_sleeps.end() || due->deadline > until) break;
            Sleep sleep = std::move(*due);
            m_sleeps.erase(due);
            m_now = sleep.deadline;
            if (!sleep.stop.stop_requested()) sleep.fire();
        }
        m_now = until;
    }
    // Sleeps neither fired nor cancelled.
    std::size_t pending() const {
        return std::size_t(std::count_if(m_sleeps.begin(), m_sleeps.end(),
                                         [](const Sleep& s) { return !s.stop.stop_requested(); }));
    }

private:
    struct Sleep {
        std::chrono::milliseconds deadline;
        std::stop_token stop;
        std::function<void()> fire;
    };
    std::chrono::milliseconds m_now{0};
    std::vector<Sleep> m_sleeps;
};

}  // namespace tovrin::test
