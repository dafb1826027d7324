#pragma once
// The application state as tovrin-dev shows and drives it: every observed
// property by name, read as JSON and (for the value kinds a script can give)
// assigned from JSON through its setter, and the operations `appstate run`
// calls by name. Operations live in a table that any file of tovrin-dev adds
// to, so the state's later operations come with their own entries:
//
//   TOVRIN_APPSTATE_OPERATION("refreshFolderTags", "Reload the folder's tags", [](AppStateScript& s, const Json&) {
//       s.state.refreshFolderTags();
//       return Json();   // the step's "result"
//   });
//
// An operation may record what it asked of the services with s.record(...),
// and may wait for the state's asynchronous work with s.waitUntil(...).

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/core/continuous_clock.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/tags/folder_tag_index.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "tests/support/wait_deadline.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tovrin::test {
class ScriptedFileAccessBackend;
}

namespace tovrin::dev {

class ScriptChanges;
class ScriptListings;

// One step's view of the state being scripted.
struct AppStateScript {
    AppState& state;
    std::vector<Json>& serviceCalls;
    // The --volumes file the state reads its mount table from (none without it).
    std::optional<std::filesystem::path> volumesFile = std::nullopt;
    // The catalogue the state lists through, which can hold its listings back.
    ScriptListings* listings = nullptr;
    // The coordinator's scripted answers (--access-script; none without it).
    test::ScriptedFileAccessBackend* access = nullptr;
    // The state's virtual clock (--clock virtual; none on the real one).
    VirtualContinuousClock* clock = nullptr;
    // The browser's change source emitBatch feeds (--clock virtual).
    ScriptChanges* changes = nullptr;

    // A call the step made of a service, as {"service": ..., "call": ..., ...details}.
    void record(const std::string& service, const std::string& call, Json details = Json::object()) const;
    // Runs the event loop until done() or the bound (by default the tests'
    // shared deadline) passes; false when it passed.
    bool waitUntil(const std::function<bool()>& done, int milliseconds = test::eventWaitMs()) const;
};

using AppStateOperation = std::function<Json(AppStateScript& script, const Json& arguments)>;

struct AppStateOperationEntry {
    std::string summary;
    AppStateOperation run;
};

void registerAppStateOperation(std::string name, std::string summary, AppStateOperation run);
// By name; std::map keeps them sorted for the help text.
const std::map<std::string, AppStateOperationEntry>& appStateOperations();

struct AppStateOperationRegistrar {
    AppStateOperationRegistrar(std::string name, std::string summary, AppStateOperation run) {
        registerAppStateOperation(std::move(name), std::move(summary), std::move(run));
    }
};

// Every observed property: its name, its value as JSON, and its assignment
// from JSON (empty for a value kind no script gives; assign then fails).
struct AppStatePropertyEntry {
    const char* name;
    // The area that holds it, or the state itself for what it keeps.
    const ObservableObject& (*source)(const AppState&);
    PropertyId id;
    std::function<Json(const AppState&)> read;
    std::function<void(AppState&, const Json&)> assign;
};

// In the order the state's table has always listed them.
const std::vector<AppStatePropertyEntry>& appStateProperties();
// Null for a name no observed property has.
const AppStatePropertyEntry* appStateProperty(std::string_view name);
// The name of the property with that id in that area (or the state); "" for none.
const char* appStatePropertyName(const AppState& state, const ObservableObject& source, PropertyId id);
// Every change and follow-up of every area and of the state, by property
// name, in the order they happen, while context lives.
void observeAppStateProperties(AppState& state, QObject* context, std::function<void(const char* name)> changed,
                               std::function<void(const char* name)> followUp = {});
// {"name": value, ...} of every observed property.
Json appStatePropertiesJson(const AppState& state);
// One file's tags from {"wholeFile": [...], "ranged": [...], "rangeCount": N,
// "tagIDs": [UUID...]} (each key may be left out); CommandError otherwise.
FolderItemTags decodeFolderItemTags(const Json& value);
// An item as the properties show it: id, display name and kind.
Json encodeFileItem(const FileItem& item);
// Recorders take the search controllers' place (`appstate run
// --record-controllers`): each search, clear and Moment Watch call, and each
// call of an operation whose work comes later, becomes a service call.
void recordControllerCalls(AppState& state, std::vector<Json>& calls);

}  // namespace tovrin::dev

#define TOVRIN_APPSTATE_CONCAT_INNER(a, b) a##b
#define TOVRIN_APPSTATE_CONCAT(a, b) TOVRIN_APPSTATE_CONCAT_INNER(a, b)
#define TOVRIN_APPSTATE_OPERATION(name, summary, ...)                                                  \
    static const ::tovrin::dev::AppStateOperationRegistrar TOVRIN_APPSTATE_CONCAT(tovrinAppStateOperation, \
                                                                                  __COUNTER__)(name, summary, __VA_ARGS__)
