/*
 * Checks the text form of dates: UTC, with milliseconds when written and with or without them when
 * read. Writing drops finer digits, so a date that went through text equals the original only
 * after truncateToMilliseconds.
 */
#include "TovrinIntelligenceCore/foundation/datetime_text.h"

#include <gtest/gtest.h>

using namespace tovrin;
using namespace std::chrono;

TEST(DatetimeText, FormatsUtcAndTruncatesToTheMillisecond) {
    // 123999 microseconds must come out as .123; rounding would give .124.
    const SystemTime t = system_clock::from_time_t(1797456247) + microseconds(123999);
    EXPECT_EQ(formatDatetimeText(t), "2026-12-16 21:24:07.123");
    EXPECT_EQ(formatDatetimeText(system_clock::from_time_t(978307200)), "2001-01-01 00:00:00.000");
    // Before 1970 truncation goes to the earlier millisecond; cutting toward zero would print
    // 1970-01-01 00:00:00.000.
    EXPECT_EQ(formatDatetimeText(system_clock::from_time_t(0) - microseconds(1)), "1969-12-31 23:59:59.999");
    EXPECT_EQ(truncateToMilliseconds(t), system_clock::from_time_t(1797456247) + milliseconds(123));
}

TEST(DatetimeText, StoredAndFreshDatesCompareEqualAfterTruncation) {
    const SystemTime fresh = system_clock::now();
    const auto stored = parseDatetimeText(formatDatetimeText(fresh));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, truncateToMilliseconds(fresh));
}

TEST(DatetimeText, Parse) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"2026-12-16 21:24:07.123", true}, {"2026-12-16 21:24:07", true},   {"2026-12-16T21:24:07.123", false},
        {"2026-12-16 21:24:07.12", false}, {"2026-13-01 00:00:00", false},  {"2026-12-16 21:60:07", false},
        {"2026-12-16 21:24:07.123Z", false}, {"", false},
    };
    // A fraction has exactly three digits or is absent, so ".12" is refused.
    for (const auto& c : cases) EXPECT_EQ(parseDatetimeText(c.text).has_value(), c.ok) << c.text;
    EXPECT_EQ(*parseDatetimeText("2026-12-16 21:24:07"), system_clock::from_time_t(1797456247));
}
