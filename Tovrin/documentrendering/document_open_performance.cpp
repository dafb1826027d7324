/*
 * Creates signposters for timing document opens, on the default output or on a sink handed in, and
 * turns outcomes into their trace text and back.
 */
#include "Tovrin/documentrendering/document_open_performance.h"

#include <string>

namespace tovrin {

DocumentOpenPerformance::DocumentOpenPerformance()
    : m_signposter(std::string(kSubsystem), std::string(kCategory)) {}

DocumentOpenPerformance::DocumentOpenPerformance(std::shared_ptr<TraceSink> sink)
    : m_signposter(std::string(kSubsystem), std::string(kCategory), std::move(sink)) {}

const DocumentOpenPerformance& DocumentOpenPerformance::shared() {
    static const DocumentOpenPerformance performance;
    return performance;
}

const char* rawValue(DocumentOpenPerformance::Outcome outcome) {
    switch (outcome) {
    case DocumentOpenPerformance::Outcome::shown: return "shown";
    case DocumentOpenPerformance::Outcome::failed: return "failed";
    case DocumentOpenPerformance::Outcome::superseded: return "superseded";
    }
    return "";
}

std::optional<DocumentOpenPerformance::Outcome> documentOpenOutcomeFromRaw(std::string_view raw) {
    // Matching against rawValue keeps one spelling for both directions. An outcome added to the
    // enum has to join this list too, or its text comes back as nullopt.
    for (const auto outcome : {DocumentOpenPerformance::Outcome::shown, DocumentOpenPerformance::Outcome::failed,
                               DocumentOpenPerformance::Outcome::superseded})
        if (raw == rawValue(outcome)) return outcome;
    return std::nullopt;
}

}  // namespace tovrin
