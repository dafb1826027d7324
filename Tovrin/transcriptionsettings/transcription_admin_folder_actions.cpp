/*
 * Carries out what the Intelligence settings do to one folder: switching capabilities on, counting
 * and deleting its transcripts, forgetting its library data, reconnecting it and taking it off the
 * list. The methods hand the work to the services and chain the next step onto the returned
 * future, so the model's fields change in continuations. Apart from the deletion inventory, a
 * successful action ends in refresh(), which reloads the figures. The app state can go away while
 * work is running, so later steps fetch the pointer again and check it. Busy flags keep a second
 * deletion or forget from starting.
 */
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_navigation.h"
#include "Tovrin/transcriptionsettings/transcription_admin_model.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/files/filesystem_resource_identity_evidence.h"
#include "Tovrin/jobs/job_completion_notifier.h"
#include "Tovrin/library/library_store.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcriptionsettings/transcription_admin_errors.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"

#include <QFileInfo>
#include <QPromise>
#include <QString>

namespace tovrin {

namespace transcriptionadmin::detail {

// Rethrows the pointer to learn its type. A null pointer throws nothing and, like an exception of
// an unrelated type, falls through to the generic sentence at the end.
std::string errorDescription(std::exception_ptr failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const TranscriptDeletionError& error) {
        // Tried before std::exception so that this type is described by its own description() and
        // not by what().
        return error.description();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
    }
    return "An unknown error occurred.";
}

}  // namespace transcriptionadmin::detail

namespace {

// The already finished future that guards return, so callers can chain on an action that did
// nothing just as on one that ran.
QFuture<void> done() { return QtFuture::makeReadyFuture(); }

// The path with its links resolved; as given when it does not resolve.
std::string resolvedPath(const std::string& path) {
    const QString canonical = QFileInfo(QString::fromStdString(path)).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical.toStdString();
}

// Turns a future with a value into a plain step of a chain. The finished future is never read, so
// neither its value nor its exception reaches the next step.
template <typename T>
QFuture<void> ignoringResult(QObject* context, const QFuture<T>& future) {
    return continueOn(context, future, [](QFuture<T>) {});
}

}  // namespace

void TranscriptionAdminModel::requestNotificationPermission() {
    // The notifier checks that notifications are on and a poster exists, and
    // writes the flag before it asks, so the system is asked at most once.
    if (AppStateAreas* state = m_appState.data()) state->services().jobNotifications().requestAuthorizationIfNeeded();
}

QFuture<void> TranscriptionAdminModel::setTranscriptionEnabled(const std::string& path, bool enabled) {
    AppStateAreas* state = m_appState.data();
    if (!state) return done();
    if (enabled) requestNotificationPermission();
    const QFuture<bool> saved = state->services().transcription().setTranscriptionEnabled(path, enabled, std::nullopt, true, false);
    // The saved flag is not looked at: the refresh runs whether the switch was stored or not, so
    // the panel shows what the stores hold.
    return continueOn(this, saved, [this](QFuture<bool>) { return refresh(); });
}

// Runs the chosen switches one after the other, transcription first, then refreshes once. With
// only visualSearch set, the chain starts from a finished step; with neither set, only the refresh
// happens.
QFuture<void> TranscriptionAdminModel::enableIntelligence(const std::filesystem::path& folder, bool transcription,
                                                          bool visualSearch) {
    AppStateAreas* state = m_appState.data();
    if (!state) return done();
    QFuture<void> step = done();
    if (transcription) {
        requestNotificationPermission();
        // Calls the coordinator directly: this class's setTranscriptionEnabled would add a refresh
        // of its own before visual search is switched.
        step = ignoringResult(this, state->services().transcription().setTranscriptionEnabled(folder.string(), true, std::nullopt,
                                                                                   true, false));
    }
    if (visualSearch)
        step = continueOn(this, step, [this, folder](QFuture<void>) -> QFuture<void> {
            // Fetched anew because the transcription step may have taken long enough for the state
            // to be gone.
            AppStateAreas* state = m_appState.data();
            if (!state) return done();
            return ignoringResult(this, state->search().setVisualSearchEnabled(folder, true, false));
        });
    return continueOn(this, step, [this](QFuture<void>) { return refresh(); });
}

