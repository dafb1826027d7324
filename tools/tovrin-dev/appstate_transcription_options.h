#pragma once
// The options of `appstate run` for transcription and transcript exports
// (appstate_transcription_command.cpp): --recognizer gives the coordinator a
// speech engine before the state is made, --save-answer PATH|cancel answers
// the save dialog of an "ask" destination.
#include "command_registry.h"

#include "tests/support/app_state_services.h"

namespace tovrin::dev {

inline constexpr const char* kTranscriptionScriptOptions =
    "[--save-answer PATH|cancel] [--recognizer script:FILE|pocketsphinx [--model-root D] [--locale L]]";

// Before the state is made.
void applyTranscriptionOptions(const Arguments& a, test::AppStateServices& services);
// Once it is.
void applySaveAnswer(const Arguments& a, AppState& state);

}  // namespace tovrin::dev
