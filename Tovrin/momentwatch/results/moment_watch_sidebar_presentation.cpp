/*
 * Derives a watch's badge, status and spoken label from one live state, with freshness ranked
 * above coverage when the status is chosen.
 */
#include "Tovrin/momentwatch/results/moment_watch_sidebar_presentation.h"

namespace tovrin {

std::string momentCountText(std::int64_t count, std::int64_t selected) {
    std::string text = std::to_string(count) + (count == 1 ? " Moment" : " Moments");
    if (selected != 0) text += " \u00B7 " + std::to_string(selected) + " selected";
    return text;
}

namespace {

// Coverage is consulted just for current freshness, so a stale watch with partial scopes reads
// "Stale". A missing summary shows as "Calculating" under available coverage; partial coverage
// still reads "Partial scope". No status means current, fully available and counted.
std::optional<std::string> statusFor(const MomentWatchLiveState& state) {
    using F = MomentWatchFreshness::Kind;
    switch (state.freshness.kind) {
    case F::current:
        switch (state.coverage.kind) {
        case MomentWatchCoverage::Kind::partial: return "Partial scope";
        case MomentWatchCoverage::Kind::unavailable: return "Unavailable";
        case MomentWatchCoverage::Kind::available:
            return state.summary ? std::nullopt : std::optional<std::string>("Calculating");
        }
        return std::nullopt;
    case F::stale: return "Stale";
    case F::refreshing: return "Refreshing";
    case F::rebuilding: return "Rebuilding";
    case F::error: return "Error";
    }
    return std::nullopt;
}

}  // namespace

MomentWatchSidebarPresentation::MomentWatchSidebarPresentation(const MomentWatchLiveState& state)
    : countText(state.summary ? std::to_string(state.summary->momentCount) : "\u2013"),
      statusText(statusFor(state)),
      showsProgress(state.freshness.kind == MomentWatchFreshness::Kind::refreshing ||
                    state.freshness.kind == MomentWatchFreshness::Kind::rebuilding) {
    // Built in the body because it reuses statusText. The dash of the badge is replaced by words
    // here, so a spoken label says "Count calculating".
    accessibilityLabel = "Moment Watch, " + state.definition.name() + ", " +
                         (state.summary ? momentCountText(state.summary->momentCount) : "Count calculating");
    if (statusText) accessibilityLabel += ", " + *statusText;
}

}  // namespace tovrin
