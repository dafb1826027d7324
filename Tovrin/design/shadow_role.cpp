#include "Tovrin/design/shadow_role.h"

#include <array>

namespace tovrin {
namespace {

using Role = TovrinShadowRole;

constexpr std::array kRoles{Role::selectionIndicator, Role::floatingControl,  Role::floatingActionBar,
                            Role::prominentFloatingPanel, Role::transcriptOverlay, Role::edgeDrawer};
constexpr std::array<std::string_view, kRoles.size()> kNames{
    "selectionIndicator", "floatingControl", "floatingActionBar", "prominentFloatingPanel", "transcriptOverlay",
    "edgeDrawer"};

}  // namespace

std::span<const TovrinShadowRole> allShadowRoles() { return kRoles; }

std::string_view rawValue(TovrinShadowRole role)
{
    const auto i = static_cast<std::size_t>(static_cast<int>(role) - 1);
    return i < kNames.size() ? kNames[i] : std::string_view{};
}

std::optional<TovrinShadowRole> shadowRoleFromRawValue(std::string_view raw)
{
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == raw)
            return kRoles[i];
    }
    return std::nullopt;
}

TovrinShadowValues shadowValues(TovrinShadowRole role)
{
    switch (role) {
    case Role::selectionIndicator: return {0.35, 1, 0, 0};
    case Role::floatingControl: return {0.22, 8, 0, 3};
    case Role::floatingActionBar: return {0.16, 12, 0, 6};
    case Role::prominentFloatingPanel: return {0.25, 14, 0, 6};
    case Role::transcriptOverlay: return {0.14, 10, 0, 4};
    case Role::edgeDrawer: return {0.22, 14, 2, 0};
    }
    return {0, 0, 0, 0};
}

}  // namespace tovrin
