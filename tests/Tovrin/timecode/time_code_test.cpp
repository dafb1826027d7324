// Typed time codes and the codes shown back: the grammar as one table run
// under C.UTF-8 and under a decimal-comma locale, the formatter around its
// rounding boundaries, the round trip of typed values, the four duration
// formatters and the whole-microsecond difference.
#include "Tovrin/timecode/time_code.h"

#include "tests/support/comma_decimal_locale.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

// An empty optional means the text must be refused, which is not the same as reading it as 0
// seconds.
struct ParseCase {
    std::string text;
    std::optional<double> seconds;
};

const std::vector<ParseCase>& parseCases() {
    // Only the first field may pass 59: "90:00" is 5400 s, but "1:60" is refused. The longest time
    // is 1e12 s and is itself excluded: 277777777 * 3600 + 46 * 60 + 40 is exactly that, and
    // 39.9996 seconds reach it after rounding to milliseconds. The byte 0xff stands in a literal
    // of its own because a hex escape would otherwise take the following 1 as another digit.
    static const std::vector<ParseCase> cases{
        {"01:05", 65},
        {"1:02:03.5", 3723.5},
        {"  \t75\t ", 75},
        {"\u00a01:05\u3000", 65},  // no-break and ideographic spaces are horizontal space
        {"\u20091:05\u202f", 65},  // thin and narrow no-break spaces too
        {"90", 90},
        {"7", 7},
        {"0.5", 0.5},
        {"1:00:00.001", 3600.001},
        {"90:00", 5400},
        {"100:00:00", 360000},
        {"0:0", 0},
        {"1:05.250", 65.25},
        {"59.9", 59.9},
        {"1:2:3", 3723},
        {"00:00.001", 0.001},
        {"0001:05", 65},
        {"277777777:46:39.999", 999999999999.999},  // just below the longest time
        {"277777777:46:40", std::nullopt},
        {"277777777:46:39.9996", std::nullopt},  // rounds to the longest
        {"999999999999:59:59.99999999", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"1:60", std::nullopt},
        {"1:05:60", std::nullopt},
        {"1:60.5", std::nullopt},
        {"1:59.99999999999999999", std::nullopt},  // reads as 60
        {"1:2:3:4", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {":05", std::nullopt},
        {"05:", std::nullopt},
        {"1::05", std::nullopt},
        {":", std::nullopt},
        {"1.5:00", std::nullopt},
        {"1:05.5:00", std::nullopt},
        {".5", std::nullopt},
        {"5.", std::nullopt},
        {"1:.5", std::nullopt},
        {"1..5", std::nullopt},
        {"1.2.3", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {"1e3", std::nullopt},
        {"1,5", std::nullopt},
        {"1:05,5", std::nullopt},
        {"0x1A", std::nullopt},
        {"inf", std::nullopt},
        {"1 :05", std::nullopt},
        {"1: 05", std::nullopt},
        {"1:05\n", std::nullopt},  // a line break is not trimmed
        {"\n1:05", std::nullopt},
        {"1:05\r\n", std::nullopt},
        {"1:05\u200b", std::nullopt},          // a zero-width space is no space separator
        {"\uff11:\uff10\uff15", std::nullopt},  // full-width digits
        {"\u0661:\u0660\u0665", std::nullopt},  // Arabic-Indic digits
        {"\xff" "1:05", std::nullopt},          // not UTF-8
        {std::string(400, '9'), std::nullopt},  // not finite
        {std::string(400, '9') + ":00", std::nullopt},
    };
    return cases;
}

void expectParseTable() {
    // The seconds are compared exactly, without a tolerance. EXPECT keeps the loop going, so one
    // run names every row that fails.
    for (const ParseCase& c : parseCases()) EXPECT_EQ(parseTimeCode(c.text), c.seconds) << "\"" << c.text << "\"";
}

TEST(ParseTimeCodeTest, GrammarUnderCUtf8) {
    // A missing locale makes setlocale return null, and the test stops instead of running the
    // table under some other one.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    expectParseTable();
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, "C");
}

TEST(ParseTimeCodeTest, GrammarUnderADecimalCommaLocale) {
    test::CommaDecimalLocale german;
    ASSERT_TRUE(german.active()) << german.failure();
    // What a locale-following reader would do here: stop at the point.
    char* end = nullptr;
    // Shows that the comma locale is really in force. Without this the table could pass here under
    // a point locale and prove nothing.
    EXPECT_EQ(std::strtod("1.5", &end), 1.0);
    expectParseTable();
    // The formatter must not follow the locale either, or the code shown could not be typed back
    // in.
    EXPECT_EQ(preciseTimeCode(65.25), "01:05.25");
}

TEST(PreciseTimeCodeTest, RoundingBoundariesHoursAndValuesThatCannotBeShown) {
    // Seconds are rounded to whole milliseconds before they are split into fields, so a carry runs
    // all the way up: 59.9995 s becomes 60000 ms and shows as 01:00, and 3599.9995 s gains an hour
    // field. Zeros at the end of the fraction are dropped, and so is an hour of 0. Negative and
    // non-finite values show as zero.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "00:00"},
        {-0.0, "00:00"},
        {7, "00:07"},
        {65.5, "01:05.5"},
        {65.25, "01:05.25"},
        {65.125, "01:05.125"},
        {65.0004, "01:05"},
        {0.0005, "00:00.001"},   // half a millisecond rounds away from zero
        {0.00049, "00:00"},
        {0.05, "00:00.05"},
        {1.2345, "00:01.235"},   // the product is exactly 1234.5
        {12.3456, "00:12.346"},  // the product is just below 12345.6
        {59.9995, "01:00"},
        {59.9994, "00:59.999"},
        {3599.9995, "01:00:00"},
        {3600, "01:00:00"},
        {3600.001, "01:00:00.001"},
        {3723.5, "01:02:03.5"},
        {36000.25, "10:00:00.25"},
        {360000, "100:00:00"},
        {std::numeric_limits<double>::denorm_min(), "00:00"},
        {-1, "00:00"},
        {-0.0004, "00:00"},
        {kInfinity, "00:00"},
        {-kInfinity, "00:00"},
        {kNaN, "00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(preciseTimeCode(c.seconds), c.text) << c.seconds;
}

TEST(PreciseTimeCodeTest, TypedValuesReadTheSameWhenShownAgain) {
    // These are written just as the formatter writes them, with padded fields and no zeros at the
    // end of the fraction. A text like "1:05" would read well but come back as "01:05".
    for (const char* typed : {"00:00", "00:00.001", "00:00.5", "00:59.999", "01:05.25", "59:59.999", "01:00:00",
                              "01:02:03.5", "99:59:59.999", "123:04:05.006", "277777777:46:39.999"}) {
        const std::optional<double> seconds = parseTimeCode(typed);
        ASSERT_TRUE(seconds) << typed;
        EXPECT_EQ(preciseTimeCode(*seconds), typed);
    }
    // Every code shown reads back to a time with the same code: each
    // millisecond of the first ten seconds, then steps across a hundred hours.
    std::vector<double> times;
    for (int ms = 0; ms < 10'000; ++ms) times.push_back(ms / 1000.0);
    // The step of 7919 ms shares no factor with 1000, so the millisecond part runs through all its
    // values while the hours climb to 100.
    for (long long ms = 0; ms < 360'000'000LL; ms += 7'919) times.push_back(double(ms) / 1000.0);
    for (double seconds : times) {
        const std::string code = preciseTimeCode(seconds);
        const std::optional<double> again = parseTimeCode(code);
        ASSERT_TRUE(again) << code;
        // Codes are compared, not seconds, because the code is what must stay the same. ASSERT
        // stops at the first miss instead of reporting tens of thousands.
        ASSERT_EQ(preciseTimeCode(*again), code) << seconds;
    }
}

TEST(DurationFormatterTest, PositionalAndAbbreviatedStylesOfWholeSeconds) {
    const struct {
        // Held by reference, which works because each function returns a formatter that outlives
        // the table.
        const DurationFormatter& formatter;
        double seconds;
        const char* text;
    } cases[] = {
        {minuteSecondFormatter(), 0, "00:00"},
        {minuteSecondFormatter(), 65, "01:05"},
        {minuteSecondFormatter(), 65.9, "01:05"},  // a fraction is dropped
        {minuteSecondFormatter(), 3725, "62:05"},  // without hours the minutes hold them
        {minuteSecondFormatter(), -4, "00:00"},
        {minuteSecondFormatter(), -0.0, "00:00"},
        {minuteSecondFormatter(), kNaN, "00:00"},
        {hourMinuteSecondFormatter(), 0, "00:00:00"},
        {hourMinuteSecondFormatter(), 3725, "01:02:05"},
        {hourMinuteSecondFormatter(), 360000, "100:00:00"},
        {hourMinuteSecondFormatter(), kInfinity, "00:00:00"},
        {abbreviatedMinuteSecondFormatter(), 59, "0m 59s"},
        {abbreviatedMinuteSecondFormatter(), 3599, "59m 59s"},
        {abbreviatedHourMinuteSecondFormatter(), 3600, "1h 0m 0s"},
        {abbreviatedHourMinuteSecondFormatter(), 3725, "1h 2m 5s"},
        {abbreviatedHourMinuteFormatter(), 3600, "1h 0m"},
        {abbreviatedHourMinuteFormatter(), 3725, "1h 2m"},  // the seconds are dropped, not rounded
        {abbreviatedHourMinuteFormatter(), 7199.9, "1h 59m"},
        {abbreviatedHourMinuteFormatter(), -1, "0h 0m"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.formatter.format(c.seconds), c.text) << c.seconds;
    // Compares addresses: two calls must return the same object, not two equal ones.
    EXPECT_EQ(&minuteSecondFormatter(), &minuteSecondFormatter()) << "one value, made once";
    EXPECT_EQ(hourMinuteSecondFormatter().units(), DurationFormatter::Units::hoursMinutesSeconds);
    EXPECT_EQ(abbreviatedMinuteSecondFormatter().style(), DurationFormatter::Style::abbreviated);
}

TEST(PlainTimeCodeTest, TruncatesAndPadsTheHour) {
    // Here the fraction is cut off, never rounded up, so 3599.9 stays at 59:59 and gains no hour.
    // The hour appears only from 3600 s on, padded to two digits.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "00:00"},       {0.999, "00:00"},     {65.99, "01:05"},     {3599.9, "59:59"},
        {3600, "01:00:00"}, {3661.5, "01:01:01"}, {-3, "00:00"},        {kNaN, "00:00"},
        {kInfinity, "00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(plainTimeCode(c.seconds), c.text) << c.seconds;
}

TEST(MicrosecondsBetweenTest, OneMillisecondIsTheSameAtEveryMagnitude) {
    // The raw differences disagree: 60.001 - 60 falls short of 0.001, 3600.001 - 3600 does not.
    ASSERT_LT(60.001 - 60, 0.001);
    // Both checks secure the premise. If plain subtraction gave the same verdict at 60 s and at
    // 3600 s, the table below would show nothing.
    ASSERT_GE(3600.001 - 3600, 0.001);
    // The difference is rounded to whole microseconds, which removes the error of the subtraction:
    // 60.0009994 - 60 is 999.4 and gives 999. The sign is kept when the order is reversed.
    const struct {
        double later;
        double earlier;
        double microseconds;
    } cases[] = {
        {60.001, 60, 1000},
        {3600.001, 3600, 1000},
        {360000.001, 360000, 1000},
        {60.0005, 60, 500},
        {60.0009994, 60, 999},
        {60, 60.001, -1000},
        {0, 0, 0},
        {1.5, 1, 500000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(microsecondsBetween(c.later, c.earlier), c.microseconds) << c.later << " - " << c.earlier;
    // Non-finite times pass through as in plain subtraction, so infinity minus infinity is NaN.
    // NaN equals nothing, itself included, hence isnan instead of a comparison.
    EXPECT_EQ(microsecondsBetween(kInfinity, 60), kInfinity);
    EXPECT_TRUE(std::isnan(microsecondsBetween(kNaN, 60)));
    EXPECT_TRUE(std::isnan(microsecondsBetween(kInfinity, kInfinity)));
}

TEST(SecondsIdentityTextTest, ShortestDigitsWithAFractionAndExponentsOnlyAtTheFarEnds) {
    // A whole number keeps ".0" and the digits are the fewest that still identify the double. The
    // form changes at both ends: 0.0001 is positional and 0.00001 is not, while 2^54 is still
    // written out and 1e17 is not.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {12, "12.0"},
        {3.25, "3.25"},
        {0, "0.0"},
        {0.1, "0.1"},
        {60.001, "60.001"},
        {1.0 / 3, "0.3333333333333333"},
        {0.0001, "0.0001"},  // the last positional form below 1
        {0.00001, "1e-05"},
        {0.000015, "1.5e-05"},
        {100000, "100000.0"},  // positional where plain to_chars writes 1e+05
        {3600 * 48, "172800.0"},
        {1e12, "1000000000000.0"},
        {18014398509481984.0, "18014398509481984.0"},  // 2^54
        {1e17, "1e+17"},
        {-2.5, "-2.5"},
        {kInfinity, "inf"},
        {-kInfinity, "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(secondsIdentityText(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(secondsIdentityText(kNaN), "nan");
    // Every text reads back as the same double.
    for (const double seconds : {0.1 + 0.2, 1e-7, 12345.678901234, 86399.999, 9007199254740993.0}) {
        // The sum 0.1 + 0.2 needs 17 digits to be told apart from 0.3. The last value, 2^53 + 1,
        // has no double of its own and is already rounded to 2^53 when the test is compiled.
        const std::string text = secondsIdentityText(seconds);
        double read = 0;
        // from_chars ignores the locale and accepts both the positional and the exponent form, so
        // one reader serves for every text here.
        std::from_chars(text.data(), text.data() + text.size(), read);
        EXPECT_EQ(read, seconds) << text;
    }
}

}  // namespace
}  // namespace tovrin
