/*
 * Checks that random UUIDs have the version 4 layout and survive a round trip through text, and
 * that parsing takes both letter cases but no other spelling.
 */
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <gtest/gtest.h>

#include <set>

using tovrin::Uuid;

TEST(Uuid, RandomIsVersion4InCanonicalUpperCase) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const Uuid id = Uuid::random();
        const std::string text = id.string();
        ASSERT_EQ(text.size(), 36u);
        EXPECT_EQ(text[14], '4');
        // Character 19 holds the variant, whose top two bits are 10, leaving only 8, 9, A or B.
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos) << text;
        EXPECT_EQ(Uuid::parse(text), id);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 64u);
}

TEST(Uuid, ParseAcceptsEitherCaseAndRejectsOtherForms) {
    const auto upper = Uuid::parse("1B4E28BA-2FA1-4D2F-883F-0016D3CCA427");
    const auto lower = Uuid::parse("1b4e28ba-2fa1-4d2f-883f-0016d3cca427");
    ASSERT_TRUE(upper && lower);
    EXPECT_EQ(*upper, *lower);
    EXPECT_EQ(lower->string(), "1B4E28BA-2FA1-4D2F-883F-0016D3CCA427");
    EXPECT_EQ(upper->lowercase(), "1b4e28ba-2fa1-4d2f-883f-0016d3cca427");
    // The forms cover missing hyphens, one digit too few or too many, a wrong separator, a non-hex
    // digit and braces. The braced text is 36 characters long, so a length check alone would let
    // it through.
    for (const char* bad : {"", "1B4E28BA2FA14D2F883F0016D3CCA427", "1B4E28BA-2FA1-4D2F-883F-0016D3CCA42",
                            "1B4E28BA-2FA1-4D2F-883F-0016D3CCA4277", "1B4E28BA-2FA1-4D2F-883F_0016D3CCA427",
                            "1B4E28BA-2FA1-4D2F-883F-0016D3CCA42G", "{1B4E28BA-2FA1-4D2F-883F-0016D3CCA4}"})
        EXPECT_FALSE(Uuid::parse(bad).has_value()) << bad;
}
