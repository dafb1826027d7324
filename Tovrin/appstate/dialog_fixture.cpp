/*
 * Turns a JSON object of named pending members into calls on the application state's setters, and
 * reads those members back as JSON. Two tables map a key to a Reader, which checks the JSON value
 * and returns a Setter holding the parsed result. applyDialogFixture runs the readers first and
 * the setters afterwards, so a fixture that is refused leaves the state untouched. dialogMembers
 * takes a snapshot under the same keys, plus two that can be read but not set, and
 * changedDialogMembers compares two snapshots. encodeDialogRequest stands apart from the tables
 * and writes out the dialog itself: its texts, buttons, field and rows.
 */
#include "Tovrin/appstate/dialog_fixture.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"

#include "Tovrin/files/media_kind.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"

#include <QUrl>

#include <filesystem>
#include <functional>
#include <map>

namespace tovrin {

namespace {

using Setter = std::function<void(AppStateAreas&)>;

// Being noreturn, it lets the helpers below dereference right after their check. The key comes
// first in the message: refuse("renameErrorMessage", "needs a string") reads: dialog fixture:
// "renameErrorMessage" needs a string.
[[noreturn]] void refuse(const std::string& key, const std::string& why) {
    throw std::invalid_argument("dialog fixture: \"" + key + "\" " + why);
}

// A member that must be there. The name is what is looked up, while the key serves the message
// alone. A null member counts as present and is left for the caller's own type check to refuse.
// The result refers into the object, so it must not outlive it.
const Json& field(const Json& object, const std::string& key, const char* name) {
    if (!object.is_object()) refuse(key, "needs an object");
    const auto it = object.find(name);
    if (it == object.end()) refuse(key, std::string("needs \"") + name + "\"");
    return *it;
}

// Converts nothing: the number 5 is refused, not read as "5". An empty string passes, so a caller
// that needs more must check for itself, as fileItem does.
std::string text(const Json& value, const std::string& key) {
    if (!value.is_string()) refuse(key, "needs a string");
    return value.get<std::string>();
}

// Missing and null both give the fallback, but a value of another type is still refused, so a
// mistyped member cannot pass as an absent one.
std::string optionalText(const Json& object, const std::string& key, const char* name, std::string fallback = {}) {
    const auto it = object.find(name);
    return it == object.end() || it->is_null() ? fallback : text(*it, key);
}

// Missing and null count as 0. A float is refused even when it is whole, such as 2.0.
std::int64_t count(const Json& object, const std::string& key, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) return 0;
    // The type is tested before the value is read. An unsigned number above the signed 64-bit
    // range turns negative in the conversion, so 9223372036854775808 is refused here too.
    if (!it->is_number_integer() || it->get<std::int64_t>() < 0) refuse(key, std::string("needs a count in ") + name);
    return it->get<std::int64_t>();
}

// Accepts JSON booleans alone; 0, 1 and "true" are refused.
bool flag(const Json& value, const std::string& key) {
    if (!value.is_boolean()) refuse(key, "needs true or false");
    return value.get<bool>();
}

// The fallback covers a missing or null mediaKind. A name that is given but unknown is refused, so
// a misspelt kind does not quietly become the fallback.
MediaKind kindOf(const Json& object, const std::string& key, MediaKind fallback) {
    const auto it = object.find("mediaKind");
    if (it == object.end() || it->is_null()) return fallback;
    const auto kind = mediaKindFromName(text(*it, key));
    if (!kind) refuse(key, "has an unknown mediaKind");
    return *kind;
}

// "/media/clip.mov" gives "clip.mov"; a path that ends in a slash gives an empty string.
std::string lastComponent(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// A displayName is enough. {"displayName": "clip.mov"} becomes a request with url and itemID
// "/clip.mov" and kind MediaKind::other.
PendingTrashRequest trashRequest(const Json& value, const std::string& key) {
    if (!value.is_object()) refuse(key, "needs request objects");
    PendingTrashRequest request;
    request.displayName = text(field(value, key, "displayName"), key);
    // The order matters: the default url is built from displayName, and itemID is then copied from
    // url. Two requests with the same name and no url therefore share an itemID.
    request.url = optionalText(value, key, "url", "/" + request.displayName);
    request.itemID = request.url;
    request.mediaKind = kindOf(value, key, MediaKind::other);
    // Not read through count, which would turn a missing size into 0. Here a missing or null size
    // leaves the member alone, and a given 0 is stored as a known size; trashJson tells the two
    // apart.
    if (const auto it = value.find("fileSize"); it != value.end() && !it->is_null()) {
        if (!it->is_number_integer() || it->get<std::int64_t>() < 0) refuse(key, "needs a byte count in fileSize");
        request.fileSize = it->get<std::int64_t>();
    }
    return request;
}

// An empty list is accepted and gives no requests. One bad entry refuses the whole list.
std::vector<PendingTrashRequest> trashRequests(const Json& value, const std::string& key) {
    if (!value.is_array()) refuse(key, "needs a list of requests");
    std::vector<PendingTrashRequest> requests;
    for (const Json& item : value) requests.push_back(trashRequest(item, key));
    return requests;
}

// A fixture names an item by its path alone. The name passed on is the path's last component, and
// the kind is MediaKind::other whatever the extension says.
FileItem fileItem(const Json& value, const std::string& key) {
    const std::string path = text(value, key);
    if (path.empty()) refuse(key, "needs a path");
    return FileItem::placeholder(path, lastComponent(path), false, MediaKind::other, false, std::nullopt);
}

// The list holds local paths, not URL strings; urlList turns them back the same way. A missing or
// null list is empty, while order and duplicates are kept as given.
std::vector<QUrl> fileURLs(const Json& object, const std::string& key, const char* name) {
    std::vector<QUrl> urls;
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) return urls;
    if (!it->is_array()) refuse(key, std::string("needs a list in ") + name);
    for (const Json& path : *it) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(text(path, key))));
    return urls;
}

