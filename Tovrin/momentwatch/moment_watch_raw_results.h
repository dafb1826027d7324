#pragma once
// What the transcript index answers for a Moment Watch's scoped queries:
// match counts, the matching files one page at a time, and the matching
// segments of chosen files.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

struct MomentWatchRawSummary {
    std::int64_t segmentCount = 0;
    std::int64_t fileCount = 0;
    friend bool operator==(const MomentWatchRawSummary&, const MomentWatchRawSummary&) = default;
};

struct MomentWatchMatchingFile {
    std::string directoryPath;
    std::string filePath;
    std::optional<std::string> assetID;
    double durationSeconds = 0;
    friend bool operator==(const MomentWatchMatchingFile&, const MomentWatchMatchingFile&) = default;
};

struct MomentWatchMatchingFilePage {
    std::vector<MomentWatchMatchingFile> files;
    bool hasMore = false;
    friend bool operator==(const MomentWatchMatchingFilePage&, const MomentWatchMatchingFilePage&) = default;
};

struct MomentWatchRawSegment {
    std::string directoryPath;
    std::string filePath;
    std::optional<std::string> assetID;
    double fileDurationSeconds = 0;
    std::int64_t segmentIndex = 0;
    double startSeconds = 0;
    double endSeconds = 0;
    std::string text;
    std::optional<double> rank;
    friend bool operator==(const MomentWatchRawSegment&, const MomentWatchRawSegment&) = default;
};

}  // namespace tovrin
