#pragma once
// A parsed query with its outcome, the fields a search scope supports, and
// evaluation of an expression on a pre-tokenised document.
//
//   auto parsed = CanonicalSearchQueryParser::parse("budget NOT draft");
//   if (parsed.kind == CanonicalSearchParseResult::Kind::valid)
//       bool hit = matchesPrepared(parsed.query->expression, caps.defaultFields, document);

#include "Tovrin/search/canonical_search_expression.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

struct CanonicalSearchQuery {
    std::string source;
    CanonicalSearchExpression expression;
};

struct CanonicalSearchParseResult {
    enum class Kind { empty = 1, incomplete, invalid, valid };
    Kind kind = Kind::empty;
    std::optional<CanonicalSearchQuery> query;  // kind valid
    std::string message;                        // kind incomplete or invalid
};

struct CanonicalSearchQueryParser {
    // Never fails: white space only is empty; an open parenthesis or quote or
    // a dangling operator is incomplete; other faults are invalid.
    static CanonicalSearchParseResult parse(std::string_view text);
};

struct CanonicalSearchCapabilities {
    std::set<SearchQueryField> defaultFields;
    std::set<SearchQueryField> supportedFields;
    // Both sets just transcript.
    static const CanonicalSearchCapabilities& transcript();
};

// One text's words per field, tokenised once and matched many times.
struct CanonicalSearchPreparedDocument {
    std::map<SearchQueryField, std::vector<std::string>> tokens;
    friend bool operator==(const CanonicalSearchPreparedDocument&, const CanonicalSearchPreparedDocument&) = default;
};

// A description of the first clause whose explicit field is outside the
// supported set; none when every clause passes.
std::optional<std::string> unsupportedCapabilityDiagnostic(const CanonicalSearchExpression& expression,
                                                           const std::set<SearchQueryField>& supportedFields);

// AND needs all, OR any, NOT negates. A clause matches a field whose words
// hold the clause's words in a row; one without a field tries each default.
bool matchesPrepared(const CanonicalSearchExpression& expression, const std::set<SearchQueryField>& defaultFields,
                     const CanonicalSearchPreparedDocument& document);

// The leaf clauses not under an odd number of negations, in source order.
std::vector<SearchQueryClause> positiveClauses(const CanonicalSearchExpression& expression, bool negated = false);

}  // namespace tovrin
