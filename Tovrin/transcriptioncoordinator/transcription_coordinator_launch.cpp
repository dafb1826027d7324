// The coordinator as the "transcription" worker of the intelligence owner:
// the launch step with its recovery of interrupted work, the lifecycle's
// kick, reconcile and yield, the reload of the enabled folders, and the
// hand-off of all work when the other process takes ownership.
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include "Tovrin/core/failure_reporter.h"
#include "Tovrin/library/monitored_directory_registry.h"

#include <memory>
#include <set>
#include <thread>

namespace tovrin {

namespace {

// Waits off the main thread for a future whose work needs the main thread.
template <typename T>
void awaitOffMain(const QFuture<T>& future, const std::stop_token& stop) {
    while (!future.isFinished()) {
        if (stop.stop_requested()) throw CancellationError();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

std::set<std::string> TranscriptionCoordinator::enabledTranscriptionDirectories(const LibraryStore& library) {
    std::set<std::string> enabled;
    for (const auto& projection : library.capabilityProjections(TranscriptionIntelligenceQueue::kCapabilityID))
        if (projection.enabled) enabled.insert(projection.directory.canonicalPath);
    return enabled;
}

void TranscriptionCoordinator::recoverInterruptedWork(const LibraryStore& library, SystemTime now) {
    const LibraryIntelligenceWorkStore work(library);
    work.markInterruptedIntelligenceWork(std::string(TranscriptionIntelligenceQueue::kCapabilityID), now, kLaunchSource);
    work.requeueDeferredIntelligenceWork({TranscriptionIntelligenceQueue::kCapabilityID},
                                         LibraryIntelligenceWorkStore::kInterruptedFailureCode, now,
                                         kInterruptedRecoverySource);
}

void TranscriptionCoordinator::reportSettingsLoadFailure(const std::exception_ptr& error, bool reload) {
    TovrinFailurePresentation presentation =
        reload ? TovrinFailurePresentation{"Intelligence Library Unavailable",
                                           "Transcription folder settings could not be loaded.",
                                           "Try again or restore access to Tovrin\u2019s Application Support folder."}
               : TovrinFailurePresentation{"Transcript Index Unavailable",
                                           "Transcription settings could not be loaded from the index.",
                                           "Rebuild the derived index from transcript sidecars."};
    const TovrinFailure failure(TovrinErrorCode::indexOpenFailed, TovrinOperationID::indexOpen, std::move(presentation),
                                TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::restore));
    reportFailure(failure, area(failure.code));
    setStoreErrorMessage(failure.errorDescription());
}

QFuture<void> TranscriptionCoordinator::launch() {
    return runInBackground<void>("transcription-launch", [this](std::stop_token stop) {
        try {
            launchFlow(stop);
        } catch (const CancellationError&) {
            // The coordinator went away; the next owner's launch repeats every step.
        }
    });
}

void TranscriptionCoordinator::launchFlow(std::stop_token stop) {
    std::shared_ptr<TranscriptStore> store;
    std::shared_ptr<MonitoredDirectoryRegistry> registry;
    std::shared_ptr<LibraryStore> library;
    // The openers keep their caches on the main thread.
    onMain([&] {
        store = openStore();
        if (store) registry = openMonitoredDirectoryRegistry();
        if (registry) library = openLibraryStore();
    }, stop);
    if (!store || !registry) return;

    std::set<std::string> enabled;
    try {
        if (library) recoverInterruptedWork(*library, std::chrono::system_clock::now());
        registry->migrateLegacyDirectories();
        // The registry exists only over an opened library store.
        if (!library) throw std::runtime_error("the library store is not open");
        enabled = enabledTranscriptionDirectories(*library);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        const auto error = std::current_exception();
        onMain([&] { reportSettingsLoadFailure(error, false); }, stop);
        return;
    }

    onMain([&] { setEnabledDirectories(enabled); }, stop);
    awaitOffMain(onMain([&] { return refreshAutomaticExclusions(store); }, stop), stop);
    onMain([&] {
        if (m_enabledDirectoriesDidChange) m_enabledDirectoriesDidChange();
    }, stop);

    const auto folders = onMain([&] { return m_enabledDirectories; }, stop);
    for (const auto& folder : folders) {
        if (!onMain([&] { return m_enabledDirectories.contains(folder); }, stop)) continue;
        std::vector<FileItem> items;
        try {
            items = m_fileCatalog->listFolder(folder).get().items;
        } catch (...) {
            continue;  // a folder that cannot be listed waits for its next pass
        }
        awaitOffMain(onMain([&] { return reconcileFolderStatuses(folder, std::move(items)); }, stop), stop);
    }

    onMain([&] {
        wakeWorker();
        publishCorpusChange(TranscriptCorpusChangeReason::startupReconciled,
                            TranscriptCorpusAffectedScope::allDirectories(), TranscriptCorpusChangePhase::settled);
    }, stop);
}

void TranscriptionCoordinator::kick() {
    if (m_isQuiescingForOwnershipHandoff) return;
    if (m_workerTask) {
        m_workerWakeRequested = true;
        return;
    }
    if (!m_pendingRequestContexts.empty()) wakeWorker();
}

QFuture<void> TranscriptionCoordinator::reconcileDirectory(const std::string& path) {
    if (!m_enabledDirectories.contains(path)) return QtFuture::makeReadyFuture();
    return thenOn(refreshFolderStatuses(path), this, [this](bool) { kick(); });
}

void TranscriptionCoordinator::yieldAutomaticWork(IntelligenceDeferralReason reason) {
    if (!m_workerTask) return;
    m_automaticYieldReason = reason;
    if (m_activeExecutionTask) m_activeExecutionTask->cancel();
}

QFuture<void> TranscriptionCoordinator::reloadEnabledDirectories() {
    const auto library = openLibraryStore();
    if (!library) return QtFuture::makeReadyFuture();
    return thenOn(runInBackground<std::pair<std::set<std::string>, std::exception_ptr>>(
                      "transcription-reload-folders",
                      [library](std::stop_token) -> std::pair<std::set<std::string>, std::exception_ptr> {
                          try {
                              return {enabledTranscriptionDirectories(*library), nullptr};
                          } catch (...) {
                              return {{}, std::current_exception()};
                          }
                      }),
                  this, [this](const std::pair<std::set<std::string>, std::exception_ptr>& read) {
                      if (read.second) {
                          reportSettingsLoadFailure(read.second, true);
                          return;
                      }
                      setEnabledDirectories(read.first);
                      if (m_enabledDirectoriesDidChange) m_enabledDirectoriesDidChange();
                  });
}

QFuture<void> TranscriptionCoordinator::quiesceForOwnershipHandoff() {
    m_isQuiescingForOwnershipHandoff = true;
    m_statusPassesStopped = true;
    m_automaticYieldReason = IntelligenceDeferralReason::ownershipHandoff;
    // Settles every activity's job not settled yet. Run again before the centre
    // is forgotten: an enqueue that finishes during the hand-off can still add
    // a folder's job, which would otherwise stay running in the centre forever.
    auto deferred = std::make_shared<std::set<Uuid>>();
    const auto deferJobs = [this, deferred] {
        const auto center = activityCenter();
        if (!center) return;
        const auto now = std::chrono::system_clock::now();
        std::vector<Uuid> jobs;
        for (const auto& [folder, activity] : m_directoryActivities) jobs.push_back(activity.id);
        for (const auto& [id, activity] : m_explicitActivities) jobs.push_back(activity.id);
        for (const auto& id : jobs)
            if (deferred->insert(id).second)
                center->finish(id, BackgroundActivityState::deferred, std::string(kHandoffMessage), std::nullopt,
                               std::nullopt, {}, now);
    };
    deferJobs();
    QFuture<void> handedOff = QtFuture::makeReadyFuture();
    if (m_activeClaim) {
        if (const auto queue = openIntelligenceQueue()) {
            handedOff = runInBackground<void>("transcription-handoff", [queue, claim = *m_activeClaim](std::stop_token) {
                try {
                    queue->handOffOwnership(claim);
                } catch (...) {
                    // Left running: the next owner's launch defers and requeues it as interrupted.
                }
            });
        }
    }
    return thenOn(handedOff, this, [this, deferJobs] {
               if (m_workerTask) m_workerTask->cancel();
               if (m_activeExecutionTask) m_activeExecutionTask->cancel();
               // The folder status passes under way end before the quiesce
               // does: the transcript store closes right after it, and a pass
               // reading then would report the closed index. Their enqueues
               // may still add a folder's job, deferred below.
               return thenOn(statusPassesEnded(), this, [this, deferJobs] {
                   deferJobs();
                   m_activityCenter.reset();
                   m_workerTask.reset();
                   m_activeExecutionTask.reset();
               });
           })
        .unwrap();
}

}  // namespace tovrin
