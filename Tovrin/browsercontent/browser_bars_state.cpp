#include "Tovrin/browsercontent/browser_bars_state.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_viewing.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/browsercontent/browser_bar_calls.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"

namespace tovrin {

BrowserSelectionSnapshot browserSelectionSnapshot(AppStateAreas& state) {
    BrowserSelectionSnapshot s;
    s.selectedItems = state.browserSelection().selectedItems();
    s.focusedItem = state.browserSelection().selectedItem();
    s.totalSize = state.browserSelection().selectedItemsTotalSize();
    s.hasTranscribableItems = !state.browserSelection().selectedTranscribableItems().empty();
    s.canRequestBatchMoveToTrash = state.fileActions().canRequestBatchMoveToTrash();
    s.mergePreparationMessage = state.merge().mergePreparationMessage();
    s.isPreparingMerge = state.merge().isPreparingMerge();
    return s;
}

BrowserTagFilterSnapshot browserTagFilterSnapshot(AppStateAreas& state) {
    BrowserTagFilterSnapshot s;
    s.entries = state.tags().browserTagFilterEntries();
    s.isTagMomentsSearchActive = state.tags().isTagMomentsSearchActive();
    s.canShowTaggedMoments = state.tags().canShowTaggedMoments();
    (void)state.browserListing().browserItemsRevision();
    s.filteredCount = static_cast<std::int64_t>(state.browserListing().filteredItems().size());
    s.selectedItemCount = static_cast<std::int64_t>(state.browserSelection().selectedItemIDs().size());
    s.isMomentWatchDestination = state.locationsDestination().isMomentWatchDestination();
    s.showsTranscriptQuery = state.search().searchScope() == SearchScope::transcripts &&
                             !state.services().transcriptSearch().lastCompletedQuery().empty();
    s.hasMatchSelection = !state.search().selectedSearchMatchIDs().empty();
    return s;
}

// ---- The calls on the state

AppStateBrowserBarCalls::AppStateBrowserBarCalls(AppStateAreas& state) : m_state(&state) {}

void AppStateBrowserBarCalls::activateSelectedItem() {
    if (m_state) m_state->browserViewing().activateSelectedItem();
}

void AppStateBrowserBarCalls::transcribeItems(const std::vector<FileItem>& items) {
    if (m_state) m_state->intelligence().transcribeItems(items);
}

void AppStateBrowserBarCalls::prepareMerge(const std::vector<FileItem>& items, bool forceAsk) {
    if (!m_state) return;
    m_state->merge().prepareMergeItems(items, [state = m_state, forceAsk](std::vector<FileItem> prepared) {
        if (state) state->merge().mergeFileItems(prepared, forceAsk);
    });
}

void AppStateBrowserBarCalls::cancelMergePreparation() {
    if (m_state) m_state->merge().cancelMergePreparation();
}

void AppStateBrowserBarCalls::requestBatchMoveToTrash() {
    if (m_state) m_state->fileActions().requestBatchMoveToTrash();
}

void AppStateBrowserBarCalls::clearSelection() {
    if (m_state) m_state->browserSelection().selectSingleItem(std::nullopt);
}

void AppStateBrowserBarCalls::setLastErrorMessage(const std::string& message) {
    if (m_state) m_state->desktop().setLastErrorMessage(message);
}

void AppStateBrowserBarCalls::prioritizeSelectedEnrichment(std::size_t limit) {
    if (m_state) m_state->browserListing().prioritizeSelectedEnrichment(limit);
}

void AppStateBrowserBarCalls::showTaggedMoments() {
    if (m_state) m_state->tags().showTaggedMoments();
}

void AppStateBrowserBarCalls::showTaggedFiles() {
    if (m_state) m_state->tags().showTaggedFiles();
}

void AppStateBrowserBarCalls::toggleBrowserTagFilter(const Uuid& tagID) {
    if (m_state) m_state->tags().toggleBrowserTagFilter(tagID);
}

void AppStateBrowserBarCalls::clearTagFilter() {
    if (m_state) m_state->tags().setBrowserTagFilter({});
}

}  // namespace tovrin
