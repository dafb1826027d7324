/*
 * Turns a typography role into a QFont by way of a recipe of style, weight and pitch.
 * textStyleFont scales the desktop's general font for the style, and font() then swaps in the
 * fixed-pitch family and lays the weight on top. Two parallel tables translate roles to and from
 * their raw names.
 */
#include "Tovrin/design/typography_role.h"

#include <QFontDatabase>

#include <array>

namespace tovrin {
namespace {

using Role = TovrinTypographyRole;

// The order must match the enum's, because indexOf turns an enum value straight into a table
// position.
constexpr std::array kRoles{
    Role::windowTitle, Role::paneTitle, Role::sectionHeading, Role::body, Role::bodyEmphasized,
    Role::metadata, Role::caption, Role::controlLabel, Role::numericReadout,
    Role::prominentNumericReadout, Role::monospacedContent,
};

// Entry i names kRoles[i]. Too many names fail to compile, but too few would leave empty ones at
// the end.
constexpr std::array<std::string_view, kRoles.size()> kNames{
    "windowTitle", "paneTitle", "sectionHeading", "body", "bodyEmphasized",
    "metadata", "caption", "controlLabel", "numericReadout",
    "prominentNumericReadout", "monospacedContent",
};

// The enum starts at 1, so windowTitle (1) gives 0 and monospacedContent (11) gives 10. A value of
// 0 wraps to a huge index, which rawValue's bounds check answers with an empty name.
std::size_t indexOf(Role role) { return static_cast<std::size_t>(static_cast<int>(role) - 1); }

// A QFont is sized in points or in pixels and reports -1 for the other, so the base's own unit is
// kept. Pixel sizes are whole numbers of at least 1: 13 px at 11/13 becomes 11 px.
void setScaledSize(QFont& font, const QFont& base, double scale)
{
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * scale);
    else if (base.pixelSize() > 0)
        font.setPixelSize(qMax(1, qRound(base.pixelSize() * scale)));
}

}  // namespace

std::span<const TovrinTypographyRole> allTypographyRoles() { return kRoles; }

std::string_view rawValue(TovrinTypographyRole role)
{
    const std::size_t i = indexOf(role);
    return i < kNames.size() ? kNames[i] : std::string_view{};
}

std::optional<TovrinTypographyRole> typographyRoleFromRawValue(std::string_view raw)
{
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == raw)
            return kRoles[i];
    }
    return std::nullopt;
}

TovrinTypographyRecipe typographyRecipe(TovrinTypographyRole role)
{
    using S = TovrinTextStyle;
    switch (role) {
    case Role::windowTitle: return {S::title2, std::nullopt, false};
    case Role::paneTitle: return {S::headline, std::nullopt, false};
    case Role::sectionHeading: return {S::headline, std::nullopt, false};
    case Role::body: return {S::body, std::nullopt, false};
    case Role::bodyEmphasized: return {S::body, QFont::DemiBold, false};
    case Role::metadata: return {S::caption1, std::nullopt, false};
    case Role::caption: return {S::caption2, std::nullopt, false};
    case Role::controlLabel: return {S::body, std::nullopt, false};
    // Qt 6.4 has no font features, so monospaced digits become the fixed-pitch font.
    case Role::numericReadout: return {S::caption1, std::nullopt, true};
    case Role::prominentNumericReadout: return {S::title2, QFont::DemiBold, true};
    case Role::monospacedContent: return {S::body, std::nullopt, true};
    }
    // Reached only by a value outside the enum, which is treated as body.
    return {S::body, std::nullopt, false};
}

double textStyleScale(TovrinTextStyle style)
{
    switch (style) {
    // Ratios are against a 13-unit body, so a 10 pt general font gives a title2 of about 13.1 pt.
    case TovrinTextStyle::title2: return 17.0 / 13.0;
    case TovrinTextStyle::headline: return 1.0;
    case TovrinTextStyle::body: return 1.0;
    case TovrinTextStyle::caption1: return 11.0 / 13.0;
    case TovrinTextStyle::caption2: return 10.0 / 13.0;
    }
    return 1.0;
}

QFont textStyleFont(TovrinTextStyle style)
{
    const QFont base = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QFont font = base;
    setScaledSize(font, base, textStyleScale(style));
    // Headline has the same scale as body, so weight alone sets it apart.
    if (style == TovrinTextStyle::headline)
        font.setWeight(QFont::DemiBold);
    return font;
}

QFont font(TovrinTypographyRole role, std::optional<QFont::Weight> weight)
{
    const TovrinTypographyRecipe recipe = typographyRecipe(role);
    QFont result = textStyleFont(recipe.style);
    // The fixed-pitch font arrives with its own size and weight, so the style's are copied over to
    // keep the role's scale.
    if (recipe.fixedPitch) {
        const QFont styled = result;
        result = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        if (styled.pointSizeF() > 0)
            result.setPointSizeF(styled.pointSizeF());
        else if (styled.pixelSize() > 0)
            result.setPixelSize(styled.pixelSize());
        result.setWeight(styled.weight());
    }
    // Applied last so that it beats the style's weight; with neither a caller's nor a recipe's
    // weight, the style's stays.
    if (const auto w = weight ? weight : recipe.weight)
        result.setWeight(*w);
    return result;
}

}  // namespace tovrin
