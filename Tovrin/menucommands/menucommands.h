#pragma once
// The menu bar's model: items from the application state and the focused
// values (menu_model.h), the focused values' keys and types
// (menu_focused_values.h) and what triggering an item runs
// (menu_performer.h). The QMenuBar over it is in menucommands_ui.

#include "Tovrin/menucommands/menu_fixture.h"
#include "Tovrin/menucommands/menu_focused_values.h"
#include "Tovrin/menucommands/menu_model.h"
#include "Tovrin/menucommands/menu_performer.h"
