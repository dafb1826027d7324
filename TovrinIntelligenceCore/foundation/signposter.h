#pragma once
// Trace intervals and events, the stand-in for the other platform's signposts.
// Enabled when TOVRIN_TRACE names an output file: Chrome trace-event JSON,
// one array, "ph" b/e/n, "cat" the category, "name", "id", "ts" (µs, CLOCK_MONOTONIC),
// "pid", "tid". With tracing off each call costs one relaxed atomic load.
// Each process writes a file of its own: when a running process already holds
// the named file, the next one writes "<stem>.<pid><extension>" beside it.
//
//   Signposter trace("com.tovrin.mac", "LaunchPerformance");
//   auto state = trace.beginInterval("LibraryStoreOpen");
//   ...
//   trace.endInterval("LibraryStoreOpen", state);
//
// An interval's state is consumed by its end: ending it again emits the end
// event with the message "[Error] Interval already ended".

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

struct TraceEvent {
    char phase;  // 'b', 'e' or 'n'
    std::string category;
    std::string name;
    std::uint64_t id;
    std::uint64_t timestampUs;
    int pid;
    long tid;
    std::string message;  // empty unless the event carries one
};

// Where events go. The file sink writes a JSON array that stays valid after each event.
class TraceSink {
public:
    virtual ~TraceSink() = default;
    virtual void record(const TraceEvent& event) = 0;
};

class MemoryTraceSink final : public TraceSink {
public:
    MemoryTraceSink();
    void record(const TraceEvent& event) override;
    std::vector<TraceEvent> events() const;
    void clear();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// A sink writing Chrome trace-event JSON to a file (the one TOVRIN_TRACE installs);
// null when the file cannot be created or is not a regular file. The sink holds
// an exclusive flock on its file while it lives: when another sink (of this or
// another process) holds path, it writes beside it to "<stem>.<pid><extension>"
// instead ("trace.json" -> "trace.4711.json"). openedPath receives the file used.
std::shared_ptr<TraceSink> makeFileTraceSink(const std::string& path, std::string* openedPath = nullptr);

// The file the TOVRIN_TRACE sink writes to, or nothing when tracing is off.
std::optional<std::string> processTraceFile();

class SignpostIntervalState {
public:
    SignpostIntervalState() = default;
    std::uint64_t id() const { return m_id; }
    bool isValid() const { return m_alive != nullptr; }

private:
    friend class Signposter;
    std::uint64_t m_id = 0;
    std::shared_ptr<std::atomic<bool>> m_alive;  // false once ended
};

namespace detail {
// The sink TOVRIN_TRACE installed at start-up, or null.
extern std::atomic<TraceSink*> g_processTraceSink;
}  // namespace detail

class Signposter {
public:
    Signposter(std::string subsystem, std::string category);
    // A signposter writing to the given sink regardless of TOVRIN_TRACE (tests).
    Signposter(std::string subsystem, std::string category, std::shared_ptr<TraceSink> sink);

    bool enabled() const { return m_sink || detail::g_processTraceSink.load(std::memory_order_relaxed); }
    SignpostIntervalState beginInterval(std::string_view name) const {
        return enabled() ? beginEnabled(name, {}) : SignpostIntervalState();
    }
    void endInterval(std::string_view name, SignpostIntervalState& state) const {
        if (enabled()) endEnabled(name, state, {});
    }
    // The same with a message on the begin or end event; an end whose interval
    // already ended carries "[Error] Interval already ended" instead.
    SignpostIntervalState beginInterval(std::string_view name, std::string_view message) const {
        return enabled() ? beginEnabled(name, message) : SignpostIntervalState();
    }
    void endInterval(std::string_view name, SignpostIntervalState& state, std::string_view message) const {
        if (enabled()) endEnabled(name, state, message);
    }
    void event(std::string_view name) const {
        if (enabled()) eventEnabled(name, {});
    }
    void event(std::string_view name, std::string_view message) const {
        if (enabled()) eventEnabled(name, message);
    }

private:
    SignpostIntervalState beginEnabled(std::string_view name, std::string_view message) const;
    void endEnabled(std::string_view name, SignpostIntervalState& state, std::string_view message) const;
    void eventEnabled(std::string_view name, std::string_view message) const;

    std::string m_subsystem;
    std::string m_category;
    std::shared_ptr<TraceSink> m_sink;  // null: the process-wide sink from TOVRIN_TRACE
};

}  // namespace tovrin
