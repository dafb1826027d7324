// What the per-folder reconciliation asks to follow media moved outside the
// application: the relinking of transcripts whose media vanished, candidates
// for a vanished file, volume identity, and the bookmarks of indexed media
// that have none yet.
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include "Tovrin/core/file_operations.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/transcriptioncoordinator/transcription_maintenance.h"
#include "Tovrin/transcripts/transcript_sidecar.h"

#include <algorithm>
#include <unordered_set>

namespace tovrin {

namespace tm = transcription_maintenance;

namespace {

bool isAudioOrVideo(MediaKind kind) { return kind == MediaKind::audio || kind == MediaKind::video; }

std::string sidecarOf(const std::string& media) { return TranscriptSidecar::url(media).string(); }

// The file manager's move of a sidecar: refused, never replacing, when the destination exists.
bool moveSidecar(const std::string& from, const std::string& to) {
    // A truthy result from rename means failure, so the negation makes true mean that the sidecar
    // now sits at its new place.
    return !FileOperations::system()->rename(from, to, /*noReplace*/ true);
}

}  // namespace

// What relinking one folder's vanished media shares between its steps.
struct TranscriptionCoordinator::Relinking {
    // The folder's transcripts by media path as they stood before relinking. They are not updated
    // here, so they also serve as the fallback result when the store can't be read again.
    std::map<std::string, TranscriptSummary> rows;
    // Audio and video items of the folder by resolved path, the pool that matching chooses from.
    std::map<std::string, FileItem> listed;
    std::vector<std::string> vanished;  // in ascending order
    std::map<std::string, TranscriptStore::Bookmark> bookmarks;
    // Resolved paths that a relinked transcript has already taken in this run. An entry is added
    // only after its move is done, so the indexes have to be handled one after another for two
    // vanished files not to end at one target.
    std::set<std::string> claimed;
    // Vanished path to resolved new path. Matching skips what is in here, and a non-empty map is
    // what makes the rows be read again at the end.
    std::map<std::string, std::string> relinked;
    // Vanished media whose fate stayed undecided: several candidates, an unconfirmed length or a
    // refused sidecar move.
    std::set<std::string> kept;
};

// By bookmark: the file system knows where the media went.
QFuture<void> TranscriptionCoordinator::relinkByBookmark(const std::shared_ptr<Relinking>& r,
                                                         const std::shared_ptr<TranscriptStore>& store,
                                                         std::size_t index) {
    const std::string vanished = r->vanished[index];
    const auto bookmark = r->bookmarks.find(vanished);
    // Giving up in this step records nothing in kept or relinked, so matching still gets its turn
    // with the same path.
    if (bookmark == r->bookmarks.end() || !m_resolveBookmark) return QtFuture::makeReadyFuture();
    const QByteArray bytes(reinterpret_cast<const char*>(bookmark->second.data()),
                           static_cast<qsizetype>(bookmark->second.size()));
    const auto url = m_resolveBookmark(bytes);
    if (!url || !url->isLocalFile()) return QtFuture::makeReadyFuture();
    const std::string moved = url->toLocalFile().toStdString();
    // Both spellings are needed: the resolved one is compared with store rows and claimed paths,
    // while the one the bookmark gave locates the sidecar and is handed to relinkMovedTranscript.
    const std::string resolved = tm::resolvedPath(moved);
    if (!isAudioOrVideo(classifyMediaKind(moved, std::nullopt, false).kind)) return QtFuture::makeReadyFuture();
    // A bookmark that still leads to the old path tells nothing new, since that file was already
    // found missing. A claimed target belongs to a transcript relinked earlier in this run.
    if (resolved == vanished || r->claimed.contains(resolved)) return QtFuture::makeReadyFuture();
    return thenOn(runInBackground<bool>("transcript-relink-row",
                                        [store, resolved](std::stop_token) {
                                            try {
                                                return store->summary(resolved).has_value();
                                            } catch (...) {
                                                return false;  // an unreadable row counts as none
                                            }
                                        }),
                  this,
                  [this, r, vanished, moved, resolved](bool indexed) -> QFuture<void> {
                      // The new place already has a transcript of its own.
                      if (indexed || !tm::fileExists(resolved)) return QtFuture::makeReadyFuture();
                      const std::string from = sidecarOf(vanished), to = sidecarOf(moved);
                      // The old sidecar must exist, the new place must have none, and both must
                      // share a volume. Otherwise the sidecar stays put and the index is left
                      // alone.
                      if (!tm::fileExists(from) || tm::fileExists(to) || !isOnSameVolume(from, moved))
                          return QtFuture::makeReadyFuture();
                      // The sidecar moves before the index is told. If the move is refused, the
                      // row still names the old path and agrees with what is on disk.
                      if (!moveSidecar(from, to)) return QtFuture::makeReadyFuture();
                      return thenOn(relinkMovedTranscript(vanished, moved), this, [r, vanished, resolved] {
                          r->claimed.insert(resolved);
                          r->relinked.insert_or_assign(vanished, resolved);
                      });
                  })
        .unwrap();
}

// By matching: one unindexed file of the folder that looks like the vanished one.
QFuture<void> TranscriptionCoordinator::relinkByMatching(const std::shared_ptr<Relinking>& r, std::size_t index) {
    const std::string vanished = r->vanished[index];
    // The bookmark pass has already settled this one, and its sidecar is no longer at the old
    // place.
    if (r->relinked.contains(vanished)) return QtFuture::makeReadyFuture();
    const auto row = r->rows.find(vanished);
    if (row == r->rows.end() || !tm::fileExists(sidecarOf(vanished))) return QtFuture::makeReadyFuture();
    // Decides how much proof is needed further down: with a recorded size the single candidate is
    // accepted at once, without one its duration is compared as well.
    const bool sizeRequired = tm::recordedMediaSize(vanished).has_value();
    const auto candidates = relinkCandidates(row->second, vanished, r->listed, r->rows, r->claimed);
    // No candidate leaves the path out of both kept and relinked, so the caller can tell it from
    // an undecided case.
    if (candidates.empty()) return QtFuture::makeReadyFuture();
    // Two equally fitting files, say two copies of one recording, give no ground for choosing, so
    // neither is taken and the transcript is held as undecided.
    if (candidates.size() > 1) {
        r->kept.insert(vanished);
        return QtFuture::makeReadyFuture();
    }
    // Copied because the continuations below run after the candidate list is gone.
    const FileItem candidate = candidates.front();
    const double recordedDuration = row->second.durationSeconds;
    // A date alone is weak evidence (copies keep dates, some volumes count in 2 s
    // steps): without a recorded size the media's length must agree too.
    QFuture<bool> confirmed = QtFuture::makeReadyFuture(true);
    if (!sizeRequired) {
        auto catalog = m_fileCatalog;
        confirmed = runInBackground<bool>("transcript-relink-duration",
                                          [catalog, candidate, recordedDuration](std::stop_token stop) {
                                              // Without a catalog the length can't be confirmed,
                                              // which counts as a mismatch and puts the path in
                                              // kept.
                                              if (!catalog) return false;
                                              // get() blocks until the metadata is there, which is
                                              // why this runs in a background task.
                                              const FileItem enriched = catalog->enrichMetadata(candidate, stop).get();
                                              return tm::isSameMediaDuration(enriched.durationSeconds,
                                                                             recordedDuration);
                                          });
    }
    return thenOn(confirmed, this,
                  [this, r, vanished, candidate](bool same) -> QFuture<void> {
                      if (!same) {
                          // Neither the same media for sure nor surely gone: its sidecar stays.
                          r->kept.insert(vanished);
                          return QtFuture::makeReadyFuture();
                      }
                      const std::string target = candidate.url.string();
                      // A sidecar already lying beside the candidate makes the move fail, so it is
                      // never overwritten and the vanished transcript goes to kept.
                      if (!moveSidecar(sidecarOf(vanished), sidecarOf(target))) {
                          r->kept.insert(vanished);
                          return QtFuture::makeReadyFuture();
                      }
                      return thenOn(relinkMovedTranscript(vanished, target), this, [r, vanished, target] {
                          const std::string resolved = tm::resolvedPath(target);
                          r->claimed.insert(resolved);
                          r->relinked.insert_or_assign(vanished, resolved);
                      });
                  })
        .unwrap();
}

// Finds the rows whose media is gone, tries bookmarks for all of them, then matching for the rest,
// and returns the rows with the kept and relinked paths. Each step is chained on the one before,
// and the shared Relinking object lives as long as the lambdas holding it.
QFuture<TranscriptionCoordinator::VanishedRelinking> TranscriptionCoordinator::relinkVanishedTranscripts(
    std::map<std::string, TranscriptSummary> rows, const std::vector<FileItem>& items, std::string directoryPath,
    std::shared_ptr<TranscriptStore> store, const std::vector<std::string>& resolvedPaths) {
    auto r = std::make_shared<Relinking>();
    r->rows = std::move(rows);
    const auto isListedMedia = [&](std::size_t i) { return !items[i].isDirectory && isAudioOrVideo(items[i].mediaKind); };
    std::vector<std::string> ownPaths;
    // resolvedPaths runs parallel to items by index. A list that is too short is ignored as a
    // whole: with 3 items and 2 paths, the paths of all listed media are resolved here. Entries
    // for other items stay empty and are never read, as every use checks isListedMedia first.
    if (resolvedPaths.size() < items.size()) {
        ownPaths.resize(items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            if (isListedMedia(i)) ownPaths[i] = tm::resolvedPath(items[i].url);
    }
    const std::vector<std::string>& paths = resolvedPaths.size() < items.size() ? ownPaths : resolvedPaths;
    // The paths alone tell what vanished; the items are copied only when something did.
    std::unordered_set<std::string_view> listedPaths;
    // The set holds views into paths, not copies, so paths must stay unchanged while the set is in
    // use.
    listedPaths.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        if (isListedMedia(i)) listedPaths.insert(paths[i]);
    // Absence from the listing isn't enough: a row whose file is missing from items but still on
    // disk is not treated as vanished.
    for (const auto& [path, row] : r->rows)
        if (!listedPaths.contains(path) && !tm::fileExists(path)) r->vanished.push_back(path);
    if (r->vanished.empty() || !store) return QtFuture::makeReadyFuture(VanishedRelinking{std::move(r->rows), {}, {}});
    for (std::size_t i = 0; i < items.size(); ++i)
        if (isListedMedia(i)) r->listed.insert_or_assign(paths[i], items[i]);
    // The order decides who wins when two vanished files lead to one target: a.mp4 is handled
    // before b.mp4 and claims it.
    std::sort(r->vanished.begin(), r->vanished.end());

    const auto byBookmark = [this, r, store](std::size_t index) { return relinkByBookmark(r, store, index); };
    const auto byMatching = [this, r](std::size_t index) { return relinkByMatching(r, index); };

    // The nested calls read from the inside out: load bookmarks, run the bookmark pass, run the
    // matching pass, build the result. Matching must come last, so that files claimed through a
    // bookmark are left out of its candidates.
    return thenOn(thenOn(thenOn(runInBackground<std::map<std::string, TranscriptStore::Bookmark>>(
                                    "transcript-relink-bookmarks",
                                    [store, directoryPath](
                                        std::stop_token) -> std::map<std::string, TranscriptStore::Bookmark> {
                                        try {
                                            return store->bookmarks(directoryPath);
                                        } catch (...) {
                                            // Unreadable bookmarks only make the first pass find
                                            // nothing; matching still runs.
                                            return {};
                                        }
                                    }),
                                this,
                                [this, r, byBookmark](std::map<std::string, TranscriptStore::Bookmark> bookmarks) {
                                    r->bookmarks = std::move(bookmarks);
                                    return inTurn(r->vanished.size(), byBookmark);
                                })
                             .unwrap(),
                         this, [this, r, byMatching] { return inTurn(r->vanished.size(), byMatching); })
                      .unwrap(),
                  this,
                  [this, r, store, directoryPath]() -> QFuture<VanishedRelinking> {
                      // Nothing was relinked, so the rows given at the start are returned without
                      // asking the store again.
                      if (r->relinked.empty())
                          return QtFuture::makeReadyFuture(VanishedRelinking{r->rows, r->kept, {}});
                      return runInBackground<VanishedRelinking>(
                          "transcript-relink-rows", [r, store, directoryPath](std::stop_token) {
                              try {
                                  return VanishedRelinking{store->summaries(directoryPath), r->kept, r->relinked};
                              } catch (...) {
                                  // The old rows still carry the vanished paths here, but relinked
                                  // tells the caller where those media went.
                                  return VanishedRelinking{r->rows, r->kept, r->relinked};
                              }
                          });
                  })
        .unwrap();
}

std::vector<FileItem> TranscriptionCoordinator::relinkCandidates(
    const TranscriptSummary& summary, const std::string& vanishedMedia, const std::map<std::string, FileItem>& listing,
    const std::map<std::string, TranscriptSummary>& folderSummaries, const std::set<std::string>& leaveOut) {
    // The qualified name is needed: a bare relinkCandidates would find this member again and
    // recurse.
    return transcription_maintenance::relinkCandidates(summary, vanishedMedia, listing, folderSummaries, leaveOut);
}

bool TranscriptionCoordinator::isOnSameVolume(const std::string& a, const std::string& b) {
    return transcription_maintenance::isOnSameVolume(a, b);
}

// For callers that own their item list: it is moved into a shared constant vector and passed to
// the overload below.
QFuture<void> TranscriptionCoordinator::backfillMediaBookmarks(std::map<std::string, TranscriptSummary> summaries,
                                                               std::vector<FileItem> items, std::string directoryPath,
                                                               std::shared_ptr<TranscriptStore> store) {
    return backfillMediaBookmarks(std::move(summaries), std::make_shared<const std::vector<FileItem>>(std::move(items)),
                                  std::move(directoryPath), std::move(store));
}

QFuture<void> TranscriptionCoordinator::backfillMediaBookmarks(std::map<std::string, TranscriptSummary> summaries,
                                                               std::shared_ptr<const std::vector<FileItem>> items,
                                                               std::string directoryPath,
                                                               std::shared_ptr<TranscriptStore> store) {
    // A null item list ends here because the task dereferences it. An empty but present list still
    // goes through.
    if (summaries.empty() || !store || !items) return QtFuture::makeReadyFuture();
    // Store work only: it touches no coordinator state.
    return runInBackground<void>("media-bookmark-backfill",
                                 [summaries = std::move(summaries), items = std::move(items),
                                  directoryPath = std::move(directoryPath), store](std::stop_token) {
                                     // The task holds its own summaries and path and shares
                                     // ownership of the items and the store, so all of them
                                     // outlive the caller.
                                     transcription_maintenance::backfillMediaBookmarks(summaries, *items, directoryPath,
                                                                                       *store);
                                 });
}

}  // namespace tovrin
