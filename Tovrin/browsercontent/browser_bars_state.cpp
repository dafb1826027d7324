#include "Tovrin/browsercontent/browser_bars_state.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/browsercontent/browser_bar_calls.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"

namespace tovrin {

BrowserSelectionSnapshot browserSelectionSnapshot(AppState& state) {
    BrowserSelectionSnapshot s;
    s.selectedItems = state.selectedItems();
    s.focusedItem = state.selectedItem();
    s.totalSize = state.selectedItemsTotalSize();
    s.hasTranscribableItems = !state.selectedTranscribableItems().empty();
    s.canRequestBatchMoveToTrash = state.canRequestBatchMoveToTrash();
    s.mergePreparationMessage = state.merge().mergePreparationMessage();
    s.isPreparingMerge = state.merge().isPreparingMerge();
    return s;
}

BrowserTagFilterSnapshot browserTagFilterSnapshot(AppState& state) {
    BrowserTagFilterSnapshot s;
    s.entries = state.browserTagFilterEntries();
    s.isTagMomentsSearchActive = state.isTagMomentsSearchActive();
    s.canShowTaggedMoments = state.canShowTaggedMoments();
    (void)state.browserItemsRevision();
    s.filteredCount = static_cast<std::int64_t>(state.filteredItems().size());
    s.selectedItemCount = static_cast<std::int64_t>(state.selectedItemIDs().size());
    s.isMomentWatchDestination = state.locations().isMomentWatchDestination();
    s.showsTranscriptQuery =
        state.searchScope() == SearchScope::transcripts && !state.transcriptSearch().lastCompletedQuery().empty();
    s.hasMatchSelection = !state.selectedSearchMatchIDs().empty();
    return s;
}

// ---- The calls on the state

AppStateBrowserBarCalls::AppStateBrowserBarCalls(AppState& state) : m_state(&state) {}

void AppStateBrowserBarCalls::activateSelectedItem() {
    if (m_state) m_state->activateSelectedItem();
}

void AppStateBrowserBarCalls::transcribeItems(const std::vector<FileItem>& items) {
    if (m_state) m_state->transcribeItems(items);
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
    if (m_state) m_state->requestBatchMoveToTrash();
}

void AppStateBrowserBarCalls::clearSelection() {
    if (m_state) m_state->selectSingleItem(std::nullopt);
}

void AppStateBrowserBarCalls::setLastErrorMessage(const std::string& message) {
    if (m_state) m_state->window().setLastErrorMessage(message);
}

void AppStateBrowserBarCalls::prioritizeSelectedEnrichment(std::size_t limit) {
    if (m_state) m_state->prioritizeSelectedEnrichment(limit);
}

void AppStateBrowserBarCalls::showTaggedMoments() {
    if (m_state) m_state->showTaggedMoments();
}

void AppStateBrowserBarCalls::showTaggedFiles() {
    if (m_state) m_state->showTaggedFiles();
}

void AppStateBrowserBarCalls::toggleBrowserTagFilter(const Uuid& tagID) {
    if (m_state) m_state->toggleBrowserTagFilter(tagID);
}

void AppStateBrowserBarCalls::clearTagFilter() {
    if (m_state) m_state->setBrowserTagFilter({});
}

}  // namespace tovrin
