// The browser hosts' coordinator from outside: a scripted sequence of
// updates, clicks, native selections, double clicks and drops against the
// real coordinator over a fixed viewport and a state whose calls are
// recorded (`browser coordinator`), one drop decision (`browser drop`) and
// the item context menu of one file or folder (`browser menu`); and the item
// menu drawn open for `ui shot`.
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/ui_test_drag_event_recorder.h"
#include "command_registry.h"
#include "volume_facts_option.h"

#include "tests/support/app_state_services.h"
#include "tests/support/recording_browser_host_calls.h"

#include "Tovrin/browserhost/browserhost.h"
#include "Tovrin/browserui/browser_item_menu_builder.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QObject>

#include <sstream>
#include <system_error>

namespace tovrin::dev {
namespace browser_host_command {

namespace fs = std::filesystem;

// Stands in for a real view's scroll position. The coordinator asks this object through the
// interface, and a script sets its two fields between steps. The leading index is the same
// whatever path is passed in, and persistence is always answered with yes.
class ScriptViewport final : public BrowserViewportReporting {
public:
    // Starts at the first item. An empty value means that there is no leading item, which a
    // "viewport" step produces by giving null or by leaving "leading" out.
    std::optional<int> leading = 0;
    double offset = 0;
    std::optional<int> leadingItemIndex(const std::optional<fs::path>&) const override { return leading; }
    double viewportOffset() const override { return offset; }
    bool shouldPersistViewport() const override { return true; }
};

// Folds the names into one flag set, so order and repeats make no difference: "ctrl", "shift"
// gives Ctrl and Shift together. An empty name is passed over, while allowedFrom refuses one.
Qt::KeyboardModifiers modifiersFrom(const std::vector<std::string>& names) {
    Qt::KeyboardModifiers modifiers;
    for (const std::string& name : names) {
        if (name == "ctrl")
            modifiers |= Qt::ControlModifier;
        else if (name == "shift")
            modifiers |= Qt::ShiftModifier;
        else if (!name.empty())
            throw CommandError("unknown modifier: " + name + " (ctrl or shift)");
    }
    return modifiers;
}

// An empty list gives no action at all, not a default. Both callers therefore put copy and move in
// place before an empty list can get here: the "drop" step tests for it, and `browser drop` falls
// back to the text "copy,move".
Qt::DropActions allowedFrom(const std::vector<std::string>& names) {
    Qt::DropActions allowed;
    for (const std::string& name : names) {
        if (name == "copy")
            allowed |= Qt::CopyAction;
        else if (name == "move")
            allowed |= Qt::MoveAction;
        else
            throw CommandError("unknown drop operation: " + name + " (copy or move)");
    }
    return allowed;
}

// The disk is asked only when the caller leaves isDirectory out. Script and gallery items pass it,
// so paths such as those under /Media/Trip need not exist. Only `browser menu` relies on the
// lookup.
FileItem itemAtPath(const fs::path& path, std::optional<bool> isDirectory = std::nullopt,
                    std::optional<MediaKind> kind = std::nullopt) {
    std::error_code error;
    // The overload with an error code does not throw: a path that is missing or cannot be read
    // counts as a file.
    const bool folder = isDirectory ? *isDirectory : fs::is_directory(path, error);
    // A kind given by the caller wins over the one worked out from the path, so a script can give
    // any name any kind.
    const MediaKind mediaKind = kind ? *kind : classifyMediaKind(path.string(), std::nullopt, folder).kind;
    return FileItem::placeholder(path, path.filename().string(), folder, mediaKind, false, std::nullopt);
}

// Takes a bare name or an object. A bare name is a file even if a folder of that name exists on
// disk; only the object form can set "folder", "kind" or "size". With the folder /Media/Trip,
// {"name": "Day One", "folder": true} becomes a folder item at /Media/Trip/Day One.
FileItem scriptItem(const Json& value, const fs::path& folder) {
    if (value.is_string()) return itemAtPath(folder / value.get<std::string>(), false);
    if (!value.is_object() || !value.contains("name")) throw CommandError("an item is a name or {\"name\", ...}");
    std::optional<MediaKind> kind;
    if (value.contains("kind")) {
        kind = mediaKindFromName(value.at("kind").get<std::string>());
        // A misspelt kind stops the run instead of falling back to the kind worked out from the
        // name.
        if (!kind) throw CommandError("unknown kind: " + value.at("kind").get<std::string>());
    }
    FileItem item = itemAtPath(folder / value.at("name").get<std::string>(), value.value("folder", false), kind);
    if (value.contains("size")) item.fileSize = value.at("size").get<std::int64_t>();
    return item;
}

// Keeps the order of the script, so the coordinator receives the items as they are listed there.
std::vector<FileItem> scriptItems(const Json& list, const fs::path& folder) {
    if (!list.is_array()) throw CommandError("\"items\" must be an array");
    std::vector<FileItem> items;
    for (const Json& value : list) items.push_back(scriptItem(value, folder));
    return items;
}

// A missing key and an empty array both give an empty list, and callers treat the two alike. A
// null under the key is not an array and is refused; an element that is not text throws a JSON
// error, which the command turns into its own message.
std::vector<std::string> stringsAt(const Json& step, const char* key) {
    const auto it = step.find(key);
    if (it == step.end()) return {};
    if (!it->is_array()) throw CommandError(std::string("\"") + key + "\" must be an array of texts");
    return it->get<std::vector<std::string>>();
}

Json pathsJson(const std::vector<fs::path>& paths) {
    Json out = Json::array();
    for (const auto& path : paths) out.push_back(path.string());
    return out;
}

// Keeps two outcomes apart in the output: null means that no rows were given, [] means that a
// selection was given and it is empty.
Json rowsJson(const std::optional<std::vector<int>>& rows) { return rows ? Json(*rows) : Json(); }

// Writes optional members only where they apply, so their absence carries meaning: a separator has
// nothing but its flag, and "checked" appears for a checkable entry even when it is false.
// Submenus go through the same method, to any depth.
Json menuJson(const std::vector<BrowserItemMenuEntry>& entries) {
    Json out = Json::array();
    for (const auto& entry : entries) {
        if (entry.separator) {
            out.push_back({{"separator", true}});
            continue;
        }
        Json made = {{"title", entry.title}, {"enabled", entry.enabled}};
        if (!entry.identifier.empty()) made["identifier"] = entry.identifier;
        if (entry.checkable) made["checked"] = entry.checked;
        // The item is printed only together with an action, as the thing the action is for.
        if (entry.action) {
            made["action"] = browserItemMenuActionName(*entry.action);
            made["item"] = browserItemID(entry.itemKey).string();
        }
        if (!entry.submenu.empty()) made["submenu"] = menuJson(entry.submenu);
        out.push_back(std::move(made));
    }
    return out;
}

// A state over a temporary support folder showing `folder` with `items`, and
// the coordinator over it with its calls recorded.
struct Host {
    // Points the state at the folder before any items arrive, because show() stamps its snapshot
    // with the state's current folder.
    explicit Host(const fs::path& folder, std::shared_ptr<const VolumeFactsProvider> volumes = nullptr)
        : coordinator(temporary.state.get(), {}, 1, std::move(volumes)) {
        AppState& state = *temporary.state;
        state.locationsDestination().setLibraryDestination(LibraryDestination::directory(folder));
        state.locationsDestination().setCurrentFolder(folder);
        coordinator.setStateCalls(std::make_shared<test::RecordingBrowserHostCalls>(calls));
        // Both pointers lead to members of this struct that are declared before the coordinator,
        // so they stay valid for as long as it lives.
        coordinator.setViewportSource(&viewport, &viewportLifetime);
    }
    // Gives the listing and the coordinator the same items in the same order. The snapshot has to
    // copy the list first, since the call after it moves the list away.
    void show(std::vector<FileItem> items) {
        temporary.state->browserListing().setFolderSnapshot(
            FolderSnapshot{temporary.state->locationsDestination().currentFolder(), items});
        coordinator.updateItems(std::move(items));
    }
    // Emptying the list makes each step report only the calls since the previous one. Calls
    // recorded before the first step, such as during show(), come out with that first step.
    Json takeCalls() {
        Json out = calls;
        calls.clear();
        return out;
    }

