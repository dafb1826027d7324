// Narrowing a parsed query before any file is looked at: the tags every
// match carries, and the paths the clauses' sets combine to.
#include "Tovrin/momentwatch/engine/search_expression_tag_constraints.h"

#include "Tovrin/search/canonical_search_query.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <gtest/gtest.h>

#include <map>

namespace tovrin {
namespace {

using Paths = std::optional<std::set<std::string>>;
using Tags = std::optional<std::set<Uuid>>;

// Checks the two steps that narrow a parsed query, using tables of query texts: requiredTagIDs
// reads tag names from a lookup map, and candidatePaths asks a callback which paths each clause
// selects. In both, nullopt means no narrowing while an empty set means nothing can match, so the
// two must not be confused. Expressions come from the real parser, except for nodes without
// operands, which are built by hand. The candidatePaths tests also log the clauses asked about, so
// order and early stops are checked along with results.
CanonicalSearchExpression parsed(const std::string& text) { return parseSearchExpression(text); }

TEST(RequiredTagIDs, CombinationRules) {
    const Uuid a = Uuid::random(), b = Uuid::random();
    const std::unordered_map<std::string, Uuid> lookup = {{"alpha", a}, {"beta", b}};
    // A conjunction's result may be wider than its true matches: in the last case the first
    // operand gives {a, b} and is taken as it stands, although tag:nobody alone would give the
    // empty set.
    const std::vector<std::tuple<const char*, Tags>> cases = {
        {"tag:alpha", std::set<Uuid>{a}},
        {"tag:ALPHA", std::set<Uuid>{a}},                 // by its normalised key
        {"tag:nobody", std::set<Uuid>{}},                 // no tag has it: nothing can match
        {"tag:alpha AND tag:beta", std::set<Uuid>{a}},    // the first conjunct, never intersected
        {"budget AND tag:beta", std::set<Uuid>{b}},       // the first conjunct that gives a set
        {"budget AND name:x", std::nullopt},
        {"tag:alpha OR tag:beta", std::set<Uuid>{a, b}},
        {"tag:alpha OR tag:nobody", std::set<Uuid>{a}},
        {"tag:alpha OR budget", std::nullopt},
        {"NOT tag:alpha AND budget", std::nullopt},
        {"name:alpha", std::nullopt},
        {"path:alpha", std::nullopt},
        {"transcript:alpha", std::nullopt},
        {"(tag:alpha OR tag:beta) AND tag:nobody", std::set<Uuid>{a, b}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(requiredTagIDs(parsed(text), lookup), expected);
    }
    // Empty operand lists, which the parser never makes.
    CanonicalSearchExpression emptyOr;
    // A union over no operands is the empty set, so nothing can match. The empty conjunction below
    // has no operand that gives a set, so it leaves the query unnarrowed.
    emptyOr.kind = CanonicalSearchExpression::Kind::disjunction;
    EXPECT_EQ(requiredTagIDs(emptyOr, lookup), std::set<Uuid>{});
    CanonicalSearchExpression emptyAnd;
    emptyAnd.kind = CanonicalSearchExpression::Kind::conjunction;
    EXPECT_EQ(requiredTagIDs(emptyAnd, lookup), std::nullopt);
}

TEST(CandidatePaths, CombinationRulesAndWhichClausesAreAsked) {
    // What each clause selects, by its text; absent ones do not narrow.
    const std::map<std::string, Paths> selected = {
        {"a", std::set<std::string>{"/1", "/2", "/3"}},
        {"b", std::set<std::string>{"/2", "/3", "/4"}},
        {"c", std::set<std::string>{"/3"}},
        {"none", std::set<std::string>{}},
        {"x", std::nullopt},
    };
    struct Case {
        const char* text;
        Paths expected;
        // Clauses in the order the callback must receive them. A clause under NOT is absent,
        // because its set names files to leave out, not candidates.
        std::vector<std::string> asked;
    };
    const std::vector<Case> cases = {
        {"a", std::set<std::string>{"/1", "/2", "/3"}, {"a"}},
        {"x", std::nullopt, {"x"}},
        {"a AND b", std::set<std::string>{"/2", "/3"}, {"a", "b"}},
        {"a AND x", std::set<std::string>{"/1", "/2", "/3"}, {"a", "x"}},  // an unnarrowed conjunct is ignored
        {"x AND b AND c", std::set<std::string>{"/3"}, {"x", "b", "c"}},
        {"a AND none", std::set<std::string>{}, {"a", "none"}},
        {"a OR b", std::set<std::string>{"/1", "/2", "/3", "/4"}, {"a", "b"}},
        {"a OR x OR b", std::nullopt, {"a", "x"}},  // stops at the first unnarrowed operand
        {"none OR c", std::set<std::string>{"/3"}, {"none", "c"}},
        {"NOT a", std::nullopt, {}},
        {"b AND NOT a", std::set<std::string>{"/2", "/3", "/4"}, {"b"}},
        {"(a OR b) AND c", std::set<std::string>{"/3"}, {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> asked;
        const auto paths = candidatePaths(parsed(c.text), [&](const SearchQueryClause& clause) {
            asked.push_back(clause.sourceText);
            // A clause text missing from the table makes at() throw, so a mistyped case fails
            // instead of passing as unnarrowed.
            return selected.at(clause.sourceText);
        });
        EXPECT_EQ(paths, c.expected);
        EXPECT_EQ(asked, c.asked);
    }
    CanonicalSearchExpression emptyOr;
    emptyOr.kind = CanonicalSearchExpression::Kind::disjunction;
    EXPECT_EQ(candidatePaths(emptyOr, [](const SearchQueryClause&) { return Paths(); }), std::set<std::string>{});
}

TEST(CandidatePaths, StopsBeforeTheNextOperandAndPassesClauseErrorsOn) {
    std::stop_source stop;
    std::vector<std::string> asked;
    const auto cancelling = [&](const SearchQueryClause& clause) -> Paths {
        asked.push_back(clause.sourceText);
        stop.request_stop();  // the user cancels while the first operand runs
        return std::set<std::string>{"/1"};
    };
    for (const char* text : {"a OR b OR c", "a AND b AND c"}) {
        SCOPED_TRACE(text);
        asked.clear();
        // A stop request cannot be withdrawn, so each text needs a fresh source. The callback
        // holds stop by reference and therefore signals the new one.
        stop = std::stop_source();
        EXPECT_THROW(candidatePaths(parsed(text), cancelling, stop.get_token()), CancellationError);
        // The first callback returns a path normally, yet b is not asked: the stop is noticed
        // between operands, for OR and AND alike.
        EXPECT_EQ(asked, std::vector<std::string>{"a"});
    }
    // The return type must be spelled out, since a body that only throws would be deduced as void.
    const auto failing = [](const SearchQueryClause&) -> Paths { throw std::runtime_error("index failed"); };
    EXPECT_THROW(candidatePaths(parsed("a AND b"), failing), std::runtime_error);
}

}  // namespace
}  // namespace tovrin
