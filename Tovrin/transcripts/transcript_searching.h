#pragma once
// What the transcript search controller asks of the transcript index: ranked
// segment hits for a compiled FTS5 expression, and transcribed files by path.

#include "Tovrin/search/transcript_segment_search_row.h"
#include "Tovrin/transcripts/transcript_status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

class TranscriptSearching {
public:
    virtual ~TranscriptSearching() = default;
    // Best bm25 first, ties by file path then segment index. Throws DatabaseError
    // (an expression FTS5 rejects included).
    virtual std::vector<TranscriptSegmentSearchRow> searchSegments(const std::string& matchExpression,
                                                                   const std::optional<std::string>& directoryPath,
                                                                   std::optional<std::int64_t> limit) const = 0;
    // Files whose path holds the text literally (ASCII case folded), by path.
    virtual std::vector<TranscriptSummary> searchFilePaths(const std::string& text,
                                                           const std::optional<std::string>& directoryPath,
                                                           std::optional<std::int64_t> limit) const = 0;
};

}  // namespace tovrin
