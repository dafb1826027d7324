#pragma once
// The browser column's rules: what it shows for a snapshot of the state
// (browser_column.h), the snapshot read from the state and the actions run
// on it (browser_column_state.h), and the snapshot's JSON form for tools
// (browser_column_json.h); the toolbar's row, search expansion, snapshot
// and JSON form likewise (browser_toolbar*.h, toolbar_search_expansion.h),
// and its filter, sort and folder intelligence menus (browser_menus*.h).

#include "Tovrin/browsercontent/browser_column.h"
#include "Tovrin/browsercontent/browser_column_json.h"
#include "Tovrin/browsercontent/browser_column_state.h"
#include "Tovrin/browsercontent/browser_menus.h"
#include "Tovrin/browsercontent/browser_menus_json.h"
#include "Tovrin/browsercontent/browser_menus_state.h"
#include "Tovrin/browsercontent/browser_toolbar.h"
#include "Tovrin/browsercontent/browser_toolbar_json.h"
#include "Tovrin/browsercontent/browser_toolbar_state.h"
#include "Tovrin/browsercontent/toolbar_search_expansion.h"
