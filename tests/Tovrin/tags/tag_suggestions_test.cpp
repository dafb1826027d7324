// Tag names close to a typed text: folding, lengths in user-perceived
// characters, the variant rules with and without a lemmatiser, the distance,
// the similarity allowances and the ranking with its ties, each a table.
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

// A rainbow flag: one character of four code points.
const std::string kFlag = "\U0001F3F3\uFE0F\u200D\U0001F308";

TEST(FoldedTagTextTest, CaseAccentsWidthAndCompatibilityFormsFoldTheRestStays) {
    const std::pair<std::string, std::string> cases[] = {
        {"  Caf\u00e9\n", "cafe"},
        {"Cafe\u0301", "cafe"},
        {"\uff24\uff2f\uff27\uff33", "dogs"},  // full width
        {"Stra\u00dfe", "strasse"},
        {"\ufb01sh", "fish"},                     // the ligature
        {"\u00a0dogs\u2003\r\n", "dogs"},         // Unicode spaces and line breaks at the ends
        {"Road\tTrip", "road\ttrip"},             // inner spacing stays
        {"Rock  N  Roll", "rock  n  roll"},
        {"C++", "c++"},                           // punctuation stays
        {"Rock-n-Roll", "rock-n-roll"},
        {"\u0130stanbul", "istanbul"},  // no Turkish rules: the dotted capital loses its dot
        {"   ", ""},
    };
    for (const auto& [text, folded] : cases) EXPECT_EQ(foldedTagText(text), folded) << text;
}

TEST(TagNameLengthTest, CountsUserPerceivedCharacters) {
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0},
        {"abc", 3},
        {"e\u0301", 1},                        // a combining accent joins its letter
        {"\u0915\u093f", 1},                    // a spacing vowel sign joins its consonant
        {"\u1112\u1161\u11ab", 1},              // Hangul jamo make one syllable
        {kFlag, 1},                             // a ZWJ sequence
        {"\U0001F44D\U0001F3FD", 1},            // a skin tone modifier
        {"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", 2},  // two regional-indicator flags
        {"a\r\nb", 3},                          // CR LF is one
        {"\xff", 1},
    };
    for (const auto& [text, length] : cases) EXPECT_EQ(tagNameLength(text), length) << text;
}

class RecordingLemmatizer final : public TagNameLemmatizer {
public:
    std::optional<std::string> lemma(std::string_view word) const override {
        asked.emplace_back(word);
        return table.lemma(word);
    }
    TagNameLemmaTable table{{{"Mice", "Mouse"}, {"geese", "  "}, {"parties", "party"}, {"ran", "run"}}};
    mutable std::vector<std::string> asked;
};

