#pragma once
// The design system: colour, typography, material and shadow roles, the
// design context that follows the desktop's appearance and accessibility
// settings, the decorations drawn from them, and the flow layout.
//
//   TovrinPortalAppearanceSource settings(QDBusConnection::sessionBus());
//   auto* root = new TovrinDesignRootModifier(window, &settings);
//   tovrinCardBackground(card, true);
//   painter.setPen(appKitColor(TovrinColorRole::secondaryText, tovrinDesign(this)));
//
// Views name roles, never raw colours or fonts.

#include "Tovrin/design/appearance_settings_source.h"
#include "Tovrin/design/appkit_design_snapshot.h"
#include "Tovrin/design/color_role.h"
#include "Tovrin/design/design_context.h"
#include "Tovrin/design/design_modifiers.h"
#include "Tovrin/design/design_palette.h"
#include "Tovrin/design/design_widgets.h"
#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/design/flow_layout.h"
#include "Tovrin/design/material_role.h"
#include "Tovrin/design/shadow_role.h"
#include "Tovrin/design/symbol_icon.h"
#include "Tovrin/design/symbol_label.h"
#include "Tovrin/design/typography_role.h"