// Answers the inventory, or nullopt when there is no state, when an inventory or a deletion is
// already running, or when the read fails. Only the failed read leaves a message in
// m_deletionErrorMessage; a refused call leaves the fields untouched.
QFuture<std::optional<TranscriptDeletionInventory>> TranscriptionAdminModel::prepareTranscriptDeletion(
    const std::string& path) {
    using Answer = std::optional<TranscriptDeletionInventory>;
    AppStateAreas* state = m_appState.data();
    if (!state || m_isPreparingDeletion.get() || m_isDeletingTranscripts.get())
        return QtFuture::makeReadyFuture<Answer>(std::nullopt);
    m_isPreparingDeletion.set(true);
    m_deletionErrorMessage.set(std::nullopt);
    auto promise = std::make_shared<QPromise<Answer>>();
    promise->start();
    QFuture<Answer> answer = promise->future();
    whenFinished<TranscriptDeletionInventory>(
        state->services().transcription().deletionInventory(path), this, [this, promise](QFuture<TranscriptDeletionInventory> taken) {
            Answer inventory;
            try {
                inventory = firstResult(taken);
                // A read that ended without a value is turned into an exception, so cancellation
                // and failure share the handler below.
                if (!inventory) throw std::runtime_error("The transcript inventory was cancelled.");
            } catch (...) {
                inventory.reset();
                m_deletionErrorMessage.set(transcriptionadmin::detail::errorDescription(std::current_exception()));
            }
            // Cleared before the promise finishes, so code waiting on the answer finds the model
            // ready for another inventory.
            m_isPreparingDeletion.set(false);
            promise->addResult(std::move(inventory));
            promise->finish();
        });
    return answer;
}

// Deletes, records the outcome, refreshes, and repeats a transcript search that is on screen. The
// busy flag is held through all of it, and a second call meanwhile returns at once.
QFuture<void> TranscriptionAdminModel::deleteTranscripts(const std::string& path) {
    AppStateAreas* state = m_appState.data();
    // A running inventory does not block a deletion.
    if (!state || m_isDeletingTranscripts.get()) return done();
    m_isDeletingTranscripts.set(true);
    m_deletionErrorMessage.set(std::nullopt);
    const auto deleted = state->services().transcription().turnOffAndDeleteTranscripts(path);
    return continueOn(this, deleted, [this](QFuture<TranscriptDirectoryDeletionResult> ended) -> QFuture<void> {
        std::optional<TranscriptDirectoryDeletionResult> result;
        try {
            result = firstResult(ended);
        } catch (...) {
        }
        // Without a result, the last deletion result and the incomplete paths stay as they were;
        // the refresh below still runs.
        if (result) {
            // A deletion that met nothing clears the last result: 0 sidecars, 0 index rows and no
            // failures give nullopt, while 0 sidecars and 2 index rows are kept for display.
            const bool foundSomething =
                !result->failures.empty() || result->discoveredSidecars > 0 || result->discoveredIndexRows > 0;
            m_lastDeletionResult.set(foundSomething ? result : std::nullopt);
            // Paths in this set are refused by removeFromList. A later deletion of the same
            // directory without failures takes the path out again.
            if (!result->failures.empty())
                m_incompleteDeletionPaths.insert(result->directoryPath);
            else
                m_incompleteDeletionPaths.erase(result->directoryPath);
        }
        return continueOn(this, refresh(), [this](QFuture<void>) {
            if (AppStateAreas* state = m_appState.data()) {
                const std::string& text = state->search().searchText();
                // Search results may still list transcripts that were just deleted, so the query
                // runs again. A query of blanks only, or another search scope, is left alone.
                if (state->search().searchScope() == SearchScope::transcripts &&
                    !QString::fromStdString(text).trimmed().isEmpty())
                    state->services().transcriptSearch().search(
                        text, resolvedPath(state->locationsDestination().currentFolder().string()), true);
            }
            // Released last, so a new deletion cannot begin before the figures have been read
            // again.
            m_isDeletingTranscripts.set(false);
        });
    });
}

