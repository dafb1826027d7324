/*
 * Runs one table of skip lengths through the four functions that name the skip buttons, and checks
 * that help text and symbol name carry the same whole number. Seconds are cut toward zero. A value
 * whose whole part does not fit a 64-bit integer, or that is infinite or not a number, gives the
 * plain name with no number.
 */
#include "Tovrin/viewerchrome/transport_labels.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovrin {
namespace {

TEST(TransportLabelsTest, HelpTextsAndSymbolsCarryTheWholeSeconds) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        const char* back;
        const char* forward;
        const char* backSymbol;
        const char* forwardSymbol;
    };
    // The two large rows sit on either side of the limit: 9223372036854774784 is the largest
    // double below 2^63, and the next double, 2^63 itself, no longer fits std::int64_t.
    const Case cases[] = {
        {5, "Skip Back 5s", "Skip Forward 5s", "gobackward.5", "goforward.5"},
        {10, "Skip Back 10s", "Skip Forward 10s", "gobackward.10", "goforward.10"},
        {15, "Skip Back 15s", "Skip Forward 15s", "gobackward.15", "goforward.15"},
        // Truncated toward zero, never rounded.
        {7.9, "Skip Back 7s", "Skip Forward 7s", "gobackward.7", "goforward.7"},
        {0.4, "Skip Back 0s", "Skip Forward 0s", "gobackward.0", "goforward.0"},
        {-2.7, "Skip Back -2s", "Skip Forward -2s", "gobackward.-2", "goforward.-2"},
        // No grouping, no leading zeros, no exponent.
        {1234567.0, "Skip Back 1234567s", "Skip Forward 1234567s", "gobackward.1234567", "goforward.1234567"},
        {9223372036854774784.0, "Skip Back 9223372036854774784s", "Skip Forward 9223372036854774784s",
         "gobackward.9223372036854774784", "goforward.9223372036854774784"},
        // No whole seconds: the number is left out.
        {9223372036854775808.0, "Skip Back", "Skip Forward", "gobackward", "goforward"},
        {-1e300, "Skip Back", "Skip Forward", "gobackward", "goforward"},
        {kInf, "Skip Back", "Skip Forward", "gobackward", "goforward"},
        {std::numeric_limits<double>::quiet_NaN(), "Skip Back", "Skip Forward", "gobackward", "goforward"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(skipBackHelpText(c.seconds).toStdString(), c.back);
        EXPECT_EQ(skipForwardHelpText(c.seconds).toStdString(), c.forward);
        EXPECT_EQ(skipBackSymbolName(c.seconds), c.backSymbol);
        EXPECT_EQ(skipForwardSymbolName(c.seconds), c.forwardSymbol);
    }
    // The lower limit is inclusive: -2^63 is exactly the smallest std::int64_t, so it still
    // converts.
    EXPECT_EQ(skipWholeSeconds(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
}

}  // namespace
}  // namespace tovrin
