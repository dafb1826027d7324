#pragma once
// The main window's chrome without widgets: the play-mode chrome adapter
// over a window interface, its coordinator with the immersive overlay
// controller, a fake window for tests and tools, and the one step each Esc
// takes. The widgets sit in viewerhost_ui.

#include "Tovrin/windowchrome/fake_play_mode_window.h"
#include "Tovrin/windowchrome/play_mode_chrome_simulation.h"
#include "Tovrin/windowchrome/play_mode_window.h"
#include "Tovrin/windowchrome/visual_play_mode_window_chrome_adapter.h"
#include "Tovrin/windowchrome/visual_play_mode_window_chrome_coordinator.h"
#include "Tovrin/windowchrome/window_escape_step.h"
