/*
 * Compares transcripts and their sidecar files with the media on disk, and words the progress
 * texts and failures that go with that upkeep. Nothing is remembered between calls: results come
 * from the arguments, the file system and the store passed in. To follow a moved file,
 * relinkCandidates narrows a listing by date and size, while the duration and volume checks are
 * separate tests that a caller can add. A file that cannot be read mostly turns into an empty
 * value or false, but listing a folder that cannot be opened throws. The failure builders only
 * construct a TovrinFailure and leave reporting it to the caller.
 */
#include "Tovrin/transcriptioncoordinator/transcription_maintenance.h"

#include "Tovrin/transcripts/transcript_sidecar.h"
#include "Tovrin/transcripts/transcript_store.h"
#include "Tovrin/volumes/folder_locator.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <chrono>
#include <string_view>
#include <cmath>
#include <system_error>

namespace tovrin::transcription_maintenance {

namespace {

// Compared with the case as written, at the end of the path.
constexpr const char* kSidecarSuffix = ".transcript.json";

// Both fields are empty when the stat failed, so they mean unknown and not zero.
struct ResourceValues {
    std::optional<SystemTime> modifiedDate;
    std::optional<std::int64_t> fileSize;
};

// Date and size from one stat (links followed, as a listing's file reads).
ResourceValues resourceValues(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    // The nanoseconds are added before the cast, so the date keeps its fraction of a second as far
    // as SystemTime can hold it.
    const auto since = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    return {SystemTime(std::chrono::duration_cast<SystemTime::duration>(since)), static_cast<std::int64_t>(info.st_size)};
}

double secondsBetween(SystemTime a, SystemTime b) {
    return std::abs(std::chrono::duration<double>(a - b).count());
}

bool endsWith(const std::string& text, std::string_view suffix) {
    // The length test has to come first: for a text shorter than the suffix the unsigned
    // subtraction would wrap around.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string plural(std::int64_t count, const char* one, const char* many) {
    // Only exactly 1 takes the singular, so the results read "0 files", "1 file" and "2 files".
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// Links are followed, so a link whose target is gone counts as missing. So does a path that stat
// cannot reach for some other reason, such as a parent folder without access.
bool fileExists(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The path is resolved before its parent is taken. If /a/link.mov resolves to /b/clip.mov, the
// folder is /b and not /a.
std::string resolvedFolder(const std::filesystem::path& path) {
    return std::filesystem::path(resolvedPath(path)).parent_path().string();
}

// A difference of exactly the tolerance still counts as the same date.
bool datesDiffer(SystemTime a, SystemTime b) { return std::chrono::abs(a - b) > kDateTolerance; }

// Added to earlier, so that the most distant past (no settled date) cannot overflow.
bool isLaterBeyondTolerance(SystemTime later, SystemTime earlier) { return later > earlier + kDateTolerance; }

// Reads the sidecar that belongs to the media path, which works even when the media itself is
// gone. Without a loadable sidecar or a source revision there is no size, and relinkCandidates
// then goes by date alone.
std::optional<std::int64_t> recordedMediaSize(const std::filesystem::path& media) {
    const auto loaded = TranscriptSidecar::load(media);
    if (!loaded) return std::nullopt;
    const auto revision = loaded.value().effectiveCompletion().sourceRevision;
    if (!revision) return std::nullopt;
    return revision->fileSize;
}

// Returns each file that could be the vanished one, not the best match, so the caller has to deal
// with none or several. The order is that of the listing's paths.
std::vector<FileItem> relinkCandidates(const TranscriptSummary& summary, const std::filesystem::path& vanishedMedia,
                                       const std::map<std::string, FileItem>& listing,
                                       const std::map<std::string, TranscriptSummary>& folderSummaries,
                                       const std::set<std::string>& leaveOut) {
    const std::optional<std::int64_t> recordedSize = recordedMediaSize(vanishedMedia);
    std::vector<FileItem> candidates;
    for (const auto& [path, item] : listing) {
        if (folderSummaries.contains(path) || leaveOut.contains(path)) continue;
        // A file with a sidecar of its own already has a transcript, even if the summaries do not
        // list it.
        if (TranscriptSidecar::exists(item.url)) continue;
        std::optional<SystemTime> date = item.modifiedDate;
        std::optional<std::int64_t> size = item.fileSize;
        // The disk is read only for a value that is missing and needed; a missing size does not
        // matter when none was recorded. Values the listing does have are kept.
        if (!date || (recordedSize && !size)) {
            const ResourceValues read = resourceValues(item.url);
            if (!date) date = read.modifiedDate;
            if (!size) size = read.fileSize;
        }
        if (!date || secondsBetween(*date, summary.mediaModifiedAt) > kRelinkDateToleranceSeconds) continue;
        // The size must match to the byte: with 1000 recorded, 1001 is dropped. A size that is
        // still unknown after the stat differs from the recorded one and is dropped as well.
        if (recordedSize && size != recordedSize) continue;
        candidates.push_back(item);
    }
    return candidates;
}

bool isSameMediaDuration(const std::optional<double>& candidateSeconds, double recordedSeconds) {
    // An unknown, infinite, NaN, zero or negative duration proves nothing, so even 0 against a
    // recorded 0 is not a match.
    if (!candidateSeconds || !std::isfinite(*candidateSeconds) || *candidateSeconds <= 0) return false;
    // The tolerance for dates is used here as a number of seconds, so changing it also changes
    // which durations match.
    return std::abs(*candidateSeconds - recordedSeconds) <= std::chrono::duration<double>(kDateTolerance).count();
}

// Compares the device numbers of the two paths. Both must exist: for a target that is yet to be
// created, the folder that will hold it has to be passed.
bool isOnSameVolume(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev;
}

std::vector<std::filesystem::path> listSidecarFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> sidecars;
    // Looks at this folder only, not at those below it. A folder that cannot be opened throws, so
    // the caller can tell it from one without sidecars.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::filesystem::path& path = entry.path();
        if (!endsWith(path.string(), kSidecarSuffix)) continue;
        struct stat info {};
        // lstat does not follow links, so a link with a sidecar's name is left out, as are folders
        // and entries that vanished since the listing.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        sidecars.push_back(path);
    }
    // std::string compares as unsigned bytes: UTF-8 code-point order, upper case first.
    std::sort(sidecars.begin(), sidecars.end(),
              [](const auto& x, const auto& y) { return x.string() < y.string(); });
    return sidecars;
}

// Fills gaps only: an item needs a summary and must have no stored bookmark, so a second call does
// not replace what the first one wrote. The result names the paths that were written.
std::vector<std::string> backfillMediaBookmarks(const std::map<std::string, TranscriptSummary>& summaries,
                                                const std::vector<FileItem>& items, const std::string& folderPath,
                                                TranscriptStore& store, const MakeBookmark& makeBookmark) {
    std::vector<std::string> written;
    if (summaries.empty()) return written;
    std::map<std::string, Bookmark> stored;
    try {
        stored = store.bookmarks(folderPath);
    } catch (const std::exception&) {
        // Without the stored bookmarks each one would look missing and be written over, so nothing
        // is written at all.
        return written;
    }
    for (const FileItem& item : items) {
        if (item.isDirectory) continue;
        // Summaries and bookmarks are looked up by the resolved path, while the bookmark itself is
        // made from the item's own path.
        const std::string path = resolvedPath(item.url);
        if (!summaries.contains(path) || stored.contains(path)) continue;
        // An empty makeBookmark selects makeFolderLocator.
        const std::optional<Bookmark> bookmark = makeBookmark ? makeBookmark(item.url) : makeFolderLocator(item.url);
        if (!bookmark) continue;
        try {
            store.updateBookmark(*bookmark, path);
            // Reached only if the update did not throw. A failed item is left out of the result
            // and the loop goes on with the next.
            written.push_back(path);
        } catch (const std::exception&) {
        }
    }
    return written;
}

// The phrase fits into rescanSucceededMessage: for 3 it is "3 enabled folders", which gives
// "Reconciled 3 enabled folders."
std::string rescanMagnitude(std::int64_t folderCount) { return plural(folderCount, "enabled folder", "enabled folders"); }

std::string singleFolderRescanTitle(const std::string& folderPath) {
    // The file name of "/Media/Clips/" would be empty, so the slashes at the end are cut off first
    // and the title becomes "Rescan Clips". The loop stops at one character, which keeps "/" from
    // being emptied.
    std::string_view path = folderPath;
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return "Rescan " + std::filesystem::path(path).filename().string();
}

// The index counts from zero and is shown from one: 0, 3 and "Clips" give "Scanning 1 of 3:
// Clips".
std::string rescanScanningPhase(std::int64_t index, std::int64_t count, const std::string& name) {
    return "Scanning " + std::to_string(index + 1) + " of " + std::to_string(count) + ": " + name;
}

std::string rescanListedPhase(const std::string& scanningPhase, std::int64_t fileCount) {
    return scanningPhase + " \u00B7 " + plural(fileCount, "file", "files");
}

std::string rescanSucceededMessage(const std::string& magnitude) {
    return "Reconciled " + magnitude + ". Newly queued transcriptions continue as separate Jobs.";
}

// With 1 of 3 it reads "Rescan could not reconcile 1 folder. Reconciled 2 other folders." If all
// failed, a sentence of its own replaces "0 other folders". The count must not be smaller than
// unreconciled.
std::string rescanIncompleteMessage(std::int64_t unreconciled, std::int64_t count) {
    const std::string detail = unreconciled == count
                                   ? std::string("No enabled folders were reconciled.")
                                   : "Reconciled " + plural(count - unreconciled, "other folder", "other folders") + ".";
    return "Rescan could not reconcile " + plural(unreconciled, "folder", "folders") + ". " + detail;
}

TovrinFailure rescanIncompleteFailure(std::int64_t unreconciled, std::int64_t count) {
    TovrinDiagnosticContext::Values values;
    // Only the diagnostic count is capped; the message shows the full number.
    values.itemCount = std::min<std::int64_t>(unreconciled, TovrinDiagnosticContext::kMaximumCount);
    return TovrinFailure(TovrinErrorCode::folderLoadFailed, TovrinOperationID::folderLoad,
                         {"Transcription Rescan Incomplete", rescanIncompleteMessage(unreconciled, count),
                          kRescanRecoverySuggestion},
                         TovrinDiagnosticContext(values));
}

// The settlement is partial because the media is already in the Trash while its sidecar is not.
// Severity, settlement and recovery are given explicitly here; most builders below leave them to
// TovrinFailure.
TovrinFailure trashFailure(const std::exception_ptr& error) {
    return TovrinFailure(
        TovrinErrorCode::trashFailed, TovrinOperationID::moveToTrash,
        {"Transcript Cleanup Needs Attention",
         "The media was moved to Trash, but its transcript sidecar could not be moved.",
         "Restore the media if needed, confirm the folder is available, and retry transcript cleanup."},
        TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::cleanup),
        {TovrinFailureSeverity::error, TovrinFailureSettlement::partial, TovrinRecoveryAction::retry});
}

// A warning where trashFailure is an error: the media was already missing, and only its sidecar
// stays behind.
TovrinFailure orphanTrashFailure(const std::exception_ptr& error) {
    return TovrinFailure(TovrinErrorCode::trashFailed, TovrinOperationID::moveToTrash,
                         {"Orphan Transcript Cleanup Needs Attention",
                          "A transcript sidecar whose media is missing could not be moved to Trash.",
                          "Confirm the folder is available and retry Folder Intelligence."},
                         TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::cleanup),
                         {TovrinFailureSeverity::warning, TovrinFailureSettlement::partial, TovrinRecoveryAction::retry});
}

