// Settling one file when its work ends: its status, the settled outcome of a
// file that yields no transcript, its failure report, and its item outcome in
// the job that owns it.
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include "Tovrin/intelligence/library_intelligence_work_store.h"
#include "Tovrin/transcriptioncoordinator/detail/transcription_settlement_rules.h"

#include <filesystem>

namespace tovrin {

namespace {

SystemTime now() { return std::chrono::system_clock::now(); }

// The error_code overload reports a file system error through its argument instead of throwing, so
// the flows can use this as a plain yes or no.
bool fileExists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

// Counts saturate instead of wrapping.
void increment(std::int64_t& count) {
    if (count < std::numeric_limits<std::int64_t>::max()) ++count;
}

// Serves folder jobs and explicit batches alike. Failed files are also completed ones: two
// successes and one failure give completed 3 and failed 1. Skips are left to the caller, because
// only batches count them.
template <typename Activity>
void appendOutcome(Activity& activity, const TranscriptionItemOutcome& outcome, const std::string& path) {
    activity.currentProgress.reset();
    increment(activity.completedCount);
    if (outcome.state == TranscriptionItemOutcomeState::failed) increment(activity.failedCount);
    activity.outcomes.push_back(outcome);
    // Failed and skipped files get full completion too, since no more work on them is expected in
    // this job.
    activity.completionByPath[path] = 1.0;
}

}  // namespace

// Runs a flow that is written as straight-line code and visits the main thread through onMain.
// Called on the main thread, it launches the flow and returns at once; called elsewhere, it has
// finished the flow before it returns. Either way an exception from the flow ends up in the
// future.
QFuture<void> TranscriptionCoordinator::runSettlementFlow(std::string name, std::function<void(std::stop_token)> flow) {
    if (QThread::currentThread() != thread()) {
        // Already off the main thread: run in place.
        try {
            // An empty stop token can never signal a stop, so a flow run in place goes on to its
            // own end.
            flow({});
            return QtFuture::makeReadyFuture();
        } catch (...) {
            return QtFuture::makeExceptionalFuture(std::current_exception());
        }
    }
    // QPromise can be moved but not copied; the shared pointer keeps it alive in the launched task
    // after this function has returned.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    m_settlementLauncher.launch(std::move(name), [this, promise, flow = std::move(flow)](std::stop_token stop) {
        try {
            flow(stop);
        } catch (...) {
            promise->setException(std::current_exception());
        }
        // Reached after success and after an exception alike; without it, whoever waits on the
        // future would wait forever.
        finishOnThreadOf(this, promise);
    });
    return future;
}

// With no worker task there is nothing to cancel, so the answer is false.
bool TranscriptionCoordinator::isWorkerCancelled() const { return m_workerTask && m_workerTask->wasCancelled(); }

// ---- A file whose execution threw

QFuture<void> TranscriptionCoordinator::settleFailedItem(std::exception_ptr error, const std::string& path,
                                                         const std::string& directoryPath, std::int64_t generation) {
    // The arguments are captured by value because the flow may run after the caller's references
    // are gone.
    return runSettlementFlow("transcription-settle-failed", [this, error, path, directoryPath, generation](std::stop_token) {
        settleFailedFlow(error, path, directoryPath, generation);
    });
}

// Goes from the cheapest reason to stop to the full settlement: superseded run, missing file, file
// without audio, then a real failure. Disk and store work happens between the onMain calls, and
// the status is set last, after the attempt to save the outcome.
void TranscriptionCoordinator::settleFailedFlow(const std::exception_ptr& error, const std::string& path,
                                                const std::string& directoryPath, std::int64_t generation) {
    // The generation check and the status reset share one visit to the main thread, so no other
    // main-thread work comes between them. A file started under generation 4 whose folder is now
    // at 5 gets the none status, with nothing stored or reported.
    const bool proceeds = onMain([&] {
        // A cancelled run, or one of a folder run stopped or paused meanwhile, leaves no trace.
        if (detail::isCancellation(error) || workGeneration(directoryPath) != generation) {
            setStatus(TranscriptStatus::none(), path);
            return false;
        }
        return true;
    });
    if (!proceeds) return;
    // A file that has disappeared is not a failure: it gets no status, no report and no settled
    // outcome.
    if (!fileExists(path)) {
        onMain([&] { setStatus(std::nullopt, path); });
        return;
    }
    // Read once, so the settled date, the stored outcome and the partial transcript check all use
    // the same value.
    const SystemTime modifiedAt = mediaModificationDate(path);
    const auto rule = detail::classifyTranscriptionFailure(error);
    std::optional<TovrinFailure> failure;
    if (rule.effect == detail::TranscriptionFailureRule::Effect::reported) {
        failure = detail::makeTranscriptionFailure(rule, error);
        failure->report(TovrinErrorArea::transcription);
    }
    const auto store = onMain([&] {
        // Recorded even when no store can be opened. The retry pass erases this entry when its
        // visit rule asks for that.
        m_settledMediaMtimeByPath[path] = modifiedAt;
        return openStore();
    });

    // No failure was built because the rule's effect is not a reported one; such a file settles as
    // having no audio.
    if (!failure) {
        if (store) {
            try {
                store->saveSettledOutcome(
                    {path, directoryPath, TranscriptionSettledOutcome::Kind::noAudio, std::nullopt, modifiedAt, now()});
            } catch (...) {
                // The status is set regardless.
            }
        }
        onMain([&] { setStatus(TranscriptStatus::noAudio(), path); });
        return;
    }

    const std::string message = failure->errorDescription();
    std::optional<TranscriptSummary> summary;
    if (store) {
        try {
            store->saveSettledOutcome(
                {path, directoryPath, TranscriptionSettledOutcome::Kind::failed, message, modifiedAt, now()});
        } catch (...) {
        }
        // A separate try, so a failed save above does not prevent looking for a partial
        // transcript.
        try {
            summary = store->summary(path);
        } catch (...) {
            // A summary that cannot be read is no usable partial transcript.
        }
    }
    onMain([&] {
        // A usable partial transcript takes precedence over the failed status, although the stored
        // outcome remains failed and the failure has already been reported.
        if (summary && detail::keepsPartialTranscript(*summary, modifiedAt)) {
            publishCorpusChange(TranscriptCorpusChangeReason::transcriptUpserted,
                                TranscriptCorpusAffectedScope::directories({directoryPath}),
                                TranscriptCorpusChangePhase::settled);
            setStatus(TranscriptStatus::partial(*summary), path);
        } else {
            setStatus(TranscriptStatus::failed(message), path);
        }
    });
}

