#pragma once
// The browser's widgets: the folder dialogs (the export's among them), the save dialog, the library folder
// drop target, the library sidebar, the toolbar's filter, sort and folder
// intelligence menus, and the browser column's selection action bar and tag
// filter bar.

#include "Tovrin/browserui/browser_card_delegates.h"
#include "Tovrin/browserui/browser_item_menu_builder.h"
#include "Tovrin/browserui/browser_menu_button.h"
#include "Tovrin/browserui/browser_selection_action_bar_widget.h"
#include "Tovrin/browserui/browser_sidebar_view.h"
#include "Tovrin/browserui/browser_tag_filter_bar_widget.h"
#include "Tovrin/browserui/browser_thumbnail_cell_pool.h"
#include "Tovrin/browserui/library_directory_drop_view.h"
#include "Tovrin/browserui/native_directory_chooser.h"
#include "Tovrin/browserui/native_export_folder_chooser.h"
#include "Tovrin/browserui/native_image_file_chooser.h"
#include "Tovrin/browserui/native_save_location_chooser.h"
#include "Tovrin/browserui/tracking_gate_filter.h"
