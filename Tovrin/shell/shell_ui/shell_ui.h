#pragma once
// The application shell's widgets: the pane scaffold the library window's
// panes stand in, the shortcut table's Linux key sequences and shown texts,
// the primary window's legacy frame cleanup, the help window and the windows
// by identifier, the start-up recovery view and the automation mode's Drag
// Probe window.

#include "Tovrin/shell/shell_ui/about_tovrin_dialog.h"
#include "Tovrin/shell/shell_ui/app_delegate_adaptor.h"
#include "Tovrin/shell/shell_ui/app_pane_scaffold.h"
#include "Tovrin/shell/shell_ui/app_startup_recovery_view.h"
#include "Tovrin/shell/shell_ui/command_shortcut_sequences.h"
#include "Tovrin/shell/shell_ui/help_shortcut_grid.h"
#include "Tovrin/shell/shell_ui/primary_scene_window.h"
#include "Tovrin/shell/shell_ui/scene_manager.h"
#include "Tovrin/shell/shell_ui/tovrin_help_view.h"
#include "Tovrin/shell/shell_ui/ui_test_drag_probe.h"
#include "Tovrin/shell/shell_ui/update_settings_section.h"
#include "Tovrin/shell/shell_ui/window_frame_cleanup_widgets.h"
