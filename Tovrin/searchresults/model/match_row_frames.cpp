/*
 * Picks the rows that have frames, steps a drag selection over them and chooses the row that holds
 * the scroll position when the list changes. Drag state lasts from the first change to end(),
 * which has to run before the next gesture. The layout memory is first compared with the incoming
 * layout and only then overwritten.
 */
#include "Tovrin/searchresults/model/match_row_frames.h"

#include <algorithm>

namespace tovrin {

std::vector<MatchRowRecord> matchRowRecords(const std::vector<std::string>& navigable, const ResultRowFrames& frames) {
    std::vector<MatchRowRecord> rows;
    for (const std::string& id : navigable)
        if (const auto found = frames.find(id); found != frames.end()) rows.push_back({id, found->second});
    return rows;
}

MatchDragStep MatchDragState::change(const std::vector<MatchRowRecord>& rows, const std::vector<std::string>& navigable,
                                     QPointF press, QPointF pointer, bool ctrl, const std::set<std::string>& selected,
                                     double viewportHeight) {
    // m_begun is kept apart from m_drag so that a press that starts nothing is tried once; without
    // it, later changes of the same gesture would try again. press, ctrl and selected are read
    // only here.
    if (!m_begun) {
        m_begun = true;
        m_drag = DragRangeSelection<std::string>::begin(rows, selected, ctrl, press);
    }
    if (!m_drag) return {};
    const auto target = DragRangeSelection<std::string>::target(rows, navigable, pointer.y(), viewportHeight);
    if (!target) return {};
    MatchDragStep step;
    if (target->scrolls) step.scrollTo = target->row;
    step.selection = m_drag->selection(target->row, navigable);
    return step;
}

bool MatchDragState::end() {
    const bool started = m_drag.has_value();
    m_drag.reset();
    m_begun = false;
    return started;
}

std::optional<RowAnchor> currentRowAnchor(const ResultRowFrames& frames, const std::set<std::string>& navigable,
                                          const std::optional<std::string>& focused, double viewportHeight) {
    const std::pair<const std::string, QRectF>* anchor = nullptr;
    for (const auto& entry : frames) {
        const double top = entry.second.top();
        if (!navigable.contains(entry.first) || top < 0 || top >= viewportHeight) continue;
        if (focused && entry.first == *focused) {
            anchor = &entry;
            break;
        }
        // Equal tops keep the entry met first, in identifier order.
        if (!anchor || top < anchor->second.top()) anchor = &entry;
    }
    if (!anchor) return std::nullopt;
    const double rowHeight = anchor->second.height();
    // Keeps the divisor below above zero. A top of 120 with a row 60 high in a viewport of 660
    // gives 120 / 600 = 0.2.
    if (viewportHeight <= rowHeight) return std::nullopt;
    return RowAnchor{anchor->first, QPointF(0, anchor->second.top() / (viewportHeight - rowHeight))};
}

std::string resultsLayoutIdentity(std::int64_t tagGeneration, BrowserMode mode) {
    return std::to_string(tagGeneration) + "-" + rawValue(mode);
}

std::optional<RowAnchor> reanchorAfterLayout(ResultsLayoutMemory& memory, ResultRowFrames frames,
                                             std::vector<std::string> ids, std::string identity,
                                             const std::optional<std::string>& focused, double viewportHeight) {
    std::optional<RowAnchor> anchor;
    // The fallback reads the old frames against the new identifiers, so it finds a row that was
    // visible and is still listed; this has to happen before memory is overwritten below.
    if (identity == memory.layoutIdentity && ids != memory.renderedIDs) {
        anchor = memory.disclosureAnchor;
        if (!anchor)
            anchor = currentRowAnchor(memory.frames, std::set<std::string>(ids.begin(), ids.end()), focused,
                                      viewportHeight);
    }
    memory.disclosureAnchor.reset();
    memory.frames = std::move(frames);
    memory.renderedIDs = std::move(ids);
    memory.layoutIdentity = std::move(identity);
    if (!anchor || memory.frames.empty() || !memory.frames.contains(anchor->id)) return std::nullopt;
    return anchor;
}

}  // namespace tovrin
