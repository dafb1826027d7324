#pragma once
// The option of `appstate run` for forgetting library data
// (appstate_forgetting_command.cpp): --interrupt-after-stage STAGE ends the
// process right after a removal recorded that stage, as a crash would.
#include "command_registry.h"

#include "Tovrin/appstate/app_state.h"

namespace tovrin::dev {

inline constexpr const char* kForgettingScriptOptions = "[--interrupt-after-stage STAGE]";

// Once the state is made; CommandError (exit 2) for a stage no removal records.
void applyForgettingOptions(const Arguments& a, AppState& state);

}  // namespace tovrin::dev
