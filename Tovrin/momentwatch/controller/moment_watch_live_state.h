#pragma once
// What the Moment Watch controller knows of each saved watch and publishes:
// its definition with the Moments loaded so far, exact counts, how much of
// its folder scope can be searched and how current the results are; and the
// builder's preview of a definition being edited. Plain values; any thread.
//
//   MomentWatchLiveState state(definition);
//   state.freshness = MomentWatchFreshness::error("The Moment Watch could not be refreshed.\n\nCode: TVR-WAT-0003");
//   if (state.coverage == MomentWatchCoverage::partial(1, 2)) ...

#include "Tovrin/momentwatch/engine/moment_watch_query_engine.h"
#include "Tovrin/momentwatch/moment_match.h"
#include "Tovrin/momentwatch/moment_watch_definition.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tovrin {

// How current a watch's results are.
struct MomentWatchFreshness {
    enum class Kind { error = 1, current, stale, refreshing, rebuilding };
    Kind kind = Kind::stale;
    std::string message;  // error only: the shown text, ending "\n\nCode: " and the support code

    static MomentWatchFreshness error(std::string message) { return {Kind::error, std::move(message)}; }
    static MomentWatchFreshness current() { return {Kind::current, {}}; }
    static MomentWatchFreshness stale() { return {Kind::stale, {}}; }
    static MomentWatchFreshness refreshing() { return {Kind::refreshing, {}}; }
    static MomentWatchFreshness rebuilding() { return {Kind::rebuilding, {}}; }

    friend bool operator==(const MomentWatchFreshness&, const MomentWatchFreshness&) = default;
};

// "error", "current", "stale", "refreshing", "rebuilding".
const char* momentWatchFreshnessKindName(MomentWatchFreshness::Kind kind);

// How much of a watch's saved scope can be evaluated.
struct MomentWatchCoverage {
    // partial: active of saved folders have transcription enabled (active
    // below saved; 0 only for a rule with tag clauses). available: every
    // folder, or the rule needs no transcripts. unavailable: none, and the
    // rule needs transcripts (or does not compile).
    enum class Kind { partial = 1, available, unavailable };
    Kind kind = Kind::unavailable;
    std::int64_t active = 0;  // partial only
    std::int64_t saved = 0;   // partial only

    static MomentWatchCoverage partial(std::int64_t active, std::int64_t saved) { return {Kind::partial, active, saved}; }
    static MomentWatchCoverage available() { return {Kind::available, 0, 0}; }
    static MomentWatchCoverage unavailable() { return {Kind::unavailable, 0, 0}; }

    friend bool operator==(const MomentWatchCoverage&, const MomentWatchCoverage&) = default;
};

// "partial", "available", "unavailable".
const char* momentWatchCoverageKindName(MomentWatchCoverage::Kind kind);

struct MomentWatchLiveState {
    // Stale, with nothing loaded yet.
    explicit MomentWatchLiveState(MomentWatchDefinition watch) : definition(std::move(watch)) {}

    MomentWatchDefinition definition;
    std::vector<MomentMatch> matches;  // the first page of the last evaluation, then the next pages
    std::optional<MomentWatchExactSummary> summary;
    MomentWatchCoverage coverage;
    MomentWatchFreshness freshness;
    std::set<std::string> unreachableMediaPaths;
    std::optional<std::int64_t> evaluatedRevision;  // latestCorpusRevision when the last evaluation was applied
    std::optional<MomentPageCursor> nextCursor;     // absent when every page is loaded

    friend bool operator==(const MomentWatchLiveState&, const MomentWatchLiveState&) = default;
};

struct MomentWatchPreview {
    MomentWatchExactSummary summary;
    std::vector<MomentMatch> sample;  // every Moment of the first three matching files
    MomentWatchCoverage coverage;
    friend bool operator==(const MomentWatchPreview&, const MomentWatchPreview&) = default;
};

// The JSON forms tovrin-dev prints: {"kind"} plus "message" for an error;
// {"kind"} plus "active" and "saved" for partial.
Json encodeMomentWatchFreshness(const MomentWatchFreshness& freshness);
Json encodeMomentWatchCoverage(const MomentWatchCoverage& coverage);

}  // namespace tovrin
