// The rescan job that walks transcription folders one after the other and
// lets the per-folder reconciliation bring their statuses up to date, with a
// Retry over the same folders, and its single-folder entry; and the index
// rebuild, which empties the derived data and lets the same per-folder pass
// index the enabled folders' sidecars again, as a job with a Retry.
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include "Tovrin/transcriptioncoordinator/transcription_maintenance.h"
#include "Tovrin/search/transcript_search_error.h"

#include <algorithm>

namespace tovrin {

namespace tm = transcription_maintenance;

QFuture<void> TranscriptionCoordinator::rescanAllFolders() {
    // std::set orders by bytes: plain string order, upper case first.
    std::vector<std::string> folders(m_enabledDirectories.begin(), m_enabledDirectories.end());
    if (folders.empty()) return QtFuture::makeReadyFuture();
    const std::string magnitude = tm::rescanMagnitude(static_cast<std::int64_t>(folders.size()));
    return runRescanJob(std::move(folders), tm::kRescanAllTitle, magnitude);
}

QFuture<void> TranscriptionCoordinator::runRescanJob(std::vector<std::string> folders, std::string title,
                                                     std::string magnitude) {
    if (m_isManualRescanRunning || m_isRebuildingIndex || folders.empty()) return QtFuture::makeReadyFuture();
    const Uuid jobID = Uuid::random();
    if (auto center = activityCenter()) {
        BackgroundActivityHandlers handlers;
        handlers.retry = [coordinator = QPointer<TranscriptionCoordinator>(this), folders, title, magnitude] {
            postWhileAlive(coordinator, [folders, title, magnitude](TranscriptionCoordinator& self) {
                self.runRescanJob(folders, title, magnitude);
            });
        };
        center->start(jobID, BackgroundActivityKind::rescan, title, magnitude, std::string(tm::kRescanPreparingPhase),
                      std::chrono::system_clock::now(), std::move(handlers));
    }
    // Set before the first wait, so a second request meanwhile starts nothing.
    setManualRescanRunning(true);
    return rescanFolders(jobID, std::make_shared<const std::vector<std::string>>(std::move(folders)), magnitude, 0, 0);
}

QFuture<void> TranscriptionCoordinator::rescanFolders(const Uuid& jobID,
                                                      std::shared_ptr<const std::vector<std::string>> folders,
                                                      const std::string& magnitude, std::size_t index,
                                                      std::int64_t unreconciled) {
    const auto count = static_cast<std::int64_t>(folders->size());
    if (index == folders->size()) {
        finishRescanJob(jobID, count, unreconciled, magnitude);
        return QtFuture::makeReadyFuture();
    }
    // One folder at a time; each step continues on the main thread.
    const std::string& folder = (*folders)[index];
    const std::string name = std::filesystem::path(folder).filename().string();
    const std::string phase = tm::rescanScanningPhase(static_cast<std::int64_t>(index), count, name);
    const double progress = static_cast<double>(index) / static_cast<double>(count);
    if (auto center = activityCenter()) center->updateProgress(jobID, phase, progress);
    const QPointer<TranscriptionCoordinator> coordinator(this);
    auto listed = [coordinator, jobID, phase, progress](std::int64_t fileCount) {
        const auto show = [jobID, phase, progress, fileCount](TranscriptionCoordinator& self) {
            if (auto center = self.activityCenter())
                center->updateProgress(jobID, tm::rescanListedPhase(phase, fileCount), progress);
        };
        if (coordinator && QThread::currentThread() == coordinator->thread()) show(*coordinator);
        else postWhileAlive(coordinator, show);
    };
    return thenOn(refreshFolderStatuses(folder, std::move(listed)), this,
                  [this, jobID, folders, magnitude, index, unreconciled](QFuture<bool> reconciled) {
                      bool ok = false;
                      try {
                          ok = reconciled.result();
                      } catch (...) {
                          ok = false;
                      }
                      return rescanFolders(jobID, folders, magnitude, index + 1, unreconciled + (ok ? 0 : 1));
                  })
        .unwrap();
}

void TranscriptionCoordinator::finishRescanJob(const Uuid& jobID, std::int64_t count, std::int64_t unreconciled,
                                               const std::string& magnitude) {
    auto center = activityCenter();
    if (center) center->updateProgress(jobID, std::string(tm::kRescanCompletePhase), 1.0);
    if (unreconciled == 0) {
        if (center)
            center->finish(jobID, BackgroundActivityState::succeeded, tm::rescanSucceededMessage(magnitude), std::nullopt,
                           std::nullopt, {}, std::chrono::system_clock::now());
    } else {
        const TovrinFailure failure = tm::rescanIncompleteFailure(unreconciled, count);
        failure.report(TovrinErrorArea::transcription);
        if (center)
            center->finish(jobID, BackgroundActivityState::failed, failure.presentation.message,
                           std::string(tm::kRescanRecoverySuggestion), BackgroundActivityFailure::from(failure), {},
                           std::chrono::system_clock::now());
    }
    setManualRescanRunning(false);
}

void TranscriptionCoordinator::retryIndexRebuild() {
    postWhileAlive(QPointer<TranscriptionCoordinator>(this), [](TranscriptionCoordinator& self) {
        // The rebuild reports its own failure; the Retry has nothing to add.
        self.rebuildTranscriptIndex().onFailed([] {});
    });
}

// What one rebuild keeps from its start to its end.
struct TranscriptionCoordinator::RebuildRun {
    Uuid jobID;
    std::vector<std::string> folders;  // the enabled folders at the start, in byte order
    std::string magnitude;
};

QFuture<void> TranscriptionCoordinator::rebuildTranscriptIndex() {
    if (m_isRebuildingIndex || m_isManualRescanRunning)
        return QtFuture::makeExceptionalFuture(
            std::make_exception_ptr(TranscriptSearchError(TranscriptSearchError::Kind::maintenanceInProgress)));
    auto run = std::make_shared<RebuildRun>();
    run->jobID = Uuid::random();
    // std::set orders by bytes: plain string order.
    run->folders.assign(m_enabledDirectories.begin(), m_enabledDirectories.end());
    run->magnitude = tm::rescanMagnitude(static_cast<std::int64_t>(run->folders.size()));
    // The guard, the job and the flag come with no wait in between, so no second rebuild starts.
    if (auto center = activityCenter()) {
        BackgroundActivityHandlers handlers;
        handlers.retry = [coordinator = QPointer<TranscriptionCoordinator>(this)] {
            if (coordinator) coordinator->retryIndexRebuild();
        };
        center->start(run->jobID, BackgroundActivityKind::indexing, tm::kRebuildTitle, run->magnitude,
                      std::string(tm::kRebuildPreparingPhase), std::chrono::system_clock::now(), std::move(handlers));
    }
    m_isRebuildingIndex = true;
    publishCorpusChange(TranscriptCorpusChangeReason::indexRebuild, TranscriptCorpusAffectedScope::allDirectories(),
                        TranscriptCorpusChangePhase::rebuilding);
    // Rebuilding is what the open failure suggests, so it gets the store a second chance.
    std::shared_ptr<TranscriptStore> store = retryStoreOpening();
    if (!store)
        return failRebuild(run, std::make_exception_ptr(TranscriptSearchError(TranscriptSearchError::Kind::indexUnavailable)));
    if (auto center = activityCenter()) center->updateProgress(run->jobID, std::string(tm::kRebuildDeletingPhase), 0.0);
    return thenOn(runInBackground<std::exception_ptr>("transcript-derived-data-deletion",
                                                      [store](std::stop_token) -> std::exception_ptr {
                                                          try {
                                                              store->deleteAllTranscripts();
                                                              return nullptr;
                                                          } catch (...) {
                                                              return std::current_exception();
                                                          }
                                                      }),
                  this,
                  [this, run](std::exception_ptr error) -> QFuture<void> {
                      if (error) return failRebuild(run, error);
                      // Work in flight keeps its status; the rest is set again by the folders' passes.
                      std::vector<std::string> paths;
                      for (const auto& [path, status] : m_statusByPath) paths.push_back(path);
                      for (const auto& path : paths) {
                          const auto it = m_statusByPath.find(path);
                          if (it == m_statusByPath.end()) continue;
                          const auto kind = it->second.kind();
                          if (kind != TranscriptStatus::Kind::queued && kind != TranscriptStatus::Kind::transcribing)
                              setStatus(std::nullopt, path);
                      }
                      return thenOn(inTurn(run->folders.size(),
                                           [this, run](std::size_t index) { return rebuildFolder(run, index); }),
                                    this, [this, run] {
                                        if (auto center = activityCenter())
                                            center->finish(run->jobID, BackgroundActivityState::succeeded,
                                                           tm::rebuildSucceededMessage(run->magnitude), std::nullopt,
                                                           std::nullopt, {}, std::chrono::system_clock::now());
                                        m_isRebuildingIndex = false;
                                        publishCorpusChange(TranscriptCorpusChangeReason::indexRebuild,
                                                            TranscriptCorpusAffectedScope::allDirectories(),
                                                            TranscriptCorpusChangePhase::settled);
                                    });
                  })
        .unwrap();
}

QFuture<void> TranscriptionCoordinator::rebuildFolder(std::shared_ptr<RebuildRun> run, std::size_t index) {
    const std::string folder = run->folders[index];
    const auto count = static_cast<std::int64_t>(run->folders.size());
    if (auto center = activityCenter())
        center->updateProgress(run->jobID,
                               tm::rescanScanningPhase(static_cast<std::int64_t>(index), count,
                                                       std::filesystem::path(folder).filename().string()),
                               static_cast<double>(index) / static_cast<double>(count));
    // A folder turned off meanwhile keeps its phase but is not indexed again.
    if (!m_enabledDirectories.contains(folder)) return QtFuture::makeReadyFuture();
    return thenOn(listFolderItems(folder), this,
                  [this, folder](std::optional<std::vector<FileItem>> items) -> QFuture<void> {
                      // A folder that cannot be listed is skipped; the rebuild goes on.
                      if (!items) return QtFuture::makeReadyFuture();
                      return reconcileFolderStatuses(folder, std::move(*items)).then([](bool) {});
                  })
        .unwrap();
}

QFuture<void> TranscriptionCoordinator::failRebuild(std::shared_ptr<RebuildRun> run, std::exception_ptr error) {
    const TovrinFailure failure = tm::rebuildFailure(error);
    // Unlike the store and setting failures, this one is shown by the job alone.
    failure.report(TovrinErrorArea::index);
    if (auto center = activityCenter())
        center->finish(run->jobID, BackgroundActivityState::failed, failure.presentation.message,
                       failure.presentation.recoverySuggestion, BackgroundActivityFailure::from(failure), {},
                       std::chrono::system_clock::now());
    m_isRebuildingIndex = false;
    publishCorpusChange(TranscriptCorpusChangeReason::indexRebuild, TranscriptCorpusAffectedScope::allDirectories(),
                        TranscriptCorpusChangePhase::settled);
    return QtFuture::makeExceptionalFuture(error);
}

QFuture<void> TranscriptionCoordinator::rescanFolder(const std::string& folder) {
    const std::string path = tm::resolvedPath(folder);
    if (!m_enabledDirectories.contains(path)) return QtFuture::makeReadyFuture();
    // The title names the folder as given, a link by its own name.
    return runRescanJob({path}, tm::singleFolderRescanTitle(folder), tm::rescanMagnitude(1));
}

}  // namespace tovrin
