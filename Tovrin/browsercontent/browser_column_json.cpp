/*
 * Turns JSON into a BrowserColumnSnapshot and writes out, again as JSON, what the browser column
 * would show for it. Decoding refuses wrong input by throwing DecodingError, fills most missing
 * keys with defaults, and derives some flags from text instead of reading them.
 * encodeBrowserColumn hands one snapshot to the rule functions of the column and records their
 * answers, so it holds no display rules beyond the animation names. encodeBrowserColumnSnapshot
 * writes a smaller set of state fields, and browserColumnChanges compares two such encodings to
 * report what differs. The helpers share no state; everything passes through arguments and return
 * values.
 */
#include "Tovrin/browsercontent/browser_column_json.h"

#include "Tovrin/browsercontent/detail/browser_content_detail.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"
#include "TovrinInteractionTypes/choice_enumeration.h"

#include <set>

namespace tovrin {

namespace {

using json::DecodingError;
using detail::decodeChoice;
using detail::nonNegative;
using detail::refuseUnknown;

// The names accepted for a failure's "kind". The array size is part of the type, so a new kind
// needs both a row here and a larger count before input can name it.
constexpr json::EnumNames<FolderLoadFailureKind, 4> kFailureKinds{{
    {FolderLoadFailureKind::permissionDenied, "permissionDenied"},
    {FolderLoadFailureKind::unavailable, "unavailable"},
    {FolderLoadFailureKind::unsupportedPackage, "unsupportedPackage"},
    {FolderLoadFailureKind::other, "other"},
}};

// The names accepted for "absence", which says more about a failure and may be left out
// altogether.
constexpr json::EnumNames<FolderAbsence, 2> kAbsences{{
    {FolderAbsence::volumeAbsent, "volumeAbsent"},
    {FolderAbsence::folderGone, "folderGone"},
}};

// Tests whether there is a text, not whether the text has characters, so an empty string that is
// read still gives a path that is present but empty. Callers that mean "none" must leave the key
// out.
std::optional<std::filesystem::path> optionalPath(const Json& object, const char* key) {
    auto text = json::optionalString(object, key);
    return text ? std::optional<std::filesystem::path>(*text) : std::nullopt;
}

// A missing key and a null both give an empty list. Otherwise order and duplicates are kept as
// given, which matters for filteredItems because its order is the listed order.
std::vector<std::filesystem::path> pathList(const Json& object, const char* key) {
    std::vector<std::filesystem::path> paths;
    if (!object.contains(key) || object.at(key).is_null()) return paths;
    // The lambda appends to the outer list by reference and returns a copy of it. A non-string
    // entry throws midway, so the caller gets either the whole list or an exception, not the
    // entries read so far.
    return json::decodeMember(object, key, [&](const Json& list) {
        if (!list.is_array()) throw DecodingError(DecodingError::Kind::typeMismatch, {}, std::string(key) + " is not an array");
        for (const Json& entry : list) {
            if (!entry.is_string()) throw DecodingError(DecodingError::Kind::typeMismatch, {}, std::string(key) + " holds a non-string");
            paths.emplace_back(entry.get<std::string>());
        }
        return paths;
    });
}

// The folder and the kind are required, since a failure means nothing without them; a missing
// description becomes empty text. The list of key names has to grow with each key read below it.
FolderLoadFailure decodeFailure(const Json& object) {
    refuseUnknown(object, {"folderURL", "kind", "underlyingDescription", "absence"});
    FolderLoadFailure failure;
    failure.folderURL = json::requireString(object, "folderURL");
    failure.kind = json::decodeMember(object, "kind", [](const Json& v) { return json::decodeEnum(v, kFailureKinds); });
    failure.underlyingDescription = json::optionalString(object, "underlyingDescription").value_or("");
    if (object.contains("absence"))
        failure.absence = json::decodeMember(object, "absence", [](const Json& v) { return json::decodeEnum(v, kAbsences); });
    return failure;
}

// With an empty object this gives the same idle state as a default VisualSearch: not searching and
// no completed query. The snapshot still counts as having a visual search, unlike one where the
// whole member is null or missing.
BrowserColumnSnapshot::VisualSearch decodeVisual(const Json& object) {
    refuseUnknown(object, {"isSearching", "hasCompletedQuery", "indexedCount", "eligibleCount", "errorMessage"});
    BrowserColumnSnapshot::VisualSearch visual;
    visual.isSearching = json::optionalBool(object, "isSearching").value_or(false);
    visual.hasCompletedQuery = json::optionalBool(object, "hasCompletedQuery").value_or(false);
    visual.indexedCount = nonNegative(object, "indexedCount");
    visual.eligibleCount = nonNegative(object, "eligibleCount");
    visual.errorMessage = json::optionalString(object, "errorMessage");
    return visual;
}

// Only the destination must be given as text. The item counts go through nonNegative, while the
// byte counts accept negative values and totals smaller than the completed part.
FileTransferPresentation decodeTransfer(const Json& object) {
    refuseUnknown(object, {"operation", "destinationDirectory", "totalItems", "completedItems", "totalBytes",
                           "completedBytes", "currentItemName", "phase"});
    FileTransferPresentation t;
    const std::string operation = json::optionalString(object, "operation").value_or("copy");
    const auto parsedOperation = fileTransferOperationFromRawValue(operation);
    // The default "copy" passes through the same lookup as given text, so only a name the lookup
    // does not know ends here.
    if (!parsedOperation) throw DecodingError(DecodingError::Kind::dataCorrupted, {"operation"}, "unknown operation \"" + operation + "\"");
    t.operation = *parsedOperation;
    t.destinationDirectory = json::requireString(object, "destinationDirectory");
    t.totalItems = nonNegative(object, "totalItems");
    t.completedItems = nonNegative(object, "completedItems");
    // Bytes may be anything the arithmetic meets; the strip clamps.
    t.totalBytes = json::optionalInt64(object, "totalBytes").value_or(0);
    t.completedBytes = json::optionalInt64(object, "completedBytes").value_or(0);
    t.currentItemName = json::optionalString(object, "currentItemName");
    // A transfer with no phase is taken as just starting. An unknown phase throws instead of
    // falling back to this default, so a misspelling does not pass as "preparing".
    const std::string phase = json::optionalString(object, "phase").value_or("preparing");
    const auto parsedPhase = fileTransferPhaseFromRawValue(phase);
    if (!parsedPhase) throw DecodingError(DecodingError::Kind::dataCorrupted, {"phase"}, "unknown phase \"" + phase + "\"");
    t.phase = *parsedPhase;
    return t;
}

// Writes the same keys that decodeTransfer reads; a key added to one belongs in the other too. The
// item name goes through setOptional because it may be absent.
Json encodeTransfer(const FileTransferPresentation& t) {
    Json j = {{"operation", fileTransferOperationRawValue(t.operation)},
              {"destinationDirectory", t.destinationDirectory},
              {"totalItems", t.totalItems},
              {"completedItems", t.completedItems},
              {"totalBytes", t.totalBytes},
              {"completedBytes", t.completedBytes},
              {"phase", fileTransferPhaseRawValue(t.phase)}};
    json::setOptional(j, "currentItemName", t.currentItemName);
    return j;
}

// Starts from an explicit array, so an empty list is written as [] and not as null.
Json pathsJson(const std::vector<std::filesystem::path>& paths) {
    Json list = Json::array();
    for (const auto& path : paths) list.push_back(path.string());
    return list;
}

Json optionalPathJson(const std::optional<std::filesystem::path>& path) {
    return path ? Json(path->string()) : Json(nullptr);
}

Json optionalTextJson(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// An empty identifier means none in BrowserButton, and it becomes null here so that readers need
// not know that convention.
Json buttonJson(const BrowserButton& button) {
    Json j = {{"title", button.title}, {"action", rawValue(button.action)}};
    j["identifier"] = button.identifier.empty() ? Json(nullptr) : Json(button.identifier);
    return j;
}

}  // namespace

// The order of the reads matters: currentFolder comes before the generated items, the lists before
// the counts that default to their sizes, and the scope and search text before the visual search
// hint.
BrowserColumnSnapshot decodeBrowserColumnSnapshot(const Json& j) {
    refuseUnknown(j, {"viewerMode", "browserMode", "isMomentWatchDestination", "isUnifiedSearchActive",
                      "isTagQuerySearch", "transcriptLastCompletedQuery", "searchScope", "searchText",
                      "folderLoadFailure", "lastErrorMessage", "isLoadingFolder", "pendingFolderURL",
                      "unavailableRestorationURL", "currentFolder", "filteredItems", "filteredCount",
                      "folderSnapshotCount", "selectedItemIDs", "selectedItemID", "selectionAnchorID",
                      "selectedItemCount", "selectionMergeable", "activeMediaFilterList", "tagFilterSummary",
                      "isTagMomentsSearchActive", "tagFilterHiddenFileCount", "hasMatchesHiddenByMediaFilters",
                      "isBackgroundSearchPending", "mergePreparationMessage", "visualSearch", "fileTransfer",
                      "dropFeedback", "reduceMotion"});
    BrowserColumnSnapshot s;
    const std::string viewerMode = json::optionalString(j, "viewerMode").value_or("browser");
    // Only "browser" makes a difference to the snapshot; "image" and "audio" both just set
    // browsing to false. The other names are still checked, because a misspelled "browsr" would
    // otherwise read as not browsing.
    if (!std::set<std::string>{"browser", "image", "video", "audio", "document", "filePreview"}.contains(viewerMode))
        throw DecodingError(DecodingError::Kind::dataCorrupted, {"viewerMode"}, "unknown value \"" + viewerMode + "\" of viewerMode");
    s.browsing = viewerMode == "browser";
    s.browserMode = decodeChoice(j, "browserMode", BrowserMode::table);
    s.isMomentWatchDestination = json::optionalBool(j, "isMomentWatchDestination").value_or(false);
    s.isUnifiedSearchActive = json::optionalBool(j, "isUnifiedSearchActive").value_or(false);
    s.isTagQuerySearch = json::optionalBool(j, "isTagQuerySearch").value_or(false);
    // Only whether the query has text is kept: "cats" gives true, while an empty or missing query
    // gives false.
    s.hasCompletedTranscriptQuery = !json::optionalString(j, "transcriptLastCompletedQuery").value_or("").empty();
    s.searchScope = decodeChoice(j, "searchScope", SearchScope::folder);
    s.searchText = json::optionalString(j, "searchText").value_or("");
    // A null counts as no failure. Without this test it would reach decodeFailure, which needs an
    // object with a folder and a kind.
    if (j.contains("folderLoadFailure") && !j.at("folderLoadFailure").is_null())
        s.folderLoadFailure = json::decodeMember(j, "folderLoadFailure", decodeFailure);
    s.lastErrorMessage = json::optionalString(j, "lastErrorMessage");
    s.isLoadingFolder = json::optionalBool(j, "isLoadingFolder").value_or(false);
    s.pendingFolderURL = optionalPath(j, "pendingFolderURL");
    s.unavailableRestorationURL = optionalPath(j, "unavailableRestorationURL");
    s.currentFolder = json::optionalString(j, "currentFolder").value_or("/");
    // The listing comes either as paths or as a number of items to make up. The presence of the
    // key decides, so a null filteredItems gives an empty listing and still rules out
    // filteredCount.
    if (j.contains("filteredItems")) {
        if (j.contains("filteredCount"))
            throw DecodingError(DecodingError::Kind::dataCorrupted, {"filteredCount"}, "give filteredItems or filteredCount, not both");
        s.filteredItems = pathList(j, "filteredItems");
    } else {
        const std::int64_t count = nonNegative(j, "filteredCount");
        // Checked before the loop because a path is built for each item. Exactly 1000000 is
        // accepted and 1000001 is refused.
        if (count > 1'000'000) throw DecodingError(DecodingError::Kind::dataCorrupted, {"filteredCount"}, "filteredCount is above 1000000");
        // Numbering starts at 1: with currentFolder "/a" and a count of 3, the items are
        // /a/item-1, /a/item-2 and /a/item-3. Selection ids in the input can therefore name them
        // in advance.
        for (std::int64_t i = 1; i <= count; ++i) s.filteredItems.push_back(s.currentFolder / ("item-" + std::to_string(i)));
    }
    // Without a count of its own, the folder is taken to hold just what is listed, as if no filter
    // hid anything. To describe a filter that hides files, give a larger number than the listing
    // has.
    s.folderSnapshotCount = nonNegative(j, "folderSnapshotCount", static_cast<std::int64_t>(s.filteredItems.size()));
    s.selectedItemIDs = pathList(j, "selectedItemIDs");
    s.selectedItemID = optionalPath(j, "selectedItemID");
    s.selectionAnchorID = optionalPath(j, "selectionAnchorID");
    // Three selected ids and no count give 3. A given count replaces that and is not compared with
    // the ids or the listing.
    s.selectedItemCount = nonNegative(j, "selectedItemCount", static_cast<std::int64_t>(s.selectedItemIDs.size()));
    s.selectionMergeable = json::optionalBool(j, "selectionMergeable").value_or(false);
    s.activeMediaFilterList = json::optionalString(j, "activeMediaFilterList").value_or("");
    // Derived from the text, so flag and list cannot disagree; the tag filter flag follows its
    // summary in the same way. Neither flag has an input key.
    s.hasMediaFilters = !s.activeMediaFilterList.empty();
    s.tagFilterSummary = json::optionalString(j, "tagFilterSummary").value_or("");
    s.hasTagFilter = !s.tagFilterSummary.empty();
    s.isTagMomentsSearchActive = json::optionalBool(j, "isTagMomentsSearchActive").value_or(false);
    s.tagFilterHiddenFileCount = nonNegative(j, "tagFilterHiddenFileCount");
    s.hasMatchesHiddenByMediaFilters = json::optionalBool(j, "hasMatchesHiddenByMediaFilters").value_or(false);
    s.isBackgroundSearchPending = json::optionalBool(j, "isBackgroundSearchPending").value_or(false);
    s.mergePreparationMessage = json::optionalString(j, "mergePreparationMessage");
    if (j.contains("visualSearch") && !j.at("visualSearch").is_null()) {
        s.visualSearch = json::decodeMember(j, "visualSearch", decodeVisual);
        // The hint is worked out from the search text and is not an input key. It stays none
        // outside the images scope, and also when no visualSearch object is given.
        if (s.searchScope == SearchScope::images) s.visualSearchHint = VisualSearchController::queryNotice(s.searchText);
    }
    if (j.contains("fileTransfer") && !j.at("fileTransfer").is_null())
        s.fileTransfer = json::decodeMember(j, "fileTransfer", decodeTransfer);
    s.dropFeedback = json::optionalString(j, "dropFeedback");
    s.reduceMotion = json::optionalBool(j, "reduceMotion").value_or(false);
    return s;
}

// Not the input form: it writes "browsing" where the decoder reads "viewerMode". Optional values
// are written as null instead of being left out, so two encodings have the same keys, which
// browserColumnChanges depends on.
Json encodeBrowserColumnSnapshot(const BrowserColumnSnapshot& s) {
    Json j;
    j["browsing"] = s.browsing;
    j["browserMode"] = rawValue(s.browserMode);
    j["searchScope"] = rawValue(s.searchScope);
    j["searchText"] = s.searchText;
    j["lastErrorMessage"] = optionalTextJson(s.lastErrorMessage);
    j["isLoadingFolder"] = s.isLoadingFolder;
    j["filteredItems"] = pathsJson(s.filteredItems);
    j["selectedItemIDs"] = pathsJson(s.selectedItemIDs);
    j["selectedItemID"] = optionalPathJson(s.selectedItemID);
    j["selectionAnchorID"] = optionalPathJson(s.selectionAnchorID);
    j["selectedItemCount"] = s.selectedItemCount;
    j["fileTransfer"] = s.fileTransfer ? encodeTransfer(*s.fileTransfer) : Json(nullptr);
    j["dropFeedback"] = optionalTextJson(s.dropFeedback);
    return j;
}

// Parts that do not show are written as null, except the transfer slot, which remains an object
// whose kind says none.
Json encodeBrowserColumn(const BrowserColumnSnapshot& s) {
    Json j;
    const BrowserContent content = browserContent(s);
    j["content"] = rawValue(content);
    // browserEmptyState is asked only when the content is the empty state; for a listing or a
    // failure its answer would describe a view that is not on display.
    j["emptyState"] = content == BrowserContent::emptyState ? Json(rawValue(browserEmptyState(s))) : Json(nullptr);

    const BrowserStatusPill pill = browserStatusPill(s);
    if (pill.kind == BrowserStatusPill::Kind::none) {
        j["pill"] = nullptr;
    } else {
        Json p = {{"kind", rawValue(pill.kind)}, {"identifier", pill.identifier}, {"text", pill.text},
                  {"progress", pill.showsProgress}};
        p["code"] = pill.code.empty() ? Json(nullptr) : Json(pill.code);
        p["symbol"] = pill.symbol.empty() ? Json(nullptr) : Json(pill.symbol);
        p["button"] = pill.button ? buttonJson(*pill.button) : Json(nullptr);
        j["pill"] = p;
    }

    const BrowserInsets insets = browserInsets(s);
    j["insets"] = {{"searchSelectionHeader", insets.searchSelectionHeader},
                   {"tagFilterBar", insets.tagFilterBar},
                   {"selectionActionBar", insets.selectionActionBar}};
    j["selectAllClaimed"] = claimsSelectAll(s);
    // These names depend on reduceMotion alone, so they are written even when no action bar shows.
    j["animation"] = {{"occlusion", s.reduceMotion ? "none" : "easeInOut 0.2s"},
                      {"selectionActionBar", s.reduceMotion ? "opacity" : "move from bottom and opacity"}};

    // Has a value only for a folder state or an empty state. Its buttons keep their order, and a
    // view without buttons gives an empty array.
    if (const auto view = browserStateView(s)) {
        Json buttons = Json::array();
        for (const BrowserButton& button : view->buttons) buttons.push_back(buttonJson(button));
        j["stateView"] = {{"title", view->title}, {"symbol", view->symbol}, {"description", view->description},
                          {"buttons", buttons},
                          {"identifier", view->identifier.empty() ? Json(nullptr) : Json(view->identifier)}};
    } else {
        j["stateView"] = nullptr;
    }

    const BrowserTransferSlot slot = browserTransferSlot(s);
    Json t = {{"kind", rawValue(slot.kind)}};
    // The keys grow with the kind: none has just the kind, drop feedback adds identifier and
    // title, and the strip adds the rest.
    if (slot.kind != BrowserTransferSlot::Kind::none) {
        t["identifier"] = slot.identifier;
        t["title"] = slot.title;
    }
    if (slot.kind == BrowserTransferSlot::Kind::strip) {
        t["symbol"] = slot.symbol;
        t["progress"] = rawValue(slot.progress);
        // Null unless the progress is determinate, so the default 0 of an indeterminate strip is
        // not mistaken for a transfer at its start.
        t["fraction"] = slot.progress == BrowserTransferSlot::Progress::determinate ? Json(slot.fraction) : Json(nullptr);
        t["byteText"] = slot.byteText.empty() ? Json(nullptr) : Json(slot.byteText);
        t["destination"] = slot.destinationText;
        t["button"] = slot.button ? buttonJson(*slot.button) : Json(nullptr);
    }
    j["transferSlot"] = t;
    return j;
}

// Reports new values only, and only for fields that encodeBrowserColumnSnapshot writes; a field
// has to be added there before a change to it appears. Clearing an error gives lastErrorMessage
// with null, and equal snapshots give an empty object.
Json browserColumnChanges(const BrowserColumnSnapshot& before, const BrowserColumnSnapshot& after) {
    const Json a = encodeBrowserColumnSnapshot(before);
    const Json b = encodeBrowserColumnSnapshot(after);
    Json changed = Json::object();
    // Walking one side is enough because both encodings have the same keys. If a key were written
    // only under some condition, at() could throw for it here, or its removal would go unreported.
    for (const auto& [key, value] : b.items())
        if (a.at(key) != value) changed[key] = value;
    return changed;
}

}  // namespace tovrin
