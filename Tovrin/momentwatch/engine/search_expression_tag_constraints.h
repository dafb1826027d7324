#pragma once
// What a parsed query says about the files that can match it, before any
// file is looked at: the tags one of which every match carries, and the
// paths outside which it cannot hold, combined from what each clause selects.
// Neither ever leaves out a file that could match; nothing means the query
// cannot be narrowed, an empty set that nothing matches.
//
//   auto required = requiredTagIDs(query.expression, lookup);
//   auto paths = candidatePaths(query.expression, [&](const SearchQueryClause& c) { return ...; }, stop);

#include "Tovrin/search/canonical_search_expression.h"

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_map>

namespace tovrin {

// A tag clause gives the tag its name's key finds in lookup (an empty set
// for a name that does not normalise or no tag has); other clauses and NOT
// give nothing; AND the first operand's set that is given; OR the union of
// its operands' sets, nothing as soon as one gives none. Pure.
std::optional<std::set<Uuid>> requiredTagIDs(const CanonicalSearchExpression& expression,
                                             const std::unordered_map<std::string, Uuid>& lookup);

// The paths one clause selects, or nothing when it does not narrow.
using ClauseCandidatePaths = std::function<std::optional<std::set<std::string>>(const SearchQueryClause&)>;

// A clause gives clausePaths' answer; NOT nothing; AND the intersection of
// the sets its operands give (nothing when none does); OR the union, nothing
// as soon as one operand gives none, and the later operands are not asked.
// Operands are asked one after another; stop is checked before each
// (CancellationError). clausePaths' errors propagate.
std::optional<std::set<std::string>> candidatePaths(const CanonicalSearchExpression& expression,
                                                    const ClauseCandidatePaths& clausePaths,
                                                    const std::stop_token& stop = {});

}  // namespace tovrin