// Has the same code, operation and stage as relinkFailure, so only the texts tell the two apart.
TovrinFailure adoptionFailure(const std::exception_ptr& error) {
    return TovrinFailure(TovrinErrorCode::transcriptCommitFailed, TovrinOperationID::transcriptCommit,
                         {"Transcript Not Indexed", "A transcript sidecar was found but could not be added to the index.",
                          "Retry indexing or rebuild the derived index."},
                         TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::updateIndex));
}

// The indexQueryFailed code is shared by several builders here; the query stage sets this lookup
// apart from them.
TovrinFailure statusLookupFailure(const std::exception_ptr& error) {
    return TovrinFailure(TovrinErrorCode::indexQueryFailed, TovrinOperationID::indexQuery,
                         {"Transcript Lookup Failed", "Transcript status could not be read from the derived index.",
                          "Retry the folder or rebuild the derived index."},
                         TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::query));
}

// For the point where both files are already in the Trash and only the index still lists them,
// hence a partial settlement and a warning.
TovrinFailure indexCleanupFailure(const std::exception_ptr& error) {
    return TovrinFailure(
        TovrinErrorCode::indexOpenFailed, TovrinOperationID::indexMaintenance,
        {"Transcript Index Cleanup Needs Attention",
         "The media and sidecar were moved to Trash, but Tovrin could not update its derived transcript index.",
         "Retry after confirming Tovrin\u2019s application data is writable."},
        TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::cleanup),
        {TovrinFailureSeverity::warning, TovrinFailureSettlement::partial, TovrinRecoveryAction::retry});
}