// Forgets the data of one directory at a time: while m_forgettingDirectoryID holds an ID, further
// calls return without effect, also for other directories.
QFuture<void> TranscriptionAdminModel::forgetLibraryData(const std::string& directoryID) {
    AppStateAreas* state = m_appState.data();
    if (!state || m_forgettingDirectoryID.get()) return done();
    m_forgettingDirectoryID.set(directoryID);
    m_deletionErrorMessage.set(std::nullopt);
    return continueOn(this, state->intelligence().forgetLibraryData(directoryID),
                      [this](QFuture<bool> ended) -> QFuture<void> {
                          bool forgotten = false;
                          try {
                              // A future that ended without a value counts as not forgotten, the
                              // same as false or an exception.
                              forgotten = firstResult(ended).value_or(false);
                          } catch (...) {
                          }
                          if (forgotten)
                              return continueOn(this, refresh(),
                                                [this](QFuture<void>) { m_forgettingDirectoryID.set(std::nullopt); });
                          AppStateAreas* state = m_appState.data();
                          // The forget call answers only true or false, so the reason is taken
                          // from the desktop's last error message, with a fixed sentence when
                          // there is none.
                          std::optional<std::string> reason = state ? state->desktop().lastErrorMessage() : std::nullopt;
                          m_deletionErrorMessage.set(reason.value_or(kForgetFailedMessage));
                          m_forgettingDirectoryID.set(std::nullopt);
                          return done();
                      });
}

QFuture<void> TranscriptionAdminModel::reauthorizeIntelligenceFolder(const std::string& savedPath,
                                                                     const std::filesystem::path& chosenFolder) {
    AppStateAreas* state = m_appState.data();
    if (!state) return done();
    // Checked before anything is changed: a folder for which no identity evidence can be obtained
    // is refused with a message, and the saved path is not touched.
    if (!FilesystemResourceIdentityEvidence::forURL(chosenFolder, *m_environment.volumes)) {
        m_reauthorizationErrorMessage.set(std::string(kNoVolumeIdentityMessage));
        return done();
    }
    const auto reconnected = state->locationsNavigation().reconnectMonitoredDirectory(savedPath, chosenFolder);
    return continueOn(this, reconnected, [this](QFuture<bool> ended) -> QFuture<void> {
        bool ok = false;
        try {
            ok = firstResult(ended).value_or(false);
        } catch (...) {
        }
        if (ok) {
            // Success removes the message of an earlier attempt. Failure replaces it and skips the
            // refresh.
            m_reauthorizationErrorMessage.set(std::nullopt);
            return refresh();
        }
        AppStateAreas* state = m_appState.data();
        std::optional<std::string> reason = state ? state->desktop().lastErrorMessage() : std::nullopt;
        m_reauthorizationErrorMessage.set(reason.value_or(kReconnectFailedMessage));
        return done();
    });
}

// Works in a fixed order: drop the transcription capability, drop the visual search capability in
// the library, reload the search state's enabled directories, then refresh. Refreshing earlier
// would read the figures before the removals were done.
QFuture<void> TranscriptionAdminModel::removeFromList(const std::string& path) {
    AppStateAreas* state = m_appState.data();
    if (!state) return done();
    // A folder whose transcript deletion is incomplete stays listed so the deletion can be retried.
    if (m_incompleteDeletionPaths.contains(resolvedPath(path))) return done();
    const QFuture<void> forgotten = state->services().transcription().forgetTranscriptionCapability(path);
    return continueOn(this, forgotten, [this, path](QFuture<void>) -> QFuture<void> {
        AppStateAreas* state = m_appState.data();
        if (!state) return done();
        QFuture<void> removed = done();
        // Without a library the chain goes on from a finished step. The job captures the shared
        // pointer, so the store outlives the removal even if the state lets go of it.
        if (std::shared_ptr<LibraryStore> library = state->services().libraryStore())
            removed = launchFuture<void>(
                m_reads, "transcription-admin.remove-capability",
                [library, path](std::stop_token) {
                    try {
                        library->removeCapability(LibraryStore::kVisualSearchCapability, path);
                    } catch (...) {
                        // The refresh shows what the library kept.
                    }
                },
                this);
        return continueOn(this, removed, [this](QFuture<void>) -> QFuture<void> {
            AppStateAreas* state = m_appState.data();
            if (!state) return done();
            return continueOn(this, state->search().reloadVisualSearchEnabledDirectories(),
                              [this](QFuture<void>) { return refresh(); });
        });
    });
}

}  // namespace tovrin
