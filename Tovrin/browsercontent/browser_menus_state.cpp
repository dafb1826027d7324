#include "Tovrin/browsercontent/browser_menus_state.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_state.h"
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
    s.mediaFilters = state.browser().mediaFilters();
    s.browserSort = state.browser().browserSort();
    s.sortReversed = state.browser().sortReversed();
    s.visualSearchResultSort = state.browser().visualSearchResultSort();
    s.visualSearchSortReversed = state.browser().visualSearchSortReversed();
    s.searchScope = state.search().searchScope();
    if (const VisualSearchController* visual = state.services().visualSearch().get())
        s.visualSearchCompletedQuery = visual->hasCompletedQuery();
    s.isDirectoryDestination = state.locations().isDirectoryDestination();
    s.isMomentWatchDestination = state.locations().isMomentWatchDestination();
    s.hasMultipleSelection = state.browser().hasMultipleSelection();
    s.isRestoringFolderIntelligence = state.intelligence().isRestoringFolderIntelligence();
    s.hasImageEmbeddings = state.services().imageEmbeddings() != nullptr;
    s.isCurrentFolderTranscriptionEnabled = state.intelligence().isCurrentFolderTranscriptionEnabled();
    s.isCurrentFolderVisualSearchEnabled = state.search().isCurrentFolderVisualSearchEnabled();
    s.currentFolder = state.locations().currentFolder();
    s.pendingTranscriptionEnableDirectory = state.intelligence().pendingTranscriptionEnableDirectory();
    s.pendingVisualSearchEnableDirectory = state.search().pendingVisualSearchEnableDirectory();
    return s;
}

void performBrowserMenuWrite(AppStateAreas& state, const BrowserMenuWrite& write) {
    using Kind = BrowserMenuWrite::Kind;
    switch (write.kind) {
    case Kind::mediaFilters: state.browser().setMediaFilters(write.mediaFilters); return;
    case Kind::browserSort: state.browser().setBrowserSort(write.browserSort); return;
    case Kind::sortReversed: state.browser().setSortReversed(write.reversed); return;
    case Kind::visualSearchResultSort: state.browser().setVisualSearchResultSort(write.visualSearchResultSort); return;
    case Kind::visualSearchSortReversed: state.browser().setVisualSearchSortReversed(write.reversed); return;
    case Kind::toggleFolderTranscription: (void)state.intelligence().toggleFolderTranscription(write.folder); return;
    case Kind::toggleFolderVisualSearch: (void)state.search().toggleFolderVisualSearch(write.folder); return;
    }
}

}  // namespace tovrin
