// The preparation's job in the jobs centre: registration with its cancel,
// Retry and Run Now handlers, phases, the settlement of every ending, and Run
// Now raising the queued work before a run starts again. All on the main thread.
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/transcriptembedding/durable_transcript_embedding_service.h"

#include <QPointer>

namespace tovrin {

namespace {

using State = BackgroundActivityState;

}  // namespace

// Turns each ending of a preparation into a state of its job, and lets the job's handlers start
// the next run. The handlers hold the service weakly and a Restart by value; Retry and Run Now
// both reach startDurableWorker through restart. A run ends in settle, which sorts its exception
// into deferred, cancelled or failed. Calls to the centre first lock a weak pointer and do nothing
// when it is gone.
void DurableTranscriptEmbeddingService::registerActivity(const Uuid& id, const std::string& title,
                                                         const std::string& detail, const std::string& phase,
                                                         const Restart& restart) {
    const auto center = activityCenter();
    if (!center) return;
    QPointer<DurableTranscriptEmbeddingService> self(this);
    BackgroundActivityHandlers handlers;
    handlers.cancel = [self, id] {
        if (self) self->cancelActivity(id);
    };
    // Whether to rebuild is worked out when Retry is pressed, not at registration. Copies of a
    // Restart share resetDone, so a rebuild whose reset has since gone through gives false here
    // and resumes as an ordinary run.
    handlers.retry = [self, restart] {
        if (self) self->retryPreparation(restart.store, restart.rebuildsAgain());
    };
    handlers.runNow = [self, id, restart] {
        if (self) self->requestRunNow(id, restart);
    };
    // A live job of this id keeps its record and handlers; a settled one and
    // deferred ones of the same title give way.
    center->start(id, BackgroundActivityKind::embeddings, title, detail, phase, now(), std::move(handlers));
}

void DurableTranscriptEmbeddingService::updateActivity(const Uuid& id, const std::string& phase, double progress) {
    if (const auto center = activityCenter()) center->updateProgress(id, phase, progress);
}

void DurableTranscriptEmbeddingService::finishActivity(const Uuid& id, BackgroundActivityState state,
                                                       const std::string& message,
                                                       std::optional<std::string> recoverySuggestion,
                                                       std::optional<BackgroundActivityFailure> failure) {
    if (const auto center = activityCenter())
        center->finish(id, state, message, std::move(recoverySuggestion), std::move(failure), {}, now());
}

void DurableTranscriptEmbeddingService::settle(const Run& run, const std::exception_ptr& error) {
    using namespace RelatedSearchText;
    // A superseded run (a cancellation for a rebuild, the hand-off) leaves the
    // job and the state to whoever superseded it.
    if (error && run.generation == durableWorkerGeneration()) {
        try {
            std::rethrow_exception(error);
        } catch (const AutomaticDeferral& deferral) {
            // A scheduling wait is not remembered as settled; any other reason is kept until a
            // restart or rebuild clears it.
            setSettledDeferralReason(isSchedulingWait(deferral.reason) ? std::nullopt
                                                                       : std::optional(deferral.reason));
            if (run.hasJob) {
                if (const auto center = activityCenter(); center && !relatedSearchKeepsRunNow(deferral.reason))
                    center->withdrawRunNow(run.jobID);
                finishActivity(run.jobID, State::deferred, deferral.message());
            }
        } catch (const CancellationError&) {
            // The yield reason tells an automatic pause, which defers the job, from a stop by
            // request, which cancels it. It must be read before the clean-up below clears it.
            if (run.hasJob) {
                if (const auto reason = automaticYieldReason())
                    finishActivity(run.jobID, State::deferred, relatedSearchPausedMessage(*reason));
                else
                    finishActivity(run.jobID, State::cancelled, kStopped);
            }
        } catch (...) {
            // Reported even before the run registered its job, when nothing
            // else would show it; only a run with a job turns Related Search off,
            // so an early transient error cannot keep it off unseen.
            const TovrinFailure failure = relatedSearchUpdateFailure(error);
            report(failure);
            if (run.hasJob) {
                setAvailable(false);
                finishActivity(run.jobID, State::failed, kFailureMessage, kFailureSuggestion,
                               BackgroundActivityFailure::from(failure));
            }
        }
    }
    // Successful and superseded runs come through here too. The generation is passed on with the
    // job id, so the last step knows which run is ending.
    m_activeClaim.reset();
    setAutomaticYieldReason(std::nullopt);
    finishPreparation(run.generation, run.jobID);
}

void DurableTranscriptEmbeddingService::cancelActivity(const Uuid& id) {
    // A handler can outlive its run, so the id must match the active job; with no active job the
    // comparison also fails.
    if (activeActivityID() != id) return;
    // Only asks for a stop and leaves the generation alone, so settle still treats the run as
    // current and ends its job itself.
    if (const auto& task = durableWorkerTask()) task->cancel();
}

void DurableTranscriptEmbeddingService::retryPreparation(std::shared_ptr<TranscriptStore> store, bool rebuild) {
    // The new Restart has a fresh resetDone of false, so the rebuild flag passes through
    // unchanged.
    restart(Restart{std::move(store), rebuild});
}

void DurableTranscriptEmbeddingService::restart(const Restart& restart) {
    // Checked before the flags are touched, so a late Retry does not reset availability or the
    // deferral under a running preparation.
    if (durableWorkerTask()) return;
    setAvailable(true);
    setSettledDeferralReason(std::nullopt);
    startDurableWorker(restart.store, restart.rebuildsAgain());
}

void DurableTranscriptEmbeddingService::requestRunNow(const Uuid& id, std::shared_ptr<TranscriptStore> store, bool rebuild) {
    requestRunNow(id, Restart{std::move(store), rebuild});
}

void DurableTranscriptEmbeddingService::requestRunNow(const Uuid& id, const Restart& plan) {
    if (durableWorkerTask()) return;
    // Keeps isIdle false while the work is being raised. The count drops only after runNow's
    // continuation, which has by then called restart, so there is no idle gap before the worker
    // starts.
    ++m_runNowInFlight;
    thenOn(runNow(id, plan), this, [this] { --m_runNowInFlight; });
}

QFuture<void> DurableTranscriptEmbeddingService::runNow(Uuid id, std::shared_ptr<TranscriptStore> store, bool rebuild) {
    return runNow(id, Restart{std::move(store), rebuild});
}

QFuture<void> DurableTranscriptEmbeddingService::runNow(const Uuid& id, const Restart& plan) {
    using namespace RelatedSearchText;
    const auto library = m_libraryStoreProvider ? m_libraryStoreProvider() : nullptr;
    if (!library) {
        QPromise<void> done;
        done.start();
        done.finish();
        return done.future();
    }
    // Read here and captured, so the helper thread needs no access to the service.
    const SystemTime when = now();
    return thenOn(inBackground<void>([library, when] {
                      LibraryIntelligenceWorkStore(*library).promoteQueuedIntelligenceWork(
                          TranscriptEmbeddingIntelligenceQueue::kCapabilityID, std::nullopt, when, kRunNowSource);
                  }),
                  this, [this, id, plan](QFuture<void> raised) {
                      try {
                          // The future has already finished, so this does not block; it rethrows
                          // an error from the helper, which is why the continuation takes the
                          // future itself.
                          raised.waitForFinished();
                      } catch (...) {
                          const TovrinFailure failure = relatedSearchRunNowFailure(std::current_exception());
                          report(failure);
                          // The job may have settled already, so it is registered again before
                          // being failed. It gets the same plan, so Retry still starts the right
                          // kind of run.
                          registerActivity(id, kPrepareTitle, kRunNowFailureDetail, kRunNowFailurePhase, plan);
                          finishActivity(id, State::failed, kRunNowFailureMessage, kRunNowFailureSuggestion,
                                         BackgroundActivityFailure::from(failure));
                          return;
                      }
                      // Reached only when the queued work was raised, so the new run finds it at
                      // its higher priority.
                      restart(plan);
                  });
}

}  // namespace tovrin
