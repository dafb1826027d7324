/*
 * Gathers what the two browser bars need from the application state and carries their requests
 * back to it. browserBarsModels picks the models out of the state, the two snapshot functions read
 * them into plain values for drawing, and AppStateBrowserBarCalls sends user actions to the same
 * models. The models are held by reference and not owned, so the calls first check a QPointer to
 * the state's context object, which turns null when that object is destroyed. The snapshot
 * functions make no such check and need living models.
 */
#include "Tovrin/browsercontent/browser_bars_state.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/browser/browser_items.h"
#include "Tovrin/appstate/browser/browser_opening.h"
#include "Tovrin/appstate/desktop/desktop_model.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/fileactions/file_actions_model.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/intelligence/intelligence_model.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/listing/listing_model.h"
#include "Tovrin/appstate/listing/selection_model.h"
#include "Tovrin/appstate/locations/destination_model.h"
#include "Tovrin/appstate/merge/merge_model.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/appstate/query/folder_tags_model.h"
#include "Tovrin/appstate/query/search_query.h"
#include "Tovrin/appstate/search/search_model.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_model.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/browsercontent/browser_bar_calls.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"

namespace tovrin {

// The struct consists of references, so each member must be bound here, in the order of its
// declaration. Copies of the result refer to the same models. stateObject() is dereferenced and
// therefore must not be null.
BrowserBarsModels browserBarsModels(AppStateAreas& state) {
    return {.desktop = state.desktop(),
            .destination = state.destination(),
            .listing = state.listing(),
            .selection = state.selection(),
            .items = state.browserItems(),
            .opening = state.browserOpening(),
            .merge = state.merge(),
            .intelligence = state.intelligence(),
            .fileActions = state.fileActions(),
            .query = state.query(),
            .search = state.search(),
            .tags = state.tags(),
            .folderTags = state.folderTags(),
            .transcriptSearch = state.services().transcriptSearch(),
            .context = *state.stateObject()};
}

// Reads each value afresh and keeps no link to the models afterwards, so a snapshot does not
// follow later changes. The transcribable items are reduced to whether there are any.
BrowserSelectionSnapshot browserSelectionSnapshot(const BrowserBarsModels& models) {
    BrowserSelectionSnapshot s;
    s.selectedItems = models.items.selectedItems();
    s.focusedItem = models.items.selectedItem();
    s.totalSize = models.items.selectedItemsTotalSize();
    s.hasTranscribableItems = !models.items.selectedTranscribableItems().empty();
    s.canRequestBatchMoveToTrash = models.fileActions.canRequestBatchMoveToTrash();
    s.mergePreparationMessage = models.merge.mergePreparationMessage();
    s.isPreparingMerge = models.merge.isPreparingMerge();
    return s;
}

// The listing's revision is read and its value dropped: inside a binder refresh the read itself is
// recorded, which ties the bar to changes of the listing.
BrowserTagFilterSnapshot browserTagFilterSnapshot(const BrowserBarsModels& models) {
    BrowserTagFilterSnapshot s;
    s.entries = models.tags.browserTagFilterEntries();
    s.isTagMomentsSearchActive = models.tags.isTagMomentsSearchActive();
    s.canShowTaggedMoments = models.tags.canShowTaggedMoments();
    (void)models.listing.browserItemsRevision();
    s.filteredCount = static_cast<std::int64_t>(models.items.filteredItems().size());
    s.selectedItemCount = static_cast<std::int64_t>(models.selection.selectedItemIDs().size());
    s.isMomentWatchDestination = models.destination.isMomentWatchDestination();
    // Both conditions are needed: a completed query left over from an earlier transcript search
    // does not count once the scope is another one.
    s.showsTranscriptQuery = models.query.searchScope() == SearchScope::transcripts &&
                             !models.transcriptSearch.lastCompletedQuery().empty();
    s.hasMatchSelection = !models.search.selectedSearchMatchIDs().empty();
    return s;
}

// ---- The calls on the state

AppStateBrowserBarCalls::AppStateBrowserBarCalls(const BrowserBarsModels& models)
    : m_models(models), m_context(&models.context) {}

// The pattern of the calls below: with the context gone the model reference may dangle, so it is
// not touched and the request is dropped silently.
void AppStateBrowserBarCalls::activateSelectedItem() {
    if (m_context) m_models.opening.activateSelectedItem();
}

void AppStateBrowserBarCalls::transcribeItems(const std::vector<FileItem>& items) {
    if (m_context) m_models.intelligence.transcribeItems(items);
}

// Works in two steps, since the merge needs the prepared items and these arrive through a
// callback. The callback captures the merge model's address and its own copy of the QPointer, not
// this object, so it still works if the bar's calls object has been destroyed by then. The context
// is tested a second time inside, because the state may go away while the preparation runs; the
// merge is then skipped.
void AppStateBrowserBarCalls::prepareMerge(const std::vector<FileItem>& items, bool forceAsk) {
    if (!m_context) return;
    m_models.merge.prepareMergeItems(
        items, [merge = &m_models.merge, context = m_context, forceAsk](std::vector<FileItem> prepared) {
            if (context) merge->mergeFileItems(prepared, forceAsk);
        });
}

void AppStateBrowserBarCalls::cancelMergePreparation() {
    if (m_context) m_models.merge.cancelMergePreparation();
}

void AppStateBrowserBarCalls::requestBatchMoveToTrash() {
    if (m_context) m_models.fileActions.requestBatchMoveToTrash();
}

// Selecting no item is how the selection is emptied; there is no separate call for it here.
void AppStateBrowserBarCalls::clearSelection() {
    if (m_context) m_models.items.selectSingleItem(std::nullopt);
}

void AppStateBrowserBarCalls::setLastErrorMessage(const std::string& message) {
    if (m_context) m_models.desktop.setLastErrorMessage(message);
}

void AppStateBrowserBarCalls::prioritizeSelectedEnrichment(std::size_t limit) {
    if (m_context) m_models.items.prioritizeSelectedEnrichment(limit);
}

void AppStateBrowserBarCalls::showTaggedMoments() {
    if (m_context) m_models.tags.showTaggedMoments();
}

void AppStateBrowserBarCalls::showTaggedFiles() {
    if (m_context) m_models.tags.showTaggedFiles();
}

void AppStateBrowserBarCalls::toggleBrowserTagFilter(const Uuid& tagID) {
    if (m_context) m_models.tags.toggleBrowserTagFilter(tagID);
}

// Goes to the folder tags model and sets an empty filter, unlike toggleBrowserTagFilter, which
// asks the tags model to switch a single tag.
void AppStateBrowserBarCalls::clearTagFilter() {
    if (m_context) m_models.folderTags.setBrowserTagFilter({});
}

}  // namespace tovrin
