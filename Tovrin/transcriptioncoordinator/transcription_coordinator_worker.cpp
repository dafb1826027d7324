// The worker: it claims durable transcription work one item at a time, runs
// it with stage progress, and settles what a run ends with; and the two ways
// the user stops running work (cancelling a one-time job, skipping the file).
//
// The worker runs on the worker launcher and blocks there on the queue; every
// step that touches the coordinator's state is posted to the main thread
// (onMain), so each step sees the state as it is after the previous wait.
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcriptioncoordinator/detail/transcription_settlement_rules.h"

#include "Tovrin/core/tovrin_failure.h"

#include <filesystem>

namespace tovrin {

namespace {

std::string parentPath(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

}  // namespace

// At most one worker task exists at a time, so a wake that finds one running leaves only a flag
// behind. During a hand-off even the flag stays untouched, and the wake has no later effect.
void TranscriptionCoordinator::wakeWorker() {
    if (m_isQuiescingForOwnershipHandoff) return;
    if (m_workerTask) {
        // The running worker may already have found the queue empty and be on its way out.
        // workerEnded reads this flag, so the wake is not lost in that gap.
        m_workerWakeRequested = true;
        return;
    }
    // Cleared before the launch, so that the flag stands only for wakes that arrive during this
    // run.
    m_workerWakeRequested = false;
    m_workerTask = m_workerLauncher.launch("transcription-worker", [this](std::stop_token stop) {
        try {
            runWorker(stop);
        } catch (const CancellationError&) {
            // The task was cancelled (or the coordinator went away) while a step waited for the main thread.
        }
        // Posted without the stop token, so that a cancelled worker still gets its handle cleared.
        // While m_workerTask is set, wakeWorker starts nothing.
        onMain([this] { workerEnded(); });
    });
}

void TranscriptionCoordinator::workerEnded() {
    // Has to come before the wakeWorker call at the end, which would take a handle still set for a
    // running worker and only raise the flag again.
    m_workerTask.reset();
    // With no run left to stop, a reason that stayed behind would make executeItem cancel the next
    // item as soon as it was launched.
    if (!m_activeExecutionTask) m_automaticYieldReason.reset();
    // The keys are copied out first, so that neither loop depends on its map staying unchanged
    // while activities are settled.
    std::vector<std::string> folders;
    for (const auto& [folder, activity] : m_directoryActivities) folders.push_back(folder);
    for (const auto& folder : folders) settleDirectoryActivityIfFinished(folder);
    std::vector<Uuid> batches;
    for (const auto& [id, activity] : m_explicitActivities) batches.push_back(id);
    for (const auto& id : batches) settleExplicitActivityIfFinished(id);
    // Both conditions are needed. Requests that wait behind a deferral do not restart the worker
    // by themselves, which would only run into the same deferral again, and a wake with nothing
    // pending has no work to offer.
    if (m_workerWakeRequested && !m_pendingRequestContexts.empty()) wakeWorker();
}

// Pending requests do not count: with work waiting behind a deferral and no worker running, the
// coordinator is idle.
bool TranscriptionCoordinator::isIdle() const {
    return !m_workerTask && !m_activeExecutionTask && m_enrollingRequestPaths.empty();
}

// Serves two cases in claimNextWork: a claim that threw, and a reconciliation that threw after the
// queue had run empty. It sets coordinator state, so it is called through onMain.
void TranscriptionCoordinator::reportClaimFailure(const std::exception_ptr& error) {
    TovrinFailure failure(TovrinErrorCode::indexQueryFailed, TovrinOperationID::indexQuery,
                          {"Transcription Queue Unavailable", "The next durable transcription could not be claimed.",
                           "Try again or reopen Tovrin."},
                          TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::query));
    failure.report(area(failure.code));
    setStoreErrorMessage(failure.errorDescription());
}

// Builds a context for a claim that has none in m_pendingRequestContexts. Work that is not
// interactive is treated as belonging to its parent folder, so takeInHand still runs it only if
// that folder is enabled: /a/b.mov depends on /a.
TranscriptionCoordinator::PendingRequestContext TranscriptionCoordinator::recoveryContext(
    const ClaimedTranscriptionIntelligenceWork& claim) {
    const std::string path = claim.target.canonicalPath;
    const std::string folder = parentPath(path);
    if (claim.work.priority != LibraryIntelligencePriority::interactive)
        return {Uuid::random(), claim.work, path, folder, TranscriptionRequestOrigin::continuousDirectory()};

    // Interactive work is a one-time request of an earlier run or of the other
    // owner; it joins this run's recovery batch instead of being dropped with
    // a folder that was never turned on.
    if (!m_recoveryBatchID || !m_explicitActivities.count(*m_recoveryBatchID)) {
        // A remembered batch ID whose activity has left the map counts as no batch, so a later
        // claim opens a new one instead of failing at the lookup below.
        ExplicitActivity activity;
        activity.id = Uuid::random();
        m_recoveryBatchID = activity.id;
        m_explicitActivities.insert_or_assign(activity.id, activity);
        if (auto center = activityCenter()) {
            // QPointer reads null once the coordinator is destroyed, so a cancel or skip chosen
            // after that does nothing.
            QPointer<TranscriptionCoordinator> self(this);
            const Uuid batchID = activity.id;
            BackgroundActivityHandlers handlers;
            handlers.cancel = [self, batchID] {
                if (self) self->cancelExplicitBatch(batchID);
            };
            handlers.skipCurrent = [self] {
                if (self) self->skipActiveItem();
            };
            center->start(batchID, BackgroundActivityKind::transcription,
                          "Transcribe " + std::filesystem::path(path).filename().string(), kOneTimeBatchMagnitude,
                          "1 queued", std::chrono::system_clock::now(), std::move(handlers));
        }
    }
    auto& activity = m_explicitActivities.at(*m_recoveryBatchID);
    // A file that is claimed again in the same batch, for instance after it was queued once more,
    // is not counted twice.
    if (std::find(activity.workPaths.begin(), activity.workPaths.end(), path) == activity.workPaths.end()) {
        activity.workPaths.push_back(path);
        // The total never falls below the number of listed paths. With a total of 4 and two paths
        // after the push it becomes 5; with a total of 1 and three paths it becomes 3.
        activity.totalCount = std::max<std::int64_t>(activity.totalCount + 1,
                                                     static_cast<std::int64_t>(activity.workPaths.size()));
    }
    return {Uuid::random(), claim.work, path, folder, TranscriptionRequestOrigin::explicitSelection(*m_recoveryBatchID)};
}

void TranscriptionCoordinator::republish(const PendingRequestContext& context) {
    if (context.origin.kind() == TranscriptionRequestOrigin::Kind::continuousDirectory)
        publishDirectoryProgress(context.directoryPath);
    else if (context.origin.batchID())
        publishExplicitProgress(*context.origin.batchID());
}

// Ends the item's hold on the shared active fields. The activity's progress is dropped before
// republish, so that the numbers sent out no longer include a part-finished file.
void TranscriptionCoordinator::clearActiveItem(const PendingRequestContext& context) {
    m_activeExecutionTask.reset();
    m_activeClaim.reset();
    setActivePath(std::nullopt);
    m_activeDirectoryPath.reset();
    m_activeOrigin.reset();
    m_activeAssetID.reset();
    m_activeWorkGeneration.reset();
    if (context.origin.kind() == TranscriptionRequestOrigin::Kind::continuousDirectory) {
        if (auto it = m_directoryActivities.find(context.directoryPath); it != m_directoryActivities.end())
            it->second.currentProgress.reset();
    } else if (context.origin.batchID()) {
        if (auto it = m_explicitActivities.find(*context.origin.batchID()); it != m_explicitActivities.end())
            it->second.currentProgress.reset();
    }
    republish(context);
    // The yield reason is used up together with the item. A caller that still needs it has to copy
    // it before this call, as settleThrownItem does.
    m_automaticYieldReason.reset();
}

// The generation is a counter for each folder that marks a run as overtaken. An item taken in hand
// at 4 no longer matches once this has made it 5, and both executeItem and recordItemEnd make that
// comparison.
void TranscriptionCoordinator::bumpWorkGeneration(const std::string& directoryPath) {
    m_workGenerationByDirectory[directoryPath] = workGeneration(directoryPath) + 1;
}

// One claimed item while the worker has it in hand.
struct TranscriptionCoordinator::WorkerItem {
    // What the execution task ended with.
    struct Outcome {
        // The execution task fills one of these two: what execute returned, or what it threw.
        std::optional<TranscriptionIntelligenceExecution> execution;
        std::exception_ptr error;
    };
    PendingRequestContext context;
    bool runs = false;  // false: its folder was turned off after the work was queued
    // This field and those below stay at their defaults for an item that does not run, because
    // takeInHand returns before it reaches them.
    SystemTime startedAt;
    std::int64_t generation = 0;
    std::shared_ptr<TranscriptStore> store;
    // Shared with the execution task, which writes it on its own thread. The worker reads it only
    // after executeItem has waited for that task.
    std::shared_ptr<Outcome> outcome;
};

void TranscriptionCoordinator::runWorker(std::stop_token stop) {
    // This wait does take the stop token, since no item is in hand yet and nothing would be left
    // unsettled.
    auto queue = onMain([this] { return openIntelligenceQueue(); }, stop);
    if (!queue) return;
    // Cancelling the worker ends it only at the top of the loop: an item in
    // hand is always settled first, so steps below wait for the main thread
    // whatever the worker's stop token says.
    while (!stop.stop_requested()) {
        const std::optional<ClaimedTranscriptionIntelligenceWork> claim = claimNextWork(queue);
        if (!claim) return;
        WorkerItem item = takeInHand(*claim);
        if (!item.runs) {
            releaseUnrunItem(queue, *claim, item.context);
            continue;
        }
        // The outcome an earlier run left for this path is removed before the new run starts. A
        // store that cannot do so does not keep the item from running.
        if (item.store) {
            try {
                item.store->deleteSettledOutcome(item.context.path);
            } catch (...) {
            }
        }
        executeItem(queue, *claim, item);
        // No error means that execution is set, and settleReturnedItem relies on that when it
        // dereferences it.
        if (!item.outcome->error) {
            settleReturnedItem(item);
            continue;
        }
        if (!settleThrownItem(queue, *claim, item)) return;
    }
}

// Claim. No item ends the worker: the queue failed, deferred its work or has none left.
std::optional<ClaimedTranscriptionIntelligenceWork> TranscriptionCoordinator::claimNextWork(
    const std::shared_ptr<TranscriptionIntelligenceQueue>& queue) {
    std::optional<TranscriptionIntelligenceClaimResult> answer;
    try {
        answer = queue->claimNext();
    } catch (...) {
        const auto error = std::current_exception();
        // onMain waits for its step to finish, so the lambda can capture the local error by
        // reference.
        onMain([&, this] { reportClaimFailure(error); });
        return std::nullopt;
    }
    if (answer->isDeferred()) {
        const auto reason = answer->deferralReason();
        onMain([&, this] { noteQueueDeferral(reason); });
        return std::nullopt;
    }
    if (answer->isNone()) {
        try {
            // onMain only starts the reconciliation. Its future is awaited here on the worker, so
            // the main thread is not held up meanwhile.
            awaitFinished(onMain([this] { return reconcilePendingRequests(); }));
        } catch (const CancellationError&) {
            // This clause has to precede the general one. A cancellation must reach wakeWorker's
            // handler and not be shown to the user as a queue failure.
            throw;
        } catch (...) {
            const auto error = std::current_exception();
            onMain([&, this] { reportClaimFailure(error); });
        }
        // The worker ends even if the reconciliation brought new work. A wake that came in during
        // it is kept in the flag and answered by workerEnded.
        return std::nullopt;
    }
    return answer->claimedWork();
}

// Take the item in hand.
TranscriptionCoordinator::WorkerItem TranscriptionCoordinator::takeInHand(
    const ClaimedTranscriptionIntelligenceWork& claim) {
    // All of this is one step on the main thread, so no skip, cancel or folder change can fall
    // between the check of the folder and the setting of the active fields.
    return onMain([&, this] {
        WorkerItem r;
        // A claim that succeeded shows that the queue is no longer deferring, so the noted
        // deferral is out of date.
        m_deferredQueuePath.reset();
        m_deferredQueueReason.reset();
        // The context leaves the pending map here. From now on cancelExplicitBatch cannot find the
        // item among the pending ones and reaches it through m_activeOrigin.
        if (auto it = m_pendingRequestContexts.find(claim.work.assetID); it != m_pendingRequestContexts.end()) {
            r.context = it->second;
            m_pendingRequestContexts.erase(it);
            emit pendingRequestContextsChanged();
        } else {
            r.context = recoveryContext(claim);
        }
        const auto& c = r.context;
        // Only work that came from a folder depends on the folder being enabled; an explicit
        // request runs in any folder.
        if (c.origin.kind() == TranscriptionRequestOrigin::Kind::continuousDirectory &&
            !m_enabledDirectories.count(c.directoryPath))
            return r;
        r.runs = true;
        setActivePath(c.path);
        m_activeDirectoryPath = c.directoryPath;
        m_activeOrigin = c.origin;
        m_activeAssetID = claim.work.assetID;
        m_activeClaim = claim;
        // r.generation below is read in the same step and so has the same value. This copy goes
        // out with progress events, the other is compared when the run is settled.
        m_activeWorkGeneration = workGeneration(c.directoryPath);
        const TranscriptionProgressEvent preparing{TranscriptionWorkStage::preparing, 0, std::nullopt, std::nullopt};
        // An origin that is not a folder's must carry a batch ID here, because the other branch
        // reads it directly.
        if (c.origin.kind() == TranscriptionRequestOrigin::Kind::continuousDirectory) {
            if (auto it = m_directoryActivities.find(c.directoryPath); it != m_directoryActivities.end())
                it->second.currentProgress = preparing;
        } else if (auto it = m_explicitActivities.find(*c.origin.batchID()); it != m_explicitActivities.end()) {
            it->second.currentProgress = preparing;
        }
        setStatus(TranscriptStatus::transcribing(), c.path);
        republish(c);
        r.startedAt = std::chrono::system_clock::now();
        r.generation = workGeneration(c.directoryPath);
        r.store = openStore();
        return r;
    });
}

// An item whose folder was turned off after the work was queued goes back unrun.
void TranscriptionCoordinator::releaseUnrunItem(const std::shared_ptr<TranscriptionIntelligenceQueue>& queue,
                                                const ClaimedTranscriptionIntelligenceWork& claim,
                                                const PendingRequestContext& context) {
    // The claim is given back so that the queue does not go on holding it. If that fails, the
    // status below is still reset.
    try {
        queue->cancelClaim(claim);
    } catch (...) {
    }
    onMain([&, this] {
        // Only a status of queued is taken back; whatever else the path shows by now is left
        // alone.
        if (auto it = m_statusByPath.find(context.path);
            it != m_statusByPath.end() && it->second.kind() == TranscriptStatus::Kind::queued)
            setStatus(TranscriptStatus::none(), context.path);
    });
}

// Execute.
void TranscriptionCoordinator::executeItem(const std::shared_ptr<TranscriptionIntelligenceQueue>& queue,
                                           const ClaimedTranscriptionIntelligenceWork& claim, WorkerItem& item) {
    item.outcome = std::make_shared<WorkerItem::Outcome>();
    // Launching the task and storing its handle form one main-thread step. A skip therefore comes
    // either before it and shows as a moved generation, or after it and finds a handle to cancel.
    TaskHandle execution = onMain([&, this] {
        TaskHandle task = m_workerLauncher.launch(
            "transcription-execute", [queue, claim, outcome = item.outcome](std::stop_token s) {
                try {
                    // Stops and yields come out of execute as exceptions too. They are kept here
                    // for settleThrownItem to tell apart.
                    outcome->execution = queue->execute(claim, s);
                } catch (...) {
                    outcome->error = std::current_exception();
                }
            });
        m_activeExecutionTask = task;
        // A skip, pause or cancel that came while the item was being
        // prepared had no task to stop yet: it moved the generation on.
        if (m_automaticYieldReason || workGeneration(item.context.directoryPath) != item.generation) task.cancel();
        return task;
    });
    // The wait is on the worker thread and leaves the main thread free to deliver a cancel or a
    // skip to the running task.
    execution.wait();
}

// The run returned: the work is queued again, or it succeeded.
void TranscriptionCoordinator::settleReturnedItem(const WorkerItem& item) {
    const PendingRequestContext& context = item.context;
    const auto& returned = item.outcome->execution->work;
    if (returned.state == LibraryIntelligenceState::queued) {
        onMain([&, this] {
            // Kept under the asset ID with the same origin, so that the next claim finds this
            // context and does not fall back to recoveryContext. No outcome or time sample is
            // recorded, as the item has not ended.
            m_pendingRequestContexts.insert_or_assign(
                returned.assetID,
                PendingRequestContext{Uuid::random(), returned, context.path, context.directoryPath, context.origin});
            emit pendingRequestContextsChanged();
            setStatus(TranscriptStatus::queued(), context.path);
            clearActiveItem(context);
        });
        return;
    }
    // The status is published while the item is still active; recordItemEnd clears the active
    // fields afterwards, even if publishing failed.
    settleQuietly([&, this] {
        return publishSucceededStatus(context.path, context.directoryPath, item.generation, context.origin);
    });
    onMain([&, this] { recordItemEnd(item); });
}

// The run threw: a yield, a stop or a failure. False when the worker ends
// here (a yielded item went back to the queue).
bool TranscriptionCoordinator::settleThrownItem(const std::shared_ptr<TranscriptionIntelligenceQueue>& queue,
                                                const ClaimedTranscriptionIntelligenceWork& claim,
                                                const WorkerItem& item) {
    const PendingRequestContext& context = item.context;
    const std::exception_ptr underlying = detail::underlyingTranscriptionError(item.outcome->error);
    const bool cancelled = detail::isCancellation(underlying);
    // Carries the decision from the main thread back to the worker. The default stands for a
    // failure or a user's stop, and reason is read only when the item yielded and may be queued
    // again.
    struct Requeue {
        bool yielded = false;
        bool allowed = false;
        IntelligenceDeferralReason reason = IntelligenceDeferralReason::ownershipHandoff;
    };
    // Only a cancellation can be a yield. Any other error is settled as a failure, even if a yield
    // was asked for at the same time.
    const Requeue requeue = !cancelled ? Requeue{} : onMain([&, this] {
        Requeue r;
        if (!m_automaticYieldReason) return r;
        r.yielded = true;
        // Copied before clearActiveItem, which resets it.
        r.reason = *m_automaticYieldReason;
        setStatus(TranscriptStatus::queued(), context.path);
        clearActiveItem(context);
        if (context.origin.kind() == TranscriptionRequestOrigin::Kind::continuousDirectory) {
            // A yield does not overrule the user. Folder work returns only if its folder is still
            // enabled and the file is neither excluded nor skipped; explicit work only if its
            // batch exists and is not being cancelled.
            r.allowed = m_enabledDirectories.count(context.directoryPath) &&
                        !m_automaticExclusionPaths.count(context.path) && !m_sessionSkippedPaths.count(context.path);
        } else {
            const auto it = m_explicitActivities.find(*context.origin.batchID());
            r.allowed = it != m_explicitActivities.end() && !it->second.isCancelling;
        }
        std::error_code ec;
        // With the error code, exists returns false instead of throwing, so a file that is gone or
        // cannot be reached is not queued again.
        r.allowed = r.allowed && std::filesystem::exists(context.path, ec);
        // A hand-off left the item deferred for the next owner, which queues it again itself.
        r.allowed = r.allowed && !m_isQuiescingForOwnershipHandoff;
        // An item that will not return may have been the last of its activity. One that goes back
        // to the queue must keep its activity open.
        if (!r.allowed) settleActivityOf(context);
        return r;
    });
    if (requeue.yielded) {
        if (!requeue.allowed) return true;
        // The claimed priority is passed on, so an interactive request stays interactive after a
        // yield.
        auto enqueued = onMain([&, this] {
            return enqueue(context.path, context.directoryPath, context.origin, claim.work.priority, false);
        });
        try {
            awaitFinished(enqueued);
        } catch (...) {
            // While the coordinator lives, an enqueue that failed is passed over and the deferral
            // is still noted.
            if (!m_alive->load()) throw;
        }
        onMain([&, this] { noteQueueDeferral(requeue.reason); });
        // If the worker went on, its next claim could pick up the very item that has just made
        // way.
        return false;
    }
    if (cancelled) {
        try {
            queue->cancelClaim(claim);
        } catch (...) {
        }
    }
    settleQuietly(
        [&, this] { return settleFailedItem(underlying, context.path, context.directoryPath, item.generation); });
    onMain([&, this] { recordItemEnd(item); });
    return true;
}

// The item's outcome is recorded unless a skip, pause or cancel moved its
// folder's generation on; either way the item leaves the worker's hands.
void TranscriptionCoordinator::recordItemEnd(const WorkerItem& item) {
    const PendingRequestContext& context = item.context;
    m_activeExecutionTask.reset();
    m_activeClaim.reset();
    const bool skipped = m_sessionSkippedPaths.count(context.path) > 0;
    // An item taken at generation 4 and cancelled at 5 leaves no record. A skip also moves the
    // generation to 5, but its path is in the skipped set, so it is still recorded, as skipped.
    if (workGeneration(context.directoryPath) == item.generation || skipped) {
        const auto itemOutcome = makeItemOutcome(context.path, item.startedAt, skipped);
        recordETASample(itemOutcome);
        recordItemOutcome(itemOutcome, context.path, context.directoryPath, context.origin);
    }
    // The active fields are cleared first, so that the activity is judged with this item no longer
    // in progress.
    clearActiveItem(context);
    settleActivityOf(context);
}

// A settlement that fails still lets the item end; only a gone coordinator
// ends the worker here.
void TranscriptionCoordinator::settleQuietly(const std::function<QFuture<void>()>& start) {
    try {
        awaitFinished(onMain(start));
    } catch (...) {
        if (!m_alive->load()) throw;
    }
}

void TranscriptionCoordinator::settleActivityOf(const PendingRequestContext& context) {
    if (context.origin.kind() == TranscriptionRequestOrigin::Kind::continuousDirectory)
        settleDirectoryActivityIfFinished(context.directoryPath);
    else if (context.origin.batchID())
        settleExplicitActivityIfFinished(*context.origin.batchID());
}

void TranscriptionCoordinator::receiveCapabilityProgress(const IntelligenceCapabilityRequest& request,
                                                         const TranscriptionProgressEvent& event) {
    // Drops an event for an asset other than the one in hand, such as a late one that arrives
    // after the item was cleared.
    if (request.assetID != m_activeAssetID) return;
    if (!m_activePath || !m_activeDirectoryPath || !m_activeOrigin || !m_activeWorkGeneration) return;
    // The generation passed on is the one stored when the item was taken in hand, not the folder's
    // current one, so a skip since then shows as a difference.
    applyProgressEvent(event, *m_activePath, *m_activeDirectoryPath, *m_activeOrigin, *m_activeWorkGeneration);
}

QFuture<void> TranscriptionCoordinator::cancelExplicitBatch(const Uuid& batchID) {
    auto found = m_explicitActivities.find(batchID);
    if (found == m_explicitActivities.end()) return QtFuture::makeReadyFuture();
    // Set before any background work starts, because settleThrownItem reads it to keep a yielded
    // item of this batch out of the queue.
    found->second.isCancelling = true;
    // Copied on the main thread, since the background task must not walk the live map, whose
    // entries it also has erased one by one.
    std::vector<std::pair<std::string, PendingRequestContext>> snapshot;
    for (const auto& entry : m_pendingRequestContexts)
        if (entry.second.origin.batchID() == batchID) snapshot.push_back(entry);
    auto queue = openIntelligenceQueue();
    return runInBackground<void>("transcription-cancel-batch", [=, this](std::stop_token stop) {
        for (const auto& [assetID, context] : snapshot) {
            if (queue) {
                try {
                    queue->cancelQueued(context.work);
                } catch (...) {
                }
            }
            // Unlike the worker's settling steps, these waits take the stop token, so stopping
            // this task can end it between two items.
            onMain(
                [&, this] {
                    // If the worker took the item in hand after the snapshot, nothing is erased
                    // here and its status is no longer queued. The step after the loop deals with
                    // it.
                    if (m_pendingRequestContexts.erase(assetID) > 0) emit pendingRequestContextsChanged();
                    if (auto it = m_statusByPath.find(context.path);
                        it != m_statusByPath.end() && it->second.kind() == TranscriptStatus::Kind::queued)
                        setStatus(TranscriptStatus::none(), context.path);
                },
                stop);
        }
        onMain(
            [&, this] {
                // If the running item belongs to the batch, recordItemEnd settles the activity
                // once the run has stopped. Otherwise no run will do so, and it is settled here.
                if (m_activeOrigin && m_activeOrigin->batchID() == batchID && m_activeDirectoryPath) {
                    bumpWorkGeneration(*m_activeDirectoryPath);
                    if (m_activeExecutionTask) m_activeExecutionTask->cancel();
                } else {
                    settleExplicitActivityIfFinished(batchID);
                }
            },
            stop);
    });
}

void TranscriptionCoordinator::skipActiveItem() {
    if (!m_activePath || !m_activeDirectoryPath) return;
    // The path is noted before the run is stopped. recordItemEnd needs it to record the item as
    // skipped despite the moved generation, and settleThrownItem needs it to refuse another try.
    // The worker does the settling when the run ends.
    m_sessionSkippedPaths.insert(*m_activePath);
    bumpWorkGeneration(*m_activeDirectoryPath);
    if (m_activeExecutionTask) m_activeExecutionTask->cancel();
}

}  // namespace tovrin
