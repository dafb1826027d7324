#pragma once
// The JSON form of a browser toolbar snapshot and of its row, and the
// replay of search events on a fake clock
// (`tovrin-dev browser toolbar --state FILE.json [--events EVENTS.json]`).
//
//   BrowserToolbarSnapshot s = decodeBrowserToolbarSnapshot(json::parse(text));  // throws json::DecodingError
//   Json row = encodeBrowserToolbarRow(browserToolbarRow(s, false));
//   std::vector<BrowserToolbarEvent> events = decodeBrowserToolbarEvents(json::parse(list));
//
// Every snapshot member is optional, with the snapshot's defaults; an
// unknown member, a wrong type or an unknown enumeration value is refused,
// naming the member. Pure; any thread.

#include "Tovrin/browsercontent/browser_toolbar.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <string>
#include <vector>

namespace tovrin {

BrowserToolbarSnapshot decodeBrowserToolbarSnapshot(const Json& json);
Json encodeBrowserToolbarRow(const BrowserToolbarRow& row);

// One line of an events list: "focus", "blur", "advance <seconds>",
// "search-button", "collapse", "focus-request <n>", "tier <wide|compact|minimum>",
// "text <s>" (the rest of the line, may be empty) or "escape".
struct BrowserToolbarEvent {
    enum class Kind { focus = 1, blur, advance, searchButton, collapse, focusRequest, tier, text, escape };
    Kind kind = Kind::focus;
    double seconds = 0;             // advance
    std::int64_t request = 0;       // focus-request
    AppPaneLayoutTier tier = AppPaneLayoutTier::wide;
    std::string text;
    std::string line;               // as written
};
// A JSON array of such strings; throws json::DecodingError naming the entry.
std::vector<BrowserToolbarEvent> decodeBrowserToolbarEvents(const Json& json);

}  // namespace tovrin
