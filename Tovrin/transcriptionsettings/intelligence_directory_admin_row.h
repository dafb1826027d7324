#pragma once
// One intelligence folder of the transcription settings: a monitored folder
// of the library with its two capabilities, what is retained of it and its
// availability, derived from the library's summaries, the transcript counts
// per folder path and the image vector counts per folder identifier.
//
//   auto rows = IntelligenceDirectoryAdminRow::derive(summaries, transcriptCounts, vectorCounts);
//   rows[0].needsReconnection()   // offer "Reconnect Folder…"
//
// Plain values; any thread.

#include "Tovrin/library/library_records.h"
#include "Tovrin/transcripts/transcript_store.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

struct IntelligenceDirectoryAdminRow {
    std::string directoryID;
    std::string path;  // canonical
    bool transcriptionEnabled = false;
    bool visualSearchEnabled = false;
    std::int64_t transcribedFileCount = 0;
    std::int64_t retainedAssetCount = 0;
    std::int64_t retainedVectorCount = 0;
    std::int64_t retainedWorkItemCount = 0;
    std::optional<SystemTime> lastObservedAt;
    std::optional<LibraryDirectoryAvailability> availability;
    bool hasStableFilesystemIdentity = false;

    // Only a folder with a capability on can need it. An available folder
    // does not, an offline one does; a missing, denied or unknown one does
    // when nothing but its path could find it again.
    bool needsReconnection() const;

    // One row per summary, in the summaries' order (by canonical path); a
    // folder without transcripts or vectors counts 0 of them.
    static std::vector<IntelligenceDirectoryAdminRow> derive(
        const std::vector<LibraryRetainedDirectorySummary>& summaries,
        const std::map<std::string, TranscriptStore::RetainedDirectoryCounts>& transcriptCountsByPath,
        const std::map<std::string, std::int64_t>& vectorCountsByDirectoryID);

    friend bool operator==(const IntelligenceDirectoryAdminRow&, const IntelligenceDirectoryAdminRow&) = default;
};

}  // namespace tovrin
