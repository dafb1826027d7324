// Live updates as `appstate run` drives them under --clock virtual: batches
// of the browser's scripted change source and requests of a pass; advance
// runs the schedule. Each step that stored a merge prints it in "livePasses".
//
//   {"call": "loadFolder", "arguments": {"url": "/tmp/t/A"}}           // watched
//   {"call": "emitBatch", "arguments": {"paths": ["/tmp/t/A/new.mov"]}}
//   {"call": "advance", "arguments": {"milliseconds": 300}}             // the pass
#include "Tovrin/appstate/browser/browser_state.h"
#include "app_state_script.h"
#include "command_registry.h"
#include "script_changes.h"

#include <QCoreApplication>

namespace tovrin::dev {
namespace live_update_operations {

Json scheduleJson(const AppStateScript& s) {
    const auto ms = [](const std::optional<std::chrono::nanoseconds>& at) {
        return at ? Json(std::chrono::duration<double, std::milli>(*at).count()) : Json();
    };
    return {{"watching", s.state.browser().browsedFolderWatch()
                             ? Json(s.state.browser().browsedFolderWatch()->folderURL.string())
                             : Json()},
            {"liveUpdateRequestedAt", ms(s.state.browser().liveUpdateRequestedAt())},
            {"liveUpdateBurstStartedAt", ms(s.state.browser().liveUpdateBurstStartedAt())},
            {"lastLiveUpdateAt", ms(s.state.browser().lastLiveUpdateAt())},
            {"hasDeferredLiveUpdate", s.state.browser().hasDeferredLiveUpdate()}};
}

TOVRIN_APPSTATE_OPERATION(
    "emitBatch",
    "{\"paths\": [PATH...], \"recovery\": true|false, \"asks\": true|false}: one batch of the browser's change "
    "source (--clock virtual), which asks for a pass or not; the schedule after it",
    [](AppStateScript& s, const Json& arguments) {
        if (!s.changes) throw CommandError("emitBatch needs --clock virtual", 2);
        AssetChangeBatch batch;
        const Json paths = arguments.value("paths", Json::array());
        if (!paths.is_array()) throw CommandError("\"paths\" is a list of paths", 2);
        for (const Json& path : paths) {
            if (!path.is_string()) throw CommandError("\"paths\" is a list of paths", 2);
            batch.changedPaths.insert(path.get<std::string>());
        }
        const Json recovery = arguments.value("recovery", Json(false));
        if (!recovery.is_boolean()) throw CommandError("\"recovery\" is true or false", 2);
        if (recovery.get<bool>()) batch.recoveryReasons.insert(AssetChangeRecoveryReason::kernelDropped);
        const Json asks = arguments.value("asks", Json(false));
        if (!asks.is_boolean()) throw CommandError("\"asks\" is true or false", 2);
        const auto before = s.state.browser().liveUpdateRequestedAt();
        if (!s.changes->deliver(std::move(batch))) throw CommandError("no folder is watched");
        // The watch reads the batch on its own thread; a relevant one is a
        // request, waited for as long as any event. One the script says asks
        // nothing is given a short period to show it asks nothing.
        if (asks.get<bool>()) {
            if (!s.waitUntil([&] { return s.state.browser().liveUpdateRequestedAt() != before; }))
                throw CommandError("the batch asked for no pass");
        } else {
            s.waitUntil([&] { return s.state.browser().liveUpdateRequestedAt() != before; }, 300);
        }
        QCoreApplication::processEvents();
        return scheduleJson(s);
    });

TOVRIN_APPSTATE_OPERATION("requestLiveUpdate", "A request of a live pass; the schedule after it",
                          [](AppStateScript& s, const Json&) {
                              s.state.browser().requestLiveUpdate();
                              QCoreApplication::processEvents();
                              return scheduleJson(s);
                          });

TOVRIN_APPSTATE_OPERATION("liveSchedule", "The live updates' watch, instants and deferred flag",
                          [](AppStateScript& s, const Json&) { return scheduleJson(s); });

}  // namespace live_update_operations
}  // namespace tovrin::dev