// The text is checked as a string first, so a number is refused with "needs a string" and a
// malformed id with "needs a UUID".
Uuid uuid(const Json& value, const std::string& key) {
    const auto parsed = Uuid::parse(text(value, key));
    if (!parsed) refuse(key, "needs a UUID");
    return *parsed;
}

using Reader = std::function<Setter(const Json&, const std::string&)>;

// The confirmations a command waits on: trash, removals, enabling a folder, a transcription.
std::map<std::string, Reader> confirmationReaders() {
    // Each Setter captures its parsed value by copy, because it runs after the reader has returned
    // and must not refer to the reader's arguments. A key added here also needs an entry in
    // dialogMembers, or its change will not show in a snapshot.
    return {
        {"pendingTrashRequest",
         [](const Json& v, const std::string& k) -> Setter {
             // The capture's initializer runs when the lambda is made, not when it is called. So
             // the value is parsed, and refused if need be, while the fixture is read, before any
             // setter has run.
             return [r = trashRequest(v, k)](AppStateAreas& s) { s.fileActions().setPendingTrashRequest(r); };
         }},
        {"pendingBatchTrashRequest",
         [](const Json& v, const std::string& k) -> Setter {
             return [r = PendingBatchTrashRequest{trashRequests(field(v, k, "items"), k)}](AppStateAreas& s) {
                 s.fileActions().setPendingBatchTrashRequest(r);
             };
         }},
        {"pendingFolderTrashHandoff",
         [](const Json& v, const std::string& k) -> Setter {
             // Both lists are required, though either may be empty: a handoff of folders alone
             // still needs "files": [].
             PendingFolderTrashHandoff handoff{trashRequests(field(v, k, "folders"), k),
                                               trashRequests(field(v, k, "files"), k)};
             // Overrides whatever kind the entries carry, so a folder needs no mediaKind. An
             // unknown mediaKind name has already been refused by then.
             for (auto& folder : handoff.folders) folder.mediaKind = MediaKind::folder;
             return [handoff](AppStateAreas& s) { s.fileActions().setPendingFolderTrashHandoff(handoff); };
         }},
        {"pendingTagAndMomentRemoval",
         [](const Json& v, const std::string& k) -> Setter {
             // Every member below is optional, and a lookup in something that is no object finds
             // nothing. Without this check a string or a list would pass as a removal with all
             // counts 0.
             if (!v.is_object()) refuse(k, "needs an object");
             BrowserTagRemovalEligibility removal;
             if (const auto it = v.find("urls"); it != v.end() && !it->is_null()) {
                 if (!it->is_array()) refuse(k, "needs a list in urls");
                 for (const Json& url : *it) removal.urls.emplace_back(text(url, k));
             }
             // The counts are taken as given and not checked against each other or against the
             // number of urls.
             removal.fileCountWithWholeFileTags = count(v, k, "fileCountWithWholeFileTags");
             removal.wholeFileTagCount = count(v, k, "wholeFileTagCount");
             removal.fileCountWithMoments = count(v, k, "fileCountWithMoments");
             removal.momentCount = count(v, k, "momentCount");
             removal.totalTaggedFileCount = count(v, k, "totalTaggedFileCount");
             removal.distinctTagCount = count(v, k, "distinctTagCount");
             return [removal](AppStateAreas& s) { s.tags().setPendingTagAndMomentRemoval(removal); };
         }},
        {"pendingTranscriptionEnableDirectory",
         [](const Json& v, const std::string& k) -> Setter {
             return [url = std::filesystem::path(text(v, k))](AppStateAreas& s) {
                 s.intelligence().setPendingTranscriptionEnableDirectory(url);
             };
         }},
        {"pendingVisualSearchEnableDirectory",
         [](const Json& v, const std::string& k) -> Setter {
             return [url = std::filesystem::path(text(v, k))](AppStateAreas& s) {
                 s.search().setPendingVisualSearchEnableDirectory(url);
             };
         }},
        {"pendingVisualSearchRequest",
         [](const Json& v, const std::string& k) -> Setter {
             PendingVisualSearchRequest request;
             request.sourceURL = text(field(v, k, "sourceURL"), k);
             request.mediaKind = kindOf(v, k, MediaKind::image);
             // Needs sourceURL to be set already, since the default scope is its parent:
             // "/photos/a.jpg" is searched for in "/photos".
             request.scopeDirectory = optionalText(v, k, "scopeDirectory", request.sourceURL.parent_path().string());
             return [request](AppStateAreas& s) { s.search().setPendingVisualSearchRequest(request); };
         }},
        {"pendingExplicitTranscription",
         [](const Json& v, const std::string& k) -> Setter {
             // Needed for the same reason as in pendingTagAndMomentRemoval: with all members
             // optional, any other JSON value would read as an empty preflight.
             if (!v.is_object()) refuse(k, "needs an object");
             TranscriptionSelectionPreflight preflight;
             preflight.eligibleURLs = fileURLs(v, k, "eligibleURLs");
             preflight.existingTranscriptURLs = fileURLs(v, k, "existingTranscriptURLs");
             preflight.unavailableCount = count(v, k, "unavailableCount");
             preflight.unsupportedCount = count(v, k, "unsupportedCount");
             preflight.unknownDurationCount = count(v, k, "unknownDurationCount");
             if (const auto it = v.find("knownMediaDurationSeconds"); it != v.end() && !it->is_null()) {
                 // Written as a negated comparison so that NaN is refused along with negative
                 // numbers; a plain "less than 0" would let NaN through. Whole and fractional
                 // seconds both pass, as does 0.
                 if (!it->is_number() || !(it->get<double>() >= 0)) refuse(k, "needs seconds");
                 preflight.knownMediaDurationSeconds = it->get<double>();
             }
             return [preflight](AppStateAreas& s) { s.intelligence().setPendingExplicitTranscription(preflight); };
         }},
    };
}

