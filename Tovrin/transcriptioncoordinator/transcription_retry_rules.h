#pragma once
// What "Retry All Failed" does to one entry of the status table: failed and
// partial files in enabled folders are queued again, those that vanished
// lose their status, those whose folder is off keep it; every other status
// is passed over.
//
//   auto visit = retryVisitFor(path, status, enabledDirectories);
//   if (visit.action == RetryVisit::Action::requeue) enqueueAutomaticTranscription(path, visit.folder);
//
// Reads the file system (lstat, realpath of the parent); any thread.

#include "Tovrin/transcripts/transcript_status.h"

#include <set>
#include <string>

namespace tovrin {

struct RetryVisit {
    enum class Action {
        pass = 1,      // not failed or partial: untouched
        forgetStatus,  // no file at the path any more
        keepStatus,    // its folder is not enabled
        requeue,       // status none, then queued as continuous work of folder
    };
    Action action = Action::pass;
    // The parent folder with links resolved; set for keepStatus and requeue.
    std::string folder;

    // Every visited entry (all but pass) forgets its settled date.
    bool forgetsSettledDate() const { return action != Action::pass; }
    friend bool operator==(const RetryVisit&, const RetryVisit&) = default;
};

RetryVisit retryVisitFor(const std::string& path, const TranscriptStatus& status,
                         const std::set<std::string>& enabledDirectories);

}  // namespace tovrin
