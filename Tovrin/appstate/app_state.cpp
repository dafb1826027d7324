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
    if (m_tagsArea) m_tagsArea->cancelTagWork();
    browser().settleFolderStatusReconciliations();
}

std::vector<const ObservableObject*> AppState::observableParts() const {
    // The browser's changes reach observers through the state's, under the
    // same ids, until its callers name browser().
    return {this, m_window, m_locations, m_merge, m_watches, m_intelligence, m_viewers, m_fileActions, m_tags};
}

void AppState::replaceThumbnailService(std::unique_ptr<ThumbnailService> service) {
    if (service) m_thumbnailService = std::move(service);
}

// ---- What the search tells the browser

void AppState::visualSearchEnabledDirectoriesDidSet(const std::set<std::string>& previous) {
    if (previous != m_visualSearchEnabledDirectories.get()) patchFolderIntelligenceFlags();
}

}  // namespace tovrin
