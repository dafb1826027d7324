/*
 * Runs tag operations against a UserTagStore on launcher tasks and hands the results back through
 * postWhileAlive to the controller, where the observable state, history and messages are updated.
 * resolvedStore supplies the store, opening it on first need. Edits go through requestChange or
 * performChange, then runOn, recordChange and endChange; m_isBusy admits one edit or history step
 * at a time, and changeFinished marks its end. Reads such as the folder index, backup export and
 * availability check do not take the busy flag. The availability check is replaceable instead: a
 * generation number decides whose results still count.
 */
#include "Tovrin/tags/tag_controller/user_tag_controller.h"

#include "Tovrin/tags/tag_controller/user_tag_editor.h"

#include "Tovrin/backups/backup_envelope.h"
#include "Tovrin/core/thread_call.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <system_error>

namespace tovrin {
// The store may be null here: resolvedStore then makes one with makeStore when an operation first
// needs it. With neither a store nor a factory, such operations end with an error.
UserTagController::UserTagController(TaskLauncher& launcher, std::shared_ptr<UserTagStore> store,
                                     StoreFactory makeStore, QObject* parent)
    : ObservableObject(parent), m_launcher(launcher), m_makeStore(std::move(makeStore)) {
    m_store.set(std::move(store));
}

// Only the availability check is cancelled here. The other tasks hold the store through their own
// shared_ptr and reach the controller through a QPointer, so they do not depend on its members
// while they run.
UserTagController::~UserTagController() { m_verificationTask.cancel(); }

// Calls done at once, inside this call, when a store is held or there is no factory; otherwise
// done waits for the opening task. Callers must therefore have their state in order before
// calling. On failure done gets a null store and the exception.
void UserTagController::resolvedStore(StoreResult done) {
    if (const auto& held = m_store.get()) {
        done(held, nullptr);
        return;
    }
    if (!m_makeStore) {
        done(nullptr, std::make_exception_ptr(UserTagError(UserTagError::Kind::invalidSource, "no tag store")));
        return;
    }
    // Two openings at once would both migrate the file, and the loser fails.
    m_storeWaiters.push_back(std::move(done));
    // The first waiter starts the opening and later ones just join the list. With three requests
    // in a row, one task runs and all three callbacks are answered when it posts back.
    if (m_storeWaiters.size() > 1) return;
    const QPointer<UserTagController> self(this);
    m_launcher.launch("user-tags.open", [self, make = m_makeStore](std::stop_token) {
        std::shared_ptr<UserTagStore> made;
        std::exception_ptr error;
        try {
            made = make();
            if (!made) throw UserTagError(UserTagError::Kind::invalidSource, "the tag store factory gave none");
        } catch (...) {
            error = std::current_exception();
        }
        postWhileAlive(self, [made, error](UserTagController& controller) {
            // A store set while the factory ran stays in place; the waiters then get that held
            // store, not the newly made one, so all users share one instance.
            if (made && !controller.m_store.get()) controller.m_store.set(made);
            // The waiters may ask again from their callbacks; those start afresh.
            std::vector<StoreResult> waiters = std::move(controller.m_storeWaiters);
            // A moved-from vector has no guaranteed content. Clearing it makes the next request
            // the first waiter again, which is what starts a new opening after a failure.
            controller.m_storeWaiters.clear();
            const auto store = made ? controller.m_store.get() : nullptr;
            for (StoreResult& waiter : waiters) waiter(store, error);
        });
    });
}

// Resolves the store, then builds the index in a task. The result is either an index with a null
// error or no index with an error. Cancellation counts as an error and is looked at after the
// opening, during the build and once more on delivery.
void UserTagController::folderTagIndex(std::string folderPath, std::vector<std::filesystem::path> files,
                                       TagSourceLookup lookup, std::stop_token stop, FolderTagIndexResult done) {
    const QPointer<UserTagController> self(this);
    resolvedStore([this, self, folderPath = std::move(folderPath), files = std::move(files), lookup = std::move(lookup),
                   stop, done = std::move(done)](std::shared_ptr<UserTagStore> store, std::exception_ptr error) mutable {
        if (!error && stop.stop_requested()) error = std::make_exception_ptr(CancellationError());
        if (error) {
            done(std::nullopt, error);
            return;
        }
        m_launcher.launch("user-tags.folder-index", [self, store, folderPath = std::move(folderPath),
                                                     files = std::move(files), lookup = std::move(lookup), stop,
                                                     done = std::move(done)](std::stop_token own) mutable {
            std::optional<FolderTagIndex> index;
            std::exception_ptr failure;
            try {
                // Stopped by the caller or by the launcher's end, whichever comes first.
                std::stop_source either;
                // A stop_callback runs immediately if its token is already stopped, so a stop
                // requested before this point is not lost. Both callbacks are declared after the
                // source they refer to and so are destroyed before it.
                const std::stop_callback byCaller(stop, [&either] { either.request_stop(); });
                const std::stop_callback byLauncher(own, [&either] { either.request_stop(); });
                const std::stop_token token = either.get_token();
                const UserTagArchive archive =
                    store->archiveForFolders({folderPath}, std::nullopt, std::nullopt, std::nullopt, token);
                checkCancellation(token);
                const VolumeFactsProvider& volumes = store->volumes();
                index = buildFolderTagIndex(
                    archive, folderPath, files,
                    [&](const UserTagSource& recorded) {
                        // An empty lookup falls back to resolveTagSource, so callers pass one only
                        // to replace how recorded sources are found.
                        return lookup ? lookup(recorded, volumes) : resolveTagSource(recorded, volumes);
                    },
                    token);
            } catch (...) {
                failure = std::current_exception();
            }
            postWhileAlive(self, [index = std::move(index), failure, stop, done = std::move(done)](
                                     UserTagController&) mutable {
                // A stop can arrive after the index was finished but before this callback runs.
                // The finished index is then dropped and CancellationError reported; an earlier
                // failure keeps its own error.
                if (!failure && stop.stop_requested()) failure = std::make_exception_ptr(CancellationError());
                if (failure) index.reset();
                done(std::move(index), failure);
            });
        });
    });
}

// Verifies the files first, then removes the tags of the verified sources as one change. done may
// be empty; it is called when nothing needed removing, on failure and on refusal too, so it
// signals the end and not success.
void UserTagController::removeFileTags(std::vector<std::filesystem::path> urls, bool includingMoments,
                                       std::function<void()> done) {
    const auto finish = [done = std::move(done)] {
        if (done) done();
    };
    if (urls.empty()) {
        finish();
        return;
    }
    verifySources(std::move(urls), [this, includingMoments, finish](std::set<Uuid> verified, std::exception_ptr error) {
        if (error) {
            setErrorMessage(std::string(kStorageUnreadableChangeMessage));
            finish();
            return;
        }
        // With no verified source no change is requested, so the busy flag and the undo history
        // stay untouched.
        if (verified.empty()) {
            finish();
            return;
        }
        // The handler needs the connection that connect returns only after the handler exists,
        // hence the shared holder. Connecting comes before requestChange because a change can end
        // inside that call, for instance when no store can be made, and its changeFinished would
        // otherwise be missed.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(this, &UserTagController::changeFinished, this, [connection, finish] {
            // Disconnected before finish runs, since finish may start another change whose own
            // changeFinished would otherwise call it a second time.
            QObject::disconnect(*connection);
            finish();
        });
        if (!requestChange([verified, includingMoments](UserTagStore& store) {
                return includingMoments
                           ? store.remove(UserTagRemovalScope::allTagsAndMoments(verified),
                                          std::string(kRemoveFileTagsAndMomentsActionName))
                           : store.remove(UserTagRemovalScope::wholeFileTags(verified),
                                          std::string(kRemoveFileTagsActionName));
            })) {
            // Refused because another change is running. Left connected, the handler would fire at
            // the end of that other change and call finish again.
            QObject::disconnect(*connection);
            finish();
        }
    });
}

