#pragma once
// Colour roles: the names views use instead of raw colours, and the one table
// that turns a role into a QColor for a colour scheme and contrast.
//
//   QColor c = appKitColor(TovrinColorRole::secondaryText, context.colorScheme, context.contrast);
//
// Qt colours are not dynamic, so the table is resolved per scheme and contrast
// instead of once; readers resolve again when their design context changes.

#include "Tovrin/design/design_context.h"

#include <QColor>

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace tovrin {

enum class TovrinColorRole {
    window = 1,
    content,
    raised,
    recessed,
    documentBlockFill,
    floatingChrome,
    transcriptOverlayBorder,
    separator,
    shadow,
    primaryText,
    secondaryText,
    tertiaryText,
    disabledText,
    linkText,
    accent,
    selection,
    focus,
    success,
    warning,
    error,
    informational,
    transcriptSelection,
    transcriptSearchScrim,
    mediaImage,
    mediaVideo,
    mediaAudio,
    mediaDocument,
    mediaOther,
    badgeScrim,
    badgeForeground,
};

// Every colour role in declaration order (30 of them).
std::span<const TovrinColorRole> allColorRoles();

// The role's case name, e.g. "documentBlockFill".
std::string_view rawValue(TovrinColorRole role);

// The role whose case name is exactly `raw` (case-sensitive), or nothing.
std::optional<TovrinColorRole> colorRoleFromRawValue(std::string_view raw);

// The role's colour in the given scheme and contrast. Roles that share a
// system colour (raised and floatingChrome, warning and transcriptSelection, ...)
// give equal colours. Pure; any thread.
QColor appKitColor(TovrinColorRole role, TovrinColorScheme scheme, TovrinColorSchemeContrast contrast);

// Shorthand for a context's scheme and contrast.
QColor appKitColor(TovrinColorRole role, const TovrinDesignContext& context);

}  // namespace tovrin
