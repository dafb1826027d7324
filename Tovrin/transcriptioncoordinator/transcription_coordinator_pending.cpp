// Stand-in bodies of operations whose real bodies land with another half of
// the coordinator. Whoever lands an operation deletes its stand-in here in the
// same commit; the file goes once it is empty.
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

namespace tovrin {

// ---- Failure settlement, ETA and progress, completion summaries

QFuture<void> TranscriptionCoordinator::settleFailedItem(std::exception_ptr, const std::string& path, const std::string&,
                                                         std::int64_t) {
    // The status is the whole settlement here: the exception, the folder and the generation are
    // not read, so the text is the same for every failure.
    setStatus(TranscriptStatus::failed("Transcription failed."), path);
    return QtFuture::makeReadyFuture();
}

QFuture<void> TranscriptionCoordinator::publishSucceededStatus(const std::string& path, const std::string&, std::int64_t,
                                                               const TranscriptionRequestOrigin&) {
    setStatus(std::nullopt, path);
    return QtFuture::makeReadyFuture();
}

QFuture<void> TranscriptionCoordinator::reconcilePendingRequests() { return QtFuture::makeReadyFuture(); }

TranscriptionItemOutcome TranscriptionCoordinator::makeItemOutcome(const std::string& path, SystemTime, bool skippedByUser) {
    TranscriptionItemOutcome outcome;
    // Each outcome gets an id of its own, so two outcomes of the same path stay distinct.
    outcome.id = Uuid::random();
    outcome.displayName = std::filesystem::path(path).filename().string();
    // Built as a local file URL, so characters such as # and ? in a file name stay part of the
    // path instead of starting a fragment or a query.
    outcome.mediaURL = QUrl::fromLocalFile(QString::fromStdString(path));
    outcome.state = skippedByUser ? TranscriptionItemOutcomeState::skipped : TranscriptionItemOutcomeState::succeeded;
    return outcome;
}

void TranscriptionCoordinator::recordItemOutcome(const TranscriptionItemOutcome&, const std::string&, const std::string&,
                                                 const TranscriptionRequestOrigin&) {}
void TranscriptionCoordinator::recordETASample(const TranscriptionItemOutcome&) {}
void TranscriptionCoordinator::applyProgressEvent(const TranscriptionProgressEvent&, const std::string&, const std::string&,
                                                  const TranscriptionRequestOrigin&, std::int64_t) {}

std::int64_t TranscriptionCoordinator::continuousWorkCount(const std::string& directoryPath) const {
    std::int64_t count = static_cast<std::int64_t>(pendingContinuousRequests(directoryPath).size());
    // An empty active folder compares unequal to any path, so with nothing active only the pending
    // requests count. Three pending requests and an active continuous file of the folder give 4.
    if (m_activeDirectoryPath == directoryPath && m_activeOrigin &&
        m_activeOrigin->kind() == TranscriptionRequestOrigin::Kind::continuousDirectory)
        ++count;
    return count;
}

std::int64_t TranscriptionCoordinator::explicitWorkCount(const Uuid& batchID) const {
    std::int64_t count = m_activeOrigin && m_activeOrigin->batchID() == batchID ? 1 : 0;
    // The active file is counted apart from this map; the two together are the batch's work in
    // flight.
    for (const auto& [asset, context] : m_pendingRequestContexts)
        if (context.origin.batchID() == batchID) ++count;
    return count;
}

std::string TranscriptionCoordinator::directoryWaitingPhase(const std::string&, std::int64_t queuedCount) const {
    // A count of 3 reads "Waiting to start · 3 queued".
    return "Waiting to start \u00B7 " + std::to_string(queuedCount) + " queued";
}

void TranscriptionCoordinator::noteQueueDeferral(IntelligenceDeferralReason reason) { m_deferredQueueReason = reason; }
void TranscriptionCoordinator::publishDirectoryProgress(const std::string&) {}
void TranscriptionCoordinator::publishExplicitProgress(const Uuid&) {}
void TranscriptionCoordinator::settleDirectoryActivityIfFinished(const std::string&) {}
void TranscriptionCoordinator::settleExplicitActivityIfFinished(const Uuid&) {}

void TranscriptionCoordinator::endDirectoryEnqueueBatch(const std::string& directoryPath) {
    auto it = m_directoryEnqueueBatchCounts.find(directoryPath);
    if (it == m_directoryEnqueueBatchCounts.end()) return;
    // The count nests, so each begin needs its own end: 2 drops to 1 and the folder stays open, 1
    // drops to 0 and the entry goes. An end for a folder with no entry has already returned above.
    if (--it->second <= 0) m_directoryEnqueueBatchCounts.erase(it);
}

}  // namespace tovrin