// Starts a check and replaces the one in progress. Cancelling is only a request, and results may
// already be on their way, so the generation rises as well: if check 4 is running, this makes 5
// current and whatever 4 still posts is ignored.
void UserTagController::refreshAvailability() {
    m_verificationTask.cancel();
    m_verificationTask = TaskHandle();
    const std::uint64_t generation = ++m_checkGeneration;
    resolvedStore([this, generation](std::shared_ptr<UserTagStore> store, std::exception_ptr error) {
        if (generation != m_checkGeneration) return;  // replaced while the store was made
        if (error) {
            failCheck(generation);
            return;
        }
        startCheck(std::move(store), generation);
    });
}

// Ends the check with a message. Only the progress is cleared: the unavailable sources published
// by earlier pages stay as they are.
void UserTagController::failCheck(std::uint64_t generation) {
    if (generation != m_checkGeneration) return;
    setVerificationProgress(std::nullopt);
    setErrorMessage(std::string(kAvailabilityFailureMessage));
    emit availabilityCheckEnded();
}

void UserTagController::startCheck(std::shared_ptr<UserTagStore> store, std::uint64_t generation) {
    const QPointer<UserTagController> self(this);
    // Applies f only while this check is the controller's current one.
    const auto publish = [self, generation](auto f) {
        postWhileAlive(self, [generation, f = std::move(f)](UserTagController& controller) mutable {
            // Compared on arrival, not when the task sends it, because a newer check may start
            // while the update is under way.
            if (generation == controller.m_checkGeneration) f(controller);
        });
    };
    m_verificationTask = m_launcher.launch("user-tags.check", [store, publish, generation](std::stop_token stop) {
        try {
            const auto mounted = store->mountedVolumeIdentifiers();
            // Zero means a check is running with nothing checked yet; no value means that no check
            // is running.
            publish([](UserTagController& c) { c.setVerificationProgress(0); });
            checkCancellation(stop);

            std::vector<UserTagUnavailable> unavailable;
            std::int64_t checked = 0;
            std::optional<std::string> cursor;
            // Walks the sources page by page, passing the last id of one page as the cursor for
            // the next, until an empty page ends the loop. If a page held 100, 250 sources would
            // report 100, 200 and 250 before the final empty page. No sources at all ends on the
            // first round with an empty list.
            for (;;) {
                const auto page = store->sourcesPage(cursor, UserTagStore::kCheckPageSize);
                if (page.empty()) {
                    checkCancellation(stop);
                    publish([unavailable](UserTagController& c) {
                        c.setVerificationProgress(std::nullopt);
                        c.setUnavailableSources(unavailable);
                        emit c.availabilityCheckEnded();
                    });
                    return;
                }
                for (const UserTagSourceCheck& result : store->checkAvailability(page, mounted, stop)) {
                    checkCancellation(stop);
                    // Tested before the write, so a status outside the known set is never
                    // recorded; it fails the whole check, while results written earlier remain.
                    if (!isUserTagStatus(result.status))
                        throw UserTagError(UserTagError::Kind::invalidSource, "check status " + result.status);
                    // The path is recorded only when the source was found at a current location.
                    const auto path = result.current ? std::optional<std::string>(result.current->path) : std::nullopt;
                    // One transaction per result: an interrupted check keeps what it recorded.
                    store->write([&](Connection& db) {
                        UserTagStore::recordSourceCheck(db, result.status, std::nullopt, path, result.stored);
                    });
                    if (result.status != userTagStatus::current)
                        unavailable.push_back({result.stored, userTagUnavailableReason(result.status)});
                }
                checked += std::int64_t(page.size());
                cursor = page.back().id.string();
                // Publishes the running total and the whole list so far, each time replacing the
                // last one. The lambda takes copies because this task goes on appending to
                // unavailable.
                publish([checked, unavailable](UserTagController& c) {
                    c.setVerificationProgress(checked);
                    c.setUnavailableSources(unavailable);
                });
                checkCancellation(stop);
            }
        } catch (const CancellationError&) {
            // Silent: a replacing check publishes its own values.
        } catch (...) {
            publish([generation](UserTagController& c) { c.failCheck(generation); });
        }
    });
}

