/*
 * Gathers what the menu model needs into one plain MenuState value, reading each application state
 * area in turn. Reads that need a directory destination or a tag store are made only when there is
 * one; otherwise their fields keep the defaults MenuState gives them. Two values are not filled
 * here because the state does not hold them: LibraryMenuBar sets the full-screen flag and the last
 * tag edit stamp on the result in refresh and triggered.
 */
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/menucommands/menu_model.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"

#include <algorithm>

namespace tovrin {

MenuState MenuState::of(AppStateAreas& state) {
    MenuState s;
    s.viewerMode = state.browserPresentation().viewerMode();
    s.browserMode = state.browserPresentation().browserMode();
    s.isDirectoryDestination = state.locationsDestination().isDirectoryDestination();
    s.currentFolder = state.locationsDestination().currentFolder();
    // When the bar calls this from its tracked refresh, the four reads below are recorded only
    // while a directory is shown. The destination check itself is read on every run, so the step
    // into or out of a folder is noticed as well.
    if (s.isDirectoryDestination) {
        s.currentFolderIsFavorite = state.locationsPlaces().isFavorite(s.currentFolder);
        s.currentFolderTranscriptionEnabled = state.intelligence().isCurrentFolderTranscriptionEnabled();
        s.currentFolderVisualSearchEnabled = state.search().isCurrentFolderVisualSearchEnabled();
        s.enclosingFolderChain = state.locationsDestination().enclosingFolderChain();
    }
    s.hasImageEmbeddings = state.services().imageEmbeddings() != nullptr;
    s.recentLocations = state.locationsPlaces().commandRecentLocations();

    if (const auto focused = state.browserSelection().selectedItem()) {
        s.selectedItemURL = focused->url;
        // A directory counts as a folder here whatever its own mediaKind says.
        s.selectedItemKind = focused->isDirectory ? MediaKind::folder : focused->mediaKind;
    }
    const std::vector<FileItem> selected = state.browserSelection().selectedItems();
    s.selectedItemCount = static_cast<std::int64_t>(selected.size());
    // With nothing selected this is false, since any_of over an empty range finds nothing.
    s.selectionHasFolder = std::any_of(selected.begin(), selected.end(), [](const FileItem& item) {
        return item.isDirectory || item.mediaKind == MediaKind::folder;
    });
    s.hasTranscribableSelection = !state.browserSelection().selectedTranscribableItems().empty();
    s.canFindVisuallySimilar = state.search().canFindVisuallySimilarToSelection();
    s.canCreateMomentWatchFromSearch = state.search().canSaveSearchAsMomentWatch();

    UserTagController& tags = state.services().userTags();
    // The store made here is only tested for being there and then dropped.
    s.hasTagStore = static_cast<bool>(tags.makeStore());
    if (s.hasTagStore) {
        s.hasTagSelections = !state.tags().currentTagSelections().empty();
        const BrowserTagRemovalEligibility eligibility = state.tags().currentTagRemovalEligibility();
        s.wholeFileTagCount = eligibility.wholeFileTagCount;
        s.momentCount = eligibility.momentCount;
    }
    s.tagsCanUndo = tags.canUndo();
    s.tagsCanRedo = tags.canRedo();
    s.tagsBusy = tags.isBusy();
    // With nothing to undo or redo the name becomes an empty string, so the fields are plain
    // strings rather than optionals.
    s.tagUndoActionName = tags.undoActionName().value_or(std::string());
    s.tagRedoActionName = tags.redoActionName().value_or(std::string());

    s.canSetMomentStartToPlayhead = state.tags().canSetMomentStartToPlayhead();
    s.canSetMomentEndToPlayhead = state.tags().canSetMomentEndToPlayhead();
    s.canSplitMomentAtPlayhead = state.tags().canSplitMomentAtPlayhead();

    s.canRenameSelectedItem = state.fileActions().canRenameSelectedItem();
    // The trash source follows from s.viewerMode, which therefore has to be filled before this
    // line.
    s.canMoveToTrash = state.fileActions().canMoveToTrash(FileActionsState::trashSource(s.viewerMode));

    // Without an image or video viewer state the immersive and play fields stay at their defaults.
    if (const auto& image = state.viewers().imageViewerState()) s.isImageImmersive = image->isImmersive();
    if (const auto& video = state.viewers().videoViewerState()) {
        s.isVideoImmersive = video->isImmersive();
        s.canVideoPlay = video->canPlay();
    }
    s.sidebarVisibility = state.window().sidebarVisibility();
    s.inspectorVisibility = state.window().inspectorVisibility();
    s.transcriptSidebarVisibility = state.window().transcriptSidebarVisibility();
    s.hasUpdateService = state.services().updates() != nullptr;
    return s;
}

}  // namespace tovrin
