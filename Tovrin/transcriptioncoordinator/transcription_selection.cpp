/*
 * Sorts selected URLs by what the disk shows, then turns that result into a sorted batch of paths
 * with a job title and first phase. The pre-check stores resolved URLs, and both its duration
 * lookup and the later batch pass them through keyPath, so lookups and duplicate checks use
 * resolved paths while the files still resolve.
 */
#include "Tovrin/transcriptioncoordinator/transcription_selection.h"

#include "Tovrin/files/document_kind.h"

#include "TovrinIntelligenceCore/foundation/real_path.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

namespace tovrin {

namespace {

bool itemExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool isSpokenMedia(const std::string& path) {
    // Extension alone: the item is not asked whether it is a folder.
    const auto kind = classifyMediaKind(path, std::nullopt, false).kind;
    return kind == MediaKind::video || kind == MediaKind::audio;
}

// The resolved path of a URL, or its own path when it no longer resolves.
std::string keyPath(const QUrl& url) {
    const auto path = url.toLocalFile().toStdString();
    return resolvedFilePath(path).value_or(path);
}

}  // namespace

std::optional<std::string> resolvedFilePath(const std::string& path) {
    if (path.empty()) return std::nullopt;
    return realPath(path);
}

TranscriptionSelectionPreflight preflightTranscriptionSelection(const std::vector<QUrl>& urls,
                                                                const KnownMediaDurations& knownDurations,
                                                                const SelectionEstimate& estimate) {
    TranscriptionSelectionPreflight result;
    for (const auto& url : urls) {
        const auto resolved = url.isLocalFile() ? resolvedFilePath(url.toLocalFile().toStdString()) : std::nullopt;
        // Existence is tested before the kind, so a missing text file counts as unavailable, not
        // as unsupported.
        if (!resolved || !itemExists(*resolved)) {
            ++result.unavailableCount;
            continue;
        }
        // The extension tested is that of the link's target: a link a.mov that leads to b.txt is
        // unsupported.
        if (!isSpokenMedia(*resolved)) {
            ++result.unsupportedCount;
            continue;
        }
        const auto resolvedURL = QUrl::fromLocalFile(QString::fromStdString(*resolved));
        // The sidecar is sought beside the resolved file, with the media extension kept: /m/a.mov
        // needs /m/a.mov.transcript.json.
        if (itemExists(*resolved + ".transcript.json"))
            result.existingTranscriptURLs.push_back(resolvedURL);
        else
            result.eligibleURLs.push_back(resolvedURL);
    }

    std::int64_t known = 0;
    std::int64_t all = 0;
    double knownSeconds = 0;
    for (const auto* list : {&result.eligibleURLs, &result.existingTranscriptURLs}) {
        for (const auto& url : *list) {
            ++all;
            const auto found = knownDurations.find(keyPath(url));
            // A zero, negative or non-finite duration counts as unknown. With 60, 0 and 120
            // seconds the sum is 180 and one is unknown, so no estimate is asked for.
            if (found == knownDurations.end() || !std::isfinite(found->second) || found->second <= 0) continue;
            knownSeconds += found->second;
            ++known;
        }
    }
    result.knownMediaDurationSeconds = knownSeconds;
    result.unknownDurationCount = all - known;
    if (result.unknownDurationCount == 0 && estimate) result.estimatedProcessingRange = estimate(knownSeconds);
    return result;
}

std::vector<std::string> oneTimeBatchPaths(const TranscriptionSelectionPreflight& preflight, bool replaceExisting,
                                           const std::function<bool(const std::string& path)>& isEligible) {
    std::vector<std::string> paths;
    std::set<std::string, std::less<>> seen;
    const auto take = [&](const std::vector<QUrl>& urls) {
        for (const auto& url : urls) {
            auto path = keyPath(url);
            // insert copies the path into seen, which leaves the local string intact for the move
            // below.
            if (!seen.insert(path).second) continue;
            paths.push_back(std::move(path));
        }
    };
    take(preflight.eligibleURLs);
    if (replaceExisting) take(preflight.existingTranscriptURLs);
    // An empty isEligible keeps every path.
    if (isEligible) std::erase_if(paths, [&](const std::string& path) { return !isEligible(path); });
    // std::string compares as unsigned bytes: UTF-8 code-point order.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string oneTimeJobTitle(const std::vector<std::string>& paths) {
    if (paths.size() == 1) return "Transcribe " + std::filesystem::path(paths.front()).filename().string();
    return "Transcribe " + std::to_string(paths.size()) + " Selected Files";
}

std::string oneTimeJobFirstPhase(std::size_t count) { return std::to_string(count) + " queued"; }

}  // namespace tovrin
