/*
 * Turns typed search text into an expression tree and answers questions about the tree's shape.
 * The text is decoded to UTF-16, cut into tokens, and parsed by recursive descent in which OR
 * binds loosest, then AND, then NOT. Syntax errors travel as one thrown type that parse() turns
 * into a result, while the two functions at the end turn such results into compile errors. Source
 * ranges count UTF-16 units of the decoded text, not bytes. Clause ids are numbered once while
 * parsing and again for the syntax tokens, so both passes must meet the terms in source order.
 */
#include "Tovrin/search/canonical_search_expression.h"

#include "Tovrin/search/canonical_search_query.h"
#include "TovrinInteractionTypes/detail/unicode_text.h"
#include "TovrinInteractionTypes/tag_name.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace tovrin {
namespace {

using DiagnosticKind = SearchQueryDiagnosticKind;

// Neighbouring terms without an operator produce no token for it; andExpression() supplies the
// implied AND.
enum class TokenKind { field = 1, bare, quoted, andOp, orOp, notOp, leftParenthesis, rightParenthesis };

// The range covers the source as typed, the text is the content after unescaping. For "a\"b" with
// its outer quotes the range is 6 units long and the text has 3. A field's range includes its
// colon.
struct Token {
    TokenKind kind;
    SearchQuerySourceRange range;
    SearchQueryField field = SearchQueryField::transcript;  // kind field
    std::u16string text = {};                                // kind bare or quoted
};

// Incomplete is raised where the text ends too early, as in a AND or an open quote; invalid is
// raised for something wrong where it stands.
enum class FailureState { incomplete = 1, invalid };

// The one error the lexer and the parser raise.
struct Failure {
    FailureState state;
    SearchQueryDiagnostic diagnostic;
};

[[noreturn]] void failWith(FailureState state, DiagnosticKind kind, SearchQuerySourceRange range,
                           std::string text = {}) {
    throw Failure{state, SearchQueryDiagnostic{kind, std::move(text), std::nullopt, range}};
}

// Being noreturn, a call to this can end a branch of primary() without a return value and without
// falling into the next case.
[[noreturn]] void invalid(DiagnosticKind kind, SearchQuerySourceRange range, std::string text = {}) {
    failWith(FailureState::invalid, kind, range, std::move(text));
}

[[noreturn]] void incomplete(DiagnosticKind kind, SearchQuerySourceRange range) {
    failWith(FailureState::incomplete, kind, range);
}

// Converts offsets into location and length: span(3, 7) is {3, 4}.
SearchQuerySourceRange span(std::int64_t begin, std::int64_t end) { return {begin, end - begin}; }

// An iterator holds its text and position, so each thread gets its own clone of a prototype built
// once. A failure to build it throws, which parse() reports as an invalid query.
icu::BreakIterator& characterIterator() {
    static const std::unique_ptr<icu::BreakIterator> prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) throw std::runtime_error("ICU character breaks unavailable");
        return it;
    }();
    thread_local std::unique_ptr<icu::BreakIterator> iterator(prototype->clone());
    return *iterator;
}

// The text's extended grapheme clusters as [begin, end) offsets.
class Characters {
public:
    // All bounds are collected here, which frees the thread's shared iterator for the next text.
    // The text itself is only referenced and must outlive this object. An e followed by a
    // combining accent gives the single entry {0, 2}.
    explicit Characters(const icu::UnicodeString& text) : m_text(text) {
        auto& it = characterIterator();
        it.setText(text);
        for (std::int32_t at = it.first(), next = it.next(); next != icu::BreakIterator::DONE;
             at = next, next = it.next())
            m_bounds.push_back({at, next});
    }
    std::size_t size() const { return m_bounds.size(); }
    std::int32_t begin(std::size_t i) const { return m_bounds[i].first; }
    std::int32_t end(std::size_t i) const { return m_bounds[i].second; }
    // True only for a cluster of exactly one unit: a quote or parenthesis carrying a combining
    // mark is ordinary text, not syntax.
    bool is(std::size_t i, char16_t c) const { return end(i) - begin(i) == 1 && m_text.charAt(begin(i)) == c; }
    // Looks at the cluster's first code point only, which is enough for a CR LF pair, a single
    // cluster.
    bool isWhiteSpace(std::size_t i) const { return u_isUWhiteSpace(m_text.char32At(begin(i))); }
    UChar32 first(std::size_t i) const { return m_text.char32At(begin(i)); }

private:
    const icu::UnicodeString& m_text;
    std::vector<std::pair<std::int32_t, std::int32_t>> m_bounds;
};

