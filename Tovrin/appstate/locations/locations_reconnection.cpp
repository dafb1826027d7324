// Pointing a moved monitored folder's record to where the folder is now,
// once its identity shows it is the same folder; then the wake-ups.
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/desktop/desktop_state.h"

#include "Tovrin/core/future_continuation.h"
#include "Tovrin/files/filesystem_resource_identity_evidence.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/library/library_store.h"
#include "Tovrin/volumes/folder_locator.h"
#include "TovrinIntelligenceCore/foundation/log_sink.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QPointer>
#include <QPromise>

#include <chrono>

namespace tovrin {

namespace {

// What the library write answers, the message chosen on the main thread.
enum class ReconnectionOutcome { moved = 1, mismatch, failed };

}  // namespace

// Gathers the chosen folder's identity here, has the library compare and move the record on the
// library work, then returns to this object's thread to report or to start the wake-ups. The
// future answers true once the record has moved and false otherwise; without a library store it is
// false with no message set.
QFuture<bool> LocationsState::reconnectMonitoredDirectory(const std::string& savedCanonicalPath,
                                                          const URL& chosenFolder) {
    if (!m_services.libraryStore) return QtFuture::makeReadyFuture(false);
    // Links are resolved first, so the evidence, the locator and the moved record all name the
    // same real folder.
    const std::string newPath = resolvedPath(standardizedPath(chosenFolder.string()));
    std::optional<FilesystemResourceIdentityEvidence> evidence =
        FilesystemResourceIdentityEvidence::forURL(newPath, *volumeFacts());
    if (!evidence) {
        m_desktop.setLastErrorMessage(std::string(kReconnectionEvidenceMissing));
        return QtFuture::makeReadyFuture(false);
    }
    auto write = launchFuture<ReconnectionOutcome>(
        *m_services.libraryWork, "appstate.reconnect-folder",
        [store = m_services.libraryStore, savedCanonicalPath, newPath, evidence = *evidence](std::stop_token) {
            try {
                // Called for what they reject, as the returned values are unused: a
                // LibraryStoreError from either ends the work before relocateMonitoredDirectory is
                // reached.
                LibraryStore::canonicalDirectoryURL(savedCanonicalPath);
                LibraryStore::canonicalDirectoryURL(newPath);
                const bool checked = store->relocateMonitoredDirectory(
                    savedCanonicalPath, evidence, newPath, makeFolderLocator(newPath),
                    std::chrono::system_clock::now());
                // Kept by design: a record made before its volume was known accepts any folder.
                if (!checked)
                    Logger(kAppLogSubsystem, "Index")
                        .write(LogLevel::notice, "Reconnected " + savedCanonicalPath + " to " + newPath +
                                                     " without a saved volume identifier to check");
                return ReconnectionOutcome::moved;
            } catch (const LibraryStoreError& error) {
                return error.kind() == LibraryStoreError::Kind::unverifiedDirectoryIdentity
                           ? ReconnectionOutcome::mismatch
                           : ReconnectionOutcome::failed;
            }
        },
        this);
    const QPointer<LocationsState> self(this);
    // QPromise can be moved but not copied, and several continuations have to reach it, so they
    // share one.
    auto result = std::make_shared<QPromise<bool>>();
    result->start();
    continueOn(this, write, [self, result](QFuture<ReconnectionOutcome> written) {
        const auto finish = [result](bool value) {
            result->addResult(value);
            result->finish();
        };
        if (!self) return finish(false);
        // Failure is the starting value, so an exception swallowed below and a future without a
        // result both end as failed.
        ReconnectionOutcome outcome = ReconnectionOutcome::failed;
        try {
            outcome = firstResult(written).value_or(ReconnectionOutcome::failed);
        } catch (...) {
        }
        if (outcome != ReconnectionOutcome::moved) {
            self->m_desktop.setLastErrorMessage(
                std::string(outcome == ReconnectionOutcome::mismatch ? kReconnectionMismatch : kReconnectionFailure));
            return finish(false);
        }
        // The wake-up is chained to the reload's end, so the two do not overlap.
        continueOn(self.data(), self->m_links.reloadVisualSearchEnabledDirectories(), [self, finish](QFuture<void>) {
            // The record has moved by now, so the answer is true even if this object is gone.
            // Neither follow-up's future is examined, and a failure in one does not turn the
            // answer to false.
            if (!self) return finish(true);
            continueOn(self.data(), self->m_links.wakeFolderIntelligence(), [finish](QFuture<void>) { finish(true); });
        });
    });
    return result->future();
}

}  // namespace tovrin
