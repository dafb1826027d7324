// Stand-in bodies of operations whose real bodies land with another half of
// the coordinator. Whoever lands an operation deletes its stand-in here in the
// same commit; the file goes once it is empty.
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

namespace tovrin {

// ---- One-time transcription, controls, launch and hand-off, retry

QFuture<void> TranscriptionCoordinator::launch() { return QtFuture::makeReadyFuture(); }
QFuture<void> TranscriptionCoordinator::reconcileDirectory(const std::string&) { return QtFuture::makeReadyFuture(); }
QFuture<void> TranscriptionCoordinator::quiesceForOwnershipHandoff() { return QtFuture::makeReadyFuture(); }
QFuture<void> TranscriptionCoordinator::stopDirectoryTranscription(const std::string& directoryPath) {
    return setTranscriptionEnabled(directoryPath, false).then([](bool) {});
}
QFuture<void> TranscriptionCoordinator::pauseDirectoryTranscription(const std::string& directoryPath) {
    return setTranscriptionEnabled(directoryPath, false, std::nullopt, true, true).then([](bool) {});
}
QFuture<void> TranscriptionCoordinator::resumeDirectoryTranscription(const std::string& directoryPath) {
    return setTranscriptionEnabled(directoryPath, true).then([](bool) {});
}
QFuture<void> TranscriptionCoordinator::runDirectoryTranscriptionNow(const std::string&) { return QtFuture::makeReadyFuture(); }

void TranscriptionCoordinator::markDirectoryPausing(const std::string& directoryPath) {
    auto it = m_directoryActivities.find(directoryPath);
    if (it == m_directoryActivities.end()) return;
    it->second.controlState = DirectoryControlState::pausing;
}

void TranscriptionCoordinator::markDirectoryStopping(const std::string& directoryPath) {
    auto it = m_directoryActivities.find(directoryPath);
    if (it == m_directoryActivities.end()) return;
    it->second.controlState = DirectoryControlState::stopping;
    if (m_activeDirectoryPath == directoryPath) bumpWorkGeneration(directoryPath);
}

}  // namespace tovrin
