/*
 * Evaluates a query tree against a file's field texts and turns such a tree back into query text.
 * Two recursive walks share the token tests: evaluate answers yes or no and takes tokens from any
 * callable that maps a field to its token list or null, while evidenceOf also gathers the matched
 * ranges. Raw texts reach both through FieldTokens; matchesPrepared hands evaluate token lists
 * that already exist. The matching walks do not reject fields outside a capability set, so a
 * caller who needs that runs unsupportedCapabilityDiagnostic first, as sortedEvidence does.
 * Rendering goes from tree to text and calls the parser to check quoted tag names.
 */
#include "Tovrin/search/canonical_search_query.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace tovrin {
namespace {

using Kind = CanonicalSearchExpression::Kind;
using F = SearchQueryField;
using Tokens = std::vector<SearchTextToken>;

// Depth first, left to right. negated says whether an odd number of NOTs stands above e: in NOT (a
// AND NOT b), a is negated and b is positive again, so positiveOnly yields just b.
void collectClauses(const CanonicalSearchExpression& e, bool positiveOnly, bool negated,
                    std::vector<SearchQueryClause>& out) {
    if (e.kind == Kind::clause) {
        if (!positiveOnly || !negated) out.push_back(e.clause);
        return;
    }
    const bool inner = e.kind == Kind::negation ? !negated : negated;
    for (const auto& operand : e.operands) collectClauses(operand, positiveOnly, inner, out);
}

// Compares bytes. The size test has to come first, because std::equal reads prefix.size() bytes of
// text unchecked. An empty prefix fits any text.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin());
}

// The leftmost run of text tokens equal to the clause's tokens, by its first index.
std::optional<std::size_t> exactRun(const SearchQueryClause& clause, const Tokens& tokens) {
    const auto& query = clause.normalizedTokens;
    // Without the empty test, a clause with no tokens would count as a run at index 0, even in an
    // empty text.
    if (query.empty() || query.size() > tokens.size()) return std::nullopt;
    // Adding on the left avoids an unsigned subtraction that could wrap. For the query {new, york,
    // city} in {new, york, new, york, city}, i = 0 fails at k = 2 and i = 2 is returned.
    for (std::size_t i = 0; i + query.size() <= tokens.size(); ++i) {
        bool equal = true;
        for (std::size_t k = 0; k < query.size() && equal; ++k) equal = tokens[i + k].normalized == query[k];
        if (equal) return i;
    }
    return std::nullopt;
}

// The pointer leads into tokens, so it holds only while that list is alive and unchanged.
const SearchTextToken* firstPrefixed(const std::string& queryToken, const Tokens& tokens) {
    for (const auto& token : tokens)
        if (startsWith(token.normalized, queryToken)) return &token;
    return nullptr;
}

// Has to agree with clauseEvidence, or a file could match and show nothing. In prefix mode each
// query token is looked up on its own: order and adjacency don't count, and one text token can
// serve several query tokens, as "road" does for "ro road".
bool clauseMatchesTokens(const SearchQueryClause& clause, const Tokens& tokens) {
    if (clause.mode == SearchQueryMatchMode::exactTokenOrPhrase) return exactRun(clause, tokens).has_value();
    // all_of is true for an empty range, so a clause without tokens would otherwise match any
    // text.
    if (clause.normalizedTokens.empty()) return false;
    return std::all_of(clause.normalizedTokens.begin(), clause.normalizedTokens.end(),
                       [&](const std::string& q) { return firstPrefixed(q, tokens) != nullptr; });
}

// The same test as clauseMatchesTokens, but it keeps the ranges. In prefix mode they follow the
// query's order, not the text's, and may repeat: "trip ro" on "road trip" gives the range of
// "trip", then that of "road".
std::optional<CanonicalSearchEvidence> clauseEvidence(const SearchQueryClause& clause, SearchQueryField field,
                                                      const Tokens& tokens) {
    CanonicalSearchEvidence found{clause.id, field, CanonicalSearchEvidence::Kind::prefix, {}};
    if (clause.mode == SearchQueryMatchMode::exactTokenOrPhrase) {
        const auto run = exactRun(clause, tokens);
        if (!run) return std::nullopt;
        found.kind = clause.normalizedTokens.size() == 1 ? CanonicalSearchEvidence::Kind::exactToken
                                                         : CanonicalSearchEvidence::Kind::exactPhrase;
        for (std::size_t k = 0; k < clause.normalizedTokens.size(); ++k)
            found.sourceRanges.push_back(tokens[*run + k].sourceRange);
        return found;
    }
    if (clause.normalizedTokens.empty()) return std::nullopt;
    for (const auto& q : clause.normalizedTokens) {
        const SearchTextToken* token = firstPrefixed(q, tokens);
        if (!token) return std::nullopt;
        found.sourceRanges.push_back(token->sourceRange);
    }
    return found;
}

