/*
 * Walks a parsed query tree from its leaves up, once for tags and once for paths. Both walks pass
 * the same kind of answer upwards: nullopt sets no bound, while an empty set rules out every file.
 * Callers must therefore test for a value before looking at its size.
 */
#include "Tovrin/momentwatch/engine/search_expression_tag_constraints.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "TovrinInteractionTypes/tag_name.h"

#include <algorithm>
#include <iterator>

namespace tovrin {

using Kind = CanonicalSearchExpression::Kind;

std::optional<std::set<Uuid>> requiredTagIDs(const CanonicalSearchExpression& expression,
                                             const std::unordered_map<std::string, Uuid>& lookup) {
    switch (expression.kind) {
    case Kind::clause: {
        if (expression.clause.field != SearchQueryField::tag) return std::nullopt;
        // A tag nobody has can match no file.
        std::set<Uuid> ids;
        // The text is normalised before the lookup, so lookup must be keyed by normalised keys.
        if (const auto name = TovrinTagName::normalized(expression.clause.sourceText))
            if (const auto found = lookup.find(name->key); found != lookup.end()) ids.insert(found->second);
        return ids;
    }
    case Kind::negation:
        return std::nullopt;
    case Kind::conjunction:
        // Any one conjunct narrows; intersecting would demand one tag of each.
        for (const auto& operand : expression.operands)
            if (auto ids = requiredTagIDs(operand, lookup)) return ids;
        return std::nullopt;
    case Kind::disjunction: {
        std::set<Uuid> ids;
        for (const auto& operand : expression.operands) {
            const auto some = requiredTagIDs(operand, lookup);
            // With tag a OR a plain word, a file can match by the word alone, so returning {a}
            // would lose it.
            if (!some) return std::nullopt;
            ids.insert(some->begin(), some->end());
        }
        return ids;
    }
    }
    return std::nullopt;
}

std::optional<std::set<std::string>> candidatePaths(const CanonicalSearchExpression& expression,
                                                    const ClauseCandidatePaths& clausePaths,
                                                    const std::stop_token& stop) {
    switch (expression.kind) {
    case Kind::clause:
        return clausePaths(expression.clause);
    // The operand's set may include files that do not match it, so taking its complement could
    // drop real matches.
    case Kind::negation:
        return std::nullopt;
    case Kind::conjunction: {
        std::optional<std::set<std::string>> accumulated;
        for (const auto& operand : expression.operands) {
            checkCancellation(stop);
            auto some = candidatePaths(operand, clausePaths, stop);
            if (!some) continue;
            // The first set is adopted whole, since intersecting with an empty start would always
            // give nothing. Operands giving {a, b}, nullopt and {b, c} end as {b}.
            if (!accumulated) {
                accumulated = std::move(some);
                continue;
            }
            std::set<std::string> both;
            std::set_intersection(accumulated->begin(), accumulated->end(), some->begin(), some->end(),
                                  std::inserter(both, both.end()));
            *accumulated = std::move(both);
        }
        return accumulated;
    }
    case Kind::disjunction: {
        std::set<std::string> paths;
        for (const auto& operand : expression.operands) {
            checkCancellation(stop);
            auto some = candidatePaths(operand, clausePaths, stop);
            if (!some) return std::nullopt;
            // merge moves nodes across without copying strings; paths already present stay behind
            // in some.
            paths.merge(*some);
        }
        return paths;
    }
    }
    return std::nullopt;
}

}  // namespace tovrin
