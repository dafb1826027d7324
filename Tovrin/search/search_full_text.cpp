/*
 * Renders a parsed expression as full-text match text for one field, in an exact and a loose form.
 * ftsMatchText and ftsPositiveText give nothing as soon as one part cannot be expressed, whereas
 * ftsRecallText skips such parts and joins the rest with OR. All of them build on ftsText, which
 * renders a single clause.
 */
#include "Tovrin/search/search_full_text.h"

#include "Tovrin/search/canonical_search_query.h"

#include <algorithm>
#include <vector>

namespace tovrin {
namespace {

using Kind = CanonicalSearchExpression::Kind;

// A single part stays bare; several are put in parentheses so that the group holds together inside
// a larger text.
std::string joined(const std::vector<std::string>& parts, const char* op) {
    if (parts.size() == 1) return parts.front();
    std::string out = "(";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += std::string(" ") + op + " ";
        out += parts[i];
    }
    return out + ")";
}

// A clause without a field fits whichever field is asked for; a tag clause never fits, even when
// the field asked for is tag.
bool rendersFor(const SearchQueryClause& clause, SearchQueryField field) {
    return (!clause.field || *clause.field == field) && clause.field != SearchQueryField::tag;
}

}  // namespace

// For the tokens new and plan, exact mode gives "new plan" as one phrase, and otherwise the result
// is ("new"* AND "plan"*), in which the order of the words is free.
std::optional<std::string> ftsText(const SearchQueryClause& clause) {
    if (clause.normalizedTokens.empty() || clause.field == SearchQueryField::tag) return std::nullopt;
    if (clause.mode == SearchQueryMatchMode::exactTokenOrPhrase) {
        std::string phrase = "\"";
        for (std::size_t i = 0; i < clause.normalizedTokens.size(); ++i) {
            if (i) phrase += ' ';
            phrase += clause.normalizedTokens[i];
        }
        return phrase + "\"";
    }
    std::vector<std::string> prefixes;
    for (const auto& token : clause.normalizedTokens) prefixes.push_back("\"" + token + "\"*");
    return joined(prefixes, "AND");
}

// One operand without a rendering voids the whole group, because leaving it out would widen an AND
// or narrow an OR.
std::optional<std::string> ftsPositiveText(const CanonicalSearchExpression& expression, SearchQueryField field) {
    switch (expression.kind) {
    case Kind::clause:
        if (!rendersFor(expression.clause, field)) return std::nullopt;
        return ftsText(expression.clause);
    case Kind::negation: return std::nullopt;
    case Kind::conjunction:
    case Kind::disjunction: {
        std::vector<std::string> parts;
        for (const auto& operand : expression.operands) {
            auto part = ftsPositiveText(operand, field);
            if (!part) return std::nullopt;
            parts.push_back(std::move(*part));
        }
        return joined(parts, expression.kind == Kind::conjunction ? "AND" : "OR");
    }
    }
    return std::nullopt;
}

// Only a NOT directly under the outermost AND can be rendered; one nested deeper reaches
// ftsPositiveText and yields nothing. For a AND NOT b AND c the result is ("a"* AND "c"*) NOT
// "b"*.
std::optional<std::string> ftsMatchText(const CanonicalSearchExpression& expression, SearchQueryField field) {
    if (expression.kind != Kind::conjunction) return ftsPositiveText(expression, field);
    std::vector<std::string> positives, negatives;
    for (const auto& member : expression.operands) {
        const bool negative = member.kind == Kind::negation;
        auto part = ftsPositiveText(negative ? member.operands.front() : member, field);
        if (!part) return std::nullopt;
        (negative ? negatives : positives).push_back(std::move(*part));
    }
    // NOT here subtracts from what stands on its left, so there must be at least one positive part
    // to start from.
    if (positives.empty()) return std::nullopt;
    std::string out = joined(positives, "AND");
    for (const auto& negative : negatives) out += " NOT " + negative;
    return out;
}

// Negated clauses drop out and AND becomes OR, so the text can match items that the expression
// itself rejects; a hit is a candidate, not an answer.
std::optional<std::string> ftsRecallText(const CanonicalSearchExpression& expression, SearchQueryField field) {
    std::vector<std::string> parts;
    for (const auto& clause : positiveClauses(expression)) {
        if (!rendersFor(clause, field)) continue;
        auto part = ftsText(clause);
        // Duplicates are found by rendered text, so a term given both with and without the field
        // name appears once.
        if (part && std::find(parts.begin(), parts.end(), *part) == parts.end()) parts.push_back(std::move(*part));
    }
    if (parts.empty()) return std::nullopt;
    return joined(parts, "OR");
}

}  // namespace tovrin