TovrinFailure relinkFailure(const std::exception_ptr& error) {
    return TovrinFailure(TovrinErrorCode::transcriptCommitFailed, TovrinOperationID::transcriptCommit,
                         {"Transcript Relink Failed", "The moved transcript could not be relinked in the derived index.",
                          "Rebuild the derived index if the item remains missing."},
                         TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::updateIndex));
}

// The persist stage marks a write that failed, although the code is the one used for queries.
TovrinFailure exclusionFailure(const std::exception_ptr& error) {
    return TovrinFailure(TovrinErrorCode::indexQueryFailed, TovrinOperationID::indexQuery,
                         {"Transcription Exclusion Not Saved", "The automatic transcription exclusion could not be updated.",
                          "Try the action again."},
                         TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::persist));
}

// Differs from exclusionFailure in its texts only, so a search by code or stage finds both.
TovrinFailure settingNotSavedFailure(const std::exception_ptr& error) {
    return TovrinFailure(TovrinErrorCode::indexQueryFailed, TovrinOperationID::indexQuery,
                         {"Transcription Settings Not Saved", "The transcription folder setting could not be saved.",
                          "Try the setting again."},
                         TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::persist));
}

// The magnitude is a finished phrase, such as the one rescanMagnitude returns, and not a bare
// number.
std::string rebuildSucceededMessage(const std::string& magnitude) {
    return "Rebuilt transcript search from saved transcripts in " + magnitude + ".";
}