// The offsets are UTF-16 units and must lie within the text; they are not checked here.
std::u16string slice(const icu::UnicodeString& text, std::int32_t begin, std::int32_t end) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.getBuffer()) + begin, std::size_t(end - begin));
}

std::string lowerUtf8(const std::u16string& text) { return detail::utf8FromUtf16(detail::lowercased(text)); }

// The index i counts clusters, while the token ranges count UTF-16 units. A word ends at white
// space, a parenthesis or a quote, so a"b" gives the bare term a followed by the quoted term b.
std::vector<Token> lex(const icu::UnicodeString& text) {
    std::vector<Token> tokens;
    const Characters chars(text);
    const std::size_t n = chars.size();
    std::size_t i = 0;
    while (i < n) {
        if (chars.isWhiteSpace(i)) {
            ++i;
        } else if (chars.is(i, u'(') || chars.is(i, u')')) {
            tokens.push_back({chars.is(i, u'(') ? TokenKind::leftParenthesis : TokenKind::rightParenthesis,
                              span(chars.begin(i), chars.end(i))});
            ++i;
        } else if (chars.is(i, u'"')) {
            const std::int32_t open = chars.begin(i);
            std::u16string content;
            ++i;
            bool closed = false;
            while (i < n) {
                if (chars.is(i, u'\\')) {
                    // A backslash at the very end leaves the quote open, so it is reported as an
                    // unterminated quote rather than a bad escape: the escaped character may still
                    // be typed.
                    if (i + 1 >= n) break;
                    if (!chars.is(i + 1, u'"') && !chars.is(i + 1, u'\\'))
                        invalid(DiagnosticKind::unsupportedEscape, span(chars.begin(i), chars.end(i + 1)));
                    // One unit is the whole character here, since the test above admits only a
                    // single quote or backslash.
                    content.push_back(text.charAt(chars.begin(i + 1)));
                    i += 2;
                } else if (chars.is(i, u'"')) {
                    closed = true;
                    ++i;
                    break;
                } else {
                    // White space, parentheses and words such as AND are plain text inside quotes.
                    content += slice(text, chars.begin(i), chars.end(i));
                    ++i;
                }
            }
            // The range starts at the opening quote: for foo "bar it is {4, 4}, which the message
            // shows as character 5.
            if (!closed) incomplete(DiagnosticKind::unterminatedQuote, span(open, text.length()));
            // The index is already past the closing quote, so the range takes in both quotes. An
            // empty pair still becomes a token here; leaf() decides whether it is searchable.
            tokens.push_back({TokenKind::quoted, span(open, chars.end(i - 1)), SearchQueryField::transcript,
                              std::move(content)});
        } else {
            // The branches above have taken white space, parentheses and quotes, so the loop below
            // advances at least once. The word is therefore not empty, which word.front() relies
            // on.
            const std::size_t first = i;
            while (i < n && !chars.isWhiteSpace(i) && !chars.is(i, u'(') && !chars.is(i, u')') && !chars.is(i, u'"'))
                ++i;
            const std::int32_t begin = chars.begin(first), end = chars.end(i - 1);
            const SearchQuerySourceRange whole = span(begin, end);
            const std::u16string word = slice(text, begin, end);
            // Only a leading tilde is refused; one inside a word stays part of the term.
            if (word.front() == u'~') invalid(DiagnosticKind::unsupportedOperator, whole, "~");
            // Operators are recognised in any letter case, so the word and can be searched only in
            // quotes or right after a field's colon. The root locale keeps this independent of the
            // user's language.
            icu::UnicodeString upper(reinterpret_cast<const UChar*>(word.data()), std::int32_t(word.size()));
            upper.toUpper(icu::Locale::getRoot());
            if (upper == u"AND") {
                tokens.push_back({TokenKind::andOp, whole});
            } else if (upper == u"OR") {
                tokens.push_back({TokenKind::orOp, whole});
            } else if (upper == u"NOT") {
                tokens.push_back({TokenKind::notOp, whole});
            } else if (const auto colon = word.find(u':'); colon != std::u16string::npos) {
                // The first colon splits the word: name:foo gives a field token at {0, 5} and a
                // bare term at {5, 3}, and text:a:b searches text for a:b.
                const std::string prefix = lowerUtf8(word.substr(0, colon));
                const auto field = searchQueryFieldFromRaw(prefix);
                // An unquoted word with a colon must start with a known field, so 12:30 is
                // rejected with the prefix 12 while "12:30" in quotes is a term.
                if (!field) invalid(DiagnosticKind::unknownField, whole, prefix);
                const std::int32_t afterColon = begin + std::int32_t(colon) + 1;
                tokens.push_back({TokenKind::field, span(begin, afterColon), *field});
                // With nothing after the colon only the field token is made, and the next token
                // becomes its term; this is how name:"a b" and name: foo work. A remainder that
                // spells an operator stays a term.
                if (afterColon < end)
                    tokens.push_back({TokenKind::bare, span(afterColon, end), SearchQueryField::transcript,
                                      word.substr(colon + 1)});
            } else {
                tokens.push_back({TokenKind::bare, whole, SearchQueryField::transcript, word});
            }
        }
    }
    return tokens;
}