// The messages, renames, collisions and sheets the areas show.
std::map<std::string, Reader> editingReaders() {
    // These follow the same pattern as the confirmations. Each key sets its own member and no
    // other, so a fixture for a rename names the presented flag, the renamed item and the draft
    // separately.
    return {
        {"momentWatchBackupMessage",
         [](const Json& v, const std::string& k) -> Setter {
             return [t = text(v, k)](AppStateAreas& s) { s.watches().setMomentWatchBackupMessage(t); };
         }},
        {"renameErrorMessage",
         [](const Json& v, const std::string& k) -> Setter {
             return [t = text(v, k)](AppStateAreas& s) { s.fileActions().setRenameErrorMessage(t); };
         }},
        {"moveErrorMessage",
         [](const Json& v, const std::string& k) -> Setter {
             return [t = text(v, k)](AppStateAreas& s) { s.fileActions().setMoveErrorMessage(t); };
         }},
        {"finderActionErrorMessage",
         [](const Json& v, const std::string& k) -> Setter {
             // The key differs from the name of the state's member, fileManagerActionErrorMessage.
             // dialogMembers writes the same key, so the two must be changed together.
             return [t = text(v, k)](AppStateAreas& s) { s.desktop().setFileManagerActionErrorMessage(t); };
         }},
        {"tagHistoryFailure",
         [](const Json& v, const std::string& k) -> Setter {
             if (!v.is_object()) refuse(k, "needs an object");
             TagHistoryFailure failure;
             // redo may be left out and then keeps the struct's initial value; message is
             // required.
             if (const auto it = v.find("redo"); it != v.end() && !it->is_null()) failure.redo = flag(*it, k);
             failure.message = text(field(v, k, "message"), k);
             return [failure](AppStateAreas& s) { s.tags().setTagHistoryFailure(failure); };
         }},
        {"pendingMomentWatchDeletionID",
         [](const Json& v, const std::string& k) -> Setter {
             return [id = uuid(v, k)](AppStateAreas& s) { s.watches().setPendingMomentWatchDeletionID(id); };
         }},
        {"pendingUnsupportedMomentWatchDeletionID",
         [](const Json& v, const std::string& k) -> Setter {
             // Plain text, unlike the reader above: this id is not required to be a UUID.
             return [t = text(v, k)](AppStateAreas& s) { s.watches().setPendingUnsupportedMomentWatchDeletionID(t); };
         }},
        {"isMomentWatchRenamePresented",
         [](const Json& v, const std::string& k) -> Setter {
             // false is a value and is applied; to leave the flag as it is, give null or omit the
             // key.
             return [on = flag(v, k)](AppStateAreas& s) { s.watches().setMomentWatchRenamePresented(on); };
         }},
        {"renamingMomentWatchID",
         [](const Json& v, const std::string& k) -> Setter {
             return [id = uuid(v, k)](AppStateAreas& s) { s.watches().setRenamingMomentWatchID(id); };
         }},
        {"momentWatchRenameDraft",
         [](const Json& v, const std::string& k) -> Setter {
             return [t = text(v, k)](AppStateAreas& s) { s.watches().setMomentWatchRenameDraft(t); };
         }},
        {"isMediaRenamePresented",
         [](const Json& v, const std::string& k) -> Setter {
             return [on = flag(v, k)](AppStateAreas& s) { s.fileActions().setMediaRenamePresented(on); };
         }},
        {"renamingMediaItem",
         [](const Json& v, const std::string& k) -> Setter {
             return [item = fileItem(v, k)](AppStateAreas& s) { s.fileActions().setRenamingMediaItem(item); };
         }},
        {"mediaRenameDraft",
         [](const Json& v, const std::string& k) -> Setter {
             return [t = text(v, k)](AppStateAreas& s) { s.fileActions().setMediaRenameDraft(t); };
         }},
        {"pendingMediaMoveCollision",
         [](const Json& v, const std::string& k) -> Setter {
             PendingMediaMoveCollision collision{fileItem(field(v, k, "item"), k),
                                                 text(field(v, k, "destinationDirectory"), k),
                                                 text(field(v, k, "suggestedName"), k)};
             return [collision](AppStateAreas& s) { s.fileActions().setPendingMediaMoveCollision(collision); };
         }},
        {"pendingMediaRenameCollision",
         [](const Json& v, const std::string& k) -> Setter {
             // The values are matched to the struct's members by position. The three texts would
             // still compile in a different order, so keep them in step with the declaration.
             PendingMediaRenameCollision collision{
                 fileItem(field(v, k, "item"), k), text(field(v, k, "attemptedDraft"), k),
                 text(field(v, k, "attemptedName"), k), text(field(v, k, "suggestedName"), k)};
             return [collision](AppStateAreas& s) { s.fileActions().setPendingMediaRenameCollision(collision); };
         }},
        {"isManageTagsPresented",
         [](const Json& v, const std::string& k) -> Setter {
             return [on = flag(v, k)](AppStateAreas& s) { s.tags().setManageTagsPresented(on); };
         }},
        {"isTagSheetPresented",
         [](const Json& v, const std::string& k) -> Setter {
             // The tag sheet's flag lives in the user tag controller, reached through the
             // services, and not in the tags area. dialogMembers reads it from the same place.
             return [on = flag(v, k)](AppStateAreas& s) { s.services().userTags().setPresented(on); };
         }},
    };
}

