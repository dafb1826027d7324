#pragma once
// The outside actions' verbs of `tovrin` (IntentCommandLine), run before any
// Qt object exists: Get Transcript and the catalogue in this process alone;
// Transcribe Once and Open in Tovrin sent to the running Tovrin over the
// single-instance channel, its answer printed. With no running Tovrin,
// Open becomes a plain `tovrin PATH` launch of this process, and Transcribe
// Once starts one and sends its request once the channel answers (at most
// 30 s). Results are one JSON line on standard output; a failure also
// writes its message on standard error and exits 1; a usage error exits 2.

#include <optional>
#include <string>
#include <vector>

namespace tovrin {

struct IntentVerbOutcome {
    std::optional<int> exitCode;                          // the process ends with it
    std::optional<std::vector<std::string>> launchArguments;  // the process runs the application with these instead
};

// Nothing of either when the arguments name no action.
IntentVerbOutcome runIntentVerbIfRequested(const std::vector<std::string>& arguments);

}  // namespace tovrin
