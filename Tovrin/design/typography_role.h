#pragma once
// Typography roles: the text styles views name instead of fonts.
//
//   label->setFont(font(TovrinTypographyRole::metadata));
//   QFont heavy = font(TovrinTypographyRole::prominentNumericReadout, QFont::Bold);
//
// Every font derives from the desktop's general font, so sizes follow the
// user's font setting; each text style is a fixed ratio of that size.

#include <QFont>

#include <optional>
#include <span>
#include <string_view>

namespace tovrin {

enum class TovrinTypographyRole {
    windowTitle = 1,
    paneTitle,
    sectionHeading,
    body,
    bodyEmphasized,
    metadata,
    caption,
    controlLabel,
    numericReadout,
    prominentNumericReadout,
    monospacedContent,
};

// The text styles the roles are built on.
enum class TovrinTextStyle { title2 = 1, headline, body, caption1, caption2 };

// What a role is made of, as data: its text style, the weight it imposes on
// that style (if any) and whether it needs the fixed-pitch font.
struct TovrinTypographyRecipe {
    TovrinTextStyle style;
    std::optional<QFont::Weight> weight;
    bool fixedPitch;
    friend bool operator==(const TovrinTypographyRecipe&, const TovrinTypographyRecipe&) = default;
};

// Every typography role in declaration order (11 of them).
std::span<const TovrinTypographyRole> allTypographyRoles();
std::string_view rawValue(TovrinTypographyRole role);
std::optional<TovrinTypographyRole> typographyRoleFromRawValue(std::string_view raw);

TovrinTypographyRecipe typographyRecipe(TovrinTypographyRole role);

// The style's size relative to the desktop's general font (body is 1).
double textStyleScale(TovrinTextStyle style);

// The plain font of a text style: the general font at the style's size, with
// the style's own weight (headline is demi-bold). Needs a QGuiApplication.
QFont textStyleFont(TovrinTextStyle style);

// The role's font. A given weight replaces the role's own weight, so
// bodyEmphasized with QFont::Normal is drawn normal. Needs a QGuiApplication.
QFont font(TovrinTypographyRole role, std::optional<QFont::Weight> weight = std::nullopt);

}  // namespace tovrin
