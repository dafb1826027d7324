#include "Tovrin/momentwatch/moment_watch_source_group.h"

#include <algorithm>

namespace tovrin {

const char* momentSourceSelectionStateName(MomentSourceSelectionState state) {
    switch (state) {
    case MomentSourceSelectionState::none: return "none";
    case MomentSourceSelectionState::partial: return "partial";
    case MomentSourceSelectionState::all: return "all";
    }
    return "none";
}

MomentSourceSelectionState selectionState(const std::vector<MomentMatch>& group,
                                          const std::unordered_set<MomentMatchID>& selected) {
    std::unordered_set<MomentMatchID> ids;
    for (const MomentMatch& match : group) ids.insert(match.id());
    const auto count = static_cast<std::size_t>(
        std::count_if(ids.begin(), ids.end(), [&](const MomentMatchID& id) { return selected.contains(id); }));
    if (count == 0) return MomentSourceSelectionState::none;
    return count == ids.size() ? MomentSourceSelectionState::all : MomentSourceSelectionState::partial;
}

std::unordered_set<MomentMatchID> toggleGroupSelection(const std::vector<MomentMatch>& group,
                                                       std::unordered_set<MomentMatchID> selected) {
    if (group.empty()) return selected;
    const bool allSelected =
        std::all_of(group.begin(), group.end(), [&](const MomentMatch& match) { return selected.contains(match.id()); });
    for (const MomentMatch& match : group) {
        if (allSelected) selected.erase(match.id());
        else selected.insert(match.id());
    }
    return selected;
}

}  // namespace tovrin
