/*
 * Holds the small parts of the state that belong to no single area: winding down at destruction,
 * the list of observable objects, the thumbnail replacement, the clock and the log of recorded
 * calls. It also passes a change in the visual search folders from the search on to the browser,
 * so that neither has to know the other here.
 */
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/app_state_held_services.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/window/window_state.h"

#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/core/core.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/documentviewer/document_find_session.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/jobs/jobs.h"
#include "Tovrin/outputs/destination/output_destination_service.h"
#include "Tovrin/settings/search_index_maintenance_service.h"
#include "Tovrin/thumbnails/thumbnail_services.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>

#include <filesystem>
#include <string>

namespace tovrin {

AppState::~AppState() {
    // The destructor body runs before any member is destroyed, so the tags and the browser are
    // both still whole when told to wind down.
    if (m_tagsArea) m_tagsArea->cancelTagWork();
    browser().settleFolderStatusReconciliations();
}

std::vector<const ObservableObject*> AppState::observableParts() const {
    return {this,      m_desktop, m_window,      m_query, m_folderTags, m_locations, m_merge, m_watches,
            m_intelligence, m_viewers, m_browser, m_fileActions, m_search, m_tags};
}

void AppState::replaceThumbnailService(std::unique_ptr<ThumbnailService> service) {
    // A null replacement is ignored, so the service already held stays in place.
    if (service) m_owned->thumbnailService = std::move(service);
}

// ---- What the search tells the browser

void AppState::visualSearchEnabledDirectoriesDidSet(const std::set<std::string>& previous) {
    // Runs after the new set is stored, so previous is compared with the current value. An equal
    // set leaves the browser's flags untouched.
    if (previous != search().visualSearchEnabledDirectories()) browser().patchFolderIntelligenceFlags();
}

AppState::MonotonicInstant AppState::monotonicNow() const {
    // A clock supplied to the state takes precedence; without one, the steady clock is read.
    return m_owned->monotonicClock ? m_owned->monotonicClock() : std::chrono::steady_clock::now();
}

// ---- Recorded until their work is in the state

void AppState::recordCall(const char* operation, std::string argument) {
    // Drops the oldest entry before adding, so the list never exceeds the limit: with 64 held, the
    // 65th call pushes out the first.
    if (m_recordedCalls.size() == kRecordedCallLimit) m_recordedCalls.erase(m_recordedCalls.begin());
    m_recordedCalls.push_back({operation, std::move(argument)});
    // Reads the argument back from the stored entry, because the parameter was moved from on the
    // line above.
    emit callRecorded(QString::fromLatin1(operation), QString::fromStdString(m_recordedCalls.back().argument));
}

}  // namespace tovrin
