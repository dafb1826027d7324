/*
 * Checks how TovrinTagName::normalized turns typed text into a display form and a comparison key,
 * or refuses it. Two parameterised suites hold the accepted and the refused inputs, and
 * labelName() gives the accepted and refused cases readable names. Further tests build on
 * normalized() to show that keys decide whether two names are the same tag and that normalising a
 * display form again changes nothing. The last test covers the accessibility label, which is built
 * from a given display text without normalising it.
 */
#include "TovrinInteractionTypes/interaction_types.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace tovrin {
namespace {

// The count is in pieces, not bytes: 128 copies of the two-byte é make 256 bytes. A count of zero
// gives an empty string.
std::string repeated(std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

// The display form keeps the user's letter case and the key is its case-folded counterpart, so the
// two are expected separately.
struct AcceptedCase {
    const char* label;
    std::string input;
    std::string display;
    std::string key;
};

// Case labels as test names, so ctest lists readable names instead of byte dumps.
template <typename Case>
std::string labelName(const testing::TestParamInfo<Case>& info) {
    std::string name;
    // Test names may hold just letters, digits and underscores, so everything else becomes an
    // underscore. The cast is needed because isalnum is undefined for a negative char.
    for (const char* p = info.param.label; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    // The index keeps names unique even if two labels reduce to the same text. "trailing tab
    // trimmed", the third case, becomes trailing_tab_trimmed_2.
    return name + "_" + std::to_string(info.index);
}

// Carries no state; a separate fixture is needed because the parameter type is part of it.
class TagNameAccepted : public testing::TestWithParam<AcceptedCase> {};

TEST_P(TagNameAccepted, GivesDisplayAndKey) {
    const auto& c = GetParam();
    const auto name = TovrinTagName::normalized(c.input);
    // Must stop the test on refusal, since the next lines read through the optional.
    ASSERT_TRUE(name.has_value()) << c.label;
    EXPECT_EQ(name->display, c.display) << c.label;
    EXPECT_EQ(name->key, c.key) << c.label;
}

// White space goes from both ends but stays inside, and combining marks are composed before the
// size is taken. That order matters at the limit of 256 bytes: 128 decomposed é are 384 bytes on
// input but 256 once composed, so they pass. Folding differs from the lower-casing used in
// identifiers: sharp s becomes ss, and a final sigma becomes an ordinary one.
INSTANTIATE_TEST_SUITE_P(
    Cases, TagNameAccepted,
    testing::Values(
        AcceptedCase{"blanks and newline around", "  Road Trip\n", "Road Trip", "road trip"},
        AcceptedCase{"inner double space kept", "Road  Trip", "Road  Trip", "road  trip"},
        AcceptedCase{"trailing tab trimmed", "Travel\t", "Travel", "travel"},
        AcceptedCase{"trailing CR LF trimmed", "Travel\r\n", "Travel", "travel"},
        AcceptedCase{"vertical tab and form feed trimmed", "\x0B\x0CTravel\x0B", "Travel", "travel"},
        AcceptedCase{"NEL trimmed", "\xC2\x85Travel\xC2\x85", "Travel", "travel"},
        AcceptedCase{"no-break space (Zs) trimmed", "\xC2\xA0Travel\xC2\xA0", "Travel", "travel"},
        AcceptedCase{"ideographic space (Zs) trimmed", "\xE3\x80\x80Travel", "Travel", "travel"},
        AcceptedCase{"line separator (Zl) trimmed", "Travel\xE2\x80\xA8", "Travel", "travel"},
        AcceptedCase{"paragraph separator (Zp) trimmed", "\xE2\x80\xA9Travel", "Travel", "travel"},
        AcceptedCase{"braille blank (So) is not white space", "\xE2\xA0\x80Travel", "\xE2\xA0\x80Travel", "\xE2\xA0\x80travel"},
        AcceptedCase{"inner no-break space kept", "Road\xC2\xA0Trip", "Road\xC2\xA0Trip", "road\xC2\xA0trip"},
        AcceptedCase{"decomposed e acute composed", "Cafe\xCC\x81", "Caf\xC3\xA9", "caf\xC3\xA9"},
        AcceptedCase{"precomposed e acute", "Caf\xC3\xA9", "Caf\xC3\xA9", "caf\xC3\xA9"},
        AcceptedCase{"accent kept in key", "Cafe", "Cafe", "cafe"},
        AcceptedCase{"full width kept", "\xEF\xBC\xA1\xEF\xBC\xA2", "\xEF\xBC\xA1\xEF\xBC\xA2", "\xEF\xBD\x81\xEF\xBD\x82"},
        AcceptedCase{"sharp s folds to ss", "Stra\xC3\x9F" "e", "Stra\xC3\x9F" "e", "strasse"},
        AcceptedCase{"capital sharp s folds to ss", "\xE1\xBA\x9E", "\xE1\xBA\x9E", "ss"},
        AcceptedCase{"dotted capital I folds without Turkish rule", "\xC4\xB0stanbul", "\xC4\xB0stanbul", "i\xCC\x87stanbul"},
        AcceptedCase{"final sigma folds to sigma", "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3", "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3",
                     "\xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x83"},
        AcceptedCase{"ligature ffi folds fully", "\xEF\xAC\x83", "\xEF\xAC\x83", "ffi"},
        AcceptedCase{"emoji without joiner", "\xF0\x9F\x8C\xB4 Beach", "\xF0\x9F\x8C\xB4 Beach", "\xF0\x9F\x8C\xB4 beach"},
        AcceptedCase{"256 ASCII bytes", repeated("a", 256), repeated("a", 256), repeated("a", 256)},
        AcceptedCase{"128 precomposed e acute (256 bytes)", repeated("\xC3\xA9", 128), repeated("\xC3\xA9", 128), repeated("\xC3\xA9", 128)},
        AcceptedCase{"limit counted after trimming", "  " + repeated("a", 256) + "  ", repeated("a", 256), repeated("a", 256)},
        AcceptedCase{"limit counted after composition", repeated("e\xCC\x81", 128), repeated("\xC3\xA9", 128), repeated("\xC3\xA9", 128)},
        // Folding may lengthen the key past the limit; only display is bounded.
        AcceptedCase{"key may exceed 256 bytes", repeated("\xC3\x9F", 128), repeated("\xC3\x9F", 128), repeated("ss", 128)}),
    labelName<AcceptedCase>);

// The input is a std::string and not a C string, so a case can hold a NUL byte by giving its
// length explicitly.
struct RefusedCase {
    const char* label;
    std::string input;
};

class TagNameRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(TagNameRefused, HasNoNormalisedForm) {
    const auto& c = GetParam();
    EXPECT_FALSE(TovrinTagName::normalized(c.input).has_value()) << c.label;
}

// Trimming runs before control characters are refused: a tab at the end is dropped, but one inside
// refuses the name. Characters that are not white space, such as U+001F, NUL or a zero-width
// space, refuse it even at the ends. The size limit applies to bytes, so 129 é fail at 258.
// Malformed UTF-8 is refused outright, where the identifier functions replace bad bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, TagNameRefused,
    testing::Values(
        RefusedCase{"empty", ""},
        RefusedCase{"blanks only", "   "},
        RefusedCase{"newlines only", "\n\n\r\n"},
        RefusedCase{"mixed separators only", "\t\xC2\xA0\xE2\x80\xA8\xC2\x85"},
        RefusedCase{"inner tab", "Road\tTrip"},
        RefusedCase{"inner line feed", "Road\nTrip"},
        RefusedCase{"inner NUL", std::string("Road\0Trip", 9)},
        RefusedCase{"DEL", "Road\x7FTrip"},
        RefusedCase{"unit separator (Cc) is not trimmed", "\x1FRoad"},
        RefusedCase{"trailing NUL is not trimmed", std::string("Road\0", 5)},
        RefusedCase{"C1 control", "Road\xC2\x80Trip"},
        RefusedCase{"zero-width joiner emoji", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"},
        RefusedCase{"soft hyphen", "Road\xC2\xADTrip"},
        RefusedCase{"left-to-right mark", "\xE2\x80\x8ERoad"},
        RefusedCase{"zero-width space (Cf) not trimmed", "\xE2\x80\x8BRoad"},
        RefusedCase{"byte order mark", "\xEF\xBB\xBFRoad"},
        RefusedCase{"257 ASCII bytes", repeated("a", 257)},
        RefusedCase{"129 precomposed e acute (258 bytes)", repeated("\xC3\xA9", 129)},
        RefusedCase{"129 decomposed e acute", repeated("e\xCC\x81", 129)},
        RefusedCase{"huge paste", repeated("a", 1 << 20)},
        RefusedCase{"lone continuation byte", "Road\x80"},
        RefusedCase{"truncated sequence", "Caf\xC3"},
        RefusedCase{"encoded surrogate", "\xED\xA0\x80"},
        RefusedCase{"overlong slash", "\xC0\xAF"}),
    labelName<RefusedCase>);

// Case and composition do not separate tags, but accents, character width and the number of inner
// spaces do.
TEST(TagName, SameKeyExactlyWhenSameTag) {
    struct Pair {
        const char* a;
        const char* b;
        bool same;
    };
    const Pair pairs[] = {
        {"Caf\xC3\xA9", "caf\xC3\xA9", true},
        {"Cafe\xCC\x81", "caf\xC3\xA9", true},
        {"Caf\xC3\xA9", "Cafe", false},
        {"\xEF\xBC\xA1\xEF\xBC\xA2", "AB", false},
        {"STRASSE", "Stra\xC3\x9F" "e", true},
        {" Travel ", "travel", true},
        {"Road Trip", "Road  Trip", false},
    };
    for (const auto& p : pairs) {
        const auto a = TovrinTagName::normalized(p.a);
        const auto b = TovrinTagName::normalized(p.b);
        // Both must be present before their keys are read; otherwise a refused input would be
        // dereferenced below.
        ASSERT_TRUE(a && b) << p.a << " / " << p.b;
        // Compares the outcome with the expected flag, so a pair that wrongly matches fails just
        // as one that wrongly differs.
        EXPECT_EQ(a->key == b->key, p.same) << p.a << " / " << p.b;
    }
}

// A stored display form can be normalised again without drifting, so it makes no difference
// whether a name has been through the process before.
TEST(TagName, NormalisingIsIdempotent) {
    for (const char* input : {"  Road Trip\n", "Cafe\xCC\x81", "Stra\xC3\x9F" "e", "\xEF\xBC\xA1"}) {
        const auto once = TovrinTagName::normalized(input);
        ASSERT_TRUE(once);
        // Feeds back the display form and not the key, because the key has lost the original case
        // and could not give the same display again.
        const auto twice = TovrinTagName::normalized(once->display);
        ASSERT_TRUE(twice);
        EXPECT_EQ(*once, *twice);
    }
}

// An absent detail and an empty one differ: without a detail the label ends after the name, while
// an empty detail still adds the comma and space. An empty display text is accepted too and leaves
// "Tag " with its trailing space.
TEST(TagName, AccessibilityLabel) {
    struct Case {
        const char* display;
        std::optional<std::string_view> detail;
        const char* expected;
    };
    const Case cases[] = {
        {"Travel", std::nullopt, "Tag Travel"},
        {"Travel", "3 files", "Tag Travel, 3 files"},
        {"Travel", "", "Tag Travel, "},
        {"", std::nullopt, "Tag "},
    };
    for (const auto& c : cases) EXPECT_EQ(TovrinTagName::accessibilityLabel(c.display, c.detail), c.expected);
}

}  // namespace
}  // namespace tovrin