// Built on the first call and shared afterwards. applyDialogFixture compares an iterator from one
// call with end() from another, which is valid only because both refer to the same map.
const std::map<std::string, Reader>& readers() {
    static const std::map<std::string, Reader> table = [] {
        auto all = confirmationReaders();
        // merge keeps the entry already present, so if a key stood in both tables the
        // confirmation's reader would win without any error.
        all.merge(editingReaders());
        return all;
    }();
    return table;
}

// itemID is not written. For a request made by trashRequest it equals url, so nothing is lost
// there.
Json trashJson(const PendingTrashRequest& request) {
    return {{"displayName", request.displayName},
            {"url", request.url},
            {"fileSize", request.fileSize ? Json(*request.fileSize) : Json(nullptr)},
            {"mediaKind", mediaKindName(request.mediaKind)}};
}

Json trashListJson(const std::vector<PendingTrashRequest>& requests) {
    // Starts as an array so that no requests are written as [] and not as null.
    Json list = Json::array();
    for (const auto& request : requests) list.push_back(trashJson(request));
    return list;
}

// Null stands for an unset member, which keeps its key in the snapshot; encode is called only when
// there is a value.
template <typename T, typename Encode>
Json maybe(const std::optional<T>& value, Encode encode) {
    return value ? encode(*value) : Json(nullptr);
}

