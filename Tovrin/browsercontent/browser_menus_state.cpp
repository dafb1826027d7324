/*
 * Connects the pure menu functions to the live application models. One function copies what the
 * menus need into a snapshot, and another carries a chosen write back through the models' setters
 * and toggles. Two of the inputs change by signal, so the watch turns those signals into a
 * revision number that the snapshot function reads along with the rest. An observer that takes its
 * snapshot with the watch thereby depends on them too.
 */
#include "Tovrin/browsercontent/browser_menus_state.h"

#include "Tovrin/appstate/browser/browser_items.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/intelligence/intelligence_model.h"
#include "Tovrin/appstate/locations/destination_model.h"
#include "Tovrin/appstate/query/search_query.h"
#include "Tovrin/appstate/search/search_model.h"
#include "Tovrin/browsercontent/browser_column_state.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"

namespace tovrin {

BrowserMenusWatch::BrowserMenusWatch(const BrowserColumnModels& models, QObject* parent) : ObservableObject(parent) {
    // The number itself has no meaning; it only has to differ from the last one so that the
    // property counts as changed.
    const auto bump = [this] { m_revision.set(m_revision.get() + 1); };
    // Passing this as the context object ties the connection to the watch, so Qt drops it when the
    // watch is destroyed and the lambda can't run on a dead object.
    connect(&models.transcription, &TranscriptionCoordinator::enabledDirectoriesChanged, this, bump);
    // The controller is looked up once, at construction, and may be absent; then only the
    // transcription signal moves the revision.
    if (VisualSearchController* visual = models.visualSearch.get())
        connect(visual, &VisualSearchController::hasCompletedQueryChanged, this, bump);
}

BrowserMenusSnapshot browserMenusSnapshot(const BrowserColumnModels& models, const BrowserMenusWatch* watch) {
    // Read for its side effect, the recorded dependency, so the value is discarded. A null watch
    // gives the same snapshot without it.
    if (watch) (void)watch->currentRevision();
    BrowserMenusSnapshot s;
    s.mediaFilters = models.presentation.mediaFilters();
    s.browserSort = models.presentation.browserSort();
    s.sortReversed = models.presentation.sortReversed();
    s.visualSearchResultSort = models.presentation.visualSearchResultSort();
    s.visualSearchSortReversed = models.presentation.visualSearchSortReversed();
    s.searchScope = models.query.searchScope();
    // Without a controller the member stays nullopt, which keeps the menus on the folder
    // orderings.
    if (const VisualSearchController* visual = models.visualSearch.get())
        s.visualSearchCompletedQuery = visual->hasCompletedQuery();
    s.isDirectoryDestination = models.destination.isDirectoryDestination();
    s.isMomentWatchDestination = models.destination.isMomentWatchDestination();
    s.hasMultipleSelection = models.items.hasMultipleSelection();
    s.isRestoringFolderIntelligence = models.intelligence.isRestoringFolderIntelligence();
    // Only the presence of the service is copied, so the snapshot holds no pointer into the
    // models.
    s.hasImageEmbeddings = models.imageEmbeddings != nullptr;
    s.isCurrentFolderTranscriptionEnabled = models.intelligence.isCurrentFolderTranscriptionEnabled();
    s.isCurrentFolderVisualSearchEnabled = models.search.isCurrentFolderVisualSearchEnabled();
    s.currentFolder = models.destination.currentFolder();
    s.pendingTranscriptionEnableDirectory = models.intelligence.pendingTranscriptionEnableDirectory();
    s.pendingVisualSearchEnableDirectory = models.search.pendingVisualSearchEnableDirectory();
    return s;
}

// Looks at the field that belongs to the kind and ignores the rest. Nothing is checked here:
// whether the menu and item were enabled is settled before the call.
void performBrowserMenuWrite(const BrowserColumnModels& models, const BrowserMenuWrite& write) {
    using Kind = BrowserMenuWrite::Kind;
    switch (write.kind) {
        case Kind::mediaFilters:
            // Replaces the whole set, so the write has to carry every filter that should stay on,
            // not just the one chosen.
            models.presentation.setMediaFilters(write.mediaFilters);
            return;
        case Kind::browserSort:
            models.presentation.setBrowserSort(write.browserSort);
            return;
        case Kind::sortReversed:
            models.presentation.setSortReversed(write.reversed);
            return;
        case Kind::visualSearchResultSort:
            models.presentation.setVisualSearchResultSort(write.visualSearchResultSort);
            return;
        case Kind::visualSearchSortReversed:
            models.presentation.setVisualSearchSortReversed(write.reversed);
            return;
        // The folder comes from the write, not from the destination model, so the operation
        // applies to the folder the write was made for even if the user has moved on since.
        case Kind::toggleFolderTranscription:
            (void)models.intelligence.toggleFolderTranscription(write.folder);
            return;
        case Kind::toggleFolderVisualSearch:
            (void)models.search.toggleFolderVisualSearch(write.folder);
            return;
    }
}

}  // namespace tovrin
