// Live updates of the browsed folder: the watch of the loaded folder, the
// schedule that turns its change batches into few passes, the pass that
// merges a fresh listing into the shown one with the selection carried over,
// and the chained enrichment of the items a pass changed.
#include "Tovrin/appstate/app_state.h"

#include <algorithm>

namespace tovrin {

std::chrono::nanoseconds AppState::liveUpdateDeadline(const LiveUpdateTiming& timing, std::chrono::nanoseconds requested,
                                                      std::optional<std::chrono::nanoseconds> burstStartedAt,
                                                      std::optional<std::chrono::nanoseconds> lastPassAt,
                                                      std::chrono::nanoseconds now) {
    const std::chrono::nanoseconds earliest = lastPassAt ? *lastPassAt + timing.minimumInterval : now;
    const std::chrono::nanoseconds quietDeadline = requested + timing.quiet;
    const std::chrono::nanoseconds burstDeadline = burstStartedAt.value_or(requested) + timing.longestWait;
    return std::max(earliest, std::min(quietDeadline, burstDeadline));
}

void AppState::selectItemAfterRemoval(std::size_t index, bool notShown) {
    const std::vector<FileItem>& shown = filteredItems();
    if (shown.empty()) {
        setSelectedItemID(std::nullopt);
        return;
    }
    const FileItem& chosen = notShown ? shown.front() : shown[std::min(index, shown.size() - 1)];
    setSelectedItemID(chosen.id);
}

AppState::URL AppState::liveUpdatedItemID(const URL& id, const LiveFolderMerge::Result& result) {
    const auto renamed = result.renamed.find(id);
    return renamed == result.renamed.end() ? id : renamed->second;
}

void AppState::applyLiveFolderMerge(const LiveFolderMerge::Result&) {}

QFuture<void> AppState::performLiveUpdate() { return QtFuture::makeReadyFuture(); }

QFuture<void> AppState::handleLiveListingFailure(const URL&) { return QtFuture::makeReadyFuture(); }

void AppState::startLiveEnrichment(std::vector<FileItem>, std::int64_t) {}

void AppState::runLiveUpdates() {}

}  // namespace tovrin
