/*
 * Works out how much of a watch can be evaluated, and turns coverage and freshness values into the
 * names and JSON objects they are printed as. Coverage is decided from two inputs, the compiled
 * query and the set of enabled folders, with the query looked at first because it can make the
 * folders irrelevant. Nothing here keeps state between calls.
 */
#include "Tovrin/momentwatch/controller/moment_watch_live_state.h"

#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/search/canonical_search_query.h"

#include <algorithm>
#include <optional>

namespace tovrin {

const char* momentWatchFreshnessKindName(MomentWatchFreshness::Kind kind) {
    switch (kind) {
    case MomentWatchFreshness::Kind::error: return "error";
    case MomentWatchFreshness::Kind::current: return "current";
    case MomentWatchFreshness::Kind::stale: return "stale";
    case MomentWatchFreshness::Kind::refreshing: return "refreshing";
    case MomentWatchFreshness::Kind::rebuilding: return "rebuilding";
    }
    // Reached only by a value outside the enum, such as a zero cast to Kind, since the kinds start
    // at 1.
    return "stale";
}

const char* momentWatchCoverageKindName(MomentWatchCoverage::Kind kind) {
    switch (kind) {
    case MomentWatchCoverage::Kind::partial: return "partial";
    case MomentWatchCoverage::Kind::available: return "available";
    case MomentWatchCoverage::Kind::unavailable: return "unavailable";
    }
    return "unavailable";
}

Json encodeMomentWatchFreshness(const MomentWatchFreshness& freshness) {
    Json out = Json::object();
    out["kind"] = momentWatchFreshnessKindName(freshness.kind);
    if (freshness.kind == MomentWatchFreshness::Kind::error) out["message"] = freshness.message;
    return out;
}

Json encodeMomentWatchCoverage(const MomentWatchCoverage& coverage) {
    Json out = Json::object();
    out["kind"] = momentWatchCoverageKindName(coverage.kind);
    if (coverage.kind == MomentWatchCoverage::Kind::partial) {
        out["active"] = coverage.active;
        out["saved"] = coverage.saved;
    }
    return out;
}

namespace {

// The compiled query's expression, or nothing when it does not compile.
std::optional<CanonicalSearchExpression> compiledExpression(const MomentWatchDefinition& definition) {
    // A query that does not compile is treated as having no tag clause, so coverage then rests on
    // the folders alone.
    try {
        return compileTranscriptQuery(definition.rule().query()).expression;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool isFileField(const SearchQueryClause& clause) {
    return clause.field == SearchQueryField::name || clause.field == SearchQueryField::path ||
           clause.field == SearchQueryField::tag;
}

}  // namespace

MomentWatchCoverage MomentWatchController::computeCoverage(const MomentWatchDefinition& definition,
                                                           const EnabledPaths& enabled) {
    const std::optional<CanonicalSearchExpression> expression = compiledExpression(definition);
    // Without a tag clause this shortcut is not taken: a rule of path clauses alone still goes by
    // its folders.
    if (expression && expression->containsTagClause()) {
        const auto leaves = clauses(*expression);
        // A rule of tag, name and path clauses alone needs no transcripts.
        if (std::all_of(leaves.begin(), leaves.end(), isFileField)) return MomentWatchCoverage::available();
    }
    const auto& scopes = definition.scopes();
    const auto saved = static_cast<std::int64_t>(scopes.size());
    const auto active = static_cast<std::int64_t>(std::count_if(scopes.begin(), scopes.end(), [&](const MomentWatchScope& scope) {
        return enabled.count(scope.canonicalDirectoryPath()) > 0;
    }));
    // The test for active above zero keeps an empty scope list, where 0 equals 0, from counting as
    // available. With three saved folders, three enabled give available and two give partial(2,
    // 3).
    if (active == saved && active > 0) return MomentWatchCoverage::available();
    if (active > 0) return MomentWatchCoverage::partial(active, saved);
    // No folder is enabled, but the tag clauses keep the watch partly usable: three saved folders
    // give partial(0, 3).
    if (expression && expression->containsTagClause()) return MomentWatchCoverage::partial(0, saved);
    return MomentWatchCoverage::unavailable();
}

}  // namespace tovrin
