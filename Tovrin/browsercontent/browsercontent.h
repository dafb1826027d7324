#pragma once
// The browser column's rules: what it shows for a snapshot of the state
// (browser_column.h), the gallery's in-place video (gallery_video.h), the snapshot read from the state and the actions run
// on it (browser_column_state.h), and the snapshot's JSON form for tools
// (browser_column_json.h).

#include "Tovrin/browsercontent/browser_column.h"
#include "Tovrin/browsercontent/browser_column_json.h"
#include "Tovrin/browsercontent/browser_column_state.h"
#include "Tovrin/browsercontent/gallery_video.h"
