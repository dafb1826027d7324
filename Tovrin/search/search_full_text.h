#pragma once
// A query expression written in the full-text index's match syntax (SQLite
// FTS5): phrases in double quotes, "*" after a prefix phrase, AND, OR, NOT
// between two operands, parentheses. Tokens go in unescaped: they come from
// the normaliser and hold only letters, numbers and apostrophes. A tag clause
// is never rendered (its token is a tag key, which may hold a double quote).
//
//   ftsMatchText(parse("budget NOT memo"), SearchQueryField::transcript)  -> "\"budget\"* NOT \"memo\"*"

#include "Tovrin/search/canonical_search_expression.h"

#include <optional>
#include <string>

namespace tovrin {

// One clause: a phrase, or each token as a prefix phrase joined with AND.
std::optional<std::string> ftsText(const SearchQueryClause& clause);
// Clauses without a field or of this field; nothing under a NOT, and nothing
// for an AND or OR when a member renders nothing.
std::optional<std::string> ftsPositiveText(const CanonicalSearchExpression& expression, SearchQueryField field);
// As ftsPositiveText, but a top-level AND may end in " NOT " members.
std::optional<std::string> ftsMatchText(const CanonicalSearchExpression& expression, SearchQueryField field);
// The positive clauses of this field (or none) joined with OR: a superset.
std::optional<std::string> ftsRecallText(const CanonicalSearchExpression& expression, SearchQueryField field);

}  // namespace tovrin
