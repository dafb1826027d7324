// Exact media time at the 600 timescale.
#include "Tovrin/composition/media_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovrin {
namespace {

TEST(MediaTimeTest, SecondsRoundToTheTimescaleHalvesAwayFromZero) {
    // The count is the seconds times 600: 1/30 gives 20, 0.4999 gives 299.94 and so 300, and
    // 1/1200 gives exactly one half, which goes to 1, or to -1 when negative.
    const std::vector<std::pair<double, std::int64_t>> cases = {
        {0.0, 0},          {-0.0, 0},        {1.0 / 30, 20},   {1.0 / 1200, 1},  {-1.0 / 1200, -1},
        {0.5001, 300},     {0.4999, 300},    {10.0, 6000},     {86400.0 * 365, 18921600000},
        {1.9e14, 114000000000000000},
    };
    for (const auto& [seconds, value] : cases) {
        const auto time = MediaTime::fromSeconds(seconds);
        ASSERT_TRUE(time) << seconds;
        EXPECT_EQ(time->value, value) << seconds;
    }
    EXPECT_DOUBLE_EQ(MediaTime{20}.seconds(), 1.0 / 30);
}

TEST(MediaTimeTest, TimesBeyondSixtyFourBitsOrNotFiniteHaveNoValue) {
    // 2^63 / 600 s is the first time whose count does not fit.
    const double limit = 9223372036854775808.0 / 600;
    EXPECT_FALSE(MediaTime::fromSeconds(limit));
    EXPECT_FALSE(MediaTime::fromSeconds(-limit * 1.0000001));
    EXPECT_TRUE(MediaTime::fromSeconds(-limit));  // -2^63 itself fits
    // The closest double below the limit, so the refusal starts exactly there.
    EXPECT_TRUE(MediaTime::fromSeconds(std::nextafter(limit, 0.0)));
    EXPECT_FALSE(MediaTime::fromSeconds(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(MediaTime::fromSeconds(std::numeric_limits<double>::quiet_NaN()));
}

TEST(MediaTimeTest, SnappedDurationIsTheDifferenceOfTheSnappedEnds) {
    // 0.5001 s is 300.06 units and rounds to 300, the same as 0.5 s, so nothing is left between
    // them.
    EXPECT_EQ(snappedDurationSeconds(0.5, 0.5001), 0.0);           // both ends at 300/600
    EXPECT_EQ(snappedDurationSeconds(0.0, 1.0 / 30), 20.0 / 600);  // one frame
    EXPECT_EQ(snappedDurationSeconds(1.0004, 2.0004), 1.0);
    EXPECT_EQ(snappedDurationSeconds(0.0008, 0.0009), 1.0 / 600);  // 0.48 → 0, 0.54 → 1
    EXPECT_FALSE(snappedDurationSeconds(0, 1e300));
    // Both ends fit but their difference does not.
    const double nearLimit = 9.2e18 / 600;
    EXPECT_FALSE(snappedDurationSeconds(-nearLimit, nearLimit));
}

}  // namespace
}  // namespace tovrin
