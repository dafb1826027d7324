#include "Tovrin/browsercontent/browser_menus_state.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"

namespace tovrin {

BrowserMenusWatch::BrowserMenusWatch(AppState& state, QObject* parent) : ObservableObject(parent) {
    const auto bump = [this] { m_revision.set(m_revision.get() + 1); };
    connect(&state.transcription(), &TranscriptionCoordinator::enabledDirectoriesChanged, this, bump);
    if (VisualSearchController* visual = state.visualSearch().get())
        connect(visual, &VisualSearchController::hasCompletedQueryChanged, this, bump);
}

BrowserMenusSnapshot browserMenusSnapshot(AppState& state, const BrowserMenusWatch* watch) {
    if (watch) (void)watch->currentRevision();
    BrowserMenusSnapshot s;
    s.mediaFilters = state.mediaFilters();
    s.browserSort = state.browserSort();
    s.sortReversed = state.sortReversed();
    s.visualSearchResultSort = state.visualSearchResultSort();
    s.visualSearchSortReversed = state.visualSearchSortReversed();
    s.searchScope = state.searchScope();
    if (const VisualSearchController* visual = state.visualSearch().get())
        s.visualSearchCompletedQuery = visual->hasCompletedQuery();
    s.isDirectoryDestination = state.locations().isDirectoryDestination();
    s.isMomentWatchDestination = state.locations().isMomentWatchDestination();
    s.hasMultipleSelection = state.hasMultipleSelection();
    s.isRestoringFolderIntelligence = state.isRestoringFolderIntelligence();
    s.hasImageEmbeddings = state.imageEmbeddings() != nullptr;
    s.isCurrentFolderTranscriptionEnabled = state.isCurrentFolderTranscriptionEnabled();
    s.isCurrentFolderVisualSearchEnabled = state.isCurrentFolderVisualSearchEnabled();
    s.currentFolder = state.locations().currentFolder();
    s.pendingTranscriptionEnableDirectory = state.pendingTranscriptionEnableDirectory();
    s.pendingVisualSearchEnableDirectory = state.pendingVisualSearchEnableDirectory();
    return s;
}

void performBrowserMenuWrite(AppState& state, const BrowserMenuWrite& write) {
    using Kind = BrowserMenuWrite::Kind;
    switch (write.kind) {
    case Kind::mediaFilters: state.setMediaFilters(write.mediaFilters); return;
    case Kind::browserSort: state.setBrowserSort(write.browserSort); return;
    case Kind::sortReversed: state.setSortReversed(write.reversed); return;
    case Kind::visualSearchResultSort: state.setVisualSearchResultSort(write.visualSearchResultSort); return;
    case Kind::visualSearchSortReversed: state.setVisualSearchSortReversed(write.reversed); return;
    case Kind::toggleFolderTranscription: (void)state.toggleFolderTranscription(write.folder); return;
    case Kind::toggleFolderVisualSearch: (void)state.toggleFolderVisualSearch(write.folder); return;
    }
}

}  // namespace tovrin
