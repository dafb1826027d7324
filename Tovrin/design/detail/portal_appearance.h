#pragma once
// Decoding of xdg-desktop-portal Settings values, apart from the bus so it
// can be tested on plain QVariants.

#include "Tovrin/design/design_context.h"

#include <QString>
#include <QVariant>

namespace tovrin::detail {

inline constexpr char kPortalService[] = "org.freedesktop.portal.Desktop";
inline constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
inline constexpr char kPortalSettingsInterface[] = "org.freedesktop.portal.Settings";

inline constexpr char kAppearanceNamespace[] = "org.freedesktop.appearance";
inline constexpr char kColorSchemeKey[] = "color-scheme";
inline constexpr char kA11yNamespace[] = "org.gnome.desktop.a11y.interface";
inline constexpr char kHighContrastKey[] = "high-contrast";
inline constexpr char kInterfaceNamespace[] = "org.gnome.desktop.interface";
inline constexpr char kEnableAnimationsKey[] = "enable-animations";

// Peels the D-Bus variant layers off a value (Read wraps its answer twice).
QVariant unwrapPortalValue(QVariant value);

// Applies one portal setting. Returns false, leaving `settings` untouched,
// for a setting we do not follow or a value of the wrong type or range.
// color-scheme: 1 is dark, 0 (no preference) and 2 are light.
// enable-animations false means reduce motion.
bool applyPortalSetting(TovrinAppearanceSettings& settings, const QString& nameSpace, const QString& key,
                        const QVariant& value);

}  // namespace tovrin::detail
