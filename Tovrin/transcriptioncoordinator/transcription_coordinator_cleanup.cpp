// Turning a folder's transcription off with its transcripts deleted: the
// inventory of what would go, the cleanup itself (setting off, a wait while
// the folder's work still runs, each sidecar to the Trash and its index row
// out, then the inventory again to verify), forgetting the folder's
// capability record, and the segments the transcript panel shows.
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include "Tovrin/files/standardized_path.h"
#include "Tovrin/library/monitored_directory_registry.h"
#include "Tovrin/transcriptioncoordinator/transcription_maintenance.h"
#include "Tovrin/transcripts/transcript_sidecar.h"

#include <QTimer>

namespace tovrin {

namespace tm = transcription_maintenance;

namespace {

using Stage = TranscriptDeletionFailure::Stage;

// The wait's look again, on the main loop's clock.
constexpr std::chrono::milliseconds kActiveWorkPollInterval{50};

}  // namespace

// What one cleanup holds from its start to its return.
struct TranscriptionCoordinator::CleanupRun {
    std::string folder;      // as given
    std::string folderPath;  // links resolved
    std::stop_token stop;
    // Opened once in turnOffAndDeleteTranscripts; the row deletions then use this same handle.
    std::shared_ptr<TranscriptStore> store;
    // Taken only after the folder's work has ended. The steps for each path read this copy, so
    // they all judge by the same picture of the folder.
    TranscriptDeletionInventory inventory;
    TranscriptDirectoryDeletionResult result;
    // Media paths with nothing left to remove as far as the cleanup knows. A path with a failed
    // step never gets in, and the verification looks at these paths only.
    std::set<std::string> finished;