// ---- Changes ----------------------------------------------------------------

std::string UserTagController::changeErrorMessage(const std::exception_ptr& error) {
    // A null error rethrows nothing and, like exceptions of other types and the remaining kinds,
    // ends at the general message below.
    try {
        if (error) std::rethrow_exception(error);
    } catch (const UserTagError& tagError) {
        switch (tagError.kind()) {
        case UserTagError::Kind::invalidRange: return kInvalidRangeMessage;
        case UserTagError::Kind::staleChange: return kStaleChangeMessage;
        case UserTagError::Kind::nameInUse: return kNameInUseMessage;
        default: break;
        }
    } catch (...) {
    }
    return kChangeFailedMessage;
}

// The return value says whether the operation was accepted, not whether it worked: the outcome
// follows with changeFinished. A refusal alters nothing, not even the message; requestChange is
// the variant that tells the user.
bool UserTagController::performChange(Operation operation) {
    if (m_isBusy.get()) return false;
    // Busy first, then the old message goes: even while the store is being
    // made, a second request is refused and no stale message stands.
    m_isBusy.set(true);
    setErrorMessage(std::nullopt);
    if (const auto& held = m_store.get()) {
        runOn(held, std::move(operation));
        return true;
    }
    resolvedStore([this, operation = std::move(operation)](std::shared_ptr<UserTagStore> store,
                                                           std::exception_ptr error) mutable {
        if (error || !store) {
            // The message is set before endChange, so handlers of changeFinished already find it.
            // endChange takes away only the busy message, so this one stays.
            setErrorMessage(std::string(kStoreUnavailableMessage));
            endChange();
            return;
        }
        runOn(std::move(store), std::move(operation));
    });
    return true;
}