// An empty text is written as "" and so stays distinct from null, the unset one.
Json maybeText(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

// Gives back the paths that fileURLs took. A URL that is no local file comes out as an empty
// string, because toLocalFile returns one.
Json urlList(const std::vector<QUrl>& urls) {
    Json list = Json::array();
    for (const QUrl& url : urls) list.push_back(url.toLocalFile().toStdString());
    return list;
}

const char* bindingName(DialogBinding binding) { return binding == DialogBinding::watching ? "watching" : "clearing"; }

// The switch has no default, so a compiler that checks enum switches can point out a role added
// later. plain leaves the switch and is written as "none".
const char* roleName(DialogButtonRole role) {
    switch (role) {
    case DialogButtonRole::cancel: return "cancel";
    case DialogButtonRole::destructive: return "destructive";
    case DialogButtonRole::plain: break;
    }
    return "none";
}

}  // namespace

// Works in two passes. With one good key and one bad one, the good key's setter is collected but
// never run, because the bad key throws before the second pass begins.
void applyDialogFixture(AppStateAreas& state, const Json& fixture) {
    if (!fixture.is_object()) throw std::invalid_argument("dialog fixture: needs one object of pending members");
    std::vector<Setter> setters;
    for (const auto& [key, value] : fixture.items()) {
        const auto reader = readers().find(key);
        // Comes before the null test, so a misspelt key is refused even when its value is null.
        if (reader == readers().end()) refuse(key, "is no member a dialog shows");
        // Null leaves the member as it is; it does not clear it.
        if (value.is_null()) continue;
        setters.push_back(reader->second(value, key));
    }
    for (const Setter& set : setters) set(state);
}

