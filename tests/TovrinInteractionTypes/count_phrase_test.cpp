// A count with its noun: the singular for one alone.
#include "TovrinInteractionTypes/count_phrase.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovrin {
namespace {

// The singular depends on the count being exactly 1, not on its last digit or size: 21 and 11 take
// the plural, as do 0 and -1. The largest 64-bit value must print in full, so the count may not be
// narrowed.
TEST(CountPhrase, TheSingularForOneAndThePluralForEveryOtherCount) {
    struct Case {
        std::int64_t count;
        const char* singular;
        const char* plural;
        const char* phrase;
    };
    const Case cases[] = {
        {0, "folder", "folders", "0 folders"},
        {1, "folder", "folders", "1 folder"},
        {2, "folder", "folders", "2 folders"},
        {1, "match", "matches", "1 match"},
        {11, "match", "matches", "11 matches"},
        {-1, "item", "items", "-1 items"},
        {21, "Moment", "Moments", "21 Moments"},
        {std::numeric_limits<std::int64_t>::max(), "file", "files", "9223372036854775807 files"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(countPhrase(c.count, c.singular, c.plural), c.phrase) << c.count;
        // The noun without its number has to follow the same choice.
        EXPECT_EQ(countedNoun(c.count, c.singular, c.plural), c.count == 1 ? c.singular : c.plural) << c.count;
    }
}

}  // namespace
}  // namespace tovrin