// Nesting deeper than any typed query would overflow the stack of the
// recursive descent (and of every walk over the tree); it counts as an
// internal failure.
constexpr int kMaxNesting = 200;

// Deriving from a standard exception sends this to the second handler in parse(), apart from the
// syntax failures.
struct TooDeep : std::length_error {
    TooDeep() : std::length_error("query nested too deeply") {}
};

class Parser {
public:
    explicit Parser(const std::vector<Token>& tokens) : m_tokens(tokens) {}

    CanonicalSearchExpression query() {
        CanonicalSearchExpression expression = orExpression();
        // The descent stops before the end at a parenthesis that nothing opened: for a ) b it
        // returns the clause a, and the error points at {2, 1}.
        if (!atEnd()) {
            const Token& left = current();
            invalid(left.kind == TokenKind::rightParenthesis ? DiagnosticKind::unexpectedClosingParenthesis
                                                             : DiagnosticKind::unexpectedOperator,
                    left.range);
        }
        return expression;
    }

private:
    bool atEnd() const { return m_position >= m_tokens.size(); }
    const Token& current() const { return m_tokens[m_position]; }

    // A single operand is returned as it is, so a conjunction or disjunction built here has at
    // least two operands. A group in parentheses is not merged into its parent: (a b) c becomes a
    // conjunction of a conjunction and c.
    static CanonicalSearchExpression group(CanonicalSearchExpression::Kind kind,
                                           std::vector<CanonicalSearchExpression> operands) {
        if (operands.size() == 1) return std::move(operands.front());
        CanonicalSearchExpression node;
        node.kind = kind;
        node.operands = std::move(operands);
        return node;
    }

    // Consumes an operator that needs something after it.
    void consumeOperator() {
        // The range is kept before stepping on, because the error must point at the operator: a
        // AND fails with {2, 3}.
        const SearchQuerySourceRange at = current().range;
        ++m_position;
        if (atEnd()) incomplete(DiagnosticKind::missingOperand, at);
    }

    // Operands on the same level share one node: a OR b OR c has three operands, and a OR b c
    // holds a and the conjunction of b and c.
    CanonicalSearchExpression orExpression() {
        std::vector<CanonicalSearchExpression> operands{andExpression()};
        while (!atEnd() && current().kind == TokenKind::orOp) {
            consumeOperator();
            operands.push_back(andExpression());
        }
        return group(CanonicalSearchExpression::Kind::disjunction, std::move(operands));
    }

    CanonicalSearchExpression andExpression() {
        std::vector<CanonicalSearchExpression> operands{unary()};
        while (!atEnd()) {
            const TokenKind kind = current().kind;
            // Any other token starts a further operand, with or without AND before it, so a NOT b
            // means a AND NOT b. A closing parenthesis is left for the caller that opened the
            // group.
            if (kind == TokenKind::orOp || kind == TokenKind::rightParenthesis) break;
            if (kind == TokenKind::andOp) consumeOperator();
            operands.push_back(unary());
        }
        return group(CanonicalSearchExpression::Kind::conjunction, std::move(operands));
    }

