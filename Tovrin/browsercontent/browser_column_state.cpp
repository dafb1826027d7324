/*
 * Gathers the models the browser column reads, copies their current values into one plain
 * snapshot, and carries the column's actions back to those models. The same bundle of references
 * serves all three steps, so the models must outlive its use. Actions return nothing: they change
 * the models, and the result shows in the next snapshot read. The search controllers report
 * through signals of their own, so a watch turns those into a counter that the snapshot read can
 * depend on. Some actions run before the call returns, others wait for the context's event loop.
 */
#include "Tovrin/browsercontent/browser_column_state.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/browser/browser_items.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/folder_loading.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/listing/listing_model.h"
#include "Tovrin/appstate/listing/selection_model.h"
#include "Tovrin/appstate/locations/destination_model.h"
#include "Tovrin/appstate/locations/locations_navigation.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/query/folder_tags_model.h"
#include "Tovrin/appstate/query/search_query.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"

#include <QMetaObject>
#include <QPointer>

namespace tovrin {

// Nothing is copied out of the state here. The two optional services are bound as references to
// their slots, so a later read through the bundle sees what the slot holds at that moment, which
// may be nothing. The state object is dereferenced unchecked and must exist by now.
BrowserColumnModels browserColumnModels(AppStateAreas& state) {
    const AppStateServices& services = state.services();
    // Designated initializers have to follow the declaration order of BrowserColumnModels, and a
    // reference member cannot be left out, so a new model goes in at the same position in both
    // places.
    return {.desktop = state.desktop(),
            .window = state.window(),
            .destination = state.destination(),
            .navigation = state.locationsNavigation(),
            .listing = state.listing(),
            .selection = state.selection(),
            .items = state.browserItems(),
            .presentation = state.browserPresentation(),
            .folderLoading = state.folderLoading(),
            .fileActions = state.fileActions(),
            .merge = state.merge(),
            .intelligence = state.intelligence(),
            .watches = state.watches(),
            .query = state.query(),
            .search = state.search(),
            .tags = state.tags(),
            .folderTags = state.folderTags(),
            .transcriptSearch = services.transcriptSearch(),
            .transcription = services.transcription(),
            .visualSearch = services.visualSearch(),
            .imageEmbeddings = services.imageEmbeddings(),
            .context = *state.stateObject()};
}

BrowserSearchControllersWatch::BrowserSearchControllersWatch(const BrowserColumnModels& models, QObject* parent)
    : ObservableObject(parent) {
    // The number itself carries no meaning. It only has to differ from the last one, 0 to 1 to 2,
    // so that each signal counts as a change for whoever read the revision.
    const auto bump = [this] { m_revision.set(m_revision.get() + 1); };
    TranscriptSearchController& transcripts = models.transcriptSearch;
    connect(&transcripts, &TranscriptSearchController::lastCompletedQueryChanged, this, bump);
    // The slot is read once, at construction, so the connections go to the controller present
    // then. With an empty slot only the transcript signal moves the revision.
    if (VisualSearchController* visual = models.visualSearch.get()) {
        // These signals match the five controller fields that browserColumnSnapshot copies; a
        // further field read there needs its signal here too. The braced list deduces a single
        // type, so the signals must share one signature. Passing this as the receiver ends the
        // connections when the watch is destroyed.
        for (auto signal : {&VisualSearchController::isSearchingChanged, &VisualSearchController::hasCompletedQueryChanged,
                            &VisualSearchController::indexedCountChanged, &VisualSearchController::eligibleCountChanged,
                            &VisualSearchController::errorMessageChanged})
            connect(visual, signal, this, bump);
    }
}

BrowserColumnSnapshot browserColumnSnapshot(const BrowserColumnModels& models, const BrowserSearchControllersWatch* watch,
                                            bool reduceMotion) {
    // The value is dropped on purpose: the read is what makes a tracking caller depend on the
    // controllers. With a null watch the snapshot is still complete, but it records no such
    // dependency.
    if (watch) (void)watch->currentRevision();
    BrowserColumnSnapshot s;
    s.browsing = models.presentation.viewerMode() == ViewerMode::browser;
    s.browserMode = models.presentation.browserMode();
    s.isMomentWatchDestination = models.destination.isMomentWatchDestination();
    s.isUnifiedSearchActive = models.search.isUnifiedSearchActive();
    s.isTagQuerySearch = models.search.isTagQuerySearch();
    s.hasCompletedTranscriptQuery = !models.transcriptSearch.lastCompletedQuery().empty();
    s.searchScope = models.query.searchScope();
    s.searchText = models.query.searchText();
    s.folderLoadFailure = models.listing.folderLoadFailure();
    s.lastErrorMessage = models.desktop.lastErrorMessage();
    s.isLoadingFolder = models.listing.isLoadingFolder();
    s.pendingFolderURL = models.listing.pendingFolderURL();
    s.unavailableRestorationURL = models.destination.unavailableRestorationURL();
    s.currentFolder = models.destination.currentFolder();

    (void)models.listing.browserItemsRevision();
    // The revision above is likewise read only for the act of reading. Just the ids are copied,
    // but the list itself is consulted again for the empty check below, so nothing in between may
    // change the listing.
    const std::vector<FileItem>& items = models.items.filteredItems();
    s.filteredItems.reserve(items.size());
    for (const FileItem& item : items) s.filteredItems.push_back(item.id);
    s.folderSnapshotCount = static_cast<std::int64_t>(models.listing.folderSnapshot().items.size());
    const auto& selected = models.selection.selectedItemIDs();
    s.selectedItemIDs.assign(selected.begin(), selected.end());
    s.selectedItemID = models.selection.selectedItemID();
    s.selectionAnchorID = models.selection.browserSelectionAnchorID();
    const std::vector<FileItem> selectedItems = models.items.selectedItems();
    // Counted from the items the model returns, not from the ids copied above, so the two sizes
    // need not agree.
    s.selectedItemCount = static_cast<std::int64_t>(selectedItems.size());
    s.selectionMergeable = selectedItems.size() < 2 &&
                           std::holds_alternative<MergeSelectionMix>(mergeSelectionMix(selectedItems));

    s.hasMediaFilters = !models.presentation.mediaFilters().empty();
    s.activeMediaFilterList = models.presentation.activeMediaFilterList();
    s.hasTagFilter = !models.folderTags.browserTagFilter().empty();
    // Without a tag filter these three members keep their defaults and the tags model is not asked
    // for them.
    if (s.hasTagFilter) {
        s.tagFilterSummary = models.tags.browserTagFilterSummary();
        s.isTagMomentsSearchActive = models.tags.isTagMomentsSearchActive();
        s.tagFilterHiddenFileCount = models.tags.tagFilterHiddenFileCount();
    }
    s.isBackgroundSearchPending = models.items.backgroundFolderSearch().pendingKey().has_value();
    // Only an empty listing asks; the question walks the folder.
    if (items.empty() && s.hasMediaFilters)
        s.hasMatchesHiddenByMediaFilters = models.items.hasMatchesHiddenByMediaFilters();

    s.mergePreparationMessage = models.merge.mergePreparationMessage();
    if (const VisualSearchController* visual = models.visualSearch.get()) {
        // Filled by position: the two flags, indexed count, eligible count, error. Swapping the
        // two counts would still compile. Without a controller the member stays at its default.
        s.visualSearch = BrowserColumnSnapshot::VisualSearch{visual->isSearching(), visual->hasCompletedQuery(),
                                                             visual->indexedCount(), visual->eligibleCount(),
                                                             visual->errorMessage()};
        // The notice is worked out from the text already stored in the snapshot, so hint and text
        // agree. It needs both the images scope and a controller.
        if (s.searchScope == SearchScope::images) s.visualSearchHint = VisualSearchController::queryNotice(s.searchText);
    }
    s.fileTransfer = models.fileActions.fileTransferPresentation();
    s.dropFeedback = models.fileActions.browserDropFeedback();
    s.reduceMotion = reduceMotion;
    return s;
}

namespace {

// Posts the operation to the context's event loop and returns before it runs, even when called on
// the context's own thread.
template <typename Operation>
void queued(const BrowserColumnModels& models, Operation operation) {
    // The bundle is captured by copy because the caller's own may be gone by then; the copy still
    // holds only references. The guard is therefore tested before any of them is used.
    QMetaObject::invokeMethod(
        &models.context, [guard = QPointer<QObject>(&models.context), models, operation] { if (guard) operation(models); },
        Qt::QueuedConnection);
}

}  // namespace

// Results of the queued calls are discarded, so an outcome reaches the column only through what
// the models record. Cases that call a model directly have done so on return, and a snapshot read
// right after can show it.
void performBrowserColumnAction(const BrowserColumnModels& models, BrowserColumnAction action) {
    switch (action) {
    case BrowserColumnAction::retryFolder:
        queued(models, [](const BrowserColumnModels& m) { (void)m.navigation.refreshCurrentDestination(); });
        return;
    case BrowserColumnAction::restoreFolderAccess:
        queued(models, [](const BrowserColumnModels& m) { (void)m.folderLoading.restoreFolderAccess(); });
        return;
    case BrowserColumnAction::openContainingFolder:
        queued(models, [](const BrowserColumnModels& m) { (void)m.navigation.openPackageEnclosingFolder(); });
        return;
    case BrowserColumnAction::retryRestoration:
        queued(models, [](const BrowserColumnModels& m) { (void)m.navigation.retryUnavailableRestoration(); });
        return;
    case BrowserColumnAction::chooseReferenceImage: queued(models, [](const BrowserColumnModels& m) { m.search.chooseImageForVisualSearch(); }); return;
    case BrowserColumnAction::cancelFolderLoad: models.folderLoading.cancelFolderLoad(); return;
    case BrowserColumnAction::dismissError: models.desktop.setLastErrorMessage(std::nullopt); return;
    case BrowserColumnAction::clearVisualSearch:
        // The text is cleared whether or not a controller exists; only the controller's own
        // clearing depends on the slot.
        models.query.setSearchText({});
        if (const auto& visual = models.visualSearch) visual->clear();
        return;
    case BrowserColumnAction::showAllFileTypes:
        // An empty set stands for every file type. It is set before the refresh so that a running
        // unified search is repeated with the filters already gone.
        models.presentation.setMediaFilters({});
        if (models.search.isUnifiedSearchActive()) models.search.refreshUnifiedSearch(false);
        return;
    case BrowserColumnAction::clearTagFilter: models.folderTags.setBrowserTagFilter({}); return;
    case BrowserColumnAction::manageTags: models.tags.setManageTagsPresented(true); return;
    // Drops the search text as well, which showAllFileTypes leaves alone. The tag filter is not
    // set here.
    case BrowserColumnAction::clearFilterAndSearch:
        models.presentation.setMediaFilters({});
        models.query.setSearchText({});
        return;
    case BrowserColumnAction::cancelTransfer: models.fileActions.cancelFileTransfer(); return;
    case BrowserColumnAction::dismissTransfer: models.fileActions.dismissFileTransfer(); return;
    case BrowserColumnAction::selectAll:
        models.items.selectAllFilteredItems();
        return;
    case BrowserColumnAction::chooseFolder:
        queued(models, [](const BrowserColumnModels& m) { (void)m.navigation.chooseFolderToBrowse(); });
        return;
    }
}

}  // namespace tovrin
