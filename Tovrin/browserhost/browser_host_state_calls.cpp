/*
 * Passes the requests of a browser host on to the area of the application state that handles them,
 * such as selection, viewing, file actions, tags or search. The class keeps no data of its own:
 * the state comes in with each call by reference, so a caller holding a pointer has to check it
 * before the call. Nearly every method is one forwarded call; presentTagSheet is the exception, as
 * it first turns paths into tag selections. The tag sheet and the per-file transcription exclusion
 * are reached through services() rather than through an area.
 */
#include "Tovrin/browserhost/browser_host_state_calls.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_viewing.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_navigation.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/tags/user_tag_selection.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

namespace tovrin {

void BrowserHostStateCalls::updateBrowserSelection(AppStateAreas& state, const FileItem& clicked,
                                                   const std::vector<URL>& ordered, SelectionModifiers modifiers) {
    // Argument order matters here: the clicked item first, then the list it was clicked in, then
    // the modifiers.
    state.browserSelection().updateBrowserSelection(clicked, ordered, modifiers);
}

void BrowserHostStateCalls::applyHostSelection(AppStateAreas& state, const std::set<URL>& ids,
                                               const std::optional<FileItem>& focused) {
    state.browserSelection().applyHostSelection(ids, focused);
}

void BrowserHostStateCalls::recordBrowserViewport(AppStateAreas& state, std::optional<URL> leadingItemID,
                                                  std::optional<double> offset) {
    // leadingItemID is taken by value so that it can be moved on; it must not be read after this
    // line. Either value may be nullopt and is passed on as it is.
    state.browserPresentation().recordBrowserViewport(std::move(leadingItemID), offset);
}

void BrowserHostStateCalls::activateSelectedItem(AppStateAreas& state) {
    state.browserViewing().activateSelectedItem();
}

void BrowserHostStateCalls::focusBrowserItem(AppStateAreas& state, const FileItem& item) {
    state.browserSelection().focusBrowserItem(item);
}

void BrowserHostStateCalls::selectSingleItem(AppStateAreas& state, const std::optional<FileItem>& item) {
    // nullopt is forwarded too, so what selecting no item means is decided by the selection and
    // not here.
    state.browserSelection().selectSingleItem(item);
}

void BrowserHostStateCalls::requestMoveToTrash(AppStateAreas& state, CullingSource source) {
    // Names no item, just the source of the request; requestMoveToTrashForItem is the call for one
    // given item.
    state.fileActions().requestMoveToTrash(source);
}

void BrowserHostStateCalls::openBrowserItem(AppStateAreas& state, const FileItem& item) {
    state.browserViewing().openBrowserItem(item);
}

void BrowserHostStateCalls::revealInFileManager(AppStateAreas& state, const std::vector<QUrl>& urls) {
    state.desktop().revealInFileManager(urls);
}

void BrowserHostStateCalls::removeFileTags(AppStateAreas& state, const BrowserTagRemovalEligibility& eligibility) {
    state.tags().removeFileTags(eligibility);
}

void BrowserHostStateCalls::requestTagAndMomentRemoval(AppStateAreas& state,
                                                       const BrowserTagRemovalEligibility& eligibility) {
    // Leaves the eligibility as a pending request, whereas removeFileTags asks for the removal
    // directly. A caller must not count on the tags being gone when this returns.
    state.tags().setPendingTagAndMomentRemoval(eligibility);
}

void BrowserHostStateCalls::beginMediaRename(AppStateAreas& state, const FileItem& item) {
    state.fileActions().beginMediaRename(item);
}

void BrowserHostStateCalls::moveClickedItem(AppStateAreas& state, const FileItem& item) {
    state.fileActions().moveClickedItem(item);
}

void BrowserHostStateCalls::transcribeItems(AppStateAreas& state, const std::vector<FileItem>& items) {
    state.intelligence().transcribeItems(items);
}

void BrowserHostStateCalls::findVisuallySimilar(AppStateAreas& state, const URL& url, MediaKind kind) {
    // The third argument is fixed to false, so neither callers nor overriding classes see it or
    // can vary it.
    state.search().findVisuallySimilar(url, kind, false);
}

void BrowserHostStateCalls::requestMoveToTrashForItem(AppStateAreas& state, const FileItem& item) {
    state.fileActions().requestMoveToTrashForItem(item);
}

void BrowserHostStateCalls::addFavorite(AppStateAreas& state, const URL& url) {
    state.locationsPlaces().addFavorite(url);
}

void BrowserHostStateCalls::removeFavorite(AppStateAreas& state, const URL& url) {
    state.locationsPlaces().removeFavorite(url);
}

void BrowserHostStateCalls::toggleFolderTranscription(AppStateAreas& state, const URL& folder) {
    // Carries no wanted value: the outcome depends on the folder's state when the call runs, so
    // sending it twice is not the same as sending it once.
    state.intelligence().toggleFolderTranscription(folder);
}

void BrowserHostStateCalls::toggleFolderVisualSearch(AppStateAreas& state, const URL& folder) {
    state.search().toggleFolderVisualSearch(folder);
}

void BrowserHostStateCalls::transferDroppedItems(AppStateAreas& state, const std::vector<URL>& files,
                                                 const URL& destination, LibraryDropOperation operation) {
    state.fileActions().transferDroppedItems(files, destination, operation);
}

void BrowserHostStateCalls::refreshCurrentDestination(AppStateAreas& state) {
    state.locationsNavigation().refreshCurrentDestination();
}

// Makes one selection per path, in the order given and with duplicates kept: two paths give two
// selections. An empty list still reaches presentSheet, with no selections.
void BrowserHostStateCalls::presentTagSheet(AppStateAreas& state, const std::vector<URL>& files) {
    std::vector<UserTagSelection> selections;
    // The final size is known, so one allocation is enough for the loop below.
    selections.reserve(files.size());
    for (const URL& file : files) selections.push_back({file, UserTagExtent::wholeFile()});
    // The vector is handed over by move and is not usable afterwards.
    state.services().userTags().presentSheet(std::move(selections), std::nullopt);
}

// The flag is the wanted end state and not a toggle, so the caller works out the new value first,
// and repeating a call asks for the same result again.
void BrowserHostStateCalls::setAutomaticTranscriptionExcluded(AppStateAreas& state, const std::string& path, bool excluded) {
    state.services().transcription().setAutomaticTranscriptionExcluded(path, excluded);
}

}  // namespace tovrin
