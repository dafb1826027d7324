// The range two typed fields give and the line under them, as one table:
// the snap at the media's end at 60 s and at 3600 s, no duration, equal
// bounds, the order, malformed fields and durations that are no length.
#include "Tovrin/momentinterval/typed_moment_range.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace tovrin {
namespace {

TEST(TypedMomentRangeTest, RangeAndSummaryAgree) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const std::string prompt = "Enter a start at or before the end";
    struct Case {
        const char* start;
        const char* end;
        std::optional<double> duration;
        std::optional<MomentInterval> range;
        std::string summary;
    };
    const Case cases[] = {
        {"00:02", "00:04.5", 60.0, MomentInterval(2, 4.5), "00:02\u201300:04.5 \u00b7 00:02.5"},
        {"00:00.1", "00:00.3", 60.0, MomentInterval(0.1, 0.3), "00:00.1\u201300:00.3 \u00b7 00:00.2"},
        {"00:07", "00:07", 60.0, MomentInterval(7, 7), "Moment at 00:07"},
        {"00:01.5", "1.5", std::nullopt, MomentInterval(1.5, 1.5), "Moment at 00:01.5"},
        // Less than a millisecond past the end is the end; a millisecond is too far, at any length.
        {"00:02", "01:00", 60.0, MomentInterval(2, 60), "00:02\u201301:00 \u00b7 00:58"},
        {"00:02", "01:00.0005", 60.0, MomentInterval(2, 60), "00:02\u201301:00 \u00b7 00:58"},
        {"00:02", "01:00.0009", 60.0, MomentInterval(2, 60), "00:02\u201301:00 \u00b7 00:58"},
        {"00:02", "01:00.001", 60.0, std::nullopt, prompt + ", up to 01:00"},
        {"00:02", "01:00:00.0005", 3600.0, MomentInterval(2, 3600), "00:02\u201301:00:00 \u00b7 59:58"},
        {"00:02", "01:00:00.001", 3600.0, std::nullopt, prompt + ", up to 01:00:00"},
        {"01:00", "01:00.0005", 60.0, MomentInterval(60, 60), "Moment at 01:00"},
        {"01:00.0005", "01:00.0005", 60.0, std::nullopt, prompt + ", up to 01:00"},  // only the end snaps
        {"00:02", "01:05.5", 65.25, std::nullopt, prompt + ", up to 01:05.25"},
        // Without a duration only the order counts.
        {"00:05", "10:00:00", std::nullopt, MomentInterval(5, 36000), "00:05\u201310:00:00 \u00b7 09:59:55"},
        {"00:05", "00:04", std::nullopt, std::nullopt, prompt},
        {"00:30", "00:20", 60.0, std::nullopt, prompt + ", up to 01:00"},
        // Malformed fields.
        {"soon", "00:04", 60.0, std::nullopt, prompt + ", up to 01:00"},
        {"00:01", "", std::nullopt, std::nullopt, prompt},
        {"1:2:3:4", "00:05", std::nullopt, std::nullopt, prompt},
        {"00:01", "00:05\n", std::nullopt, std::nullopt, prompt},
        // A zero-length media allows only its one instant; no length at all limits nothing.
        {"00:00", "00:00", 0.0, MomentInterval(0, 0), "Moment at 00:00"},
        {"00:00", "00:01", 0.0, std::nullopt, prompt + ", up to 00:00"},
        {"00:01", "99:00", nan, MomentInterval(1, 5940), "00:01\u201301:39:00 \u00b7 01:38:59"},
        {"00:02", "00:01", nan, std::nullopt, prompt},
        {"00:01", "99:00", inf, MomentInterval(1, 5940), "00:01\u201301:39:00 \u00b7 01:38:59"},
        {"00:01", "99:00", -1.0, MomentInterval(1, 5940), "00:01\u201301:39:00 \u00b7 01:38:59"},
    };
    for (const Case& c : cases) {
        const std::string where = std::string(c.start) + " / " + c.end;
        EXPECT_EQ(typedMomentRange(c.start, c.end, c.duration), c.range) << where;
        EXPECT_EQ(momentRangeSummary(c.start, c.end, c.duration), c.summary) << where;
    }
}

}  // namespace
}  // namespace tovrin
