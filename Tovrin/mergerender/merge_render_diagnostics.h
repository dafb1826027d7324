#pragma once
// An optional observer of one sequential render: how long each stage took
// per output window, and how often it ran. Keys are "<window>:<stage>"
// ("3:fit"; window −1 for work of the writer, "-1:finish").
//
//   SequentialMergeRenderer::Diagnostics diagnostics;
//   request.diagnostics = &diagnostics;
//   SequentialMergeRenderer::render(request, stop);
//   for (const auto& [key, entry] : diagnostics.entries()) ...
//
// record and entries may be called from any thread.

#include "Tovrin/mergerender/sequential_merge_renderer.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tovrin {

class SequentialMergeRenderer::Diagnostics {
public:
    using Clock = std::chrono::steady_clock;

    enum class Stage {
        open = 1,
        decodeToStart,
        decodeInRange,
        fit,
        encodeSubmit,
        audioOpen,
        audioRead,
        audioSubmit,
        writerWait,
        finish,
    };

    struct Entry {
        Stage stage = Stage::open;
        std::int64_t window = 0;
        double seconds = 0;
        std::int64_t calls = 0;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    static std::string key(Stage stage, std::int64_t window);

    // Adds now − since; a missing start records nothing.
    void record(Stage stage, std::int64_t window, std::optional<Clock::time_point> since);
    // Adds one timing of the given length.
    void add(Stage stage, std::int64_t window, double seconds);

    std::map<std::string, Entry> entries() const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Entry> m_entries;  // guarded by m_mutex
};

inline constexpr json::EnumNames<SequentialMergeRenderer::Diagnostics::Stage, 10> kMergeRenderStageNames{{
    {SequentialMergeRenderer::Diagnostics::Stage::open, "open"},
    {SequentialMergeRenderer::Diagnostics::Stage::decodeToStart, "decodeToStart"},
    {SequentialMergeRenderer::Diagnostics::Stage::decodeInRange, "decodeInRange"},
    {SequentialMergeRenderer::Diagnostics::Stage::fit, "fit"},
    {SequentialMergeRenderer::Diagnostics::Stage::encodeSubmit, "encodeSubmit"},
    {SequentialMergeRenderer::Diagnostics::Stage::audioOpen, "audioOpen"},
    {SequentialMergeRenderer::Diagnostics::Stage::audioRead, "audioRead"},
    {SequentialMergeRenderer::Diagnostics::Stage::audioSubmit, "audioSubmit"},
    {SequentialMergeRenderer::Diagnostics::Stage::writerWait, "writerWait"},
    {SequentialMergeRenderer::Diagnostics::Stage::finish, "finish"},
}};

// {"stage", "window", "seconds", "calls"}; the stage as its raw text.
Json mergeRenderDiagnosticsEntryJson(const SequentialMergeRenderer::Diagnostics::Entry& entry);
// Strict: throws json::DecodingError for a missing key or an unknown stage.
SequentialMergeRenderer::Diagnostics::Entry mergeRenderDiagnosticsEntryFromJson(const Json& value);

}  // namespace tovrin
