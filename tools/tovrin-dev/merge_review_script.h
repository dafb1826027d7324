#pragma once
// What `appstate run` puts in place for the merge review steps: a recorder
// of what the review asks the clip export service and what it answers.

#include "app_state_script.h"

#include <vector>

namespace tovrin::dev {

void recordMergeExportCalls(AppState& state, std::vector<Json>& calls);

}  // namespace tovrin::dev