bool UserTagController::requestChange(Operation operation) {
    if (performChange(std::move(operation))) return true;
    setErrorMessage(std::string(kBusyChangeMessage));
    return false;
}

// Runs the operation in a task; m_isBusy must already be set, since endChange clears it on both
// outcomes. A change is recorded before endChange, so changeFinished finds the new state and
// history in place.
void UserTagController::runOn(std::shared_ptr<UserTagStore> store, Operation operation) {
    const QPointer<UserTagController> self(this);
    m_launcher.launch("user-tags.change", [self, store = std::move(store),
                                           operation = std::move(operation)](std::stop_token) {
        std::optional<UserTagChange> change;
        std::exception_ptr error;
        try {
            change = operation(*store);
        } catch (...) {
            error = std::current_exception();
        }
        postWhileAlive(self, [change = std::move(change), error](UserTagController& controller) mutable {
            if (change) controller.recordChange(std::move(*change));
            else controller.setErrorMessage(changeErrorMessage(error));
            controller.endChange();
        });
    });
}

void UserTagController::recordChange(UserTagChange change) {
    m_state.set(change.after);
    // An operation that altered nothing still refreshes m_state, but adds no undo step and leaves
    // the redo list usable.
    if (change.after == change.before) return;
    const auto entry = std::make_shared<const UserTagChange>(std::move(change));
    // Both lists share one immutable entry, so a sheet's list keeps it even after the undo limit
    // drops it from the history.
    if (m_sheetChanges) m_sheetChanges->push_back(entry);
    m_undo.push_back(entry);
    while (m_undo.size() > kUndoLimit) m_undo.pop_front();
    // The redo entries belong to the state before this change, so a new edit ends that line of
    // history.
    m_redo.clear();
    updateActionNames();
    notifyChange();
}

void UserTagController::endChange() {
    // Cleared before the signal, so a handler of changeFinished can start the next change straight
    // away.
    m_isBusy.set(false);
    // The request refused while this change ran may be tried again now.
    if (errorMessage() == kBusyChangeMessage) setErrorMessage(std::nullopt);
    emit changeFinished();
}

void UserTagController::notifyChange() const {
    // A copy: the handler may install another.
    if (const ChangeHandler handler = onChange) handler();
}

void UserTagController::updateActionNames() {
    // The newest entry is at the back of each list and gives the name; an empty list gives none.
    const auto nameOf = [](const History& list) {
        return list.empty() ? std::nullopt : std::optional<std::string>(list.back()->actionName);
    };
    // Announced even when the names stay: the history moved, and the menu
    // bar counts that as the newest tag edit.
    m_undoActionName = nameOf(m_undo);
    m_redoActionName = nameOf(m_redo);
    announceChanged(historyKey);
}

// This and the two makers below only build the operation. Everything is captured by value because
// it runs later, in a task, after the arguments are gone.
UserTagController::Operation UserTagController::makeRenameTagChange(Uuid tagID, std::string name) {
    return [tagID, name = std::move(name)](UserTagStore& store) { return store.renameTag(tagID, name); };
}

