// Move to Trash as `appstate run` drives it: requests by source, the
// folder hand-off, confirmations over the real freedesktop Trash (set
// XDG_DATA_HOME to a scratch folder on the tree's file system), and the two
// seams a script needs: touch (a file changes behind the listing) and
// failNextTrash (the next moves fail). Each step answers what the sheets and
// the window read afterwards:
//
//   {"call": "selectSingleItem", "arguments": {"id": "/tmp/t/b.mov"}}
//   {"call": "requestMoveToTrash", "arguments": {"source": "browser"}}
//   {"call": "confirmMoveToTrash"}     // b.mov and its sidecar in Trash/files
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_viewing.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/search/search_state.h"
#include "app_state_script.h"
#include "command_registry.h"
#include "script_trash.h"

#include "Tovrin/core/diagnostic_journal.h"

#include <QCoreApplication>

#include <chrono>
#include <fstream>

namespace tovrin::dev {
namespace trash_operations {

namespace fs = std::filesystem;

// The names a script may use for a source, read in both directions: sourceArgument looks a name
// up, sourceName searches for the value. A source without an entry here is refused as an argument
// and reported as "browser".
const std::map<std::string, CullingSource>& sourcesByName() {
    static const std::map<std::string, CullingSource> sources{{"browser", CullingSource::browser},
                                                              {"imageViewer", CullingSource::imageViewer},
                                                              {"videoViewer", CullingSource::videoViewer},
                                                              {"audioViewer", CullingSource::audioViewer},
                                                              {"fileViewer", CullingSource::fileViewer}};
    return sources;
}

// Scans the values, since the map is keyed by name. The pointer stays valid after the call because
// it points into a key of the static map, which is const and lives until the program ends.
const char* sourceName(CullingSource source) {
    for (const auto& [name, value] : sourcesByName())
        if (value == source) return name.c_str();
    // Reached when no entry has the value.
    return "browser";
}

// A step without "source" means the browser. A key that is present must hold one of the names:
// "videoViewer" answers CullingSource::videoViewer, while 3, null or "video" ends the step with
// exit code 2.
CullingSource sourceArgument(const Json& arguments) {
    const Json source = arguments.value("source", Json("browser"));
    if (source.is_string())
        if (const auto found = sourcesByName().find(source.get<std::string>()); found != sourcesByName().end())
            return found->second;
    throw CommandError("\"source\" is browser, imageViewer, videoViewer, audioViewer or fileViewer", 2);
}

// An absolute path, or a name in the current folder.
fs::path pathArgument(const AppStateScript& s, const Json& arguments, const char* key) {
    // Presence and type are both tested before the value is read, so a bad step ends with a
    // message that names the key and not with a JSON exception.
    if (!arguments.contains(key) || !arguments.at(key).is_string())
        throw CommandError(std::string("\"") + key + "\" is a path or a name in the current folder", 2);
    // With /tmp/t as the current folder, "b.mov" becomes /tmp/t/b.mov, and "/tmp/x/b.mov" stays as
    // it is. Nothing here looks at the disk or the listing; the operations that need a listed item
    // check that themselves.
    const fs::path given = arguments.at(key).get<std::string>();
    return given.is_absolute() ? given : s.state.locationsDestination().currentFolder() / given;
}

// One request as the sheets see it, shared by the single request, the batch and both lists of the
// hand-off. An unknown size is null, which keeps it apart from a file of 0 bytes. Of the modified
// date just its presence is given, so the output carries no time that changes from run to run.
Json requestJson(const PendingTrashRequest& request) {
    return {{"displayName", request.displayName},
            {"url", request.url},
            {"fileSize", request.fileSize ? Json(*request.fileSize) : Json()},
            {"hasModifiedDate", request.modifiedDate.has_value()},
            {"mediaKind", mediaKindName(request.mediaKind)},
            {"source", sourceName(request.source)}};
}

// Keeps the order of the requests. An empty list gives [], not null; callers write null themselves
// when there is no request at all.
Json requestsJson(const std::vector<PendingTrashRequest>& requests) {
    Json out = Json::array();
    for (const auto& request : requests) out.push_back(requestJson(request));
    return out;
}

// The number of journal entries so far, which is also the index of the first entry a following
// step adds. It drains before taking the snapshot, as trashReport does, so the two can be
// compared.
std::size_t journalCount(AppState& state) {
    state.diagnosticJournal().drain();
    return state.diagnosticJournal().snapshot(std::chrono::system_clock::now()).events.size();
}

// What follows a step: the pending values, the move flag, the listing, the
// selection, the viewer and its item, the search position, the message and
// the journal entries added since `journalBefore`.
Json trashReport(AppState& state, std::size_t journalBefore, Json result = Json()) {
    // Ids are cut to their file names, so /tmp/t/b.mov reads "b.mov" and a report does not depend
    // on where the scratch folder is. An empty id gives null.
    const auto name = [](const std::optional<fs::path>& id) { return id ? Json(id->filename().string()) : Json(); };
    Json listing = Json::array();
    // Taken from the state's snapshot and not from the disk, so a file that was moved away shows
    // here until the listing has followed.
    for (const FileItem& item : state.browserListing().folderSnapshot().items) listing.push_back(item.displayName);
    Json selected = Json::array();
    for (const auto& id : state.browserSelection().selectedItemIDs()) selected.push_back(id.filename().string());
    // A reference into the state. It is used further down in this function, before control goes
    // back to anything that could change the pending hand-off.
    const auto& handoff = state.fileActions().pendingFolderTrashHandoff();
    // The viewer shows the selected item, so there is a viewer item when the mode is other than
    // browser. In the browser the selection is still reported under "selection", but viewerItem is
    // null.
    std::optional<FileItem> viewerItem;
    if (state.browserPresentation().viewerMode() != ViewerMode::browser)
        viewerItem = state.browserSelection().selectedItem();
    // Drained again, because the step may have added entries since the count in journalBefore was
    // taken.
    state.diagnosticJournal().drain();
    const auto events = state.diagnosticJournal().snapshot(std::chrono::system_clock::now()).events;
    Json journal = Json::array();
    // With 5 entries before the step and 7 now, entries 5 and 6 are reported. The minimum covers a
    // journal that has become shorter: with 5 before and 3 now the loop starts at 3 and reports
    // nothing, instead of reading past the end.
    for (std::size_t i = std::min(journalBefore, events.size()); i < events.size(); ++i) {
        const DiagnosticEvent& event = events[i];
        journal.push_back({{"code", rawValue(event.code)},
                           {"operation", rawValue(event.operation)},
                           {"nativeErrorDomain", event.context.nativeErrorDomain() ? Json(*event.context.nativeErrorDomain()) : Json()},
                           {"nativeErrorCode", event.context.nativeErrorCode() ? Json(*event.context.nativeErrorCode()) : Json()}});
    }
    // Absent values are written as null and their keys stay, so a script can compare the same keys
    // after each step.
    Json out = {
        {"pendingTrashRequest",
         state.fileActions().pendingTrashRequest() ? requestJson(*state.fileActions().pendingTrashRequest()) : Json()},
        {"pendingBatchTrashRequest", state.fileActions().pendingBatchTrashRequest()
                                         ? requestsJson(state.fileActions().pendingBatchTrashRequest()->items)
                                         : Json()},
        {"pendingFolderTrashHandoff",
         handoff ? Json{{"folders", requestsJson(handoff->folders)}, {"files", requestsJson(handoff->files)}} : Json()},
        {"isDeletingItem", state.fileActions().isDeletingItem()},
        {"listing", std::move(listing)},
        {"selection",
         {{"selectedItemIDs", std::move(selected)},
          {"selectedItemID", name(state.browserSelection().selectedItemID())},
          {"browserSelectionAnchorID", name(state.browserSelection().browserSelectionAnchorID())}}},
        {"viewerMode", appStateProperty("viewerMode")->read(state)},
        {"viewerItem", viewerItem ? Json(viewerItem->displayName) : Json()},
        {"searchNavigationIndex",
         state.search().searchNavigation() ? Json(state.search().searchNavigation()->index) : Json()},
        {"lastErrorMessage", state.desktop().lastErrorMessage() ? Json(*state.desktop().lastErrorMessage()) : Json()},
        {"journalAdded", std::move(journal)}};
    // "answer" is the one key that can be missing: a step that returns a null Json gets none. A
    // false answer is not null and is written.
    if (!result.is_null()) out["answer"] = std::move(result);
    return out;
}

// Runs a synchronous step and reports on it.
template <typename Step>
Json reported(AppStateScript& s, Step step) {
    // Counted before the step runs, so that the entries the step writes fall into its own report.
    // An exception from the step passes through and no report is made.
    const std::size_t before = journalCount(s.state);
    Json answer = step();
    // Lets events that the step posted be handled before the state is read; without it the report
    // could show the state from before they took effect.
    QCoreApplication::processEvents();
    return trashReport(s.state, before, std::move(answer));
}

// Both confirmations run through here; the member pointer says which one. The answer is the report
// alone, since the future carries no value: how a move went is read from the listing, the message
// and the journal.
Json confirmed(AppStateScript& s, QFuture<void> (FileActionsState::*confirm)()) {
    // Before the confirmation starts, so entries written while the move runs are counted as added
    // by it.
    const std::size_t before = journalCount(s.state);
    QFuture<void> running = (s.state.fileActions().*confirm)();
    // Polls the future and does not block on it, so the wait goes through the script's own bound.
    // When the bound passes first, the step fails and gives no report.
    if (!s.waitUntil([&] { return running.isFinished(); })) throw CommandError("the move did not finish");
    // The future can be finished while events posted at its end are still queued; they are handled
    // before the report is read.
    QCoreApplication::processEvents();
    return trashReport(s.state, before);
}

TOVRIN_APPSTATE_OPERATION("canMoveToTrash", "{\"source\": browser|imageViewer|videoViewer|audioViewer|fileViewer}: "
                                            "whether the command is offered",
                          [](AppStateScript& s, const Json& arguments) {
                              // Read outside the reported step, so an unknown source ends the
                              // operation before the journal is counted or the state is asked.
                              const CullingSource source = sourceArgument(arguments);
                              // The bool becomes "answer", also when it is false. The rest of the
                              // report shows whether asking changed anything.
                              return reported(s, [&] { return Json(s.state.fileActions().canMoveToTrash(source)); });
                          });

TOVRIN_APPSTATE_OPERATION("canRequestBatchMoveToTrash", "Whether the selection action bar offers a batch",
                          [](AppStateScript& s, const Json&) {
                              // Takes no source, unlike canMoveToTrash; the script's arguments are
                              // ignored.
                              return reported(s,
                                              [&] { return Json(s.state.fileActions().canRequestBatchMoveToTrash()); });
                          });

TOVRIN_APPSTATE_OPERATION("requestMoveToTrash", "{\"source\": ...}: the command from that source; the pending values",
                          [](AppStateScript& s, const Json& arguments) {
                              const CullingSource source = sourceArgument(arguments);
                              return reported(s, [&] {
                                  // The call returns nothing to the script. What it led to is read
                                  // from the pending values: a single request, a batch or a folder
                                  // hand-off, each under its own key.
                                  s.state.fileActions().requestMoveToTrash(source);
                                  return Json();
                              });
                          });

TOVRIN_APPSTATE_OPERATION("requestMoveToTrashForItem",
                          "{\"item\": PATH|NAME}: the browser's context menu on that listed item",
                          [](AppStateScript& s, const Json& arguments) {
                              // The item is resolved and looked up before the step is reported, so
                              // a wrong name leaves the pending values as they were.
                              const fs::path path = pathArgument(s, arguments, "item");
                              const auto item = s.state.browserViewing().snapshotItemMatching(path);
                              // Being on disk is not enough: the request is made from the
                              // listing's own item, so a file that is not listed is refused with
                              // exit code 2.
                              if (!item) throw CommandError(path.string() + " is not listed", 2);
                              return reported(s, [&] {
                                  s.state.fileActions().requestMoveToTrashForItem(*item);
                                  return Json();
                              });
                          });

TOVRIN_APPSTATE_OPERATION("pendingTrashRequests", "What the confirmation sheet lists (null: nothing)",
                          [](AppStateScript& s, const Json&) {
                              return reported(s, [&] {
                                  // Null and an empty list are kept apart: without pending
                                  // requests the step answers null, and trashReport then writes no
                                  // "answer" key.
                                  const auto requests = s.state.fileActions().pendingTrashRequests();
                                  return requests ? requestsJson(*requests) : Json();
                              });
                          });

TOVRIN_APPSTATE_OPERATION("showFolderTrashHandoffInFinder", "The hand-off's folders shown in the file manager",
                          [](AppStateScript& s, const Json&) {
                              return reported(s, [&] {
                                  // No answer of its own; whether the hand-off is still pending
                                  // afterwards shows in pendingFolderTrashHandoff.
                                  s.state.fileActions().showFolderTrashHandoffInFileManager();
                                  return Json();
                              });
                          });

TOVRIN_APPSTATE_OPERATION("moveHandoffFilesOnly", "The hand-off's files become a batch to confirm",
                          [](AppStateScript& s, const Json&) {
                              return reported(s, [&] {
                                  // The change is visible in the report, where
                                  // pendingFolderTrashHandoff and pendingBatchTrashRequest stand
                                  // side by side. Nothing is confirmed here;
                                  // confirmBatchMoveToTrash is a step of its own.
                                  s.state.fileActions().moveHandoffFilesOnly();
                                  return Json();
                              });
                          });

TOVRIN_APPSTATE_OPERATION("cancelTrash", "Either sheet's Cancel", [](AppStateScript& s, const Json&) {
    return reported(s, [&] {
        // One call for both sheets, so a script need not know whether a request, a batch or a
        // hand-off is pending.
        s.state.fileActions().cancelTrash();
        return Json();
    });
});

TOVRIN_APPSTATE_OPERATION("confirmMoveToTrash", "The single request confirmed; waits for the move and what follows",
                          [](AppStateScript& s, const Json&) {
                              // Needs a request made by an earlier step such as
                              // requestMoveToTrash; this operation selects nothing itself.
                              return confirmed(s, &FileActionsState::confirmMoveToTrash);
                          });

TOVRIN_APPSTATE_OPERATION("confirmBatchMoveToTrash", "The batch confirmed; waits for the moves and what follows",
                          [](AppStateScript& s, const Json&) {
                              return confirmed(s, &FileActionsState::confirmBatchMoveToTrash);
                          });

TOVRIN_APPSTATE_OPERATION("touch", "{\"item\": PATH|NAME, \"append\": TEXT}: the file rewritten longer on disk "
                                   "(the listing is not told)",
                          [](AppStateScript& s, const Json& arguments) {
                              const fs::path path = pathArgument(s, arguments, "item");
                              // Append mode keeps the content and creates the file if there is
                              // none. With the default text, a 10-byte file grows by the 7 bytes
                              // of "changed" to 17, so its size differs from the one the listing
                              // holds.
                              std::ofstream file(path, std::ios::app | std::ios::binary);
                              if (!file) throw CommandError("cannot write " + path.string());
                              file << arguments.value("append", std::string("changed"));
                              // Closed before the report so that the buffered bytes are on disk
                              // and the next step, for instance a confirmation, meets the changed
                              // file.
                              file.close();
                              // An empty step: the report has the usual form, and its listing
                              // shows what the state still believes.
                              return reported(s, [] { return Json(); });
                          });

TOVRIN_APPSTATE_OPERATION("failNextTrash",
                          "{\"count\": N, \"after\": M}: after M more moves (0 unless given) the next N (1 unless "
                          "given) fail",
                          [](AppStateScript& s, const Json& arguments) {
                              // The counters belong to ScriptTrash and not to the general service,
                              // so the cast also tests that this state was built with the script's
                              // service.
                              auto* trash = dynamic_cast<ScriptTrash*>(&s.state.fileActionService());
                              if (!trash) throw CommandError("the state's file actions are not the script's");
                              // Reads a count, or the fallback when the key is missing. 0 is
                              // accepted; -1, 1.5 and "2" are refused with exit code 2.
                              const auto whole = [&](const char* key, int fallback) {
                                  const Json value = arguments.value(key, Json(fallback));
                                  // The type is tested first: get<int> on a string would throw a
                                  // JSON exception in place of this message.
                                  if (!value.is_number_integer() || value.get<int>() < 0)
                                      throw CommandError(std::string("\"") + key + "\" is a whole number", 2);
                                  return value.get<int>();
                              };
                              // Both counters are set and not added to, so a later call replaces
                              // an earlier plan. {"count": 2, "after": 1} lets one move through
                              // and fails the two after it; a call without "after" puts that
                              // counter back to 0.
                              trash->failingMoves = whole("count", 1);
                              trash->movesBeforeFailing = whole("after", 0);
                              return reported(s, [&] {
                                  return Json{{"failing", trash->failingMoves}, {"after", trash->movesBeforeFailing}};
                              });
                          });

}  // namespace trash_operations
}  // namespace tovrin::dev
