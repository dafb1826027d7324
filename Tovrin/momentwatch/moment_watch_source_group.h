#pragma once
// One source file's Moments as the results of a Moment Watch list them, and
// the group toggle of their selection.
//
//   MomentWatchSourceGroup group{"/media/Talk.mov", "/media", {a, b}};
//   selected = toggleGroupSelection(group.matches, selected);   // all of them in, or all out
//
// Plain values; any thread.

#include "Tovrin/momentwatch/moment_match.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace tovrin {

struct MomentWatchSourceGroup {
    std::string mediaPath;
    std::string directoryPath;
    std::vector<MomentMatch> matches;  // in display order

    friend bool operator==(const MomentWatchSourceGroup&, const MomentWatchSourceGroup&) = default;
};

// The selection without the group's identities when every one of them is
// selected, else with all of them added; an empty group changes nothing.
std::unordered_set<MomentMatchID> toggleGroupSelection(const std::vector<MomentMatch>& group,
                                                       std::unordered_set<MomentMatchID> selected);

}  // namespace tovrin