UserTagController::Operation UserTagController::makeDeleteTagChange(Uuid tagID) {
    return [tagID](UserTagStore& store) { return store.deleteTag(tagID); };
}

UserTagController::Operation UserTagController::makeReplaceMomentsChange(std::set<Uuid> tagIDs, Uuid sourceID,
                                                                         std::vector<MomentInterval> oldRanges,
                                                                         std::vector<MomentInterval> newRanges,
                                                                         std::string actionName) {
    return [tagIDs = std::move(tagIDs), sourceID, oldRanges = std::move(oldRanges), newRanges = std::move(newRanges),
            actionName = std::move(actionName)](UserTagStore& store) {
        return store.replaceMoments(tagIDs, sourceID, oldRanges, newRanges, actionName);
    };
}

// ---- Undo and redo ------------------------------------------------------------

void UserTagController::applyHistoryStep(bool redo) {
    // A step asked for while busy is dropped without a message, unlike a change made through
    // requestChange.
    if (m_isBusy.get()) return;
    // Entries exist only after a change that opened the store.
    const auto store = m_store.get();
    if (!store) return;
    const auto& list = redo ? m_redo : m_undo;
    if (list.empty()) return;
    m_isBusy.set(true);
    setErrorMessage(std::nullopt);
    const QPointer<UserTagController> self(this);
    // The entry is shared with the task and stays in its list until the step succeeds. Being busy
    // makes performChange refuse edits meanwhile, so it is still the last one when
    // finishHistoryStep pops it.
    m_launcher.launch("user-tags.history", [self, store, entry = list.back(), redo](std::stop_token) {
        std::optional<UserTagChange> inverse;
        try {
            inverse = store->revert(*entry);
        } catch (...) {
        }
        postWhileAlive(self, [inverse = std::move(inverse), redo](UserTagController& controller) mutable {
            // Any failure leaves the history as it was: the entry applies
            // again should the tags come back to its state.
            if (inverse) {
                controller.finishHistoryStep(std::move(*inverse), redo);
            } else {
                controller.setErrorMessage(std::string(kHistoryStaleMessage));
                emit controller.historyStepRefused(redo);
            }
            controller.endChange();
        });
    });
}

// The inverse returned by revert becomes the entry for the opposite direction. With undo A, B and
// an empty redo list, undoing B leaves undo A and puts B's inverse on redo; redoing reverts that
// inverse and puts the result back on undo. Unlike recordChange, this keeps the rest of the redo
// list.
void UserTagController::finishHistoryStep(UserTagChange inverse, bool redo) {
    m_state.set(inverse.after);
    const auto entry = std::make_shared<const UserTagChange>(std::move(inverse));
    if (m_sheetChanges) m_sheetChanges->push_back(entry);
    auto& from = redo ? m_redo : m_undo;
    auto& to = redo ? m_undo : m_redo;
    if (!from.empty()) from.pop_back();
    to.push_back(entry);  // a move between the lists never lengthens the history
    updateActionNames();
    notifyChange();
}

// ---- Backups and relinking ----------------------------------------------------

void UserTagController::exportTagsBackup(std::function<void()> then) {
    // Without a chooser, or when the user picks nothing, the export ends here with no message, no
    // exportFinished and no call of then.
    if (!m_chooser) return;
    const auto destination = m_chooser->chooseBackupDestination(kBackupFileName);
    if (!destination) return;
    // Opened like every other operation: a user who chose a file before the
    // first tag change still gets the backup, or hears why not.
    const QPointer<UserTagController> self(this);
    resolvedStore([this, self, destination = *destination, then = std::move(then)](
                      std::shared_ptr<UserTagStore> store, std::exception_ptr error) mutable {
        if (error || !store) {
            setErrorMessage(std::string(kBackupSaveFailedMessage));
            emit exportFinished(false);
            return;
        }
        // Read before the launch, so a replaced clock is not called from the task.
        const SystemTime now = m_now ? m_now() : std::chrono::system_clock::now();
        m_launcher.launch("user-tags.export", [self, store, destination = std::move(destination), now,
                                               then = std::move(then)](std::stop_token) mutable {
            bool saved = false;
            try {
                const std::string bytes = encodeTagsBackup(store->archive(), now);
                // The result tests true on failure, hence the negation; readFile in the import
                // works the same way.
                saved = !writeFileAtomically(destination, bytes);
            } catch (...) {
                saved = false;
            }
            postWhileAlive(self, [saved, then = std::move(then)](UserTagController& controller) {
                if (!saved) controller.setErrorMessage(std::string(kBackupSaveFailedMessage));
                emit controller.exportFinished(saved);
                // Runs only after a successful save and after exportFinished, so a follow-up step
                // never proceeds without a written backup.
                if (saved && then) then();
            });
        });
    });
}

