#pragma once
// What `appstate run` puts in place for the merge review and preparation
// steps: a file access coordinator whose cloud files a JSON script answers
// (--access-script), and a recorder of what the review asks the clip export
// service and what it answers.
//
//   {"/m/Trip.mov": {"answer": "ok", "afterMs": 200}, "/m/Talk.mov": {"answer": "offline"}}
//
// Each listed path is cloud only until it is fetched; "answer" is "ok" (the
// default), a failure reason ("offline", "permissionDenied", "missing",
// "corrupt", "cancelled", "providerError") or "none" (the download never
// ends); "afterMs" delays the answer (0 by default).

#include "app_state_script.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace tovrin {
class FileAccessCoordinator;
}

namespace tovrin::dev {

std::shared_ptr<FileAccessCoordinator> scriptedFileAccess(const std::filesystem::path& script, std::vector<Json>& calls);
void recordMergeExportCalls(AppState& state, std::vector<Json>& calls);

}  // namespace tovrin::dev
