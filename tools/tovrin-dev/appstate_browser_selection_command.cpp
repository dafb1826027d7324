// The browser selection, the enclosing folders and the selection run of the
// enrichment as operations of `appstate run` scripts. Selection operations
// answer the selection triple after them; ids are paths of listed items.
//
//   {"call": "updateBrowserSelection", "arguments": {"clicked": "/t/b.mov", "ordered": ["/t/a.mov", "/t/b.mov"],
//                                                    "modifiers": ["shift"]}}
//   {"call": "enclosingFolderChain"}
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "app_state_script.h"
#include "command_registry.h"

#include <filesystem>

namespace tovrin::dev {
namespace browser_selection_operations {

using URL = std::filesystem::path;

// Script operations that click, focus and navigate in the browser, each registered by a static
// object before a script runs. A step's JSON arguments pass through the path readers, which throw
// CommandError for a missing or wrongly typed value; itemOf then turns an id into an item, and the
// call goes to one of the state's areas. Operations that act on the selection read it back through
// selectionJson, so a script sees the state's own answer and not an echo of its request. Opening a
// folder and the enrichment run may outlast their call, so waitUntil keeps the event loop turning
// for them.
URL pathArgument(const Json& arguments, const char* key) {
    if (!arguments.is_object() || !arguments.contains(key) || !arguments.at(key).is_string())
        throw CommandError(std::string("the operation needs \"") + key + "\": a path", 2);
    return URL(arguments.at(key).get<std::string>());
}

// An empty list is accepted and gives an empty vector. One element that is not a string rejects
// the whole list, so no operation acts on part of it. Order and duplicates are kept as the script
// gave them.
std::vector<URL> pathsArgument(const Json& arguments, const char* key) {
    if (!arguments.is_object() || !arguments.contains(key) || !arguments.at(key).is_array())
        throw CommandError(std::string("the operation needs \"") + key + "\": a list of paths", 2);
    std::vector<URL> paths;
    for (const Json& path : arguments.at(key)) {
        if (!path.is_string()) throw CommandError(std::string("\"") + key + "\" holds paths", 2);
        paths.emplace_back(path.get<std::string>());
    }
    return paths;
}

// The listed item of that id; an id that is not listed stands for itself.
FileItem itemOf(const AppState& state, const URL& id) {
    // Ids are compared as paths without being normalised first, so "/t/x/../b.mov" does not find
    // the listed "/t/b.mov" and falls through to the placeholder.
    for (const FileItem& item : state.browserListing().folderSnapshot().items)
        if (item.id == id) return item;
    // The placeholder takes its display name from the last path component, "b.mov" for "/t/b.mov",
    // and has the kind other whatever the extension says.
    return FileItem::placeholder(id, id.filename().string(), false, MediaKind::other, false, std::nullopt);
}

Json optionalPath(const std::optional<URL>& path) { return path ? Json(path->string()) : Json(); }

// Reads the three values afresh from the selection area, so it has to run after the change it
// reports. A missing focused item or anchor becomes null, while an empty selection becomes an
// empty array.
Json selectionJson(const AppState& state) {
    Json selected = Json::array();
    for (const URL& id : state.browserSelection().selectedItemIDs()) selected.push_back(id.string());
    return {{"selectedItemIDs", std::move(selected)},
            {"selectedItemID", optionalPath(state.browserSelection().selectedItemID())},
            {"browserSelectionAnchorID", optionalPath(state.browserSelection().browserSelectionAnchorID())}};
}

TOVRIN_APPSTATE_OPERATION(
    "updateBrowserSelection",
    "{\"clicked\": PATH, \"ordered\": [PATH...], \"modifiers\": [\"ctrl\", \"shift\"]}: a click; the selection after it",
    [](AppStateScript& s, const Json& arguments) {
        // Without "modifiers" the loop has nothing to visit and the click is a plain one. Naming
        // both "ctrl" and "shift" sets both flags, in either order.
        SelectionModifiers modifiers;
        for (const Json& modifier : arguments.value("modifiers", Json::array())) {
            // An element that is not a string becomes the empty name, which matches neither
            // modifier and so ends in the same error as an unknown name.
            const std::string name = modifier.is_string() ? modifier.get<std::string>() : "";
            if (name == "ctrl") modifiers.ctrl = true;
            else if (name == "shift") modifiers.shift = true;
            else throw CommandError("\"modifiers\" holds \"ctrl\" and \"shift\"", 2);
        }
        // Both arguments are read before the call is made, so a bad "clicked" or "ordered" throws
        // with the selection untouched.
        s.state.browserSelection().updateBrowserSelection(itemOf(s.state, pathArgument(arguments, "clicked")),
                                                          pathsArgument(arguments, "ordered"), modifiers);
        return selectionJson(s.state);
    });

TOVRIN_APPSTATE_OPERATION("applyHostSelection", "{\"ids\": [PATH...], \"focused\": PATH|null}: a native view's selection",
                          [](AppStateScript& s, const Json& arguments) {
                              // This comes first because it also proves that arguments is an
                              // object, which the contains call below relies on.
                              const std::vector<URL> ids = pathsArgument(arguments, "ids");
                              std::optional<FileItem> focused;
                              // A missing "focused" and an explicit null mean the same: no focused
                              // item. Any other value has to be a path string, or pathArgument
                              // throws.
                              if (arguments.contains("focused") && !arguments.at("focused").is_null())
                                  focused = itemOf(s.state, pathArgument(arguments, "focused"));
                              // The set drops duplicate ids and the order of the list, so ["/t/b",
                              // "/t/a", "/t/b"] arrives as two ids.
                              s.state.browserSelection().applyHostSelection(std::set<URL>(ids.begin(), ids.end()),
                                                                            focused);
                              return selectionJson(s.state);
                          });

TOVRIN_APPSTATE_OPERATION("focusBrowserItem", "{\"id\": PATH}: an arrow-key move; the selection after it",
                          [](AppStateScript& s, const Json& arguments) {
                              s.state.browserSelection().focusBrowserItem(
                                  itemOf(s.state, pathArgument(arguments, "id")));
                              return selectionJson(s.state);
                          });

TOVRIN_APPSTATE_OPERATION("openFolder", "{\"url\": PATH}: navigation to a folder; the current folder after it",
                          [](AppStateScript& s, const Json& arguments) {
                              QFuture<void> opened = s.state.browser().openFolder(pathArgument(arguments, "url"));
                              // The selection and the current folder are read after the future has
                              // finished; read earlier, they could still describe the folder being
                              // left.
                              if (!s.waitUntil([&] { return opened.isFinished(); }))
                                  throw CommandError("the folder did not open");
                              Json report = selectionJson(s.state);
                              report["currentFolder"] = s.state.locationsDestination().currentFolder().string();
                              return report;
                          });

TOVRIN_APPSTATE_OPERATION("enclosingFolderChain", "The current folder and its enclosing folders",
                          [](AppStateScript& s, const Json&) {
                              Json chain = Json::array();
                              for (const auto& component : s.state.locationsDestination().enclosingFolderChain())
                                  chain.push_back({{"url", component.url.string()}, {"displayName", component.displayName}});
                              return chain;
                          });

TOVRIN_APPSTATE_OPERATION("currentFolderParentDisplayPath", "The parent line under the title (null: none)",
                          [](AppStateScript& s, const Json&) {
                              const auto path = s.state.locationsDestination().currentFolderParentDisplayPath();
                              return path ? Json(*path) : Json();
                          });

TOVRIN_APPSTATE_OPERATION(
    "prioritizeSelectedEnrichment",
    "{\"limit\": N, \"wait\": true|false}: the selected files enriched first; the ids taken and, once done (unless "
    "wait is false), the listing's enriched ones",
    [](AppStateScript& s, const Json& arguments) {
        const Json limit = arguments.value("limit", Json(24));
        // The sign is checked before the conversion to std::size_t, where -1 would turn into a
        // huge limit. A fraction such as 2.5 is refused too, while 0 passes.
        if (!limit.is_number_integer() || limit.get<std::int64_t>() < 0)
            throw CommandError("\"limit\" is a count", 2);
        s.state.browserListing().prioritizeSelectedEnrichment(std::size_t(limit.get<std::int64_t>()));
        // The ids are copied now because the wait below ends when this very list is empty; read
        // after it, "taken" would have nothing to show.
        Json taken = Json::array();
        for (const URL& id : s.state.browserListing().prioritizedEnrichmentIDs()) taken.push_back(id.string());
        const Json wait = arguments.value("wait", Json(true));
        if (!wait.is_boolean()) throw CommandError("\"wait\" is true or false", 2);
        if (!wait.get<bool>()) {
            Json report = selectionJson(s.state);
            report["taken"] = std::move(taken);
            return report;
        }
        // A run that took nothing leaves the list empty, so the wait is over at its first check.
        if (!s.waitUntil([&] { return s.state.browserListing().prioritizedEnrichmentIDs().empty(); }))
            throw CommandError("the selection run did not finish");
        // This covers the entire listing and not just the ids taken, so items enriched by earlier
        // work appear as well. A size or duration that is not known is null.
        Json enriched = Json::array();
        for (const FileItem& item : s.state.browserListing().folderSnapshot().items)
            if (item.metadataState == MetadataLoadState::enriched)
                enriched.push_back({{"id", item.id.string()},
                                    {"fileSize", item.fileSize ? Json(*item.fileSize) : Json()},
                                    {"durationSeconds", item.durationSeconds ? Json(*item.durationSeconds) : Json()}});
        Json report = selectionJson(s.state);
        report["taken"] = std::move(taken);
        report["enriched"] = std::move(enriched);
        return report;
    });

}  // namespace browser_selection_operations
}  // namespace tovrin::dev
