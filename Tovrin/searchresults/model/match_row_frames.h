#pragma once
// Where the rows of a result list are, and what a press-and-drag over them
// and a change of the rows do: the row records the hit tests run over, the
// drag's course from its first change to its end, the row to keep in place
// when the rows change, and whether a new layout restores it.
//
//   MatchDragState drag;
//   auto rows = matchRowRecords(navigable, frames);                    // built rows only
//   auto step = drag.change(rows, navigable, press, pointer, ctrl, selected, viewportHeight);
//   if (step.scrollTo) list.scrollTo(*step.scrollTo);
//   if (step.selection) interaction.applyDragSelection(*step.selection);
//   if (drag.end()) interaction.raiseResponderClaim();
//
// Frames are in the list's viewport coordinates (device-independent pixels).
// Values and pure functions; any thread.

#include "Tovrin/listselection/drag_range_selection.h"
#include "Tovrin/searchresults/model/match_frames.h"
#include "TovrinInteractionTypes/browser_mode.h"

#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovrin {

// Row identifier (a match identifier, "header:<kind>") to its frame.
using ResultRowFrames = UnifiedResultFrames::Value;

using MatchRowRecord = DragRangeSelection<std::string>::Row;
using MatchDragSelection = DragRangeSelection<std::string>::Selection;

// The navigable identifiers that have a frame, in their order.
std::vector<MatchRowRecord> matchRowRecords(const std::vector<std::string>& navigable, const ResultRowFrames& frames);

// What one change of a drag asks for.
struct MatchDragStep {
    std::optional<MatchDragSelection> selection;  // none: the selection stays
    std::optional<std::string> scrollTo;          // the row to bring into view
    friend bool operator==(const MatchDragStep&, const MatchDragStep&) = default;
};

// One drag gesture, from its first change to its end.
class MatchDragState {
public:
    // The first change starts the drag at `press` (Ctrl keeps `selected`
    // as the base); a press outside every row or in a row's trailing 16
    // points leaves the whole gesture without effect.
    MatchDragStep change(const std::vector<MatchRowRecord>& rows, const std::vector<std::string>& navigable,
                         QPointF press, QPointF pointer, bool ctrl, const std::set<std::string>& selected,
                         double viewportHeight);
    // True when the drag had started a selection: the results then take the
    // keyboard (the claim is raised). The state is ready for the next drag.
    bool end();
    bool isSelecting() const { return m_drag.has_value(); }
    const std::optional<DragRangeSelection<std::string>>& drag() const { return m_drag; }

private:
    std::optional<DragRangeSelection<std::string>> m_drag;
    bool m_begun = false;
};

// The row to hold in place and where: y of the unit point is its top over
// (viewport height - row height); x is 0.
struct RowAnchor {
    std::string id;
    QPointF point;
    friend bool operator==(const RowAnchor&, const RowAnchor&) = default;
};

// The focused row when it is visible, else the visible row with the
// smallest top; a row is visible when navigable with 0 <= top < height.
// None without such a row or when it is as tall as the viewport.
std::optional<RowAnchor> currentRowAnchor(const ResultRowFrames& frames, const std::set<std::string>& navigable,
                                          const std::optional<std::string>& focused, double viewportHeight);

// "<generation>-<browser mode>".
std::string resultsLayoutIdentity(std::int64_t tagGeneration, BrowserMode mode);

// What the unified list remembers of its last layout.
struct ResultsLayoutMemory {
    ResultRowFrames frames;
    std::vector<std::string> renderedIDs;
    std::string layoutIdentity;
    std::optional<RowAnchor> disclosureAnchor;  // a header toggle's, consumed by the next layout
};

// A new layout's frames: restores the anchor (the header toggle's, else
// the current one of the frames so far) only when the identity is the same
// and the identifiers changed, and only when the anchor's row has a frame
// now. Always stores the new layout and consumes the toggle's anchor.
std::optional<RowAnchor> reanchorAfterLayout(ResultsLayoutMemory& memory, ResultRowFrames frames,
                                             std::vector<std::string> ids, std::string identity,
                                             const std::optional<std::string>& focused, double viewportHeight);

}  // namespace tovrin
