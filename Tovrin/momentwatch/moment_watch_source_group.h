#pragma once
// One source file's Moments as the results of a Moment Watch list them, how
// much of them is selected, and the group toggle of their selection.
//
//   MomentWatchSourceGroup group{"/media/Talk.mov", "/media", {a, b}};
//   if (selectionState(group.matches, selected) == MomentSourceSelectionState::partial) ...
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

// How many of a group's distinct Moments are selected; in this order.
enum class MomentSourceSelectionState { none = 1, partial, all };

// "none", "partial", "all".
const char* momentSourceSelectionStateName(MomentSourceSelectionState state);

// none when no Moment of the group is selected (an empty group too), all
// when every distinct one is, partial otherwise.
MomentSourceSelectionState selectionState(const std::vector<MomentMatch>& group,
                                          const std::unordered_set<MomentMatchID>& selected);

// The selection without the group's identities when every one of them is
// selected, else with all of them added; an empty group changes nothing.
std::unordered_set<MomentMatchID> toggleGroupSelection(const std::vector<MomentMatch>& group,
                                                       std::unordered_set<MomentMatchID> selected);

}  // namespace tovrin
