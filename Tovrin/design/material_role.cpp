/*
 * Maps material roles to their names and to fills. shapeStyle picks a colour role and perhaps a
 * material, and resolvedColor later turns that pair into a colour for a given context, so a style
 * holds no colour of its own.
 */
#include "Tovrin/design/material_role.h"

#include <array>

namespace tovrin {
namespace {

using Material = TovrinMaterialRole;

constexpr std::array kMaterials{Material::raisedCard, Material::floatingChrome, Material::transcriptOverlay,
                                Material::edgeDrawer};
// Parallel to kMaterials and in enum order: rawValue indexes by enum value, the reverse lookup by
// position.
constexpr std::array<std::string_view, kMaterials.size()> kMaterialNames{"raisedCard", "floatingChrome",
                                                                         "transcriptOverlay", "edgeDrawer"};

}  // namespace

std::span<const TovrinMaterialRole> allMaterialRoles() { return kMaterials; }

std::string_view rawValue(TovrinMaterialRole role)
{
    // Enum values start at 1. A value of 0 gives -1, which becomes a huge unsigned index, so the
    // one bound check catches it and the name is empty.
    const auto i = static_cast<std::size_t>(static_cast<int>(role) - 1);
    return i < kMaterialNames.size() ? kMaterialNames[i] : std::string_view{};
}

std::optional<TovrinMaterialRole> materialRoleFromRawValue(std::string_view raw)
{
    for (std::size_t i = 0; i < kMaterialNames.size(); ++i) {
        if (kMaterialNames[i] == raw)
            return kMaterials[i];
    }
    return std::nullopt;
}

double materialAlpha(TovrinMaterial material)
{
    switch (material) {
    case TovrinMaterial::ultraThin: return 0.55;
    case TovrinMaterial::thin: return 0.7;
    case TovrinMaterial::regular: return 0.85;
    }
    return 1.0;
}

TovrinShapeStyle shapeStyle(TovrinMaterialRole role, bool reduceTransparency)
{
    TovrinShapeStyle style;
    style.colorRole = role == Material::raisedCard ? TovrinColorRole::raised : TovrinColorRole::floatingChrome;
    // Leaving the material unset is what makes the style solid.
    if (reduceTransparency)
        return style;
    switch (role) {
    case Material::raisedCard: style.material = TovrinMaterial::thin; break;
    case Material::floatingChrome: style.material = TovrinMaterial::ultraThin; break;
    case Material::transcriptOverlay: style.material = TovrinMaterial::ultraThin; break;
    case Material::edgeDrawer: style.material = TovrinMaterial::regular; break;
    }
    return style;
}

QColor TovrinShapeStyle::resolvedColor(const TovrinDesignContext& context) const
{
    QColor color = appKitColor(colorRole, context);
    // Multiplies the colour's own alpha instead of replacing it: 0.5 under a thin material becomes
    // 0.35.
    if (material)
        color.setAlphaF(static_cast<float>(color.alphaF() * materialAlpha(*material)));
    return color;
}

}  // namespace tovrin
