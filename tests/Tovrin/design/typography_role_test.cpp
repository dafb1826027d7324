/*
 * Pins what each typography role means and checks that the fonts built from it agree. The first
 * tests compare the recipe table, made of a text style, an optional weight and a fixed-pitch flag,
 * and the relative scale of the styles. The later ones resolve real fonts and compare them with
 * the style fonts and the system's fixed font, so they hold whatever sizes and families the
 * platform supplies.
 */
#include "Tovrin/design/design.h"

#include <QFontInfo>

#include <QFontDatabase>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using R = TovrinTypographyRole;
using S = TovrinTextStyle;

TEST(TypographyTable, RolesMapToTheirTextStylesWeightsAndPitch)
{
    struct Case {
        R role;
        TovrinTypographyRecipe recipe;
    };
    const Case cases[] = {
        {R::windowTitle, {S::title2, std::nullopt, false}},
        {R::paneTitle, {S::headline, std::nullopt, false}},
        {R::sectionHeading, {S::headline, std::nullopt, false}},
        {R::body, {S::body, std::nullopt, false}},
        {R::bodyEmphasized, {S::body, QFont::DemiBold, false}},
        {R::metadata, {S::caption1, std::nullopt, false}},
        {R::caption, {S::caption2, std::nullopt, false}},
        {R::controlLabel, {S::body, std::nullopt, false}},
        {R::numericReadout, {S::caption1, std::nullopt, true}},
        {R::prominentNumericReadout, {S::title2, QFont::DemiBold, true}},
        {R::monospacedContent, {S::body, std::nullopt, true}},
    };
    // Ties the table to the list of roles: a role added there without a row here fails at this
    // line.
    ASSERT_EQ(std::size(cases), allTypographyRoles().size());
    for (const Case& c : cases)
        EXPECT_EQ(typographyRecipe(c.role), c.recipe) << rawValue(c.role);
}

TEST(TypographyTable, TextStylesAreOrderedBySize)
{
    EXPECT_GT(textStyleScale(S::title2), textStyleScale(S::body));
    // Headline and body share one size; what sets a headline apart is its weight, as the paneTitle
    // case further down shows.
    EXPECT_EQ(textStyleScale(S::headline), textStyleScale(S::body));
    EXPECT_GT(textStyleScale(S::body), textStyleScale(S::caption1));
    EXPECT_GT(textStyleScale(S::caption1), textStyleScale(S::caption2));
}

// A QFont sized in pixels reports a point size of -1, so the pixel size stands in. Two results
// compare meaningfully when both fonts were sized in the same unit.
double fontSize(const QFont& f) { return f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize(); }

TEST(TypographyFonts, CaptionIsTheSmallerStyleAndMetadataTheLarger)
{
    EXPECT_DOUBLE_EQ(fontSize(font(R::caption)), fontSize(textStyleFont(S::caption2)));
    EXPECT_DOUBLE_EQ(fontSize(font(R::metadata)), fontSize(textStyleFont(S::caption1)));
    EXPECT_LT(fontSize(font(R::caption)), fontSize(font(R::metadata)));
    EXPECT_GT(fontSize(font(R::windowTitle)), fontSize(font(R::body)));
}

TEST(TypographyFonts, GivenWeightReplacesTheRolesOwnWeight)
{
    struct Case {
        R role;
        std::optional<QFont::Weight> given;
        QFont::Weight expected;
    };
    // The weight is settled in three steps: a given weight wins, then the recipe's own, then that
    // of the text style. So bodyEmphasized is DemiBold by its recipe but Normal when Normal is
    // given, and paneTitle, whose recipe has no weight, takes DemiBold from the headline style.
    const Case cases[] = {
        {R::bodyEmphasized, std::nullopt, QFont::DemiBold},
        {R::bodyEmphasized, QFont::Normal, QFont::Normal},
        {R::prominentNumericReadout, std::nullopt, QFont::DemiBold},
        {R::prominentNumericReadout, QFont::Bold, QFont::Bold},
        {R::paneTitle, std::nullopt, QFont::DemiBold},  // the headline style is demi-bold
        {R::body, std::nullopt, QFont::Normal},
        {R::body, QFont::Light, QFont::Light},
    };
    for (const Case& c : cases)
        EXPECT_EQ(font(c.role, c.given).weight(), c.expected) << rawValue(c.role);
}

TEST(TypographyFonts, ProminentReadoutKeepsTitleSizeAndFixedPitchWhateverTheWeight)
{
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Runs once with no weight given and once with Bold, because applying a weight must not reset
    // the size or the family.
    for (std::optional<QFont::Weight> w : {std::optional<QFont::Weight>{}, std::optional<QFont::Weight>{QFont::Bold}}) {
        const QFont f = font(R::prominentNumericReadout, w);
        EXPECT_DOUBLE_EQ(fontSize(f), fontSize(textStyleFont(S::title2)));
        EXPECT_EQ(f.family(), fixed.family());
    }
    EXPECT_EQ(font(R::numericReadout).family(), fixed.family());
    EXPECT_DOUBLE_EQ(fontSize(font(R::numericReadout)), fontSize(textStyleFont(S::caption1)));
}

TEST(FontModifier, AppliesTheRoleFontWithTheOptionalWeight)
{
    const TovrinFontModifier plain{TovrinDesignContext::defaultContext(), R::bodyEmphasized, std::nullopt};
    const TovrinFontModifier regular{TovrinDesignContext::defaultContext(), R::bodyEmphasized, QFont::Normal};
    EXPECT_EQ(plain.font().weight(), QFont::DemiBold);
    EXPECT_EQ(regular.font().weight(), QFont::Normal);
    // The two modifiers differ in weight alone, so their sizes have to match.
    EXPECT_DOUBLE_EQ(fontSize(plain.font()), fontSize(regular.font()));
}

}  // namespace
}  // namespace tovrin
