#pragma once
// The outcome of a Boolean find in a shown native document: the query was
// unfinished or rejected (with the parser's diagnostic), matched (with the
// evidence of the first matching paragraph, ranges in document coordinates),
// was blank, was asked of a web document, or matched nothing.
//
//   auto outcome = DocumentSearchEvaluation::match(evidence);
//   if (outcome.kind() == DocumentSearchEvaluation::Kind::match) highlight(outcome.evidence());
//
// Compared by value: kind and payload.

#include "Tovrin/search/canonical_search_expression.h"
#include "Tovrin/search/canonical_search_query.h"

#include <optional>
#include <utility>
#include <vector>

namespace tovrin {

class DocumentSearchEvaluation {
public:
    enum class Kind { incomplete = 1, invalid, match, empty, unsupportedRenderer, noMatch };

    static DocumentSearchEvaluation incomplete(SearchQueryDiagnostic diagnostic) {
        return {Kind::incomplete, std::move(diagnostic), {}};
    }
    // Also a clause that names a field other than text.
    static DocumentSearchEvaluation invalid(SearchQueryDiagnostic diagnostic) {
        return {Kind::invalid, std::move(diagnostic), {}};
    }
    static DocumentSearchEvaluation match(std::vector<CanonicalSearchEvidence> evidence) {
        return {Kind::match, std::nullopt, std::move(evidence)};
    }
    static DocumentSearchEvaluation empty() { return {Kind::empty, std::nullopt, {}}; }
    static DocumentSearchEvaluation unsupportedRenderer() { return {Kind::unsupportedRenderer, std::nullopt, {}}; }
    static DocumentSearchEvaluation noMatch() { return {Kind::noMatch, std::nullopt, {}}; }

    Kind kind() const { return m_kind; }
    // Present exactly for incomplete and invalid.
    const std::optional<SearchQueryDiagnostic>& diagnostic() const { return m_diagnostic; }
    // Empty unless match.
    const std::vector<CanonicalSearchEvidence>& evidence() const { return m_evidence; }

    friend bool operator==(const DocumentSearchEvaluation&, const DocumentSearchEvaluation&) = default;

private:
    DocumentSearchEvaluation(Kind kind, std::optional<SearchQueryDiagnostic> diagnostic,
                             std::vector<CanonicalSearchEvidence> evidence)
        : m_kind(kind), m_diagnostic(std::move(diagnostic)), m_evidence(std::move(evidence)) {}

    Kind m_kind;
    std::optional<SearchQueryDiagnostic> m_diagnostic;
    std::vector<CanonicalSearchEvidence> m_evidence;
};

}  // namespace tovrin
