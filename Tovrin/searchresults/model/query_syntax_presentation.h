#pragma once
// How a typed query is styled in a query field without changing its text:
// operators emphasised, field qualifiers and parentheses muted, one problem
// underlined. Derived fresh from each parse; ranges count UTF-16 units, so
// they are QString indices.
//
//   auto presentation = QuerySyntaxPresentation::derive(CanonicalSearchQueryParser::parse(text), caps.supportedFields);
//   for (const auto& run : presentation.styledRanges(QString::fromStdString(text).size())) ...

#include "Tovrin/search/canonical_search_query.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovrin {

enum class QuerySyntaxStyle { emphasized = 1, muted, errorUnderline };

const char* querySyntaxStyleName(QuerySyntaxStyle style);

struct QuerySyntaxStyledRange {
    QuerySyntaxStyle style = QuerySyntaxStyle::emphasized;
    std::int64_t start = 0;   // UTF-16 units
    std::int64_t length = 0;  // never 0
    friend bool operator==(const QuerySyntaxStyledRange&, const QuerySyntaxStyledRange&) = default;
};

// [start, end) of a range within a text of `length` units; none when nothing of it is left.
struct QueryTextSpan {
    std::int64_t start = 0;
    std::int64_t end = 0;
    friend bool operator==(const QueryTextSpan&, const QueryTextSpan&) = default;
};
std::optional<QueryTextSpan> clampedQueryRange(const SearchQuerySourceRange& range, std::int64_t length);

struct QuerySyntaxPresentation {
    std::vector<SearchQuerySyntaxToken> tokens;
    std::optional<SearchQueryDiagnostic> diagnostic;
    friend bool operator==(const QuerySyntaxPresentation&, const QuerySyntaxPresentation&) = default;

    bool isEmpty() const { return tokens.empty() && !diagnostic; }

    // A valid query keeps its tokens and underlines the first clause whose
    // field is not supported; a query that does not parse shows only the
    // parser's problem.
    static QuerySyntaxPresentation derive(const CanonicalSearchParseResult& parse,
                                          const std::set<SearchQueryField>& supportedFields);

    // The runs to paint over a text of `length` units, clamped, empty ones
    // left out, tokens in order and the underline last (later runs win).
    std::vector<QuerySyntaxStyledRange> styledRanges(std::int64_t length) const;

    // The diagnostic's sentence, or nothing.
    std::optional<std::string> message() const { return SearchQueryDiagnostic::message(diagnostic); }
};

}  // namespace tovrin
