/*
 * Translates the toolbar menu values to and from JSON. Decoding refuses unknown members first,
 * then fills a snapshot member by member and throws on the first value it can't accept, so a
 * caller gets either a complete snapshot or an exception. The encoders go the other way for
 * snapshots, menu models and writes. Comparing two snapshots is done on their encoded forms, so
 * the snapshot encoder also decides which members a change report can contain. Nothing is kept
 * between calls.
 */
#include "Tovrin/browsercontent/browser_menus_json.h"

#include "Tovrin/browsercontent/detail/browser_content_detail.h"

namespace tovrin {

namespace {

using json::DecodingError;
using detail::decodeChoice;
using detail::refuseUnknown;

// An absent member, a null and an empty array all decode to the empty set. Any other value that
// isn't an array is a type mismatch, while a bad entry inside the array counts as corrupt data.
std::set<MediaFilter> decodeFilters(const Json& object) {
    std::set<MediaFilter> filters;
    if (!object.contains("mediaFilters") || object.at("mediaFilters").is_null()) return filters;
    const Json& list = object.at("mediaFilters");
    if (!list.is_array()) throw DecodingError(DecodingError::Kind::typeMismatch, {"mediaFilters"}, "mediaFilters is not an array");
    for (const Json& entry : list) {
        // The string test comes first because get<std::string>() on a number or an object would
        // throw the JSON library's own exception. With it, an entry such as 7 becomes nullopt and
        // ends in the same DecodingError as an unknown name.
        const auto filter = entry.is_string() ? fromRawValue<MediaFilter>(entry.get<std::string>()) : std::nullopt;
        if (!filter)
            throw DecodingError(DecodingError::Kind::dataCorrupted, {"mediaFilters"},
                                "unknown media filter " + entry.dump() + " in mediaFilters");
        // Repeated names collapse here, so ["videos", "videos"] gives the same set as one entry,
        // with no error.
        filters.insert(*filter);
    }
    return filters;
}

// Keeps "not given" apart from a path: the pending directories store the nullopt, while
// currentFolder replaces it with an empty path.
std::optional<std::filesystem::path> menuPath(const Json& object, const char* key) {
    auto text = json::optionalString(object, key);
    return text ? std::optional<std::filesystem::path>(*text) : std::nullopt;
}

Json menuPathJson(const std::optional<std::filesystem::path>& path) { return path ? Json(path->string()) : Json(nullptr); }

// Parses with visualSearchResultSortFromRaw and builds its own error, where the other two
// enumerations go through decodeChoice. The fallback repeats the initializer in
// BrowserMenusSnapshot, so the two have to change together.
VisualSearchResultSort decodeVisualSort(const Json& object) {
    const auto raw = json::optionalString(object, "visualSearchResultSort");
    if (!raw) return VisualSearchResultSort::similarity;
    if (auto sort = visualSearchResultSortFromRaw(*raw)) return *sort;
    throw DecodingError(DecodingError::Kind::dataCorrupted, {"visualSearchResultSort"},
                        "unknown value \"" + *raw + "\" of visualSearchResultSort");
}


}  // namespace

BrowserMenusSnapshot decodeBrowserMenusSnapshot(const Json& object) {
    // This list, the reads below and encodeBrowserMenusSnapshot have to name the same members. A
    // member missing here is refused even when the encoder wrote it, and one missing from the
    // reads would be accepted and silently dropped.
    refuseUnknown(object, {"mediaFilters", "browserSort", "sortReversed", "visualSearchResultSort",
                           "visualSearchSortReversed", "searchScope", "visualSearchCompletedQuery",
                           "isDirectoryDestination", "isMomentWatchDestination", "hasMultipleSelection",
                           "isRestoringFolderIntelligence", "hasImageEmbeddings", "isCurrentFolderTranscriptionEnabled",
                           "isCurrentFolderVisualSearchEnabled", "currentFolder", "pendingTranscriptionEnableDirectory",
                           "pendingVisualSearchEnableDirectory"});
    BrowserMenusSnapshot s;
    s.mediaFilters = decodeFilters(object);
    // The fallback is the value the fresh snapshot already holds, so the default comes from the
    // struct. The booleans below spell theirs out instead and must follow the struct by hand.
    s.browserSort = decodeChoice(object, "browserSort", s.browserSort);
    s.sortReversed = json::optionalBool(object, "sortReversed").value_or(false);
    s.visualSearchResultSort = decodeVisualSort(object);
    s.visualSearchSortReversed = json::optionalBool(object, "visualSearchSortReversed").value_or(false);
    s.searchScope = decodeChoice(object, "searchScope", s.searchScope);
    // Stays optional with no value_or: none means there is no visual search controller, which is a
    // different state from a controller whose query hasn't completed (false).
    s.visualSearchCompletedQuery = json::optionalBool(object, "visualSearchCompletedQuery");
    // Read before isDirectoryDestination, whose default depends on it. With
    // {"isMomentWatchDestination": true} alone the directory flag becomes false; with neither
    // member it becomes true.
    s.isMomentWatchDestination = json::optionalBool(object, "isMomentWatchDestination").value_or(false);
    s.isDirectoryDestination = json::optionalBool(object, "isDirectoryDestination").value_or(!s.isMomentWatchDestination);
    // Reached with both true only when the input states both, since the default above never
    // produces that pair. Both false is accepted: a destination that is neither kind.
    if (s.isDirectoryDestination && s.isMomentWatchDestination)
        throw DecodingError(DecodingError::Kind::dataCorrupted, {"isMomentWatchDestination"},
                            "isDirectoryDestination and isMomentWatchDestination: a destination is not both a folder and a Moment Watch");
    s.hasMultipleSelection = json::optionalBool(object, "hasMultipleSelection").value_or(false);
    s.isRestoringFolderIntelligence = json::optionalBool(object, "isRestoringFolderIntelligence").value_or(false);
    // The one boolean here with a fixed fallback of true, so a state that says nothing about the
    // service is treated as having it.
    s.hasImageEmbeddings = json::optionalBool(object, "hasImageEmbeddings").value_or(true);
    s.isCurrentFolderTranscriptionEnabled = json::optionalBool(object, "isCurrentFolderTranscriptionEnabled").value_or(false);
    s.isCurrentFolderVisualSearchEnabled = json::optionalBool(object, "isCurrentFolderVisualSearchEnabled").value_or(false);
    s.currentFolder = menuPath(object, "currentFolder").value_or(std::filesystem::path());
    s.pendingTranscriptionEnableDirectory = menuPath(object, "pendingTranscriptionEnableDirectory");
    s.pendingVisualSearchEnableDirectory = menuPath(object, "pendingVisualSearchEnableDirectory");
    return s;
}

// Writes every member each time, with null for an optional that has no value. browserMenusChanges
// relies on this constant set of keys.
Json encodeBrowserMenusSnapshot(const BrowserMenusSnapshot& s) {
    Json filters = Json::array();
    // The set iterates in the order of the enumerators, so equal filter sets give equal arrays.
    // Without that, comparing two encoded snapshots could report a change where there is none.
    for (MediaFilter filter : s.mediaFilters) filters.push_back(rawValue(filter));
    return {{"mediaFilters", filters},
            {"browserSort", rawValue(s.browserSort)},
            {"sortReversed", s.sortReversed},
            {"visualSearchResultSort", rawValue(s.visualSearchResultSort)},
            {"visualSearchSortReversed", s.visualSearchSortReversed},
            {"searchScope", rawValue(s.searchScope)},
            {"visualSearchCompletedQuery", s.visualSearchCompletedQuery ? Json(*s.visualSearchCompletedQuery) : Json(nullptr)},
            {"isDirectoryDestination", s.isDirectoryDestination},
            {"isMomentWatchDestination", s.isMomentWatchDestination},
            {"hasMultipleSelection", s.hasMultipleSelection},
            {"isRestoringFolderIntelligence", s.isRestoringFolderIntelligence},
            {"hasImageEmbeddings", s.hasImageEmbeddings},
            {"isCurrentFolderTranscriptionEnabled", s.isCurrentFolderTranscriptionEnabled},
            {"isCurrentFolderVisualSearchEnabled", s.isCurrentFolderVisualSearchEnabled},
            {"currentFolder", s.currentFolder.string()},
            {"pendingTranscriptionEnableDirectory", menuPathJson(s.pendingTranscriptionEnableDirectory)},
            {"pendingVisualSearchEnableDirectory", menuPathJson(s.pendingVisualSearchEnableDirectory)}};
}

// Sections and items keep the order of the model. The model's menu and an item's checkable flag
// aren't written; encodeBrowserMenus supplies the menu's name as the key.
Json encodeBrowserMenuModel(const BrowserMenuModel& m) {
    Json sections = Json::array();
    for (const BrowserMenuSection& section : m.sections) {
        Json items = Json::array();
        for (const BrowserMenuItem& item : section.items) {
            Json entry = {{"id", item.id}, {"title", item.title}, {"checked", item.checked}, {"enabled", item.enabled}};
            // An item without a symbol has no "symbol" member at all, unlike accessibilityValue
            // below, which is written as null when there is none.
            if (!item.symbol.empty()) entry["symbol"] = item.symbol;
            items.push_back(std::move(entry));
        }
        sections.push_back({{"exclusive", section.exclusive}, {"items", std::move(items)}});
    }
    // The label takes one of two shapes, chosen by whether labelText is empty: {"text": ...} for a
    // wide form, or {"symbol": ..., "tint": ...} for the rest. A text label therefore drops its
    // tint.
    Json label = m.labelText.empty() ? Json{{"symbol", m.labelSymbol}, {"tint", rawValue(m.labelTint)}}
                                     : Json{{"text", m.labelText}};
    return {{"identifier", m.identifier},
            {"label", std::move(label)},
            {"help", m.help},
            {"accessibilityLabel", m.accessibilityLabel},
            {"accessibilityValue", m.accessibilityValue ? Json(*m.accessibilityValue) : Json(nullptr)},
            {"enabled", m.enabled},
            {"sections", std::move(sections)}};
}

Json encodeBrowserMenus(const BrowserMenusSnapshot& s) {
    Json menus = Json::object();
    // Each model is built from the same snapshot, so the five forms agree with one another. The
    // raw names serve as keys and have to stay distinct, or one menu would replace another.
    for (BrowserMenu menu : allBrowserMenus()) menus[rawValue(menu)] = encodeBrowserMenuModel(browserMenuModel(s, menu));
    return menus;
}

// Only the field that belongs to the kind is written; the others in the struct hold defaults that
// would mislead a reader. Assignments carry "value", folder operations carry "folder".
Json encodeBrowserMenuWrite(const BrowserMenuWrite& w) {
    using Kind = BrowserMenuWrite::Kind;
    // Starts as an object with one member; the switch adds the second. Having no default there
    // lets the compiler warn when a new kind is left out.
    Json j = {{"kind", rawValue(w.kind)}};
    switch (w.kind) {
    case Kind::mediaFilters: {
        Json filters = Json::array();
        for (MediaFilter filter : w.mediaFilters) filters.push_back(rawValue(filter));
        j["value"] = std::move(filters);
        break;
    }
    case Kind::browserSort: j["value"] = rawValue(w.browserSort); break;
    case Kind::visualSearchResultSort: j["value"] = rawValue(w.visualSearchResultSort); break;
    // Both directions share the reversed field, so "kind" is what tells a reader which ordering is
    // meant.
    case Kind::sortReversed:
    case Kind::visualSearchSortReversed: j["value"] = w.reversed; break;
    case Kind::toggleFolderTranscription:
    case Kind::toggleFolderVisualSearch: j["folder"] = w.folder.string(); break;
    }
    return j;
}

// Reports values from after only. If sortReversed goes from false to true and nothing else
// differs, the result is {"sortReversed": true}; equal snapshots give an empty object, and an
// optional that lost its value shows up as null.
Json browserMenusChanges(const BrowserMenusSnapshot& before, const BrowserMenusSnapshot& after) {
    const Json a = encodeBrowserMenusSnapshot(before);
    const Json b = encodeBrowserMenusSnapshot(after);
    Json changed = Json::object();
    for (const auto& [key, value] : b.items())
        if (a.at(key) != value) changed[key] = value;
    return changed;
}

}  // namespace tovrin
