#include "Tovrin/search/canonical_search_query.h"

#include <algorithm>

namespace tovrin {
namespace {

using Kind = CanonicalSearchExpression::Kind;

bool containsRun(const std::vector<std::string>& words, const std::vector<std::string>& run) {
    if (run.empty() || run.size() > words.size()) return false;
    if (run.size() == 1) return std::find(words.begin(), words.end(), run.front()) != words.end();
    return std::search(words.begin(), words.end(), run.begin(), run.end()) != words.end();
}

bool clauseMatches(const SearchQueryClause& clause, const std::set<SearchQueryField>& defaultFields,
                   const CanonicalSearchPreparedDocument& document) {
    auto inField = [&](SearchQueryField field) {
        const auto words = document.tokens.find(field);
        return words != document.tokens.end() && containsRun(words->second, clause.normalizedTokens);
    };
    if (clause.field) return inField(*clause.field);
    return std::any_of(defaultFields.begin(), defaultFields.end(), inField);
}

}  // namespace

CanonicalSearchParseResult CanonicalSearchQueryParser::parse(std::string_view text) {
    CanonicalSearchParseResult result;
    if (std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); })) return result;
    try {
        result.query = CanonicalSearchQuery{std::string(text), parseSearchExpression(text)};
        result.kind = CanonicalSearchParseResult::Kind::valid;
    } catch (const SearchQueryCompileError& error) {
        result.kind = error.incomplete ? CanonicalSearchParseResult::Kind::incomplete
                                       : CanonicalSearchParseResult::Kind::invalid;
        result.message = error.what();
    }
    return result;
}

const CanonicalSearchCapabilities& CanonicalSearchCapabilities::transcript() {
    static const CanonicalSearchCapabilities capabilities{{SearchQueryField::transcript},
                                                          {SearchQueryField::transcript}};
    return capabilities;
}

std::optional<std::string> unsupportedCapabilityDiagnostic(const CanonicalSearchExpression& expression,
                                                           const std::set<SearchQueryField>& supportedFields) {
    if (expression.kind == Kind::clause) {
        if (expression.clause.field && !supportedFields.contains(*expression.clause.field))
            return std::string("The ") + searchQueryFieldRaw(*expression.clause.field) +
                   " field is not available in this search.";
        return std::nullopt;
    }
    for (const auto& operand : expression.operands)
        if (auto diagnostic = unsupportedCapabilityDiagnostic(operand, supportedFields)) return diagnostic;
    return std::nullopt;
}

bool matchesPrepared(const CanonicalSearchExpression& expression, const std::set<SearchQueryField>& defaultFields,
                     const CanonicalSearchPreparedDocument& document) {
    switch (expression.kind) {
    case Kind::clause: return clauseMatches(expression.clause, defaultFields, document);
    case Kind::negation: return !matchesPrepared(expression.operands.front(), defaultFields, document);
    case Kind::conjunction:
        return std::all_of(expression.operands.begin(), expression.operands.end(),
                           [&](const auto& o) { return matchesPrepared(o, defaultFields, document); });
    case Kind::disjunction:
        return std::any_of(expression.operands.begin(), expression.operands.end(),
                           [&](const auto& o) { return matchesPrepared(o, defaultFields, document); });
    }
    return false;
}

std::vector<SearchQueryClause> positiveClauses(const CanonicalSearchExpression& expression, bool negated) {
    std::vector<SearchQueryClause> clauses;
    if (expression.kind == Kind::clause) {
        if (!negated) clauses.push_back(expression.clause);
        return clauses;
    }
    const bool inner = expression.kind == Kind::negation ? !negated : negated;
    for (const auto& operand : expression.operands) {
        auto more = positiveClauses(operand, inner);
        clauses.insert(clauses.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return clauses;
}

}  // namespace tovrin
