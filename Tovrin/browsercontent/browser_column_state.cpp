#include "Tovrin/browsercontent/browser_column_state.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_navigation.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"

#include <QMetaObject>
#include <QPointer>

namespace tovrin {

BrowserSearchControllersWatch::BrowserSearchControllersWatch(AppStateAreas& state, QObject* parent)
    : ObservableObject(parent) {
    const auto bump = [this] { m_revision.set(m_revision.get() + 1); };
    TranscriptSearchController& transcripts = state.services().transcriptSearch();
    connect(&transcripts, &TranscriptSearchController::lastCompletedQueryChanged, this, bump);
    if (VisualSearchController* visual = state.services().visualSearch().get()) {
        for (auto signal : {&VisualSearchController::isSearchingChanged, &VisualSearchController::hasCompletedQueryChanged,
                            &VisualSearchController::indexedCountChanged, &VisualSearchController::eligibleCountChanged,
                            &VisualSearchController::errorMessageChanged})
            connect(visual, signal, this, bump);
    }
}

BrowserColumnSnapshot browserColumnSnapshot(AppStateAreas& state, const BrowserSearchControllersWatch* watch,
                                            bool reduceMotion) {
    if (watch) (void)watch->currentRevision();
    BrowserColumnSnapshot s;
    s.browsing = state.browserPresentation().viewerMode() == ViewerMode::browser;
    s.browserMode = state.browserPresentation().browserMode();
    s.isMomentWatchDestination = state.locationsDestination().isMomentWatchDestination();
    s.isUnifiedSearchActive = state.search().isUnifiedSearchActive();
    s.isTagQuerySearch = state.search().isTagQuerySearch();
    s.hasCompletedTranscriptQuery = !state.services().transcriptSearch().lastCompletedQuery().empty();
    s.searchScope = state.search().searchScope();
    s.searchText = state.search().searchText();
    s.folderLoadFailure = state.browserListing().folderLoadFailure();
    s.lastErrorMessage = state.desktop().lastErrorMessage();
    s.isLoadingFolder = state.browserListing().isLoadingFolder();
    s.pendingFolderURL = state.browserListing().pendingFolderURL();
    s.unavailableRestorationURL = state.locationsDestination().unavailableRestorationURL();
    s.currentFolder = state.locationsDestination().currentFolder();

    (void)state.browserListing().browserItemsRevision();
    const std::vector<FileItem>& items = state.browserListing().filteredItems();
    s.filteredItems.reserve(items.size());
    for (const FileItem& item : items) s.filteredItems.push_back(item.id);
    s.folderSnapshotCount = static_cast<std::int64_t>(state.browserListing().folderSnapshot().items.size());
    const auto& selected = state.browserSelection().selectedItemIDs();
    s.selectedItemIDs.assign(selected.begin(), selected.end());
    s.selectedItemID = state.browserSelection().selectedItemID();
    s.selectionAnchorID = state.browserSelection().browserSelectionAnchorID();
    const std::vector<FileItem> selectedItems = state.browserSelection().selectedItems();
    s.selectedItemCount = static_cast<std::int64_t>(selectedItems.size());
    s.selectionMergeable = selectedItems.size() < 2 &&
                           std::holds_alternative<MergeSelectionMix>(mergeSelectionMix(selectedItems));

    s.hasMediaFilters = !state.browserPresentation().mediaFilters().empty();
    s.activeMediaFilterList = state.browserPresentation().activeMediaFilterList();
    s.hasTagFilter = !state.tags().browserTagFilter().empty();
    if (s.hasTagFilter) {
        s.tagFilterSummary = state.tags().browserTagFilterSummary();
        s.isTagMomentsSearchActive = state.tags().isTagMomentsSearchActive();
        s.tagFilterHiddenFileCount = state.tags().tagFilterHiddenFileCount();
    }
    s.isBackgroundSearchPending = state.browserListing().backgroundFolderSearch().pendingKey().has_value();
    // Only an empty listing asks; the question walks the folder.
    if (items.empty() && s.hasMediaFilters)
        s.hasMatchesHiddenByMediaFilters = state.browserListing().hasMatchesHiddenByMediaFilters();

    s.mergePreparationMessage = state.merge().mergePreparationMessage();
    if (const VisualSearchController* visual = state.services().visualSearch().get()) {
        s.visualSearch = BrowserColumnSnapshot::VisualSearch{visual->isSearching(), visual->hasCompletedQuery(),
                                                             visual->indexedCount(), visual->eligibleCount(),
                                                             visual->errorMessage()};
        if (s.searchScope == SearchScope::images) s.visualSearchHint = VisualSearchController::queryNotice(s.searchText);
    }
    s.fileTransfer = state.fileActions().fileTransferPresentation();
    s.dropFeedback = state.fileActions().browserDropFeedback();
    s.reduceMotion = reduceMotion;
    return s;
}

namespace {

template <typename Operation>
void queued(AppStateAreas& state, Operation operation) {
    QMetaObject::invokeMethod(
        state.stateObject(), [guard = AppStateAreasPointer(&state), operation] { if (guard) operation(*guard); },
        Qt::QueuedConnection);
}

}  // namespace

void performBrowserColumnAction(AppStateAreas& state, BrowserColumnAction action) {
    switch (action) {
    case BrowserColumnAction::retryFolder:
        queued(state, [](AppStateAreas& s) { (void)s.locationsNavigation().refreshCurrentDestination(); });
        return;
    case BrowserColumnAction::restoreFolderAccess:
        queued(state, [](AppStateAreas& s) { (void)s.browser().restoreFolderAccess(); });
        return;
    case BrowserColumnAction::openContainingFolder:
        queued(state, [](AppStateAreas& s) { (void)s.locationsNavigation().openPackageEnclosingFolder(); });
        return;
    case BrowserColumnAction::retryRestoration:
        queued(state, [](AppStateAreas& s) { (void)s.locationsNavigation().retryUnavailableRestoration(); });
        return;
    case BrowserColumnAction::chooseReferenceImage: queued(state, [](AppStateAreas& s) { s.search().chooseImageForVisualSearch(); }); return;
    case BrowserColumnAction::cancelFolderLoad: state.browser().cancelFolderLoad(); return;
    case BrowserColumnAction::dismissError: state.desktop().setLastErrorMessage(std::nullopt); return;
    case BrowserColumnAction::clearVisualSearch:
        state.search().setSearchText({});
        if (const auto& visual = state.services().visualSearch()) visual->clear();
        return;
    case BrowserColumnAction::showAllFileTypes:
        state.browserPresentation().setMediaFilters({});
        if (state.search().isUnifiedSearchActive()) state.search().refreshUnifiedSearch(false);
        return;
    case BrowserColumnAction::clearTagFilter: state.tags().setBrowserTagFilter({}); return;
    case BrowserColumnAction::manageTags: state.tags().setManageTagsPresented(true); return;
    case BrowserColumnAction::clearFilterAndSearch:
        state.browserPresentation().setMediaFilters({});
        state.search().setSearchText({});
        return;
    case BrowserColumnAction::cancelTransfer: state.fileActions().cancelFileTransfer(); return;
    case BrowserColumnAction::dismissTransfer: state.fileActions().dismissFileTransfer(); return;
    case BrowserColumnAction::selectAll:
        state.browserSelection().selectAllFilteredItems();
        return;
    case BrowserColumnAction::chooseFolder:
        queued(state, [](AppStateAreas& s) { (void)s.locationsNavigation().chooseFolderToBrowse(); });
        return;
    }
}

}  // namespace tovrin