// Boolean evaluation over any source of a field's tokens.
template <class TokensOf>
bool evaluate(const CanonicalSearchExpression& e, const std::set<F>& defaultFields, TokensOf& tokensOf) {
    switch (e.kind) {
    case Kind::clause: {
        // One field has to satisfy the whole clause. With name and transcript as defaults, a
        // clause of two tokens fails when one token is found only in the name and the other only
        // in the transcript.
        auto inField = [&](F field) {
            const Tokens* tokens = tokensOf(field);
            // A field without tokens counts as no match rather than an error, so a NOT around such
            // a clause holds.
            return tokens && clauseMatchesTokens(e.clause, *tokens);
        };
        if (e.clause.field) return inField(*e.clause.field);
        return std::any_of(defaultFields.begin(), defaultFields.end(), inField);
    }
    // front() needs the operand to exist; a negation node with an empty operand list must not
    // reach this point.
    case Kind::negation: return !evaluate(e.operands.front(), defaultFields, tokensOf);
    case Kind::conjunction:
        // all_of and any_of stop at the first operand that decides the result, so a field that
        // only later operands use may never be tokenised.
        return std::all_of(e.operands.begin(), e.operands.end(),
                           [&](const auto& o) { return evaluate(o, defaultFields, tokensOf); });
    case Kind::disjunction:
        return std::any_of(e.operands.begin(), e.operands.end(),
                           [&](const auto& o) { return evaluate(o, defaultFields, tokensOf); });
    }
    return false;
}

// A std::set of fields iterates in enum order, which differs from raw order: name, transcript,
// path becomes name, path, transcript.
std::vector<F> inRawOrder(std::vector<F> fields) {
    std::sort(fields.begin(), fields.end(), SearchQueryFieldRawOrder{});
    return fields;
}

using EvidenceList = std::vector<CanonicalSearchEvidence>;

// Each field's text is tokenised once per evaluation, when a clause first needs it.
class FieldTokens {
public:
    explicit FieldTokens(SearchFieldTextViews texts) : m_texts(texts) {}
    // Returns null for a field that has no text here. If a field is listed twice, its first text
    // is used.
    const Tokens* operator()(F field) {
        for (std::size_t i = 0; i < m_texts.size(); ++i) {
            if (m_texts[i].field != field) continue;
            // Sized once, to the full count. Callers hold pointers to lists inside this vector,
            // and a later resize could move them.
            if (m_tokens.empty()) m_tokens.resize(m_texts.size());
            // An unset entry means not tokenised yet. A text that gives no tokens still sets the
            // entry, so it isn't processed again.
            if (!m_tokens[i]) m_tokens[i] = SearchTextNormalizer::tokens(m_texts[i].text);
            return &*m_tokens[i];
        }
        return nullptr;
    }

private:
    SearchFieldTextViews m_texts;
    std::vector<std::optional<Tokens>> m_tokens;  // by the texts' index
};

// The views of a map's texts, in its order.
std::vector<SearchFieldTextView> viewsOf(const SearchFieldTexts& texts) {
    std::vector<SearchFieldTextView> views;
    views.reserve(texts.size());
    for (const auto& [field, text] : texts) views.push_back({field, text});
    return views;
}

// No value means the expression doesn't hold; an empty list means it holds with nothing to point
// at, as NOT does. Both walks must reach the same verdict, but this one doesn't stop at the first
// matching default field or OR operand, since each of them adds evidence.
std::optional<EvidenceList> evidenceOf(const CanonicalSearchExpression& e, FieldTokens& texts,
                                       const std::set<F>& defaultFields) {
    switch (e.kind) {
    case Kind::clause: {
        const std::vector<F> candidates =
            e.clause.field ? std::vector<F>{*e.clause.field}
                           : inRawOrder(std::vector<F>(defaultFields.begin(), defaultFields.end()));
        EvidenceList found;
        for (F field : candidates) {
            const Tokens* tokens = texts(field);
            if (!tokens) continue;
            if (auto one = clauseEvidence(e.clause, field, *tokens)) found.push_back(std::move(*one));
        }
        // Returning the empty list here would report a match.
        if (found.empty()) return std::nullopt;
        return found;
    }
    case Kind::negation:
        // The operand's evidence is dropped. NOT NOT a, with a present, therefore holds with an
        // empty list: the inner NOT gives no value, the outer one an empty list.
        if (evidenceOf(e.operands.front(), texts, defaultFields)) return std::nullopt;
        return EvidenceList{};
    case Kind::conjunction: {
        EvidenceList all;
        for (const auto& operand : e.operands) {
            auto member = evidenceOf(operand, texts, defaultFields);
            if (!member) return std::nullopt;
            all.insert(all.end(), member->begin(), member->end());
        }
        return all;
    }
    case Kind::disjunction: {
        EvidenceList all;
        // Kept apart from the list, which can stay empty although an operand holds: for NOT x OR y
        // in a text with neither, the first operand holds and adds nothing.
        bool matched = false;
        for (const auto& operand : e.operands) {
            if (auto member = evidenceOf(operand, texts, defaultFields)) {
                matched = true;
                all.insert(all.end(), member->begin(), member->end());
            }
        }
        if (!matched) return std::nullopt;
        return all;
    }
    }
    return std::nullopt;
}