    // The order of the members matters. The coordinator is built from the state and uses the
    // recorded calls and the viewport, so it is declared last: it is constructed after them and
    // destroyed before them.
    test::TemporaryAppState temporary;
    std::vector<Json> calls;
    ScriptViewport viewport;
    QObject viewportLifetime;
    BrowserHostCoordinatorBase coordinator;
};

// Runs one step and returns its report. Each branch adds its own members; the selection, the
// deferred count and the recorded calls are read at the end, after the branch has done its work.
// An unknown step throws and ends the run without output, since printing waits for the last step.
Json runStep(Host& host, const Json& step, const fs::path& folder) {
    if (!step.is_object() || !step.contains("do")) throw CommandError("each step needs \"do\"");
    const std::string action = step.at("do").get<std::string>();
    auto& coordinator = host.coordinator;
    Json result = {{"do", action}};
    if (action == "update") {
        result["changed"] = pathsJson([&] {
            // The guard lasts until the lambda returns, so the new snapshot and updateItems both
            // fall inside one external update. That scope is the reason for the lambda: the update
            // has ended before the selection and the deferred count are read below.
            BrowserHostCoordinatorBase::ExternalUpdate update(coordinator);
            auto items = scriptItems(step.at("items"), folder);
            host.temporary.state->browserListing().setFolderSnapshot(FolderSnapshot{folder, items});
            return coordinator.updateItems(std::move(items));
        }());
    } else if (action == "beginUpdate") {
        // Leaves the update open after this step, unlike the guard in "update", so that the clicks
        // of later steps fall inside it. The script has to close it with "endUpdate".
        coordinator.beginExternalUpdate();
    } else if (action == "endUpdate") {
        std::optional<std::vector<int>> shown;
        // Catches the rows that are handed over while the update ends. If the callback is not
        // called, "deferredRows" is null. It writes to a local variable by reference, so it must
        // be removed before this branch is left.
        coordinator.onDeferredPointerSelection = [&](const std::vector<int>& rows) { shown = rows; };
        coordinator.endExternalUpdate();
        coordinator.onDeferredPointerSelection = nullptr;
        result["deferredRows"] = rowsJson(shown);
    } else if (action == "click") {
        result["rows"] = rowsJson(coordinator.pointerSelection(step.at("index").get<int>(),
                                                               modifiersFrom(stringsAt(step, "modifiers"))));
    } else if (action == "native") {
        const auto rows = step.at("rows").get<std::vector<int>>();
        // A missing "primary" and a null one both mean that there is no primary row.
        const std::optional<int> primary =
            step.contains("primary") && !step.at("primary").is_null() ? std::optional(step.at("primary").get<int>())
                                                                       : std::nullopt;
        // Both branches make the same call; only the guard differs. It covers that single call, so
        // it has no effect on later steps.
        if (step.value("sync", false)) {
            BrowserHostCoordinatorBase::NativeSelectionSync sync(coordinator);
            coordinator.nativeSelectionChanged(primary, rows);
        } else {
            coordinator.nativeSelectionChanged(primary, rows);
        }
    } else if (action == "doubleClick") {
        coordinator.handleDoubleClick();
    } else if (action == "viewport") {
        // Each "viewport" step sets both values afresh: a member left out does not keep its
        // earlier value. A missing "leading" means none here, while in the script's opening
        // "viewport" object it means 0.
        host.viewport.leading = step.contains("leading") && !step.at("leading").is_null()
                                    ? std::optional(step.at("leading").get<int>())
                                    : std::nullopt;
        host.viewport.offset = step.value("offset", 0.0);
    } else if (action == "drop") {
        // Without an index the drop is not aimed at a row, and the coordinator decides the
        // destination from that.
        const std::optional<int> index =
            step.contains("index") && !step.at("index").is_null() ? std::optional(step.at("index").get<int>()) : std::nullopt;
        std::vector<fs::path> files;
        for (const auto& file : stringsAt(step, "files")) files.push_back(file);
        const auto allowedNames = stringsAt(step, "allowed");
        // An absent or empty "allowed" stands for copy and move together.
        const BrowserDragInfo drag{files, allowedNames.empty() ? Qt::CopyAction | Qt::MoveAction : allowedFrom(allowedNames),
                                   modifiersFrom(stringsAt(step, "modifiers"))};
        // The operation can be asked for only once there is a destination. The feedback is updated
        // even if either is empty, and it has to be updated before it is read back for the report.
        const auto destination = coordinator.dropDestination(index);
        const auto operation = destination ? coordinator.dropOperation(drag, *destination) : std::nullopt;
        coordinator.updateDropFeedback(operation, destination);
        result["destination"] = destination ? Json(destination->string()) : Json();
        result["operation"] = operation ? Json(rawValue(*operation)) : Json();
        result["feedback"] = host.temporary.state->fileActions().browserDropFeedback()
                                 ? Json(*host.temporary.state->fileActions().browserDropFeedback())
                                 : Json();
        // A drop with a destination and an operation is traced once as pending and, unless
        // "release" is false, once more as released before it is performed. With "release": false
        // the step stops at hovering, and "accepted" is absent instead of false.
        if (destination && operation) {
            appendInteractionTrace([&] { return collectionDropTraceLine(false, *destination, *operation); });
            if (step.value("release", true)) {
                appendInteractionTrace([&] { return collectionDropTraceLine(true, *destination, *operation); });
                result["accepted"] = coordinator.performDrop(drag, *destination, *operation);
            }
        }
    } else if (action == "dragEnded") {
        coordinator.dragSessionEnded(step.value("mask", 0));
    } else {
        throw CommandError("unknown step: " + action);
    }
    // Read from the state, not from the coordinator. The IDs come from a set, so they appear in
    // path order and not in the order of the clicks.
    std::vector<fs::path> selected(host.temporary.state->browserSelection().selectedItemIDs().begin(),
                                   host.temporary.state->browserSelection().selectedItemIDs().end());
    result["selected"] = pathsJson(selected);
    result["deferred"] = coordinator.deferredPointerSelectionCount();
    result["calls"] = host.takeCalls();
    return result;
}

}  // namespace browser_host_command

using namespace browser_host_command;

// All steps run against one host, so each starts from what the earlier ones left behind. The
// folder need not exist, as script items are built without asking the disk.
TOVRIN_DEV_COMMAND("browser coordinator",
                   "Runs --script FILE.json {folder, items, viewport, steps} against the browser host coordinator; "
                   "--trace-root DIR installs the drag event recorder there",
                   {}, [](Arguments& a) {
    const Json script = readJsonFile(a.required("script"));
    try {
        if (!script.is_object() || !script.contains("steps") || !script.at("steps").is_array())
            throw CommandError("the script needs \"steps\", an array");
        const fs::path folder = script.value("folder", std::string("/Media/Trip"));
        // The recorder is shared by the whole process, and it is put in place before the host is
        // built and the first step runs.
        if (const auto root = a.value("trace-root"))
            UITestDragEventRecorder::setShared(std::make_shared<UITestDragEventRecorder>(*root));
        Host host(folder, volumeFactsOption(a));
        if (script.contains("items")) host.show(scriptItems(script.at("items"), folder));
        if (const auto it = script.find("viewport"); it != script.end()) {
            host.viewport.leading = it->value("leading", 0);
            host.viewport.offset = it->value("offset", 0.0);
        }
        Json steps = Json::array();
        for (const Json& step : script.at("steps")) steps.push_back(runStep(host, step, folder));
        UITestDragEventRecorder::setShared(nullptr);
        printJson({{"steps", steps}});
    } catch (const Json::exception& error) {
        UITestDragEventRecorder::setShared(nullptr);
        // A missing member, such as "index" in a "click", or a value of the wrong type ends up
        // here. A CommandError from the helpers keeps its own wording.
        throw CommandError(std::string("malformed script: ") + error.what());
    }
    return 0;
});

// Only asks for the decision: performDrop is not called, so no file is copied or moved.
TOVRIN_DEV_COMMAND("browser drop",
                   "The drop of --files F... on the browsed folder --destination D: operation and feedback "
                   "[--allowed copy,move] [--modifiers ctrl|shift] [--scope S --text T] [--volume-facts FILE]",
                   {}, [](Arguments& a) {
    const fs::path destination = a.required("destination");
    std::vector<fs::path> files;
    // Relative names are resolved against the working directory. Files may come from the option or
    // as bare arguments, and those of the option go first.
    for (const auto& file : a.values("files")) files.push_back(fs::absolute(file));
    for (const auto& file : a.positional()) files.push_back(fs::absolute(file));
    if (files.empty()) throw CommandError("usage: browser drop --destination D --files F...");
    const Qt::DropActions allowed = allowedFrom(splitList(a.value("allowed").value_or("copy,move")));
    const Qt::KeyboardModifiers modifiers = modifiersFrom(splitList(a.value("modifiers").value_or("")));
    Host host(fs::absolute(destination), volumeFactsOption(a));
    AppState& state = *host.temporary.state;
    if (const auto scope = a.value("scope")) {
        const auto parsed = fromRawValue<SearchScope>(*scope);
        if (!parsed) throw CommandError("unknown scope: " + *scope);
        state.search().setSearchScope(*parsed);
    }
    // Scope and text are set before the coordinator is asked, so that its answer is given for that
    // search. The text is set even without --text, then as empty.
    state.search().setSearchText(a.value("text").value_or(""));
    // No row is named, since the question is about the browsed folder as a whole.
    const auto target = host.coordinator.dropDestination(std::nullopt);
    const auto operation = target ? host.coordinator.dropOperation({files, allowed, modifiers}, *target) : std::nullopt;
    host.coordinator.updateDropFeedback(operation, target);
    printJson({{"destination", target ? Json(target->string()) : Json()},
               {"operation", operation ? Json(rawValue(*operation)) : Json()},
               {"feedback", state.fileActions().browserDropFeedback() ? Json(*state.fileActions().browserDropFeedback())
                                                                      : Json()}});
    return 0;
});

TOVRIN_DEV_COMMAND("browser menu",
                   "The item context menu of --item PATH, in order [--selected P...] [--favorite] [--transcribing] "
                   "[--visual-search]",
                   {"favorite", "transcribing", "visual-search"}, [](Arguments& a) {
    const fs::path path = fs::absolute(a.required("item"));
    std::error_code error;
    if (!fs::exists(path, error)) throw CommandError("no such file or folder: " + path.string());
    const FileItem item = itemAtPath(path);
    const fs::path folder = path.parent_path();
    Host host(folder);
    AppState& state = *host.temporary.state;
    // The item goes in first, because the menu is asked for at row 0 below. The other selected
    // paths follow it.
    std::vector<FileItem> items{item};
    std::set<fs::path> selected;
    for (const auto& other : a.values("selected")) {
        const fs::path otherPath = fs::absolute(other);
        // The item's own path is not listed a second time but still joins the selection. With
        // --item a.mov --selected a.mov b.mov the rows are a.mov and b.mov, both selected; without
        // a.mov among the selected, the menu opens on an unselected item.
        if (otherPath != path) items.push_back(itemAtPath(otherPath));
        selected.insert(otherPath);
    }
    for (const auto& other : a.positional()) {
        const fs::path otherPath = fs::absolute(other);
        if (otherPath != path) items.push_back(itemAtPath(otherPath));
        selected.insert(otherPath);
    }
    // The items are shown before the selection is set, so the selected IDs name items that are
    // already listed.
    host.show(items);
    state.browserSelection().setSelectedItemIDs(selected);
    // The folder the flags are about: the item itself when it is a folder, else its own folder.
    const std::string about = resolvedPath(item.isDirectory ? path : folder);
    // The flags change the state before the menu is built from it. The favourite is given as the
    // absolute path, the two folder lists as the resolved one.
    if (a.has("favorite")) state.locationsPlaces().addFavorite(item.isDirectory ? path : folder);
    if (a.has("transcribing")) state.transcription().setEnabledDirectories({about});
    if (a.has("visual-search")) state.search().setVisualSearchEnabledDirectories({about});
    printJson({{"item", path.string()}, {"entries", menuJson(host.coordinator.contextMenu(0)->entries)}});
    return 0;
});

namespace browser_host_command {

// The fixture keeps the host, because the returned menu is built over the host's coordinator. As a
// local variable it would be gone when this method returns, with the menu still in use.
std::unique_ptr<QWidget> openItemMenu(ViewFixture& fixture, FileItem item) {
    auto& host = fixture.make<Host>(item.url.parent_path());
    host.show({item});
    auto menu = buildBrowserItemMenu(*host.coordinator.contextMenu(0), host.coordinator);
    menu->setObjectName(QStringLiteral("browser.item-menu"));
    return menu;
}

const ViewGalleryEntry kFileMenu("browser.item-menu.file",
                                 "The item menu of a video: tags, rename, move, transcription, trash, Copy Path",
                                 QSize(200, 200), [](ViewFixture& fixture) {
                                     // Passing false or true for the folder flag keeps the picture
                                     // independent of the disk, where this path need not exist.
                                     return openItemMenu(fixture, itemAtPath("/Media/Trip/Interview.mov", false));
                                 });
const ViewGalleryEntry kFolderMenu("browser.item-menu.folder",
                                   "The item menu of a folder: favourite, transcription and Visual Search toggles",
                                   QSize(300, 180), [](ViewFixture& fixture) {
                                       return openItemMenu(fixture, itemAtPath("/Media/Trip/Day One", true));
                                   });

}  // namespace browser_host_command
}  // namespace tovrin::dev
