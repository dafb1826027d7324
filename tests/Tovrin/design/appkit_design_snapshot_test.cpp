/*
 * Checks that capturing a snapshot turns a design context into finished colours and fonts, one for
 * each role. A font starts as a recipe, a text style plus trait bits, and a maker function then
 * applies the traits; a test can pass its own maker to force failure. Expected colours, sizes and
 * families come from the live lookup functions and the system's fixed font instead of literals, so
 * the tests do not depend on the fonts installed.
 */
#include "Tovrin/design/design.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using R = TovrinTypographyRole;
using S = TovrinTextStyle;

// pointSizeF is -1 for a font whose size was set in pixels, so the pixel size stands in. Comparing
// two results makes sense only when both fonts use the same unit.
double size(const QFont& f) { return f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize(); }

TEST(AppKitDesignSnapshot, FontTableUsesTraitBits)
{
    struct Case {
        R role;
        S style;
        std::uint32_t traits;
    };
    // Traits add up as bits: 2 is bold and 1024 is fixed pitch, so prominentNumericReadout has 2 +
    // 1024 = 1026 and must come out as both.
    const Case cases[] = {
        {R::windowTitle, S::title2, 0},         {R::paneTitle, S::headline, 0},
        {R::sectionHeading, S::headline, 0},    {R::body, S::body, 0},
        {R::bodyEmphasized, S::body, 2},        {R::metadata, S::caption1, 0},
        {R::caption, S::caption2, 0},           {R::controlLabel, S::body, 0},
        {R::numericReadout, S::caption1, 1024}, {R::prominentNumericReadout, S::title2, 1026},
        {R::monospacedContent, S::body, 1024},
    };
    for (const Case& c : cases)
        EXPECT_EQ(snapshotFontRecipe(c.role), (TovrinSnapshotFontRecipe{c.style, c.traits})) << rawValue(c.role);
}

TEST(AppKitDesignSnapshot, DefaultContextGivesACompleteStandardSnapshot)
{
    const AppKitDesignSnapshot s = AppKitDesignSnapshot::capture(TovrinDesignContext::defaultContext());
    EXPECT_EQ(s.colors.size(), 30u);
    EXPECT_EQ(s.fonts.size(), 11u);
    EXPECT_EQ(s.contrast, TovrinColorSchemeContrast::standard);
    EXPECT_FALSE(s.reduceTransparency);
    EXPECT_FALSE(s.differentiateWithoutColor);
    // The stored colour must equal a direct lookup for the same context, so views may use either.
    for (TovrinColorRole role : allColorRoles())
        EXPECT_EQ(s.color(role), appKitColor(role, TovrinDesignContext::defaultContext())) << rawValue(role);
}

TEST(AppKitDesignSnapshot, CopiesAccessibilityFlagsAndResolvesColoursForTheContext)
{
    TovrinDesignContext context;
    // These fields are moved off their defaults, so that one left uncopied would show.
    context.colorScheme = TovrinColorScheme::dark;
    context.contrast = TovrinColorSchemeContrast::increased;
    context.reduceTransparency = true;
    context.differentiateWithoutColor = true;
    context.reduceMotion = true;
    const AppKitDesignSnapshot s = AppKitDesignSnapshot::capture(context);
    EXPECT_EQ(s.contrast, TovrinColorSchemeContrast::increased);
    EXPECT_TRUE(s.reduceTransparency);
    EXPECT_TRUE(s.differentiateWithoutColor);
    EXPECT_EQ(s.colors.size(), 30u);
    for (TovrinColorRole role : allColorRoles())
        EXPECT_EQ(s.color(role), appKitColor(role, context)) << rawValue(role);
}

TEST(AppKitDesignSnapshot, TraitsMakeBoldAndFixedPitchFonts)
{
    const AppKitDesignSnapshot s = AppKitDesignSnapshot::capture(TovrinDesignContext::defaultContext());
    const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    EXPECT_EQ(s.font(R::bodyEmphasized).weight(), QFont::Bold);
    EXPECT_EQ(s.font(R::prominentNumericReadout).weight(), QFont::Bold);
    EXPECT_EQ(s.font(R::prominentNumericReadout).family(), fixed);
    EXPECT_EQ(s.font(R::numericReadout).family(), fixed);
    EXPECT_EQ(s.font(R::monospacedContent).family(), fixed);
    // Adding traits must not change the size: a bold, fixed-pitch title2 stays as large as the
    // plain one.
    EXPECT_DOUBLE_EQ(size(s.font(R::prominentNumericReadout)), size(textStyleFont(S::title2)));
    EXPECT_DOUBLE_EQ(size(s.font(R::caption)), size(textStyleFont(S::caption2)));
    EXPECT_DOUBLE_EQ(size(s.font(R::metadata)), size(textStyleFont(S::caption1)));
}

TEST(AppKitDesignSnapshot, UnmakeableTraitFontFallsBackToThePlainStyleFont)
{
    int asked = 0;
    // Stands in for the function that applies traits; nullopt means that no such font could be
    // made.
    const auto failing = [&](const QFont&, std::uint32_t) -> std::optional<QFont> {
        ++asked;
        return std::nullopt;
    };
    const AppKitDesignSnapshot s = AppKitDesignSnapshot::capture(TovrinDesignContext::defaultContext(), failing);
    // The four are bodyEmphasized, numericReadout, prominentNumericReadout and monospacedContent.
    // Roles with traits 0 must skip the maker altogether.
    EXPECT_EQ(asked, 4);  // only the four roles with traits ask
    EXPECT_EQ(s.fonts.size(), 11u);
    // Falling back loses the traits but keeps the style, so every role still has a usable font.
    for (R role : allTypographyRoles())
        EXPECT_EQ(s.font(role), textStyleFont(snapshotFontRecipe(role).style)) << rawValue(role);
}

}  // namespace
}  // namespace tovrin
