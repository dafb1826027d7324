#pragma once
// Shadow roles: opacity, blur radius and offset of the shadows that floating
// controls, panels, the transcript overlay and edge drawers cast.
//
//   TovrinShadowValues v = shadowValues(TovrinShadowRole::floatingControl);
//
// Values are in device-independent pixels; the colour is black at `opacity`.

#include <optional>
#include <span>
#include <string_view>

namespace tovrin {

enum class TovrinShadowRole {
    selectionIndicator = 1,
    floatingControl,
    floatingActionBar,
    prominentFloatingPanel,
    transcriptOverlay,
    edgeDrawer,
};

struct TovrinShadowValues {
    double opacity;
    double radius;
    double xOffset;  // multiplied by the caller's horizontal direction
    double yOffset;  // positive moves the shadow down
    friend bool operator==(const TovrinShadowValues&, const TovrinShadowValues&) = default;
};

std::span<const TovrinShadowRole> allShadowRoles();
std::string_view rawValue(TovrinShadowRole role);
std::optional<TovrinShadowRole> shadowRoleFromRawValue(std::string_view raw);

TovrinShadowValues shadowValues(TovrinShadowRole role);

}  // namespace tovrin
