/*
 * Checks reindentJSONText with tables of inputs and exact outputs, and with limit tests that build
 * large inputs in code. Every table row passes through one parameterised test that compares the
 * returned optional with the expected one, so a row states either all bytes of the result or that
 * there is no result. The suites group the rows by theme: layout, broken structure, text that is
 * not valid JSON but is still laid out, bare scalars, and grapheme clusters. The limit tests cover
 * nesting depth, total output size and the byte bound a caller can pass as third argument.
 */
#include "Tovrin/jsonreindenter/json_text_reindenter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tovrin {
namespace {

// An expected value of nullopt means the input is refused, which differs from an empty string as
// result. The name also becomes the test's suffix, so it must be unique within its suite and hold
// just letters, digits and underscores.
struct Case {
    const char* name;
    std::string input;
    std::string unit;
    std::optional<std::string> expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name for a parameter
// instead of dumping the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ReindentTable : public ::testing::TestWithParam<Case> {};

TEST_P(ReindentTable, GivesTheExactBytesOrNothing) {
    const Case& c = GetParam();
    // Comparing optionals checks presence and content together, so a stray blank or a line feed at
    // the end fails the row.
    EXPECT_EQ(reindentJSONText(c.input, c.unit), c.expected) << c.name;
}

const std::string two = "  ";
const std::optional<std::string> nothing;

INSTANTIATE_TEST_SUITE_P(
    Layout, ReindentTable,
    ::testing::Values(
        Case{"empty", "", two, nothing},
        Case{"whitespaceOnly", " \n\r\n\t ", two, nothing},
        Case{"topLevelNumber", "  42 \n", two, "42"},
        Case{"topLevelString", "\t\"a b\"  ", two, "\"a b\""},
        Case{"array", "[1,2]", two, "[\n  1,\n  2\n]"},
        Case{"objectWithEmptyArray", "{\"a\":[]}", two, "{\n  \"a\": []\n}"},
        Case{"emptyObjectAcrossLines", "{ \r\n \n }", two, "{}"},
        Case{"emptyArrayAcrossLines", "[\r\n\t]", two, "[]"},
        Case{"nestedEmptyInline", "[1,{}]", two, "[\n  1,\n  {}\n]"},
        Case{"emptyUnit", "[1,[2]]", "", "[\n1,\n[\n2\n]\n]"},
        Case{"otherUnit", "{\"k\":{\"j\":true}}", "\t", "{\n\t\"k\": {\n\t\t\"j\": true\n\t}\n}"},
        Case{"keyOrderAndEscapesKept", R"({"b":"\u00e9\"x","a":1.50E+2})", two,
             "{\n  \"b\": \"\\u00e9\\\"x\",\n  \"a\": 1.50E+2\n}"},
        Case{"openerThenOnlyWhitespace", "[  ", two, nothing}),
    [](const auto& info) { return std::string(info.param.name); });

// One fault anywhere gives no result at all, not the part laid out before it. A comma needs a
// value on both sides and an open bracket around it; a colon needs an object and something before
// it, so "[1:2]" and "{:1}" both fail.
INSTANTIATE_TEST_SUITE_P(
    StructuralFailures, ReindentTable,
    ::testing::Values(Case{"trailingComma", "[1,]", two, nothing}, Case{"leadingComma", "[,1]", two, nothing},
                      Case{"twoTopLevelValues", "1 2", two, nothing}, Case{"commaOutsideBrackets", "1,2", two, nothing},
                      Case{"loneOpener", "{", two, nothing}, Case{"loneCloser", "}", two, nothing},
                      Case{"mismatchedArray", "[}", two, nothing}, Case{"mismatchedObject", "{]", two, nothing},
                      Case{"colonInArray", "[1:2]", two, nothing}, Case{"colonOutside", "1:2", two, nothing},
                      Case{"colonAfterBrace", "{:1}", two, nothing}, Case{"valueAfterValue", "[\"a\"\"b\"]", two, nothing},
                      Case{"containerAfterValue", "[1[]]", two, nothing}, Case{"unterminatedString", "\"abc", two, nothing},
                      Case{"backslashAtEnd", "\"abc\\", two, nothing}, Case{"slashScalar", "[/]", two, nothing},
                      Case{"parenthesis", "(1)", two, nothing}),
    [](const auto& info) { return std::string(info.param.name); });

