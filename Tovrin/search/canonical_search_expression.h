#pragma once
// The query language's values: fields, clauses, the Boolean expression tree,
// the syntax tokens that colour a search field and the diagnostics of a text
// that does not parse. Every range counts UTF-16 code units of the query.
//
//   auto query = compileTranscriptQuery("interview tag:\"Road Trip\"");  // throws
//   query.expression.tagNameKeys()  -> {"road trip"}

#include "Tovrin/search/search_text_normalizer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tovrin {

enum class SearchQueryField { name = 1, transcript, text, path, tag };

// Every field in declaration order.
inline constexpr std::array<SearchQueryField, 5> kSearchQueryFields{
    SearchQueryField::name, SearchQueryField::transcript, SearchQueryField::text, SearchQueryField::path,
    SearchQueryField::tag};

const char* searchQueryFieldRaw(SearchQueryField field);
std::optional<SearchQueryField> searchQueryFieldFromRaw(std::string_view raw);

// Sets and maps of fields order by raw value ("name", "path", "tag", "text", "transcript").
struct SearchQueryFieldRawOrder {
    bool operator()(SearchQueryField a, SearchQueryField b) const;
};

enum class SearchQueryMatchMode { tokenPrefix = 1, exactTokenOrPhrase };

struct SearchQueryClauseID {
    std::int64_t rawValue = 0;
    friend auto operator<=>(const SearchQueryClauseID&, const SearchQueryClauseID&) = default;
};

struct SearchQueryClause {
    SearchQueryClauseID id;
    std::optional<SearchQueryField> field;  // absent: the search's default fields
    SearchQueryMatchMode mode = SearchQueryMatchMode::tokenPrefix;
    std::string sourceText;                     // the term as written (a phrase unescaped)
    std::vector<std::string> normalizedTokens;  // never empty; a tag clause holds its one tag key
    SearchQuerySourceRange sourceRange;         // the term, with its field prefix
    friend bool operator==(const SearchQueryClause&, const SearchQueryClause&) = default;

    // Answered by the file alone, without a transcript: fields name, path and tag.
    bool isFileScoped() const;
};

struct CanonicalSearchExpression {
    // negation, conjunction and disjunction are the language's NOT, AND and OR.
    enum class Kind { clause = 1, negation, conjunction, disjunction };
    Kind kind = Kind::clause;
    SearchQueryClause clause;                         // kind clause
    std::vector<CanonicalSearchExpression> operands;  // one for negation, two or more otherwise

    friend bool operator==(const CanonicalSearchExpression&, const CanonicalSearchExpression&) = default;

    // The keys of every tag clause whose name normalises, each once, in text order.
    std::vector<std::string> tagNameKeys() const;
    // Some leaf clause, negated or not, has the tag field.
    bool containsTagClause() const;
    // Every match rests on a term that is present, not on an absence: a
    // clause has one, NOT never, AND when any operand has one, OR when every
    // operand has one.
    bool hasPositiveAnchor() const;
    // Whether the expression holds when no clause does (a file with no
    // transcript, no tags and a name nothing matches). Never true for an
    // expression with a positive anchor.
    bool holdsForEmptyFile() const;
};

struct SearchQuerySyntaxToken {
    enum class Role { term = 1, booleanOperator, field, grouping };
    Role role = Role::term;
    std::optional<SearchQueryClauseID> termID;  // role term
    SearchQuerySourceRange sourceRange;
    friend bool operator==(const SearchQuerySyntaxToken&, const SearchQuerySyntaxToken&) = default;
};

enum class SearchQueryDiagnosticKind {
    unknownField = 1,
    unsupportedOperator,
    unsupportedCapability,
    unterminatedQuote,
    unsupportedEscape,
    missingOperand,
    missingClosingParenthesis,
    unexpectedClosingParenthesis,
    unexpectedOperator,
    invalidGrouping,
    fieldRequiresLeaf,
    emptySearchTerm,
    // Not the parser's: a valid query that a search refuses, since it would
    // match texts that hold none of its terms (NOT b, a OR NOT b).
    unsupportedNegation,
};

const char* searchQueryDiagnosticKindName(SearchQueryDiagnosticKind kind);

struct SearchQueryDiagnostic {
    SearchQueryDiagnosticKind kind = SearchQueryDiagnosticKind::invalidGrouping;
    // unknownField: the lower-cased prefix; unsupportedOperator: the operator text.
    std::string text;
    std::optional<SearchQueryField> field;  // unsupportedCapability
    SearchQuerySourceRange range;
    friend bool operator==(const SearchQueryDiagnostic&, const SearchQueryDiagnostic&) = default;

    // The sentence shown to the user; positions in it are 1-based.
    static std::optional<std::string> message(const std::optional<SearchQueryDiagnostic>& diagnostic);
};

struct SearchQueryCompileError : std::runtime_error {
    explicit SearchQueryCompileError(const std::string& message, bool incomplete = false)
        : std::runtime_error(message), incomplete(incomplete) {}
    // The text stops where more is needed (an open parenthesis or quote, a
    // dangling operator or field) rather than being wrong.
    bool incomplete = false;
};

// Why a transcript query or a Moment Watch rule cannot be evaluated
// exactly; what() is the sentence shown to the user. invalidQuery carries the
// parser's or the field check's diagnostic without its range (for the precise
// syntax message); two errors are equal by case and that diagnostic.
class MomentWatchQueryCompileError : public std::runtime_error {
public:
    enum class Kind { invalidQuery = 1, noPositiveAnchor, unsupportedNegation, emptySearchTerm };

    static MomentWatchQueryCompileError invalidQuery(SearchQueryDiagnostic diagnostic);
    static MomentWatchQueryCompileError noPositiveAnchor() { return MomentWatchQueryCompileError(Kind::noPositiveAnchor); }
    static MomentWatchQueryCompileError unsupportedNegation() {
        return MomentWatchQueryCompileError(Kind::unsupportedNegation);
    }
    static MomentWatchQueryCompileError emptySearchTerm() { return MomentWatchQueryCompileError(Kind::emptySearchTerm); }

    Kind kind() const { return m_kind; }
    // invalidQuery only; its range is always empty.
    const std::optional<SearchQueryDiagnostic>& diagnostic() const { return m_diagnostic; }

    friend bool operator==(const MomentWatchQueryCompileError& a, const MomentWatchQueryCompileError& b) {
        return a.m_kind == b.m_kind && a.m_diagnostic == b.m_diagnostic;
    }

private:
    explicit MomentWatchQueryCompileError(Kind kind, std::optional<SearchQueryDiagnostic> diagnostic = std::nullopt);
    Kind m_kind;
    std::optional<SearchQueryDiagnostic> m_diagnostic;
};

// "invalidQuery" ... "emptySearchTerm".
const char* momentWatchQueryCompileErrorKindName(MomentWatchQueryCompileError::Kind kind);

// compileTranscriptQuery, the transcript query compiler, is declared with
// the parsed query in canonical_search_query.h.

// Parses any query of the language without the transcript scope's checks
// (every field allowed, negative-only queries kept). Throws
// SearchQueryCompileError for empty text and text that does not parse.
CanonicalSearchExpression parseSearchExpression(std::string_view text);

}  // namespace tovrin

template <>
struct std::hash<tovrin::SearchQueryClauseID> {
    std::size_t operator()(const tovrin::SearchQueryClauseID& id) const noexcept {
        return std::hash<std::int64_t>{}(id.rawValue);
    }
};
