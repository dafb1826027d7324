// Keeping sidecars, the index and the coordinator's own state in step when
// media goes to the Trash, is renamed or moved, or is excluded from
// automatic transcription; the guard between media moves and transcript
// deletions; the sidecar helpers those passes share.
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include "Tovrin/fileops/file_actioning.h"
#include "Tovrin/transcriptioncoordinator/transcription_maintenance.h"
#include "Tovrin/transcripts/transcript_deletion.h"
#include "Tovrin/transcripts/transcript_sidecar.h"
#include "Tovrin/volumes/folder_locator.h"
#include "Tovrin/volumes/media_locator.h"

#include "Tovrin/files/document_kind.h"

#include <QThreadPool>

#include <sys/stat.h>

namespace tovrin {

namespace tm = transcription_maintenance;

namespace {

// The modification time of the file a path leads to, with symbolic links followed, or nothing when
// it cannot be read.
std::optional<SystemTime> contentModificationDateOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    // Seconds and nanoseconds are added first and then cut to the clock's own tick. With a
    // microsecond tick, 10 s and 1,234,567 ns give 10,001,234 ticks; the last 567 ns are dropped,
    // not rounded.
    return SystemTime(std::chrono::duration_cast<SystemTime::duration>(std::chrono::seconds(info.st_mtim.tv_sec) +
                                                                        std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

// Looks at the entry itself and does not follow it, so a symbolic link whose target is gone still
// counts as existing.
bool itemExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

// Turns the stored bytes back into a file URL by way of the media locator. A bookmark that
// resolves to no path gives nothing rather than an empty URL.
std::optional<QUrl> TranscriptionCoordinator::defaultBookmarkResolver(const QByteArray& bookmark) {
    const std::vector<std::uint8_t> bytes(bookmark.begin(), bookmark.end());
    const auto path = resolveMediaLocator(bytes);
    if (!path) return std::nullopt;
    return QUrl::fromLocalFile(QString::fromStdString(*path));
}

// Reports a failure and puts its text in the store's error message. An index failure keeps its own
// area; whatever other area the code maps to is reported as transcription. The background passes
// here call it through onMain or from a continuation on the main thread.
void TranscriptionCoordinator::reportAndShow(const TovrinFailure& failure) {
    failure.report(area(failure.code) == TovrinErrorArea::index ? TovrinErrorArea::index : TovrinErrorArea::transcription);
    setStoreErrorMessage(failure.errorDescription());
}

// Runs step(0) to step(count - 1) strictly one after another; the returned future finishes after
// the last. A count of 0 finishes at once. A step whose future ends in an exception does not stop
// the run: its result is never read, and the next step follows.
QFuture<void> TranscriptionCoordinator::inTurn(std::size_t count, std::function<QFuture<void>(std::size_t)> step) {
    // Flat: a step that finished at once is followed in the same loop, one that
    // waits resumes the loop from its continuation, so long runs nest nothing.
    struct Run {
        QPromise<void> promise;
        std::size_t next = 0;
        std::size_t count = 0;
        std::function<QFuture<void>(std::size_t)> step;
    };
    // Shared by the loop and its continuations, because the run outlives this call as soon as one
    // step has to wait.
    auto run = std::make_shared<Run>();
    run->count = count;
    run->step = std::move(step);
    run->promise.start();
    QFuture<void> done = run->promise.future();
    // The function holds only a weak reference to itself. A strong one would be a cycle that keeps
    // the run and everything its step captured alive for good.
    auto advance = std::make_shared<std::function<void()>>();
    *advance = [this, run, weakAdvance = std::weak_ptr<std::function<void()>>(advance)] {
        while (run->next < run->count) {
            // The index moves on before the step's future is looked at, so a resumed loop never
            // repeats a step. With three steps where step 1 waits, next is already 2 on return,
            // and the continuation goes on with step 2 and then finishes the promise.
            QFuture<void> waited = run->step(run->next++);
            if (waited.isFinished()) continue;
            // This strong reference goes into the continuation and is what keeps the loop alive
            // after the first call returns.
            const auto again = weakAdvance.lock();
            if (!again) break;
            thenOn(waited, this, [again](QFuture<void>) { (*again)(); });
            return;
        }
        run->promise.finish();
    };
    // A waiting step's continuation holds the loop; the first call starts it.
    (*advance)();
    return done;
}

// The map is keyed by resolved paths, so the given path is resolved before the lookup. A path
// without an entry reads as the none status.
TranscriptStatus TranscriptionCoordinator::transcriptStatus(const std::string& path) const {
    const auto it = m_statusByPath.find(tm::resolvedPath(path));
    return it == m_statusByPath.end() ? TranscriptStatus::none() : it->second;
}

// ---- Trash clean-up

QFuture<std::optional<TovrinFailure>> TranscriptionCoordinator::cleanUpAfterTrash(const std::string& mediaPath) {
    // Status, queue and index are keyed by the resolved path, while the sidecar is found from the
    // path as given, so both forms are carried along.
    const std::string path = tm::resolvedPath(mediaPath);
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // The status goes at once, before any of the slower steps, and does not come back here if one
    // of them fails.
    setStatus(std::nullopt, path);
    std::shared_ptr<TranscriptStore> store = openStore();
    // Each step continues on the main thread; no launcher thread waits on another's work.
    using Result = std::optional<TovrinFailure>;
    // The order matters: the pending request is withdrawn first, then the sidecar goes to the
    // Trash, and the index row is deleted last, only after the sidecar step succeeded. Failures in
    // the last two steps come back as a value in the future's result, so the caller has to look at
    // it.
    return thenOn(thenOn(withdrawPendingRequest(path), this,
                         [this, mediaPath](QFuture<void>) { return trashSidecarOfMedia(mediaPath); })
                      .unwrap(),
                  this,
                  [this, path, folder, store](QFuture<void> trashed) -> QFuture<Result> {
                      // Waiting on a future that has already finished does not block; it only
                      // rethrows the exception the sidecar step ended with.
                      try {
                          trashed.waitForFinished();
                      } catch (...) {
                          // The index row stays when the sidecar could not be moved, so the index
                          // still matches what is on disk.
                          return QtFuture::makeReadyFuture<Result>(tm::trashFailure(std::current_exception()));
                      }
                      return thenOn(
                          runInBackground<Result>("transcript-trash-cleanup",
                                                  [store, path](std::stop_token) -> Result {
                                                      // Without an open store there is no row to delete,
                                                      // and the clean-up counts as successful.
                                                      if (!store) return std::nullopt;
                                                      try {
                                                          store->deleteTranscript(path);
                                                      } catch (...) {
                                                          return tm::indexCleanupFailure(std::current_exception());
                                                      }
                                                      return std::nullopt;
                                                  }),
                          this, [this, folder](Result failure) {
                              // Listeners are told only when the whole clean-up went through; on
                              // failure the caller gets the failure and no corpus change is
                              // published.
                              if (!failure)
                                  publishCorpusChange(TranscriptCorpusChangeReason::transcriptRemoved,
                                                      TranscriptCorpusAffectedScope::directories({folder}),
                                                      TranscriptCorpusChangePhase::settled);
                              return failure;
                          });
                  })
        .unwrap();
}

// Moves one sidecar to the Trash. The result is true after a move and false when there was no
// sidecar; a path that fails the checks, missing file actions or a failed move ends the future
// with an exception.
QFuture<bool> TranscriptionCoordinator::trashSidecar(const std::string& sidecarPath, const std::string& directoryPath) {
    const std::filesystem::path sidecar(sidecarPath);
    // Two conditions keep other files from being moved: the name must end in the sidecar suffix,
    // and the file must lie directly in the given folder. Both folders are resolved first, so a
    // link in the path does not make equal folders look different.
    if (!sidecarPath.ends_with(TranscriptSidecar::kSuffix) || tm::resolvedPath(sidecar.parent_path()) != tm::resolvedPath(directoryPath))
        return QtFuture::makeExceptionalFuture<bool>(
            std::make_exception_ptr(TranscriptDeletionError::invalidSidecarPath(sidecarPath)));
    struct stat info {};
    // The entry itself is examined, not a link's target, so a symbolic link with a sidecar's name
    // fails the regular file test below. A directory fails it too.
    if (::lstat(sidecarPath.c_str(), &info) != 0) return QtFuture::makeReadyFuture(false);
    if (!S_ISREG(info.st_mode))
        return QtFuture::makeExceptionalFuture<bool>(
            std::make_exception_ptr(TranscriptDeletionError::invalidSidecarPath(sidecarPath)));
    if (!m_fileActions)
        return QtFuture::makeExceptionalFuture<bool>(
            std::make_exception_ptr(std::runtime_error("No file actions to move the sidecar to the Trash.")));
    // The path that the move may hand back is not needed, so a move that ends without an exception
    // counts as true. An exception passes through to the caller's future.
    return m_fileActions->moveToTrash(sidecarPath).then([](const std::optional<std::string>&) { return true; });
}

QFuture<void> TranscriptionCoordinator::trashSidecarOfMedia(const std::string& mediaPath) {
    // The sidecar is named after the media as given; only its folder is resolved.
    const std::string folder = tm::resolvedPath(std::filesystem::path(mediaPath).parent_path());
    // Dropping the flag makes media without a sidecar a success, while exceptions still reach the
    // caller.
    return trashSidecar(TranscriptSidecar::url(mediaPath).string(), folder).then([](bool) {});
}

// ---- Relink after a rename or move

QFuture<void> TranscriptionCoordinator::relinkMovedTranscript(const std::string& oldPathGiven,
                                                              const std::string& newPathGiven) {
    // Moves everything kept under the old path to the new one: first the state in memory, on the
    // calling thread, then the stored rows in the background. Both paths are resolved, because
    // that is the form of the keys.
    const std::string oldPath = tm::resolvedPath(oldPathGiven);
    const std::string newPath = tm::resolvedPath(newPathGiven);
    // Two spellings of one file need no move, and going on would be harmful: the insert and erase
    // below would act on the same key and lose the status.
    if (oldPath == newPath) return QtFuture::makeReadyFuture();

    if (const auto it = m_statusByPath.find(oldPath); it != m_statusByPath.end()) {
        // The status is published twice, first under both paths and then under the new one alone,
        // so no published map is without a status for the moved media.
        auto moved = m_statusByPath;
        moved.insert_or_assign(newPath, it->second);
        setStatusByPath(moved);
        moved.erase(oldPath);
        setStatusByPath(std::move(moved));
    }
    if (const auto it = m_settledMediaMtimeByPath.find(oldPath); it != m_settledMediaMtimeByPath.end()) {
        // The date is copied out first because erasing the entry invalidates the iterator.
        const SystemTime date = it->second;
        m_settledMediaMtimeByPath.erase(it);
        m_settledMediaMtimeByPath.insert_or_assign(newPath, date);
    }
    // The erase returns the number of entries removed, so the new path is marked as skipped only
    // if the old one was.
    if (m_sessionSkippedPaths.erase(oldPath)) m_sessionSkippedPaths.insert(newPath);
    // Remembers for the background step whether a stored exclusion has to follow as well.
    bool exclusionMoved = false;
    if (m_automaticExclusionPaths.contains(oldPath)) {
        auto paths = m_automaticExclusionPaths;
        paths.erase(oldPath);
        paths.insert(newPath);
        setAutomaticExclusionPaths(std::move(paths));
        exclusionMoved = true;
    }

    // The state in memory has moved by now, so it follows the media even when no store is open.
    std::shared_ptr<TranscriptStore> store = openStore();
    if (!store) return QtFuture::makeReadyFuture();
    const std::string oldFolder = std::filesystem::path(oldPath).parent_path().string();
    const std::string newFolder = tm::resolvedFolder(newPathGiven);
    return runInBackground<void>("transcript-relink", [=, this](std::stop_token stop) {
        try {
            // The transcript row goes first and the exclusion only after it. If either write
            // fails, the failure is shown, the remaining steps are left out and no corpus change
            // is published.
            store->moveTranscript(newPath, newFolder, oldPath);
        } catch (const std::exception&) {
            const auto failure = tm::relinkFailure(std::current_exception());
            onMain([&] { reportAndShow(failure); }, stop);
            return;
        }
        if (exclusionMoved) {
            try {
                // The locator is made from the new location, since the exclusion is stored with a
                // locator beside its path.
                store->moveExclusion(newPath, newFolder, makeFolderLocator(newPathGiven), oldPath);
            } catch (const std::exception&) {
                const auto failure = tm::relinkFailure(std::current_exception());
                onMain([&] { reportAndShow(failure); }, stop);
                return;
            }
        }
        // Both folders are named, because the old one lost a transcript and the new one gained it.
        onMain([&] {
            publishCorpusChange(TranscriptCorpusChangeReason::sidecarAdopted,
                                TranscriptCorpusAffectedScope::directories({oldFolder, newFolder}),
                                TranscriptCorpusChangePhase::settled);
        }, stop);
    });
}

// ---- The guard between media moves and transcript deletions

bool TranscriptionCoordinator::tryBeginCompanionMutation(const std::string& sourceFolder,
                                                         const std::string& destinationFolder) {
    // A set, so that a move within one folder counts that folder once. The end of the mutation
    // builds the same set, which keeps the counts balanced.
    const std::set<std::string> folders{tm::resolvedPath(sourceFolder), tm::resolvedPath(destinationFolder)};
    // Every folder is checked before any is counted, so a refusal leaves no count behind that
    // nobody would take back.
    for (const auto& folder : folders)
        if (m_deletionBarriers.contains(folder)) return false;
    // Counts rather than flags, because moves may overlap. While A to B and A to C both run, A
    // stands at 2 and B and C at 1 each.
    for (const auto& folder : folders) ++m_companionMutationBarrierCounts[folder];
    return true;
}

// Takes back what one successful tryBeginCompanionMutation added. It must be called once for each
// success, with the same two folders, and not after a refusal.
void TranscriptionCoordinator::endCompanionMutationBarrier(const std::string& sourceFolder, const std::string& destinationFolder) {
    const std::set<std::string> folders{tm::resolvedPath(sourceFolder), tm::resolvedPath(destinationFolder)};
    for (const auto& folder : folders) {
        const auto it = m_companionMutationBarrierCounts.find(folder);
        if (it == m_companionMutationBarrierCounts.end()) continue;
        // An entry is removed when its count reaches zero, so an entry in the map means that a
        // move is still under way. A folder at 2 drops to 1 and stays; the next end removes it.
        if (--it->second <= 0) m_companionMutationBarrierCounts.erase(it);
    }
}

// ---- Automatic exclusions

QFuture<void> TranscriptionCoordinator::setAutomaticTranscriptionExcluded(const std::string& url, bool excluded) {
    // Excludes a file from automatic transcription or takes it back in. The store is written
    // first, and the set in memory changes only after that succeeded, so a failed write leaves the
    // set as it was. Such a failure is shown to the user and does not come out as an exception.
    std::shared_ptr<TranscriptStore> store = openStore();
    if (!store) return QtFuture::makeReadyFuture();
    const std::string path = tm::resolvedPath(url);
    const std::string folder = tm::resolvedFolder(url);

    // The store write runs on the launcher; every step after it continues on the
    // main thread, so no launcher thread waits on another's work.
    if (!excluded) {
        return thenOn(runInBackground<bool>("transcription-include",
                                            [store, path](std::stop_token) {
                                                store->deleteExclusion(path);
                                                return true;
                                            }),
                      this,
                      [this, path, folder](QFuture<bool> deleted) -> QFuture<bool> {
                          try {
                              deleted.waitForFinished();
                          } catch (...) {
                              reportAndShow(tm::exclusionFailure(std::current_exception()));
                              return QtFuture::makeReadyFuture(false);
                          }
                          auto paths = m_automaticExclusionPaths;
                          paths.erase(path);
                          setAutomaticExclusionPaths(std::move(paths));
                          // A skip from this session is dropped too; otherwise it would outlast
                          // the exclusion that was just removed.
                          m_sessionSkippedPaths.erase(path);
                          // A status pass is worth running only if the folder is enabled and the
                          // file is still there. In other cases the exclusion is gone and nothing
                          // more happens.
                          if (!m_enabledDirectories.contains(folder) || !itemExists(path))
                              return QtFuture::makeReadyFuture(false);
                          return refreshFolderStatuses(folder);
                      })
            .unwrap()
            .then([](bool) {});
    }

    TranscriptionAutomationExclusion exclusion;
    exclusion.filePath = path;
    exclusion.directoryPath = folder;
    exclusion.bookmark = makeFolderLocator(url);
    // Holds nothing when the file's date cannot be read; the exclusion is saved all the same.
    exclusion.mediaModifiedAt = contentModificationDateOf(url);
    exclusion.createdAt = std::chrono::system_clock::now();
    return thenOn(runInBackground<bool>("transcription-exclude",
                                        [store, exclusion](std::stop_token) {
                                            store->saveExclusion(exclusion);
                                            return true;
                                        }),
                  this,
                  [this, path, folder](QFuture<bool> saved) -> QFuture<void> {
                      try {
                          saved.waitForFinished();
                      } catch (...) {
                          reportAndShow(tm::exclusionFailure(std::current_exception()));
                          return QtFuture::makeReadyFuture();
                      }
                      // From here there are three cases: the file is being worked on now, it is
                      // waiting in the queue, or neither. Only the first two need more than the
                      // changed set.
                      auto paths = m_automaticExclusionPaths;
                      paths.insert(path);
                      setAutomaticExclusionPaths(std::move(paths));
                      m_sessionSkippedPaths.erase(path);
                      // Running work is ended by the skip, and the activity counts below are not
                      // touched on this route.
                      if (m_activePath == path) {
                          skipActiveItem();
                          return QtFuture::makeReadyFuture();
                      }
                      // The pending requests are not keyed by path, so they are searched for one
                      // with this path.
                      const bool pending = std::any_of(m_pendingRequestContexts.begin(), m_pendingRequestContexts.end(),
                                                       [&](const auto& entry) { return entry.second.path == path; });
                      if (!pending) return QtFuture::makeReadyFuture();
                      return thenOn(withdrawPendingRequest(path), this, [this, path, folder] {
                          if (const auto it = m_directoryActivities.find(folder); it != m_directoryActivities.end()) {
                              // A copy is changed and then put back whole. The lookup is made
                              // after the withdrawal, since the folder's activity may have ended
                              // in the meantime.
                              DirectoryActivity activity = it->second;
                              // The file leaves the total but the total never falls below what is
                              // done. With 2 of 5 completed the total becomes 4; with 3 of 3 it
                              // stays 3 and not 2.
                              activity.totalCount = std::max(activity.completedCount, activity.totalCount - 1);
                              std::erase(activity.workPaths, path);
                              activity.estimatedWorkByPath.erase(path);
                              activity.completionByPath.erase(path);
                              m_directoryActivities.insert_or_assign(folder, std::move(activity));
                          }
                          publishDirectoryProgress(folder);
                          // The withdrawn file may have been the last one open in the folder, in
                          // which case no later completion would come to settle the activity.
                          settleDirectoryActivityIfFinished(folder);
                      });
                  })
        .unwrap();
}

// ---- Sidecars beside exports and found in folders

QFuture<void> TranscriptionCoordinator::indexExportedSidecars(std::vector<std::string> paths) {
    // Indexes the sidecars that lie beside the given media files, one file at a time, and sets
    // each file's status from the result. Without an open store nothing is done.
    std::shared_ptr<TranscriptStore> store = openStore();
    if (!store) return QtFuture::makeReadyFuture();
    // The steps run after this call has returned, so they share ownership of the list instead of
    // referring to the argument.
    auto media = std::make_shared<const std::vector<std::string>>(std::move(paths));
    return inTurn(media->size(), [this, media, store](std::size_t index) -> QFuture<void> {
        const std::string& path = (*media)[index];
        const auto sidecarDate = TranscriptSidecar::modificationDate(path);
        // Media without a readable sidecar date is passed over, and the run goes on with the next
        // path.
        if (!sidecarDate) return QtFuture::makeReadyFuture();
        const std::filesystem::path url(path);
        const FileItem item = FileItem::placeholder(url, url.filename().string(), false,
                                                    classifyMediaKind(url.string(), std::nullopt, false).kind, false,
                                                    std::nullopt);
        return thenOn(
            indexSidecar(item, tm::resolvedFolder(path), *sidecarDate, mediaModificationDate(path), store), this,
            [this](const std::optional<TranscriptSummary>& summary) {
                // Nothing was adopted, so the status the media had is left alone.
                if (!summary) return;
                setStatus(summary->completionState == TranscriptCompletion::State::partial
                              ? TranscriptStatus::partial(*summary)
                              : TranscriptStatus::transcribed(*summary),
                          summary->filePath);
            });
    });
}

// Reads a sidecar, writes it to the index and returns the summary of the row. An empty result
// covers every reason for not adopting it; only a failed index write is also shown to the user.
// Reading and validation run on the calling thread, the index writes in the background.
QFuture<std::optional<TranscriptSummary>> TranscriptionCoordinator::indexSidecar(FileItem item, std::string directoryPath,
                                                                                 SystemTime sidecarModifiedAt,
                                                                                 SystemTime mediaModifiedAt,
                                                                                 std::shared_ptr<TranscriptStore> store) {
    using Adopted = std::optional<TranscriptSummary>;
    if (!store) return QtFuture::makeReadyFuture(Adopted());
    // A sidecar that cannot be read, decoded or validated is no transcript; nothing to report.
    const auto bytes = TranscriptSidecar::read(item.url);
    if (!bytes) return QtFuture::makeReadyFuture(Adopted());
    auto decoded = TranscriptSidecar::decodeAndValidate(bytes.value());
    if (!decoded) return QtFuture::makeReadyFuture(Adopted());
    // A partial transcript's later windows are in its checkpoint journal.
    auto document = std::make_shared<const TranscriptDocument>(
        TranscriptCheckpoints::applied(std::move(decoded).value(), item.url));
    const TranscriptCompletion completion = document->effectiveCompletion();
    // A partial transcript continues one exact media revision; a complete one stands on its own.
    if (completion.state == TranscriptCompletion::State::partial) {
        // If the media was replaced after a partial transcript was made, the remaining windows
        // would belong to other content. A partial transcript that names no source revision, or
        // media whose revision cannot be read, is turned away as well.
        const auto current = TranscriptSourceRevision::forFile(item.url);
        if (!current || !completion.sourceRevision ||
            !current.value().isSameFile(*completion.sourceRevision))
            return QtFuture::makeReadyFuture(Adopted());
    }
    const std::string path = tm::resolvedPath(item.url);
    // Carries the error as a value next to the summary, so that the continuation on the main
    // thread can report it.
    struct Written {
        TranscriptSummary summary;
        std::exception_ptr error;
    };
    return thenOn(
               runInBackground<Written>("transcript-sidecar-adoption",
                                        [store, document, completion, path, directoryPath, mediaModifiedAt,
                                         sidecarModifiedAt](std::stop_token) -> Written {
                                            // Made from the document before the write, so there is
                                            // a summary to return even if the row cannot be read
                                            // back.
                                            Written written{TranscriptSummary::of(*document, path, directoryPath,
                                                                                  mediaModifiedAt, sidecarModifiedAt),
                                                            nullptr};
                                            try {
                                                store->indexTranscript(path, directoryPath, *document, mediaModifiedAt,
                                                                       sidecarModifiedAt, completion);
                                            } catch (...) {
                                                written.error = std::current_exception();
                                                return written;
                                            }
                                            // The row as the index keeps it (its dates at the store's precision), so
                                            // that a later pass that reads the row sets the very same status.
                                            try {
                                                // A missing row or a failed read is no failure of
                                                // the adoption, because the write has succeeded; the
                                                // summary made above is used then.
                                                if (auto stored = store->summary(path))
                                                    written.summary = std::move(*stored);
                                            } catch (...) {
                                            }
                                            return written;
                                        }),
               this,
               [this, store, url = item.url](Written written) -> QFuture<Adopted> {
                   if (written.error) {
                       reportAndShow(tm::adoptionFailure(written.error));
                       return QtFuture::makeReadyFuture(Adopted());
                   }
                   const TranscriptSummary summary = std::move(written.summary);
                   QFuture<void> bookmarked = QtFuture::makeReadyFuture();
                   // A bookmark is an extra: without a locator, or when its write fails, the
                   // transcript still counts as adopted.
                   if (const auto bookmark = makeFolderLocator(url))
                       bookmarked = runInBackground<void>(
                           "transcript-sidecar-bookmark",
                           [store, bookmark = *bookmark, path = summary.filePath](std::stop_token) {
                               try {
                                   store->updateBookmark(bookmark, path);
                               } catch (...) {
                                   // The row keeps the bookmark it had.
                               }
                           });
                   // The change is published after the bookmark write has ended, so listeners that
                   // read the row then do not race with it.
                   return thenOn(bookmarked, this, [this, summary] {
                       publishCorpusChange(TranscriptCorpusChangeReason::sidecarAdopted,
                                           TranscriptCorpusAffectedScope::directories({summary.directoryPath}),
                                           TranscriptCorpusChangePhase::settled);
                       return Adopted(summary);
                   });
               })
        .unwrap();
}

// Lists a folder's sidecars on the global thread pool, so the caller's thread does not wait for
// the disk. An exception from the listing is handed on through the future.
QFuture<std::vector<std::string>> TranscriptionCoordinator::listSidecarFiles(const std::string& folder) {
    // QPromise cannot be copied, so the pool's task holds it through a shared pointer, which also
    // keeps it alive after this function returns.
    auto promise = std::make_shared<QPromise<std::vector<std::string>>>();
    promise->start();
    QFuture<std::vector<std::string>> future = promise->future();
    QThreadPool::globalInstance()->start([promise, folder] {
        try {
            std::vector<std::string> paths;
            for (const auto& path : tm::listSidecarFiles(folder)) paths.push_back(path.string());
            promise->addResult(std::move(paths));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        // Reached after a result as well as after an exception; without it the future would never
        // count as finished and its continuations would not run.
        promise->finish();
    });
    return future;
}

}  // namespace tovrin