// ---- A file whose execution returned

QFuture<void> TranscriptionCoordinator::publishSucceededStatus(const std::string& path, const std::string& directoryPath,
                                                               std::int64_t generation,
                                                               const TranscriptionRequestOrigin& origin) {
    return runSettlementFlow("transcription-publish-succeeded",
                             [this, path, directoryPath, generation, origin](std::stop_token) {
                                 publishSucceededFlow(path, directoryPath, generation, origin);
                             });
}

// A successful return alone does not make a file transcribed: the status comes from the summary
// read back from the store. The run must still be current and the file must still exist.
void TranscriptionCoordinator::publishSucceededFlow(const std::string& path, const std::string& directoryPath,
                                                    std::int64_t generation, const TranscriptionRequestOrigin& origin) {
    // Besides the folder's generation, a cancelled worker also makes the result stale; the file
    // then returns to the none status.
    const bool current = onMain([&] {
        if (workGeneration(directoryPath) == generation && !isWorkerCancelled()) return true;
        setStatus(TranscriptStatus::none(), path);
        return false;
    });
    if (!current) return;
    if (!fileExists(path)) {
        onMain([&] { setStatus(TranscriptStatus::none(), path); });
        return;
    }
    const auto store = onMain([&] { return openStore(); });
    std::optional<TranscriptSummary> summary;
    if (store) {
        try {
            summary = store->summary(path);
        } catch (...) {
        }
    }
    onMain([&] {
        // Covers three cases alike: no store, a read that threw, and no stored transcript.
        if (!summary) {
            setStatus(TranscriptStatus::none(), path);
            return;
        }
        // Brings the file's progress to its end before the final status replaces the working one.
        applyProgressEvent({TranscriptionWorkStage::settling, 1.0, std::nullopt, std::nullopt}, path, directoryPath,
                           origin, generation);
        publishCorpusChange(TranscriptCorpusChangeReason::transcriptUpserted,
                            TranscriptCorpusAffectedScope::directories({directoryPath}),
                            TranscriptCorpusChangePhase::settled);
        setStatus(summary->completionState == TranscriptCompletion::State::partial ? TranscriptStatus::partial(*summary)
                                                                                    : TranscriptStatus::transcribed(*summary),
                  path);
    });
}

// ---- Pending requests whose durable work ended without this process

QFuture<void> TranscriptionCoordinator::reconcilePendingRequests() {
    return runSettlementFlow("transcription-reconcile-pending", [this](std::stop_token stop) { reconcilePendingFlow(stop); });
}

