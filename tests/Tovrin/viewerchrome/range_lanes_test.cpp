// The lanes of a file's tagged ranges and the strip's height, as tables.
#include "Tovrin/viewerchrome/range_lanes.h"

#include <gtest/gtest.h>

#include <utility>

namespace tovrin {
namespace {

// The tags and IDs are the same for all ranges, so the bounds and their order are what tells them
// apart.
std::vector<ViewerTagRange> ranges(const std::vector<std::pair<double, double>>& bounds) {
    std::vector<ViewerTagRange> out;
    for (const auto& [start, end] : bounds) out.push_back({MomentInterval(start, end), {"A"}, {"ID"}});
    return out;
}

// A range takes the lowest lane whose last range ends at or before its start. With 0-5, 5-8 and
// 3-6, the second starts where lane 0 ends and joins it, while 3 lies before 8, so the third opens
// lane 1. In 2-4 then 0-1 the ranges do not overlap, but 0 lies before 4, so a second lane opens.
TEST(RangeLanesTest, FirstFitInTheGivenOrder) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> bounds;
        std::vector<int> lanes;
        int height;
    };
    const Case cases[] = {
        {"none", {}, {}, 14},
        {"one", {{0, 5}}, {0}, 14},
        {"touching ends share a lane", {{0, 5}, {5, 8}, {3, 6}}, {0, 0, 1}, 20},
        {"the third fits after the first", {{0, 10}, {5, 15}, {10, 20}}, {0, 1, 0}, 20},
        // Not sorted first: the earlier range opens a lane the later one cannot use.
        {"given order, not time order", {{2, 4}, {0, 1}}, {0, 1}, 20},
        {"three overlapping", {{0, 10}, {1, 10}, {2, 10}}, {0, 1, 2}, 28},
        {"past three lanes the height stays", {{0, 10}, {1, 10}, {2, 10}, {3, 10}}, {0, 1, 2, 3}, 28},
        {"zero-length Moments at one point", {{4, 4}, {4, 4}, {4, 6}}, {0, 0, 0}, 14},
        {"a later lane is reused", {{0, 10}, {0, 3}, {3, 5}, {10, 12}}, {0, 1, 1, 0}, 20},
    };
    for (const Case& c : cases) {
        const std::vector<int> lanes = assignRangeLanes(ranges(c.bounds));
        EXPECT_EQ(lanes, c.lanes) << c.name;
        EXPECT_EQ(tagRangeLaneHeight(rangeLaneCount(lanes)), c.height) << c.name;
    }
}

// The height has three values: no lanes are as high as one, and from three lanes on it stays at
// 28.
TEST(RangeLanesTest, HeightOfALaneCount) {
    const std::pair<int, int> cases[] = {{0, 14}, {1, 14}, {2, 20}, {3, 28}, {4, 28}, {100, 28}};
    for (const auto& [count, height] : cases) EXPECT_EQ(tagRangeLaneHeight(count), height) << count;
    EXPECT_EQ(rangeLaneCount({}), 0);
    // The highest lane number decides and not the last one in the list: the maximum of 0, 2, 1 is
    // 2, which makes three lanes.
    EXPECT_EQ(rangeLaneCount({0, 2, 1}), 3);
}

}  // namespace
}  // namespace tovrin
