// Where the Moment lane draws its bands, marker and hover label, and what
// they say, as tables.
#include "Tovrin/viewerchrome/tag_lane_geometry.h"

#include "Tovrin/viewerchrome/range_lanes.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

namespace tovrin {
namespace {

std::vector<ViewerTagRange> laneRanges(const std::vector<std::pair<double, double>>& bounds) {
    std::vector<ViewerTagRange> out;
    for (const auto& [start, end] : bounds) out.push_back({MomentInterval(start, end), {"A"}, {"ID"}});
    return out;
}

// The row is the one assigned among all ranges; the drawn row stops at the third, index 2, so a
// fourth overlapping range is painted there. For 5-15, 0-10, 12-20 the last range cannot use row
// 0, which ends at 15, but fits row 1, which ends at 10.
TEST(TagLaneGeometryTest, RowsAndDrawnRows) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> bounds;
        std::vector<int> rows;
        std::vector<int> drawnRows;
    };
    const Case cases[] = {
        {"the third fits after the first", {{0, 10}, {5, 15}, {12, 20}}, {0, 1, 0}, {0, 1, 0}},
        {"touching ranges share a row", {{0, 10}, {10, 12}}, {0, 0}, {0, 0}},
        {"four overlapping: the fourth drawn over the third", {{0, 10}, {1, 10}, {2, 10}, {3, 10}}, {0, 1, 2, 3},
         {0, 1, 2, 2}},
        {"order decides, not time", {{5, 15}, {0, 10}, {12, 20}}, {0, 1, 1}, {0, 1, 1}},
        // Not drawn, it still takes its row: the next overlapping range moves down.
        {"a range past the duration keeps its row", {{40, 50}, {45, 55}}, {0, 1}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<ViewerTagRange> list = laneRanges(c.bounds);
        const std::vector<int> rows = assignRangeLanes(list);
        EXPECT_EQ(rows, c.rows) << c.name;
        std::vector<int> drawn;
        // The duration is 30, so ranges starting at 40 and 45 get no band. Bands can thus be fewer
        // than ranges, and rangeIndex is what leads back to the right row.
        for (const TagLaneBand& band : tagLaneLayout(list, rows, std::nullopt, 30, 300).bands) {
            EXPECT_EQ(band.row, rows[band.rangeIndex]) << c.name;
            drawn.push_back(band.drawnRow);
        }
        EXPECT_EQ(drawn, c.drawnRows) << c.name;
    }
}

// Most cases use 240 / 60 = 4 points per second: 15 to 30 becomes left 60 and width 60. The band
// is then shifted to stay in the lane: 50 to 65 is 60 wide and would start at 200, so it moves to
// 180. A zero-length Moment at 59.9 would start at 239.6 and moves to 236 to keep its 4 points.
// Rows are centred at 5, 13 and 21, and later rows share the third.
TEST(TagLaneGeometryTest, BandGeometry) {
    struct Case {
        const char* name;
        double start, end, duration, width;
        int row;
        std::optional<std::pair<double, double>> leftAndWidth;  // none: not drawn
        double centreY = 0;
    };
    const Case cases[] = {
        {"a band at its place", 15, 30, 60, 240, 0, std::pair(60.0, 60.0), 5},
        {"at the start", 0, 6, 60, 240, 1, std::pair(0.0, 24.0), 13},
        {"at the end", 54, 60, 60, 240, 2, std::pair(216.0, 24.0), 21},
        {"row four is drawn in the third", 54, 60, 60, 240, 3, std::pair(216.0, 24.0), 21},
        {"a zero-length Moment is 4 wide", 30, 30, 60, 240, 0, std::pair(120.0, 4.0), 5},
        {"a zero-length Moment at the end is pulled in", 59.9, 59.9, 60, 240, 0, std::pair(236.0, 4.0), 5},
        // The width comes from the whole length and the band is then kept in the lane.
        {"past the duration: pulled left to end at the edge", 30, 90, 60, 240, 0, std::pair(0.0, 240.0), 5},
        {"a little past the duration", 50, 65, 60, 240, 0, std::pair(180.0, 60.0), 5},
        {"wider than the lane: the whole lane", 0, 120, 60, 240, 0, std::pair(0.0, 240.0), 5},
        {"a lane narrower than 4", 0, 1, 60, 3, 0, std::pair(0.0, 3.0), 5},
        {"starting at the duration", 60, 70, 60, 240, 0, std::nullopt},
        {"ending at 0", 0, 0, 60, 240, 0, std::nullopt},
        {"no duration", 0, 5, 0, 240, 0, std::nullopt},
        {"a duration not a number", 0, 5, std::numeric_limits<double>::quiet_NaN(), 240, 0, std::nullopt},
        {"no width", 0, 5, 60, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const ViewerTagRange range{MomentInterval(c.start, c.end), {"A"}, {}};
        // The 0 is the range's index in its list, which plays no part in the geometry; the row is
        // what sets the height at which it is drawn.
        const std::optional<TagLaneBand> band = tagLaneBand(range, 0, c.row, c.duration, c.width);
        ASSERT_EQ(band.has_value(), c.leftAndWidth.has_value()) << c.name;
        // A case that expects no band is finished here; the checks below would dereference an
        // empty optional.
        if (!band) continue;
        EXPECT_DOUBLE_EQ(band->left, c.leftAndWidth->first) << c.name;
        EXPECT_DOUBLE_EQ(band->width, c.leftAndWidth->second) << c.name;
        EXPECT_DOUBLE_EQ(band->centreY(), c.centreY) << c.name;
        EXPECT_DOUBLE_EQ(band->top(), c.centreY - 3) << c.name;
        EXPECT_LE(band->left + band->width, c.width) << c.name;
        EXPECT_EQ(band->id, range.id()) << c.name;
    }
}

// The label is centred on the band and held between 80 and the lane width less 80. A band at 590,
// 10 wide, has its centre at 595, which becomes 600 - 80 = 520. In a lane of 120 the upper limit
// would be 40, below the lower one, and then 80 wins. At 160 both limits meet at 80.
TEST(TagLaneGeometryTest, HoverLabelKeepsEightyFromEitherEnd) {
    struct Case {
        const char* name;
        double left, width, laneWidth, centre;
    };
    const Case cases[] = {
        {"near the left edge", 0, 10, 600, 80},
        {"in the middle it follows the band", 280, 40, 600, 300},
        {"near the right edge", 590, 10, 600, 520},
        {"a narrow lane centres at 80", 0, 10, 120, 80},
        {"a narrow lane, band on the right", 110, 10, 120, 80},
        {"exactly 160 wide", 150, 10, 160, 80},
    };
    for (const Case& c : cases) {
        // Only the left edge and width are filled in, since the label's position is worked out
        // from these two and the lane width.
        TagLaneBand band;
        band.left = c.left;
        band.width = c.width;
        EXPECT_DOUBLE_EQ(tagLaneHoverLabelCentreX(band, c.laneWidth), c.centre) << c.name;
    }
}

// The marker uses the same scale as the bands, so 15 of 60 seconds in 240 points is 60. Unlike a
// band that starts past the duration, which is left out, a marker beyond it stays visible on the
// right edge: 90 would give 360 and is held at 240.
TEST(TagLaneGeometryTest, MarkerAtThePendingStart) {
    struct Case {
        const char* name;
        std::optional<double> pending;
        double duration, width;
        std::optional<double> x;
    };
    const Case cases[] = {
        {"at 0 on the left edge", 0.0, 60, 240, 0.0},
        {"in the lane", 15.0, 60, 240, 60.0},
        {"beyond the duration on the right edge", 90.0, 60, 240, 240.0},
        {"none without a start", std::nullopt, 60, 240, std::nullopt},
        {"none without a duration", 5.0, 0, 240, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(tagLaneMarkerX(c.pending, c.duration, c.width), c.x) << c.name;
}

TEST(TagLaneGeometryTest, LayoutWithNoDurationShowsNothing) {
    const std::vector<ViewerTagRange> list = laneRanges({{0, 5}, {2, 8}});
    // A pending start of 3.0 is passed on purpose, so the missing marker is due to the duration of
    // 0 and not to a missing start.
    const TagLaneLayout layout = tagLaneLayout(list, assignRangeLanes(list), 3.0, 0, 400);
    EXPECT_TRUE(layout.bands.empty());
    EXPECT_FALSE(layout.markerX);
    // The ID belongs to a real range, but hovering is looked up among the bands, and there are
    // none.
    EXPECT_FALSE(tagLaneHoveredBand(layout, list[0].id()));
    // The height still follows the rows.
    EXPECT_EQ(layout.height, 20);
}

TEST(TagLaneGeometryTest, HoveredBandIsTheFirstShownWithTheID) {
    std::vector<ViewerTagRange> list = laneRanges({{70, 80}, {2, 8}, {2, 8}});
    // Only the tags differ from the range before it. The ID is made from the bounds, so both
    // ranges answer to 2.0-8.0.
    list[2].tags = {"Second"};
    const TagLaneLayout layout = tagLaneLayout(list, assignRangeLanes(list), std::nullopt, 60, 600);
    ASSERT_EQ(layout.bands.size(), 2u) << "the range past the duration is not drawn";
    EXPECT_EQ(layout.bands[0].id, layout.bands[1].id) << "equal bounds share an id";
    const auto hovered = tagLaneHoveredBand(layout, std::string("2.0-8.0"));
    ASSERT_TRUE(hovered);
    // This is the position in the list of ranges, where the undrawn first range still counts.
    // Among the bands the same one is at 0.
    EXPECT_EQ(hovered->rangeIndex, 1u);
    EXPECT_FALSE(tagLaneHoveredBand(layout, std::string("70.0-80.0"))) << "not drawn, so no label";
    EXPECT_FALSE(tagLaneHoveredBand(layout, std::string("1.0-2.0"))) << "a stale id";
    EXPECT_FALSE(tagLaneHoveredBand(layout, std::nullopt));
}

// Labels and marker texts cut fractions off without rounding: 20.5 reads 00:20 and 12.7 reads
// 00:12. Hover times keep them, as in 00:20.5. Hours appear once they are needed: 3723.25 is 3600
// + 120 + 3.25, so 01:02:03.25.
TEST(TagLaneGeometryTest, Texts) {
    const ViewerTagRange interview{MomentInterval(65, 90), {"Interview"}, {}};
    const ViewerTagRange two{MomentInterval(12, 20.5), {"Harbour", "Night"}, {}};
    // A start this small separates the two forms: the identifier keeps the exact number as 1e-05,
    // while the hover time shows 00:00.
    const ViewerTagRange tiny{MomentInterval(0.00001, 3723.25), {"A"}, {}};
    EXPECT_EQ(tagLaneBandLabel(interview), "Tagged Interview, 01:05 to 01:30");
    EXPECT_EQ(tagLaneBandLabel(two), "Tagged Harbour, Night, 00:12 to 00:20");
    EXPECT_EQ(tagLaneBandIdentifier(two.id()), "viewer.tagLane.band.12.0-20.5");
    EXPECT_EQ(tagLaneBandIdentifier(tiny.id()), "viewer.tagLane.band.1e-05-3723.25");
    EXPECT_EQ(tagLaneHoverNames(two), "Harbour, Night");
    EXPECT_EQ(tagLaneHoverTimes(two), "00:12\u201300:20.5");
    EXPECT_EQ(tagLaneHoverTimes(tiny), "00:00\u201301:02:03.25");
    EXPECT_EQ(tagLaneMarkerHelp(12.7), "Moment start \u00b7 00:12");
    EXPECT_EQ(tagLaneMarkerLabel(3725), "Moment start at 01:02:05");
}

}  // namespace
}  // namespace tovrin
