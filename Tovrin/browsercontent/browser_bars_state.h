#pragma once
// The snapshots the selection action bar and the tag filter bar read from
// the application state.
//
//   binder.track(bar, [&] { bar->show(browserSelectionBar(browserSelectionSnapshot(state))); });
//
// Main thread only (inside a binder refresh the reads are recorded).

#include "Tovrin/browsercontent/browser_selection_bar.h"
#include "Tovrin/browsercontent/browser_tag_filter_bar.h"

namespace tovrin {

class AppStateAreas;

BrowserSelectionSnapshot browserSelectionSnapshot(AppStateAreas& state);
BrowserTagFilterSnapshot browserTagFilterSnapshot(AppStateAreas& state);

}  // namespace tovrin