// The reindenter tracks brackets and separators but does not demand key and value pairs. These
// rows pin that tolerance: a stricter grammar would turn them into refusals. Each colon outside a
// string is followed by one blank, so "1:2" inside an object comes out as "1: 2".
INSTANTIATE_TEST_SUITE_P(
    StructuralOnly, ReindentTable,
    ::testing::Values(Case{"scalarInObject", "{1}", two, "{\n  1\n}"},
                      Case{"memberWithoutKey", "{\"a\":1,2}", two, "{\n  \"a\": 1,\n  2\n}"},
                      Case{"colonChain", "{\"a\":1:2}", two, "{\n  \"a\": 1: 2\n}"}),
    [](const auto& info) { return std::string(info.param.name); });

// Bare tokens are accepted more widely than in JSON: a leading plus, a leading dot, NaN,
// infinities and hexadecimal pass and keep their spelling. A number too large for a double, such
// as 1e400, passes too, so overflow must not count as a malformed token. Words are case-sensitive
// and must be complete, hence no result for True and nul.
INSTANTIATE_TEST_SUITE_P(
    Scalars, ReindentTable,
    ::testing::Values(Case{"negativeFraction", "-0.5", two, "-0.5"}, Case{"exponent", "1e5", two, "1e5"},
                      Case{"leadingPlusKept", "+1", two, "+1"}, Case{"leadingDot", ".5", two, ".5"},
                      Case{"nan", "NaN", two, "NaN"}, Case{"inf", "inf", two, "inf"},
                      Case{"infinity", "[Infinity]", two, "[\n  Infinity\n]"}, Case{"hex", "0x1A", two, "0x1A"},
                      Case{"hugeExponent", "1e400", two, "1e400"}, Case{"capitalTrue", "True", two, nothing},
                      Case{"nul", "nul", two, nothing}, Case{"danglingExponent", "1e", two, nothing},
                      Case{"doubleMinus", "--1", two, nothing}, Case{"words", "[true,false,null]", two,
                                                                      "[\n  true,\n  false,\n  null\n]"}),
    [](const auto& info) { return std::string(info.param.name); });

