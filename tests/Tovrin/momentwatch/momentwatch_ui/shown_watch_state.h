#pragma once
// A real application state showing one Moment Watch whose controller runs
// on scripted operations: the first page answers the given live state's
// Moments (with its cursor), a next page answers none; its reachability and
// summary come from the live state too. Exports and merges go to recording
// calls. For the results view's tests and its tovrin-dev command.
//
//   ShownWatchState shown(liveState);
//   MomentWatchResultsView view(*shown.state);
//   shown.pageCalls;   // "startEvaluation", "loadNextPage" as the controller asked
//
// Main thread; needs an application object.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/app_state_inputs.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"

#include "tests/Tovrin/appstate/app_state_merge_fixtures.h"
#include "tests/Tovrin/momentwatch/controller/scripted_watch_operations.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrin::test {

struct ShownWatchState {
    explicit ShownWatchState(MomentWatchLiveState live) : fixture(std::move(live)) {
        const MomentWatchDefinition& definition = fixture.definition;
        for (const MomentWatchScope& scope : definition.scopes()) ops->enabled.insert(scope.canonicalDirectoryPath());
        ops->missingMedia = fixture.unreachableMediaPaths;
        ops.answerStoreAndPrepareAtOnce();
        ops->autoSummary = [this](const ScriptedWatchOperations::SummaryCall&) {
            return fixture.summary.value_or(MomentWatchExactSummary{});
        };
        ops->autoPage = [this](const ScriptedWatchOperations::PageCall& call) {
            pageCalls.push_back(call.request.after ? "loadNextPage" : "startEvaluation");
            return call.request.after ? MomentPage{{}, std::nullopt} : MomentPage{fixture.matches, fixture.nextCursor};
        };
        watches = std::make_shared<MomentWatchController>(ops.operations());
        AppState::Inputs inputs = services.inputs;
        inputs.momentWatches = watches;
        state = std::make_unique<AppState>(inputs);
        state->merge().setMergeExportCalls(exports);
        bool loaded = false;
        watches->load([&] { loaded = true; });
        if (!runEventsUntil([&] { return !ops->loads.empty(); })) throw std::runtime_error("the watches did not load");
        ops.takeLoad().reply.resolve(
            ScriptedWatchOperations::Records{MomentWatchStoredRecord{definition.id().lowercase(), 0, definition}});
        runEventsUntil([&] { return loaded; });
        state->watches().showMomentWatch(definition.id());
        runEventsUntil([&] { return !watches->isEvaluating(); });
    }
    ~ShownWatchState() {
        state.reset();
        watches.reset();
        drainEvents();
    }

    MomentWatchLiveState fixture;
    TempFolder folder;
    AppStateServices services{folder / "support", folder / "config",
                              {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    ScriptedWatchOperations ops;
    std::vector<std::string> pageCalls;
    std::shared_ptr<MomentWatchController> watches;
    std::shared_ptr<FakeMergeExports> exports = std::make_shared<FakeMergeExports>();
    std::unique_ptr<AppState> state;
};

}  // namespace tovrin::test