    // Records a failure without stopping anything: the caller decides whether the run goes on, so
    // one result can carry failures from several paths.
    void fail(Stage stage, std::string path, std::string message) {
        result.failures.push_back({stage, std::move(path), std::move(message)});
    }
};

// Works in two steps: a background task reads the index and lists the sidecars, then a
// continuation adds what only the coordinator knows. The cleanup calls this twice, before and
// after deleting, so both pictures are built by the same rules.
QFuture<TranscriptDeletionInventory> TranscriptionCoordinator::deletionInventory(const std::string& folder) {
    std::shared_ptr<TranscriptStore> store = openStore();
    if (!store)
        return QtFuture::makeExceptionalFuture<TranscriptDeletionInventory>(
            std::make_exception_ptr(TranscriptDeletionError::databaseUnavailable()));
    // The store and the coordinator's maps are keyed by the resolved path, while the sidecars are
    // listed under the folder as given.
    const std::string folderPath = tm::resolvedPath(folder);
    return thenOn(runInBackground<TranscriptDeletionInventory>(
                      "transcript-deletion-inventory",
                      [store, folder, folderPath](std::stop_token) {
                          TranscriptDeletionInventory inventory;
                          inventory.directoryPath = folderPath;
                          for (const auto& [path, row] : store->summaries(folderPath))
                              inventory.indexedMediaPaths.insert(path);
                          const std::string_view suffix = TranscriptSidecar::kSuffix;
                          for (const auto& sidecar : tm::listSidecarFiles(folder)) {
                              std::string media = sidecar.string();
                              // Cutting the suffix off the sidecar's path leaves the media path:
                              // 40 characters with a suffix of 10 leave 30. The listed path must
                              // be at least as long as the suffix, since the subtraction is
                              // unsigned.
                              media.resize(media.size() - suffix.size());
                              // Only the folder's own sidecars; a linked media file is keyed by its target.
                              if (tm::resolvedPath(std::filesystem::path(media).parent_path()) != folderPath) continue;
                              // Resolving the media path gives sidecars and index rows the same
                              // kind of key, so the two sets can be merged and compared. The map
                              // holds one sidecar per media path; a later one with the same key
                              // replaces the earlier.
                              inventory.sidecarsByMediaPath.insert_or_assign(tm::resolvedPath(media), sidecar);
                          }
                          return inventory;
                      }),
                  this, [this, folderPath](TranscriptDeletionInventory inventory) {
                      // These members belong to the coordinator, so they are read here and not in
                      // the background task, which captures only the store and two strings.
                      inventory.queuedCount = static_cast<std::int64_t>(pendingContinuousRequests(folderPath).size());
                      inventory.hasActiveTranscription = m_activeDirectoryPath == folderPath;
                      return inventory;
                  });
}

// Refuses early if the folder can't be cleaned now, then chains the turn-off, the wait and the
// deletion. Expected failures come back inside the result and not as an exception, so a caller has
// to look at its failures list.
QFuture<TranscriptDirectoryDeletionResult> TranscriptionCoordinator::turnOffAndDeleteTranscripts(
    const std::string& folder, std::stop_token stop) {
    auto run = std::make_shared<CleanupRun>();
    run->folder = folder;
    run->folderPath = tm::resolvedPath(folder);
    run->stop = std::move(stop);
    run->result.directoryPath = run->folderPath;
    // For the refusals before the deletion barrier is up. They return directly and skip
    // endCleanup, as there is no barrier to lift and no change to publish.
    const auto stopped = [run](Stage stage, std::string message) {
        run->fail(stage, run->folderPath, std::move(message));
        return QtFuture::makeReadyFuture(run->result);
    };

    // A companion move still under way holds a nonzero count here. Deleting now could cross with
    // files being moved, so the cleanup gives up before it has changed anything.
    if (const auto it = m_companionMutationBarrierCounts.find(run->folderPath);
        it != m_companionMutationBarrierCounts.end() && it->second != 0)
        return stopped(Stage::configuration, tm::kCleanupMoveSettling);
    run->store = openStore();
    if (!run->store) {
        const TovrinFailure failure = tm::cleanupUnavailableFailure();
        failure.report(TovrinErrorArea::index);
        return stopped(Stage::discovery, failure.errorDescription());
    }
    // From here on no status pass and no companion move touches the folder.
    m_deletionBarriers.insert(run->folderPath);

    return thenOn(setTranscriptionEnabled(folder, false, std::nullopt, false, false), this,
                  [this, run](bool) -> QFuture<TranscriptDirectoryDeletionResult> {
                      // The set of enabled folders decides, not the bool handed to this
                      // continuation. If the folder is still in it, new transcripts could appear
                      // during the deletion, so nothing is deleted.
                      if (m_enabledDirectories.contains(run->folderPath)) {
                          run->fail(Stage::configuration, run->folderPath,
                                    m_storeErrorMessage.value_or(tm::kCleanupNotTurnedOff));
                          // Nothing was removed, so no corpus change is published.
                          return QtFuture::makeReadyFuture(endCleanup(run, false));
                      }
                      // A file still being transcribed could write its sidecar after the inventory
                      // was taken, so the inventory waits until the work has ended.
                      return thenOn(waitWhileFolderWorkRuns(run->folderPath, run->stop), this,
                                    [this, run](bool cancelled) -> QFuture<TranscriptDirectoryDeletionResult> {
                                        if (cancelled) {
                                            run->fail(Stage::cancellation, run->folderPath,
                                                      tm::kCleanupCancelledWaiting);
                                            return QtFuture::makeReadyFuture(endCleanup(run, true));
                                        }
                                        return deleteInventoriedTranscripts(run);
                                    })
                          .unwrap();
                  })
        .unwrap();
}

// Gives false once the folder has no active work, and true if the stop came while work was still
// running.
QFuture<bool> TranscriptionCoordinator::waitWhileFolderWorkRuns(std::string folderPath, std::stop_token stop) {
    // The turn-off interrupted the folder's work; its ending is not announced,
    // so the wait looks again after each interval. The pending timer holds it.
    struct Wait {
        QPromise<bool> promise;
        std::function<void()> look;
    };
    // Shared between this call and whichever timer is pending. The look closure holds only a weak
    // pointer, because a strong one stored inside Wait would keep Wait alive forever.
    auto wait = std::make_shared<Wait>();
    wait->promise.start();
    QFuture<bool> done = wait->promise.future();
    wait->look = [this, weak = std::weak_ptr<Wait>(wait), folderPath = std::move(folderPath), stop] {
        const auto held = weak.lock();
        if (!held) return;
        // If the work has already ended, the answer is false even when a stop was requested. The
        // cleanup then goes on, and deleteTranscriptOf reports the cancellation for each path.
        const bool running = m_activeDirectoryPath == folderPath;
        if (!running || stop.stop_requested()) {
            held->promise.addResult(running);
            held->promise.finish();
            return;
        }
        // The strong pointer in the timer's closure keeps Wait alive until the next look. With
        // work that ends 120 ms after the first look, the looks come at about 0, 50, 100 and 150
        // ms, and the last one finishes the future.
        QTimer::singleShot(kActiveWorkPollInterval, Qt::PreciseTimer, this, [held] { held->look(); });
    };
    // The first look happens at once, so with no active work the returned future is already
    // finished.
    wait->look();
    return done;
}

QFuture<TranscriptDirectoryDeletionResult> TranscriptionCoordinator::deleteInventoriedTranscripts(
    std::shared_ptr<CleanupRun> run) {
    // The continuation takes the future itself and not its value, so that an exception from the
    // inventory surfaces at result() inside the try.
    return thenOn(
               deletionInventory(run->folder), this,
               [this, run](QFuture<TranscriptDeletionInventory> taken) -> QFuture<TranscriptDirectoryDeletionResult> {
                   try {
                       run->inventory = taken.result();
                   } catch (...) {
                       const TovrinFailure failure = tm::cleanupInventoryFailure(std::current_exception());
                       failure.report(TovrinErrorArea::index);
                       run->fail(Stage::discovery, run->folderPath, failure.errorDescription());
                       return QtFuture::makeReadyFuture(endCleanup(run, true));
                   }
                   run->result.discoveredSidecars =
                       static_cast<std::int64_t>(run->inventory.sidecarsByMediaPath.size());
                   run->result.discoveredIndexRows = static_cast<std::int64_t>(run->inventory.indexedMediaPaths.size());
                   // The union of both sources, each path once. With rows for a and b and sidecars
                   // for b and c, the work is a, b, c: two sidecars to trash, one counted as
                   // already missing for a, and two rows to remove.
                   std::set<std::string> paths = run->inventory.indexedMediaPaths;
                   for (const auto& [path, sidecar] : run->inventory.sidecarsByMediaPath) paths.insert(path);
                   // Held by a shared pointer because the closures that index into it run after
                   // this function has returned.
                   auto work = std::make_shared<const std::vector<std::string>>(paths.begin(), paths.end());
                   return thenOn(thenOn(inTurn(work->size(),
                                               [this, run, work](std::size_t index) {
                                                   return deleteTranscriptOf(run, (*work)[index]);
                                               }),
                                        this, [this, run] { return deletionInventory(run->folder); })
                                     .unwrap(),
                                 this, [this, run](QFuture<TranscriptDeletionInventory> again) {
                                     try {
                                         const TranscriptDeletionInventory after = again.result();
                                         // Paths that failed or were cancelled already have their
                                         // own failure, so checking them again would report them
                                         // twice. A transcript found now that was not in the first
                                         // inventory is not counted as a failure.
                                         for (const auto& path : run->finished)
                                             if (after.sidecarsByMediaPath.contains(path) ||
                                                 after.indexedMediaPaths.contains(path))
                                                 run->fail(Stage::verification, path, tm::kCleanupStillExists);
                                     } catch (...) {
                                         const TovrinFailure failure =
                                             tm::cleanupUnverifiedFailure(std::current_exception());
                                         failure.report(TovrinErrorArea::index);
                                         // Without a second inventory nothing is known to have
                                         // failed to go, so one failure is recorded for the folder
                                         // as a whole, and the counts gathered so far stay in the
                                         // result.
                                         run->fail(Stage::verification, run->folderPath, failure.errorDescription());
                                     }
                                     return endCleanup(run, true);
                                 });
               })
        .unwrap();
}

// Takes the sidecar first and the row second. The stop is checked only on entry, so a path already
// begun is carried through to its row.
QFuture<void> TranscriptionCoordinator::deleteTranscriptOf(std::shared_ptr<CleanupRun> run, const std::string& path) {
    // Once cancelled, nothing more moves: every remaining path is told so.
    if (run->stop.stop_requested()) {
        run->fail(Stage::cancellation, path, tm::kCleanupCancelledItem);
        return QtFuture::makeReadyFuture();
    }
    // A path known only from the index has nothing to trash, so it starts with a ready true and
    // goes straight to its row.
    QFuture<bool> trashed = QtFuture::makeReadyFuture(true);
    if (const auto sidecar = run->inventory.sidecarsByMediaPath.find(path);
        sidecar != run->inventory.sidecarsByMediaPath.end()) {
        trashed =
            thenOn(trashSidecar(sidecar->second.string(), run->folderPath), this, [run, path](QFuture<bool> moved) {
                try {
                    // False: it had gone by the time it was to be moved.
                    if (moved.result())
                        ++run->result.trashedSidecars;
                    else
                        ++run->result.alreadyMissingSidecars;
                    // Moved or already gone, the sidecar is out of the way, so the row may follow.
                    return true;
                } catch (...) {
                    const TovrinFailure failure = tm::cleanupTrashFailure(std::current_exception());
                    failure.report(TovrinErrorArea::transcription);
                    run->fail(Stage::trash, path, failure.errorDescription());
                    return false;  // the row stays with the sidecar
                }
            });
    } else {
        ++run->result.alreadyMissingSidecars;
    }
    return thenOn(trashed, this,
                  [this, run, path](bool goesOn) -> QFuture<void> {
                      if (!goesOn) return QtFuture::makeReadyFuture();
                      // Shared by both successful ends, with and without a row. It must not run
                      // after a failed step, since it also clears the path's status and its
                      // remembered modification time.
                      const auto finish = [this, run, path] {
                          run->finished.insert(path);
                          setStatus(std::nullopt, path);
                          m_settledMediaMtimeByPath.erase(path);
                      };
                      // A sidecar that was never indexed is done once it is out of the way.
                      if (!run->inventory.indexedMediaPaths.contains(path)) {
                          finish();
                          return QtFuture::makeReadyFuture();
                      }
                      auto store = run->store;
                      // The background task hands its exception back as a plain value, null for
                      // success, so a failed row becomes an entry in the result and does not break
                      // the chain for the remaining paths.
                      return thenOn(
                          runInBackground<std::exception_ptr>("transcript-cleanup-row",
                                                              [store, path](std::stop_token) -> std::exception_ptr {
                                                                  try {
                                                                      store->deleteTranscript(path);
                                                                      return nullptr;
                                                                  } catch (...) {
                                                                      return std::current_exception();
                                                                  }
                                                              }),
                          this, [run, path, finish](std::exception_ptr error) {
                              if (error) {
                                  const TovrinFailure failure = tm::cleanupIndexFailure(error);
                                  failure.report(TovrinErrorArea::index);
                                  // The sidecar may already be in the Trash at this point. The
                                  // path stays out of finished, so its leftover row is reported
                                  // here once and not again by the verification.
                                  run->fail(Stage::index, path, failure.errorDescription());
                                  return;
                              }
                              ++run->result.removedIndexRows;
                              finish();
                          });
                  })
        .unwrap();
}

// The common end of a cleanup once its barrier is up. The change is published while the barrier
// still stands, and only then is the folder released.
TranscriptDirectoryDeletionResult TranscriptionCoordinator::endCleanup(std::shared_ptr<CleanupRun> run, bool publishes) {
    if (publishes)
        publishCorpusChange(TranscriptCorpusChangeReason::transcriptRemoved,
                            TranscriptCorpusAffectedScope::directories({run->folderPath}),
                            TranscriptCorpusChangePhase::settled);
    m_deletionBarriers.erase(run->folderPath);
    return run->result;
}

QFuture<void> TranscriptionCoordinator::forgetTranscriptionCapability(const std::string& folder) {
    // A folder that is turned on still needs its record, so the call does nothing for it.
    if (m_enabledDirectories.contains(tm::resolvedPath(folder))) return QtFuture::makeReadyFuture();
    if (!openMonitoredDirectoryRegistry()) return QtFuture::makeReadyFuture();
    // The background task works on its own copy of this handle and does not reach back into the
    // coordinator.
    auto library = m_cachedLibraryStore;
    // Keyed as the setting saved it.
    const std::string persisted = tm::resolvedPath(standardizedPath(folder));
    return runInBackground<void>("transcription-capability-forget", [library, persisted](std::stop_token) {
        try {
            library->removeCapability(MonitoredDirectoryRegistry::kCapabilityID, persisted);
        } catch (...) {
            // Nothing to tell: the record stays and a later forget tries again.
        }
    });
}

// Asks the index first and falls back to the sidecar when there is no store, the read throws or
// the index has no segments for the path.
QFuture<std::vector<TranscriptSegment>> TranscriptionCoordinator::transcriptSegments(const std::string& media) {
    // Opening reports its own failure; without a store the sidecar still answers.
    std::shared_ptr<TranscriptStore> store = openStore();
    // The index is keyed by the resolved path, while the sidecar lookup below uses the path as
    // given, so both go into the task.
    const std::string path = tm::resolvedPath(media);
    return runInBackground<std::vector<TranscriptSegment>>(
        "transcript-segments", [store, path, media](std::stop_token) -> std::vector<TranscriptSegment> {
            if (store) {
                try {
                    auto indexed = store->segments(path);
                    if (!indexed.empty()) return indexed;
                } catch (...) {
                }
            }
            // Beside the media as given, a link's own sidecar.
            auto loaded = TranscriptSidecar::load(media);
            // A sidecar that can't be loaded gives an empty list, so the caller can't tell it from
            // a transcript without segments.
            if (!loaded) return {};
            return std::move(loaded).value().segments;
        });
}

}  // namespace tovrin
