/*
 * Builds and tears down the coordinator, and holds its small state readers and the writers of its
 * observable properties. Construction only stores the collaborators and loads the time estimator;
 * destruction first marks the object as gone, then cancels running work. The writers share one
 * pattern: compare, store, then emit, so a directly connected slot already reads the new value.
 * They emit signals only and do not call the registered callbacks, which are left to the code
 * making the change.
 */
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include <QVariant>

namespace tovrin {

TranscriptionCoordinator::TranscriptionCoordinator(std::shared_ptr<Transcribing> engine,
                                                   std::shared_ptr<FileCataloging> fileCatalog,
                                                   std::shared_ptr<FileActioning> fileActions,
                                                   std::shared_ptr<AdaptiveIntelligenceScheduler> intelligenceScheduler,
                                                   StoreFactory makeStore, LibraryStoreFactory makeLibraryStore,
                                                   std::shared_ptr<QSettings> etaDefaults, BookmarkResolver resolveBookmark)
    : m_engine(std::move(engine)),
      m_fileCatalog(std::move(fileCatalog)),
      m_fileActions(std::move(fileActions)),
      m_makeStore(std::move(makeStore)),
      m_makeLibraryStore(std::move(makeLibraryStore)),
      m_intelligenceScheduler(std::move(intelligenceScheduler)),
      m_etaDefaults(std::move(etaDefaults)),
      m_resolveBookmark(std::move(resolveBookmark)) {
    // Reads the members, since the parameters have been moved from by now. Without an engine the
    // reference speed stands in for its nominal one.
    m_etaEstimator = loadETAEstimator(m_etaDefaults.get(), m_engine ? m_engine->nominalRealtimeSpeed()
                                                                    : TranscriptionETAEstimator::kReferenceSpeed);
}

TranscriptionCoordinator::~TranscriptionCoordinator() {
    // Flows waiting for the main thread give up from here on.
    m_alive->store(false);
    // The cancel calls come after the flag is cleared, so a cancelled flow that turns to the main
    // thread already finds the coordinator gone. m_workerLauncher and m_launcher, declared last,
    // are the first members destroyed after this body.
    if (m_workerTask) m_workerTask->cancel();
    if (m_activeExecutionTask) m_activeExecutionTask->cancel();
}

TranscriptionETAEstimator TranscriptionCoordinator::loadETAEstimator(QSettings* defaults, double nominalSpeed) {
    if (!defaults) return TranscriptionETAEstimator::defaultEstimator(nominalSpeed);
    const QVariant value = defaults->value(QString::fromLatin1(kETAEstimatorKey));
    // Only bytes are data; any other stored type reads as absent.
    if (!value.isValid() || value.typeId() != QMetaType::QByteArray)
        return TranscriptionETAEstimator::defaultEstimator(nominalSpeed);
    return TranscriptionETAEstimator::fromStoredBytes(value.toByteArray().toStdString(), nominalSpeed);
}

// Makes one item per work path and leaves the weighting to overallFraction. A path without an
// estimate keeps that field unset, one without a completion counts as 0, and map entries for other
// paths are ignored.
std::optional<double> TranscriptionCoordinator::activityFraction(const std::vector<std::string>& workPaths,
                                                                 const std::map<std::string, double>& estimatedWorkByPath,
                                                                 const std::map<std::string, double>& completionByPath) {
    std::vector<TranscriptionBatchWorkItem> items;
    items.reserve(workPaths.size());
    for (const auto& path : workPaths) {
        TranscriptionBatchWorkItem item;
        item.id = path;
        if (auto it = estimatedWorkByPath.find(path); it != estimatedWorkByPath.end()) item.estimatedWorkSeconds = it->second;
        double completion = 0;
        if (auto it = completionByPath.find(path); it != completionByPath.end()) completion = it->second;
        // NaN is neither above 0 nor at most 1: it counts as nothing done.
        if (!(completion > 0)) completion = 0;
        // Keeps one file from counting for more than its whole: 1.3 becomes 1, just as -0.2 became
        // 0 above.
        if (completion > 1) completion = 1;
        item.completionFraction = completion;
        items.push_back(std::move(item));
    }
    return TranscriptionBatchWorkItem::overallFraction(items);
}

// Folder paths are compared as exact text, so both sides must be spelled the same way. One-time
// requests in the same folder do not match.
bool TranscriptionCoordinator::isPendingContinuousRequest(const std::pair<const std::string, PendingRequestContext>& entry,
                                                          const std::string& directoryPath) {
    return entry.second.directoryPath == directoryPath &&
           entry.second.origin.kind() == TranscriptionRequestOrigin::Kind::continuousDirectory;
}

std::map<std::string, TranscriptionCoordinator::PendingRequestContext>
TranscriptionCoordinator::pendingContinuousRequests(const std::string& directoryPath) const {
    // The matches are copied, so a caller can walk the result while requests are removed from
    // m_pendingRequestContexts.
    std::map<std::string, PendingRequestContext> result;
    for (const auto& entry : m_pendingRequestContexts)
        if (isPendingContinuousRequest(entry, directoryPath)) result.insert(entry);
    return result;
}

// Looks up with find rather than operator[], so asking about an unknown folder adds no entry for
// it.
std::int64_t TranscriptionCoordinator::workGeneration(const std::string& directoryPath) const {
    const auto it = m_workGenerationByDirectory.find(directoryPath);
    return it == m_workGenerationByDirectory.end() ? 0 : it->second;
}

// Observable writers: compare first, so an equal write wakes nobody.

void TranscriptionCoordinator::setEnabledDirectories(std::set<std::string> value) {
    if (value == m_enabledDirectories) return;
    m_enabledDirectories = std::move(value);
    emit enabledDirectoriesChanged();
}

// Replaces the whole map, and the comparison walks every entry when nothing differs. setStatus is
// the way to change a single path.
void TranscriptionCoordinator::setStatusByPath(std::map<std::string, TranscriptStatus> value) {
    if (value == m_statusByPath) return;
    m_statusByPath = std::move(value);
    emit statusByPathChanged();
}

// Changes the path alone; the active folder, origin and generation are separate fields that the
// caller keeps in step.
void TranscriptionCoordinator::setActivePath(std::optional<std::string> value) {
    if (value == m_activePath) return;
    m_activePath = std::move(value);
    emit activePathChanged();
}

void TranscriptionCoordinator::setAutomaticExclusionPaths(std::set<std::string> value) {
    if (value == m_automaticExclusionPaths) return;
    m_automaticExclusionPaths = std::move(value);
    emit automaticExclusionPathsChanged();
}

// Nothing clears the message. Writing the same text again while it is still set emits no signal,
// so a repeated failure is not announced twice.
void TranscriptionCoordinator::setStoreErrorMessage(std::optional<std::string> value) {
    if (value == m_storeErrorMessage) return;
    m_storeErrorMessage = std::move(value);
    emit storeErrorMessageChanged();
}

void TranscriptionCoordinator::setManualRescanRunning(bool value) {
    if (value == m_isManualRescanRunning) return;
    m_isManualRescanRunning = value;
    emit isManualRescanRunningChanged();
}

// Leaves m_corpusRevision untouched, and a change equal to the last one is not announced.
void TranscriptionCoordinator::setLatestCorpusChange(std::optional<TranscriptCorpusChange> value) {
    if (value == m_latestCorpusChange) return;
    m_latestCorpusChange = std::move(value);
    emit latestCorpusChangeChanged();
}

}  // namespace tovrin
