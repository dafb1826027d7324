#pragma once
// A parsed query with its outcome, what each search box offers, evaluation
// over an item's field texts, the evidence of a match for highlighting, and
// the expression written back as query text.
//
//   auto parsed = CanonicalSearchQueryParser::parse("budget NOT draft");
//   if (parsed.kind == CanonicalSearchParseResult::Kind::valid)
//       bool hit = matchesTexts(parsed.query->expression, caps.defaultFields, {{SearchQueryField::transcript, text}});

#include "Tovrin/search/canonical_search_expression.h"

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

struct CanonicalSearchQuery {
    std::string source;  // as typed, untrimmed; every range points into it
    CanonicalSearchExpression expression;
    std::vector<SearchQuerySyntaxToken> syntaxTokens;  // in text order
    friend bool operator==(const CanonicalSearchQuery&, const CanonicalSearchQuery&) = default;
};

struct CanonicalSearchParseResult {
    enum class Kind { empty = 1, incomplete, invalid, valid };
    Kind kind = Kind::empty;
    std::optional<CanonicalSearchQuery> query;        // kind valid
    std::optional<SearchQueryDiagnostic> diagnostic;  // kind incomplete or invalid
    // The diagnostic's user message; empty otherwise.
    std::string message() const { return SearchQueryDiagnostic::message(diagnostic).value_or(""); }
};

struct CanonicalSearchQueryParser {
    // Never fails: white space only is empty; the first problem met (the
    // lexer's before the parser's, left to right) is the one diagnostic.
    static CanonicalSearchParseResult parse(std::string_view text);
};

// Parses a transcript query (fields name, path, transcript and tag, default
// transcript) and returns it as the parser made it. Throws
// MomentWatchQueryCompileError: invalidQuery with the parser's diagnostic, or
// unsupportedCapability for a text clause; noPositiveAnchor for blank text;
// unsupportedNegation when no term that is present anchors every match. Pure;
// any thread.
CanonicalSearchQuery compileTranscriptQuery(std::string_view text);

// The text without White_Space characters (newlines included) at either
// end; everything else, bytes that are no UTF-8 included, kept as it is.
std::string_view trimmedSearchText(std::string_view text);

struct CanonicalSearchCapabilities {
    std::set<SearchQueryField> defaultFields;
    std::set<SearchQueryField> supportedFields;
    friend bool operator==(const CanonicalSearchCapabilities&, const CanonicalSearchCapabilities&) = default;

    static const CanonicalSearchCapabilities& transcriptText();
    static const CanonicalSearchCapabilities& folderItems();
    static const CanonicalSearchCapabilities& fileNames();
    static const CanonicalSearchCapabilities& documentText();
    static const CanonicalSearchCapabilities& transcriptCorpus();
    static const CanonicalSearchCapabilities& transcriptsAndTags();
    // What a transcript query (a Moment Watch rule with tags, a typed search)
    // may use: the same constant as transcriptsAndTags.
    static const CanonicalSearchCapabilities& transcriptQuery() { return transcriptsAndTags(); }
    // By value name ("transcriptText" ...); nothing for another name.
    static const CanonicalSearchCapabilities* named(std::string_view name);
};

using SearchFieldTexts = std::map<SearchQueryField, std::string>;
// A field's text where the caller holds it, for a test run on many items:
// nothing copied. A field given twice counts once, with its first text.
struct SearchFieldTextView {
    SearchQueryField field = SearchQueryField::transcript;
    std::string_view text;
};
using SearchFieldTextViews = std::span<const SearchFieldTextView>;
using CanonicalSearchPreparedFields = std::map<SearchQueryField, CanonicalSearchPreparedDocument>;

struct CanonicalSearchEvidence {
    enum class Kind { prefix = 1, exactToken, exactPhrase };
    SearchQueryClauseID clauseID;
    SearchQueryField field = SearchQueryField::transcript;
    Kind kind = Kind::prefix;
    std::vector<SearchQuerySourceRange> sourceRanges;  // in the field's text
    friend bool operator==(const CanonicalSearchEvidence&, const CanonicalSearchEvidence&) = default;

    // Clause id, then field raw value, then the first range's location.
    static void sortInDisplayOrder(std::vector<CanonicalSearchEvidence>& evidence);
};

const char* canonicalSearchEvidenceKindName(CanonicalSearchEvidence::Kind kind);

// Every leaf clause in text order, negated ones included.
std::vector<SearchQueryClause> clauses(const CanonicalSearchExpression& expression);
// The leaf clauses under an even number of negations, in text order.
std::vector<SearchQueryClause> positiveClauses(const CanonicalSearchExpression& expression, bool negated = false);
// Some clause, negated or not, names exactly this field.
bool containsField(const CanonicalSearchExpression& expression, SearchQueryField field);

// The first clause naming a field outside the set, as an unsupportedCapability diagnostic.
std::optional<SearchQueryDiagnostic> unsupportedCapabilityDiagnostic(const CanonicalSearchExpression& expression,
                                                                     const std::set<SearchQueryField>& supportedFields);

// AND stops at the first false member, OR at the first true one.
bool matchesTexts(const CanonicalSearchExpression& expression, const std::set<SearchQueryField>& defaultFields,
                  const SearchFieldTexts& texts);
bool matchesTexts(const CanonicalSearchExpression& expression, const std::set<SearchQueryField>& defaultFields,
                  SearchFieldTextViews texts);
bool matchesPrepared(const CanonicalSearchExpression& expression, const std::set<SearchQueryField>& defaultFields,
                     const CanonicalSearchPreparedFields& documents);

// The evidence of a match (possibly empty, for a purely negative match), or
// nothing when the item does not match. Every OR member is evaluated.
std::optional<std::vector<CanonicalSearchEvidence>> evidence(const CanonicalSearchExpression& expression,
                                                             const SearchFieldTexts& texts,
                                                             const std::set<SearchQueryField>& defaultFields);
std::optional<std::vector<CanonicalSearchEvidence>> evidence(const CanonicalSearchExpression& expression,
                                                             SearchFieldTextViews texts,
                                                             const std::set<SearchQueryField>& defaultFields);
// Empty for an unsupported field or no match; otherwise in display order.
std::vector<CanonicalSearchEvidence> sortedEvidence(const CanonicalSearchExpression& expression,
                                                    const SearchFieldTexts& texts,
                                                    const CanonicalSearchCapabilities& capabilities);

// The expression as query text: explicit upper-case operators, quoted phrases
// and tag clauses, parentheses only where precedence needs them.
std::string canonicalText(const CanonicalSearchExpression& expression);

}  // namespace tovrin