// Characters are grapheme clusters, not bytes or code points.
INSTANTIATE_TEST_SUITE_P(
    Graphemes, ReindentTable,
    ::testing::Values(
        Case{"crlfIsWhitespace", "[1,\r\n2]", two, "[\n  1,\n  2\n]"},
        Case{"combiningMarkOnBracket", "[\u0301 1]", two, nothing},
        Case{"combiningMarkOnComma", "[1,\u0301 2]", two, nothing},
        Case{"combiningMarkOnClosingQuoteKeepsString", "[\"a\"\u0301\"]", two, "[\n  \"a\"\u0301\"\n]"},
        Case{"combiningMarkOnDigit", "[1\u0301]", two, nothing},
        Case{"arabicIndicDigitJoinsToken", "[1\u0661]", two, nothing},
        Case{"letterOfAnotherScriptJoinsToken", "[1\u05D0]", two, nothing},
        Case{"noBreakSpaceIsNotWhitespace", "[1,\u00A02]", two, nothing},
        Case{"verticalTabIsNotWhitespace", "[1,\v2]", two, nothing},
        Case{"rawTabAndLineFeedInString", "[\"a\tb\nc\"]", two, "[\n  \"a\tb\nc\"\n]"},
        Case{"escapedQuoteDoesNotEnd", R"(["a\"b"])", two, "[\n  \"a\\\"b\"\n]"},
        Case{"nonAsciiStringCopied", "{\"名前\":\"café \U0001F600\"}", two,
             "{\n  \"名前\": \"café \U0001F600\"\n}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReindentLimits, DeepNestingGivesNothing) {
    const std::size_t depth = 5000;
    const std::string deep = std::string(depth, '[') + "1" + std::string(depth, ']');
    EXPECT_EQ(reindentJSONText(deep, "  "), std::nullopt);

    // The depth cap holds even when the size bound would not stop it.
    const std::string overCap = std::string(kReindentMaximumDepth + 1, '[') + std::string(kReindentMaximumDepth + 1, ']');
    // With an empty unit, indentation costs no bytes and the output stays small, so depth alone
    // can refuse this input.
    EXPECT_EQ(reindentJSONText(overCap, ""), std::nullopt);
}

TEST(ReindentLimits, ModerateNestingStillPasses) {
    const std::string nested = std::string(50, '[') + "1" + std::string(50, ']');
    const auto result = reindentJSONText(nested, "  ");
    ASSERT_TRUE(result.has_value());
    // The 1 sits inside 50 brackets, and 50 levels of two blanks make the 100 blanks searched for.
    // The last bracket returns to level zero and has no indentation.
    EXPECT_NE(result->find("\n" + std::string(100, ' ') + "1\n"), std::string::npos);
    EXPECT_EQ(result->substr(result->size() - 2), "\n]");
}

TEST(ReindentLimits, WideFlatInputPasses) {
    std::string wide = "[";
    for (int i = 0; i < 200000; ++i) wide += (i ? ",7" : "7");
    wide += "]";
    const auto result = reindentJSONText(wide, "  ");
    ASSERT_TRUE(result.has_value());
    // The sum follows the layout: 2 bytes for the opening bracket and its line feed, 3 for each
    // indented 7, 2 for each of the 199,999 commas with line feed, and 2 for the last line feed
    // and bracket. That makes 1,000,002 bytes.
    EXPECT_EQ(result->size(), std::size_t{2 + 200000 * 3 + 199999 * 2 + 2});
    EXPECT_EQ(result->substr(0, 8), "[\n  7,\n ");
}

TEST(ReindentLimits, OutputBeyondTheSizeBoundGivesNothing) {
    // Within the depth cap, but each of the 40,000 lines carries 900 units.
    std::string body;
    for (int i = 0; i < 40000; ++i) body += (i ? ",1" : "1");
    // At two blanks per level, 900 levels put 1,800 bytes before each number. Over 40,000 lines
    // that is 72,000,000 bytes of indentation from an input of about 82,000 bytes.
    const std::string heavy = std::string(900, '[') + body + std::string(900, ']');
    EXPECT_EQ(reindentJSONText(heavy, "  "), std::nullopt);

    // The length of the unit counts as well as the depth. With 8 MiB per level, "[[[[1]]]]" needs
    // 1+2+3+4+3+2+1 = 16 units, or 128 MiB, and is refused. "[[]]" needs a single unit because its
    // inner array stays inline, so it passes.
    const std::string unit(8 << 20, ' ');
    EXPECT_EQ(reindentJSONText("[[[[1]]]]", unit), std::nullopt);
    EXPECT_EQ(reindentJSONText("[[]]", unit), "[\n" + unit + "[]\n]");
}

TEST(ReindentLimits, CallersBoundStopsTheOutputAtItsByteCount) {
    const std::string text = "[1,22]";
    const std::string laidOut = "[\n  1,\n  22\n]";
    // The bound is inclusive: the layout takes 13 bytes, so 13 passes and 12 gives nothing.
    EXPECT_EQ(reindentJSONText(text, "  ", laidOut.size()), laidOut);
    EXPECT_EQ(reindentJSONText(text, "  ", laidOut.size() - 1), std::nullopt);
    // A long string or scalar counts whole before it is copied.
    EXPECT_EQ(reindentJSONText("\"" + std::string(100, 'a') + "\"", "  ", 101), std::nullopt);
    // The string above needs 102 bytes, its 100 letters and two quotes, so a bound of 101 is one
    // short. A bare scalar has no such extra and fits exactly at 100.
    EXPECT_EQ(reindentJSONText(std::string(100, '7'), "  ", 99), std::nullopt);
    EXPECT_EQ(reindentJSONText(std::string(100, '7'), "  ", 100), std::string(100, '7'));
}

}  // namespace
}  // namespace tovrin
