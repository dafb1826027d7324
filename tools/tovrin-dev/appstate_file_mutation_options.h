#pragma once
// The options of `appstate run` for renames, moves and drops
// (appstate_file_mutations_command.cpp): the companion service and, with
// --real-file-actions, the file actions over the support folder's mutation
// journal (tags follow when its "user-tags.sqlite" exists); --choose-folder
// PATH|cancel answers the move destination prompt, each question a service call.
#include "command_registry.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include "tests/support/app_state_services.h"

#include <vector>

namespace tovrin::dev {

inline constexpr const char* kFileMutationScriptOptions = "[--choose-folder PATH|cancel] [--real-file-actions]";

// Before the state is made.
void applyFileMutationOptions(const Arguments& a, test::AppStateServices& services, std::vector<Json>& serviceCalls);

}  // namespace tovrin::dev
