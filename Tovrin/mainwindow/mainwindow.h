#pragma once
// The library window: its content (the three panes for the window's width,
// the inspector's resize handle, the immersive layout), the toolbar, the
// pane chrome, the inspector pane, the sheets and alerts and the window
// around them.

#include "Tovrin/mainwindow/app_window_toolbar.h"
#include "Tovrin/mainwindow/content_view.h"
#include "Tovrin/mainwindow/inspector_contents.h"
#include "Tovrin/mainwindow/inspector_resize_handle.h"
#include "Tovrin/mainwindow/inspector_section_view.h"
#include "Tovrin/mainwindow/inspector_tags_section.h"
#include "Tovrin/mainwindow/inspector_view.h"
#include "Tovrin/mainwindow/library_window.h"
#include "Tovrin/mainwindow/main_window_dialog_views.h"
#include "Tovrin/mainwindow/main_window_dialogs.h"
#include "Tovrin/mainwindow/pane_chrome.h"
#include "Tovrin/mainwindow/window_choosers.h"
