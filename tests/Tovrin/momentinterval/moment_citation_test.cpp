/*
 * Runs tables of inputs through the time code, the citation text and the whitespace trim, and
 * compares each result with a literal string. The text table rests on the other two rules, since
 * its expected paragraphs hold trimmed row text and end in a time code. The checks are non-fatal,
 * so one bad row does not hide the rows after it.
 */
#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/momentinterval/trimmed_whitespace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tovrin {
namespace {

using Row = MomentCitation::Row;

TEST(MomentCitation, TimeCodes) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // The row with 2^40 hours plus 59 s is about 3.96e15 seconds, below 2^53, so the double is
    // exact and the 59 must survive.
    const struct {
        double seconds;
        const char* code;
    } cases[] = {
        {0, "00:00"}, {-0.0, "00:00"}, {-3, "00:00"}, {inf, "00:00"}, {-inf, "00:00"}, {nan, "00:00"},
        {0.4, "00:00"}, {0.999, "00:00"}, {1, "00:01"}, {65, "01:05"}, {65.99, "01:05"},
        {3599, "59:59"}, {3599.9, "59:59"},  // fractions are dropped, never carried into the hour
        {3600, "01:00:00"}, {3661.5, "01:01:01"}, {100'000, "27:46:40"}, {360'000, "100:00:00"},
        {1099511627776.0 * 3600 + 59, "1099511627776:00:59"},
        {std::numeric_limits<double>::denorm_min(), "00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(MomentCitation::timestamp(c.seconds), c.code) << c.seconds;
    // The largest double still gets hours, minutes and seconds.
    const std::string largest = MomentCitation::timestamp(std::numeric_limits<double>::max());
    // The largest double divided by 3600 is about 4.99e304, hence 305 digits of hours, then six
    // characters for minutes and seconds.
    EXPECT_EQ(largest.size(), 305u + 6u) << largest;
    // 26 min 8 s is the exact remainder of 1568 s; a rounded division would lose it.
    EXPECT_EQ(largest.substr(305), ":26:08");
    EXPECT_EQ(largest.find_first_not_of("0123456789:"), std::string::npos);
}

TEST(MomentCitation, TextGroupsConsecutiveRows) {
    const std::string at = " \u2014 clip.mov @ ";
    const struct {
        const char* what;
        // Rows come unsorted on purpose: indices 7, 3, 4, 4 must become the runs 3-4 and 7, each
        // timed by its first index, so 30 s gives 00:30. The row at the largest index guards
        // against a run check that overflows by adding one.
        std::vector<Row> rows;
        std::string text;
    } cases[] = {
        {"nothing", {}, ""},
        {"one row", {{0, "Hello there.", 5}}, "\u201CHello there.\u201D" + at + "00:05"},
        {"runs, a repeated index dropped",
         {{7, "Seven", 70}, {3, "Three", 30}, {4, "Four", 40}, {4, "Four again", 41}},
         "\u201CThree Four\u201D" + at + "00:30\n\u201CSeven\u201D" + at + "01:10"},
        {"the first row of an index wins, in given order", {{2, "b", 9}, {2, "a", 8}}, "\u201Cb\u201D" + at + "00:09"},
        {"a blank run gives no paragraph and no empty line",
         {{1, "One", 1}, {5, "  ", 50}, {6, "\n\t", 60}, {9, "Nine", 3600}},
         "\u201COne\u201D" + at + "00:01\n\u201CNine\u201D" + at + "01:00:00"},
        {"only blank rows", {{1, " ", 1}, {3, "", 3}}, ""},
        {"trimmed and joined by one space", {{1, "  first\n", 1}, {2, "\u2003second ", 2}, {3, " ", 3}, {4, "fourth", 4}},
         "\u201Cfirst second fourth\u201D" + at + "00:01"},
        {"the time is the lowest index's, even when blank", {{11, "later", 200}, {10, " ", 100}},
         "\u201Clater\u201D" + at + "01:40"},
        {"a duplicate does not break the run", {{1, "a", 1}, {1, "x", 1}, {2, "b", 2}}, "\u201Ca b\u201D" + at + "00:01"},
        {"negative and extreme indices",
         {{std::numeric_limits<std::int64_t>::max(), "max", 9}, {std::numeric_limits<std::int64_t>::min(), "min", 1},
          {-1, "minus one", 2}, {0, "zero", 3}},
         "\u201Cmin\u201D" + at + "00:01\n\u201Cminus one zero\u201D" + at + "00:02\n\u201Cmax\u201D" + at + "00:09"},
    };
    for (const auto& c : cases) EXPECT_EQ(MomentCitation::text(c.rows, "clip.mov"), c.text) << c.what;
}

TEST(MomentCitation, TrimmingIsUnicodeAware) {
    // Only the ends are trimmed, so the double space inside " a  b " stays.
    const struct {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {"", ""}, {" \t\r\n", ""}, {"\u00A0\u2003Road Trip\u2029", "Road Trip"}, {" a  b ", "a  b"},
        {"caf\xc3\xa9\n", "caf\xc3\xa9"},
    };
    for (const auto& c : cases) EXPECT_EQ(trimmedWhitespace(c.text), c.trimmed) << c.text;
    EXPECT_EQ(trimmedWhitespace(" a\xff "), "a\xEF\xBF\xBD");  // invalid UTF-8 kept as U+FFFD, never dropped
}

}  // namespace
}  // namespace tovrin