// A higher number binds tighter. render compares these numbers to decide on parentheses.
int precedence(Kind kind) {
    switch (kind) {
    case Kind::disjunction: return 1;
    case Kind::conjunction: return 2;
    case Kind::negation: return 3;
    case Kind::clause: return 4;
    }
    return 4;
}

// The text in quotes. The lexer reads user-perceived characters, so only a
// quote or backslash that is a character of its own is escaped: one carrying
// a mark was never punctuation, and a backslash before it would be none either.
std::string quoted(const std::string& text) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without a break iterator the text is quoted as it stands, with no escapes.
    if (U_FAILURE(status)) return '"' + text + '"';
    characters->setText(unicode);
    std::string out = "\"";
    // start and end are UTF-16 offsets of neighbouring character boundaries. For empty text next()
    // is DONE at once and the result is just the two quotes.
    for (std::int32_t start = characters->first(), end = characters->next(); end != icu::BreakIterator::DONE;
         start = end, end = characters->next()) {
        // A length of one unit means the quote or backslash carries no mark. So a"b gets a
        // backslash before its quote, while a quote with a combining mark spans two or more units
        // and is copied unchanged.
        if (end - start == 1 && (unicode[start] == u'"' || unicode[start] == u'\\')) out += '\\';
        unicode.tempSubStringBetween(start, end).toUTF8String(out);
    }
    return out + '"';
}

// Whether the text of one clause parses back to a clause of this source text.
bool readsBack(const std::string& text, const std::string& sourceText) {
    const auto parsed = CanonicalSearchQueryParser::parse(text);
    return parsed.query && parsed.query->expression.kind == Kind::clause &&
           parsed.query->expression.clause.sourceText == sourceText;
}

// The grapheme cluster break class of the first or last code point.
int clusterBreak(const std::string& text, bool last) {
    if (text.empty()) return U_GCB_OTHER;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = std::int32_t(text.size());
    std::int32_t at = last ? length : 0;
    UChar32 c = 0;
    // U8_PREV steps back from the end to the start of the last code point, and U8_NEXT reads
    // forward from the start. Both set c negative for malformed UTF-8, which then counts as an
    // ordinary character.
    if (last)
        U8_PREV(bytes, 0, at, c);
    else
        U8_NEXT(bytes, at, length, c);
    return c < 0 ? U_GCB_OTHER : u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
}

// A term typed after a tab or line break may begin with a mark, which after
// the space of " AND " or a "(" would join them into one character; a term
// typed last may end in a prefix character (an Arabic number sign), which
// would join the space or ")" after it. A tab between keeps them apart, as
// the lexer reads user-perceived characters.
std::string keptApart(std::string text) {
    const int first = clusterBreak(text, false);
    // Happens only for a term without a field prefix, since otherwise the text begins with a
    // letter of the field's name.
    if (first == U_GCB_EXTEND || first == U_GCB_ZWJ || first == U_GCB_SPACING_MARK) text.insert(0, "\t");
    if (clusterBreak(text, true) == U_GCB_PREPEND) text += '\t';
    return text;
}

