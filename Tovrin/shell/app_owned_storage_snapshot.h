#pragma once
// How much disk the application's own intelligence databases take: the
// library, transcript and image-embedding databases of the support folder
// with their write-ahead logs and shared-memory files. The user's media,
// sidecars, tags and Moment Watches are never counted.
//
//   auto snapshot = AppOwnedStorageSnapshot::measure(supportFolder, std::chrono::system_clock::now());
//
// Reads file sizes; any thread (settings call it off the main thread).

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace tovrin {

struct AppOwnedStorageSnapshot {
    std::int64_t intelligenceDatabaseBytes = 0;
    std::chrono::system_clock::time_point measuredAt;

    // No folder: 0 bytes. A file that is missing or unreadable adds 0. Never throws.
    static AppOwnedStorageSnapshot measure(const std::optional<std::filesystem::path>& supportDirectoryURL,
                                           std::chrono::system_clock::time_point measuredAt);

    friend bool operator==(const AppOwnedStorageSnapshot&, const AppOwnedStorageSnapshot&) = default;
};

// {"intelligenceDatabaseBytes":N,"measuredAt":"<DATETIME text>"}
Json encodeAppOwnedStorageSnapshot(const AppOwnedStorageSnapshot& snapshot);

}  // namespace tovrin
