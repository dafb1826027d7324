/*
 * Works on its own copy of the selection, so a caller must store the returned set.
 */
#include "Tovrin/momentwatch/moment_watch_source_group.h"

#include <algorithm>

namespace tovrin {

std::unordered_set<MomentMatchID> toggleGroupSelection(const std::vector<MomentMatch>& group,
                                                       std::unordered_set<MomentMatchID> selected) {
    if (group.empty()) return selected;
    // With a and b in the group and only a selected, this is false and b is added; toggling again
    // removes both.
    const bool allSelected =
        std::all_of(group.begin(), group.end(), [&](const MomentMatch& match) { return selected.contains(match.id()); });
    for (const MomentMatch& match : group) {
        if (allSelected) selected.erase(match.id());
        else selected.insert(match.id());
    }
    return selected;
}

}  // namespace tovrin
