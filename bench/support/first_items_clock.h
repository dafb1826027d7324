#pragma once
// When the application state published a folder's listing (its
// "FolderFirstItems" event), caught from the process's trace while the clock
// lives.
//
//   bench::FirstItemsClock clock;
//   state->browser().loadFolder(folder);   // ... wait
//   if (clock.at) elapsed = *clock.at - start;

#include "Tovrin/appstate/browser/browser_state.h"
#include "TovrinIntelligenceCore/foundation/signposter.h"

#include <chrono>
#include <optional>

namespace tovrin::bench {

class FirstItemsClock final : public TraceSink {
public:
    using Clock = std::chrono::steady_clock;

    FirstItemsClock() : m_previous(detail::g_processTraceSink.exchange(this)) {}
    ~FirstItemsClock() override { detail::g_processTraceSink.store(m_previous); }
    FirstItemsClock(const FirstItemsClock&) = delete;
    FirstItemsClock& operator=(const FirstItemsClock&) = delete;

    void record(const TraceEvent& event) override {
        if (event.phase == 'n' && event.name == "FolderFirstItems") at = Clock::now();
    }
    std::optional<Clock::time_point> at;  // the main thread records the event

private:
    TraceSink* m_previous;
};

}  // namespace tovrin::bench