    // Counts the levels open at the moment, not all groups: (a) (b) never goes above 1. If the
    // constructor throws, the destructor does not run and the count stays raised, which is
    // harmless because the whole parse is abandoned.
    struct Nesting {
        explicit Nesting(int& depth) : m_depth(depth) {
            if (++m_depth > kMaxNesting) throw TooDeep();
        }
        ~Nesting() { --m_depth; }
        int& m_depth;
    };

    // NOT takes just the next operand: NOT a b is the conjunction of NOT a and b. Repeated NOTs
    // nest, each costing one level of depth.
    CanonicalSearchExpression unary() {
        if (!atEnd() && current().kind == TokenKind::notOp) {
            const Nesting nested(m_depth);
            consumeOperator();
            CanonicalSearchExpression node;
            node.kind = CanonicalSearchExpression::Kind::negation;
            node.operands.push_back(unary());
            return node;
        }
        return primary();
    }

    CanonicalSearchExpression primary() {
        if (atEnd()) {
            // A text can have no tokens without being blank, for instance a space carrying a
            // combining mark, whose cluster counts as white space. The position is then 0.
            const std::int64_t end = m_tokens.empty() ? 0 : m_tokens.back().range.end();
            incomplete(DiagnosticKind::missingOperand, {end, 0});
        }
        const Token& token = current();
        switch (token.kind) {
        case TokenKind::bare:
        case TokenKind::quoted: ++m_position; return leaf(std::nullopt, token, token.range);
        case TokenKind::field: {
            ++m_position;
            if (atEnd()) incomplete(DiagnosticKind::missingOperand, token.range);
            const Token& term = current();
            // A field applies to one term only, so name:(a b) is invalid and the error points at
            // the parenthesis.
            if (term.kind != TokenKind::bare && term.kind != TokenKind::quoted)
                invalid(DiagnosticKind::fieldRequiresLeaf, term.range);
            ++m_position;
            // The clause's range runs from the field to the end of the term, any gap included:
            // name: foo gives {0, 9}.
            return leaf(token.field, term, span(token.range.location, term.range.end()));
        }
        case TokenKind::leftParenthesis: {
            const Nesting nested(m_depth);
            ++m_position;
            if (atEnd()) incomplete(DiagnosticKind::missingClosingParenthesis, token.range);
            CanonicalSearchExpression inner = orExpression();
            // Both errors for a missing parenthesis point at the opening one, which token still
            // refers to; for (a OR b that is {0, 1}.
            if (atEnd()) incomplete(DiagnosticKind::missingClosingParenthesis, token.range);
            if (current().kind != TokenKind::rightParenthesis) invalid(DiagnosticKind::invalidGrouping, current().range);
            ++m_position;
            // Parentheses leave no node behind: (a) returns the clause a itself.
            return inner;
        }
        case TokenKind::rightParenthesis: invalid(DiagnosticKind::unexpectedClosingParenthesis, token.range);
        case TokenKind::andOp:
        case TokenKind::orOp: invalid(DiagnosticKind::unexpectedOperator, token.range);
        case TokenKind::notOp: return unary();
        }
        invalid(DiagnosticKind::invalidGrouping, token.range);
    }

    // Builds the clause for one term. The range passed in may include the field, whereas the
    // errors below point at the term alone.
    CanonicalSearchExpression leaf(std::optional<SearchQueryField> field, const Token& term,
                                   SearchQuerySourceRange range) {
        CanonicalSearchExpression node;
        SearchQueryClause& clause = node.clause;
        clause.field = field;
        clause.sourceText = detail::utf8FromUtf16(term.text);
        if (field == SearchQueryField::tag) {
            // A tag is normalised as one whole name, spaces included, and its key is the clause's
            // only token; other terms are split into words.
            auto name = TovrinTagName::normalized(clause.sourceText);
            if (!name) invalid(DiagnosticKind::emptySearchTerm, term.range);
            clause.normalizedTokens.push_back(std::move(name->key));
        } else {
            for (auto& token : SearchTextNormalizer::tokens(std::u16string_view(term.text)))
                clause.normalizedTokens.push_back(std::move(token.normalized));
            // Together with the tag check above this guarantees that a parsed clause has at least
            // one token.
            if (clause.normalizedTokens.empty()) invalid(DiagnosticKind::emptySearchTerm, term.range);
        }
        // A bare foo matches as a prefix and a quoted one exactly. A tag is matched exactly
        // whether quoted or not, so tag:wo does not ask for tags that begin with wo.
        clause.mode = term.kind == TokenKind::quoted || field == SearchQueryField::tag
                          ? SearchQueryMatchMode::exactTokenOrPhrase
                          : SearchQueryMatchMode::tokenPrefix;
        clause.sourceRange = range;
        // Ids count from 0 in source order; syntaxTokens() repeats this count to link a term to
        // its clause.
        clause.id = {m_nextID++};
        return node;
    }

