#pragma once
// Where the summary columns of a "SELECT * FROM transcripts" row are, found
// once per statement: a search of many files names no column per row.

#include "Tovrin/database/database.h"
#include "Tovrin/transcripts/transcript_store.h"

#include <optional>

namespace tovrin::detail {

// Every column a summary reads, file_path first and in SummaryColumns' order:
// the columns of the index that answers the file-name search without the table.
inline constexpr const char* kSummaryColumnList =
    "file_path, directory_path, language, engine, duration_seconds, segment_count, media_mtime, sidecar_mtime, "
    "completion_state, finalized_through_seconds, failure_code";
// The same before the completion columns existed.
inline constexpr const char* kEarlySummaryColumnList =
    "file_path, directory_path, language, engine, duration_seconds, segment_count, media_mtime, sidecar_mtime";

struct SummaryColumns {
    int filePath = 0, directoryPath = 0, language = 0, engine = 0, durationSeconds = 0, segmentCount = 0,
        mediaMtime = 0, sidecarMtime = 0;
    // Absent from rows written before the completion columns existed.
    std::optional<int> completionState, finalizedThroughSeconds, failureCode;

    // Throws DatabaseError ("no such column") when a required column is missing.
    static SummaryColumns of(const Statement& row);
};

TranscriptSummary decodeSummary(const Statement& row, const SummaryColumns& columns);

}  // namespace tovrin::detail
