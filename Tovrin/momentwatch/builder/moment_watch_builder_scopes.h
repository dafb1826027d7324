#pragma once
// The folders a Moment Watch may use and how the builder's save reaches the
// store: the eligible set (folders with transcription plus the folder being
// browsed), the first selection of a new watch, the save operation over the
// controller's create and update, and the folder test of the Offline badge.
//
//   auto eligible = momentWatchEligibleFolders(coordinator.enabledDirectories(), state.currentFolder());
//   MomentWatchBuilderModel model(mode, query, eligible, {preview,
//       momentWatchSaveOperation(mode, [&] { return eligibleNow(); }, create, update),
//       momentWatchFolderReachable});
//   narrowNewMomentWatchScopes(model, mode, coordinator.enabledDirectories(), state.currentFolder());
//
// Main thread, except momentWatchFolderReachable (any thread).

#include "Tovrin/momentwatch/builder/moment_watch_builder_model.h"

#include <filesystem>
#include <functional>
#include <set>
#include <string>

namespace tovrin {

using MomentWatchFolderSet = std::set<std::string>;

// The folders with transcription turned on plus the path of the folder
// being browsed. Worked out afresh wherever it is needed; never stored.
MomentWatchFolderSet momentWatchEligibleFolders(const MomentWatchFolderSet& enabledDirectories,
                                                const std::filesystem::path& currentFolder);

// A new watch starts with every folder that has transcription; the folder
// being browsed stays selected only when it has transcription itself or no
// folder has it. Changes the model's draft (never its initial draft), and
// only in create mode.
void narrowNewMomentWatchScopes(MomentWatchBuilderModel& model, const MomentWatchBuilderMode& mode,
                                const MomentWatchFolderSet& enabledDirectories,
                                const std::filesystem::path& currentFolder);

// One of the controller's stores: MomentWatchController::create or update.
using MomentWatchStoreCall =
    std::function<void(const MomentWatchDefinition&, MomentWatchBuilderModel::SaveDone)>;

// The model's save: the definition's scopes are checked once more against
// the folders eligible at that moment plus those the mode's definition was
// saved with (done with scopeNotEligible for the first other, in code-point
// order, before anything is stored); then update for edit, create otherwise,
// whose errors pass through unchanged.
MomentWatchBuilderModel::SaveOperation momentWatchSaveOperation(const MomentWatchBuilderMode& mode,
                                                                std::function<MomentWatchFolderSet()> eligibleNow,
                                                                MomentWatchStoreCall create,
                                                                MomentWatchStoreCall update);

// Whether the folder is there: an existing directory, symbolic links
// followed; a regular file or anything else at the path is not. Never
// throws; any thread.
bool momentWatchFolderReachable(const std::string& path);

}  // namespace tovrin
