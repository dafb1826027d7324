// The state's renames and moves of media with their transcripts, and dropped
// transfers, as `appstate run` operations. Each answers with what the rename
// sheet, the collision and error alerts, the transfer strip, the listing, the
// selection and the viewer show afterwards, and the failures it journalled.
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "app_state_script.h"
#include "appstate_file_mutation_options.h"

#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/core/continuous_clock.h"
#include "Tovrin/core/diagnostic_journal.h"
#include "Tovrin/fileops/file_action_service.h"
#include "Tovrin/fileops/file_mutation_journal_folder.h"
#include "Tovrin/tags/store/user_tag_store.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

namespace tovrin::dev {

namespace file_mutations {

namespace fs = std::filesystem;

// The prompt's answer for every question, each question recorded.
class ScriptedMoveChooser final : public DirectoryChoosing {
public:
    // The answer is owned, but the list of calls is only referenced, so that vector must outlive
    // the chooser and with it the services that share it.
    ScriptedMoveChooser(std::optional<fs::path> answer, std::vector<Json>& calls)
        : m_answer(std::move(answer)), m_calls(calls) {}
    // The question is recorded before the answer is returned, and a cancelled prompt is recorded
    // too, with a null answer. The same answer serves each question, so asking again after a
    // collision gives the same folder.
    std::optional<fs::path> chooseMoveDestination(const std::vector<fs::path>& sources) override {
        Json paths = Json::array();
        for (const auto& source : sources) paths.push_back(source.string());
        m_calls.push_back({{"service", "directoryChooser"},
                           {"call", "chooseMoveDestination"},
                           {"sources", std::move(paths)},
                           {"prompt", kMoveDestinationPrompt},
                           {"message", sources.empty() ? std::string() : moveDestinationMessage(sources)},
                           {"answer", m_answer ? Json(m_answer->string()) : Json()}});
        return m_answer;
    }
    // A restoration request is always declined, and it leaves no entry among the service calls.
    std::optional<fs::path> chooseAccessRestoration(const std::optional<fs::path>&) override { return std::nullopt; }

private:
    std::optional<fs::path> m_answer;
    std::vector<Json>& m_calls;
};

// The looked-up entry is used without a test, so the name must be one that the state's property
// table knows.
Json property(const AppState& state, const char* name) { return appStateProperty(name)->read(state); }

// What a step of this family shows; `journalBefore` is the journal's length when it began.
Json shown(AppState& state, std::size_t journalBefore) {
    Json listing = Json::array();
    for (const FileItem& item : state.browserListing().folderSnapshot().items) listing.push_back(item.displayName);
    const auto& anchor = state.browserSelection().browserSelectionAnchorID();
    // Entries still on their way into the journal are brought in before the snapshot, so a failure
    // from this step is not left out.
    state.diagnosticJournal().drain();
    Json journal = Json::array();
    const auto events = state.diagnosticJournal().snapshot(std::chrono::system_clock::now()).events;
    // Only what the step added is shown: with a length of 3 before and five events now, those at
    // index 3 and 4 are listed.
    for (std::size_t i = journalBefore; i < events.size(); ++i)
        journal.push_back({{"code", rawValue(events[i].code)}, {"operation", rawValue(events[i].operation)}});
    return {{"renameSheet",
             {{"isMediaRenamePresented", property(state, "isMediaRenamePresented")},
              {"renamingMediaItem", property(state, "renamingMediaItem")},
              {"mediaRenameDraft", property(state, "mediaRenameDraft")}}},
            {"pendingMediaRenameCollision", property(state, "pendingMediaRenameCollision")},
            {"pendingMediaMoveCollision", property(state, "pendingMediaMoveCollision")},
            {"renameErrorMessage", property(state, "renameErrorMessage")},
            {"moveErrorMessage", property(state, "moveErrorMessage")},
            {"fileTransferPresentation", property(state, "fileTransferPresentation")},
            {"listing", std::move(listing)},
            {"selectedItemIDs", property(state, "selectedItemIDs")},
            {"selectedItemID", property(state, "selectedItemID")},
            {"browserSelectionAnchorID", anchor ? Json(anchor->string()) : Json()},
            {"viewerMode", property(state, "viewerMode")},
            {"journal", std::move(journal)}};
}

// Operations take this before they act. Draining first matters here as well: an entry of an
// earlier step that arrived after the count would be shown as this step's own.
std::size_t journalLength(AppState& state) {
    state.diagnosticJournal().drain();
    return state.diagnosticJournal().snapshot(std::chrono::system_clock::now()).events.size();
}

// The listed item of {"item": NAME or PATH} (by name in the listing, else its path).
FileItem itemArgument(AppState& state, const Json& arguments, const char* key = "item") {
    // The first match in listing order wins, so of two items shown under one name only the first
    // can be reached by name; the other needs its full path, written as the listing has it.
    if (!arguments.contains(key)) throw CommandError(std::string("the operation needs \"") + key + "\"", 2);
    const std::string wanted = arguments.at(key).get<std::string>();
    for (const FileItem& item : state.browserListing().folderSnapshot().items)
        if (item.displayName == wanted || item.url == fs::path(wanted)) return item;
    throw CommandError("no listed item \"" + wanted + "\"", 2);
}

std::vector<FileItem> itemsArgument(AppState& state, const Json& arguments) {
    std::vector<FileItem> items;
    // Each entry is wrapped as an "item" argument to use the same lookup. One unknown name throws
    // before the state is asked to move anything, and a missing "items" gives an empty list.
    for (const Json& each : arguments.value("items", Json::array()))
        items.push_back(itemArgument(state, Json{{"item", each}}));
    return items;
}

// Runs a step's asynchronous work to its end; the answer and what shows.
template <typename T>
Json finish(AppStateScript& s, std::size_t journalBefore, QFuture<T> work) {
    // The wait keeps the event loop turning, which the work may need to finish on this thread.
    // Asking the future for its result earlier would block instead.
    if (!s.waitUntil([&] { return work.isFinished(); })) throw CommandError("the operation did not finish");
    QCoreApplication::processEvents();
    Json out = shown(s.state, journalBefore);
    // Only operations with a bool future get an "answer" key; for a void future the key is absent,
    // not null.
    if constexpr (std::is_same_v<T, bool>) out["answer"] = work.result();
    return out;
}

// The collision returns wait 0.1 s: on the virtual clock it is advanced, else waited for.
void passCollisionDelay(AppStateScript& s) {
    if (s.clock) {
        // Nothing else moves the virtual clock during the step, so it is advanced by the state's
        // own constant. The two cannot drift apart if the delay is changed.
        s.clock->advance(FileActionsState::kCollisionReturnDelay);
        return;
    }
    // A sleep as long as the state's, asked after it, fires after it (Qt runs
    // due timers in their deadlines' order), however late a loaded machine runs them.
    const auto passed = std::make_shared<bool>(false);
    // The flag is shared with the callback because the wait can give up first, and a timer firing
    // after that must not write to a dead local variable.
    makePreciseContinuousDelayTimer()->sleep(FileActionsState::kCollisionReturnDelay, {}, [passed] { *passed = true; });
    s.waitUntil([passed] { return *passed; });
}

}  // namespace file_mutations

void applyFileMutationOptions(const Arguments& a, test::AppStateServices& services, std::vector<Json>& serviceCalls) {
    // Both services below are made from this one executor value, so companion moves and file
    // actions write to the same journal folder.
    DurableFileMutationExecutor executor;
    executor.journalDirectory = applicationFileMutationJournal(services.supportFolder);
    const auto tags = services.supportFolder / UserTagStore::kFileName;
    // The database is looked for once, now. One created later in the run is not picked up by these
    // services.
    if (std::filesystem::exists(tags)) executor.userTagDatabase = tags;
    services.inputs.mediaCompanion = std::make_shared<MediaCompanionService>(executor);
    // Without the option the service already in the inputs is left as it is.
    if (a.has("real-file-actions")) services.inputs.fileActionService = std::make_shared<FileActionService>(executor);
    // The word "cancel" means that the prompt is dismissed, so a folder of that name has to be
    // given as "./cancel". Other answers are made absolute against the working directory at this
    // point, before the run starts.
    if (const auto answer = a.value("choose-folder"))
        services.inputs.directoryChooser = std::make_shared<file_mutations::ScriptedMoveChooser>(
            *answer == "cancel" ? std::nullopt : std::optional<std::filesystem::path>(std::filesystem::absolute(*answer)),
            serviceCalls);
}

namespace file_mutations {

TOVRIN_APPSTATE_OPERATION("beginMediaRename", "{\"item\": NAME}: the rename sheet for a listed file",
                          [](AppStateScript& s, const Json& arguments) {
                              const std::size_t before = journalLength(s.state);
                              // Opening the sheet is done when the call returns, so the report
                              // follows directly with no wait.
                              s.state.fileActions().beginMediaRename(itemArgument(s.state, arguments));
                              return shown(s.state, before);
                          });
TOVRIN_APPSTATE_OPERATION("setMediaRenameDraft", "{\"draft\": TEXT}: the name typed in the rename sheet",
                          [](AppStateScript& s, const Json& arguments) {
                              const std::size_t before = journalLength(s.state);
                              // A missing draft is taken as empty text, which lets a script try
                              // the sheet with no name typed.
                              s.state.fileActions().setMediaRenameDraft(arguments.value("draft", std::string()));
                              return shown(s.state, before);
                          });
TOVRIN_APPSTATE_OPERATION("confirmMediaRename", "The rename sheet's confirm", [](AppStateScript& s, const Json&) {
    const std::size_t before = journalLength(s.state);
    // The name comes from the state, so beginMediaRename and, for a new name, setMediaRenameDraft
    // go before this step.
    return finish(s, before, s.state.fileActions().confirmMediaRename());
});
TOVRIN_APPSTATE_OPERATION("renameMediaItem", "{\"item\": NAME, \"name\": TEXT}: rename a file with its transcript",
                          [](AppStateScript& s, const Json& arguments) {
                              const std::size_t before = journalLength(s.state);
                              // This way needs no sheet. A missing "name" is handed on as empty
                              // text and is left to the rename itself to judge.
                              return finish(s, before,
                                            s.state.fileActions().renameMediaItem(itemArgument(s.state, arguments),
                                                                    arguments.value("name", std::string())));
                          });
TOVRIN_APPSTATE_OPERATION("renameUsingSuggestedName", "The rename collision alert's suggested name",
                          [](AppStateScript& s, const Json&) {
                              const std::size_t before = journalLength(s.state);
                              // It takes no arguments because it works on the collision an earlier
                              // rename left in the state, shown as pendingMediaRenameCollision.
                              return finish(s, before, s.state.fileActions().renameUsingSuggestedName());
                          });
TOVRIN_APPSTATE_OPERATION("editRenameAfterCollision", "The rename collision alert's way back to the sheet (0.1 s later)",
                          [](AppStateScript& s, const Json&) {
                              const std::size_t before = journalLength(s.state);
                              s.state.fileActions().editRenameAfterCollision();
                              // The first report shows the state before the delay has passed, the
                              // second what the delay brought. Both count from the same journal
                              // length, so the journal under "afterDelay" repeats the entries of
                              // the first.
                              Json out = shown(s.state, before);
                              passCollisionDelay(s);
                              out["afterDelay"] = shown(s.state, before);
                              return out;
                          });
TOVRIN_APPSTATE_OPERATION("chooseDestinationAndMove",
                          "{\"items\": [NAME...]}: the destination prompt (--choose-folder), then the move",
                          [](AppStateScript& s, const Json& arguments) {
                              const std::size_t before = journalLength(s.state);
                              // The items are looked up before the prompt is asked, so an unknown
                              // name leaves no question among the service calls.
                              return finish(
                                  s, before,
                                  s.state.fileActions().chooseDestinationAndMove(itemsArgument(s.state, arguments)));
                          });
TOVRIN_APPSTATE_OPERATION("moveClickedItem", "{\"item\": NAME}: the context menu's move",
                          [](AppStateScript& s, const Json& arguments) {
                              const std::size_t before = journalLength(s.state);
                              return finish(s, before,
                                            s.state.fileActions().moveClickedItem(itemArgument(s.state, arguments)));
                          });
TOVRIN_APPSTATE_OPERATION("moveMediaItem",
                          "{\"item\": NAME, \"destination\": PATH, \"name\": TEXT}: move a file with its transcript",
                          [](AppStateScript& s, const Json& arguments) {
                              const std::size_t before = journalLength(s.state);
                              // Here a missing name stays unset, unlike in renameMediaItem, where
                              // it becomes empty text. The destination is handed on as written and
                              // is not joined to the current folder.
                              std::optional<std::string> name;
                              if (arguments.contains("name")) name = arguments.at("name").get<std::string>();
                              return finish(s, before,
                                            s.state.fileActions().moveMediaItem(itemArgument(s.state, arguments),
                                                                  arguments.at("destination").get<std::string>(), name));
                          });
TOVRIN_APPSTATE_OPERATION("moveMediaItems",
                          "{\"items\": [NAME...], \"destination\": PATH}: move files with their transcripts, all or none",
                          [](AppStateScript& s, const Json& arguments) {
                              const std::size_t before = journalLength(s.state);
                              // The whole list goes to the state in one call, so the step has a
                              // single answer for all items and none for each.
                              return finish(s, before,
                                            s.state.fileActions().moveMediaItems(itemsArgument(s.state, arguments),
                                                                   arguments.at("destination").get<std::string>()));
                          });
TOVRIN_APPSTATE_OPERATION("moveUsingSuggestedName", "The move collision alert's suggested name",
                          [](AppStateScript& s, const Json&) {
                              const std::size_t before = journalLength(s.state);
                              return finish(s, before, s.state.fileActions().moveUsingSuggestedName());
                          });
TOVRIN_APPSTATE_OPERATION("chooseAnotherFolderAfterCollision",
                          "The move collision alert's other folder: the prompt again 0.1 s later",
                          [](AppStateScript& s, const Json&) {
                              const std::size_t before = journalLength(s.state);
                              // The call must come before the delay is passed, since an advance
                              // made earlier would not count towards it. On the virtual clock,
                              // finish alone would then wait for a moment that never comes.
                              QFuture<void> choosing = s.state.fileActions().chooseAnotherFolderAfterCollision();
                              passCollisionDelay(s);
                              return finish(s, before, choosing);
                          });
TOVRIN_APPSTATE_OPERATION(
    "transferDroppedItems",
    "{\"urls\": [PATH...], \"destination\": PATH, \"operation\": \"copy\"|\"move\", \"cancel\": BOOL, \"wait\": BOOL}: "
    "a drop on a folder, to its end unless wait is false, with each phase of the transfer strip it saw; cancel asks "
    "to stop as soon as it starts",
    [](AppStateScript& s, const Json& arguments) {
        const std::size_t before = journalLength(s.state);
        std::vector<std::filesystem::path> urls;
        for (const Json& path : arguments.value("urls", Json::array())) urls.emplace_back(path.get<std::string>());
        const std::string operation = arguments.value("operation", std::string("copy"));
        if (operation != "copy" && operation != "move") throw CommandError("operation is copy or move", 2);
        Json progress = Json::array();
        // Declared after the progress list, so it is destroyed first and takes the connection with
        // it. The handler, which refers to locals of this step, can then not run once the step has
        // returned, even if the transfer goes on.
        QObject context;
        // Each change of the strip adds an entry, so one phase can appear several times with
        // rising counts. The change that clears the strip is skipped, since there is nothing left
        // to read.
        QObject::connect(&s.state.fileActions(), &ObservableObject::changed, &context, [&](PropertyId id) {
            if (id != FileActionsProperty::fileTransferPresentation ||
                !s.state.fileActions().fileTransferPresentation())
                return;
            const auto& strip = *s.state.fileActions().fileTransferPresentation();
            progress.push_back({{"phase", property(s.state, "fileTransferPresentation").value("phase", Json())},
                                {"completedItems", strip.completedItems},
                                {"totalItems", strip.totalItems}});
        });
        // Taken before the drop so that "reloaded" can tell whether the listing was loaded anew: 4
        // before and 5 after gives true.
        const std::int64_t generation = s.state.browserListing().loadGeneration();
        // Unset means no answer yet, which differs from an answer of false. It is shared with the
        // callback because, with "wait" false, the answer may come after this step has returned.
        auto answer = std::make_shared<std::optional<bool>>();
        s.state.fileActions().transferDroppedItems(urls, arguments.at("destination").get<std::string>(),
                                     operation == "move" ? LibraryDropOperation::move : LibraryDropOperation::copy,
                                     [answer](bool ok) { *answer = ok; });
        // The request follows the start directly, before this step handles any further events.
        if (arguments.value("cancel", false)) s.state.fileActions().cancelFileTransfer();
        // A drop that was answered at once gets the full report even with "wait" false. The short
        // report has a null answer and no "reloaded" key, and later phases of the strip are not
        // collected.
        if (!arguments.value("wait", true) && !answer->has_value()) {
            Json started = shown(s.state, before);
            started["answer"] = Json();
            started["progress"] = std::move(progress);
            return started;
        }
        if (!s.waitUntil([&] { return answer->has_value(); })) throw CommandError("the drop did not answer");
        QCoreApplication::processEvents();
        Json out = shown(s.state, before);
        // The first star reaches the shared optional, the second its value, which is set because
        // the wait above succeeded.
        out["answer"] = **answer;
        out["progress"] = std::move(progress);
        out["reloaded"] = s.state.browserListing().loadGeneration() != generation;
        return out;
    });

TOVRIN_APPSTATE_OPERATION("cancelFileTransfer", "The transfer strip's Cancel", [](AppStateScript& s, const Json&) {
    const std::size_t before = journalLength(s.state);
    // The report shows the state right after the request and does not wait for the transfer to
    // stop. It is of use after a drop started with "wait" false.
    s.state.fileActions().cancelFileTransfer();
    return shown(s.state, before);
});

}  // namespace file_mutations

}  // namespace tovrin::dev
