// One-time transcription of selected files: the pre-check, and the batch
// with its job and one durable request per file.
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include "Tovrin/files/standardized_path.h"

#include <QPointer>

#include <algorithm>

namespace tovrin {

// Turns a pre-checked selection into a batch whose files are enqueued one after another, each step
// starting the next once its own result is in. The same random id names the batch's activity, its
// job in the jobs centre and the origin of its requests. The shared state is m_explicitActivities,
// and later steps look the batch up again by id, because a cancel can flag or remove it while a
// file is being enqueued. The activity must be in that map before the first file is enqueued,
// since a missing entry is read as a cancelled batch.
TranscriptionSelectionPreflight TranscriptionCoordinator::preflightSelection(
    const std::vector<QUrl>& urls, const KnownMediaDurations& knownDurations) const {
    const double speed = m_engine ? m_engine->nominalRealtimeSpeed() : TranscriptionETAEstimator::kReferenceSpeed;
    return preflightTranscriptionSelection(urls, knownDurations, [&](double seconds) {
        return m_etaEstimator.estimate(seconds, 0, speed);
    });
}

QFuture<void> TranscriptionCoordinator::transcribeOnce(const TranscriptionSelectionPreflight& preflight,
                                                       bool replaceExisting) {
    // Held in a shared pointer because the enqueue continuations read the list by index after this
    // function has returned.
    auto paths = std::make_shared<const std::vector<std::string>>(oneTimeBatchPaths(
        preflight, replaceExisting, [this](const std::string& path) { return isEligibleForNewRequest(path); }));
    // Returns before an id or an activity exists, so an empty selection leaves no job behind.
    if (paths->empty()) return QtFuture::makeReadyFuture();

    const Uuid batchID = Uuid::random();
    ExplicitActivity activity;
    activity.id = batchID;
    activity.totalCount = static_cast<std::int64_t>(paths->size());
    activity.workPaths = *paths;
    m_explicitActivities.insert_or_assign(batchID, std::move(activity));

    if (const auto center = activityCenter()) {
        // The handlers are handed over to the centre, so they hold a guarded pointer: once the
        // coordinator is destroyed it reads null, and cancel and skip do nothing.
        QPointer<TranscriptionCoordinator> self(this);
        BackgroundActivityHandlers handlers;
        handlers.cancel = [self, batchID] {
            if (self) self->cancelExplicitBatch(batchID);
        };
        // Skip names no batch and acts on whatever item is active, which is why
        // publishExplicitProgress offers it only while the active file is of this batch.
        handlers.skipCurrent = [self] {
            if (self) self->skipActiveItem();
        };
        center->start(batchID, BackgroundActivityKind::transcription, oneTimeJobTitle(*paths), kOneTimeBatchMagnitude,
                      oneTimeJobFirstPhase(paths->size()), std::chrono::system_clock::now(), std::move(handlers));
    }
    return enqueueBatchFile(batchID, std::move(paths), 0, replaceExisting);
}

TranscriptionCoordinator::UnregisteredBatchFileFate TranscriptionCoordinator::unregisteredBatchFileFate(
    EnqueueResult::Kind kind) {
    using Kind = EnqueueResult::Kind;
    // Has no default label, so a compiler that warns about unhandled enumerators points here when
    // a kind is added.
    switch (kind) {
    case Kind::registered: return UnregisteredBatchFileFate::registered;
    // In flight for another request: that request settles it.
    case Kind::joinedPendingRequest:
    case Kind::skippedActive:
    case Kind::alreadyEnrolling: return UnregisteredBatchFileFate::leavesBatch;
    // Nothing will run for it: its status is its outcome now.
    case Kind::notWaiting:
    case Kind::failed:
    case Kind::storesUnavailable: return UnregisteredBatchFileFate::settlesNow;
    }
    return UnregisteredBatchFileFate::settlesNow;
}

// Handles the file at index and calls itself with index + 1 from the continuation. With three
// paths it runs for 0, 1 and 2, and the call with 3 equals the size and closes the batch. The
// index must not start beyond the size, as the end is found by equality.
QFuture<void> TranscriptionCoordinator::enqueueBatchFile(const Uuid& batchID,
                                                         std::shared_ptr<const std::vector<std::string>> paths,
                                                         std::size_t index, bool replaceExisting) {
    const auto activity = m_explicitActivities.find(batchID);
    // A batch cancelled while it was being enqueued takes no further file.
    const bool cancelled = activity == m_explicitActivities.end() || activity->second.isCancelling;
    if (cancelled || index == paths->size()) {
        if (cancelled) {
            // The files from this index on never got a request, so they leave the total, which
            // then covers only files that can still settle.
            for (std::size_t rest = index; rest < paths->size(); ++rest) leaveBatch(batchID, (*paths)[rest]);
        }
        finishBatchEnqueue(batchID);
        return QtFuture::makeReadyFuture();
    }
    const std::string path = (*paths)[index];
    const std::string directoryPath = parentDirectoryPath(path);
    // Watchers, not then(this, ...): a coordinator destroyed with a file still
    // being enqueued drops the rest of the batch instead of tripping Qt's
    // check that a continuation's context outlives its future.
    return continueOn(
        this,
        enqueue(path, directoryPath, TranscriptionRequestOrigin::explicitSelection(batchID),
                LibraryIntelligencePriority::interactive, replaceExisting),
        [this, batchID, paths, index, replaceExisting, path, directoryPath](QFuture<EnqueueResult> done) -> QFuture<void> {
            const std::optional<EnqueueResult> enqueued = firstResult(done);
            if (!enqueued) return QtFuture::makeReadyFuture();
            const EnqueueResult& result = *enqueued;
            settleUnregisteredBatchFile(batchID, path, directoryPath, result);
            // Captures by value, because after a withdrawal it runs when this continuation has
            // already returned.
            const auto next = [this, batchID, paths, index, replaceExisting] {
                return enqueueBatchFile(batchID, paths, index + 1, replaceExisting);
            };
            // Cancelled while this file was being enqueued: its request goes as the others went.
            const auto activity = m_explicitActivities.find(batchID);
            const bool cancelled = activity == m_explicitActivities.end() || activity->second.isCancelling;
            // Only a registered request is the batch's own to withdraw. Even when cancelled the
            // chain goes on to next(), whose cancelled branch drops the remaining files and closes
            // the batch.
            if (!cancelled || result.kind != EnqueueResult::Kind::registered) return next();
            return continueOn(this, withdrawPendingRequest(path), [this, path, batchID, next](QFuture<void>) {
                // Only a status still at queued is reset; one that has moved on in the meantime is
                // left as it is.
                if (const auto status = m_statusByPath.find(path);
                    status != m_statusByPath.end() && status->second.kind() == TranscriptStatus::Kind::queued)
                    setStatus(TranscriptStatus::none(), path);
                settleExplicitActivityIfFinished(batchID);
                return next();
            });
        });
}

void TranscriptionCoordinator::settleUnregisteredBatchFile(const Uuid& batchID, const std::string& path,
                                                           const std::string& directoryPath,
                                                           const EnqueueResult& result) {
    using Kind = EnqueueResult::Kind;
    const auto origin = TranscriptionRequestOrigin::explicitSelection(batchID);
    switch (unregisteredBatchFileFate(result.kind)) {
    case UnregisteredBatchFileFate::registered:
        return;
    case UnregisteredBatchFileFate::leavesBatch:
        // A joined request of this very batch (another spelling of the same asset) still settles here.
        if (result.kind == Kind::joinedPendingRequest &&
            std::ranges::any_of(m_pendingRequestContexts, [&](const auto& entry) {
                // Origin and path must both match: a pending request of this batch held under a
                // different path does not keep this one in the count.
                return entry.second.origin == origin && entry.second.path == path;
            }))
            return;
        leaveBatch(batchID, path);
        return;
    case UnregisteredBatchFileFate::settlesNow:
        recordItemOutcome(makeItemOutcome(path, std::chrono::system_clock::now(), false), path, directoryPath, origin);
        return;
    }
}

void TranscriptionCoordinator::leaveBatch(const Uuid& batchID, const std::string& path) {
    const auto found = m_explicitActivities.find(batchID);
    if (found == m_explicitActivities.end()) return;
    auto activity = found->second;
    // Stops at zero, the value finishBatchEnqueue tests for: a total of 1 becomes 0, and 0 stays
    // 0.
    activity.totalCount = std::max<std::int64_t>(0, activity.totalCount - 1);
    // The path leaves the work list and both maps together, as the job's fraction is computed from
    // all three.
    std::erase(activity.workPaths, path);
    activity.estimatedWorkByPath.erase(path);
    activity.completionByPath.erase(path);
    m_explicitActivities.insert_or_assign(batchID, std::move(activity));
}

void TranscriptionCoordinator::finishBatchEnqueue(const Uuid& batchID) {
    const auto found = m_explicitActivities.find(batchID);
    if (found == m_explicitActivities.end()) return;
    // Every file went to other requests: the batch has nothing to report.
    if (found->second.totalCount == 0 && found->second.outcomes.empty() && !found->second.isCancelling) {
        m_explicitActivities.erase(found);
        if (const auto center = activityCenter()) center->discard(batchID);
        return;
    }
    publishExplicitProgress(batchID);
    // Asked here as well, because files that settled during the enqueueing may leave no later
    // event to close the batch.
    settleExplicitActivityIfFinished(batchID);
}

}  // namespace tovrin
