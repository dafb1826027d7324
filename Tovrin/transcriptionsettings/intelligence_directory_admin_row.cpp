/*
 * Joins the library's folder summaries with two tables of counts into one row per folder, and
 * judges from a row whether the folder has to be reconnected. The tables have different keys, the
 * canonical path for transcripts and the directory identifier for vectors, so a row gets both
 * before its counts are looked up.
 */
#include "Tovrin/transcriptionsettings/intelligence_directory_admin_row.h"

namespace tovrin {

bool IntelligenceDirectoryAdminRow::needsReconnection() const {
    if (!transcriptionEnabled && !visualSearchEnabled) return false;
    // An empty availability equals neither value compared here, so an unknown state falls through
    // to the identity test at the end.
    if (availability == LibraryDirectoryAvailability::available) return false;
    if (availability == LibraryDirectoryAvailability::offline) return true;
    return !hasStableFilesystemIdentity;
}

std::vector<IntelligenceDirectoryAdminRow> IntelligenceDirectoryAdminRow::derive(
    const std::vector<LibraryRetainedDirectorySummary>& summaries,
    const std::map<std::string, TranscriptStore::RetainedDirectoryCounts>& transcriptCountsByPath,
    const std::map<std::string, std::int64_t>& vectorCountsByDirectoryID) {
    std::vector<IntelligenceDirectoryAdminRow> rows;
    rows.reserve(summaries.size());
    for (const auto& summary : summaries) {
        const LibraryMonitoredDirectory& folder = summary.directory;
        IntelligenceDirectoryAdminRow row;
        row.directoryID = folder.directoryID;
        row.path = folder.canonicalPath;
        row.transcriptionEnabled = summary.transcriptionEnabled;
        row.visualSearchEnabled = summary.visualSearchEnabled;
        if (auto counts = transcriptCountsByPath.find(row.path); counts != transcriptCountsByPath.end())
            row.transcribedFileCount = counts->second.transcriptCount;
        row.retainedAssetCount = summary.assetCount;
        row.retainedWorkItemCount = summary.workItemCount;
        if (auto vectors = vectorCountsByDirectoryID.find(row.directoryID); vectors != vectorCountsByDirectoryID.end())
            row.retainedVectorCount = vectors->second;
        row.lastObservedAt = folder.lastObservedAt;
        row.availability = folder.availability;
        // A recorded volume identifier is what counts as stable identity; needsReconnection reads
        // this flag only when the folder is neither available nor offline.
        row.hasStableFilesystemIdentity = folder.volumeIdentifier.has_value();
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace tovrin
