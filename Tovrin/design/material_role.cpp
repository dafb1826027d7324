#include "Tovrin/design/material_role.h"

#include <array>

namespace tovrin {
namespace {

using Role = TovrinMaterialRole;

constexpr std::array kRoles{Role::raisedCard, Role::floatingChrome, Role::transcriptOverlay, Role::edgeDrawer};
constexpr std::array<std::string_view, kRoles.size()> kNames{"raisedCard", "floatingChrome", "transcriptOverlay",
                                                             "edgeDrawer"};

}  // namespace

std::span<const TovrinMaterialRole> allMaterialRoles() { return kRoles; }

std::string_view rawValue(TovrinMaterialRole role)
{
    const auto i = static_cast<std::size_t>(static_cast<int>(role) - 1);
    return i < kNames.size() ? kNames[i] : std::string_view{};
}

std::optional<TovrinMaterialRole> materialRoleFromRawValue(std::string_view raw)
{
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == raw)
            return kRoles[i];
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
    style.colorRole = role == Role::raisedCard ? TovrinColorRole::raised : TovrinColorRole::floatingChrome;
    if (reduceTransparency)
        return style;
    switch (role) {
    case Role::raisedCard: style.material = TovrinMaterial::thin; break;
    case Role::floatingChrome: style.material = TovrinMaterial::ultraThin; break;
    case Role::transcriptOverlay: style.material = TovrinMaterial::ultraThin; break;
    case Role::edgeDrawer: style.material = TovrinMaterial::regular; break;
    }
    return style;
}

QColor TovrinShapeStyle::resolvedColor(const TovrinDesignContext& context) const
{
    QColor color = appKitColor(colorRole, context);
    if (material)
        color.setAlphaF(static_cast<float>(color.alphaF() * materialAlpha(*material)));
    return color;
}

}  // namespace tovrin
