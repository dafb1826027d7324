#pragma once
// The JSON form of a browser column snapshot and of what the column shows
// for it (`tovrin-dev browser column --state FILE.json`).
//
//   BrowserColumnSnapshot s = decodeBrowserColumnSnapshot(json::parse(text));  // throws json::DecodingError
//   Json shown = encodeBrowserColumn(s);          // content, pill, insets, Select All, state view, transfer slot
//   Json changed = browserColumnChanges(s, applyBrowserColumnAction(s, BrowserColumnAction::selectAll));
//
// Every member is optional, with the snapshot's defaults; an unknown member,
// a value of the wrong type or an unknown enumeration value is refused,
// naming the member. "filteredCount" stands for that many listed items
// ("item-1"...) when "filteredItems" is absent. A tag filter is set while
// "tagFilterSummary" is not empty, media filters while "activeMediaFilterList"
// is not. Pure; any thread.

#include "Tovrin/browsercontent/browser_column.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

namespace tovrin {

BrowserColumnSnapshot decodeBrowserColumnSnapshot(const Json& json);
Json encodeBrowserColumnSnapshot(const BrowserColumnSnapshot& s);
Json encodeBrowserColumn(const BrowserColumnSnapshot& s);
// The snapshot's members whose value differs, with their value after.
Json browserColumnChanges(const BrowserColumnSnapshot& before, const BrowserColumnSnapshot& after);

}  // namespace tovrin
