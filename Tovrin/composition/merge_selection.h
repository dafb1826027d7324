#pragma once
// The small values that carry a user's picks to merge planning and clip
// export, the click rules every multi-selection list shares, and the clip
// ranges of selected search matches.
//
//   auto next = StickySelectionReducer::reduce(clicked, ordered, state, StickySelectionReducer::Gesture::extend);
//   auto ranges = clipRangesForSearchMatches(matches, options.paddingSeconds);
//
// Plain values with no identity; everything here is pure and may run on any thread.

#include "Tovrin/clipexport/clip_export_options.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovrin {

// One media file with one range to cut. A whole file runs from 0 to its duration.
struct SupercutWindow {
    std::string mediaURL;  // a file path
    ClipRange range;

    friend bool operator==(const SupercutWindow&, const SupercutWindow&) = default;
};

struct SelectedSearchMatch {
    std::string filePath;
    double startSeconds = 0;
    double endSeconds = 0;
    // 0 or less when the caller has none.
    double fileDurationSeconds = 0;
    // Used exactly, without padding.
    bool preservesExactBounds = false;

    friend bool operator==(const SelectedSearchMatch&, const SelectedSearchMatch&) = default;
};

// Per file in order of first appearance: every match padded (unless it keeps
// its exact bounds; a negative or NaN padding counts as 0), clamped to the
// file's duration (that of its first match), joined where they touch. Files
// left without a range are left out.
std::vector<SourceClipRanges> clipRangesForSearchMatches(const std::vector<SelectedSearchMatch>& matches,
                                                         double paddingSeconds);

struct StickySelectionReducer {
    // Callers derive it from the modifiers: Ctrl held gives toggle (Shift or
    // not), else Shift gives extend, else plain.
    enum class Gesture {
        plain = 1,
        toggle,
        extend,
    };

    template <typename ID>
    struct State {
        std::set<ID> selected;
        std::optional<ID> anchor;
        std::optional<ID> focus;

        friend bool operator==(const State&, const State&) = default;
    };

    // The state after a click on id; ordered is every identifier in display
    // order. A plain click never collapses a selection of two or more.
    template <typename ID>
    static State<ID> reduce(const ID& id, const std::vector<ID>& ordered, State<ID> state, Gesture gesture) {
        switch (gesture) {
        case Gesture::plain:
            if (state.selected.size() < 2) state.selected.clear();
            state.selected.insert(id);
            state.anchor = id;
            state.focus = id;
            return state;
        case Gesture::toggle:
            if (!state.selected.erase(id)) state.selected.insert(id);
            state.anchor = id;
            state.focus = id;
            return state;
        case Gesture::extend: {
            const std::optional<ID> pivot = state.anchor ? state.anchor : state.focus;
            const auto i = pivot ? std::find(ordered.begin(), ordered.end(), *pivot) : ordered.end();
            const auto j = std::find(ordered.begin(), ordered.end(), id);
            if (i == ordered.end() || j == ordered.end()) {
                state.selected = {id};
                state.anchor = id;
                state.focus = id;
                return state;
            }
            const auto [first, last] = std::minmax(i, j);
            state.selected = std::set<ID>(first, last + 1);
            state.anchor = pivot;
            state.focus = id;
            return state;
        }
        }
        return state;
    }
};

}  // namespace tovrin
