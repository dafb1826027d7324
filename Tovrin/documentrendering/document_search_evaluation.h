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
//
//   auto found = DocumentSearchEvaluation::evaluate("alpha AND NOT beta", document, DocumentRenderer::nativeText);
//   preview.setSearchRanges(found.ranges);   // every positive term in every matching paragraph
//
// The search: a paragraph (the words between two line ends) matches when the
// whole query is true of its words alone. Pure; any thread.

#include "Tovrin/documentrendering/loaded_text_document.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/search/canonical_search_expression.h"
#include "Tovrin/search/canonical_search_query.h"

#include <QStringView>

#include <optional>
#include <span>
#include <stop_token>
#include <string_view>
#include <utility>
#include <vector>

namespace tovrin {

struct DocumentSearchResult;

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

    // The search of a document's own text (plain: its text; rich text: its
    // plain string; structured: the raw text, not the formatted one). The
    // query is parsed unless the renderer is isolatedWeb; a clause naming a
    // field other than text is invalid. Never fails.
    static DocumentSearchResult evaluate(std::string_view query, const LoadedTextDocument& document,
                                         DocumentRenderer renderer);
    // The same on a text; a stop requested while paragraphs remain ends it
    // with CancellationError (a search the typing overtook).
    static DocumentSearchResult evaluate(std::string_view query, QStringView text, DocumentRenderer renderer,
                                         std::stop_token stop = {});

    // Half-open token index ranges [first, second): the paragraphs of text
    // as consecutive slices of its tokens, in text order. Line ends are LF,
    // VT, FF, CR, NEL, U+2028 and U+2029 (so "\r\n" is two with nothing
    // between); a line without a word makes no paragraph.
    static std::vector<std::pair<std::size_t, std::size_t>> paragraphs(std::span<const SearchTextToken> tokens,
                                                                       QStringView text);
    // Where one clause occurs among one paragraph's tokens: every word that
    // begins with one of a prefix clause's tokens (once per token it begins
    // with), or every run of words equal to an exact clause's tokens
    // (overlapping runs too), in order.
    static std::vector<SearchQuerySourceRange> clauseRanges(const SearchQueryClause& clause,
                                                            std::span<const SearchTextToken> paragraph);

private:
    DocumentSearchEvaluation(Kind kind, std::optional<SearchQueryDiagnostic> diagnostic,
                             std::vector<CanonicalSearchEvidence> evidence)
        : m_kind(kind), m_diagnostic(std::move(diagnostic)), m_evidence(std::move(evidence)) {}

    Kind m_kind;
    std::optional<SearchQueryDiagnostic> m_diagnostic;
    std::vector<CanonicalSearchEvidence> m_evidence;
};

// What a native find gives: the outcome and the ranges to paint (UTF-16
// offsets of the searched text), ascending by location then length, each
// once. Empty unless match, and may be empty then (a query of negations only).
struct DocumentSearchResult {
    DocumentSearchEvaluation evaluation = DocumentSearchEvaluation::empty();
    std::vector<SearchQuerySourceRange> ranges;
    friend bool operator==(const DocumentSearchResult&, const DocumentSearchResult&) = default;
};

// "incomplete" ... "noMatch".
const char* rawValue(DocumentSearchEvaluation::Kind kind);

}  // namespace tovrin
