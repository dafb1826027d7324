#pragma once
// Compiled transcript queries: the query language's fields, quoted phrases,
// AND / OR / NOT in any letter case, implicit AND and parentheses, read into
// an expression tree.
//
//   auto expression = compileTranscriptQuery("interview tag:\"Road Trip\"");  // throws
//   expression.tagNameKeys()  -> {"road trip"}

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

enum class SearchQueryField { name = 1, transcript, text, path, tag };

const char* searchQueryFieldRaw(SearchQueryField field);

struct SearchQueryClause {
    std::optional<SearchQueryField> field;  // absent: the search's default fields
    std::string sourceText;                 // the term as written (a phrase unescaped)
    bool quoted = false;
    std::optional<std::string> tagKey;      // the normalised tag name of a tag clause
    std::vector<std::string> normalizedTokens;  // the term's words as the normaliser gives them
};

struct CanonicalSearchExpression {
    enum class Kind { clause = 1, negation, conjunction, disjunction };
    Kind kind = Kind::clause;
    SearchQueryClause clause;                        // kind clause
    std::vector<CanonicalSearchExpression> operands;  // one for negation, two or more otherwise

    // The keys of every tag clause, each once, in text order.
    std::vector<std::string> tagNameKeys() const;
};

struct SearchQueryCompileError : std::runtime_error {
    explicit SearchQueryCompileError(const std::string& message, bool incomplete = false)
        : std::runtime_error(message), incomplete(incomplete) {}
    // The text stops where more is needed (an open parenthesis or quote, a
    // dangling operator or field) rather than being wrong.
    bool incomplete = false;
};

// Parses a transcript query: fields name, path, transcript and tag (default
// transcript); at least one positive term. Throws SearchQueryCompileError for
// text that does not parse, uses another field or has no positive term.
CanonicalSearchExpression compileTranscriptQuery(std::string_view text);

// Parses any query of the language without the transcript scope's checks
// (every field allowed, negative-only queries kept). Throws
// SearchQueryCompileError for empty text and text that does not parse.
CanonicalSearchExpression parseSearchExpression(std::string_view text);

}  // namespace tovrin
