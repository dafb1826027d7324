#pragma once
// One transcript search result row, shared by full-text and semantic hits.

#include <cstdint>
#include <string>

namespace tovrin {

struct TranscriptSegmentSearchRow {
    std::string filePath;
    std::string directoryPath;
    std::string language;
    double fileDurationSeconds = 0;
    std::int64_t segmentIndex = 0;
    double startSeconds = 0;
    double endSeconds = 0;
    // Full-text hits mark matched terms between U+0001 and U+0002.
    std::string snippet;
    std::string text;
    // Lower is better: bm25 for full-text hits, cosine distance for semantic ones.
    double rank = 0;

    friend bool operator==(const TranscriptSegmentSearchRow&, const TranscriptSegmentSearchRow&) = default;
};

}  // namespace tovrin
