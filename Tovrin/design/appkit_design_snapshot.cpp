/*
 * Resolves every colour role and every typography role once against one design context and stores
 * the results by role. Each typography role first becomes a recipe of text style plus trait bits;
 * a recipe with traits goes to a font maker, and the plain text-style font stands in when that
 * gives nothing. The one-argument capture only passes the desktop's font maker to the other.
 */
#include "Tovrin/design/appkit_design_snapshot.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace tovrin {

namespace {
constexpr std::uint32_t bit(TovrinSymbolicTrait t) { return static_cast<std::uint32_t>(t); }
}  // namespace

TovrinSnapshotFontRecipe snapshotFontRecipe(TovrinTypographyRole role)
{
    using R = TovrinTypographyRole;
    using S = TovrinTextStyle;
    const std::uint32_t bold = bit(TovrinSymbolicTrait::bold);
    const std::uint32_t mono = bit(TovrinSymbolicTrait::monospace);
    switch (role) {
    case R::windowTitle: return {S::title2, 0};
    case R::paneTitle: return {S::headline, 0};
    case R::sectionHeading: return {S::headline, 0};
    case R::body: return {S::body, 0};
    case R::bodyEmphasized: return {S::body, bold};
    case R::metadata: return {S::caption1, 0};
    case R::caption: return {S::caption2, 0};
    case R::controlLabel: return {S::body, 0};
    case R::numericReadout: return {S::caption1, mono};
    // The traits are separate bits, so both fit in one number: 2 | 1024 = 1026.
    case R::prominentNumericReadout: return {S::title2, bold | mono};
    case R::monospacedContent: return {S::body, mono};
    }
    // Reached only by a value outside the enumerators above, such as a cast integer, which then
    // reads as plain body text.
    return {S::body, 0};
}

std::optional<QFont> AppKitDesignSnapshot::systemTraitFont(const QFont& base, std::uint32_t traits)
{
    QFont result = base;
    // Monospace has to come before bold: it swaps the whole font and copies the base's weight
    // back, so bold applied earlier would be lost.
    if (traits & bit(TovrinSymbolicTrait::monospace)) {
        result = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // QFontInfo describes the font actually matched, which can differ from the one requested.
        if (!QFontInfo(result).fixedPitch())
            return std::nullopt;
        // A QFont holds a point size or a pixel size and reports -1 for the other, so the size is
        // carried over in the base's own unit.
        if (base.pointSizeF() > 0)
            result.setPointSizeF(base.pointSizeF());
        else if (base.pixelSize() > 0)
            result.setPixelSize(base.pixelSize());
        result.setWeight(base.weight());
    }
    if (traits & bit(TovrinSymbolicTrait::bold))
        result.setWeight(QFont::Bold);
    return result;
}

AppKitDesignSnapshot AppKitDesignSnapshot::capture(const TovrinDesignContext& context)
{
    return capture(context, &AppKitDesignSnapshot::systemTraitFont);
}

AppKitDesignSnapshot AppKitDesignSnapshot::capture(const TovrinDesignContext& context,
                                                   const TraitFontMaker& makeTraitFont)
{
    AppKitDesignSnapshot snapshot;
    for (TovrinColorRole role : allColorRoles())
        snapshot.colors.emplace(role, appKitColor(role, context));
    for (TovrinTypographyRole role : allTypographyRoles()) {
        const TovrinSnapshotFontRecipe recipe = snapshotFontRecipe(role);
        QFont plain = textStyleFont(recipe.style);
        std::optional<QFont> traited;
        // An empty std::function throws when called, so a caller that passes no maker gets plain
        // fonts throughout.
        if (recipe.traits != 0 && makeTraitFont)
            traited = makeTraitFont(plain, recipe.traits);
        snapshot.fonts.emplace(role, traited ? *traited : plain);
    }
    snapshot.contrast = context.contrast;
    snapshot.reduceTransparency = context.reduceTransparency;
    snapshot.differentiateWithoutColor = context.differentiateWithoutColor;
    return snapshot;
}

}  // namespace tovrin
