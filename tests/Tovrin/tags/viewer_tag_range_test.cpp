// The identity text of a tagged range and the plain order of its tag names.
#include "Tovrin/tags/viewer_tag_range.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tovrin {
namespace {

TEST(ViewerTagRangeTest, TheIdIsTheShortestRoundTripTextOfBothBounds) {
    const struct {
        double start, end;
        const char* id;
    } cases[] = {
        {12.5, 20, "12.5-20.0"},
        {0, 0, "0.0-0.0"},
        {-0.0, 1, "0.0-1.0"},  // the interval stores -0 as 0
        {0.1, 0.30000000000000004, "0.1-0.30000000000000004"},
        {7.25, 7.25, "7.25-7.25"},
        {3600, 1e21, "3600.0-1e+21"},
        {1e-7, 2, "1e-07-2.0"},
    };
    for (const auto& c : cases) {
        const ViewerTagRange range{MomentInterval(c.start, c.end), {}, {}};
        EXPECT_EQ(range.id(), c.id) << c.start << " " << c.end;
    }
}

TEST(ViewerTagRangeTest, NamesSortByScalarValueAfterCompositionAndRangesByStartThenEnd) {
    // "é" composed and decomposed are one name; capitals come before small letters.
    std::vector<std::string> names = {"b", "e\u0301t\u00e9", "A", "a", "\u00e9t\u00e9", "B"};
    std::stable_sort(names.begin(), names.end(), ViewerTagRange::tagNameLess);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "a", "b", "e\u0301t\u00e9", "\u00e9t\u00e9"}));
    EXPECT_FALSE(ViewerTagRange::tagNameLess("\u00e9t\u00e9", "e\u0301t\u00e9"));
    EXPECT_FALSE(ViewerTagRange::tagNameLess("e\u0301t\u00e9", "\u00e9t\u00e9"));

    std::vector<ViewerTagRange> ranges = {{MomentInterval(5, 9), {}, {}}, {MomentInterval(2, 8), {}, {}},
                                          {MomentInterval(2, 4), {}, {}}};
    std::sort(ranges.begin(), ranges.end(), ViewerTagRange::startsBefore);
    EXPECT_EQ(ranges[0].id(), "2.0-4.0");
    EXPECT_EQ(ranges[1].id(), "2.0-8.0");
    EXPECT_EQ(ranges[2].id(), "5.0-9.0");
}

}  // namespace
}  // namespace tovrin
