// What the per-folder reconciliation asks to follow media moved outside the
// application: candidates for a vanished file, volume identity, and the
// bookmarks of indexed media that have none yet.
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include "Tovrin/transcriptioncoordinator/transcription_maintenance.h"

namespace tovrin {

std::vector<FileItem> TranscriptionCoordinator::relinkCandidates(
    const TranscriptSummary& summary, const std::string& vanishedMedia, const std::map<std::string, FileItem>& listing,
    const std::map<std::string, TranscriptSummary>& folderSummaries, const std::set<std::string>& leaveOut) {
    return transcription_maintenance::relinkCandidates(summary, vanishedMedia, listing, folderSummaries, leaveOut);
}

bool TranscriptionCoordinator::isOnSameVolume(const std::string& a, const std::string& b) {
    return transcription_maintenance::isOnSameVolume(a, b);
}

QFuture<void> TranscriptionCoordinator::backfillMediaBookmarks(std::map<std::string, TranscriptSummary> summaries,
                                                               std::vector<FileItem> items, std::string directoryPath,
                                                               std::shared_ptr<TranscriptStore> store) {
    if (summaries.empty() || !store) return QtFuture::makeReadyFuture();
    // Store work only: it touches no coordinator state.
    return runInBackground<void>("media-bookmark-backfill",
                                 [summaries = std::move(summaries), items = std::move(items),
                                  directoryPath = std::move(directoryPath), store](std::stop_token) {
                                     transcription_maintenance::backfillMediaBookmarks(summaries, items, directoryPath,
                                                                                       *store);
                                 });
}

}  // namespace tovrin
