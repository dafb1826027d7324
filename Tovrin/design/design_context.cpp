/*
 * Copies the theme and the system settings into a fresh design context, where only reduce-motion
 * can be overridden.
 */
#include "Tovrin/design/design_context.h"

namespace tovrin {

TovrinDesignContext buildDesignContext(const TovrinAppearanceSettings& system, TovrinTheme theme,
                                       std::optional<bool> reduceMotionOverride)
{
    TovrinDesignContext context;
    context.theme = theme;
    context.colorScheme = system.colorScheme;
    context.contrast = system.contrast;
    context.reduceTransparency = system.reduceTransparency;
    // An override of false still beats a system value of true; only nullopt falls through.
    context.reduceMotion = reduceMotionOverride.value_or(system.reduceMotion);
    context.differentiateWithoutColor = system.differentiateWithoutColor;
    return context;
}

}  // namespace tovrin