TEST(TagNameVariantsTest, FormsOfTheLastWordOnly) {
    const RecordingLemmatizer lemmas;
    struct Case {
        std::string folded;
        const TagNameLemmatizer* lemmatizer;
        std::set<std::string> expected;
    };
    const std::vector<Case> cases{
        {"puppies", nullptr, {"puppies", "puppy", "puppi", "puppie"}},
        {"parties", nullptr, {"parties", "party", "parti", "partie"}},
        {"parties", &lemmas, {"parties", "party", "parti", "partie"}},  // the lemma is one of them
        {"boxes", nullptr, {"boxes", "box", "boxe"}},
        {"dogs", nullptr, {"dogs", "dog"}},
        {"glass", nullptr, {"glass"}},  // "ss" keeps its s
        {"bus", nullptr, {"bus", "bu"}},  // three characters: the "s" rule alone
        {"ies", nullptr, {"ies", "ie"}},  // too short for "ies" and "es"
        {"us", nullptr, {"us"}},          // two characters keep their s
        {kFlag + "es", nullptr, {kFlag + "es", kFlag + "e"}},  // three characters, not six code points
        {"road trips", nullptr, {"road trips", "road trip"}},
        {"conference talks", nullptr, {"conference talks", "conference talk"}},
        {" big  red   boxes ", nullptr, {"big red boxes", "big red box", "big red boxe"}},
        {"mice", nullptr, {"mice"}},
        {"mice", &lemmas, {"mice", "mouse"}},        // folded
        {"two mice", &lemmas, {"two mice", "two mouse"}},
        {"ran", &lemmas, {"ran", "run"}},
        {"geese", &lemmas, {"geese"}},               // a lemma that folds to nothing is none
        {"", &lemmas, {}},
        {"   ", nullptr, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(tagNameVariants(c.folded, c.lemmatizer), c.expected) << c.folded;
    EXPECT_EQ(tagNameLemma("mice", nullptr), std::nullopt);
    EXPECT_EQ(tagNameLemma("mice", &lemmas), "mouse");
    EXPECT_EQ(tagNameLemma("cats", &lemmas), std::nullopt);
}

TEST(TagNameVariantsTest, TheLemmatiserIsAskedForTheFoldedLastWord) {
    const RecordingLemmatizer lemmas;
    EXPECT_TRUE(isSimilarTagName("Two MICE", "two mouse", &lemmas));
    EXPECT_FALSE(isSimilarTagName("Two MICE", "two mouse"));
    EXPECT_EQ(lemmas.asked, (std::vector<std::string>{"mice", "mouse"}));
}

TEST(TagNameEditDistanceTest, OptimalStringAlignmentOverCharacters) {
    const struct {
        std::string a;
        std::string b;
        std::size_t distance;
    } cases[] = {
        {"", "abc", 3},
        {"abc", "", 3},
        {"", "", 0},
        {"dogs", "dgos", 1},
        {"vidoe", "video", 1},  // a transposition
        {"kitten", "sitting", 3},
        {"ca", "abc", 3},  // no substring edited twice
        {"ab\U0001F44D\U0001F3FD", "a\U0001F44D\U0001F3FDb", 1},                 // two characters swapped, three code points
        {"\U0001F1EB\U0001F1F7", "\U0001F1E9\U0001F1EA", 1},                       // one flag for another
        {"caf" + std::string("e\u0301"), "cafe", 1},                              // the accented letter is one character
    };
    for (const auto& c : cases) EXPECT_EQ(tagNameEditDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
}

TEST(IsSimilarTagNameTest, FormsPrefixesAndTypoAllowances) {
    struct Case {
        std::string typed;
        std::string name;
        bool similar;
    };
    const std::vector<Case> cases{
        {"dogs", "dogs", false},         // identical is not offered
        {"DOGS", "dogs", false},         // nor identical once folded
        {"Caf\u00e9", "cafe", false},
        {"\uff24\uff2f\uff27", "dogs", true},  // full width folds, then the plural
        {"dog", "dogs", true},           // plural
        {"moment", "Moments", true},
        {"Caf\u00e9", "cafes", true},    // accents folded, then the plural
        {"conference talk", "conference talks", true},
        {"do", "dogs", false},           // prefix needs three characters
        {"dog", "doghouse", true},       // prefix
        {"int", "Interview", true},
        {"in", "Interview", false},
        {"dogz", "dogs", true},          // one edit under 8 characters
        {"vidoe", "video", true},        // a transposition
        {"cat", "car", false},           // too short for a typo
        {"cat", "bat", false},
        {"dogz", "dog", false},          // the form "dog" needs the typed word to be a plural
        {"vacation", "vacatoin", true},  // transposition
        {"vacations", "vakashuns", false},
        {"holidays", "holidxxs", true},  // two edits from 8 characters
        {"Rock-n-Roll", "rock n roll", true},  // punctuation is not folded away: two edits apart
        // Two flags are two characters, too few for a prefix; counted as code points they were four.
        {"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA",
         "\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\U0001F1EE\U0001F1F9\U0001F1EA\U0001F1F8\U0001F1EC\U0001F1E7", false},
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

TEST(TagSuggestionsTest, RankingTable) {
    const TagNameLemmaTable lemmas({{"mice", "mouse"}, {"geese", "goose"}});
    const std::vector<UserTagSummary> moments{summary("momentum"), summary("Moments"), summary("moemnt"),
                                              summary("moment"), summary("Momentous"), summary("MOMENTS"),
                                              summary("comment"), summary("mom")};
    const std::vector<UserTagSummary> mice{summary("mousepad"), summary("Mice"), summary("house")};
    const std::vector<std::string> everyMoment{"Moments", "MOMENTS", "Momentous", "momentum", "moemnt"};
    const struct {
        const char* typed;
        const std::vector<UserTagSummary>& summaries;
        std::size_t limit;
        const TagNameLemmatizer* lemmatizer;
        std::vector<std::string> expected;
    } cases[] = {
        // Forms (equal keys in the given order), then prefixes by folded name, then typos.
        {"moment", moments, 3, nullptr, {"Moments", "MOMENTS", "Momentous"}},
        {"moment", moments, 100, nullptr, everyMoment},
        {"Moment ", moments, 100, nullptr, everyMoment},
        {"moment", moments, 0, nullptr, {}},
        {"mouse", mice, 3, nullptr, {"mousepad", "house"}},
        {"mouse", mice, 3, &lemmas, {"Mice", "mousepad", "house"}},  // the lemma makes a form
        {"", moments, 3, nullptr, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(tagSuggestions(c.typed, c.summaries, c.limit, c.lemmatizer)), c.expected) << c.typed;
}

}  // namespace
}  // namespace tovrin
