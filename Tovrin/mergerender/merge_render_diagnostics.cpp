/*
 * Sums up render timings by stage and window, and converts single entries to and from JSON. record
 * measures the time since a start point and hands it to add, which merges it into the map under
 * the lock.
 */
#include "Tovrin/mergerender/merge_render_diagnostics.h"

namespace tovrin {

using Diagnostics = SequentialMergeRenderer::Diagnostics;

// The map sorts these keys as text, so "10:fit" comes before "2:fit".
std::string Diagnostics::key(Stage stage, std::int64_t window) {
    return std::to_string(window) + ":" + json::enumRaw(stage, kMergeRenderStageNames);
}

void Diagnostics::record(Stage stage, std::int64_t window, std::optional<Clock::time_point> since) {
    if (!since) return;
    add(stage, window, std::chrono::duration<double>(Clock::now() - *since).count());
}

void Diagnostics::add(Stage stage, std::int64_t window, double seconds) {
    std::lock_guard lock(m_mutex);
    // try_emplace leaves an existing entry as it is, so the sums follow below: 0.2 s and then 0.3
    // s give 0.5 s and 2 calls.
    auto [it, inserted] = m_entries.try_emplace(key(stage, window), Entry{stage, window, seconds, 1});
    if (inserted) return;
    it->second.seconds += seconds;
    it->second.calls += 1;
}

// Returns a copy, so callers can loop over it while timings still arrive.
std::map<std::string, Diagnostics::Entry> Diagnostics::entries() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
}

Json mergeRenderDiagnosticsEntryJson(const Diagnostics::Entry& entry) {
    return {{"stage", json::enumRaw(entry.stage, kMergeRenderStageNames)},
            {"window", entry.window},
            {"seconds", entry.seconds},
            {"calls", entry.calls}};
}

Diagnostics::Entry mergeRenderDiagnosticsEntryFromJson(const Json& value) {
    if (!value.is_object()) throw json::DecodingError("a diagnostics entry is an object");
    return {json::decodeEnum(json::require(value, "stage"), kMergeRenderStageNames), json::requireInt64(value, "window"),
            json::requireNumber(value, "seconds"), json::requireInt64(value, "calls")};
}

}  // namespace tovrin
