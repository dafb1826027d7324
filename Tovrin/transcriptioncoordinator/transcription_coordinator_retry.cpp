// "Retry All Failed", and the loading of the automatic exclusions that the
// launch step and the retry's continuous enqueue respect.
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include "Tovrin/files/standardized_path.h"

#include <sys/stat.h>

namespace tovrin {

QFuture<void> TranscriptionCoordinator::retryAllFailed() {
    // Changes made to the table during the pass do not change what it visits.
    auto snapshot = std::make_shared<const std::vector<std::pair<std::string, TranscriptStatus>>>(
        m_statusByPath.begin(), m_statusByPath.end());
    return retryFailedFrom(std::move(snapshot), 0);
}

QFuture<void> TranscriptionCoordinator::retryFailedFrom(
    std::shared_ptr<const std::vector<std::pair<std::string, TranscriptStatus>>> snapshot, std::size_t index) {
    for (; index < snapshot->size(); ++index) {
        const auto& [path, status] = (*snapshot)[index];
        const auto visit = retryVisitFor(path, status, m_enabledDirectories);
        if (visit.forgetsSettledDate()) m_settledMediaMtimeByPath.erase(path);
        switch (visit.action) {
        case RetryVisit::Action::pass:
        case RetryVisit::Action::keepStatus:
            continue;
        case RetryVisit::Action::forgetStatus:
            setStatus(std::nullopt, path);
            continue;
        case RetryVisit::Action::requeue:
            setStatus(TranscriptStatus::none(), path);
            return enqueueForContinuousTranscription(path, visit.folder)
                .then(this, [this, snapshot, index] { return retryFailedFrom(snapshot, index + 1); })
                .unwrap();
        }
    }
    return QtFuture::makeReadyFuture();
}

QFuture<void> TranscriptionCoordinator::loadAutomaticExclusions(std::shared_ptr<TranscriptStore> store) {
    if (!store) return QtFuture::makeReadyFuture();
    const auto resolve = m_resolveBookmark;
    return runInBackground<std::set<std::string>>(
               "transcription-exclusions",
               [store, resolve](std::stop_token) {
                   std::set<std::string> kept;
                   std::vector<TranscriptionAutomationExclusion> exclusions;
                   try {
                       exclusions = store->exclusions();
                   } catch (...) {
                       return kept;  // unreadable exclusions exclude nothing
                   }
                   for (const auto& exclusion : exclusions) {
                       struct stat info {};
                       if (::lstat(exclusion.filePath.c_str(), &info) == 0) {
                           kept.insert(exclusion.filePath);
                           continue;
                       }
                       if (!exclusion.bookmark || !resolve) continue;
                       const QByteArray bytes(reinterpret_cast<const char*>(exclusion.bookmark->data()),
                                              static_cast<qsizetype>(exclusion.bookmark->size()));
                       const auto moved = resolve(bytes);
                       if (!moved || !moved->isLocalFile()) continue;
                       const auto newPath = moved->toLocalFile().toStdString();
                       if (::lstat(newPath.c_str(), &info) != 0) continue;
                       try {
                           store->moveExclusion(newPath, parentDirectoryPath(newPath), exclusion.bookmark,
                                                exclusion.filePath);
                       } catch (...) {
                           continue;
                       }
                       kept.insert(newPath);
                   }
                   return kept;
               })
        .then(this, [this](std::set<std::string> kept) { setAutomaticExclusionPaths(std::move(kept)); });
}

}  // namespace tovrin
