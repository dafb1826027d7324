/*
 * Turns key presses and pointer drags over the results into outcomes that the caller applies.
 * reduceMomentKey keeps no state and works from the context alone. MomentDragReducer holds one
 * drag from the first successful changed call until ended, with momentDragRows supplying the rows
 * on each call.
 */
#include "Tovrin/momentwatch/results/moment_watch_results_input.h"

#include <algorithm>
#include <set>

namespace tovrin {

const char* momentKeyOutcomeKindName(MomentKeyOutcome::Kind kind) {
    switch (kind) {
    case MomentKeyOutcome::Kind::pass: return "pass";
    case MomentKeyOutcome::Kind::focus: return "focus";
    case MomentKeyOutcome::Kind::extend: return "extend";
    case MomentKeyOutcome::Kind::open: return "open";
    }
    return "pass";
}

MomentKeyOutcome reduceMomentKey(int key, Qt::KeyboardModifiers modifiers, const MomentKeyContext& context) {
    using Kind = MomentKeyOutcome::Kind;
    // Shift is left out, since it selects extending below.
    const bool commandKeys = modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!context.viewerIsBrowser || !context.isWatchDestination || commandKeys) return {};
    // An empty list must leave here: the index arithmetic below relies on at least one id.
    if (!context.ordered || context.ordered->empty()) return {};
    const std::vector<MomentMatchID>& ordered = *context.ordered;
    // Without a focus, or with one no longer in the list, movement counts from the first Moment:
    // Right goes to index 1 and Left to index 0.
    std::size_t current = 0;
    if (context.focused) {
        const auto found = std::find(ordered.begin(), ordered.end(), *context.focused);
        if (found != ordered.end()) current = static_cast<std::size_t>(found - ordered.begin());
    }
    std::size_t target = current;
    switch (key) {
    case Qt::Key_Right:
    // Stops at the last Moment without wrapping round; with 5 ids, index 4 stays 4.
    case Qt::Key_Down: target = std::min(ordered.size() - 1, current + 1); break;
    case Qt::Key_Left:
    // The index is unsigned, so 0 has to be caught before subtracting.
    case Qt::Key_Up: target = current == 0 ? 0 : current - 1; break;
    case Qt::Key_Return:
    case Qt::Key_Space:
    case Qt::Key_Enter: {
        // The outcome is open even when no Moment is found, so callers must handle a null match.
        MomentKeyOutcome open{Kind::open, context.focused, nullptr};
        if (context.focused && context.sorted) {
            const auto found = std::find_if(context.sorted->begin(), context.sorted->end(),
                                            [&](const MomentMatch& match) { return match.id() == *context.focused; });
            // Points into the context's sorted list and is valid only while that list is
            // unchanged.
            if (found != context.sorted->end()) open.match = &*found;
        }
        return open;
    }
    default: return {};
    }
    return {modifiers.testFlag(Qt::ShiftModifier) ? Kind::extend : Kind::focus, ordered[target], nullptr};
}

std::vector<MomentDragSelection::Row> momentDragRows(const std::vector<MomentMatchID>& ordered,
                                                     const MomentRowFrames& frames) {
    std::vector<MomentDragSelection::Row> rows;
    if (frames.empty()) return rows;
    // Walks the ordered ids and not the frames, so rows come out in display order; ids without a
    // frame are skipped.
    for (const MomentMatchID& id : ordered)
        if (const auto found = frames.find(id); found != frames.end()) rows.push_back({id, found->second});
    return rows;
}

std::optional<MomentDragStep> MomentDragReducer::changed(QPointF start, QPointF pointer, bool ctrlHeld,
                                                         const std::vector<MomentMatchID>& ordered,
                                                         const MomentRowFrames& frames, double viewportHeight,
                                                         const std::unordered_set<MomentMatchID>& selected) {
    // Rebuilt on each call, so the rows follow the frames passed in as the list scrolls.
    const auto rows = momentDragRows(ordered, frames);
    // The selection, the Ctrl state and the start point are taken once, when the drag begins.
    // Later calls ignore those arguments, so a selection changed by the drag itself does not feed
    // back into it. If no drag begins, the next call tries again.
    if (!m_drag)
        m_drag = MomentDragSelection::begin(rows, std::set<MomentMatchID>(selected.begin(), selected.end()), ctrlHeld,
                                            start);
    if (!m_drag) return std::nullopt;
    const auto target = MomentDragSelection::target(rows, ordered, pointer.y(), viewportHeight);
    // No target means no step this time, but the drag stays active.
    if (!target) return std::nullopt;
    MomentDragStep step;
    // scrollTo is filled only when the target asks for scrolling; the selection is extended to
    // that row either way.
    if (target->scrolls) step.scrollTo = target->row;
    step.selection = m_drag->selection(target->row, ordered);
    return step;
}

bool MomentDragReducer::ended() {
    // Read before the reset, so the caller learns whether a drag was really under way.
    const bool wasActive = m_drag.has_value();
    m_drag.reset();
    return wasActive;
}

}  // namespace tovrin
