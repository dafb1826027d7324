/*
 * Turns time ranges into marks on the lane and answers pointer questions from those same marks.
 * Hit testing and the bubble check both call mark(), so a range that draws nothing can be neither
 * hit nor given a bubble. Hover state is held by the caller and passed in as an index.
 */
#include "Tovrin/transcriptclips/clip_selection_span_lane_geometry.h"

#include "Tovrin/momentinterval/moment_interval.h"

#include <algorithm>

namespace tovrin::ClipSelectionSpanLaneGeometry {

Rect Mark::capsule(bool hovered) const {
    const double height = hovered ? kHoveredMarkHeight : kMarkHeight;
    return {x, kMarkCentreY - height / 2, width, height};
}

std::optional<Mark> mark(const ClipRange& range, double duration, double laneWidth) {
    // Written so that NaN fails every test and draws nothing.
    if (!(duration > 0) || !(laneWidth > 0) || !(range.start < duration) || !(range.end > 0)) return std::nullopt;
    const double length = range.end - range.start;
    double width = (length > 0 ? length : 0) / duration * laneWidth;
    // A range of 10 to 20 in 100 seconds on a lane 200 wide gives x 20 and width 20. One of 99.9
    // to 100 is widened from 0.2 to 4, and x then moves back from 199.8 to 196. The width must be
    // final before x is limited by it.
    if (!(width > kMinimumMarkWidth)) width = kMinimumMarkWidth;
    width = std::min(width, laneWidth);
    double x = range.start / duration * laneWidth;
    if (!(x > 0)) x = 0;
    x = std::min(x, laneWidth - width);
    return Mark{x, width};
}

std::optional<std::size_t> markAt(const std::vector<ClipSelectionSpan>& spans, double duration, double laneWidth,
                                  Point point) {
    // Counts down from the last span, testing i before decrementing it, so an empty list is
    // skipped without wrapping.
    for (std::size_t i = spans.size(); i-- > 0;) {
        const auto drawn = mark(spans[i].range, duration, laneWidth);
        if (drawn && drawn->hitArea().contains(point)) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> hoverLeaving(std::optional<std::size_t> hovered, std::size_t index) {
    if (hovered == index) return std::nullopt;
    return hovered;
}

std::optional<std::size_t> bubbleIndex(const std::vector<ClipSelectionSpan>& spans, std::optional<std::size_t> hovered,
                                       double duration, double laneWidth) {
    // The index may be left over from a longer list, so it is checked before use.
    if (!hovered || *hovered >= spans.size()) return std::nullopt;
    if (!mark(spans[*hovered].range, duration, laneWidth)) return std::nullopt;
    return hovered;
}

Point bubbleCentre(const Mark& mark, double bubbleWidth, double bubbleHeight, double laneWidth) {
    const double c = mark.x + mark.width / 2;
    const double fromStart = bubbleWidth / 2 + kBubbleEdgeInset;
    const double fromEnd = laneWidth - bubbleWidth / 2 - kBubbleEdgeInset;
    // The inner max keeps the limits in order when the bubble is wider than the lane: width 200 on
    // a lane of 100 gives 104 and -4, and 104 is used. A negative y lies above the lane.
    return {std::min(std::max(c, fromStart), std::max(fromEnd, fromStart)), -kBubbleGap - bubbleHeight / 2};
}

std::string spanTimesText(const ClipRange& range) {
    return MomentCitation::timestamp(range.start) + " \u2013 " + MomentCitation::timestamp(range.end);
}

std::string markAccessibleLabel(const ClipRange& range) {
    return "Selected Moment range " + MomentCitation::timestamp(range.start) + " to " +
           MomentCitation::timestamp(range.end);
}

}  // namespace tovrin::ClipSelectionSpanLaneGeometry
