// The rescan job that walks transcription folders one after the other and
// lets the per-folder reconciliation bring their statuses up to date, with a
// Retry over the same folders; and the index rebuild from sidecars, whose
// job offers a Retry built the same way.
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include "Tovrin/transcriptioncoordinator/transcription_maintenance.h"
#include "Tovrin/transcripts/transcript_sidecar.h"

#include <sys/stat.h>

#include <algorithm>

namespace tovrin {

namespace tm = transcription_maintenance;

namespace {

constexpr const char* kRebuildTitle = "Rebuild Transcript Search";

// Runs f on the coordinator's thread later, unless the coordinator is gone by then.
template <typename F>
void postWhileAlive(const QPointer<TranscriptionCoordinator>& coordinator, F f) {
    if (!coordinator) return;
    QMetaObject::invokeMethod(coordinator.data(), [coordinator, f = std::move(f)]() mutable {
        if (coordinator) f(*coordinator);
    }, Qt::QueuedConnection);
}

}  // namespace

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
    return refreshFolderStatuses(folder, std::move(listed))
        .then(this,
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

QFuture<void> TranscriptionCoordinator::rebuildTranscriptIndex() {
    if (m_isRebuildingIndex) return QtFuture::makeReadyFuture();
    // Rebuilding is what the open failure suggests, so it gets the store a second chance.
    std::shared_ptr<TranscriptStore> store = retryStoreOpening();
    const Uuid jobID = Uuid::random();
    if (auto center = activityCenter()) {
        BackgroundActivityHandlers handlers;
        handlers.retry = [coordinator = QPointer<TranscriptionCoordinator>(this)] {
            if (coordinator) coordinator->retryIndexRebuild();
        };
        center->start(jobID, BackgroundActivityKind::indexing, kRebuildTitle, std::nullopt,
                      std::string("Reading transcript sidecars…"), std::chrono::system_clock::now(), std::move(handlers));
    }
    m_isRebuildingIndex = true;
    publishCorpusChange(TranscriptCorpusChangeReason::indexRebuild, TranscriptCorpusAffectedScope::allDirectories(),
                        TranscriptCorpusChangePhase::rebuilding);
    const std::vector<std::string> folders(m_enabledDirectories.begin(), m_enabledDirectories.end());
    return runInBackground<void>("transcript-index-rebuild", [this, jobID, folders, store](std::stop_token stop) {
        std::int64_t indexed = 0;
        std::exception_ptr error;
        try {
            if (!store) throw std::runtime_error("The transcript index is unavailable.");
            store->deleteAllTranscripts();
            for (const std::string& folder : folders) {
                checkCancellation(stop);
                std::vector<std::filesystem::path> sidecars;
                try {
                    sidecars = tm::listSidecarFiles(folder);
                } catch (const std::filesystem::filesystem_error&) {
                    continue;  // an unavailable folder keeps no rows until it is back
                }
                for (const auto& sidecar : sidecars) {
                    std::string media = sidecar.string();
                    media.resize(media.size() - std::string_view(TranscriptSidecar::kSuffix).size());
                    struct stat info {};
                    if (::stat(media.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
                    const auto loaded = TranscriptSidecar::load(media);
                    const auto sidecarDate = TranscriptSidecar::modificationDate(media);
                    if (!loaded || !sidecarDate) continue;
                    store->indexTranscript(media, folder, loaded.value(), mediaModificationDate(media), *sidecarDate,
                                           loaded.value().effectiveCompletion());
                    ++indexed;
                }
            }
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            error = std::current_exception();
        }
        onMain([&] {
            m_isRebuildingIndex = false;
            auto center = activityCenter();
            if (!error) {
                publishCorpusChange(TranscriptCorpusChangeReason::indexRebuild,
                                    TranscriptCorpusAffectedScope::allDirectories(), TranscriptCorpusChangePhase::settled);
                if (center)
                    center->finish(jobID, BackgroundActivityState::succeeded,
                                   "Indexed " + std::to_string(indexed) + (indexed == 1 ? " transcript." : " transcripts."),
                                   std::nullopt, std::nullopt, {}, std::chrono::system_clock::now());
                return;
            }
            TovrinDiagnosticContext context;
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                context = TovrinDiagnosticContext::fromException(e, TovrinDiagnosticStage::updateIndex);
            }
            const TovrinFailure failure(TovrinErrorCode::indexRebuildFailed, TovrinOperationID::indexMaintenance,
                                        {"Index Rebuild Failed",
                                         "The transcript search index could not be rebuilt from transcript sidecars.",
                                         "Try again after confirming Tovrin\u2019s application data is writable."},
                                        context);
            reportAndShow(failure);
            if (center)
                center->finish(jobID, BackgroundActivityState::failed, failure.presentation.message,
                               failure.presentation.recoverySuggestion, BackgroundActivityFailure::from(failure), {},
                               std::chrono::system_clock::now());
        }, stop);
        if (error) std::rethrow_exception(error);
    });
}

}  // namespace tovrin
