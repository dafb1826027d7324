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
    settleFolderStatusReconciliations();
}

std::vector<const ObservableObject*> AppState::observableParts() const {
    return {this, m_window, m_locations, m_merge, m_watches, m_intelligence, m_fileActions};
}

std::optional<AppState::ViewerReturnEntry> AppState::popViewerReturn() {
    if (m_viewerReturnStack.get().empty()) return std::nullopt;
    ViewerReturnEntry last = m_viewerReturnStack.get().back();
    m_viewerReturnStack.edit([](std::vector<ViewerReturnEntry>& stack) { stack.pop_back(); });
    return last;
}

}  // namespace tovrin
