#pragma once
// Where the summary columns of a "SELECT * FROM transcripts" row are, found
// once per statement: a search of many files names no column per row.

#include "Tovrin/database/database.h"
#include "Tovrin/transcripts/transcript_store.h"

#include <cstdint>
#include <optional>
#include <string_view>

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
    // Every index from 0 to below columnCount.
    bool within(int columnCount) const;
};

// A row's summary values as SQLite holds them: the texts are valid until the
// statement steps again, so they are read without a copy and copied once, by into.
struct SummaryValues {
    std::string_view filePath, directoryPath, language, engine;
    double durationSeconds = 0;
    std::int64_t segmentCount = 0;
    double mediaMtime = 0, sidecarMtime = 0;
    bool partial = false;
    std::optional<double> finalizedThroughSeconds;
    std::optional<std::string_view> failureCode;

    static SummaryValues of(const Statement& row, const SummaryColumns& columns);
    // Sets every field of summary.
    void into(TranscriptSummary& summary) const;
};

TranscriptSummary decodeSummary(const Statement& row, const SummaryColumns& columns);

}  // namespace tovrin::detail
