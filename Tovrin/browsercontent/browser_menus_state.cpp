#include "Tovrin/browsercontent/browser_menus_state.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"

namespace tovrin {

BrowserMenusWatch::BrowserMenusWatch(AppStateAreas& state, QObject* parent) : ObservableObject(parent) {
    const auto bump = [this] { m_revision.set(m_revision.get() + 1); };
    connect(&state.services().transcription(), &TranscriptionCoordinator::enabledDirectoriesChanged, this, bump);
    if (VisualSearchController* visual = state.services().visualSearch().get())
        connect(visual, &VisualSearchController::hasCompletedQueryChanged, this, bump);
}

BrowserMenusSnapshot browserMenusSnapshot(AppStateAreas& state, const BrowserMenusWatch* watch) {
    if (watch) (void)watch->currentRevision();
    BrowserMenusSnapshot s;
    s.mediaFilters = state.browserPresentation().mediaFilters();
    s.browserSort = state.browserPresentation().browserSort();
    s.sortReversed = state.browserPresentation().sortReversed();
    s.visualSearchResultSort = state.browserPresentation().visualSearchResultSort();
    s.visualSearchSortReversed = state.browserPresentation().visualSearchSortReversed();
    s.searchScope = state.search().searchScope();
    if (const VisualSearchController* visual = state.services().visualSearch().get())
        s.visualSearchCompletedQuery = visual->hasCompletedQuery();
    s.isDirectoryDestination = state.locationsDestination().isDirectoryDestination();
    s.isMomentWatchDestination = state.locationsDestination().isMomentWatchDestination();
    s.hasMultipleSelection = state.browserSelection().hasMultipleSelection();
    s.isRestoringFolderIntelligence = state.intelligence().isRestoringFolderIntelligence();
    s.hasImageEmbeddings = state.services().imageEmbeddings() != nullptr;
    s.isCurrentFolderTranscriptionEnabled = state.intelligence().isCurrentFolderTranscriptionEnabled();
    s.isCurrentFolderVisualSearchEnabled = state.search().isCurrentFolderVisualSearchEnabled();
    s.currentFolder = state.locationsDestination().currentFolder();
    s.pendingTranscriptionEnableDirectory = state.intelligence().pendingTranscriptionEnableDirectory();
    s.pendingVisualSearchEnableDirectory = state.search().pendingVisualSearchEnableDirectory();
    return s;
}

void performBrowserMenuWrite(AppStateAreas& state, const BrowserMenuWrite& write) {
    using Kind = BrowserMenuWrite::Kind;
    switch (write.kind) {
        case Kind::mediaFilters:
            state.browserPresentation().setMediaFilters(write.mediaFilters);
            return;
        case Kind::browserSort:
            state.browserPresentation().setBrowserSort(write.browserSort);
            return;
        case Kind::sortReversed:
            state.browserPresentation().setSortReversed(write.reversed);
            return;
        case Kind::visualSearchResultSort:
            state.browserPresentation().setVisualSearchResultSort(write.visualSearchResultSort);
            return;
        case Kind::visualSearchSortReversed:
            state.browserPresentation().setVisualSearchSortReversed(write.reversed);
            return;
        case Kind::toggleFolderTranscription:
            (void)state.intelligence().toggleFolderTranscription(write.folder);
            return;
        case Kind::toggleFolderVisualSearch:
            (void)state.search().toggleFolderVisualSearch(write.folder);
            return;
    }
}

}  // namespace tovrin
