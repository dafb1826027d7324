/*
 * Pins down the role enumerations and the colour table behind them. The role tests fix the names,
 * their order and an exact conversion between name and role. The table tests state relations
 * instead of listing every colour: which roles share a colour, which gain strength with increased
 * contrast, and how dark differs from light. Most of them go through allColorRoles or
 * kAppearances, so a new role or appearance is covered once it is listed there.
 */
#include "Tovrin/design/design.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovrin {
namespace {

// Spells each role as its raw value, so that a mismatch prints readable names instead of numbers.
template <typename Role>
std::vector<std::string> names(std::span<const Role> roles)
{
    std::vector<std::string> out;
    for (Role r : roles)
        out.emplace_back(rawValue(r));
    return out;
}

TEST(DesignRoles, EveryEnumerationListsItsCasesInDeclarationOrder)
{
    // Written out by hand on purpose: renaming, reordering, adding or dropping a role fails here
    // until this list is changed as well.
    const std::vector<std::string> colors{
        "window", "content", "raised", "recessed", "documentBlockFill", "floatingChrome",
        "transcriptOverlayBorder", "separator", "shadow", "primaryText", "secondaryText", "tertiaryText",
        "disabledText", "linkText", "accent", "selection", "focus", "success", "warning", "error",
        "informational", "transcriptSelection", "transcriptSearchScrim", "mediaImage", "mediaVideo",
        "mediaAudio", "mediaDocument", "mediaOther", "badgeScrim", "badgeForeground"};
    const std::vector<std::string> typography{
        "windowTitle", "paneTitle", "sectionHeading", "body", "bodyEmphasized", "metadata", "caption",
        "controlLabel", "numericReadout", "prominentNumericReadout", "monospacedContent"};
    const std::vector<std::string> materials{"raisedCard", "floatingChrome", "transcriptOverlay", "edgeDrawer"};
    const std::vector<std::string> shadows{"selectionIndicator", "floatingControl", "floatingActionBar",
                                           "prominentFloatingPanel", "transcriptOverlay", "edgeDrawer"};
    EXPECT_EQ(names(allColorRoles()), colors);
    EXPECT_EQ(names(allTypographyRoles()), typography);
    EXPECT_EQ(names(allMaterialRoles()), materials);
    EXPECT_EQ(names(allShadowRoles()), shadows);
    EXPECT_EQ(allColorRoles().size(), 30u);
    EXPECT_EQ(allTypographyRoles().size(), 11u);
}

// Fails if two roles share a raw value, since the lookup could return only one of them.
TEST(DesignRoles, RawValuesRoundTripForEveryCase)
{
    for (TovrinColorRole r : allColorRoles())
        EXPECT_EQ(colorRoleFromRawValue(rawValue(r)), r) << rawValue(r);
    for (TovrinTypographyRole r : allTypographyRoles())
        EXPECT_EQ(typographyRoleFromRawValue(rawValue(r)), r) << rawValue(r);
    for (TovrinMaterialRole r : allMaterialRoles())
        EXPECT_EQ(materialRoleFromRawValue(rawValue(r)), r) << rawValue(r);
    for (TovrinShadowRole r : allShadowRoles())
        EXPECT_EQ(shadowRoleFromRawValue(rawValue(r)), r) << rawValue(r);
}

TEST(DesignRoles, NearMissStringsNameNoRole)
{
    // The lookup is exact: no trimming, no ignoring of case and no matching of prefixes. The empty
    // string names no role either.
    for (const char* raw : {"", "mediaimage", "MediaImage", "mediaImage ", " window", "Window", "windowBackground"})
        EXPECT_EQ(colorRoleFromRawValue(raw), std::nullopt) << '"' << raw << '"';
    EXPECT_EQ(typographyRoleFromRawValue("Caption"), std::nullopt);
    // caption2 is a text style and not a typography role; the two sets of names must not mix.
    EXPECT_EQ(typographyRoleFromRawValue("caption2"), std::nullopt);
    EXPECT_EQ(materialRoleFromRawValue("RaisedCard"), std::nullopt);
    EXPECT_EQ(shadowRoleFromRawValue("edgedrawer"), std::nullopt);
}

struct Appearance {
    TovrinColorScheme scheme;
    TovrinColorSchemeContrast contrast;
};

// Every combination of scheme and contrast, so a rule checked in this loop holds for the whole
// table.
constexpr Appearance kAppearances[] = {
    {TovrinColorScheme::light, TovrinColorSchemeContrast::standard},
    {TovrinColorScheme::light, TovrinColorSchemeContrast::increased},
    {TovrinColorScheme::dark, TovrinColorSchemeContrast::standard},
    {TovrinColorScheme::dark, TovrinColorSchemeContrast::increased},
};

// These roles have separate names but must look alike. Anyone changing one colour of a pair has to
// change the other too, or give up the pair here.
TEST(ColorTable, SharedPairsStayEqualInEveryAppearance)
{
    using R = TovrinColorRole;
    const std::pair<R, R> pairs[] = {
        {R::raised, R::floatingChrome},           {R::transcriptOverlayBorder, R::separator},
        {R::warning, R::transcriptSelection},     {R::informational, R::mediaDocument},
        {R::secondaryText, R::mediaOther},
    };
    for (const Appearance& a : kAppearances) {
        for (auto [x, y] : pairs)
            EXPECT_EQ(appKitColor(x, a.scheme, a.contrast), appKitColor(y, a.scheme, a.contrast))
                << rawValue(x) << " vs " << rawValue(y);
    }
}

TEST(ColorTable, ScrimsAreBlackAtTheirOwnAlphaAndBadgeForegroundIsWhite)
{
    for (const Appearance& a : kAppearances) {
        const QColor search = appKitColor(TovrinColorRole::transcriptSearchScrim, a.scheme, a.contrast);
        const QColor badge = appKitColor(TovrinColorRole::badgeScrim, a.scheme, a.contrast);
        // rgb() leaves the alpha out, so colour and opacity are checked separately.
        EXPECT_EQ(search.rgb(), QColor(Qt::black).rgb());
        // The tolerance is finer than one 8-bit step: 0.1 stored as 26/255 would be about 0.102
        // and fail.
        EXPECT_NEAR(search.alphaF(), 0.1, 1e-3);
        EXPECT_EQ(badge.rgb(), QColor(Qt::black).rgb());
        EXPECT_NEAR(badge.alphaF(), 0.55, 1e-3);
        EXPECT_EQ(appKitColor(TovrinColorRole::badgeForeground, a.scheme, a.contrast), QColor(Qt::white));
        EXPECT_EQ(appKitColor(TovrinColorRole::shadow, a.scheme, a.contrast), QColor(Qt::black));
    }
}

TEST(ColorTable, IncreasedContrastStrengthensOnlyTextSeparatorsAndFocus)
{
    using R = TovrinColorRole;
    // mediaOther belongs here because it shares its colour with secondaryText, and
    // transcriptOverlayBorder because it shares with separator. Changing this list without the
    // pairs above would make the two tests contradict each other.
    const std::vector<R> strengthened{R::transcriptOverlayBorder, R::separator, R::primaryText, R::secondaryText,
                                      R::tertiaryText, R::disabledText, R::focus, R::mediaOther};
    for (TovrinColorScheme scheme : {TovrinColorScheme::light, TovrinColorScheme::dark}) {
        for (R role : allColorRoles()) {
            const QColor standard = appKitColor(role, scheme, TovrinColorSchemeContrast::standard);
            const QColor increased = appKitColor(role, scheme, TovrinColorSchemeContrast::increased);
            const bool expectStronger = std::find(strengthened.begin(), strengthened.end(), role) != strengthened.end();
            // Stronger means more opaque, so a strengthened role needs an alpha below 1 at
            // standard contrast. The remaining roles must match exactly, not just closely.
            if (expectStronger)
                EXPECT_GT(increased.alphaF(), standard.alphaF()) << rawValue(role);
            else
                EXPECT_EQ(increased, standard) << rawValue(role);
        }
    }
}

TEST(ColorTable, DarkSchemeChangesSurfacesAndText)
{
    using R = TovrinColorRole;
    for (R role : {R::window, R::content, R::raised, R::recessed, R::primaryText, R::accent}) {
        const QColor light = appKitColor(role, TovrinColorScheme::light, TovrinColorSchemeContrast::standard);
        const QColor dark = appKitColor(role, TovrinColorScheme::dark, TovrinColorSchemeContrast::standard);
        // Says only that the colours differ; the direction is checked below for one surface and
        // one text role.
        EXPECT_NE(light, dark) << rawValue(role);
    }
    // Surfaces get darker, text lighter.
    const auto lightness = [](R role, TovrinColorScheme s) {
        return appKitColor(role, s, TovrinColorSchemeContrast::standard).lightnessF();
    };
    EXPECT_LT(lightness(R::window, TovrinColorScheme::dark), lightness(R::window, TovrinColorScheme::light));
    EXPECT_GT(lightness(R::primaryText, TovrinColorScheme::dark), lightness(R::primaryText, TovrinColorScheme::light));
}

TEST(ColorTable, ContextShorthandResolvesTheContextsSchemeAndContrast)
{
    TovrinDesignContext context;
    context.colorScheme = TovrinColorScheme::dark;
    context.contrast = TovrinColorSchemeContrast::increased;
    // These two flags must not sway the colour: the result has to equal a lookup by scheme and
    // contrast alone.
    context.reduceTransparency = true;
    context.differentiateWithoutColor = true;
    for (TovrinColorRole role : allColorRoles())
        EXPECT_EQ(appKitColor(role, context),
                  appKitColor(role, TovrinColorScheme::dark, TovrinColorSchemeContrast::increased));
}

}  // namespace
}  // namespace tovrin
