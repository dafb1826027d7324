#pragma once
// Document opens as trace intervals on the category "DocumentOpen": the open
// itself ("DocumentOpen", see DocumentOpenTimeline) and each of its steps
// ("DocumentRead", "DocumentFormat", "DocumentDisplay" and the like).
//
//   const auto& performance = DocumentOpenPerformance::shared();
//   auto bytes = performance.measure(DocumentOpenPerformance::kReadInterval, [&] { return read(); });
//
// shared() writes to the process's TOVRIN_TRACE sink (and costs one atomic
// load with tracing off); tests and tools make one on a sink of their own.

#include "TovrinIntelligenceCore/foundation/signposter.h"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace tovrin {

class DocumentOpenPerformance {
public:
    enum class Outcome { shown = 1, failed, superseded };

    static constexpr std::string_view kSubsystem = "com.tovrin.mac";
    static constexpr std::string_view kCategory = "DocumentOpen";
    static constexpr std::string_view kOpenInterval = "DocumentOpen";
    static constexpr std::string_view kReadInterval = "DocumentRead";
    static constexpr std::string_view kFormatInterval = "DocumentFormat";
    static constexpr std::string_view kDisplayInterval = "DocumentDisplay";

    // The process's one, made on first use. Any thread.
    static const DocumentOpenPerformance& shared();
    // One writing to `sink` whether or not TOVRIN_TRACE is set.
    explicit DocumentOpenPerformance(std::shared_ptr<TraceSink> sink);

    const Signposter& signposter() const { return m_signposter; }

    // Begins an interval named `name`, runs the step, ends the interval (also
    // when the step throws), then returns the step's value or rethrows. Any thread.
    template <typename Step>
    decltype(auto) measure(std::string_view name, Step&& step) const {
        struct End {
            const DocumentOpenPerformance& performance;
            std::string_view name;
            SignpostIntervalState state;
            ~End() { performance.endInterval(name, state); }
        } end{*this, name, m_signposter.beginInterval(name)};
        return std::forward<Step>(step)();
    }

    // Ends an interval begun on this signposter; an interval already ended
    // gets the message "[Error] Interval already ended". Any thread.
    void endInterval(std::string_view name, SignpostIntervalState& state) const {
        m_signposter.endInterval(name, state);
    }

private:
    DocumentOpenPerformance();

    Signposter m_signposter;
};

// "shown", "failed", "superseded"; nullopt for any other text.
const char* rawValue(DocumentOpenPerformance::Outcome outcome);
std::optional<DocumentOpenPerformance::Outcome> documentOpenOutcomeFromRaw(std::string_view raw);

}  // namespace tovrin
