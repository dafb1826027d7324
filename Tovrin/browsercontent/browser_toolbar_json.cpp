/*
 * Reads toolbar snapshots and event scripts from JSON and writes a computed row back as JSON.
 * Snapshot decoding starts from the struct's defaults, lets present keys replace them and throws
 * on combinations the state cannot have. Row encoding keeps a fixed set of keys and writes null
 * for a part that is absent. Event decoding handles one text line per array entry, and the first
 * bad line ends the whole decode with an exception.
 */
#include "Tovrin/browsercontent/browser_toolbar_json.h"

#include "Tovrin/browsercontent/detail/browser_content_detail.h"
#include "TovrinInteractionTypes/choice_enumeration.h"

#include <charconv>
#include <cmath>
#include <set>

namespace tovrin {

namespace {

using json::DecodingError;

using detail::decodeChoice;
using detail::nonNegative;
using detail::refuseUnknown;

Json controlJson(const BrowserToolbarControl& c) {
    Json j = {{"title", c.title}, {"tooltip", c.tooltip}, {"enabled", c.enabled}};
    // An empty identifier means the control has none, so it is written as null rather than as an
    // empty string.
    j["identifier"] = c.identifier.empty() ? Json(nullptr) : Json(c.identifier);
    return j;
}

template <typename T>
Json optionalControl(const std::optional<T>& c) {
    return c ? controlJson(*c) : Json(nullptr);
}

Json optionalWidth(const std::optional<int>& width) { return width ? Json(*width) : Json(nullptr); }

}  // namespace

BrowserToolbarSnapshot decodeBrowserToolbarSnapshot(const Json& j) {
    // The accepted keys are the external names, and several differ from the fields they fill:
    // "imageQueryURL" fills visualReference and "viewerMode" fills browsing. A new field needs its
    // key added here as well as a decode step below.
    refuseUnknown(j, {"viewerMode", "paneLayoutTier", "isDirectoryDestination", "isMomentWatchDestination",
                      "isLoadingFolder", "browserMode", "hasMultipleSelection", "selectedFileItemCount",
                      "canMoveToTrash", "isEnrichingMetadata", "metadataEnrichmentStatus", "searchScope",
                      "searchText", "momentSourceSearchText", "hasVisualSearch", "imageQueryURL",
                      "isTranscriptSearchActive", "browserSearchFocusRequest",
                      "acknowledgedBrowserSearchFocusRequest", "findShortcutText"});
    BrowserToolbarSnapshot s;
    // Without the key, browsing keeps its default of true.
    if (const auto viewer = json::optionalString(j, "viewerMode")) {
        // Only "browser" matters here; the other modes are viewers.
        static const std::set<std::string> kViewers{"browser", "image", "video", "audio", "document", "filePreview"};
        if (!kViewers.contains(*viewer))
            throw DecodingError(DecodingError::Kind::dataCorrupted, {"viewerMode"},
                                "unknown value \"" + *viewer + "\" of viewerMode");
        s.browsing = *viewer == "browser";
    }
    s.tier = decodeChoice(j, "paneLayoutTier", s.tier);
    s.isMomentWatchDestination = json::optionalBool(j, "isMomentWatchDestination").value_or(false);
    // The default depends on the flag decoded just before, so this order matters: giving only
    // isMomentWatchDestination as true makes this false, and giving neither makes it true. Both
    // may be false when the folder flag is explicitly false, which describes a destination of
    // neither kind.
    s.isDirectoryDestination = json::optionalBool(j, "isDirectoryDestination").value_or(!s.isMomentWatchDestination);
    if (s.isDirectoryDestination && s.isMomentWatchDestination)
        throw DecodingError(DecodingError::Kind::dataCorrupted, {"isMomentWatchDestination"},
                            "a destination is a folder or a Moment Watch, not both");
    s.isLoadingFolder = json::optionalBool(j, "isLoadingFolder").value_or(false);
    s.browserMode = decodeChoice(j, "browserMode", s.browserMode);
    s.hasMultipleSelection = json::optionalBool(j, "hasMultipleSelection").value_or(false);
    s.selectedFileItemCount = nonNegative(j, "selectedFileItemCount");
    s.canMoveToTrash = json::optionalBool(j, "canMoveToTrash").value_or(false);
    s.isEnrichingMetadata = json::optionalBool(j, "isEnrichingMetadata").value_or(false);
    s.metadataEnrichmentStatus = json::optionalString(j, "metadataEnrichmentStatus").value_or("");
    s.searchScope = decodeChoice(j, "searchScope", s.searchScope);
    s.searchText = json::optionalString(j, "searchText").value_or("");
    s.momentSourceSearchText = json::optionalString(j, "momentSourceSearchText").value_or("");
    s.hasVisualSearch = json::optionalBool(j, "hasVisualSearch").value_or(false);
    // Needs hasVisualSearch decoded first. The string is taken as a plain path, with no URL
    // parsing.
    if (const auto url = json::optionalString(j, "imageQueryURL")) {
        if (!s.hasVisualSearch)
            throw DecodingError(DecodingError::Kind::dataCorrupted, {"imageQueryURL"},
                                "imageQueryURL needs hasVisualSearch");
        s.visualReference = std::filesystem::path(*url);
    }
    s.isTranscriptSearchActive = json::optionalBool(j, "isTranscriptSearchActive").value_or(false);
    s.focusRequest = nonNegative(j, "browserSearchFocusRequest");
    s.acknowledgedFocusRequest = nonNegative(j, "acknowledgedBrowserSearchFocusRequest");
    // Equal numbers mean there is no request outstanding and are accepted: 3 acknowledged of 3
    // passes, 4 of 3 throws. Both default through the same helper, so leaving out the request
    // while acknowledging one also fails.
    if (s.acknowledgedFocusRequest > s.focusRequest)
        throw DecodingError(DecodingError::Kind::dataCorrupted, {"acknowledgedBrowserSearchFocusRequest"},
                            "acknowledgedBrowserSearchFocusRequest exceeds browserSearchFocusRequest");
    // Falls back to the struct's own default, so that text is defined in one place.
    s.findShortcutText = json::optionalString(j, "findShortcutText").value_or(s.findShortcutText);
    return s;
}

Json encodeBrowserToolbarRow(const BrowserToolbarRow& row) {
    Json j;
    j["rowSpacing"] = row.spacing;
    // The key is written either way, so a reader sees null for an expanded search instead of a
    // missing key.
    if (row.leading) {
        const auto& l = *row.leading;
        Json menus = Json::array();
        for (BrowserToolbarMenuSlot slot : l.filterAndSort) menus.push_back(rawValue(slot));
        j["leading"] = {{"spacing", l.spacing},
                        {"up", controlJson(l.up)},
                        {"refreshFolder", controlJson(l.refresh)},
                        {"modeControl", rawValue(l.modeControl)},
                        {"mode", controlJson(l.mode)},
                        {"modePickerMaximumWidth", optionalWidth(l.modePickerMaximumWidth)},
                        {"filterAndSort", menus},
                        {"enrichment", rawValue(l.enrichment)},
                        {"metadataProgress", optionalControl(l.metadataProgress)},
                        {"folderIntelligence", l.folderIntelligence},
                        {"trash", optionalControl(l.trash)}};
    } else {
        j["leading"] = nullptr;
    }
    j["expandedModeMenu"] = optionalControl(row.expandedModeMenu);
    const auto& s = row.search;
    Json scopes = Json::array();
    for (SearchScope scope : s.scopes) scopes.push_back(rawValue(scope));
    j["searchArea"] = {{"enabled", s.enabled},
                       {"presented", s.presented},
                       {"minimumWidth", s.widths.minimum},
                       {"maximumWidth", optionalWidth(s.widths.maximum)},
                       {"prompt", s.prompt ? Json(*s.prompt) : Json(nullptr)},
                       {"showsScopeMenu", s.showsScopeMenu},
                       {"scopes", scopes},
                       {"chip", optionalControl(s.chip)},
                       {"transcriptActivity", s.transcriptActivity ? Json(*s.transcriptActivity) : Json(nullptr)}};
    j["collapseSearch"] = optionalControl(row.collapseSearch);
    j["searchButton"] = optionalControl(row.searchButton);
    // The row always holds a tint, even without a button; null here keeps that default from
    // reading as a real colour choice.
    j["searchButtonColorRole"] = row.searchButton ? Json(rawValue(row.searchButtonTint)) : Json(nullptr);
    j["clearSearch"] = optionalControl(row.clearSearch);
    return j;
}

namespace {

BrowserToolbarEvent decodeEvent(const std::string& line) {
    BrowserToolbarEvent event;
    event.line = line;
    // Only the first space separates the word from its argument, so "text road trip" yields "road
    // trip", and any further spaces stay in the argument.
    const auto space = line.find(' ');
    const std::string word = line.substr(0, space);
    // The check is needed because npos + 1 wraps to 0, and substr would then return the whole line
    // as the argument.
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    // Always throws, so the code after a failed check never runs; the dereference of the tier
    // below relies on that. The path is empty because the caller's json::within supplies the
    // entry's index.
    const auto fail = [&](const std::string& why) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, {}, "\"" + line + "\": " + why);
    };
    const auto noArgument = [&](BrowserToolbarEvent::Kind kind) {
        // Tests for the space, not for an empty argument, so "focus" followed by a lone trailing
        // space is refused too.
        if (space != std::string::npos) fail("takes no argument");
        event.kind = kind;
    };
    if (word == "focus") noArgument(BrowserToolbarEvent::Kind::focus);
    else if (word == "blur") noArgument(BrowserToolbarEvent::Kind::blur);
    else if (word == "search-button") noArgument(BrowserToolbarEvent::Kind::searchButton);
    else if (word == "collapse") noArgument(BrowserToolbarEvent::Kind::collapse);
    else if (word == "escape") noArgument(BrowserToolbarEvent::Kind::escape);
    else if (word == "advance") {
        event.kind = BrowserToolbarEvent::Kind::advance;
        double seconds = 0;
        // from_chars ignores the locale and stops at the first character it cannot use, so
        // comparing end with the end of the text rejects "1.5s". It also accepts "nan", which
        // would slip past both range comparisons because they are false for it; isfinite catches
        // that.
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), seconds);
        // An hour bounds a replay; no clock needs more.
        if (rest.empty() || error != std::errc() || end != rest.data() + rest.size() || !std::isfinite(seconds) ||
            seconds < 0 || seconds > 3600)
            fail("needs seconds from 0 to 3600");
        event.seconds = seconds;
    } else if (word == "focus-request") {
        event.kind = BrowserToolbarEvent::Kind::focusRequest;
        std::int64_t request = 0;
        // The same full-match test as for seconds: "12x" stops early and is refused, and a number
        // too large for 64 bits comes back as an error instead of wrapping.
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), request);
        if (rest.empty() || error != std::errc() || end != rest.data() + rest.size() || request < 0)
            fail("needs a request number of 0 or more");
        event.request = request;
    } else if (word == "tier") {
        event.kind = BrowserToolbarEvent::Kind::tier;
        const auto tier = fromRawValue<AppPaneLayoutTier>(rest);
        if (!tier) fail("needs wide, compact or minimum");
        event.tier = *tier;
    } else if (word == "text") {
        event.kind = BrowserToolbarEvent::Kind::text;
        // Taken as it stands, without trimming. A bare "text" is valid and sets an empty string,
        // which is how a script clears the field.
        event.text = rest;
    } else {
        fail("unknown event (focus, blur, advance, search-button, collapse, focus-request, tier, text, escape)");
    }
    return event;
}

}  // namespace

std::vector<BrowserToolbarEvent> decodeBrowserToolbarEvents(const Json& list) {
    if (!list.is_array()) throw DecodingError(DecodingError::Kind::typeMismatch, {}, "expected an array of events");
    std::vector<BrowserToolbarEvent> events;
    for (std::size_t index = 0; index < list.size(); ++index) {
        // The index given to json::within counts from 0, while the message inside counts from 1: a
        // number as the first entry reports "event 1 is not a string".
        events.push_back(json::within(index, [&] {
            const Json& entry = list.at(index);
            if (!entry.is_string())
                throw DecodingError(DecodingError::Kind::typeMismatch, {},
                                    "event " + std::to_string(index + 1) + " is not a string");
            return decodeEvent(entry.get<std::string>());
        }));
    }
    return events;
}

}  // namespace tovrin
