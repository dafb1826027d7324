#pragma once
// Material roles: the translucent surfaces of cards, floating chrome, the
// transcript overlay and edge drawers, with their solid fallbacks.
//
//   TovrinShapeStyle fill = shapeStyle(TovrinMaterialRole::raisedCard, context.reduceTransparency);
//   painter.fillPath(path, fill.resolvedColor(context));
//
// There is no blur: a material is its tint colour at the material's alpha.

#include "Tovrin/design/color_role.h"
#include "Tovrin/design/design_context.h"

#include <QColor>

#include <optional>
#include <span>
#include <string_view>

namespace tovrin {

enum class TovrinMaterialRole { raisedCard = 1, floatingChrome, transcriptOverlay, edgeDrawer };

// The translucent materials, thinnest first.
enum class TovrinMaterial { ultraThin = 1, thin, regular };

// The fill of a material role: a material tinted by a colour role, or that
// colour role drawn solid (no material).
struct TovrinShapeStyle {
    std::optional<TovrinMaterial> material;
    TovrinColorRole colorRole = TovrinColorRole::floatingChrome;

    bool isSolid() const { return !material.has_value(); }
    // The colour to fill with: the role colour, at the material's alpha when translucent.
    QColor resolvedColor(const TovrinDesignContext& context) const;

    friend bool operator==(const TovrinShapeStyle&, const TovrinShapeStyle&) = default;
};

std::span<const TovrinMaterialRole> allMaterialRoles();
std::string_view rawValue(TovrinMaterialRole role);
std::optional<TovrinMaterialRole> materialRoleFromRawValue(std::string_view raw);

// How much of its tint a material lets through as opacity (0..1).
double materialAlpha(TovrinMaterial material);

// The role's fill: its material, or with reduce transparency the solid colour
// of `raised` (raisedCard) or `floatingChrome` (every other role). Pure.
TovrinShapeStyle shapeStyle(TovrinMaterialRole role, bool reduceTransparency);

}  // namespace tovrin
