#pragma once
// The file-system half of a one-time transcription: the pre-check that sorts
// a selection into files to transcribe, files that already have a
// transcript, missing and unsupported items, and the batch a confirmed
// pre-check becomes (duplicates dropped, plain byte order of the paths).
//
//   auto check = preflightTranscriptionSelection(urls, durations, [&](double s) {
//       return estimator.estimate(s, 0, engineSpeed);
//   });
//   auto paths = oneTimeBatchPaths(check, false, [&](const std::string& p) { return !busy(p); });
//   record.title = oneTimeJobTitle(paths);   // "Transcribe 3 Selected Files"
//
// Symbolic links are resolved with realpath(3); an item that cannot be
// resolved (missing, a dangling link) is unavailable. Any thread; reads the
// file system, changes nothing.

#include "Tovrin/transcription/transcription_work_models.h"

#include <QUrl>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

// Media durations the caller already knows, by resolved path.
using KnownMediaDurations = std::map<std::string, double, std::less<>>;
using SelectionEstimate = std::function<std::optional<TranscriptionETAEstimate>(double mediaSeconds)>;

// The path with every symbolic link resolved; nothing when it cannot be
// resolved (the item, or an item a link points to, does not exist).
std::optional<std::string> resolvedFilePath(const std::string& path);

// The pre-check of urls, in selection order. estimate is asked only when
// every duration is known (with their sum, possibly 0).
TranscriptionSelectionPreflight preflightTranscriptionSelection(const std::vector<QUrl>& urls,
                                                                const KnownMediaDurations& knownDurations,
                                                                const SelectionEstimate& estimate);

// The batch of a confirmed pre-check: the eligible files, then (with
// replaceExisting) those with a transcript; the first of each resolved path
// kept; those isEligible refuses dropped; sorted by the paths' bytes.
std::vector<std::string> oneTimeBatchPaths(const TranscriptionSelectionPreflight& preflight, bool replaceExisting,
                                           const std::function<bool(const std::string& path)>& isEligible);

// "Transcribe Interview.m4a" for one file, "Transcribe 3 Selected Files" otherwise.
std::string oneTimeJobTitle(const std::vector<std::string>& paths);
// "3 queued".
std::string oneTimeJobFirstPhase(std::size_t count);

}  // namespace tovrin
