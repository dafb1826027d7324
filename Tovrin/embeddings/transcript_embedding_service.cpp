/*
 * Gates the durable worker on its stored task. A wake starts a worker only while no task is held,
 * a yield cancels the task but leaves it stored, and the finish of the current generation clears
 * it so a later wake can start again.
 */
#include "Tovrin/embeddings/transcript_embedding_service.h"

namespace tovrin {

void TranscriptEmbeddingService::wakeWorker(bool clearSettledDeferral) {
    if (m_settledDeferralReason && !clearSettledDeferral) return;
    m_settledDeferralReason.reset();
    if (!m_isAvailable || m_durableWorkerTask) return;
    if (auto store = provideStore()) startDurableWorker(std::move(store), false);
}

void TranscriptEmbeddingService::yieldAutomatically(IntelligenceDeferralReason reason) {
    if (!m_durableWorkerTask) return;
    m_automaticYieldReason = reason;
    m_durableWorkerTask->cancel();
}

void TranscriptEmbeddingService::finishPreparation(std::int64_t generation, const std::optional<Uuid>& activityID) {
    if (generation != m_durableWorkerGeneration) return;
    if (m_activeActivityID == activityID) m_activeActivityID.reset();
    // Cleared before the observer and the callback run, so either may call wakeWorker without the
    // finished task blocking it.
    m_durableWorkerTask.reset();
    setBackfilling(false);
    if (m_backfillDidSettle) {
        // The copy lets the callback replace m_backfillDidSettle while it is running.
        const auto callback = m_backfillDidSettle;
        callback();
    }
}

void TranscriptEmbeddingService::setBackfilling(bool value) {
    if (value == m_isBackfilling) return;
    m_isBackfilling = value;
    if (m_backfillingObserver) m_backfillingObserver(value);
}

void TranscriptEmbeddingService::setAvailable(bool value) {
    if (value == m_isAvailable) return;
    m_isAvailable = value;
    if (m_availabilityObserver) m_availabilityObserver(value);
}

}  // namespace tovrin
