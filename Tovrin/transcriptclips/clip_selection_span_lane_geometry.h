#pragma once
// Where the viewer's lane draws the marks of selection spans, which mark
// stays hovered, and where the hover bubble floats. Lane coordinates: x from
// the lane's start, y from its top; the lane is a row 14 points high.
//
//   auto mark = ClipSelectionSpanLaneGeometry::mark(span.range, duration, laneWidth);
//   if (mark) draw(mark->rect(hovered));
//   auto centre = ClipSelectionSpanLaneGeometry::bubbleCentre(*mark, bubbleWidth, bubbleHeight, laneWidth);
//
// Pure functions; any thread.

#include "Tovrin/transcriptclips/transcript_clip_slicer.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tovrin::ClipSelectionSpanLaneGeometry {

inline constexpr double kLaneHeight = 14;
inline constexpr double kMarkCentreY = 7;
inline constexpr double kMinimumMarkWidth = 4;
inline constexpr double kMarkHeight = 5;
inline constexpr double kHoveredMarkHeight = 7;
inline constexpr double kBubbleEdgeInset = 4;  // from either end of the lane
inline constexpr double kBubbleGap = 6;        // between the bubble's bottom and the lane's top

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool contains(Point p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// One drawn mark: its left edge and width on the lane.
struct Mark {
    double x = 0;
    double width = 0;

    Point centre() const { return {x + width / 2, kMarkCentreY}; }
    // The capsule drawn: 7 high while hovered, 5 otherwise, centred on the row.
    Rect capsule(bool hovered) const;
    // The whole row under the mark takes clicks and hovering.
    Rect hitArea() const { return {x, 0, width, kLaneHeight}; }
    friend bool operator==(const Mark&, const Mark&) = default;
};

// The mark of a range, or none when nothing is drawn for it: the duration
// and the width must be above 0, the range must start before the end of the
// media and end after 0. At least 4 wide, at most the lane; never past its end.
std::optional<Mark> mark(const ClipRange& range, double duration, double laneWidth);

// The index of the topmost mark under the point (later spans lie on top);
// none when no drawn mark is there.
std::optional<std::size_t> markAt(const std::vector<ClipSelectionSpan>& spans, double duration, double laneWidth,
                                  Point point);

// The pointer entered the mark `index`: it is the hovered one.
inline std::optional<std::size_t> hoverEntering(std::size_t index) { return index; }
// The pointer left the mark `index`: the hover clears only when it is still
// that mark, so moving straight onto a neighbour keeps the neighbour.
std::optional<std::size_t> hoverLeaving(std::optional<std::size_t> hovered, std::size_t index);

// The span whose bubble shows: the hovered one when it is in the list and
// its mark is drawn.
std::optional<std::size_t> bubbleIndex(const std::vector<ClipSelectionSpan>& spans, std::optional<std::size_t> hovered,
                                       double duration, double laneWidth);

// The bubble's centre over a mark: 4 points from both ends of the lane where
// it fits, else 4 from the start; its bottom 6 points above the lane's top.
// A bubble not yet measured (zero size) sits as if it had no size.
Point bubbleCentre(const Mark& mark, double bubbleWidth, double bubbleHeight, double laneWidth);

// "mm:ss – mm:ss" with hours from an hour on, the range's times.
std::string spanTimesText(const ClipRange& range);
// "Selected Moment range mm:ss to mm:ss", what assistive technology reads.
std::string markAccessibleLabel(const ClipRange& range);

}  // namespace tovrin::ClipSelectionSpanLaneGeometry
