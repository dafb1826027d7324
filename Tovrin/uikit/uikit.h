#pragma once
// The window toolkit on Qt Widgets, over the observation core: two-way
// control bindings, focused values for menu commands, automation
// identifiers and probes, the key mapping, small layout pieces, the
// switch, the activity spinner, and the gallery of views drawn alone to PNG.

#include "Tovrin/observation/observation.h"
#include "Tovrin/uikit/activity_spinner.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/disclosure_toggle.h"
#include "Tovrin/uikit/focused_values.h"
#include "Tovrin/uikit/key_mapping.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "Tovrin/uikit/plain_text_labels.h"
#include "Tovrin/uikit/switch_toggle.h"
#include "Tovrin/uikit/view_gallery.h"
#include "Tovrin/uikit/viewer_key_handling.h"
#include "Tovrin/uikit/widget_bindings.h"
