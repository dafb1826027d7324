// What the user asks of saved Moment Watches: the builder sheet (edit,
// duplicate, a stored definition this version cannot read), rename, deletion
// after confirmation, and backups of every watch to one JSON file and back.
// The watches themselves belong to the controller; failures of its store
// are reported under "MomentWatch" and shown with their support code.
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"

#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/backups/backup_envelope.h"
#include "Tovrin/backups/moment_watch_backup.h"
#include "Tovrin/core/failure_reporter.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/user_tag_archive.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <QMetaObject>
#include <QPointer>
#include <QPromise>

#include <system_error>

namespace tovrin {

namespace {

// A main-thread answer of the controller as a future; a controller gone
// before it answers drops the promise, which cancels the future.
template <typename T>
std::shared_ptr<QPromise<T>> startedPromise() {
    // Shared because QPromise can only be moved and the callbacks that carry it must be copyable.
    // Each callback's copy keeps the promise alive until the last one is gone.
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    return promise;
}

// The result must go in before finish, since a finished promise ignores later results. Returning
// void lets the callbacks write this call as their return statement.
void finishWith(const std::shared_ptr<QPromise<bool>>& promise, bool value) {
    promise->addResult(value);
    promise->finish();
}

}  // namespace

void MomentWatchesState::reportMomentWatchStoreFailure(const char* title, const char* message, const char* recovery,
                                                       const std::exception_ptr& error) {
    // One failure object feeds both the report and the window, so the two describe the same event.
    // The exception goes only into the diagnostic context; the visible wording comes from the
    // caller.
    const TovrinFailure failure(TovrinErrorCode::watchStoreFailed, TovrinOperationID::watchStore,
                                {title, message, recovery},
                                TovrinDiagnosticContext::fromException(error, std::nullopt));
    reportFailure(failure, TovrinErrorArea::watch);
    m_desktop.setLastErrorMessage(failure.errorDescription());
}

// ---- Builder

void MomentWatchesState::editMomentWatch(const Uuid& watchID) {
    presentMomentWatchBuilder(watchID, MomentWatchBuilderMode::Kind::edit);
}

void MomentWatchesState::duplicateMomentWatch(const Uuid& watchID) {
    presentMomentWatchBuilder(watchID, MomentWatchBuilderMode::Kind::duplicate);
}

void MomentWatchesState::presentMomentWatchBuilder(const Uuid& watchID, MomentWatchBuilderMode::Kind mode) {
    const MomentWatchLiveState* live = m_services.momentWatches->state(watchID);
    // A watch the controller no longer knows opens nothing, and a sheet already shown stays as it
    // is.
    if (!live) return;
    // Any kind other than duplicate ends up as edit. Unsupported definitions do not pass through
    // here, because they are found by storage id in inspectUnsupportedMomentWatch.
    MomentWatchBuilderMode shown = mode == MomentWatchBuilderMode::Kind::duplicate
                                       ? MomentWatchBuilderMode::duplicate(live->definition)
                                       : MomentWatchBuilderMode::edit(live->definition);
    // The fresh id makes each presentation distinct, even when the same watch is opened twice in a
    // row.
    setMomentWatchBuilderPresentation(MomentWatchBuilderPresentation{Uuid::random(), std::move(shown), std::nullopt});
}

void MomentWatchesState::inspectUnsupportedMomentWatch(const std::string& storageID) {
    // Unsupported definitions are looked up by their storage string in a separate list of records.
    // The first match opens the sheet; without a match nothing changes.
    for (const UnsupportedMomentWatchDefinition& record : m_services.momentWatches->unsupportedRecords()) {
        if (record.storageID != storageID) continue;
        setMomentWatchBuilderPresentation(
            MomentWatchBuilderPresentation{Uuid::random(), MomentWatchBuilderMode::unsupported(record), std::nullopt});
        return;
    }
}

// ---- Rename

void MomentWatchesState::beginMomentWatchRename(const Uuid& watchID) {
    const MomentWatchLiveState* live = m_services.momentWatches->state(watchID);
    if (!live) return;
    // The id and the draft are set before the presented flag, so whoever reacts to the flag
    // already finds the current name in the field.
    setRenamingMomentWatchID(watchID);
    setMomentWatchRenameDraft(live->definition.name());
    setMomentWatchRenamePresented(true);
}

QFuture<void> MomentWatchesState::commitMomentWatchRename() {
    // The id and the name below are copied out, because both properties are cleared before the
    // controller is called.
    const std::optional<Uuid> id = m_renamingMomentWatchID.get();
    if (!id) return QtFuture::makeReadyFuture();
    const std::string name = m_momentWatchRenameDraft.get();
    // Cleared before the store answers: a failure leaves only its message.
    setRenamingMomentWatchID(std::nullopt);
    setMomentWatchRenameDraft({});
    auto promise = startedPromise<void>();
    // The controller may answer after this state is destroyed. The QPointer is null by then, so
    // the callback can tell and leave the state alone.
    QPointer<MomentWatchesState> self(this);
    // The draft goes to the controller exactly as typed; this method neither trims it nor checks
    // it for being empty.
    m_services.momentWatches->rename(*id, name, [self, promise](std::exception_ptr error) {
        if (self && error)
            self->reportMomentWatchStoreFailure("Moment Watch Not Renamed", "The Moment Watch name could not be saved.",
                                                "Review the name and try again.", error);
        // Finished on success, on failure and when the state is gone. The future therefore says
        // only that the controller answered; a failure is visible through the reported message
        // alone.
        promise->finish();
    });
    return promise->future();
}

// ---- Deletion

void MomentWatchesState::requestMomentWatchDeletion(const Uuid& watchID) {
    // Only a watch that exists right now can become pending, so no confirmation is asked for an
    // unknown id.
    if (m_services.momentWatches->state(watchID)) setPendingMomentWatchDeletionID(watchID);
}

QFuture<void> MomentWatchesState::confirmMomentWatchDeletion() {
    const std::optional<Uuid> id = m_pendingMomentWatchDeletionID.get();
    if (!id) return QtFuture::makeReadyFuture();
    // Cleared before the deletion starts, so a second confirm finds no pending id and returns a
    // ready future.
    setPendingMomentWatchDeletionID(std::nullopt);
    // The success flag is dropped: a failed deletion completes this future normally, and the user
    // learns of it from the message set in deleteMomentWatch.
    return deleteMomentWatch(*id).then([](bool) {});
}

QFuture<bool> MomentWatchesState::deleteMomentWatch(const Uuid& watchID) {
    auto promise = startedPromise<bool>();
    QPointer<MomentWatchesState> self(this);
    m_services.momentWatches->delete_(watchID, [self, watchID, promise](std::exception_ptr error) {
        // With the state gone there is nothing to tidy up, and the answer is false whatever the
        // controller reported.
        if (!self) return finishWith(promise, false);
        if (error) {
            self->reportMomentWatchStoreFailure("Moment Watch Not Deleted",
                                                "The Moment Watch definition could not be deleted.",
                                                "Try the action again.", error);
            return finishWith(promise, false);
        }
        // The map is copied, changed and set back so the change goes through the property's
        // setter. Erasing an id that is not in it does nothing.
        auto collapsed = self->m_collapsedMomentSourceIDsByWatch.get();
        collapsed.erase(watchID);
        self->setCollapsedMomentSourceIDsByWatch(std::move(collapsed));
        // The view moves away only when it shows the deleted watch; any other destination stays.
        // This happens before the promise finishes, so a caller waiting for true sees the state
        // already tidied.
        if (const Uuid* shown = self->m_locations.libraryDestination().momentWatchID(); shown && *shown == watchID)
            self->showCurrentFolderDestination();
        finishWith(promise, true);
    });
    return promise->future();
}

void MomentWatchesState::requestUnsupportedMomentWatchDeletion(const std::string& storageID) {
    for (const UnsupportedMomentWatchDefinition& record : m_services.momentWatches->unsupportedRecords()) {
        // The id becomes pending only while a record with it is still listed; an unknown id
        // changes nothing.
        if (record.storageID == storageID) {
            setPendingUnsupportedMomentWatchDeletionID(storageID);
            return;
        }
    }
}

void MomentWatchesState::cancelUnsupportedMomentWatchDeletion() {
    setPendingUnsupportedMomentWatchDeletionID(std::nullopt);
}

QFuture<void> MomentWatchesState::confirmUnsupportedMomentWatchDeletion() {
    const std::optional<std::string> storageID = m_pendingUnsupportedMomentWatchDeletionID.get();
    if (!storageID) return QtFuture::makeReadyFuture();
    setPendingUnsupportedMomentWatchDeletionID(std::nullopt);
    auto promise = startedPromise<void>();
    QPointer<MomentWatchesState> self(this);
    // The callback holds its own copy of the storage id, because the local optional is gone once
    // this method returns.
    m_services.momentWatches->deleteUnsupported(
        *storageID, [self, storageID = *storageID, promise](std::exception_ptr error) {
            if (self && error) {
                self->reportMomentWatchStoreFailure("Moment Watch Not Deleted",
                                                    "The unsupported Moment Watch definition could not be deleted.",
                                                    "Try the action again.", error);
            } else if (self) {
                // Only the sheet that inspects this record closes.
                const auto& sheet = self->m_momentWatchBuilderPresentation.get();
                // Null when no sheet is open or when its mode carries no unsupported record, so an
                // ordinary edit sheet is left open.
                const UnsupportedMomentWatchDefinition* record = sheet ? sheet->mode.unsupportedRecord() : nullptr;
                if (record && record->storageID == storageID) self->setMomentWatchBuilderPresentation(std::nullopt);
            }
            promise->finish();
        });
    return promise->future();
}

// ---- Backups

void MomentWatchesState::exportMomentWatchBackup() {
    // Without an installed chooser the request ends here, with no message.
    if (!m_backupFileChooser) return;
    QPointer<MomentWatchesState> self(this);
    m_backupFileChooser->chooseSaveLocation(kMomentWatchBackupFileName, [self](std::optional<URL> file) {
        // The returned future is not kept. The outcome reaches the user through the backup
        // message, which saveMomentWatchBackup sets itself.
        if (self && file) self->saveMomentWatchBackup(*file);
    });
}

void MomentWatchesState::restoreMomentWatchBackup() {
    if (!m_backupFileChooser) return;
    QPointer<MomentWatchesState> self(this);
    m_backupFileChooser->chooseFileToOpen([self](std::optional<URL> file) {
        if (self && file) self->restoreMomentWatchBackup(*file);
    });
}

QFuture<void> MomentWatchesState::saveMomentWatchBackup(const URL& file) {
    std::string data;
    try {
        // Taken before any work is launched, so the file holds the watches as they were at this
        // call, and edits made during the write are not in it. A throw here ends the save before a
        // file is touched.
        data = m_services.momentWatches->backupData();
    } catch (...) {
        setMomentWatchBackupMessage(std::string(kMomentWatchBackupSaveFailedMessage));
        return QtFuture::makeReadyFuture();
    }
    // The count of what is written: the data holds only the watches with a
    // loaded state, which a count of orderedIDs could overstate.
    const auto encoded = decodeMomentWatchBackup(data);
    // Counted before the data is moved into the write task, after which the local string can no
    // longer be relied on. Data without a payload counts as 0.
    const std::size_t written = encoded.payload ? encoded.payload->size() : 0;
    QFuture<void> write = launchFuture<void>(
        m_momentWatchWork, "appstate.moment-watch-backup-write",
        [file, data = std::move(data)](std::stop_token) {
            // Thrown so that the error travels with the future to the continuation below, which
            // turns it into the save failure message.
            if (const std::error_code error = writeFileAtomically(file, data)) throw std::system_error(error);
        },
        this);
    return continueOn(this, write, [this, file, written](QFuture<void> done) {
        try {
            // The write is already over when this runs, so the call does not wait; it is there to
            // rethrow an exception stored by the task.
            done.waitForFinished();
        } catch (...) {
            setMomentWatchBackupMessage(std::string(kMomentWatchBackupSaveFailedMessage));
            return;
        }
        const std::string name = file.filename().string();
        // Only a count of exactly 1 takes the singular. Three watches read as "Saved 3 Moment
        // Watches to" and the file name, and 0 uses the plural too.
        setMomentWatchBackupMessage(written == 1 ? "Saved 1 Moment Watch to \u201C" + name + "\u201D."
                                                 : "Saved " + std::to_string(written) + " Moment Watches to \u201C" +
                                                       name + "\u201D.");
    });
}

// Restoring runs in steps: read the file, collect the known tag names, hand both to the
// controller, show its summary. The lambdas are defined in reverse because each captures the one
// that follows it. They share one promise, which finishes without an error even when the restore
// fails.
QFuture<void> MomentWatchesState::restoreMomentWatchBackup(const URL& file) {
    auto promise = startedPromise<void>();
    QPointer<MomentWatchesState> self(this);
    // Every way out sets the message once and finishes.
    const auto fail = [self, promise](const std::exception_ptr& error) {
        if (self) {
            std::string message = kMomentWatchRestoreIncompleteMessage;
            if (error) {
                try {
                    // Rethrowing is the way to learn the type behind an exception_ptr. A backup
                    // read error brings its own text; anything else, such as a file that cannot be
                    // opened, keeps the general message, as does a null pointer.
                    std::rethrow_exception(error);
                } catch (const MomentWatchBackupReadError& backupError) {
                    message = backupError.error().message();
                } catch (...) {
                }
            }
            self->setMomentWatchBackupMessage(std::move(message));
        }
        promise->finish();
    };
    const auto restore = [self, promise, fail](std::string bytes, std::set<std::string> keys) {
        // With the state gone the controller is not reached through it; the promise is just
        // finished so that nobody waits forever.
        if (!self) return promise->finish();
        self->m_services.momentWatches->restoreBackup(
            std::move(bytes), std::move(keys),
            [self, promise, fail](std::optional<MomentWatchRestorePlan> plan, std::exception_ptr error) {
                // An answer with neither plan nor error also counts as a failure. The null error
                // then gives the general message.
                if (error || !plan) return fail(error);
                if (self)
                    self->setMomentWatchBackupMessage(MomentWatchBackup::restoreSummary(
                        plan->definitions.size(), plan->alreadyPresentCount, plan->missingTagNames));
                promise->finish();
            });
    };
    // The tag names the restored rules may use; none when the tags cannot be read.
    const auto withTagKeys = [self, restore](std::string bytes) {
        // Even without the state this goes through restore, which finishes the promise, so no
        // branch here has to do it.
        if (!self) return restore(std::move(bytes), {});
        // The second call is made only if the first yields nothing. When both come up empty the
        // restore goes ahead without tag names.
        if (!self->m_services.userTags->makeStore() && !self->m_services.userTags->store())
            return restore(std::move(bytes), {});
        // The bytes have to pass through two nested callbacks. Sharing them avoids copying the
        // whole backup each time, and lets the last step move them out although the lambdas' own
        // captures are const.
        auto shared = std::make_shared<std::string>(std::move(bytes));
        self->m_services.userTags->resolvedStore(
            [self, restore, shared](std::shared_ptr<UserTagStore> store, std::exception_ptr error) {
                // A tag store that fails to open does not stop the restore; the watches are
                // restored with an empty set of names.
                if (!self || error || !store) return restore(std::move(*shared), {});
                // The archive is read on the work launcher, and the task holds the store by shared
                // pointer so it lives until the read ends.
                QFuture<std::set<std::string>> read = launchFuture<std::set<std::string>>(
                    self->m_momentWatchWork, "appstate.moment-watch-restore-tags",
                    [store](std::stop_token) {
                        const UserTagArchive archive = store->archive();
                        std::set<std::string> keys;
                        for (const auto& entry :
                             UserTagArchive::tagIDsByNameKey({}, archive.tags, archive.aliases, archive.redirects))
                            keys.insert(entry.first);
                        return keys;
                    },
                    self);
                continueOn(self, read, [restore, shared](QFuture<std::set<std::string>> done) {
                    std::set<std::string> keys;
                    try {
                        // A read without a result and a read that throws both leave the set empty,
                        // so the restore below runs in either case.
                        keys = firstResult(done).value_or(std::set<std::string>{});
                    } catch (...) {
                    }
                    restore(std::move(*shared), std::move(keys));
                });
            });
    };
    QFuture<std::string> read = launchFuture<std::string>(
        m_momentWatchWork, "appstate.moment-watch-restore-read",
        [file](std::stop_token) {
            std::string bytes;
            // The error code is thrown to reach the continuation, where it ends in fail and the
            // general restore message.
            if (const std::error_code error = readFile(file, bytes)) throw std::system_error(error);
            return bytes;
        },
        this);
    continueOn(this, read, [withTagKeys, fail](QFuture<std::string> done) {
        std::optional<std::string> bytes;
        try {
            bytes = firstResult(done);
        } catch (...) {
            // current_exception has to be called inside the handler, since outside it there is no
            // exception to capture.
            return fail(std::current_exception());
        }
        // A read that finished without a result and without an exception is a failure too, and it
        // has no error to pass on.
        if (!bytes) return fail(nullptr);
        withTagKeys(std::move(*bytes));
    });
    return promise->future();
}

}  // namespace tovrin
