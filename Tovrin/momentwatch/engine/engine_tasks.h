#pragma once
// The workers the engine runs its side tasks on (folder listings, sidecar
// reads); internal to the engine.

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

namespace tovrin {

TaskLauncher& momentWatchEngineTasks();

}  // namespace tovrin