    const std::vector<Token>& m_tokens;
    std::size_t m_position = 0;
    std::int64_t m_nextID = 0;
    int m_depth = 0;
};

// Meant for tokens that have parsed, where each bare or quoted token became exactly one clause.
// For name:a OR "b" the roles are field, term 0, operator, term 1.
std::vector<SearchQuerySyntaxToken> syntaxTokens(const std::vector<Token>& tokens) {
    using Role = SearchQuerySyntaxToken::Role;
    std::vector<SearchQuerySyntaxToken> out;
    out.reserve(tokens.size());
    std::int64_t nextTerm = 0;
    for (const Token& token : tokens) {
        switch (token.kind) {
        case TokenKind::field: out.push_back({Role::field, std::nullopt, token.range}); break;
        case TokenKind::bare:
        case TokenKind::quoted: out.push_back({Role::term, SearchQueryClauseID{nextTerm++}, token.range}); break;
        case TokenKind::andOp:
        case TokenKind::orOp:
        case TokenKind::notOp: out.push_back({Role::booleanOperator, std::nullopt, token.range}); break;
        case TokenKind::leftParenthesis:
        case TokenKind::rightParenthesis: out.push_back({Role::grouping, std::nullopt, token.range}); break;
        }
    }
    return out;
}

// Steps by code point, so a character stored as a surrogate pair is tested whole. An empty text is
// blank.
bool isBlank(const icu::UnicodeString& text) {
    for (std::int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        if (!u_isUWhiteSpace(c)) return false;
        i += U16_LENGTH(c);
    }
    return true;
}

// The order follows MomentWatchQueryCompileError::Kind, whose value less one is the index.
// SearchQueryDiagnostic::message() also takes the third entry by position, so reordering breaks
// both.
const char* kCompileErrorMessages[] = {
    "The Moment Watch rule has invalid or unsupported search syntax.",
    "A Moment Watch rule needs at least one positive search term.",
    "This NOT arrangement cannot be evaluated exactly. Use A AND NOT B.",
    "A Moment Watch rule contains an empty or non-searchable term.",
};

// Indexed by the field's enum value less one, so the order must follow the enum. These are also
// the words typed before a colon.
constexpr const char* kFieldRaw[] = {"name", "transcript", "text", "path", "tag"};

}  // namespace

const char* searchQueryFieldRaw(SearchQueryField field) {
    const int index = int(field) - 1;
    // A value outside the enum falls back to transcript instead of reading past the table.
    return index >= 0 && index < 5 ? kFieldRaw[index] : "transcript";
}

// The comparison is case-sensitive; NAME:x works because the lexer lowercases the prefix first.
std::optional<SearchQueryField> searchQueryFieldFromRaw(std::string_view raw) {
    for (SearchQueryField field : kSearchQueryFields)
        if (raw == searchQueryFieldRaw(field)) return field;
    return std::nullopt;
}

// Sorts by the raw name, not the enum value: name, path, tag, text, transcript.
bool SearchQueryFieldRawOrder::operator()(SearchQueryField a, SearchQueryField b) const {
    return std::strcmp(searchQueryFieldRaw(a), searchQueryFieldRaw(b)) < 0;
}

const char* searchQueryDiagnosticKindName(SearchQueryDiagnosticKind kind) {
    switch (kind) {
    case DiagnosticKind::unknownField: return "unknownField";
    case DiagnosticKind::unsupportedOperator: return "unsupportedOperator";
    case DiagnosticKind::unsupportedCapability: return "unsupportedCapability";
    case DiagnosticKind::unterminatedQuote: return "unterminatedQuote";
    case DiagnosticKind::unsupportedEscape: return "unsupportedEscape";
    case DiagnosticKind::missingOperand: return "missingOperand";
    case DiagnosticKind::missingClosingParenthesis: return "missingClosingParenthesis";
    case DiagnosticKind::unexpectedClosingParenthesis: return "unexpectedClosingParenthesis";
    case DiagnosticKind::unexpectedOperator: return "unexpectedOperator";
    case DiagnosticKind::invalidGrouping: return "invalidGrouping";
    case DiagnosticKind::fieldRequiresLeaf: return "fieldRequiresLeaf";
    case DiagnosticKind::emptySearchTerm: return "emptySearchTerm";
    case DiagnosticKind::unsupportedNegation: return "unsupportedNegation";
    }
    return "invalidGrouping";
}

