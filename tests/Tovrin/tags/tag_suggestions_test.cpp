// Tag names close to a typed text: the plural rules, prefixes and typo
// allowances as tables, the ranking and its ties, and the limit.
#include "Tovrin/tags/tag_suggestions.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

UserTagSummary summary(const std::string& name, std::int64_t files = 1) {
    UserTagSummary s;
    s.id = Uuid::random();
    s.name = name;
    s.files = files;
    return s;
}

std::vector<std::string> names(const std::vector<UserTagSummary>& list) {
    std::vector<std::string> out;
    for (const UserTagSummary& s : list) out.push_back(s.name);
    return out;
}

TEST(TagNameVariantsTest, SingularFormsOfTheLastWordOnly) {
    struct Case {
        std::string folded;
        std::set<std::string> expected;
    };
    const std::vector<Case> cases{
        {"puppies", {"puppies", "puppy", "puppi", "puppie"}},
        {"boxes", {"boxes", "box", "boxe"}},
        {"dogs", {"dogs", "dog"}},
        {"glass", {"glass"}},          // "ss" keeps its s
        {"ies", {"ies", "ie"}},        // too short for "ies" and "es"
        {"us", {"us"}},                // two letters keep their s
        {"road trips", {"road trips", "road trip"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(tagNameVariants(c.folded), c.expected) << c.folded;
}

TEST(TagNameEditDistanceTest, TranspositionCostsOneAndEmptyIsTheLength) {
    EXPECT_EQ(tagNameEditDistance(U"", U"abc"), 3u);
    EXPECT_EQ(tagNameEditDistance(U"abc", U""), 3u);
    EXPECT_EQ(tagNameEditDistance(U"dogs", U"dgos"), 1u);
    EXPECT_EQ(tagNameEditDistance(U"kitten", U"sitting"), 3u);
    EXPECT_EQ(tagNameEditDistance(U"ca", U"abc"), 3u);  // no substring edited twice
}

TEST(IsSimilarTagNameTest, FormsPrefixesAndTypoAllowances) {
    struct Case {
        const char* typed;
        const char* name;
        bool similar;
    };
    const std::vector<Case> cases{
        {"dogs", "dogs", false},          // identical is not offered
        {"DOGS", "dogs", false},          // nor identical once folded
        {"dog", "dogs", true},            // plural
        {"Café", "cafes", true},          // accents folded, then the plural
        {"do", "dogs", false},            // prefix needs three characters
        {"dog", "doghouse", true},        // prefix
        {"dogz", "dogs", true},           // one edit under 8 characters
        {"cat", "bat", false},            // too short for a typo
        {"dogz", "dog", false},           // the form "dog" needs the typed word to be a plural
        {"vacation", "vacatoin", true},   // transposition
        {"vacations", "vakashuns", false},
        {"holidays", "holidxxs", true},   // two edits from 8 characters
        {"   ", "dogs", false},
        {"", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isSimilarTagName(c.typed, c.name), c.similar) << c.typed << " / " << c.name;
}

TEST(TagSuggestionsTest, RanksFormsThenPrefixesThenTyposAndKeepsTheLimit) {
    const std::vector<UserTagSummary> all{summary("guppy"), summary("puppyhood"), summary("Puppy"), summary("puppies")};
    // "Puppy" is identical and left out; puppies is a form, puppyhood a prefix, guppy a typo.
    EXPECT_EQ(names(tagSuggestions("puppy", all, 3)), (std::vector<std::string>{"puppies", "puppyhood", "guppy"}));
    EXPECT_EQ(names(tagSuggestions("puppy", all, 1)), (std::vector<std::string>{"puppies"}));
    EXPECT_TRUE(tagSuggestions("puppy", all, 0).empty());
    EXPECT_TRUE(tagSuggestions("  ", all, 3).empty());
}

TEST(TagSuggestionsTest, EqualRanksOrderByFoldedNameThenKeepTheirOrder) {
    UserTagSummary first = summary("Trip"), second = summary("trip");
    const std::vector<UserTagSummary> all{summary("tropics"), first, second};
    const auto picked = tagSuggestions("trips", all, 3);
    ASSERT_EQ(picked.size(), 2u);  // "tropics" is neither a form nor within reach
    EXPECT_EQ(picked[0].id, first.id);
    EXPECT_EQ(picked[1].id, second.id);
}

}  // namespace
}  // namespace tovrin
