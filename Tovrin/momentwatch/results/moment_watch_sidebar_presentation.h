#pragma once
// The texts and flags that describe one Moment Watch's live state, shared by
// the sidebar's row and the results header: the count badge, the status
// line, whether work is shown in progress, and the spoken label.
//
//   const MomentWatchSidebarPresentation p(state);
//   badge->setText(p.countText);               // "12", or "–" before the first count
//   if (p.statusText) status->setText(*p.statusText);
//
// Pure; any thread.

#include "Tovrin/momentwatch/controller/moment_watch_live_state.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tovrin {

// n and " Moment", "s" unless n is 1; then " · " (U+00B7), m and
// " selected" when m is not 0. The one count text of Moments.
std::string momentCountText(std::int64_t count, std::int64_t selected = 0);

struct MomentWatchSidebarPresentation {
    explicit MomentWatchSidebarPresentation(const MomentWatchLiveState& state);

    std::string countText;                  // the count, or "–" (U+2013) without a summary
    std::optional<std::string> statusText;  // by freshness, for current by coverage
    bool showsProgress = false;             // refreshing and rebuilding only
    std::string accessibilityLabel;         // "Moment Watch, name, 12 Moments, Stale"

    friend bool operator==(const MomentWatchSidebarPresentation&, const MomentWatchSidebarPresentation&) = default;
};

}  // namespace tovrin
