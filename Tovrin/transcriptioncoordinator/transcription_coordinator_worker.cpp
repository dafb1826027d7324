#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

namespace tovrin {

void TranscriptionCoordinator::wakeWorker() {}
void TranscriptionCoordinator::receiveCapabilityProgress(const std::string&, const TranscriptionProgressEvent&) {}
QFuture<void> TranscriptionCoordinator::cancelExplicitBatch(const Uuid&) { return QtFuture::makeReadyFuture(); }
void TranscriptionCoordinator::skipActiveItem() {}
bool TranscriptionCoordinator::isIdle() const { return !m_workerTask && !m_activeExecutionTask; }
void TranscriptionCoordinator::runWorker(std::stop_token) {}
void TranscriptionCoordinator::workerEnded() {}
void TranscriptionCoordinator::reportClaimFailure(const std::exception_ptr&) {}
TranscriptionCoordinator::PendingRequestContext TranscriptionCoordinator::recoveryContext(
    const ClaimedTranscriptionIntelligenceWork& claim) {
    return {Uuid::random(), claim.work, claim.target.canonicalPath, "", TranscriptionRequestOrigin::continuousDirectory()};
}
void TranscriptionCoordinator::clearActiveItem(const PendingRequestContext&) {}
void TranscriptionCoordinator::republish(const PendingRequestContext&) {}
void TranscriptionCoordinator::bumpWorkGeneration(const std::string& directoryPath) {
    m_workGenerationByDirectory[directoryPath] = workGeneration(directoryPath) + 1;
}

}  // namespace tovrin
