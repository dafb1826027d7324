#include "Tovrin/appstate/app_state.h"

#include "Tovrin/core/core.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/jobs/jobs.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>

#include <filesystem>
#include <string>

namespace tovrin {

AppState::~AppState() {
    m_taggedFolderNavigationTask.request_stop();
    m_folderTagsTask.request_stop();
    browser().settleFolderStatusReconciliations();
}

std::vector<const ObservableObject*> AppState::observableParts() const {
    // The browser's changes reach observers through the state's, under the
    // same ids, until its callers name browser().
    return {this, m_window, m_locations, m_merge, m_watches, m_intelligence, m_viewers, m_fileActions};
}

void AppState::replaceThumbnailService(std::unique_ptr<ThumbnailService> service) {
    if (service) m_thumbnailService = std::move(service);
}

// ---- What the tags and the search tell the browser

void AppState::storeBrowserTagFilter(const std::vector<Uuid>& previous) {
    if (previous == m_browserTagFilter.get()) return;
    invalidateBrowserItems();
    reconcileBrowserSelection();
    browserTagFilterDidChange(previous);
}

void AppState::folderTagsDidChange(const std::map<std::string, FolderItemTags>&) {
    // Tags decide membership under a tag filter and order under the tags sort; otherwise neither.
    if (!m_browserTagFilter.get().empty() || browserSort() == BrowserSort::tags) invalidateBrowserItems();
}

void AppState::visualSearchEnabledDirectoriesDidSet(const std::set<std::string>& previous) {
    if (previous != m_visualSearchEnabledDirectories.get()) patchFolderIntelligenceFlags();
}

}  // namespace tovrin
