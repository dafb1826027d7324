// The per-folder status pass: every audio and video file of a listed folder
// gets the transcript status its sidecar, index row and settled outcome
// call for, adopting sidecars the index lacks, dropping rows whose sidecar
// the user deleted, relinking vanished media first and cleaning up orphans
// (sidecars of gone media to the Trash, their rows out) last, and handing
// files of an enabled folder to the automatic enqueue.
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include "Tovrin/transcriptioncoordinator/transcription_maintenance.h"
#include "Tovrin/transcripts/transcript_sidecar.h"

#include <sys/stat.h>

namespace tovrin {

namespace tm = transcription_maintenance;

namespace {

// Runs a folder's status pass as one chain of futures: exclusions, index rows and resolved paths,
// relinking, the files one at a time, bookmarks, orphans and a closing step. What the steps hand
// on lives in a shared Pass object that the continuations keep alive. For each file reconcileItem
// weighs a stored outcome first, then reconcileItemTranscript compares the dates of media, sidecar
// and row. The stop flag is read again between steps, and a stopped pass still runs through to its
// closing step, because an enqueue batch opened for the folder must be closed. Passes under way
// are counted so that statusPassesEnded can tell when the last one is over.
std::optional<SystemTime> contentModificationDate(const std::filesystem::path& path) {
    struct stat info {};
    // Follows symbolic links, so a linked file gives the date of its target. A failure gives no
    // date, which reconcileItem takes as a reason to leave the file alone.
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    // Seconds and nanoseconds are added before the cast, so only digits finer than the clock's
    // tick are lost.
    return SystemTime(std::chrono::duration_cast<SystemTime::duration>(std::chrono::seconds(info.st_mtim.tv_sec) +
                                                                        std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

TranscriptStatus statusOfRow(const TranscriptSummary& row) {
    // Only the partial state is set apart; every other completion state counts as transcribed.
    return row.completionState == TranscriptCompletion::State::partial ? TranscriptStatus::partial(row)
                                                                       : TranscriptStatus::transcribed(row);
}

// What the background read brings back. A failure travels as a value instead of an exception, so
// the continuation still runs and can close the folder's enqueue batch.
struct FolderRows {
    std::map<std::string, TranscriptSummary> rows;
    std::map<std::string, TranscriptionSettledOutcome> outcomes;
    std::exception_ptr error;
};

// The resolved path of every listed file ("" for a folder), read once off
// the main thread and shared among the pass's steps. A media file's date is
// not read here but at its own turn: a file renamed or removed since the
// listing must find no date then, or the pass would settle its old path
// (and drop the index row a rename has just moved).
struct ListedFiles {
    std::vector<std::string> resolvedPaths;
};

ListedFiles readListedFiles(const std::vector<FileItem>& items) {
    ListedFiles read;
    // Sized up front so that index i always belongs to item i: a file, a folder and a file give a
    // path, an empty string and a path. The pass relies on this when it reads both lists with one
    // index.
    read.resolvedPaths.resize(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!items[i].isDirectory) read.resolvedPaths[i] = tm::resolvedPath(items[i].url);
    return read;
}

// Removes the path's row, segments and vectors; a removal announces itself,
// a failed one is dropped. Answers whether the row went.
QFuture<bool> removeIndexRow(TranscriptionCoordinator& coordinator, std::shared_ptr<TranscriptStore> store,
                             std::string path, std::string folder) {
    return thenOn(
        coordinator.runInBackground<bool>("transcript-row-removal",
                                          [store, path](std::stop_token) {
                                              // The exception becomes false, so the steps chained
                                              // behind a removal go on either way. The captured
                                              // shared pointer keeps the store alive while the
                                              // worker uses it.
                                              try {
                                                  store->deleteTranscript(path);
                                                  return true;
                                              } catch (...) {
                                                  return false;
                                              }
                                          }),
        &coordinator, [&coordinator, folder](bool deleted) {
            // Announced only once the row is really gone, and only for the folder it belonged to.
            if (deleted)
                coordinator.publishCorpusChange(TranscriptCorpusChangeReason::transcriptRemoved,
                                                TranscriptCorpusAffectedScope::directories({folder}),
                                                TranscriptCorpusChangePhase::settled);
            return deleted;
        });
}

}  // namespace

QFuture<bool> TranscriptionCoordinator::reconcileFolderStatuses(const std::string& directoryPath,
                                                                std::vector<FileItem> items) {
    // Wraps the list once, so the background read and all later steps share it without copying.
    return reconcileFolderStatuses(directoryPath, std::make_shared<const std::vector<FileItem>>(std::move(items)));
}

QFuture<bool> TranscriptionCoordinator::reconcileFolderStatuses(const std::string& directoryPath,
                                                                std::shared_ptr<const std::vector<FileItem>> items) {
    // Once the hand-off's quiesce has begun the stores are about to close: a
    // pass started now would read a closed index and report it.
    if (m_statusPassesStopped) return QtFuture::makeReadyFuture(false);
    std::shared_ptr<TranscriptStore> store = openStore();
    // False tells the caller that no pass was made, here as in the other early returns.
    if (!store) return QtFuture::makeReadyFuture(false);

    // What one pass holds from its start to its end; statuses, exclusions,
    // skips and settled dates are read afresh for every item instead.
    struct Pass {
        std::string folder;
        std::shared_ptr<const std::vector<FileItem>> items;
        // Taken once per pass, so the begin and the end of the enqueue batch match even if the
        // folder is switched on or off in between.
        bool enabled = false;
        // Filled from the relinking's answer, not straight from the index.
        std::map<std::string, TranscriptSummary> rows;
        std::map<std::string, TranscriptionSettledOutcome> outcomes;
        // Paths the relinking wants spared when the orphans are cleaned up.
        std::set<std::string> keptPaths;
        ListedFiles listed;
    };
    auto pass = std::make_shared<Pass>();
    pass->items = std::move(items);

    // The exclusions are refreshed first, because the decision to enqueue a file reads them for
    // each item.
    QFuture<bool> passed = thenOn(
               refreshAutomaticExclusions(store), this,
               [this, store, pass, directoryPath]() -> QFuture<bool> {
                   // The resolved spelling is the key for the barriers, the enabled folders and
                   // the store's rows below, so it has to be set before any of them is asked.
                   pass->folder = tm::resolvedPath(directoryPath);
                   const std::string& folder = pass->folder;
                   // This check and the two barrier checks come before the enqueue batch is
                   // opened, so these returns owe no end.
                   if (m_statusPassesStopped) return QtFuture::makeReadyFuture(false);
                   if (m_deletionBarriers.contains(folder)) return QtFuture::makeReadyFuture(false);
                   // The barrier is a count, so an entry standing at zero does not block the pass.
                   if (const auto it = m_companionMutationBarrierCounts.find(folder);
                       it != m_companionMutationBarrierCounts.end() && it->second != 0)
                       return QtFuture::makeReadyFuture(false);
                   pass->enabled = m_enabledDirectories.contains(folder);
                   // Open while the pass may enqueue, so the folder's job does not settle meanwhile.
                   if (pass->enabled) beginDirectoryEnqueueBatch(folder);
                   return thenOn(
                              runInBackground<FolderRows>("transcription-folder-rows",
                                                          [store, folder, pass](std::stop_token) {
                                                              // The pass's items stay as they are until it ends.
                                                              pass->listed = readListedFiles(*pass->items);
                                                              FolderRows read;
                                                              try {
                                                                  read.rows = store->summaries(folder);
                                                                  read.outcomes = store->settledOutcomes(folder);
                                                              } catch (...) {
                                                                  read.error = std::current_exception();
                                                              }
                                                              return read;
                                                          }),
                              this,
                              [this, store, pass](FolderRows read) -> QFuture<bool> {
                                  // From here on, leaving early with an enabled folder has to end
                                  // the enqueue batch, or the folder's count stays open. The stop
                                  // is checked before the read error, so a read that failed
                                  // because the stores are closing is not shown to the user.
                                  if (m_statusPassesStopped) {
                                      if (pass->enabled) endDirectoryEnqueueBatch(pass->folder);
                                      return QtFuture::makeReadyFuture(false);
                                  }
                                  if (read.error) {
                                      reportAndShow(tm::statusLookupFailure(read.error));
                                      if (pass->enabled) endDirectoryEnqueueBatch(pass->folder);
                                      return QtFuture::makeReadyFuture(false);
                                  }
                                  pass->outcomes = std::move(read.outcomes);
                                  // Nested calls read from the inside out: relinking, the files in
                                  // turn, bookmarks, orphans, and last the closing step. Each
                                  // unwrap makes the next step wait for the inner future and not
                                  // merely for its creation.
                                  return thenOn(
                                      thenOn(thenOn(thenOn(relinkVanishedTranscripts(std::move(read.rows), *pass->items,
                                                                                     pass->folder, store,
                                                                                     pass->listed.resolvedPaths),
                                                           this,
                                                           [this, store, pass](VanishedRelinking relinking) {
                                                               if (m_folderRelinkingDidFinish)
                                                                   m_folderRelinkingDidFinish(pass->folder, relinking);
                                                               // The relinked rows replace those that were read, so
                                                               // the files below are matched against the paths the
                                                               // rows have now.
                                                               pass->rows = std::move(relinking.rows);
                                                               pass->keptPaths = std::move(relinking.keptPaths);
                                                               return inTurn(pass->items->size(),
                                                                             [this, store, pass](std::size_t index) {
                                                                                 // After a stop the remaining files finish at once
                                                                                 // instead of breaking the chain, so the closing step
                                                                                 // is still reached.
                                                                                 if (m_statusPassesStopped)
                                                                                     return QFuture<void>(QtFuture::makeReadyFuture());
                                                                                 return reconcileItem(
                                                                                     (*pass->items)[index],
                                                                                     pass->listed.resolvedPaths[index],
                                                                                     pass->folder,
                                                                                     pass->enabled, pass->rows,
                                                                                     pass->outcomes, store);
                                                                             });
                                                           })
                                                        .unwrap(),
                                                    this,
                                                    [this, store, pass] {
                                                        if (m_statusPassesStopped)
                                                            return QFuture<void>(QtFuture::makeReadyFuture());
                                                        return backfillMediaBookmarks(pass->rows, pass->items,
                                                                                      pass->folder, store);
                                                    })
                                                 .unwrap(),
                                             this,
                                             [this, pass] {
                                                 if (m_statusPassesStopped)
                                                     return QFuture<void>(QtFuture::makeReadyFuture());
                                                 // Runs after the relinking, so a row that has moved
                                                 // to its media's new path is not taken for an
                                                 // orphan.
                                                 return cleanUpOrphanSidecars(pass->rows, *pass->items, pass->keptPaths,
                                                                              pass->listed.resolvedPaths);
                                             })
                                          .unwrap(),
                                      this, [this, pass] {
                                          if (pass->enabled) endDirectoryEnqueueBatch(pass->folder);
                                          // False when a stop came during the pass, since some
                                          // files may then have been passed over.
                                          return !m_statusPassesStopped;
                                      });
                              })
                       .unwrap();
               })
        .unwrap();
    // Counted until it ends, so the hand-off's quiesce can wait for it. A
    // watcher, not a continuation: the caller continues the future itself.
    if (passed.isFinished()) return passed;
    // Raised only for a pass still running; one already finished has returned above and is never
    // waited for.
    ++m_statusPassesUnderWay;
    whenFinished<bool>(passed, this, [this](QFuture<bool>) {
        // Only the last pass releases the waiters: with two under way the first end leaves 1 and
        // returns, the second reaches 0.
        if (--m_statusPassesUnderWay > 0) return;
        // The list is emptied before any waiter is finished, so one added by a reaction to that
        // goes into a fresh list and does not disturb the loop.
        for (auto& waiter : std::exchange(m_statusPassWaiters, {})) waiter->finish();
    });
    return passed;
}

QFuture<void> TranscriptionCoordinator::statusPassesEnded() {
    // With no pass running there would be nobody to finish a waiter, so the answer is ready at
    // once.
    if (m_statusPassesUnderWay == 0) return QtFuture::makeReadyFuture();
    // Shared with the waiter list, because a QPromise destroyed before it is finished cancels its
    // future.
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    m_statusPassWaiters.push_back(waiter);
    return waiter->future();
}

// First half of a file's turn: decides whether a stored outcome still holds, and otherwise leaves
// the file to reconcileItemTranscript. It may erase from the pass's outcomes, which is why that
// map comes by non-const reference.
QFuture<void> TranscriptionCoordinator::reconcileItem(const FileItem& item, const std::string& path,
                                                      const std::string& folder, bool enabled,
                                                      const std::map<std::string, TranscriptSummary>& rows,
                                                      std::map<std::string, TranscriptionSettledOutcome>& outcomes,
                                                      const std::shared_ptr<TranscriptStore>& store) {
    if (item.isDirectory || (item.mediaKind != MediaKind::video && item.mediaKind != MediaKind::audio))
        return QtFuture::makeReadyFuture();
    // The date from the listing wins, and the disk is asked only when the listing has none.
    const std::optional<SystemTime> mediaDate = item.modifiedDate ? item.modifiedDate : contentModificationDate(item.url);
    if (!mediaDate) return QtFuture::makeReadyFuture();

    const auto status = m_statusByPath.find(path);
    // A stored outcome only fills an empty place; a status already set for the path, such as
    // queued or transcribing, is never replaced by it.
    if (status == m_statusByPath.end() || status->second.kind() == TranscriptStatus::Kind::none) {
        if (const auto outcome = outcomes.find(path); outcome != outcomes.end()) {
            // A difference in either direction voids the outcome, so media replaced by an older
            // copy counts as changed too.
            if (tm::datesDiffer(*mediaDate, outcome->second.mediaModifiedAt)) {
                // The media changed since it settled: the outcome no longer holds.
                outcomes.erase(outcome);
                // The stored outcome is deleted off the main thread before the file is looked at
                // again. A failed deletion is swallowed: this pass has already dropped its own
                // copy, and a later one compares the dates again.
                return thenOn(runInBackground<void>("transcription-stale-outcome",
                                                    [store, path](std::stop_token) {
                                                        try {
                                                            store->deleteSettledOutcome(path);
                                                        } catch (...) {
                                                        }
                                                    }),
                              this,
                              [this, item, folder, enabled, rows = &rows, path, mediaDate, store](QFuture<void>) {
                                  // The pass keeps its rows until every item is done.
                                  return reconcileItemTranscript(item, path, *mediaDate, folder, enabled, *rows, store);
                              })
                    .unwrap();
            }
            // Remembered so that a later pass, which then finds a failed or no-audio status, can
            // tell whether the media has changed since.
            m_settledMediaMtimeByPath.insert_or_assign(path, outcome->second.mediaModifiedAt);
            // A partial transcript outranks the stored outcome, so the text already gained stays
            // visible.
            if (const auto row = rows.find(path);
                row != rows.end() && row->second.completionState == TranscriptCompletion::State::partial) {
                setStatus(TranscriptStatus::partial(row->second), path);
                return QtFuture::makeReadyFuture();
            }
            // The outcome decides only when there is no sidecar. With one the file falls through
            // to the transcript check, because a sidecar may hold a transcript made after the
            // failure.
            if (!TranscriptSidecar::exists(item.url)) {
                const TranscriptionSettledOutcome& settled = outcome->second;
                setStatus(settled.kind == TranscriptionSettledOutcome::Kind::noAudio
                              ? TranscriptStatus::noAudio()
                              : TranscriptStatus::failed(settled.message.value_or("Transcription failed.")),
                          path);
                return QtFuture::makeReadyFuture();
            }
        }
    }
    return reconcileItemTranscript(item, path, *mediaDate, folder, enabled, rows, store);
}

// Second half of a file's turn. The present status can end it at once; then the sidecar decides.
// Without a sidecar the row goes and the file counts as having no transcript, with a new or
// changed one the index takes it in again, and with an unchanged one the row is used as it is.
QFuture<void> TranscriptionCoordinator::reconcileItemTranscript(const FileItem& item, const std::string& path,
                                                                SystemTime mediaDate, const std::string& folder,
                                                                bool enabled,
                                                                const std::map<std::string, TranscriptSummary>& rows,
                                                                const std::shared_ptr<TranscriptStore>& store) {
    if (const auto status = m_statusByPath.find(path); status != m_statusByPath.end()) {
        switch (status->second.kind()) {
        case TranscriptStatus::Kind::queued:
        case TranscriptStatus::Kind::transcribing:
            return QtFuture::makeReadyFuture();  // the work in flight owns the status
        case TranscriptStatus::Kind::failed:
        case TranscriptStatus::Kind::noAudio: {
            const auto settled = m_settledMediaMtimeByPath.find(path);
            // Without a remembered date the earliest possible time is taken, which lies before any
            // real media date.
            const SystemTime since = settled == m_settledMediaMtimeByPath.end() ? SystemTime::min() : settled->second;
            // Media no newer than at its failure keeps that status, so a file that cannot be
            // transcribed is not tried again on every pass.
            if (!tm::isLaterBeyondTolerance(mediaDate, since)) return QtFuture::makeReadyFuture();
            // The remembered date belonged to the older media and must not be held against the new
            // one.
            if (settled != m_settledMediaMtimeByPath.end()) m_settledMediaMtimeByPath.erase(settled);
            break;
        }
        default:
            break;
        }
    }
    // Evaluated when called, not when made: the sidecar may be read in between, and a file skipped
    // or excluded meanwhile must not be enqueued.
    const auto wantsTranscription = [this, enabled, path] {
        return enabled && !m_automaticExclusionPaths.contains(path) && !m_sessionSkippedPaths.contains(path);
    };
    // Also the ending after a removed row, hence the captures by value: it can run after this
    // function has returned.
    const auto noTranscript = [this, wantsTranscription, path, folder]() -> QFuture<void> {
        if (wantsTranscription()) return enqueueAutomaticTranscription(path, folder);
        setStatus(TranscriptStatus::none(), path);
        return QtFuture::makeReadyFuture();
    };
    const auto withTranscript = [this, wantsTranscription, path, folder,
                                 mediaDate](const TranscriptSummary& row) -> QFuture<void> {
        // Only newer media calls for a new transcript; an older date never does.
        if (tm::isLaterBeyondTolerance(mediaDate, row.mediaModifiedAt) && wantsTranscription())
            return enqueueAutomaticTranscription(path, folder);
        // Reached as well for newer media that may not be enqueued, so its older transcript stays
        // on show.
        setStatus(statusOfRow(row), path);
        return QtFuture::makeReadyFuture();
    };

    const auto row = rows.find(path);
    const std::optional<SystemTime> sidecarDate = TranscriptSidecar::modificationDate(item.url);
    if (!sidecarDate) {
        // Neither sidecar nor row: nothing has to be removed from the index first.
        if (row == rows.end()) return noTranscript();
        // The user deleted the sidecar: its row and vectors go with it.
        return thenOn(removeIndexRow(*this, store, path, folder), this, [noTranscript](bool) { return noTranscript(); })
            .unwrap();
    }
    // A sidecar that cannot be read is told as such and kept: only the user's
    // choice to transcribe again replaces it, never the automatic enqueue.
    // The index keeps no row of it, as of a deleted sidecar, so that search
    // and the panel do not show what the file no longer holds. One the index
    // did not take for another reason (a partial of other media, a failed
    // write) is no transcript.
    const bool hasRow = row != rows.end();
    // Ending for a sidecar the index did not take. It reads the sidecar's state in the background
    // and keeps only a flag for the row, as no more than its existence matters there.
    const auto notAdopted = [this, noTranscript, path, folder, store, hasRow, url = item.url]() -> QFuture<void> {
        return thenOn(runInBackground<TranscriptSidecarState>(
                          "transcript-sidecar-state",
                          [url](std::stop_token) { return TranscriptSidecar::state(url); }),
                      this,
                      [this, noTranscript, path, folder, store, hasRow](const TranscriptSidecarState& state) -> QFuture<void> {
                          // Any state other than unreadable counts as no transcript, so the file
                          // can be enqueued again.
                          if (state.kind != TranscriptSidecarState::Kind::unreadable) return noTranscript();
                          const TranscriptStatus unreadable =
                              TranscriptStatus::unreadable(unreadableTranscriptReason(*state.failure));
                          if (!hasRow) {
                              setStatus(unreadable, path);
                              return QtFuture::makeReadyFuture();
                          }
                          // The status is set after the removal has ended and whatever its result
                          // was, so a failed removal does not hide that the sidecar is unreadable.
                          return thenOn(removeIndexRow(*this, store, path, folder), this,
                                        [this, unreadable, path](bool) { setStatus(unreadable, path); });
                      })
            .unwrap();
    };
    // The sidecar is indexed only when there is no row or its date differs from the one in the
    // row; an unchanged sidecar is not read again. The adopted row, not the old one, is then
    // compared with the media's date.
    if (row == rows.end() || tm::datesDiffer(row->second.sidecarModifiedAt, *sidecarDate))
        return thenOn(indexSidecar(item, folder, *sidecarDate, mediaDate, store), this,
                      [withTranscript, notAdopted](const std::optional<TranscriptSummary>& adopted) {
                          return adopted ? withTranscript(*adopted) : notAdopted();
                      })
            .unwrap();
    return withTranscript(row->second);
}

// Trashes the sidecars of media that are gone and then removes their rows. A row is an orphan only
// if its path is neither listed nor kept and no file exists there.
QFuture<void> TranscriptionCoordinator::cleanUpOrphanSidecars(std::map<std::string, TranscriptSummary> rows,
                                                              const std::vector<FileItem>& items,
                                                              std::set<std::string> keptPaths,
                                                              const std::vector<std::string>& resolvedPaths) {
    std::shared_ptr<TranscriptStore> store = openStore();
    if (!store) return QtFuture::makeReadyFuture();
    std::set<std::string> listed;
    // Uses the paths resolved earlier in the pass and resolves again only where that list is
    // shorter than the items.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!items[i].isDirectory) listed.insert(i < resolvedPaths.size() ? resolvedPaths[i] : tm::resolvedPath(items[i].url));
    auto orphans = std::make_shared<std::vector<std::string>>();
    // The disk is asked last, after the two set lookups have ruled out most of the work. Media
    // that exists but was left out of the listing is thereby kept.
    for (const auto& [path, row] : rows)
        if (!listed.contains(path) && !keptPaths.contains(path) && !tm::fileExists(path)) orphans->push_back(path);
    // Collected first and handled one at a time; the list is shared because the later turns run
    // after this function has returned.
    return inTurn(orphans->size(), [this, store, orphans](std::size_t index) -> QFuture<void> {
        const std::string path = (*orphans)[index];
        // Taken from the orphan's own path, so the removal is announced for the folder the media
        // lay in.
        const std::string folder = tm::resolvedPath(std::filesystem::path(path).parent_path());
        // The sidecar goes before the row. The other way round, a failed move to the Trash would
        // leave a sidecar that no row leads to, and no later pass would find it by its row.
        return thenOn(trashSidecarOfMedia(path), this,
                      [this, store, path, folder](QFuture<void> trashed) -> QFuture<void> {
                          try {
                              // The future is already finished here, so this does not block; it is
                              // called to rethrow the exception the move may have stored.
                              trashed.waitForFinished();
                          } catch (...) {
                              // The row and status stay, so the next pass meets the orphan again.
                              tm::orphanTrashFailure(std::current_exception()).report(TovrinErrorArea::transcription);
                              return QtFuture::makeReadyFuture();
                          }
                          return thenOn(removeIndexRow(*this, store, path, folder), this, [this, path](bool) {
                              // Done whether or not the row could be removed, since the media
                              // itself is gone.
                              setStatus(std::nullopt, path);
                              // Otherwise a new file appearing under the same path would be
                              // measured against the date of the old one.
                              m_settledMediaMtimeByPath.erase(path);
                          });
                      })
            .unwrap();
    });
}

}  // namespace tovrin