// Every key is written each time, with null for an unset optional, so a member that was cleared
// shows up in a comparison. pendingMergeReview and momentWatchBuilderPresentation are written
// merely as present or not and have no reader, so a whole snapshot given to applyDialogFixture is
// refused.
Json dialogMembers(const AppStateAreas& s) {
    const auto path = [](const std::filesystem::path& url) { return Json(url.string()); };
    return {
        {"pendingTrashRequest", maybe(s.fileActions().pendingTrashRequest(), trashJson)},
        {"pendingBatchTrashRequest", maybe(s.fileActions().pendingBatchTrashRequest(),
                                           [](const PendingBatchTrashRequest& b) {
                                               return Json{{"items", trashListJson(b.items)}};
                                           })},
        {"pendingFolderTrashHandoff", maybe(s.fileActions().pendingFolderTrashHandoff(),
                                            [](const PendingFolderTrashHandoff& h) {
                                                return Json{{"folders", trashListJson(h.folders)},
                                                            {"files", trashListJson(h.files)}};
                                            })},
        {"pendingTagAndMomentRemoval", maybe(s.tags().pendingTagAndMomentRemoval(),
                                             [](const BrowserTagRemovalEligibility& r) {
                                                 // A part of what the reader accepts: urls and the
                                                 // per-kind file and tag counts are left out, so a
                                                 // change in those alone does not show in
                                                 // changedDialogMembers.
                                                 return Json{{"totalTaggedFileCount", r.totalTaggedFileCount},
                                                             {"distinctTagCount", r.distinctTagCount},
                                                             {"momentCount", r.momentCount}};
                                             })},
        {"pendingTranscriptionEnableDirectory", maybe(s.intelligence().pendingTranscriptionEnableDirectory(), path)},
        {"pendingVisualSearchEnableDirectory", maybe(s.search().pendingVisualSearchEnableDirectory(), path)},
        {"pendingVisualSearchRequest", maybe(s.search().pendingVisualSearchRequest(),
                                             [](const PendingVisualSearchRequest& r) {
                                                 // The kind and the scope directory are not written,
                                                 // so two requests for the same source look equal.
                                                 return Json{{"sourceURL", r.sourceURL.string()}};
                                             })},
        {"pendingExplicitTranscription", maybe(s.intelligence().pendingExplicitTranscription(),
                                               [](const TranscriptionSelectionPreflight& p) {
                                                   // The counts and the known duration are left out;
                                                   // the two lists alone are compared.
                                                   return Json{{"eligibleURLs", urlList(p.eligibleURLs)},
                                                               {"existingTranscriptURLs",
                                                                urlList(p.existingTranscriptURLs)}};
                                               })},
        {"momentWatchBackupMessage", maybeText(s.watches().momentWatchBackupMessage())},
        {"renameErrorMessage", maybeText(s.fileActions().renameErrorMessage())},
        {"moveErrorMessage", maybeText(s.fileActions().moveErrorMessage())},
        {"finderActionErrorMessage", maybeText(s.desktop().fileManagerActionErrorMessage())},
        {"tagHistoryFailure", maybe(s.tags().tagHistoryFailure(),
                                    [](const TagHistoryFailure& f) {
                                        return Json{{"redo", f.redo}, {"message", f.message}};
                                    })},
        {"pendingMomentWatchDeletionID",
         maybe(s.watches().pendingMomentWatchDeletionID(), [](const Uuid& id) { return Json(id.string()); })},
        {"pendingUnsupportedMomentWatchDeletionID", maybeText(s.watches().pendingUnsupportedMomentWatchDeletionID())},
        {"isMomentWatchRenamePresented", s.watches().isMomentWatchRenamePresented()},
        {"renamingMomentWatchID",
         maybe(s.watches().renamingMomentWatchID(), [](const Uuid& id) { return Json(id.string()); })},
        {"momentWatchRenameDraft", s.watches().momentWatchRenameDraft()},
        {"isMediaRenamePresented", s.fileActions().isMediaRenamePresented()},
        {"renamingMediaItem",
         maybe(s.fileActions().renamingMediaItem(), [](const FileItem& i) { return Json(i.url.string()); })},
        {"mediaRenameDraft", s.fileActions().mediaRenameDraft()},
        {"pendingMediaMoveCollision", maybe(s.fileActions().pendingMediaMoveCollision(),
                                            [](const PendingMediaMoveCollision& c) {
                                                // The item is reduced to its path, the same form the
                                                // fixture takes it in.
                                                return Json{{"item", c.item.url.string()},
                                                            {"destinationDirectory", c.destinationDirectory},
                                                            {"suggestedName", c.suggestedName}};
                                            })},
        {"pendingMediaRenameCollision", maybe(s.fileActions().pendingMediaRenameCollision(),
                                              [](const PendingMediaRenameCollision& c) {
                                                  return Json{{"item", c.item.url.string()},
                                                              {"attemptedDraft", c.attemptedDraft},
                                                              {"attemptedName", c.attemptedName},
                                                              {"suggestedName", c.suggestedName}};
                                              })},
        {"isManageTagsPresented", s.tags().isManageTagsPresented()},
        {"isTagSheetPresented", s.services().userTags().isPresented()},
        {"pendingMergeReview", s.merge().pendingMergeReview().has_value()},
        {"momentWatchBuilderPresentation", s.watches().momentWatchBuilderPresentation().has_value()},
    };
}

