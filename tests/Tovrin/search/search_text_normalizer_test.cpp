/*
 * Pins down how text is cut into normalised word tokens and which part of the source each token
 * reports. The same tokens are read in two ways: as a list with UTF-16 locations and lengths, and
 * through a visitor with begin and end byte offsets. Small helpers reduce both forms to plain
 * structs that tables of expected values can be compared with. Fixed tables cover folding,
 * apostrophes, clusters and damaged input, and a seeded random comparison then holds the ASCII
 * walk, in both forms, to the result of the UTF-16 path.
 */
#include "Tovrin/search/search_text_normalizer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tovrin {
namespace {

// Location and length count UTF-16 units even when the input is UTF-8: the emoji before abc takes
// four bytes but moves the token only to location 2.
struct Expected {
    std::string normalized;
    std::int64_t location;
    std::int64_t length;
};

std::vector<Expected> simple(const std::vector<SearchTextToken>& tokens) {
    std::vector<Expected> out;
    for (const auto& t : tokens) out.push_back({t.normalized, t.sourceRange.location, t.sourceRange.length});
    return out;
}

// The comparison of two vectors in the checks needs this operator for their elements, and it is
// found because it shares the namespace of the struct.
bool operator==(const Expected& a, const Expected& b) {
    return a.normalized == b.normalized && a.location == b.location && a.length == b.length;
}

// GoogleTest finds this by argument type and uses it to print a token in a failure, in place of
// the raw bytes of the struct.
void PrintTo(const Expected& e, std::ostream* os) { *os << e.normalized << " (" << e.location << ", " << e.length << ")"; }

// The documented examples of the normaliser, and the folding rules around them.
TEST(SearchTextNormalizer, ConformanceTable) {
    // The range belongs to the source and not to the folded text, so the two lengths may differ.
    // The single ligature in the file case folds to two letters, giving four letters from a length
    // of 3, while e with a combining accent gives cafe from a length of 5. One half folds to two
    // tokens, 1 and 2, and both report the one character they came from. An apostrophe stays only
    // between two letters, so 'n' loses both of its own.
    const struct {
        const char* text;
        std::vector<Expected> tokens;
    } cases[] = {
        {"", {}},
        {"  ,;! ...", {}},
        {"Hello, World!", {{"hello", 0, 5}, {"world", 7, 5}}},
        {"Don\u2019t stop", {{"don't", 0, 5}, {"stop", 6, 4}}},
        {"'quoted'", {{"quoted", 1, 6}}},
        {"rock 'n' roll", {{"rock", 0, 4}, {"n", 6, 1}, {"roll", 9, 4}}},
        {"a''b", {{"a", 0, 1}, {"b", 3, 1}}},
        {"it's'", {{"it's", 0, 4}}},
        {"\uff21\uff22\uff23\uff11\uff12\uff13", {{"abc123", 0, 6}}},
        {"\ufb01le", {{"file", 0, 3}}},
        {"Caf\u00e9", {{"cafe", 0, 4}}},
        {"Cafe\u0301", {{"cafe", 0, 5}}},
        {"3.14", {{"3", 0, 1}, {"14", 2, 2}}},
        {"\U0001F600abc", {{"abc", 2, 3}}},
        {"\u00bd", {{"1", 0, 1}, {"2", 0, 1}}},
        {"mp4 3d", {{"mp4", 0, 3}, {"3d", 4, 2}}},
        {"\u6771\u4eac\u90fd tower", {{"\u6771\u4eac\u90fd", 0, 3}, {"tower", 4, 5}}},
        {"STRASSE Stra\u00dfe", {{"strasse", 0, 7}, {"strasse", 8, 6}}},
        // The default fold has no Turkic rules: dotted capital I is plain i.
        {"\u0130stanbul", {{"istanbul", 0, 8}}},
        {"line\r\nnext", {{"line", 0, 4}, {"next", 6, 4}}},
        {"\u00c5ngstr\u00f6m", {{"angstrom", 0, 8}}},
        {"x\u2019", {{"x", 0, 1}}},
        // Cluster boundaries: marks after a precomposed letter, emoji sequences, flags, Hangul.
        {"\u00e9\u0301x", {{"ex", 0, 3}}},
        {"\U0001F468\u200D\U0001F469 ab", {{"ab", 6, 2}}},
        {"\U0001F1EB\U0001F1F7x", {{"x", 4, 1}}},
        {"\ud55c\uad6d\uc5b4 a\u0308b", {{"\ud55c\uad6d\uc5b4", 0, 3}, {"ab", 4, 3}}},
    };
    for (const auto& c : cases) EXPECT_EQ(simple(SearchTextNormalizer::tokens(std::string(c.text))), c.tokens) << c.text;
}

TEST(SearchTextNormalizer, Utf16InputAndLoneSurrogatesKeepRangesInsideTheText) {
    // A lone high surrogate separates and does not shift later ranges.
    const std::u16string text = u"ab\xD800" u"cd";
    // The surrogate takes the one unit at location 2, so cd begins at 3. Dropping it from the
    // count would give 2, and joining across it would give abcd.
    const auto tokens = SearchTextNormalizer::tokens(std::u16string_view(text));
    ASSERT_EQ(simple(tokens), (std::vector<Expected>{{"ab", 0, 2}, {"cd", 3, 2}}));
    // Invalid UTF-8 counts as one replacement character.
    EXPECT_EQ(simple(SearchTextNormalizer::tokens(std::string("ab\xff" "cd"))),
              (std::vector<Expected>{{"ab", 0, 2}, {"cd", 3, 2}}));
}

TEST(SearchTextNormalizer, AsciiTakesTheFastPathAndOthersAreFolded) {
    SearchTextNormalizer::PathCounts counts;
    SearchTextNormalizer::tokens(std::u16string_view(u"Abc caf\u00e9 x\u0301"), &counts);
    // "Abc caf" and the space before x go fast; "é" and "x́" are folded.
    EXPECT_EQ(counts.ascii, 8);
    // The counts are of clusters, not units: the text has 11 units, but x and its combining accent
    // are folded together as one, which leaves 8 and 2. The x is ASCII and still can't go the fast
    // way, because the mark after it belongs to it.
    EXPECT_EQ(counts.folded, 2);
}

TEST(SearchTextNormalizer, LongTextsAreTokenisedWhole) {
    std::string text;
    // Both words take five UTF-16 units with their space, so token i starts at 5 * i. The last
    // index, 19999, is odd and therefore an accented word, which would be six units long if bytes
    // were counted by mistake.
    for (int i = 0; i < 20000; ++i) text += i % 2 ? "caf\u00e9 " : "Word ";
    const auto tokens = SearchTextNormalizer::tokens(text);
    ASSERT_EQ(tokens.size(), 20000u);
    EXPECT_EQ(tokens.back().normalized, "cafe");
    EXPECT_EQ(tokens.back().sourceRange.location, 19999 * 5);
}

// A half-open byte range: end is the offset just past the last byte of the token, so end minus
// begin is its length in bytes.
struct ByteToken {
    std::string normalized;
    std::size_t begin, end;
    friend bool operator==(const ByteToken&, const ByteToken&) = default;
};

void PrintTo(const ByteToken& t, std::ostream* os) { *os << t.normalized << " [" << t.begin << ", " << t.end << ")"; }

std::vector<ByteToken> byteTokens(std::string_view text) {
    std::vector<ByteToken> out;
    // The normalised text is copied into a string of its own, so the collected tokens don't depend
    // on what the visitor was handed once the call returns. Returning true asks for the next
    // token.
    SearchTextNormalizer::visitTokens(text, [&](const SearchTextByteToken& t) {
        out.push_back({std::string(t.normalized), t.begin, t.end});
        return true;
    });
    return out;
}

// The full-text index reads the same tokens with the bytes they came from.
TEST(SearchTextNormalizer, ByteRangesCoverTheBytesOfEachToken) {
    // Offsets count the bytes of the source. In the curly apostrophe case the mark takes three
    // bytes, so don't covers 3 + 3 + 1 = 7, and the combining accent adds two bytes to cafe, from
    // 8 to 14. The cut-off sequence at the end of the last case yields no token.
    const struct {
        std::string text;
        std::vector<ByteToken> tokens;
    } cases[] = {
        {"", {}},
        {"Hello, World!", {{"hello", 0, 5}, {"world", 7, 12}}},
        {"it's 'quoted' a''b", {{"it's", 0, 4}, {"quoted", 6, 12}, {"a", 14, 15}, {"b", 17, 18}}},
        {"line\r\nNEXT", {{"line", 0, 4}, {"next", 6, 10}}},
        {"\ufb01le is here", {{"file", 0, 5}, {"is", 6, 8}, {"here", 9, 13}}},
        {"\uff21\uff22\uff23 news", {{"abc", 0, 9}, {"news", 10, 14}}},
        {"Stra\u00dfe map", {{"strasse", 0, 7}, {"map", 8, 11}}},
        {"Don\u2019t Cafe\u0301!", {{"don't", 0, 7}, {"cafe", 8, 14}}},
        {"\U0001F600abc \u00bd", {{"abc", 4, 7}, {"1", 8, 10}, {"2", 8, 10}}},
        {"ab\xff" "cd \xe2\x82", {{"ab", 0, 2}, {"cd", 3, 5}}},
    };
    for (const auto& c : cases) EXPECT_EQ(byteTokens(c.text), c.tokens) << c.text;

    int seen = 0;
    // The first call returns 1 < 2, which is true, and the second 2 < 2, which is false, so the
    // third word must not be visited.
    SearchTextNormalizer::visitTokens("one two three", [&](const SearchTextByteToken&) { return ++seen < 2; });
    EXPECT_EQ(seen, 2) << "a visitor that returns false stops the walk";
}

// A text of ASCII alone takes its own walk: it must give what the UTF-16 path
// gives, ranges included, for any mix of letters, digits, capitals,
// apostrophes, CR LF and punctuation.
TEST(SearchTextNormalizer, AsciiWalkAgreesWithTheFoldingPath) {
    const std::string alphabet = "aZk09 '\r\n.,-_x";
    // The fixed seed makes a failing round come up again on the next run with the same standard
    // library.
    std::mt19937 random(7);
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        // Length 0 is drawn too, so the empty text is among the rounds.
        const int length = std::uniform_int_distribution<int>(0, 12)(random);
        for (int i = 0; i < length; ++i)
            text += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
        // Copying character by character is a valid conversion here because the alphabet is pure
        // ASCII. It also makes byte offsets equal to UTF-16 offsets, which lets the three results
        // be compared directly.
        const std::u16string utf16(text.begin(), text.end());
        const auto folded = simple(SearchTextNormalizer::tokens(std::u16string_view(utf16)));
        ASSERT_EQ(simple(SearchTextNormalizer::tokens(text)), folded) << text;
        std::vector<Expected> bytes;
        // The begin and end offsets are turned into location and length, so the visitor's tokens
        // can be held against the same reference.
        for (const auto& t : byteTokens(text))
            bytes.push_back({t.normalized, std::int64_t(t.begin), std::int64_t(t.end - t.begin)});
        ASSERT_EQ(bytes, folded) << text;
    }
}

}  // namespace
}  // namespace tovrin
