#pragma once
// The "--at EVENT:ACTION" table of "tovrin-dev coordinator run": what the run
// does to the coordinator when something happens during it. Each command file
// may add actions from its own file:
//
//   static const bool added = tovrin::dev::addCoordinatorAction("pause", [](CoordinatorRun& run) {
//       run.coordinator.pauseDirectoryTranscription(run.activeFolder());
//   });
//
// Events: "transcribing" (the first file starts), "transcribing#N" (the Nth
// file starts), "idle" (the worker is idle; the run would end). An action runs
// once, on the main thread, when its event happens.

#include "Tovrin/transcriptioncoordinator/transcriptioncoordinator.h"

#include <functional>
#include <string>
#include <vector>

namespace tovrin::dev {

struct CoordinatorRun {
    TranscriptionCoordinator& coordinator;
    BackgroundActivityCenter& center;
    std::vector<std::string> folders;  // the enabled folders, canonical
    // The folder of the running item, or the first enabled folder.
    std::string activeFolder() const {
        if (auto folder = coordinator.activeDirectoryPath()) return *folder;
        return folders.empty() ? std::string() : folders.front();
    }
};

using CoordinatorAction = std::function<void(CoordinatorRun&)>;

// Returns true; a second action of the same name replaces the first.
bool addCoordinatorAction(const std::string& name, CoordinatorAction action);

}  // namespace tovrin::dev
