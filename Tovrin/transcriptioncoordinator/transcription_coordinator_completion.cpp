// Deciding when a job is finished, settling it in the jobs centre with its
// one-line summary, and the enqueue batches during which a folder job waits.
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include "Tovrin/transcriptioncoordinator/detail/transcription_completion_rules.h"
#include "Tovrin/transcriptioncoordinator/detail/transcription_progress_texts.h"

namespace tovrin {

// Safe to call after any change to the folder's work: it returns without effect while there is no
// job, a file is active, work is queued or an enqueue batch is open. Past those checks, the
// control state decides how the job ends.
void TranscriptionCoordinator::settleDirectoryActivityIfFinished(const std::string& directoryPath) {
    const auto it = m_directoryActivities.find(directoryPath);
    if (it == m_directoryActivities.end()) return;
    // Any file of the folder being worked on, even a one-time one, holds the job open.
    if (m_activeDirectoryPath == directoryPath) return;
    if (continuousWorkCount(directoryPath) != 0) return;
    if (m_directoryEnqueueBatchCounts.contains(directoryPath)) return;

    // A copy, because the map entry may be erased or changed below while these values are still
    // being used.
    const DirectoryActivity activity = it->second;
    switch (activity.controlState) {
    case DirectoryControlState::running:
        // An empty queue alone is not enough: at 4 of 5 completed the job stays open, at 5 of 5 it
        // settles.
        if (activity.completedCount < activity.totalCount) return;
        settleActivity(activity.id, activity.outcomes, activity.totalCount, activity.failedCount,
                       detail::kFolderFailureSuggestion);
        m_directoryActivities.erase(directoryPath);
        return;
    case DirectoryControlState::pausing:
        // The pause takes effect only now that no file is active. The entry stays in the map with
        // its counts, so the job is still there afterwards.
        it->second.controlState = DirectoryControlState::paused;
        if (const auto center = activityCenter()) {
            center->confirmPause(activity.id, detail::pausedPhaseText(activity.totalCount, activity.completedCount));
        }
        return;
    case DirectoryControlState::paused: return;
    case DirectoryControlState::stopping:
        // No count is compared here: a job stopped at 2 of 5 never reaches its total, and ends as
        // cancelled once its work has drained.
        if (const auto center = activityCenter()) {
            center->finish(activity.id, BackgroundActivityState::cancelled, detail::kFolderStoppedMessage, std::nullopt,
                           std::nullopt, {}, std::chrono::system_clock::now());
        }
        m_directoryActivities.erase(directoryPath);
        return;
    }
}

void TranscriptionCoordinator::settleExplicitActivityIfFinished(const Uuid& batchID) {
    const auto it = m_explicitActivities.find(batchID);
    if (it == m_explicitActivities.end()) return;
    // The origin's kind is checked before its batch ID, so only an active one-time request of this
    // same batch holds the job open.
    if (m_activeOrigin && m_activeOrigin->kind() == TranscriptionRequestOrigin::Kind::explicitSelection &&
        m_activeOrigin->batchID() == batchID) {
        return;
    }
    if (explicitWorkCount(batchID) != 0) return;

    const ExplicitActivity activity = it->second;
    // Has to come before the count check, because a batch cancelled at 2 of 5 would otherwise
    // never be settled.
    if (activity.isCancelling) {
        if (const auto center = activityCenter()) {
            center->finish(activity.id, BackgroundActivityState::cancelled, detail::kOneTimeCancelledMessage,
                           std::nullopt, std::nullopt, {}, std::chrono::system_clock::now());
        }
        m_explicitActivities.erase(batchID);
        return;
    }
    if (activity.completedCount < activity.totalCount) return;
    settleActivity(activity.id, activity.outcomes, activity.totalCount, activity.failedCount,
                   detail::kOneTimeFailureSuggestion);
    m_explicitActivities.erase(batchID);
}

// The rules turn the outcomes and counts into a state, a message and, if there is one, a failure.
// Removing the job from its map is left to the caller.
void TranscriptionCoordinator::settleActivity(const Uuid& id, const std::vector<TranscriptionItemOutcome>& outcomes,
                                              std::int64_t totalCount, std::int64_t failedCount,
                                              const std::string& recoverySuggestion) {
    const auto settlement = detail::activitySettlement(outcomes, totalCount, failedCount, recoverySuggestion);
    // Reported even when no jobs centre shows the job.
    if (settlement.failure) settlement.failure->report(TovrinErrorArea::transcription);
    const auto center = activityCenter();
    if (!center) return;
    center->finish(id, settlement.state, settlement.message, settlement.recoverySuggestion,
                   settlement.failure ? std::optional(BackgroundActivityFailure::from(*settlement.failure))
                                      : std::nullopt,
                   {}, std::chrono::system_clock::now());
}

void TranscriptionCoordinator::endDirectoryEnqueueBatch(const std::string& directoryPath) {
    const auto it = m_directoryEnqueueBatchCounts.find(directoryPath);
    // A folder without an entry is treated as having one batch, so the call still goes on to
    // settle.
    const std::int64_t count = it == m_directoryEnqueueBatchCounts.end() ? 1 : it->second;
    if (count <= 1) {
        // The entry must go before the settling, which returns early while the folder is still in
        // this map.
        if (it != m_directoryEnqueueBatchCounts.end()) m_directoryEnqueueBatchCounts.erase(it);
        // The last batch is done: a finished job, or one waiting to confirm a pause or stop, settles now.
        settleDirectoryActivityIfFinished(directoryPath);
        return;
    }
    // Other batches are still open: 3 becomes 2 and nothing settles yet. A value stored here is at
    // least 1, as the last batch erases the entry instead.
    it->second = count - 1;
}

}  // namespace tovrin