std::optional<std::string> SearchQueryDiagnostic::message(const std::optional<SearchQueryDiagnostic>& diagnostic) {
    if (!diagnostic) return std::nullopt;
    // Locations start at 0, the number shown to the user at 1.
    const std::string n = std::to_string(diagnostic->range.location + 1);
    switch (diagnostic->kind) {
    case DiagnosticKind::unknownField:
        // ":x" carries an empty prefix: there is no name to quote back.
        if (diagnostic->text.empty()) return "A field name is missing before the colon.";
        return "The " + diagnostic->text + " field is not recognized.";
    case DiagnosticKind::unsupportedCapability:
        return std::string("The ") + searchQueryFieldRaw(diagnostic->field.value_or(SearchQueryField::transcript)) +
               " field is not available in this search scope.";
    case DiagnosticKind::unterminatedQuote: return "Incomplete search: close the quote starting near character " + n + ".";
    case DiagnosticKind::missingOperand: return "Incomplete search: add a term near character " + n + ".";
    case DiagnosticKind::missingClosingParenthesis:
        return "Incomplete search: add a closing parenthesis near character " + n + ".";
    case DiagnosticKind::unsupportedNegation: return kCompileErrorMessages[2];
    default: return "Invalid search syntax near character " + n + ".";
    }
}

CanonicalSearchParseResult CanonicalSearchQueryParser::parse(std::string_view text) {
    using Kind = CanonicalSearchParseResult::Kind;
    CanonicalSearchParseResult result;
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size())));
    // Blank text is answered before the lexer and parser run, which would otherwise report a
    // missing operand for it.
    if (isBlank(source)) return result;
    try {
        const std::vector<Token> tokens = lex(source);
        // The result becomes valid only after both the lexer and the parser have succeeded, so a
        // failure never leaves a query in it.
        CanonicalSearchExpression expression = Parser(tokens).query();
        result.kind = Kind::valid;
        result.query = CanonicalSearchQuery{std::string(text), std::move(expression), syntaxTokens(tokens)};
    } catch (const Failure& failure) {
        result.kind = failure.state == FailureState::incomplete ? Kind::incomplete : Kind::invalid;
        result.diagnostic = failure.diagnostic;
    } catch (const std::exception&) {
        // Other exceptions, such as too deep nesting, end here as an invalid result with an empty
        // range at the text's end instead of reaching the caller.
        result.kind = Kind::invalid;
        result.diagnostic = SearchQueryDiagnostic{DiagnosticKind::invalidGrouping, {}, std::nullopt,
                                                  {source.length(), 0}};
    }
    return result;
}

std::string_view trimmedSearchText(std::string_view text) {
    return detail::trimmedUtf8(text, [](int32_t c) { return c >= 0 && u_isUWhiteSpace(c); });
}

bool SearchQueryClause::isFileScoped() const {
    // A clause without a field is not file-scoped, since an absent field equals none of these.
    return field == SearchQueryField::name || field == SearchQueryField::path || field == SearchQueryField::tag;
}

std::vector<std::string> CanonicalSearchExpression::tagNameKeys() const {
    std::vector<std::string> keys;
    for (const auto& clause : clauses(*this)) {
        if (clause.field != SearchQueryField::tag) continue;
        auto name = TovrinTagName::normalized(clause.sourceText);
        // Keys are compared after normalising, so two spellings of one tag give a single entry,
        // placed where the first one stood.
        if (name && std::find(keys.begin(), keys.end(), name->key) == keys.end()) keys.push_back(std::move(name->key));
    }
    return keys;
}

bool CanonicalSearchExpression::containsTagClause() const { return containsField(*this, SearchQueryField::tag); }

