/*
 * Turns times in seconds into positions across the lane by one scale, time / duration * width, and
 * clamps them to the lane. tagLaneLayout tests and places each range and takes the height from the
 * rows; the lookup by hovered id then searches the bands it made. The text functions need no
 * layout.
 */
#include "Tovrin/viewerchrome/tag_lane_geometry.h"

#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/timecode/time_code.h"
#include "Tovrin/viewerchrome/range_lanes.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <algorithm>

namespace tovrin {

bool tagLaneDraws(double start, double end, double duration, double width) {
    // Comparisons with NaN are false, so a value that is not a number draws nothing. The test also
    // keeps tagLaneBand from dividing by a duration of 0.
    return duration > 0 && width > 0 && start < duration && end > 0;
}

std::optional<TagLaneBand> tagLaneBand(const ViewerTagRange& range, std::size_t rangeIndex, int row, double duration,
                                       double width) {
    const double s = range.interval.startSeconds(), e = range.interval.endSeconds();
    if (!tagLaneDraws(s, e, duration, width)) return std::nullopt;
    TagLaneBand band;
    band.rangeIndex = rangeIndex;
    band.id = range.id();
    band.row = row;
    band.drawnRow = std::min(row, kTagRangeLaneMaximumLanes - 1);
    band.width = std::min(width, std::max(kTagLaneBandMinimumWidth, std::max(0.0, e - s) / duration * width));
    // Needs the final width: the left edge gives way so that a widened band still ends inside the
    // lane. For 59.9 to 60 of 60 seconds on a width of 300, the width grows from 0.5 to 4 and left
    // moves from 299.5 to 296.
    band.left = std::min(width - band.width, std::max(0.0, s / duration * width));
    return band;
}

std::optional<double> tagLaneMarkerX(std::optional<double> pendingStart, double duration, double width) {
    if (!pendingStart || !(duration > 0)) return std::nullopt;
    return std::min(width, std::max(0.0, *pendingStart / duration * width));
}

double tagLaneHoverLabelCentreX(const TagLaneBand& band, double width) {
    const double inset = kTagLaneHoverLabelInset;
    // The upper bound is raised to the inset so that it cannot fall below the lower one: at width
    // 100 both are 80.
    return std::min(std::max(inset, width - inset), std::max(inset, band.centreX()));
}

TagLaneLayout tagLaneLayout(const std::vector<ViewerTagRange>& ranges, const std::vector<int>& rows,
                            std::optional<double> pendingStart, double duration, double width) {
    TagLaneLayout layout;
    // Only indexes present in both lists are read, should the rows be out of step with the ranges.
    const std::size_t count = std::min(ranges.size(), rows.size());
    layout.bands.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        if (auto band = tagLaneBand(ranges[i], i, rows[i], duration, width)) layout.bands.push_back(std::move(*band));
    layout.markerX = tagLaneMarkerX(pendingStart, duration, width);
    // Counts every row, also those of ranges that do not show, so the height does not depend on
    // duration or width.
    layout.height = tagRangeLaneHeight(rangeLaneCount(rows));
    return layout;
}

std::optional<TagLaneBand> tagLaneHoveredBand(const TagLaneLayout& layout, const std::optional<std::string>& hovered) {
    if (!hovered) return std::nullopt;
    const auto found = std::find_if(layout.bands.begin(), layout.bands.end(),
                                    [&](const TagLaneBand& band) { return band.id == *hovered; });
    if (found == layout.bands.end()) return std::nullopt;
    return *found;
}

std::string tagLaneHoverNames(const ViewerTagRange& range) {
    std::string names;
    for (const std::string& name : range.tags) names += (names.empty() ? "" : ", ") + name;
    return names;
}

std::string tagLaneBandLabel(const ViewerTagRange& range) {
    return "Tagged " + tagLaneHoverNames(range) + ", " + MomentCitation::timestamp(range.interval.startSeconds()) +
           " to " + MomentCitation::timestamp(range.interval.endSeconds());
}

std::string tagLaneBandIdentifier(const std::string& bandID) { return InteractionID::Viewer::tagLaneBandPrefix + bandID; }

std::string tagLaneHoverTimes(const ViewerTagRange& range) {
    return preciseTimeCode(range.interval.startSeconds()) + "\u2013" + preciseTimeCode(range.interval.endSeconds());
}

std::string tagLaneMarkerHelp(double pendingStart) {
    return "Moment start \u00b7 " + MomentCitation::timestamp(pendingStart);
}

std::string tagLaneMarkerLabel(double pendingStart) { return "Moment start at " + MomentCitation::timestamp(pendingStart); }

}  // namespace tovrin
