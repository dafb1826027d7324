#pragma once
// The centre of the library window and its viewer chrome: the viewer host,
// the immersive overlay controller, the window's Escape monitor and the
// immersive window chrome bridge.

#include "Tovrin/viewerchrome/immersive_overlay_controller.h"
#include "Tovrin/mediaviewers/viewerhost_ui/viewer_host_view.h"
#include "Tovrin/mediaviewers/viewerhost_ui/visual_play_mode_window_chrome_bridge.h"
#include "Tovrin/mediaviewers/viewerhost_ui/window_escape_monitor.h"
