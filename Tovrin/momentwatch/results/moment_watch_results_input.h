#pragma once
// The keys and drags of the Moment Watch results as reducers over values:
// what a key press asks of the application state (move the focus, extend
// the selection, open the focused Moment) or that it passes on; and what a
// drag over the table's rows selects, anchors, focuses and scrolls.
//
//   const MomentKeyOutcome out = reduceMomentKey(event->key(), event->modifiers(), context);
//   if (out.kind == MomentKeyOutcome::Kind::focus) state.setSelectedMoment(out.target);
//   return out.consumes();
//
//   if (auto step = drag.changed(start, pointer, ctrlHeld, order, frames, viewportHeight, selected)) apply(*step);
//
// Main thread (the drag reducer holds the drag); the key reducer is pure.

#include "Tovrin/listselection/drag_range_selection.h"
#include "Tovrin/momentwatch/moment_match.h"
#include "Tovrin/momentwatch/results/moment_match_order.h"

#include <QPointF>
#include <QRectF>
#include <QtCore/qnamespace.h>

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tovrin {

struct MomentKeyContext {
    bool viewerIsBrowser = true;  // no viewer is open
    bool isWatchDestination = false;
    const std::vector<MomentMatchID>* ordered = nullptr;  // orderedVisibleMomentIDs
    std::optional<MomentMatchID> focused;
    const std::vector<MomentMatch>* sorted = nullptr;  // to find the focused Moment to open
};

struct MomentKeyOutcome {
    enum class Kind {
        pass = 1,  // the event goes on
        focus,     // setSelectedMoment(target)
        extend,    // updateMomentSelection(target, ordered, the modifiers)
        open,      // openMoment(*match) when a match was found; consumed either way
    };
    Kind kind = Kind::pass;
    std::optional<MomentMatchID> target;
    const MomentMatch* match = nullptr;

    bool consumes() const { return kind != Kind::pass; }
};

// "pass", "focus", "extend", "open".
const char* momentKeyOutcomeKindName(MomentKeyOutcome::Kind kind);

// Arrows move the focus one place (Shift extends), Return, Space and keypad
// Enter open; every key passes while a viewer is open, the destination is a
// folder, Ctrl, Alt or Meta is held, or nothing is shown.
MomentKeyOutcome reduceMomentKey(int key, Qt::KeyboardModifiers modifiers, const MomentKeyContext& context);

using MomentDragSelection = DragRangeSelection<MomentMatchID>;
using MomentRowFrames = std::unordered_map<MomentMatchID, QRectF>;

// The ordered ids that have a frame, in that order, with their frames.
std::vector<MomentDragSelection::Row> momentDragRows(const std::vector<MomentMatchID>& ordered,
                                                     const MomentRowFrames& frames);

struct MomentDragStep {
    std::optional<MomentMatchID> scrollTo;  // bring this row into view, minimally, without animation
    // The writes, in order: selectedMomentIDs, the anchor, setSelectedMoment(focus).
    std::optional<MomentDragSelection::Selection> selection;
    friend bool operator==(const MomentDragStep&, const MomentDragStep&) = default;
};

class MomentDragReducer {
public:
    // One change of the gesture (points in the table's visible coordinates).
    // Until a drag has begun each change retries the begin at the start
    // point, reading Ctrl (extend the selection) then; none while no row
    // was hit or there are no rows.
    std::optional<MomentDragStep> changed(QPointF start, QPointF pointer, bool ctrlHeld,
                                          const std::vector<MomentMatchID>& ordered, const MomentRowFrames& frames,
                                          double viewportHeight, const std::unordered_set<MomentMatchID>& selected);
    // True when a drag was active: the results then take the keyboard focus.
    bool ended();

    bool isActive() const { return m_drag.has_value(); }
    const std::optional<MomentDragSelection>& drag() const { return m_drag; }

private:
    std::optional<MomentDragSelection> m_drag;
};

}  // namespace tovrin