// Works in two stages: a task reads and decodes the file, then the restore goes through
// requestChange like an edit and so becomes an undo step when it alters the tags. The busy flag is
// not held while reading, so the restore can still be refused if an edit has begun by then.
void UserTagController::importTagsBackup() {
    if (!m_chooser) return;
    const auto file = m_chooser->chooseBackupFile();
    if (!file) return;
    const QPointer<UserTagController> self(this);
    m_launcher.launch("user-tags.restore-read", [self, file = *file](std::stop_token) {
        std::optional<UserTagArchive> archive;
        // Stands for a file that cannot be read and for exceptions; a decoder error replaces it
        // with its own text.
        std::string message = kBackupUnreadableMessage;
        try {
            std::string bytes;
            if (!readFile(file, bytes)) {
                auto read = decodeTagsBackup(bytes);
                if (read.payload) archive = std::move(*read.payload);
                else if (read.error) message = read.error->message();
            }
        } catch (...) {
            archive.reset();
        }
        postWhileAlive(self, [archive = std::move(archive), message](UserTagController& controller) {
            // Reports only whether the file was read and decoded. The restore itself ends later
            // with changeFinished.
            emit controller.restoreFileRead(archive.has_value());
            if (!archive) {
                controller.setErrorMessage(message);
                return;
            }
            // Busy: refused with the pipeline's answer, never dropped unheard.
            controller.requestChange([archive](UserTagStore& store) { return store.restore(*archive); });
        });
    });
}

// Only the file name is shown: a source at /m/a.mov is asked for as “a.mov”.
std::string UserTagController::locateMessage(const UserTagSource& source) {
    return "Choose the original file for \u201C" + std::filesystem::path(source.path).filename().string() +
           "\u201D. Its saved size and modification date must match.";
}

void UserTagController::locateSource(const UserTagSource& source) {
    if (!m_chooser) return;
    // The dialog is given the folder of the recorded path as its starting point.
    const auto chosen = m_chooser->chooseOriginalFile(locateMessage(source), std::filesystem::path(source.path).parent_path());
    if (!chosen) return;
    // The chosen file is observed inside the operation, because that needs the store's volumes and
    // its exceptions then reach changeErrorMessage.
    requestChange([id = source.id, path = chosen->string()](UserTagStore& store) {
        // With its locator record, so the relinked file is found after its next move too.
        // A folder or a vanished file throws, refused with the change table's words.
        return store.locateSource(id, UserTagSource::observe(path, Uuid::random(), true, store.volumes()));
    });
}

// Finds the tag's folders in a task without touching the busy flag. When the lookup throws, done
// gets an empty list with the error, so callers must check the error before taking an empty list
// to mean no folders.
void UserTagController::tagFolderPaths(const Uuid& tagID, FolderPathsResult done) {
    const QPointer<UserTagController> self(this);
    resolvedStore([this, self, tagID, done = std::move(done)](std::shared_ptr<UserTagStore> store,
                                                              std::exception_ptr error) mutable {
        if (error) {
            done({}, error);
            return;
        }
        m_launcher.launch("user-tags.folders", [self, store, tagID, done = std::move(done)](std::stop_token) mutable {
            std::vector<std::string> paths;
            std::exception_ptr failure;
            try {
                const auto folders = store->folderPaths({tagID});
                paths.assign(folders.begin(), folders.end());  // a set of text: ascending byte order
            } catch (...) {
                failure = std::current_exception();
            }
            postWhileAlive(self, [paths = std::move(paths), failure, done = std::move(done)](UserTagController&) mutable {
                done(std::move(paths), failure);
            });
        });
    });
}

}  // namespace tovrin