// enclosing is the precedence of the surrounding operator. Text is appended to out, so one string
// serves the whole recursion.
void render(const CanonicalSearchExpression& e, int enclosing, std::string& out) {
    if (e.kind == Kind::clause) {
        const std::string field = e.clause.field ? std::string(searchQueryFieldRaw(*e.clause.field)) + ":" : "";
        if (e.clause.mode != SearchQueryMatchMode::exactTokenOrPhrase) {
            out += keptApart(field + e.clause.sourceText);
        } else {
            // The lexer reads user-perceived characters, so a tag name typed
            // bare that begins with a mark (which would join the opening
            // quote), ends in a prefix character (which would join the
            // closing one) or holds a mark after a backslash or quote has no
            // quoted form; it stays as it was typed.
            std::string text = field + quoted(e.clause.sourceText);
            // Only tag clauses are checked this way, at the cost of one parse for each exact one.
            if (e.clause.field == SearchQueryField::tag && !readsBack(text, e.clause.sourceText))
                text = keptApart(field + e.clause.sourceText);
            out += text;
        }
        return;
    }
    const int own = precedence(e.kind);
    // Strictly greater, so an AND directly inside an AND gets no parentheses. An OR (1) inside an
    // AND (2) does: (a OR b) AND c, whereas a OR b AND c needs none.
    const bool parenthesised = enclosing > own;
    if (parenthesised) out += '(';
    if (e.kind == Kind::negation) {
        out += "NOT ";
        // 3 is the precedence of NOT itself: NOT (a OR b) keeps its parentheses, while NOT NOT a
        // and NOT a have none.
        render(e.operands.front(), 3, out);
    } else {
        const char* joiner = e.kind == Kind::conjunction ? " AND " : " OR ";
        for (std::size_t i = 0; i < e.operands.size(); ++i) {
            if (i) out += joiner;
            render(e.operands[i], own, out);
        }
    }
    if (parenthesised) out += ')';
}

CanonicalSearchCapabilities capabilities(std::set<F> defaults, std::set<F> supported) {
    return {std::move(defaults), std::move(supported)};
}

}  // namespace

// Like the sets below, built on the first call and kept until the program ends, so callers may
// hold the reference.
const CanonicalSearchCapabilities& CanonicalSearchCapabilities::transcriptText() {
    static const auto value = capabilities({F::transcript}, {F::transcript});
    return value;
}
const CanonicalSearchCapabilities& CanonicalSearchCapabilities::folderItems() {
    // A bare term looks at the name alone; the path is searched only when the query writes path:
    // itself.
    static const auto value = capabilities({F::name}, {F::name, F::path});
    return value;
}
const CanonicalSearchCapabilities& CanonicalSearchCapabilities::fileNames() {
    static const auto value = capabilities({F::name}, {F::name});
    return value;
}
const CanonicalSearchCapabilities& CanonicalSearchCapabilities::documentText() {
    static const auto value = capabilities({F::text}, {F::text});
    return value;
}
const CanonicalSearchCapabilities& CanonicalSearchCapabilities::transcriptCorpus() {
    static const auto value = capabilities({F::transcript}, {F::name, F::transcript, F::path});
    return value;
}
const CanonicalSearchCapabilities& CanonicalSearchCapabilities::transcriptsAndTags() {
    // The fields of transcriptCorpus plus tag. A bare term still searches transcripts only, so
    // tags need their prefix.
    static const auto value = capabilities({F::transcript}, {F::name, F::path, F::transcript, F::tag});
    return value;
}

// The name must match exactly, including case; an unknown one gives null.
const CanonicalSearchCapabilities* CanonicalSearchCapabilities::named(std::string_view name) {
    // Holds functions rather than sets, so a lookup builds only the set it returns.
    static const std::pair<const char*, const CanonicalSearchCapabilities& (*)()> kNamed[] = {
        {"transcriptText", &transcriptText},     {"folderItems", &folderItems},
        {"fileNames", &fileNames},               {"documentText", &documentText},
        {"transcriptCorpus", &transcriptCorpus}, {"transcriptsAndTags", &transcriptsAndTags},
    };
    for (const auto& [n, value] : kNamed)
        if (name == n) return &value();
    return nullptr;
}

const char* canonicalSearchEvidenceKindName(CanonicalSearchEvidence::Kind kind) {
    switch (kind) {
    case CanonicalSearchEvidence::Kind::prefix: return "prefix";
    case CanonicalSearchEvidence::Kind::exactToken: return "exactToken";
    case CanonicalSearchEvidence::Kind::exactPhrase: return "exactPhrase";
    }
    return "prefix";
}

// Orders by clause, then by the field's raw name, then by the first range. In prefix mode that
// range belongs to the clause's first token and need not be the leftmost. Evidence without ranges
// counts as location 0.
void CanonicalSearchEvidence::sortInDisplayOrder(std::vector<CanonicalSearchEvidence>& evidence) {
    auto firstLocation = [](const CanonicalSearchEvidence& e) {
        return e.sourceRanges.empty() ? std::int64_t{0} : e.sourceRanges.front().location;
    };
    // Stable, so entries equal in all three keys keep the order in which they were collected.
    std::stable_sort(evidence.begin(), evidence.end(), [&](const auto& a, const auto& b) {
        if (a.clauseID != b.clauseID) return a.clauseID < b.clauseID;
        if (a.field != b.field) return SearchQueryFieldRawOrder{}(a.field, b.field);
        return firstLocation(a) < firstLocation(b);
    });
}

