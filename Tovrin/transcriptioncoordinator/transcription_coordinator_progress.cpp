// The learned time estimate, the intake of the active file's progress, the
// counts of requests in flight, the waiting phases and the publication of a
// job's phase and progress to the jobs centre.
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include "Tovrin/transcriptioncoordinator/detail/transcription_eta_persistence.h"
#include "Tovrin/transcriptioncoordinator/detail/transcription_progress_texts.h"
#include "Tovrin/transcriptioncoordinator/detail/transcription_settlement_rules.h"

namespace tovrin {

namespace {

// Learns the engine's speed from finished files and turns the active file's events, the pending
// requests and that estimate into the phase and fraction a job shows. An event enters through
// applyProgressEvent, which checks it against the active-work fields, merges it into the folder's
// or the batch's activity and calls the matching publisher. The publishers share one template that
// adds the count of requests in flight and either a running or a waiting text. The active path,
// folder, origin and generation describe one file and have to change together. Phase and fraction
// are spaced out per job, while the availability of skip and run-now is sent on each publication
// that finds its activity and centre.
bool isContinuous(const std::optional<TranscriptionRequestOrigin>& origin) {
    return origin && origin->kind() == TranscriptionRequestOrigin::Kind::continuousDirectory;
}

// Tests the kind as well as the id, so an origin of another kind never counts for a batch; an
// empty origin answers false.
bool isOfBatch(const std::optional<TranscriptionRequestOrigin>& origin, const Uuid& batchID) {
    return origin && origin->kind() == TranscriptionRequestOrigin::Kind::explicitSelection && origin->batchID() == batchID;
}

}  // namespace

double TranscriptionCoordinator::nominalEngineSpeed() const {
    return m_engine ? m_engine->nominalRealtimeSpeed() : TranscriptionETAEstimator::kReferenceSpeed;
}

void TranscriptionCoordinator::setActiveWork(std::optional<std::string> path, std::optional<std::string> directoryPath,
                                             std::optional<TranscriptionRequestOrigin> origin,
                                             std::optional<std::int64_t> generation) {
    m_activeDirectoryPath = std::move(directoryPath);
    m_activeOrigin = std::move(origin);
    m_activeWorkGeneration = generation;
    // Goes last, so that whatever it sets off already finds the folder, origin and generation of
    // the same file.
    setActivePath(std::move(path));
}

void TranscriptionCoordinator::setDeferredQueue(std::optional<std::string> path,
                                                std::optional<IntelligenceDeferralReason> reason) {
    // Path and reason change as a pair, because waitingPhaseText shows the reason only for the
    // file it was noted for.
    m_deferredQueuePath = std::move(path);
    m_deferredQueueReason = reason;
}

// ---- The estimator

void TranscriptionCoordinator::recordETASample(const TranscriptionItemOutcome& outcome) {
    // Only a success with both durations teaches the estimator; the time spent on a skipped or
    // failed file says nothing about the speed of a whole one.
    if (outcome.state != TranscriptionItemOutcomeState::succeeded || !outcome.mediaDurationSeconds ||
        !outcome.processingSeconds) {
        return;
    }
    m_etaEstimator.recordSample(*outcome.mediaDurationSeconds, *outcome.processingSeconds, nominalEngineSpeed());
    // Saved whether or not the sample changed it.
    if (m_etaDefaults) detail::storeETAEstimator(*m_etaDefaults, m_etaEstimator);
}

// ---- Progress of the active file

void TranscriptionCoordinator::applyProgressEvent(const TranscriptionProgressEvent& event, const std::string& path,
                                                  const std::string& directoryPath,
                                                  const TranscriptionRequestOrigin& origin, std::int64_t generation) {
    // Path, folder, origin and generation must all match the present work. An event sent under
    // generation 4 is dropped once the folder is at 5, even if the same file is active again.
    if (m_activePath != path || m_activeDirectoryPath != directoryPath || !m_activeOrigin || *m_activeOrigin != origin ||
        workGeneration(directoryPath) != generation) {
        return;
    }
    // Events still arriving from an execution that was cancelled are void.
    if (m_activeExecutionTask && m_activeExecutionTask->wasCancelled()) return;

    // Generic because folder and batch activities are different types that share these field
    // names.
    auto apply = [&](auto& activity) {
        activity.currentProgress = TranscriptionProgressEvent::merged(activity.currentProgress, event);
        // Read from the merged progress rather than from the event, so the merge has to come
        // first.
        activity.completionByPath[path] = activity.currentProgress->fileFraction;
        // Without an estimate the one stored earlier stays in place.
        if (auto work = detail::estimatedWorkSeconds(activity.currentProgress->totalMediaSeconds,
                                                     m_etaEstimator.realtimeMultiplier)) {
            activity.estimatedWorkByPath[path] = *work;
        }
    };
    if (origin.kind() == TranscriptionRequestOrigin::Kind::continuousDirectory) {
        const auto it = m_directoryActivities.find(directoryPath);
        // A folder that is not running keeps the progress it had.
        if (it == m_directoryActivities.end() || it->second.controlState != DirectoryControlState::running) return;
        apply(it->second);
        publishDirectoryProgress(directoryPath);
        return;
    }
    if (!origin.batchID()) return;
    const auto it = m_explicitActivities.find(*origin.batchID());
    if (it == m_explicitActivities.end()) return;
    apply(it->second);
    publishExplicitProgress(*origin.batchID());
}

// ---- Requests in flight

std::int64_t TranscriptionCoordinator::continuousWorkCount(const std::string& directoryPath) const {
    // The active file is counted here and the waiting ones below, so two waiting files and an
    // active one give 3.
    std::int64_t count = m_activeDirectoryPath == directoryPath && isContinuous(m_activeOrigin) ? 1 : 0;
    for (const auto& entry : m_pendingRequestContexts) {
        if (isPendingContinuousRequest(entry, directoryPath)) ++count;
    }
    return count;
}

std::int64_t TranscriptionCoordinator::explicitWorkCount(const Uuid& batchID) const {
    std::int64_t count = isOfBatch(m_activeOrigin, batchID) ? 1 : 0;
    for (const auto& [assetID, context] : m_pendingRequestContexts) {
        if (isOfBatch(context.origin, batchID)) ++count;
    }
    return count;
}

// ---- Queue order and waiting phases

std::optional<TranscriptionCoordinator::PendingRequestContext> TranscriptionCoordinator::nextPendingRequestWhere(
    const std::function<bool(const PendingRequestContext&)>& belongs) const {
    const detail::PendingRequestOrder order;
    const PendingRequestContext* next = nullptr;
    for (const auto& [assetID, context] : m_pendingRequestContexts) {
        if (!belongs(context)) continue;
        // One pass finds the first in queue order without sorting. The map is keyed by asset, so
        // its own order says nothing about the queue.
        if (!next || order.precedes(context.work.queuedAt, context.path, next->work.queuedAt, next->path)) next = &context;
    }
    if (!next) return std::nullopt;
    // Answers a copy, which stays valid when the pending map changes afterwards.
    return *next;
}

std::optional<TranscriptionCoordinator::PendingRequestContext> TranscriptionCoordinator::nextPendingRequest() const {
    return nextPendingRequestWhere([](const PendingRequestContext&) { return true; });
}

std::string TranscriptionCoordinator::directoryWaitingPhase(const std::string& directoryPath,
                                                            std::int64_t queuedCount) const {
    const auto next = nextPendingRequestWhere([&](const PendingRequestContext& context) {
        // A file of this folder that was queued by a selection is passed over, since it belongs to
        // another job.
        return context.directoryPath == directoryPath && isContinuous(context.origin);
    });
    return waitingPhaseText(next, queuedCount);
}

std::string TranscriptionCoordinator::explicitWaitingPhase(const Uuid& batchID, std::int64_t queuedCount) const {
    const auto next = nextPendingRequestWhere(
        [&](const PendingRequestContext& context) { return isOfBatch(context.origin, batchID); });
    return waitingPhaseText(next, queuedCount);
}

std::string TranscriptionCoordinator::waitingPhaseText(const std::optional<PendingRequestContext>& next,
                                                       std::int64_t queuedCount) const {
    if (!next) return detail::waitingPhaseText(std::nullopt, queuedCount, std::nullopt);
    // The reason shows only when the deferred file is the one named as next; for any other file
    // the phase is a plain wait.
    const bool deferredHere = m_deferredQueuePath == next->path;
    return detail::waitingPhaseText(next->path, queuedCount, deferredHere ? m_deferredQueueReason : std::nullopt);
}

void TranscriptionCoordinator::noteQueueDeferral(IntelligenceDeferralReason reason) {
    // The deferral is put on the first request of the whole queue, and only the job owning it is
    // republished. With an empty queue the earlier note stays.
    const auto next = nextPendingRequest();
    if (!next) return;
    m_deferredQueuePath = next->path;
    m_deferredQueueReason = reason;
    republishProgress(next->directoryPath, next->origin);
}

void TranscriptionCoordinator::republishProgress(const std::string& directoryPath,
                                                 const TranscriptionRequestOrigin& origin) {
    if (origin.kind() == TranscriptionRequestOrigin::Kind::continuousDirectory) {
        publishDirectoryProgress(directoryPath);
    } else if (origin.batchID()) {
        publishExplicitProgress(*origin.batchID());
    }
}

// ---- Publication to the jobs centre

template <typename Activity, typename Remaining, typename WaitingPhase>
void TranscriptionCoordinator::publishActivityProgress(const Uuid& jobID, const Activity& activity, bool ownActive,
                                                       Remaining remainingCount, WaitingPhase waitingPhase,
                                                       BackgroundActivityCenter& center) {
    // Asked before anything is counted. The count and the waiting text come in as callables so
    // that a publication held back costs neither a walk over the pending requests nor a search for
    // the next one.
    if (!takesProgressPublication(jobID, center)) return;
    const std::int64_t remaining = remainingCount();
    const auto progress = activityFraction(activity.workPaths, activity.estimatedWorkByPath, activity.completionByPath);
    // Running text needs both an active file of this job and its path; otherwise the job is shown
    // as waiting.
    const std::string phase = ownActive && m_activePath
                                  ? detail::runningPhaseText(activity.currentProgress, *m_activePath, remaining,
                                                             m_etaEstimator, nominalEngineSpeed())
                                  : waitingPhase(remaining);
    center.updateProgress(jobID, phase, progress);
}

void TranscriptionCoordinator::publishDirectoryProgress(const std::string& directoryPath) {
    const auto it = m_directoryActivities.find(directoryPath);
    if (it == m_directoryActivities.end() || it->second.controlState != DirectoryControlState::running) return;
    const auto center = activityCenter();
    if (!center) return;
    const Uuid id = it->second.id;
    // Goes by the folder alone, so an active file of another origin in this folder counts too;
    // skip below therefore also asks for a continuous origin.
    const bool ownActive = m_activeDirectoryPath == directoryPath;
    publishActivityProgress(id, it->second, ownActive, [&] { return continuousWorkCount(directoryPath); },
                            [&](std::int64_t remaining) { return directoryWaitingPhase(directoryPath, remaining); },
                            *center);
    // Set even when the phase was held back by the spacing, so the controls follow the active file
    // without delay.
    center->setSkipCurrentAvailable(id, ownActive && isContinuous(m_activeOrigin));
    const bool deferredInFolder =
        m_deferredQueuePath && detail::parentPath(*m_deferredQueuePath) == directoryPath;
    // Run-now is offered only while no file of this folder is active and the deferred file lies
    // directly in it, not in a subfolder.
    center->setRunNowAvailable(id, !ownActive && deferredInFolder);
}

void TranscriptionCoordinator::publishExplicitProgress(const Uuid& batchID) {
    const auto it = m_explicitActivities.find(batchID);
    // A batch being cancelled publishes nothing more, so late progress cannot overwrite what its
    // job shows.
    if (it == m_explicitActivities.end() || it->second.isCancelling) return;
    const auto center = activityCenter();
    if (!center) return;
    const Uuid id = it->second.id;
    const bool ownActive = isOfBatch(m_activeOrigin, batchID);
    publishActivityProgress(id, it->second, ownActive, [&] { return explicitWorkCount(batchID); },
                            [&](std::int64_t remaining) { return explicitWaitingPhase(batchID, remaining); }, *center);
    center->setSkipCurrentAvailable(id, ownActive);
}

bool TranscriptionCoordinator::takesProgressPublication(const Uuid& jobID, const BackgroundActivityCenter& center) {
    const double interval = center.minimumProgressUpdateIntervalSeconds();
    // Written as a negation so that zero, a negative number and NaN all mean no spacing; no time
    // is noted then.
    if (!(interval > 0)) return true;
    // The wall clock, as the centres this coordinator is given space their publications by.
    const SystemTime now = std::chrono::system_clock::now();
    const auto last = m_lastProgressPublication.find(jobID);
    // With an interval of 0.5 s and a publication at 10.0, one at 10.3 is refused and one at 10.5
    // goes out. A refused call does not move the noted time, so steady events cannot hold a job
    // back for good.
    if (last != m_lastProgressPublication.end() && std::chrono::duration<double>(now - last->second).count() < interval) {
        return false;
    }
    m_lastProgressPublication[jobID] = now;
    return true;
}

}  // namespace tovrin