// Compares each pending request with its durable work record and settles those whose work has
// ended. Reads happen off the main thread, so each decision is checked again on it before anything
// changes.
void TranscriptionCoordinator::reconcilePendingFlow(std::stop_token stop) {
    const auto library = onMain([&] { return openLibraryStore(); }, stop);
    if (!library) return;
    // A copy, because the live table can change between the visits to the main thread.
    const auto snapshot = onMain([&] { return m_pendingRequestContexts; }, stop);
    const LibraryIntelligenceWorkStore workStore(*library);
    for (const auto& [assetID, context] : snapshot) {
        // A requested worker wake ends the whole pass, not just this entry.
        if (onMain([&] { return m_workerWakeRequested; }, stop)) return;
        // A read error ends the pass; entries already handled stay handled.
        const auto record = workStore.intelligenceWork(assetID, TranscriptionIntelligenceQueue::kCapabilityID);
        const auto reading = detail::readPendingWork(record, context.work);
        if (reading == detail::PendingWorkReading::stillAlive) continue;
        std::optional<TranscriptStatus> status;
        switch (reading) {
        case detail::PendingWorkReading::cancelled: status = TranscriptStatus::none(); break;
        case detail::PendingWorkReading::succeeded:
            if (const auto store = onMain([&] { return openStore(); }, stop)) {
                // Not caught here: a summary that cannot be read ends the pass, and the error
                // reaches the future through runSettlementFlow.
                status = detail::succeededWorkStatus(store->summary(context.path));
            } else {
                status = TranscriptStatus::failed(detail::kIncompleteWorkMessage);
            }
            break;
        // Every reading not named above counts as incomplete work and becomes a failure.
        default: status = TranscriptStatus::failed(detail::kIncompleteWorkMessage); break;
        }
        // The result tells the loop whether to end: true stops the pass, false moves on to the
        // next request, whether or not this one was settled.
        const bool ends = onMain(
            [&, &assetID = assetID, &context = context] {
                if (m_workerWakeRequested) return true;
                // The entry stays in the table untouched, so a later pass can still settle it.
                if (isWorkerCancelled() || m_isQuiescingForOwnershipHandoff ||
                    m_enrollingRequestPaths.contains(context.path)) {
                    return false;
                }
                const auto it = m_pendingRequestContexts.find(assetID);
                // Replaced by a newer request while this pass read: that one stays.
                if (it == m_pendingRequestContexts.end() || it->second.id != context.id) return false;
                // Removed before the signal, so listeners see the table without it. The context
                // used below belongs to the snapshot and survives the erase.
                m_pendingRequestContexts.erase(it);
                emit pendingRequestContextsChanged();
                // Must come before makeItemOutcome, which reads the outcome's state from the
                // status table.
                setStatus(status, context.path);
                // The start time of the work is not known here, so the current time is passed and
                // the processing time comes out close to zero.
                const auto outcome = makeItemOutcome(context.path, now(), false);
                recordItemOutcome(outcome, context.path, context.directoryPath, context.origin);
                republishProgress(context.directoryPath, context.origin);
                return false;
            },
            stop);
        if (ends) return;
    }
}

// ---- Item outcomes

TranscriptionItemOutcome TranscriptionCoordinator::makeItemOutcome(const std::string& path, SystemTime startedAt,
                                                                   bool skippedByUser) {
    // The outcome is derived from the status in the table at this moment, so callers set the final
    // status first. A path without an entry is passed on as no status.
    const auto it = m_statusByPath.find(path);
    const auto fields = detail::itemOutcomeFields(
        it == m_statusByPath.end() ? std::nullopt : std::optional<TranscriptStatus>(it->second), skippedByUser);
    TranscriptionItemOutcome outcome;
    outcome.id = Uuid::random();
    outcome.displayName = detail::lastPathComponent(path);
    outcome.mediaURL = QUrl::fromLocalFile(QString::fromStdString(path));
    outcome.mediaDurationSeconds = fields.mediaDurationSeconds;
    outcome.processingSeconds = std::chrono::duration<double>(now() - startedAt).count();
    outcome.state = fields.state;
    outcome.message = fields.message;
    return outcome;
}

// Finds the job through the request's origin: continuous work by folder path, other work by batch
// ID. If the job is no longer listed, the outcome is dropped. The counts are updated even when
// there is no activity center to show them.
void TranscriptionCoordinator::recordItemOutcome(const TranscriptionItemOutcome& outcome, const std::string& path,
                                                 const std::string& directoryPath,
                                                 const TranscriptionRequestOrigin& origin) {
    const auto center = activityCenter();
    if (origin.kind() == TranscriptionRequestOrigin::Kind::continuousDirectory) {
        const auto it = m_directoryActivities.find(directoryPath);
        if (it == m_directoryActivities.end()) return;
        // A skipped file of a folder job counts only as completed.
        appendOutcome(it->second, outcome, path);
        if (center) center->setTranscriptionOutcomes(it->second.id, it->second.outcomes, it->second.totalCount);
        return;
    }
    // A request outside continuous work and without a batch has no job to report to.
    if (!origin.batchID()) return;
    const auto it = m_explicitActivities.find(*origin.batchID());
    if (it == m_explicitActivities.end()) return;
    appendOutcome(it->second, outcome, path);
    // A skipped batch file counts twice over: skipping one file of three gives completed 1 and
    // skipped 1, with failed still 0.
    if (outcome.state == TranscriptionItemOutcomeState::skipped) increment(it->second.skippedCount);
    // Sends the whole list of outcomes each time, not just the newest one.
    if (center) center->setTranscriptionOutcomes(it->second.id, it->second.outcomes, it->second.totalCount);
}

}  // namespace tovrin