TovrinFailure rebuildFailure(const std::exception_ptr& error) {
    return TovrinFailure(TovrinErrorCode::indexRebuildFailed, TovrinOperationID::indexMaintenance,
                         {"Index Rebuild Failed", "Index rebuild failed. The derived transcript index could not be rebuilt.",
                          "Verify enabled folders are reachable, then choose Retry."},
                         TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::updateIndex));
}

// The only cleanup failure here that is built without an exception: there is no caught error to
// describe, so the stage is set by hand.
TovrinFailure cleanupUnavailableFailure() {
    TovrinDiagnosticContext::Values values;
    values.stage = TovrinDiagnosticStage::prepare;
    return TovrinFailure(TovrinErrorCode::indexOpenFailed, TovrinOperationID::indexOpen,
                         {"Transcript Cleanup Unavailable", "The transcript index is unavailable for cleanup.",
                          "Rebuild the derived index and retry cleanup."},
                         TovrinDiagnosticContext(values));
}

// Shares its title with the two builders below. The enumerate stage shows that taking stock of the
// folder failed, not the removal of an item.
TovrinFailure cleanupInventoryFailure(const std::exception_ptr& error) {
    return TovrinFailure(TovrinErrorCode::indexQueryFailed, TovrinOperationID::indexQuery,
                         {"Transcript Cleanup Failed", "Transcript cleanup could not inventory this folder.",
                          "Confirm the folder is available and retry."},
                         TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::enumerate));
}

// Has the code and operation of trashFailure, but no explicit severity or settlement.
TovrinFailure cleanupTrashFailure(const std::exception_ptr& error) {
    return TovrinFailure(TovrinErrorCode::trashFailed, TovrinOperationID::moveToTrash,
                         {"Transcript Cleanup Failed", "A transcript sidecar could not be moved to Trash.",
                          "Retry cleanup after confirming folder access."},
                         TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::cleanup));
}

// Has the same stage as cleanupTrashFailure; the code tells whether the index row or the sidecar
// file was the problem.
TovrinFailure cleanupIndexFailure(const std::exception_ptr& error) {
    return TovrinFailure(TovrinErrorCode::indexQueryFailed, TovrinOperationID::indexQuery,
                         {"Transcript Cleanup Failed", "A transcript index row could not be removed.",
                          "Retry cleanup or rebuild the derived index."},
                         TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::cleanup));
}

// Equals cleanupIndexFailure in code, operation and stage. Only the texts say that the result is
// unknown, not that a removal failed.
TovrinFailure cleanupUnverifiedFailure(const std::exception_ptr& error) {
    return TovrinFailure(TovrinErrorCode::indexQueryFailed, TovrinOperationID::indexQuery,
                         {"Transcript Cleanup Unverified", "Tovrin could not verify that transcript cleanup finished.",
                          "Run cleanup again before relying on the result."},
                         TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::cleanup));
}

}  // namespace tovrin::transcription_maintenance
