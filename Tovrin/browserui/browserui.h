#pragma once
// The browser's widgets: the folder dialogs (the export's among them), the save dialog and the library folder drop target.

#include "Tovrin/browserui/library_directory_drop_view.h"
#include "Tovrin/browserui/native_directory_chooser.h"
#include "Tovrin/browserui/native_export_folder_chooser.h"
#include "Tovrin/browserui/native_save_location_chooser.h"
