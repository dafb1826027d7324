#pragma once
// Where the lane under a viewer's timeline draws a file's Moments, at a
// width: each range's row (first fit, from assignRangeLanes) and the row it
// is drawn in (rows past the third share it), its band's left, width and
// centre, the pending start's marker, the centre of the label of the band
// under the pointer, and the texts a band and the marker speak.
//
//   const std::vector<int> rows = assignRangeLanes(ranges);        // once per change of the ranges
//   TagLaneLayout layout = tagLaneLayout(ranges, rows, pending, duration, width);
//   for (const TagLaneBand& band : layout.bands) paint(band.left, band.top(), band.width);
//   tagLaneBandLabel(ranges[0])     -> "Tagged Interview, 01:05 to 01:30"
//
// Pure functions; any thread.

#include "Tovrin/tags/viewer_tag_range.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

inline constexpr double kTagLaneBandHeight = 6;
inline constexpr double kTagLaneBandFrameHeight = 8;  // the band and the strip that takes its clicks
inline constexpr double kTagLaneBandMinimumWidth = 4;  // a Moment without length stays visible
inline constexpr double kTagLaneMarkerWidth = 3;
inline constexpr double kTagLaneHoverLabelInset = 80;  // the label's centre keeps this far from both ends
inline constexpr double kTagLaneHoverLabelCentreY = -16;  // above the lane's top edge

// One drawn band, in the lane's coordinates.
struct TagLaneBand {
    std::size_t rangeIndex = 0;
    std::string id;  // the range's id(): ranges with the same bounds share it
    int row = 0;        // as assigned
    int drawnRow = 0;   // min(row, 2)
    double left = 0;
    double width = 0;

    double centreX() const { return left + width / 2; }
    double centreY() const { return kTagLaneBandFrameHeight * drawnRow + 5; }
    double top() const { return centreY() - kTagLaneBandHeight / 2; }
    // The 8-point strip that takes clicks and hovering.
    double frameTop() const { return centreY() - kTagLaneBandFrameHeight / 2; }

    friend bool operator==(const TagLaneBand&, const TagLaneBand&) = default;
};

// Whether a range from start to end shows at all: a duration and a width
// above 0, a start before the duration and an end after 0.
bool tagLaneDraws(double start, double end, double duration, double width);
// The band of one range in its row; none when it does not show. At least 4
// wide, never outside 0 ... width.
std::optional<TagLaneBand> tagLaneBand(const ViewerTagRange& range, std::size_t rangeIndex, int row, double duration,
                                       double width);
// The centre of the pending start's marker, clamped to 0 ... width; none
// without a start or a duration above 0 (a start beyond the duration still
// shows, at the right edge).
std::optional<double> tagLaneMarkerX(std::optional<double> pendingStart, double duration, double width);
// The hover label's centre above a band: following the band, kept 80 from
// either end, at 80 on a lane narrower than 160.
double tagLaneHoverLabelCentreX(const TagLaneBand& band, double width);

struct TagLaneLayout {
    std::vector<TagLaneBand> bands;   // the ranges that show, in range order
    std::optional<double> markerX;
    int height = 0;                   // from the rows: 14, 20 or 28
};

// rows: assignRangeLanes(ranges), computed when the ranges change.
TagLaneLayout tagLaneLayout(const std::vector<ViewerTagRange>& ranges, const std::vector<int>& rows,
                            std::optional<double> pendingStart, double duration, double width);
// The band the label names while `hovered` is under the pointer: the first
// shown band with that id; none for a stale id.
std::optional<TagLaneBand> tagLaneHoveredBand(const TagLaneLayout& layout, const std::optional<std::string>& hovered);

// "Tagged " + names joined by ", " + ", " + start " to " end, plain time codes.
std::string tagLaneBandLabel(const ViewerTagRange& range);
// "viewer.tagLane.band." + the band's id.
std::string tagLaneBandIdentifier(const std::string& bandID);
// The names joined by ", ", and the precise start and end around an en dash.
std::string tagLaneHoverNames(const ViewerTagRange& range);
std::string tagLaneHoverTimes(const ViewerTagRange& range);
// "Moment start · 00:12" (its help) and "Moment start at 00:12" (its label).
std::string tagLaneMarkerHelp(double pendingStart);
std::string tagLaneMarkerLabel(double pendingStart);

}  // namespace tovrin