// Tells whether every match must satisfy some clause that is not negated. One such operand is
// enough in a conjunction, while a disjunction needs one in each branch: a AND NOT b passes, a OR
// NOT b does not. Negations are not looked into, so NOT NOT a fails too.
bool CanonicalSearchExpression::hasPositiveAnchor() const {
    auto anchored = [](const CanonicalSearchExpression& e) { return e.hasPositiveAnchor(); };
    switch (kind) {
    case Kind::clause: return true;
    case Kind::negation: return false;
    case Kind::conjunction: return std::any_of(operands.begin(), operands.end(), anchored);
    case Kind::disjunction: return std::all_of(operands.begin(), operands.end(), anchored);
    }
    return false;
}

// Evaluates the tree with every clause taken as false: NOT a and a OR NOT b hold, a AND NOT b does
// not. A negation must have its one operand, as unary() builds it.
bool CanonicalSearchExpression::holdsForEmptyFile() const {
    auto holds = [](const CanonicalSearchExpression& e) { return e.holdsForEmptyFile(); };
    switch (kind) {
    case Kind::clause: return false;
    case Kind::negation: return !operands.front().holdsForEmptyFile();
    case Kind::conjunction: return std::all_of(operands.begin(), operands.end(), holds);
    case Kind::disjunction: return std::any_of(operands.begin(), operands.end(), holds);
    }
    return false;
}

MomentWatchQueryCompileError::MomentWatchQueryCompileError(Kind kind, std::optional<SearchQueryDiagnostic> diagnostic)
    : std::runtime_error(kCompileErrorMessages[std::clamp(int(kind), 1, 4) - 1]),
      m_kind(kind),
      m_diagnostic(std::move(diagnostic)) {}

MomentWatchQueryCompileError MomentWatchQueryCompileError::invalidQuery(SearchQueryDiagnostic diagnostic) {
    // The position in the typed text is dropped; the kind, text and field stay with the error.
    diagnostic.range = {};
    return MomentWatchQueryCompileError(Kind::invalidQuery, std::move(diagnostic));
}

const char* momentWatchQueryCompileErrorKindName(MomentWatchQueryCompileError::Kind kind) {
    switch (kind) {
    case MomentWatchQueryCompileError::Kind::invalidQuery: return "invalidQuery";
    case MomentWatchQueryCompileError::Kind::noPositiveAnchor: return "noPositiveAnchor";
    case MomentWatchQueryCompileError::Kind::unsupportedNegation: return "unsupportedNegation";
    case MomentWatchQueryCompileError::Kind::emptySearchTerm: return "emptySearchTerm";
    }
    return "invalidQuery";
}

CanonicalSearchExpression parseSearchExpression(std::string_view text) {
    CanonicalSearchParseResult parsed = CanonicalSearchQueryParser::parse(text);
    using Kind = CanonicalSearchParseResult::Kind;
    if (parsed.kind == Kind::empty) throw SearchQueryCompileError("The search is empty.");
    // The flag lets a caller tell text that is merely unfinished from text that is wrong.
    if (parsed.kind != Kind::valid) throw SearchQueryCompileError(parsed.message(), parsed.kind == Kind::incomplete);
    return std::move(parsed.query->expression);
}

CanonicalSearchQuery compileTranscriptQuery(std::string_view text) {
    CanonicalSearchParseResult parsed = CanonicalSearchQueryParser::parse(text);
    using Kind = CanonicalSearchParseResult::Kind;
    if (parsed.kind == Kind::empty) throw MomentWatchQueryCompileError::noPositiveAnchor();
    // Both handlers in parse() set a diagnostic, so it is present for each kind that gets here.
    // Unfinished text counts as an invalid query as well.
    if (parsed.kind != Kind::valid) throw MomentWatchQueryCompileError::invalidQuery(*parsed.diagnostic);
    const auto& supported = CanonicalSearchCapabilities::transcriptQuery().supportedFields;
    // Checked before the anchor, so a query that fails both tests is reported for its unsupported
    // field.
    if (auto diagnostic = unsupportedCapabilityDiagnostic(parsed.query->expression, supported))
        throw MomentWatchQueryCompileError::invalidQuery(std::move(*diagnostic));
    // NOT a and a OR NOT b are refused here, while a AND NOT b passes.
    if (!parsed.query->expression.hasPositiveAnchor()) throw MomentWatchQueryCompileError::unsupportedNegation();
    return std::move(*parsed.query);
}

}  // namespace tovrin
