#pragma once
// The browser column's rules: what it shows for a snapshot of the state
// (browser_column.h), the gallery's in-place video (gallery_video.h), the snapshot read from the state and the actions run
// on it (browser_column_state.h), and the snapshot's JSON form for tools
// (browser_column_json.h); the toolbar's row, search expansion, snapshot
// and JSON form likewise (browser_toolbar*.h, toolbar_search_expansion.h),
// its filter, sort and folder intelligence menus (browser_menus*.h); the
// selection action bar and the tag filter bar (browser_selection_bar.h,
// browser_tag_filter_bar.h) with their calls and the snapshots read from the
// state (browser_bar_calls.h, browser_bars_state.h).

#include "Tovrin/browsercontent/browser_bar_calls.h"
#include "Tovrin/browsercontent/browser_bars_state.h"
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
#include "Tovrin/browsercontent/browser_selection_bar.h"
#include "Tovrin/browsercontent/browser_tag_filter_bar.h"
#include "Tovrin/browsercontent/gallery_video.h"
