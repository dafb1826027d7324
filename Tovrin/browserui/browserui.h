#pragma once
// The browser's widgets: the folder dialogs.

#include "Tovrin/browserui/native_directory_chooser.h"