// Gives the new values of the members that differ. If renameErrorMessage goes from null to "Taken"
// and the rest stay the same, the result is {"renameErrorMessage": "Taken"}; with no change it is
// {}. A key found in before alone is not reported, which cannot happen between two dialogMembers
// snapshots, as they hold the same keys.
Json changedDialogMembers(const Json& before, const Json& after) {
    Json changed = Json::object();
    for (const auto& [key, value] : after.items())
        if (!before.contains(key) || before.at(key) != value) changed[key] = value;
    return changed;
}

// Optional parts become null, and empty lists stay []. A button's empty identifier is also written
// as null, whereas a row's identifier is written as it stands.
Json encodeDialogRequest(const DialogRequest& request) {
    Json buttons = Json::array();
    for (const DialogButton& button : request.buttons)
        buttons.push_back({{"title", button.title},
                           {"role", roleName(button.role)},
                           {"identifier", button.identifier.empty() ? Json(nullptr) : Json(button.identifier)},
                           {"enabled", button.enabled}});
    Json rows = Json::array();
    for (const DialogListRow& row : request.rows)
        rows.push_back({{"identifier", row.identifier},
                        {"displayName", row.displayName},
                        {"symbol", row.symbol},
                        {"detail", row.detail}});
    // Tests the optional and not the number, so index 0 is written as 0 and null means that no
    // button is named.
    const auto index = [](const std::optional<std::size_t>& i) { return i ? Json(*i) : Json(nullptr); };
    return {
        {"kind", std::string(dialogKindName(request.kind))},
        {"binding", bindingName(request.binding)},
        {"style", request.style == DialogStyle::sheet ? "sheet" : "alert"},
        {"title", request.title},
        {"subtitle", request.subtitle},
        {"message", request.message},
        {"note", request.note},
        {"symbol", request.symbol},
        {"buttons", buttons},
        {"default", index(request.defaultButton)},
        {"escape", index(request.escapeButton)},
        {"field", request.field ? Json{{"placeholder", request.field->placeholder},
                                       {"text", request.field->text},
                                       {"identifier", request.field->identifier}}
                                : Json(nullptr)},
        {"rows", rows},
        {"listIdentifier", request.listIdentifier},
        {"listHeight", request.listHeight},
    };
}

}  // namespace tovrin
