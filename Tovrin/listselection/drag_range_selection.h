#pragma once
// Selecting a run of rows in a scrolling list by pressing on a row and
// dragging over others, optionally added to the rows already selected, with
// the list scrolled when the pointer leaves the visible area. A small value
// the list keeps for the length of one drag, and three pure operations;
// the list applies the result to its own selection.
//
//   std::optional<DragRangeSelection<RowId>> drag;            // none between drags
//   if (!drag) drag = DragRangeSelection<RowId>::begin(rows, selected, extending, pressPoint);
//   if (drag) if (auto target = DragRangeSelection<RowId>::target(rows, order, y, viewportHeight)) {
//       if (target->scrolls) scrollTo(target->row);
//       if (auto next = drag->selection(target->row, order)) apply(*next);
//   }
//   drag.reset();                                              // at the gesture's end
//
// Points and frames are device-independent pixels in the list's scrolling
// coordinates. Values; any thread.

#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tovrin {

template <typename Id>
struct DragRangeSelection {
    // The rightmost stretch of a row that never starts a drag (room for
    // the row's own trailing controls).
    static constexpr double kTrailingDeadZone = 16;

    struct Row {
        Id id;
        QRectF frame;
    };
    struct Target {
        Id row;
        bool scrolls = false;
        friend bool operator==(const Target&, const Target&) = default;
    };
    struct Selection {
        std::set<Id> selected;
        Id anchor;
        Id focus;
        friend bool operator==(const Selection&, const Selection&) = default;
    };

    Id start;           // the row the drag began on: the selection's anchor
    std::set<Id> base;  // kept besides the run: the earlier selection when extending

    // The first laid-out row under the point (not in its trailing dead
    // zone) starts the drag; none when there is no such row.
    static std::optional<DragRangeSelection> begin(const std::vector<Row>& rows, const std::set<Id>& selection,
                                                   bool extending, QPointF point) {
        for (const Row& row : rows) {
            const QRectF& f = row.frame;
            if (f.top() <= point.y() && point.y() <= f.bottom() && point.x() <= f.right() - kTrailingDeadZone)
                return DragRangeSelection{row.id, extending ? selection : std::set<Id>{}};
        }
        return std::nullopt;
    }

    // The row at the pointer's height: the one containing y, else the
    // nearest by centre (the earlier on a tie). Beyond the viewport the next
    // row in the full order on that side, clamped to its ends, with a scroll.
    static std::optional<Target> target(const std::vector<Row>& rows, const std::vector<Id>& order, double y,
                                        double viewportHeight) {
        if (rows.empty()) return std::nullopt;
        const Row* hit = nullptr;
        for (const Row& row : rows) {
            if (row.frame.top() <= y && y <= row.frame.bottom()) {
                hit = &row;
                break;
            }
        }
        if (!hit) {
            double best = 0;
            for (const Row& row : rows) {
                const double distance = std::abs(row.frame.center().y() - y);
                if (!hit || distance < best) {
                    hit = &row;
                    best = distance;
                }
            }
        }
        if (0 <= y && y <= viewportHeight) return Target{hit->id, false};
        const auto found = std::find(order.begin(), order.end(), hit->id);
        if (found == order.end()) return Target{hit->id, false};
        const auto k = static_cast<std::ptrdiff_t>(found - order.begin());
        const auto last = static_cast<std::ptrdiff_t>(order.size()) - 1;
        const std::ptrdiff_t next = std::clamp<std::ptrdiff_t>(y < 0 ? k - 1 : k + 1, 0, last);
        return Target{order[static_cast<std::size_t>(next)], true};
    }

    // The base plus every row from the start to the target in the full
    // order; none when either is no longer in it (the list keeps its
    // selection).
    std::optional<Selection> selection(const Id& target, const std::vector<Id>& order) const {
        const auto i = std::find(order.begin(), order.end(), start);
        const auto j = std::find(order.begin(), order.end(), target);
        if (i == order.end() || j == order.end()) return std::nullopt;
        Selection out{base, start, target};
        const auto [from, to] = std::minmax(i, j);
        out.selected.insert(from, std::next(to));
        return out;
    }

    friend bool operator==(const DragRangeSelection&, const DragRangeSelection&) = default;
};

}  // namespace tovrin
