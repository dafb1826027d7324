#pragma once
// The JSON form of the toolbar menus' snapshot and of the five menus'
// models (`tovrin-dev browser menus --state FILE.json`).
//
//   BrowserMenusSnapshot s = decodeBrowserMenusSnapshot(json::parse(text));  // throws json::DecodingError
//   Json menus = encodeBrowserMenus(s);   // {"filter": {...}, "compact-filter": ..., "folder-intelligence": ...}
//   Json changed = browserMenusChanges(s, applyBrowserMenuWrite(s, write));
//
// Every member is optional, with the snapshot's defaults; an unknown member,
// a value of the wrong type, an unknown enumeration value, or a destination
// that is both a folder and a Moment Watch is refused, naming the member.
// Pure; any thread.

#include "Tovrin/browsercontent/browser_menus.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

namespace tovrin {

BrowserMenusSnapshot decodeBrowserMenusSnapshot(const Json& json);
Json encodeBrowserMenusSnapshot(const BrowserMenusSnapshot& s);
Json encodeBrowserMenuModel(const BrowserMenuModel& model);
// Every menu's model by its raw name.
Json encodeBrowserMenus(const BrowserMenusSnapshot& s);
Json encodeBrowserMenuWrite(const BrowserMenuWrite& write);
// The snapshot's members whose value differs, with their value after.
Json browserMenusChanges(const BrowserMenusSnapshot& before, const BrowserMenusSnapshot& after);

}  // namespace tovrin
