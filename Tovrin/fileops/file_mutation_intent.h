#pragma once
// The recovery record of a batch of file moves or copies, and its items.
//
//   auto move = FileMutationMove::make("/a/clip.mov", "/b/clip.mov");  // lstat of the source now
//   std::string text = encodeFileMutationIntent(intent);  // compact, sorted keys, "\/"
//   FileMutationIntent back = decodeFileMutationIntent(text);  // throws json::DecodingError
//
// The record file is the identifier in lower case followed by ".json".

#include "Tovrin/tags/tags.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

inline constexpr std::int64_t kFileMutationSchemaVersion = 4;

struct FileMutationMove {
    std::string sourcePath;       // standardised absolute path before the batch
    std::string destinationPath;  // standardised absolute path after it
    // The source when the batch was planned; all three or none.
    std::optional<std::int64_t> expectedFileSize;
    std::optional<double> expectedModificationSeconds;  // since 1970, seconds + ns / 1e9
    std::optional<bool> expectedIsDirectory;

    // Standardises both paths and takes the expectations from one lstat of
    // source as given (a final link is not followed). Never fails: when lstat
    // fails the expectations are absent.
    static FileMutationMove make(const std::string& source, const std::string& destination);

    bool hasExpectations() const {
        return expectedFileSize && expectedModificationSeconds && expectedIsDirectory;
    }
    friend bool operator==(const FileMutationMove&, const FileMutationMove&) = default;
};

enum class FileMutationOperation { move = 1, copy };

struct FileMutationIntent {
    std::int64_t schemaVersion = kFileMutationSchemaVersion;
    Uuid id;
    SystemTime createdAt{};  // coded as ISO 8601 with whole seconds
    std::vector<FileMutationMove> moves;
    FileMutationOperation operation = FileMutationOperation::move;
    bool committed = false;
    std::vector<UserTagRelocationStore::Relocation> tagRelocations;  // move batches only; omitted when empty

    friend bool operator==(const FileMutationIntent&, const FileMutationIntent&) = default;
};

// "<lower-case uuid>.json"
std::string fileMutationRecordName(const Uuid& id);

Json encodeFileMutationMove(const FileMutationMove& move);
FileMutationMove decodeFileMutationMove(const Json& object);

// One compact JSON object, keys sorted at every level, "/" written "\/".
std::string encodeFileMutationIntent(const FileMutationIntent& intent);
// Accepts a missing "operation" (move), "tagRelocations" (none) and item
// expectations; every other key is required. Any schema version is decoded;
// the caller judges it. Throws json::DecodingError.
FileMutationIntent decodeFileMutationIntent(std::string_view text);

// whole seconds + nanoseconds / 1e9, as the record stores modification times.
double modificationSeconds(std::int64_t seconds, long nanoseconds);

}  // namespace tovrin
