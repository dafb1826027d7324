#pragma once
// Where the summary columns of a "SELECT * FROM transcripts" row are, found
// once per statement: a search of many files names no column per row.

#include "Tovrin/database/database.h"
#include "Tovrin/transcripts/transcript_store.h"

#include <optional>

namespace tovrin::detail {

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
