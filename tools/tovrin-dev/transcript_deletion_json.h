/*
 * Turns the inventory of a transcript deletion and its outcome into JSON objects whose keys match
 * the field names. Both functions only read their argument and share no state, so they can be
 * called in any order.
 */
#pragma once
// A transcript deletion's inventory and result as the commands print them.

#include "Tovrin/transcripts/transcript_deletion.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <string>
#include <vector>

namespace tovrin::dev {

// Paths in the sidecar map are converted to strings, with the media path as key.
inline Json encodeTranscriptDeletionInventory(const TranscriptDeletionInventory& inventory) {
    // Starts as an object so that an inventory without sidecars prints {} and not null.
    Json sidecars = Json::object();
    for (const auto& [media, sidecar] : inventory.sidecarsByMediaPath) sidecars[media] = sidecar.string();
    return {{"directoryPath", inventory.directoryPath},
            {"sidecarsByMediaPath", sidecars},
            {"indexedMediaPaths",
             Json(std::vector<std::string>(inventory.indexedMediaPaths.begin(), inventory.indexedMediaPaths.end()))},
            {"queuedCount", inventory.queuedCount},
            {"hasActiveTranscription", inventory.hasActiveTranscription}};
}

inline Json encodeTranscriptDirectoryDeletionResult(const TranscriptDirectoryDeletionResult& result) {
    // Starts as an array so that a deletion without failures prints [] and not null.
    Json failures = Json::array();
    for (const auto& failure : result.failures)
        failures.push_back({{"stage", rawValue(failure.stage)}, {"path", failure.path}, {"message", failure.message}});
    return {{"directoryPath", result.directoryPath},
            {"discoveredSidecars", result.discoveredSidecars},
            {"discoveredIndexRows", result.discoveredIndexRows},
            {"trashedSidecars", result.trashedSidecars},
            {"alreadyMissingSidecars", result.alreadyMissingSidecars},
            {"removedIndexRows", result.removedIndexRows},
            {"failures", failures}};
}

}  // namespace tovrin::dev
