#pragma once
// The coordinator's maintenance rules that need no coordinator state: finding
// the moved media of a vanished transcript, volume identity, the sidecar
// files of a folder, storing media bookmarks that are missing, the texts of
// the folder rescan job, the index rebuild and the transcript cleanup, and
// the failure records of Trash clean-up, relink, exclusions, the folder
// setting, the rebuild and the cleanup. The coordinator's operations of the same names use these.
//
//   auto candidates = transcription_maintenance::relinkCandidates(summary, "/m/old.mov", listing, rows, {});
//   transcription_maintenance::rescanMagnitude(3);          // "3 enabled folders"
//   transcription_maintenance::listSidecarFiles("/m");      // throws std::filesystem::filesystem_error
//
// Any thread; each call reads the file system (and the given store) as it is then.

#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/transcripts/transcript_status.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovrin {

class TranscriptStore;

namespace transcription_maintenance {

using Bookmark = std::vector<std::uint8_t>;
using MakeBookmark = std::function<std::optional<Bookmark>(const std::filesystem::path&)>;

// Modification dates this close (inclusive) may be the same file.
inline constexpr double kRelinkDateToleranceSeconds = 0.01;
// Dates of media, sidecars, rows and outcomes within this (inclusive) are the same.
inline constexpr std::chrono::seconds kDateTolerance{1};

// The dates differ by more than kDateTolerance, either way.
bool datesDiffer(SystemTime a, SystemTime b);
// later is after earlier by more than kDateTolerance.
bool isLaterBeyondTolerance(SystemTime later, SystemTime earlier);

// The path with symbolic links resolved as far as it exists (files/standardized_path.h).
using tovrin::resolvedPath;
// The resolved path without its last component.
std::string resolvedFolder(const std::filesystem::path& path);
// Something is at the path, links followed (a dangling link is nothing).
bool fileExists(const std::filesystem::path& path);

// The size the media had when its transcript was made, from the media's
// readable, valid sidecar that records a source revision; nothing otherwise.
std::optional<std::int64_t> recordedMediaSize(const std::filesystem::path& media);

// The listed items that may be the moved media of the summary's vanished
// file: without an index row or a sidecar of their own, not left out, with a
// modification date within kRelinkDateToleranceSeconds of the summary's
// media date and, when the old sidecar records a size, that size. Tests run
// cheapest first; one stat per item that gets as far as the date. Never fails.
std::vector<FileItem> relinkCandidates(const TranscriptSummary& summary, const std::filesystem::path& vanishedMedia,
                                       const std::map<std::string, FileItem>& listing,
                                       const std::map<std::string, TranscriptSummary>& folderSummaries,
                                       const std::set<std::string>& leaveOut);

// The candidate's length (enrichment's, nothing when unknown) is within
// kDateTolerance seconds of the recorded one.
bool isSameMediaDuration(const std::optional<double>& candidateSeconds, double recordedSeconds);

// True when both paths can be examined (links followed) and lie on the same device.
bool isOnSameVolume(const std::filesystem::path& a, const std::filesystem::path& b);

// The folder's direct entries that end in ".transcript.json" and are regular
// files themselves (a link is not listed), in UTF-8 byte order.
// Throws std::filesystem::filesystem_error when the folder cannot be read.
std::vector<std::filesystem::path> listSidecarFiles(const std::filesystem::path& folder);

// Stores a bookmark for each listed file whose resolved path has a summary
// but no stored bookmark; the bookmark is made for the URL as listed. Reads
// the folder's bookmarks once (none when summaries is empty) and writes each
// in its own transaction. A failed read ends it; a failed creation or write
// skips that file. Returns the resolved paths that got a bookmark.
std::vector<std::string> backfillMediaBookmarks(const std::map<std::string, TranscriptSummary>& summaries,
                                                const std::vector<FileItem>& items, const std::string& folderPath,
                                                TranscriptStore& store, const MakeBookmark& makeBookmark = {});

// --- The rescan job's texts ---

inline constexpr const char* kRescanAllTitle = "Rescan Transcription Folders";
inline constexpr const char* kRescanPreparingPhase = "Preparing rescan…";
inline constexpr const char* kRescanCompletePhase = "Rescan complete";
inline constexpr const char* kRescanRecoverySuggestion = "Reconnect or unlock unavailable folders, then choose Retry.";

// "1 enabled folder", "3 enabled folders".
std::string rescanMagnitude(std::int64_t folderCount);
// "Rescan " and the folder's last path component (trailing separators ignored).
std::string singleFolderRescanTitle(const std::string& folderPath);
// "Scanning 2 of 3: Interviews" (index counts from 0).
std::string rescanScanningPhase(std::int64_t index, std::int64_t count, const std::string& name);
// The scanning phase, " · " and "1 file" or "k files".
std::string rescanListedPhase(const std::string& scanningPhase, std::int64_t fileCount);
std::string rescanSucceededMessage(const std::string& magnitude);
// For unreconciled > 0 of count folders.
std::string rescanIncompleteMessage(std::int64_t unreconciled, std::int64_t count);
TovrinFailure rescanIncompleteFailure(std::int64_t unreconciled, std::int64_t count);

// --- Failure records of Trash clean-up, relink and exclusions ---

TovrinFailure trashFailure(const std::exception_ptr& error);
// A status pass could not move the sidecar of vanished media to the Trash.
TovrinFailure orphanTrashFailure(const std::exception_ptr& error);
// A sidecar found on disk could not be written into the index.
TovrinFailure adoptionFailure(const std::exception_ptr& error);
// The folder's index rows or settled outcomes could not be read.
TovrinFailure statusLookupFailure(const std::exception_ptr& error);
TovrinFailure indexCleanupFailure(const std::exception_ptr& error);
TovrinFailure relinkFailure(const std::exception_ptr& error);
TovrinFailure exclusionFailure(const std::exception_ptr& error);

// --- The folder setting ---

// The library could not record a folder's transcription setting.
TovrinFailure settingNotSavedFailure(const std::exception_ptr& error);

// --- The index rebuild job's texts and failure ---

inline constexpr const char* kRebuildTitle = "Rebuild Transcript Search";
inline constexpr const char* kRebuildPreparingPhase = "Preparing rebuild…";
inline constexpr const char* kRebuildDeletingPhase = "Deleting derived search data…";
// "Rebuilt transcript search from saved transcripts in " and the magnitude, ".".
std::string rebuildSucceededMessage(const std::string& magnitude);
TovrinFailure rebuildFailure(const std::exception_ptr& error);

// --- The transcript cleanup's result texts and failures ---

inline constexpr const char* kCleanupMoveSettling = "A file move is still settling in this folder. Try again when it finishes.";
inline constexpr const char* kCleanupNotTurnedOff = "Transcription could not be turned off for this folder.";
inline constexpr const char* kCleanupCancelledWaiting =
    "Transcript cleanup was cancelled while waiting for the active transcription to finish.";
inline constexpr const char* kCleanupCancelledItem = "Cleanup was cancelled before this transcript was processed.";
inline constexpr const char* kCleanupStillExists = "The transcript still exists after cleanup and can be retried.";
// The transcript store could not be opened for a cleanup (no underlying error).
TovrinFailure cleanupUnavailableFailure();
TovrinFailure cleanupInventoryFailure(const std::exception_ptr& error);
TovrinFailure cleanupTrashFailure(const std::exception_ptr& error);
TovrinFailure cleanupIndexFailure(const std::exception_ptr& error);
TovrinFailure cleanupUnverifiedFailure(const std::exception_ptr& error);

}  // namespace transcription_maintenance
}  // namespace tovrin
