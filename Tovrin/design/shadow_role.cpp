/*
 * Maps the shadow roles to their text names and back, and to opacity, blur radius and offsets,
 * from constant tables and a switch.
 */
#include "Tovrin/design/shadow_role.h"

#include <array>

namespace tovrin {
namespace {

using Shadow = TovrinShadowRole;

// Same order as the enum and as kShadowNames, since roles and names are paired by index.
constexpr std::array kShadows{Shadow::selectionIndicator, Shadow::floatingControl, Shadow::floatingActionBar,
                              Shadow::prominentFloatingPanel, Shadow::transcriptOverlay, Shadow::edgeDrawer};
constexpr std::array<std::string_view, kShadows.size()> kShadowNames{
    "selectionIndicator", "floatingControl", "floatingActionBar", "prominentFloatingPanel", "transcriptOverlay",
    "edgeDrawer"};

}  // namespace

std::span<const TovrinShadowRole> allShadowRoles() { return kShadows; }

std::string_view rawValue(TovrinShadowRole role)
{
    // Enumerators start at 1, so edgeDrawer, 6, gives index 5. A value of 0 becomes -1, wraps to a
    // huge size_t and fails the bounds test.
    const auto i = static_cast<std::size_t>(static_cast<int>(role) - 1);
    return i < kShadowNames.size() ? kShadowNames[i] : std::string_view{};
}

std::optional<TovrinShadowRole> shadowRoleFromRawValue(std::string_view raw)
{
    for (std::size_t i = 0; i < kShadowNames.size(); ++i) {
        if (kShadowNames[i] == raw)
            return kShadows[i];
    }
    return std::nullopt;
}

TovrinShadowValues shadowValues(TovrinShadowRole role)
{
    switch (role) {
    case Shadow::selectionIndicator: return {0.35, 1, 0, 0};
    case Shadow::floatingControl: return {0.22, 8, 0, 3};
    case Shadow::floatingActionBar: return {0.16, 12, 0, 6};
    case Shadow::prominentFloatingPanel: return {0.25, 14, 0, 6};
    case Shadow::transcriptOverlay: return {0.14, 10, 0, 4};
    case Shadow::edgeDrawer: return {0.22, 14, 2, 0};
    }
    // Only a value outside the enum gets here.
    return {0, 0, 0, 0};
}

}  // namespace tovrin
