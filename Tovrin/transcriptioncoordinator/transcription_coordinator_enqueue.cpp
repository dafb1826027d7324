#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

namespace tovrin {

std::shared_ptr<TranscriptStore> TranscriptionCoordinator::openStore() { return m_cachedStore; }
std::shared_ptr<LibraryStore> TranscriptionCoordinator::openLibraryStore() { return m_cachedLibraryStore; }
std::shared_ptr<TranscriptionIntelligenceQueue> TranscriptionCoordinator::openIntelligenceQueue() { return m_cachedIntelligenceQueue; }
std::shared_ptr<MonitoredDirectoryRegistry> TranscriptionCoordinator::openMonitoredDirectoryRegistry() { return m_monitoredDirectoryRegistry; }
std::shared_ptr<ExplicitIntelligenceAssetRegistrar> TranscriptionCoordinator::openAssetRegistrar() { return m_explicitAssetRegistrar; }

void TranscriptionCoordinator::setStatus(const std::optional<TranscriptStatus>& status, const std::string& path) {
    if (status) m_statusByPath.insert_or_assign(path, *status);
    else m_statusByPath.erase(path);
    emit statusByPathChanged();
    if (m_statusDidChange) m_statusDidChange(path, status.value_or(TranscriptStatus::none()));
}

void TranscriptionCoordinator::publishCorpusChange(TranscriptCorpusChangeReason, const TranscriptCorpusAffectedScope&,
                                                   TranscriptCorpusChangePhase) {}
SystemTime TranscriptionCoordinator::mediaModificationDate(const std::string&) { return std::chrono::system_clock::now(); }

QFuture<TranscriptionCoordinator::EnqueueResult> TranscriptionCoordinator::enqueue(const std::string&, const std::string&,
                                                                                 TranscriptionRequestOrigin,
                                                                                 LibraryIntelligencePriority, bool) {
    return QtFuture::makeReadyFuture(EnqueueResult{EnqueueResult::Kind::storesUnavailable, std::nullopt, std::nullopt});
}
QFuture<void> TranscriptionCoordinator::withdrawPendingRequest(const std::string&) { return QtFuture::makeReadyFuture(); }
bool TranscriptionCoordinator::isEligibleForNewRequest(const std::string& path) const {
    const auto it = m_statusByPath.find(path);
    if (it != m_statusByPath.end() && it->second.kind() == TranscriptStatus::Kind::queued) return false;
    return m_activePath != path;
}
QFuture<void> TranscriptionCoordinator::enqueueForContinuousTranscription(const std::string&, const std::string&) {
    return QtFuture::makeReadyFuture();
}
void TranscriptionCoordinator::trackDirectoryWork(const std::string&, const std::string&) {}
TranscriptionCoordinator::EnqueueResult TranscriptionCoordinator::enqueueFlow(const std::string&, const std::string&,
                                                                             const TranscriptionRequestOrigin&,
                                                                             LibraryIntelligencePriority, bool,
                                                                             std::stop_token) {
    return {EnqueueResult::Kind::storesUnavailable, std::nullopt, std::nullopt};
}

QFuture<bool> TranscriptionCoordinator::setTranscriptionEnabled(const std::string&, bool, std::optional<std::string>, bool,
                                                                bool) {
    return QtFuture::makeReadyFuture(false);
}
QFuture<bool> TranscriptionCoordinator::refreshFolderStatuses(const std::string&, std::function<void(std::int64_t)>) {
    return QtFuture::makeReadyFuture(false);
}
QFuture<bool> TranscriptionCoordinator::reconcileFolderStatuses(const std::string&, std::vector<FileItem>) {
    return QtFuture::makeReadyFuture(false);
}
void TranscriptionCoordinator::beginDirectoryEnqueueBatch(const std::string& directoryPath) {
    ++m_directoryEnqueueBatchCounts[directoryPath];
}
void TranscriptionCoordinator::saveEnabledDirectory(const std::string&, bool) {}

}  // namespace tovrin
