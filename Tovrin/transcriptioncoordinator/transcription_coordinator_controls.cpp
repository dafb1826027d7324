// The controls of a folder's transcription job: stop, pause, resume and Run
// Now, the control state machine they move along, and the voiding of the
// folder's running item that stop and pause rely on.
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include "Tovrin/core/failure_reporter.h"

namespace tovrin {

namespace {

// Carries a folder job's controls to the durable folder setting and back to the jobs centre. Stop,
// pause and resume save the setting first through setTranscriptionEnabled; the mark and return
// methods here then move the in-memory control state, and the continuations settle the job or show
// that the control failed. Those moves are asked of directoryControlStep, so a control that
// arrives in the wrong state leaves the state as it is. Run Now leaves the setting alone and
// raises the priority of the folder's queued items instead.
constexpr const char* kStopFailedPhase = "Stop failed \u00B7 transcription is still on";
constexpr const char* kPauseFailedPhase = "Pause failed \u00B7 transcription is still on";
constexpr const char* kResumeFailedPhase = "Resume failed \u00B7 transcription remains paused";
constexpr const char* kResumingPhase = "Resuming\u2026";

}  // namespace

// Pure lookup from a state and an event to the next step. An empty result means the event does not
// apply and the state must stay as it is; a step whose next state is empty means the job has no
// further control state. For example, running with pauseWhileWorkActive gives pausing, while
// stopping with the same event gives nothing, so a pause cannot undo a stop.
std::optional<TranscriptionCoordinator::DirectoryControlStep> TranscriptionCoordinator::directoryControlStep(
    DirectoryControlState from, DirectoryControlEvent event) {
    using S = DirectoryControlState;
    using E = DirectoryControlEvent;
    using J = DirectoryJobEffect;
    switch (event) {
    case E::pauseWhileWorkActive:
        if (from == S::running) return DirectoryControlStep{S::pausing, J::pausing};
        return std::nullopt;
    case E::pauseWithNothingActive:
        // Pausing is accepted as well as running because markDirectoryPausing may have moved the
        // state there a moment before finding that nothing is active.
        if (from == S::running || from == S::pausing) return DirectoryControlStep{S::paused, J::pausedWithRemaining};
        return std::nullopt;
    case E::nothingLeft:
        if (from == S::pausing) return DirectoryControlStep{S::paused, J::pausedWithRemaining};
        if (from == S::stopping) return DirectoryControlStep{std::nullopt, J::cancelledStopped};
        return std::nullopt;
    case E::allPlannedCompleted:
        if (from == S::running) return DirectoryControlStep{std::nullopt, J::summarised};
        return std::nullopt;
    case E::resumeSaved:
        if (from == S::paused) return DirectoryControlStep{S::running, J::resuming};
        return std::nullopt;
    case E::stopSaved:
        // Stop overrides a pause, finished or not; a second stop gets no step, so the job is not
        // marked as cancelling twice.
        if (from != S::stopping) return DirectoryControlStep{S::stopping, J::cancelling};
        return std::nullopt;
    case E::stopOrPauseNotSaved:
        return DirectoryControlStep{from, J::backToRunningWithFailure};
    case E::resumeNotSaved:
        if (from == S::paused) return DirectoryControlStep{from, J::pausedWithFailure};
        return std::nullopt;
    }
    return std::nullopt;
}

std::string TranscriptionCoordinator::pausedRemainingPhase(const DirectoryActivity& activity) {
    // With 10 files and 4 completed this gives 6; the clamp keeps a completed count that has
    // passed the total from showing as a negative number.
    const auto remaining = std::max<std::int64_t>(0, activity.totalCount - activity.completedCount);
    return "Paused \u00B7 " + std::to_string(remaining) + " remaining";
}

// Cancels the running item only when it belongs to this folder and came from its continuous
// transcription; a one-time request in the same folder keeps running.
void TranscriptionCoordinator::cancelActiveDirectoryWork(const std::string& directoryPath) {
    if (m_activeDirectoryPath != directoryPath) return;
    if (!m_activeOrigin || m_activeOrigin->kind() != TranscriptionRequestOrigin::Kind::continuousDirectory) return;
    // Bumped before the cancel goes out, so the folder's generation is already new when the task
    // reacts.
    bumpWorkGeneration(directoryPath);
    if (m_activeExecutionTask) m_activeExecutionTask->cancel();
}

// Takes a pause in one or two steps. While an item of the folder is active the state goes no
// further than pausing; with nothing active, one call goes from running through pausing to paused.
// A folder that is stopping gets neither step, though its continuous item is still cancelled.
void TranscriptionCoordinator::markDirectoryPausing(const std::string& directoryPath) {
    if (!m_directoryActivities.contains(directoryPath)) return;
    if (const auto step = directoryControlStep(m_directoryActivities.at(directoryPath).controlState,
                                               DirectoryControlEvent::pauseWhileWorkActive)) {
        m_directoryActivities.at(directoryPath).controlState = *step->next;
    }
    cancelActiveDirectoryWork(directoryPath);
    // Any work of the folder, one-time work included, holds the pause until it ends.
    if (m_activeDirectoryPath == directoryPath) return;
    const auto found = m_directoryActivities.find(directoryPath);
    if (found == m_directoryActivities.end()) return;
    const auto step = directoryControlStep(found->second.controlState, DirectoryControlEvent::pauseWithNothingActive);
    if (!step) return;
    found->second.controlState = *step->next;
    if (const auto center = activityCenter()) {
        // The jobs centre moved a user's pause to pausing first; a pause from elsewhere finds it running.
        center->confirmPause(found->second.id, pausedRemainingPhase(found->second));
        center->markPaused(found->second.id, pausedRemainingPhase(found->second));
    }
}

void TranscriptionCoordinator::markDirectoryStopping(const std::string& directoryPath) {
    const auto found = m_directoryActivities.find(directoryPath);
    if (found == m_directoryActivities.end()) {
        // Without a job there is no state to move, but a running continuous item must still be
        // cancelled.
        cancelActiveDirectoryWork(directoryPath);
        return;
    }
    if (const auto step = directoryControlStep(found->second.controlState, DirectoryControlEvent::stopSaved)) {
        found->second.controlState = *step->next;
        if (const auto center = activityCenter()) center->markCancelling(found->second.id);
    }
    // Both calls run even when the folder was already stopping, so a repeated stop still reaches a
    // running item and lets a finished job end.
    cancelActiveDirectoryWork(directoryPath);
    settleDirectoryActivityIfFinished(directoryPath);
}

// Called by enableFolder whenever a folder is switched on, so it must accept a folder with no job
// or with one that is not paused. A job paused at 4 of 10 goes on with a total of 4, leaving none
// remaining until trackDirectoryWork raises the total again.
void TranscriptionCoordinator::returnPausedDirectoryToRunning(const std::string& directoryPath) {
    const auto found = m_directoryActivities.find(directoryPath);
    if (found == m_directoryActivities.end()) return;
    const auto step = directoryControlStep(found->second.controlState, DirectoryControlEvent::resumeSaved);
    if (!step) return;
    found->second.controlState = *step->next;
    // Only the files enqueued from now on count as remaining.
    found->second.totalCount = found->second.completedCount;
    if (const auto center = activityCenter()) center->resumeFromPause(found->second.id, kResumingPhase);
}

QFuture<void> TranscriptionCoordinator::stopDirectoryTranscription(const std::string& directoryPath) {
    std::optional<Uuid> jobID;
    // The id is taken before the save because the activity may be gone when the continuation runs.
    // Unlike a pause, a stop goes ahead without a job, so the setting is still switched off.
    if (const auto found = m_directoryActivities.find(directoryPath); found != m_directoryActivities.end())
        jobID = found->second.id;
    return thenOn(setTranscriptionEnabled(directoryPath, false, std::nullopt, true, false), this,
                  [this, jobID, directoryPath](bool saved) {
                      // The withdrawals are done now: a stop with nothing left ends here.
                      if (saved) {
                          settleDirectoryActivityIfFinished(directoryPath);
                          return;
                      }
                      if (!jobID) return;
                      if (const auto center = activityCenter()) center->returnToRunning(*jobID, kStopFailedPhase);
                  });
}

QFuture<void> TranscriptionCoordinator::pauseDirectoryTranscription(const std::string& directoryPath) {
    const auto found = m_directoryActivities.find(directoryPath);
    // With no job there is nothing to pause, and the folder's setting is left as it was.
    if (found == m_directoryActivities.end()) return QtFuture::makeReadyFuture();
    const Uuid jobID = found->second.id;
    return thenOn(setTranscriptionEnabled(directoryPath, false, std::nullopt, true, true), this,
                  [this, jobID, directoryPath](bool saved) {
                      if (saved) {
                          settleDirectoryActivityIfFinished(directoryPath);
                          return;
                      }
                      // The control state has not moved at this point, since disableFolder runs
                      // after a successful save; what has to be put back is the job shown in the
                      // jobs centre.
                      if (const auto center = activityCenter()) center->returnToRunning(jobID, kPauseFailedPhase);
                  });
}

QFuture<void> TranscriptionCoordinator::resumeDirectoryTranscription(const std::string& directoryPath) {
    const auto found = m_directoryActivities.find(directoryPath);
    if (found == m_directoryActivities.end()) return QtFuture::makeReadyFuture();
    const Uuid jobID = found->second.id;
    // The saved setting runs the paused activity again before the folder's
    // work is enqueued, so that only new files count; unsaved, nothing changed.
    return thenOn(setTranscriptionEnabled(directoryPath, true, std::nullopt, true, false), this,
                  [this, jobID, directoryPath](bool saved) {
                      if (saved) {
                          publishDirectoryProgress(directoryPath);
                          settleDirectoryActivityIfFinished(directoryPath);
                          return;
                      }
                      if (const auto center = activityCenter()) center->markPaused(jobID, kResumeFailedPhase);
                  });
}

QFuture<void> TranscriptionCoordinator::runDirectoryTranscriptionNow(const std::string& directoryPath) {
    const auto library = openLibraryStore();
    if (!library) return QtFuture::makeReadyFuture();
    std::set<std::string> assetIDs;
    // The ids are collected before the background task starts, so the task works on its own copy
    // and does not touch the pending requests.
    for (const auto& [assetID, context] : pendingContinuousRequests(directoryPath)) assetIDs.insert(assetID);
    if (assetIDs.empty()) return QtFuture::makeReadyFuture();
    return thenOn(
        runInBackground<std::exception_ptr>(
            "transcription-run-now",
            [library, assetIDs](std::stop_token) -> std::exception_ptr {
                // The error travels back as a value, so one continuation handles both outcomes.
                try {
                    LibraryIntelligenceWorkStore(*library).promoteQueuedIntelligenceWork(
                        TranscriptionIntelligenceQueue::kCapabilityID, assetIDs, std::chrono::system_clock::now(),
                        kRunNowSource);
                    return nullptr;
                } catch (...) {
                    return std::current_exception();
                }
            }),
        this, [this, directoryPath](std::exception_ptr error) {
            if (!error) {
                // The recorded deferral is dropped before the worker is woken, so the wake does
                // not find it still set.
                m_deferredQueuePath.reset();
                m_deferredQueueReason.reset();
                wakeWorker();
                return;
            }
            // The catalogue's recognition code, as the control's failure has always been reported.
            TovrinFailure failure(TovrinErrorCode::recognitionFailed, TovrinOperationID::transcription,
                                  {"Could Not Prioritize Transcription", "Transcription priority was not changed.",
                                   "Try Run Now again, or allow Tovrin to resume automatically."},
                                  TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::persist));
            reportFailure(failure, TovrinErrorArea::transcription);
            publishDirectoryProgress(directoryPath);
        });
}

}  // namespace tovrin
