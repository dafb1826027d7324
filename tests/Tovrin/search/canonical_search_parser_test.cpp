/*
 * Pins down what the query parser returns for a text: a query with its tree, clause ids and syntax
 * tokens, or a diagnostic with a range and a message. Trees are compared as strings made by shape,
 * and valid unwraps a parse that is expected to succeed. Ranges are pairs of start and length in
 * the untrimmed text. The last tests cover blank texts, very large or deep ones, and the trimming
 * of white space.
 */
#include "Tovrin/search/search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovrin {
namespace {

using Kind = CanonicalSearchParseResult::Kind;
using D = SearchQueryDiagnosticKind;
using Role = SearchQuerySyntaxToken::Role;

// or(and(a#0,b#1),c#2): the tree with each clause's text and id.
std::string shape(const CanonicalSearchExpression& e) {
    using K = CanonicalSearchExpression::Kind;
    // A clause is a leaf and ends the recursion. Its id is printed so that the numbering is
    // checked along with the grouping.
    if (e.kind == K::clause) return e.clause.sourceText + "#" + std::to_string(e.clause.id.rawValue);
    // A kind that is neither negation nor conjunction prints as "or(", so a kind added to the enum
    // would need its own case here.
    std::string out = e.kind == K::negation ? "not(" : e.kind == K::conjunction ? "and(" : "or(";
    for (std::size_t i = 0; i < e.operands.size(); ++i) out += (i ? "," : "") + shape(e.operands[i]);
    return out + ")";
}

// Reports a failed parse but still returns, with an empty query, so the caller's own checks run
// too. It has to be EXPECT: the ASSERT macros need a function that returns void.
CanonicalSearchQuery valid(const std::string& text) {
    auto parsed = CanonicalSearchQueryParser::parse(text);
    EXPECT_EQ(parsed.kind, Kind::valid) << text << ": " << parsed.message();
    return parsed.query.value_or(CanonicalSearchQuery{});
}

TEST(CanonicalSearchParser, PrecedenceImplicitAndAndClauseNumbering) {
    // NOT binds tightest, then AND, then OR, and ids follow the written order. A run of one
    // operator becomes one node, as in or(a#0,b#1,c#2), while parentheses around b c keep their
    // own and(...) inside the outer one. Parentheses around a single term leave no trace. Operator
    // words lose their meaning inside quotes or after a field prefix.
    const struct {
        const char* text;
        const char* shape;
    } cases[] = {
        {"interview", "interview#0"},
        {"budget and 2024", "and(budget#0,2024#1)"},
        {"budget AND 2024", "and(budget#0,2024#1)"},
        {"budget 2024", "and(budget#0,2024#1)"},
        {"a b OR c", "or(and(a#0,b#1),c#2)"},
        {"a OR b c", "or(a#0,and(b#1,c#2))"},
        {"NOT a b", "and(not(a#0),b#1)"},
        {"(a OR b) c", "and(or(a#0,b#1),c#2)"},
        {"NOT NOT a", "not(not(a#0))"},
        {"a (b OR NOT c)", "and(a#0,or(b#1,not(c#2)))"},
        {"a Or b oR c", "or(a#0,b#1,c#2)"},
        {"((a))", "a#0"},
        {"a (b c) d", "and(a#0,and(b#1,c#2),d#3)"},
        {"name:or", "or#0"},
        {"\"and\" x", "and(and#0,x#1)"},
        {"fuzzy~", "fuzzy~#0"},
        {"NAME:x", "x#0"},
    };
    for (const auto& c : cases) EXPECT_EQ(shape(valid(c.text).expression), c.shape) << c.text;
}

TEST(CanonicalSearchParser, ClauseFieldsModesRangesAndSyntaxTokens) {
    const auto one = valid("interview");
    // In order: id, field, mode, source text, normalized tokens, source range. A term written
    // without a prefix has no field, which differs from naming the transcript field.
    const SearchQueryClause expected{{0}, std::nullopt, SearchQueryMatchMode::tokenPrefix, "interview", {"interview"}, {0, 9}};
    EXPECT_EQ(one.expression.clause, expected);
    EXPECT_EQ(one.syntaxTokens, (std::vector<SearchQuerySyntaxToken>{{Role::term, SearchQueryClauseID{0}, {0, 9}}}));

    const auto named = valid("name:Report");
    EXPECT_EQ(named.expression.clause.field, SearchQueryField::name);
    EXPECT_EQ(named.expression.clause.sourceText, "Report");
    EXPECT_EQ(named.expression.clause.normalizedTokens, std::vector<std::string>{"report"});
    EXPECT_EQ(named.expression.clause.sourceRange, (SearchQuerySourceRange{0, 11}));
    // The field token takes in the colon, so name: is {0, 5} and Report starts at 5. The clause
    // range above spans both, 5 + 6 = 11.
    EXPECT_EQ(named.syntaxTokens, (std::vector<SearchQuerySyntaxToken>{{Role::field, std::nullopt, {0, 5}},
                                                                        {Role::term, SearchQueryClauseID{0}, {5, 6}}}));
    // The space after the colon counts in the clause range, 12 units, but belongs to neither
    // token: the term starts at 6, not 5.
    const auto spaced = valid("name: Report");
    EXPECT_EQ(spaced.expression.clause.sourceRange, (SearchQuerySourceRange{0, 12}));
    EXPECT_EQ(spaced.syntaxTokens.at(1).sourceRange, (SearchQuerySourceRange{6, 6}));

    const auto tag = valid("tag:\"Road Trip\"");
    // A tag name stays one token, space included, where a quoted phrase is split into words. Tags
    // also match exactly when written without quotes, unlike other bare terms, which match as
    // prefixes.
    EXPECT_EQ(tag.expression.clause.mode, SearchQueryMatchMode::exactTokenOrPhrase);
    EXPECT_EQ(tag.expression.clause.normalizedTokens, std::vector<std::string>{"road trip"});
    EXPECT_EQ(valid("tag:travel").expression.clause.mode, SearchQueryMatchMode::exactTokenOrPhrase);

    // The escapes are resolved in the source text, so it holds plain quotes, and normalizing then
    // drops those quotes from the tokens.
    const auto escaped = valid("\"say \\\"hi\\\"\"");
    EXPECT_EQ(escaped.expression.clause.sourceText, "say \"hi\"");
    EXPECT_EQ(escaped.expression.clause.normalizedTokens, (std::vector<std::string>{"say", "hi"}));
    EXPECT_EQ(escaped.expression.clause.mode, SearchQueryMatchMode::exactTokenOrPhrase);
    EXPECT_EQ(valid("\"a\\\\b\"").expression.clause.sourceText, "a\\b");

    // Roles for every lexer token, term ids in token order; ranges count UTF-16.
    const auto mixed = valid("(caf\u00e9 OR \U0001F600x) NOT path:y");
    // The accented letter is two bytes but one unit, and the emoji is four bytes but two units. So
    // the emoji with its x is {9, 3} and the closing parenthesis lands on 12.
    EXPECT_EQ(mixed.syntaxTokens,
              (std::vector<SearchQuerySyntaxToken>{{Role::grouping, std::nullopt, {0, 1}},
                                                   {Role::term, SearchQueryClauseID{0}, {1, 4}},
                                                   {Role::booleanOperator, std::nullopt, {6, 2}},
                                                   {Role::term, SearchQueryClauseID{1}, {9, 3}},
                                                   {Role::grouping, std::nullopt, {12, 1}},
                                                   {Role::booleanOperator, std::nullopt, {14, 3}},
                                                   {Role::field, std::nullopt, {18, 5}},
                                                   {Role::term, SearchQueryClauseID{2}, {23, 1}}}));
    EXPECT_EQ(mixed.source, "(caf\u00e9 OR \U0001F600x) NOT path:y");
}

TEST(CanonicalSearchParser, DiagnosticsWithRangesAndMessages) {
    // The character named in a message is the start of the range plus one: {4, 1} reads "near
    // character 5". An unclosed group or quote points at its opening mark, and a missing operand
    // at the operator or field left waiting. Incomplete marks texts that more typing could finish;
    // invalid marks those it could not. The payload of an unknown field is its lower-cased name.
    const struct {
        const char* text;
        Kind kind;
        D diagnostic;
        SearchQuerySourceRange range;
        const char* message;
        const char* payload;
    } cases[] = {
        {"colour:red", Kind::invalid, D::unknownField, {0, 10}, "The colour field is not recognized.", "colour"},
        {"a COLOUR:red", Kind::invalid, D::unknownField, {2, 10}, "The colour field is not recognized.", "colour"},
        {"10:30", Kind::invalid, D::unknownField, {0, 5}, "The 10 field is not recognized.", "10"},
        {":x", Kind::invalid, D::unknownField, {0, 2}, "A field name is missing before the colon.", ""},
        {"a :", Kind::invalid, D::unknownField, {2, 1}, "A field name is missing before the colon.", ""},
        {"~fuzzy", Kind::invalid, D::unsupportedOperator, {0, 6}, "Invalid search syntax near character 1.", "~"},
        {"\"open", Kind::incomplete, D::unterminatedQuote, {0, 5},
         "Incomplete search: close the quote starting near character 1.", ""},
        {"x \"ab\\", Kind::incomplete, D::unterminatedQuote, {2, 4},
         "Incomplete search: close the quote starting near character 3.", ""},
        {"\"a\\nb\"", Kind::invalid, D::unsupportedEscape, {2, 2}, "Invalid search syntax near character 3.", ""},
        {"cats AND", Kind::incomplete, D::missingOperand, {5, 3}, "Incomplete search: add a term near character 6.", ""},
        {"cats OR", Kind::incomplete, D::missingOperand, {5, 2}, "Incomplete search: add a term near character 6.", ""},
        {"NOT", Kind::incomplete, D::missingOperand, {0, 3}, "Incomplete search: add a term near character 1.", ""},
        {"name:", Kind::incomplete, D::missingOperand, {0, 5}, "Incomplete search: add a term near character 1.", ""},
        {"(cats OR dogs", Kind::incomplete, D::missingClosingParenthesis, {0, 1},
         "Incomplete search: add a closing parenthesis near character 1.", ""},
        {"(", Kind::incomplete, D::missingClosingParenthesis, {0, 1},
         "Incomplete search: add a closing parenthesis near character 1.", ""},
        {"cats)", Kind::invalid, D::unexpectedClosingParenthesis, {4, 1}, "Invalid search syntax near character 5.", ""},
        {"()", Kind::invalid, D::unexpectedClosingParenthesis, {1, 1}, "Invalid search syntax near character 2.", ""},
        {"OR cats", Kind::invalid, D::unexpectedOperator, {0, 2}, "Invalid search syntax near character 1.", ""},
        {"a AND OR b", Kind::invalid, D::unexpectedOperator, {6, 2}, "Invalid search syntax near character 7.", ""},
        {"NOT AND a", Kind::invalid, D::unexpectedOperator, {4, 3}, "Invalid search syntax near character 5.", ""},
        {"name:(a)", Kind::invalid, D::fieldRequiresLeaf, {5, 1}, "Invalid search syntax near character 6.", ""},
        {"name: path:x", Kind::invalid, D::fieldRequiresLeaf, {6, 5}, "Invalid search syntax near character 7.", ""},
        {"!!!", Kind::invalid, D::emptySearchTerm, {0, 3}, "Invalid search syntax near character 1.", ""},
        {"\"\"", Kind::invalid, D::emptySearchTerm, {0, 2}, "Invalid search syntax near character 1.", ""},
        {"tag:\"\"", Kind::invalid, D::emptySearchTerm, {4, 2}, "Invalid search syntax near character 5.", ""},
        // The lexer reads the whole text first, so its failure wins.
        {"cats) \"open", Kind::incomplete, D::unterminatedQuote, {6, 5},
         "Incomplete search: close the quote starting near character 7.", ""},
        {"x\U0001F600 )", Kind::invalid, D::unexpectedClosingParenthesis, {4, 1}, "Invalid search syntax near character 5.", ""},
        {"\U0001F600", Kind::invalid, D::emptySearchTerm, {0, 2}, "Invalid search syntax near character 1.", ""},
    };
    for (const auto& c : cases) {
        const auto parsed = CanonicalSearchQueryParser::parse(c.text);
        EXPECT_EQ(parsed.kind, c.kind) << c.text;
        // Must stop the test when there is no diagnostic, because the next lines dereference it.
        ASSERT_TRUE(parsed.diagnostic) << c.text;
        EXPECT_EQ(parsed.diagnostic->kind, c.diagnostic) << c.text << " " << searchQueryDiagnosticKindName(parsed.diagnostic->kind);
        EXPECT_EQ(parsed.diagnostic->range, c.range) << c.text;
        EXPECT_EQ(parsed.diagnostic->text, c.payload) << c.text;
        EXPECT_EQ(parsed.message(), c.message) << c.text;
        EXPECT_FALSE(parsed.query) << c.text;
    }
    EXPECT_EQ(SearchQueryDiagnostic::message(std::nullopt), std::nullopt);
    // Built by hand, as no parse in the table gives this kind. The message names the field and
    // leaves the range out.
    EXPECT_EQ(SearchQueryDiagnostic::message(SearchQueryDiagnostic{D::unsupportedCapability, {}, SearchQueryField::path, {3, 4}}),
              "The path field is not available in this search scope.");
}

TEST(CanonicalSearchParser, EmptyTexts) {
    // Blank text is an outcome of its own, with neither a query nor a diagnostic. Unicode spaces
    // such as U+3000 and U+00A0 count as blank.
    for (const char* text : {"", "   ", "\t\n", "\u3000\u00a0"}) {
        const auto parsed = CanonicalSearchQueryParser::parse(text);
        EXPECT_EQ(parsed.kind, Kind::empty) << text;
        EXPECT_FALSE(parsed.diagnostic);
        EXPECT_FALSE(parsed.query);
    }
    // Untrimmed: ranges count the leading spaces.
    EXPECT_EQ(valid("  cats ").expression.clause.sourceRange, (SearchQuerySourceRange{2, 4}));
}

// Texts a user can paste: a query of a megabyte, nesting 10,000 deep. Each
// gets an answer (the deep ones a diagnostic), never a crash.
TEST(CanonicalSearchParser, TextsAtTheLimitsGetAnAnswer) {
    // "budget " is 7 bytes, so the loop stops at 149,797 words, or 1,048,579 bytes, just past a
    // megabyte.
    std::string words;
    while (words.size() < (1u << 20)) words += "budget ";
    const auto wide = CanonicalSearchQueryParser::parse(words);
    ASSERT_EQ(wide.kind, Kind::valid);
    // One flat AND holds all the words. A tree nested pair by pair would have two operands here
    // and be as deep as the query is long.
    EXPECT_EQ(wide.query->expression.operands.size(), words.size() / 7);
    // Each word adds 11 bytes, the 6 letters plus 5 for a separator, and the last word has no
    // separator, hence the minus 5. Two words would give 17.
    EXPECT_EQ(canonicalText(wide.query->expression).size(), words.size() / 7 * 11 - 5);

    const std::string deep = std::string(10000, '(') + "a" + std::string(10000, ')');
    const std::string negations = [] {
        std::string text;
        for (int i = 0; i < 10000; ++i) text += "NOT ";
        return text + "a";
    }();
    // The third text never closes its groups, yet it is invalid, not incomplete like a lone "(":
    // the nesting is refused before the end of the text is reached.
    for (const std::string& text : {deep, negations, std::string(10000, '(')}) {
        const auto parsed = CanonicalSearchQueryParser::parse(text);
        EXPECT_EQ(parsed.kind, Kind::invalid) << text.substr(0, 20);
        // A search for the prefix at position 0 only, so this asks whether the message starts with
        // it, wherever the refusal fell.
        EXPECT_EQ(parsed.message().rfind("Invalid search syntax near character ", 0), 0u) << parsed.message();
    }
    // An odd number of quotes: they pair off into empty phrases and the last one stays open. The
    // lexer's failure wins over the empty terms before it.
    EXPECT_EQ(CanonicalSearchQueryParser::parse(std::string((1u << 20) + 1, '"')).kind, Kind::incomplete);
}

TEST(CanonicalSearchParser, TrimmingDropsWhiteSpaceAtTheEndsOnly) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"  budget \n", "budget"},
        {"\u3000\u2028a b\u0085\t", "a b"},
        {"\xff budget \xfe", "\xff budget \xfe"},  // bytes that are no UTF-8 stay, and stop the trimming
        {" \xe2\x80", "\xe2\x80"},                   // a cut sequence at the end
        {"\u00a0", ""},
        {"", ""},
    };
    for (const auto& [text, trimmed] : cases) EXPECT_EQ(trimmedSearchText(text), trimmed) << text;
}

}  // namespace
}  // namespace tovrin
