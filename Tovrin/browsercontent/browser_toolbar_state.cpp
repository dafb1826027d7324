#include "Tovrin/browsercontent/browser_toolbar_state.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_navigation.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/browsercontent/browser_column_state.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"

#include <QMetaObject>
#include <QPointer>

namespace tovrin {

BrowserToolbarControllersWatch::BrowserToolbarControllersWatch(AppStateAreas& state, QObject* parent)
    : ObservableObject(parent) {
    const auto bump = [this] { m_revision.set(m_revision.get() + 1); };
    TranscriptSearchController& transcripts = state.services().transcriptSearch();
    connect(&transcripts, &TranscriptSearchController::isSearchingChanged, this, bump);
    connect(&transcripts, &TranscriptSearchController::isFindingRelatedChanged, this, bump);
    if (VisualSearchController* visual = state.services().visualSearch().get())
        connect(visual, &VisualSearchController::imageQueryURLChanged, this, bump);
}

BrowserToolbarSnapshot browserToolbarSnapshot(AppStateAreas& state, const BrowserToolbarControllersWatch* watch,
                                              std::string findShortcutText) {
    if (watch) (void)watch->currentRevision();
    BrowserToolbarSnapshot s;
    s.browsing = state.browserPresentation().viewerMode() == ViewerMode::browser;
    s.tier = state.window().paneLayoutTier();
    s.isDirectoryDestination = state.locationsDestination().isDirectoryDestination();
    s.isMomentWatchDestination = state.locationsDestination().isMomentWatchDestination();
    s.isLoadingFolder = state.browserListing().isLoadingFolder();
    s.browserMode = state.browserPresentation().browserMode();
    s.hasMultipleSelection = state.browserSelection().hasMultipleSelection();
    // The trash control asks only in the browser at a folder; its question
    // reads the selection and the pending requests.
    if (s.browsing && s.isDirectoryDestination) {
        s.selectedFileItemCount = static_cast<std::int64_t>(state.browserSelection().selectedFileItems().size());
        if (s.selectedFileItemCount > 0) s.canMoveToTrash = state.fileActions().canMoveToTrash(CullingSource::browser);
    }
    s.isEnrichingMetadata = state.browserListing().isEnrichingMetadata();
    s.metadataEnrichmentStatus = state.browserListing().sortPreparationStatus().value_or(std::string());
    s.searchScope = state.search().searchScope();
    s.searchText = state.search().searchText();
    s.momentSourceSearchText = state.watches().momentSourceSearchText();
    if (const VisualSearchController* visual = state.services().visualSearch().get()) {
        s.hasVisualSearch = true;
        s.visualReference = visual->imageQueryURL();
    }
    const TranscriptSearchController& transcripts = state.services().transcriptSearch();
    s.isTranscriptSearchActive = transcripts.isSearching() || transcripts.isFindingRelated();
    s.focusRequest = state.search().browserSearchFocusRequest();
    s.acknowledgedFocusRequest = state.search().acknowledgedBrowserSearchFocusRequest();
    s.findShortcutText = std::move(findShortcutText);
    return s;
}

const char* rawValue(BrowserToolbarAction action) {
    switch (action) {
    case BrowserToolbarAction::goUp: return "up";
    case BrowserToolbarAction::refreshFolder: return "refresh-folder";
    case BrowserToolbarAction::clearSearch: return "clear-search";
    case BrowserToolbarAction::removeVisualReference: return "remove-visual-reference";
    case BrowserToolbarAction::moveToTrash: return "move-to-trash";
    }
    return "up";
}

namespace {

// The search text emptied, then the visual search cleared: the column's
// own Clear does the same.
void clearTextThenVisualSearch(AppStateAreas& state) { performBrowserColumnAction(state, BrowserColumnAction::clearVisualSearch); }

}  // namespace

void performBrowserToolbarAction(AppStateAreas& state, BrowserToolbarAction action) {
    switch (action) {
    case BrowserToolbarAction::goUp:
        // Queued with no handle kept, as the column's own buttons are.
        QMetaObject::invokeMethod(
            state.stateObject(),
            [guard = AppStateAreasPointer(&state)] {
                if (guard) (void)guard->locationsNavigation().goToEnclosingFolder();
            },
            Qt::QueuedConnection);
        return;
    case BrowserToolbarAction::refreshFolder: performBrowserColumnAction(state, BrowserColumnAction::retryFolder); return;
    case BrowserToolbarAction::clearSearch: {
        if (state.locationsDestination().isMomentWatchDestination()) {
            state.watches().setMomentSourceSearchText({});
            return;
        }
        const SearchScope scope = state.search().searchScope();
        state.search().setSearchText({});
        if (scope == SearchScope::images)
            if (const auto& visual = state.services().visualSearch()) visual->clear();
        return;
    }
    case BrowserToolbarAction::removeVisualReference: clearTextThenVisualSearch(state); return;
    case BrowserToolbarAction::moveToTrash: state.fileActions().requestMoveToTrash(CullingSource::browser); return;
    }
}

bool cancelVisualReference(AppStateAreas& state) {
    const auto& visual = state.services().visualSearch();
    if (state.search().searchScope() != SearchScope::images || !visual || !visual->imageQueryURL()) return false;
    clearTextThenVisualSearch(state);
    return true;
}

void searchByDroppedImage(AppStateAreas& state, const std::filesystem::path& image) {
    (void)state.search().searchVisuallyByImage(image);
}

}  // namespace tovrin
