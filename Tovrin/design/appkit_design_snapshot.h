#pragma once
// The design context turned into concrete colours and fonts for views that
// draw themselves (item delegates, thumbnail cells, badges, text previews).
//
//   AppKitDesignSnapshot snapshot = AppKitDesignSnapshot::capture(tovrinDesign(this));
//   painter.setPen(snapshot.color(TovrinColorRole::secondaryText));
//   painter.setFont(snapshot.font(TovrinTypographyRole::metadata));
//
// A snapshot is a value: it does not follow later setting changes; build a
// new one whenever the context changes. Unlike the dynamic colours it stands
// in for, its colours are resolved for the context's scheme and contrast.

#include "Tovrin/design/color_role.h"
#include "Tovrin/design/design_context.h"
#include "Tovrin/design/typography_role.h"

#include <QColor>
#include <QFont>

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

namespace tovrin {

// Symbolic trait bits of snapshot fonts.
enum class TovrinSymbolicTrait : std::uint32_t { bold = 2, monospace = 1024 };

struct TovrinSnapshotFontRecipe {
    TovrinTextStyle style;
    std::uint32_t traits;  // an OR of TovrinSymbolicTrait bits
    friend bool operator==(const TovrinSnapshotFontRecipe&, const TovrinSnapshotFontRecipe&) = default;
};

// The snapshot's font table: bodyEmphasized is bold (not demi-bold) and the
// numeric readouts are wholly fixed-pitch.
TovrinSnapshotFontRecipe snapshotFontRecipe(TovrinTypographyRole role);

struct AppKitDesignSnapshot {
    std::unordered_map<TovrinColorRole, QColor> colors;      // one entry per colour role
    std::unordered_map<TovrinTypographyRole, QFont> fonts;   // one entry per typography role
    TovrinColorSchemeContrast contrast = TovrinColorSchemeContrast::standard;
    bool reduceTransparency = false;
    bool differentiateWithoutColor = false;

    // Makes a font of `base` with `traits`, or nothing when it cannot.
    using TraitFontMaker = std::function<std::optional<QFont>(const QFont& base, std::uint32_t traits)>;

    // A complete snapshot of `context`. Never fails: a role whose traited font
    // cannot be made gets its plain text-style font. Needs a QGuiApplication.
    static AppKitDesignSnapshot capture(const TovrinDesignContext& context);
    static AppKitDesignSnapshot capture(const TovrinDesignContext& context, const TraitFontMaker& makeTraitFont);

    // The desktop way to apply traits: bold weight, the fixed-pitch system font.
    // Gives nothing when the fixed-pitch font it finds is not fixed-pitch.
    static std::optional<QFont> systemTraitFont(const QFont& base, std::uint32_t traits);

    QColor color(TovrinColorRole role) const { return colors.at(role); }
    QFont font(TovrinTypographyRole role) const { return fonts.at(role); }
};

}  // namespace tovrin
