// "Retry All Failed", and the refresh of the automatic exclusions that the
// launch step, every status pass and the retry's continuous enqueue respect.
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include "Tovrin/transcriptioncoordinator/transcription_maintenance.h"
#include "Tovrin/volumes/folder_locator.h"

namespace tovrin {

namespace tm = transcription_maintenance;


// Copies the status table as it stands and walks the copy from its first entry. The future
// finishes once the walk has passed the last entry, including the wait for each requeued file.
QFuture<void> TranscriptionCoordinator::retryAllFailed() {
    // Changes made to the table during the pass do not change what it visits.
    auto snapshot = std::make_shared<const std::vector<std::pair<std::string, TranscriptStatus>>>(
        m_statusByPath.begin(), m_statusByPath.end());
    return retryFailedFrom(std::move(snapshot), 0);
}

// Entries that need no wait are handled in the loop; a requeue leaves it and comes back through a
// continuation at the next index, so one enqueue ends before the next begins. With five entries
// and a requeue at index 2, this call handles 0 to 2 and the continuation starts at 3.
QFuture<void> TranscriptionCoordinator::retryFailedFrom(
    std::shared_ptr<const std::vector<std::pair<std::string, TranscriptStatus>>> snapshot, std::size_t index) {
    for (; index < snapshot->size(); ++index) {
        const auto& [path, status] = (*snapshot)[index];
        // The status comes from the snapshot, but the enabled folders are read live, so a folder
        // turned off during an earlier enqueue counts here.
        const auto visit = retryVisitFor(path, status, m_enabledDirectories);
        // Independent of the action chosen below; erasing a path without an entry does nothing.
        if (visit.forgetsSettledDate()) m_settledMediaMtimeByPath.erase(path);
        switch (visit.action) {
        case RetryVisit::Action::pass:
        case RetryVisit::Action::keepStatus:
            continue;
        case RetryVisit::Action::forgetStatus:
            setStatus(std::nullopt, path);
            continue;
        case RetryVisit::Action::requeue:
            // Replaces the old failure before the enqueue starts, so the enqueue finds the file
            // without it.
            setStatus(TranscriptStatus::none(), path);
            return thenOn(enqueueAutomaticTranscription(path, visit.folder), this,
                          [this, snapshot, index] { return retryFailedFrom(snapshot, index + 1); })
                .unwrap();
        }
    }
    return QtFuture::makeReadyFuture();
}

// Reads the rows in the background, looks up each row's file in turn, and publishes the paths
// found as one set at the end. Without a store the published set stays as it is.
QFuture<void> TranscriptionCoordinator::refreshAutomaticExclusions(std::shared_ptr<TranscriptStore> store) {
    if (!store) return QtFuture::makeReadyFuture();
    using Rows = std::optional<std::vector<TranscriptionAutomationExclusion>>;
    return thenOn(runInBackground<Rows>("transcription-exclusions",
                                        [store](std::stop_token) -> Rows {
                                            try {
                                                return store->exclusions();
                                            } catch (...) {
                                                // Kept apart from an empty list: a failed read
                                                // changes nothing, while zero rows publish an empty
                                                // set.
                                                return std::nullopt;
                                            }
                                        }),
                  this,
                  [this, store](Rows rows) -> QFuture<void> {
                      // Unreadable rows say nothing about the files: the published set stays.
                      if (!rows) return QtFuture::makeReadyFuture();
                      auto found = std::make_shared<std::set<std::string>>();
                      auto exclusions =
                          std::make_shared<const std::vector<TranscriptionAutomationExclusion>>(std::move(*rows));
                      return thenOn(
                          inTurn(exclusions->size(),
                                 [this, store, found, exclusions](std::size_t index) -> QFuture<void> {
                                     const TranscriptionAutomationExclusion& exclusion = (*exclusions)[index];
                                     std::optional<std::string> chosen;
                                     // The bookmark first: it follows a file moved outside the application.
                                     if (exclusion.bookmark && m_resolveBookmark) {
                                         const QByteArray bytes(
                                             reinterpret_cast<const char*>(exclusion.bookmark->data()),
                                             static_cast<qsizetype>(exclusion.bookmark->size()));
                                         // A bookmark that does not resolve, or resolves to
                                         // something other than a local file, leaves the choice to
                                         // the stored path.
                                         if (const auto url = m_resolveBookmark(bytes); url && url->isLocalFile())
                                             chosen = url->toLocalFile().toStdString();
                                     }
                                     if (!chosen && tm::fileExists(exclusion.filePath)) chosen = exclusion.filePath;
                                     // A bookmark's result has not been checked on disk yet. A row
                                     // whose file is not found adds nothing to the set, but the
                                     // row itself stays in the store.
                                     if (!chosen || !tm::fileExists(*chosen)) return QtFuture::makeReadyFuture();
                                     const std::string path = tm::resolvedPath(*chosen);
                                     // Added before the relink, so the published set holds the
                                     // current path even if the write below fails. Two rows that
                                     // lead to one file give one entry.
                                     found->insert(path);
                                     if (path == exclusion.filePath) return QtFuture::makeReadyFuture();
                                     const std::string folder = tm::resolvedFolder(*chosen);
                                     const auto bookmark = makeFolderLocator(*chosen);
                                     // Reached only when the resolved path differs from the stored
                                     // one. The old path is copied into the task, since the row is
                                     // only a reference here.
                                     return runInBackground<void>(
                                         "transcription-exclusion-relink",
                                         [store, path, folder, bookmark, old = exclusion.filePath](std::stop_token) {
                                             try {
                                                 store->moveExclusion(path, folder, bookmark, old);
                                             } catch (...) {
                                                 // The row keeps its old path; the next refresh finds the file again.
                                             }
                                         });
                                 }),
                          this, [this, found] { setAutomaticExclusionPaths(*found); });
                  })
        .unwrap();
}

}  // namespace tovrin