std::vector<SearchQueryClause> clauses(const CanonicalSearchExpression& expression) {
    std::vector<SearchQueryClause> out;
    collectClauses(expression, false, false, out);
    return out;
}

// negated is the state to start from: with true the expression is read as if it stood under a NOT,
// so a AND NOT b yields b.
std::vector<SearchQueryClause> positiveClauses(const CanonicalSearchExpression& expression, bool negated) {
    std::vector<SearchQueryClause> out;
    collectClauses(expression, true, negated, out);
    return out;
}

// Counts only a field written in the query; a bare clause never matches here, whichever default
// fields apply.
bool containsField(const CanonicalSearchExpression& expression, SearchQueryField field) {
    if (expression.kind == Kind::clause) return expression.clause.field == field;
    return std::any_of(expression.operands.begin(), expression.operands.end(),
                       [&](const auto& o) { return containsField(o, field); });
}

// Reports the first offending clause in text order, negated ones included. Bare clauses always
// pass, since their fields come from the caller's defaults.
std::optional<SearchQueryDiagnostic> unsupportedCapabilityDiagnostic(const CanonicalSearchExpression& expression,
                                                                     const std::set<SearchQueryField>& supportedFields) {
    for (const auto& clause : clauses(expression))
        if (clause.field && !supportedFields.contains(*clause.field))
            return SearchQueryDiagnostic{SearchQueryDiagnosticKind::unsupportedCapability, {}, clause.field,
                                         clause.sourceRange};
    return std::nullopt;
}

// A clause on a field missing from texts is simply false, so NOT tag:x holds when no tag text is
// given.
bool matchesTexts(const CanonicalSearchExpression& expression, const std::set<SearchQueryField>& defaultFields,
                  SearchFieldTextViews texts) {
    FieldTokens tokens(texts);
    return evaluate(expression, defaultFields, tokens);
}

bool matchesTexts(const CanonicalSearchExpression& expression, const std::set<SearchQueryField>& defaultFields,
                  const SearchFieldTexts& texts) {
    // The temporary vector of views lives until the inner call has returned.
    return matchesTexts(expression, defaultFields, viewsOf(texts));
}

bool matchesPrepared(const CanonicalSearchExpression& expression, const std::set<SearchQueryField>& defaultFields,
                     const CanonicalSearchPreparedFields& documents) {
    // Hands out pointers into documents without copying tokens. It is a named variable because
    // evaluate takes its source by non-const reference.
    auto tokens = [&](F field) -> const Tokens* {
        const auto document = documents.find(field);
        return document == documents.end() ? nullptr : &document->second.tokens;
    };
    return evaluate(expression, defaultFields, tokens);
}

// The list comes in tree order, unsorted. Callers must tell no value (no match) from an empty list
// (a match resting on absence).
std::optional<std::vector<CanonicalSearchEvidence>> evidence(const CanonicalSearchExpression& expression,
                                                             SearchFieldTextViews texts,
                                                             const std::set<SearchQueryField>& defaultFields) {
    FieldTokens tokens(texts);
    return evidenceOf(expression, tokens, defaultFields);
}

std::optional<std::vector<CanonicalSearchEvidence>> evidence(const CanonicalSearchExpression& expression,
                                                             const SearchFieldTexts& texts,
                                                             const std::set<SearchQueryField>& defaultFields) {
    return evidence(expression, viewsOf(texts), defaultFields);
}

// Returns an empty list for an unsupported field, for no match and for a match resting on absence
// alone, so emptiness doesn't tell whether the file matched.
std::vector<CanonicalSearchEvidence> sortedEvidence(const CanonicalSearchExpression& expression,
                                                    const SearchFieldTexts& texts,
                                                    const CanonicalSearchCapabilities& capabilities) {
    if (unsupportedCapabilityDiagnostic(expression, capabilities.supportedFields)) return {};
    const auto views = viewsOf(texts);
    FieldTokens tokens(views);
    auto found = evidenceOf(expression, tokens, capabilities.defaultFields);
    if (!found) return {};
    CanonicalSearchEvidence::sortInDisplayOrder(*found);
    // Moves the list out of the optional, which would otherwise be copied.
    return std::move(*found);
}

std::string canonicalText(const CanonicalSearchExpression& expression) {
    std::string out;
    // 0 lies below every precedence, so the outermost operator never gets parentheses.
    render(expression, 0, out);
    return out;
}

}  // namespace tovrin
