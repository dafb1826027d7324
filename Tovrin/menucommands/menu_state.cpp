#include "Tovrin/menucommands/menu_model.h"

#include "Tovrin/appstate/app_state.h"

#include <algorithm>

namespace tovrin {

MenuState MenuState::of(AppState& state) {
    MenuState s;
    s.viewerMode = state.viewerMode();
    s.browserMode = state.browserMode();
    s.isDirectoryDestination = state.locations().isDirectoryDestination();
    s.currentFolder = state.locations().currentFolder();
    if (s.isDirectoryDestination) {
        s.currentFolderIsFavorite = state.locations().isFavorite(s.currentFolder);
        s.currentFolderTranscriptionEnabled = state.isCurrentFolderTranscriptionEnabled();
        s.currentFolderVisualSearchEnabled = state.isCurrentFolderVisualSearchEnabled();
        s.enclosingFolderChain = state.locations().enclosingFolderChain();
    }
    s.hasImageEmbeddings = state.imageEmbeddings() != nullptr;
    s.recentLocations = state.locations().commandRecentLocations();

    if (const auto focused = state.selectedItem()) {
        s.selectedItemURL = focused->url;
        s.selectedItemKind = focused->isDirectory ? MediaKind::folder : focused->mediaKind;
    }
    const std::vector<FileItem> selected = state.selectedItems();
    s.selectedItemCount = static_cast<std::int64_t>(selected.size());
    s.selectionHasFolder = std::any_of(selected.begin(), selected.end(), [](const FileItem& item) {
        return item.isDirectory || item.mediaKind == MediaKind::folder;
    });
    s.hasTranscribableSelection = !state.selectedTranscribableItems().empty();
    s.canFindVisuallySimilar = state.canFindVisuallySimilarToSelection();
    s.canCreateMomentWatchFromSearch = state.search().canSaveSearchAsMomentWatch();

    UserTagController& tags = state.userTags();
    s.hasTagStore = static_cast<bool>(tags.makeStore());
    if (s.hasTagStore) {
        s.hasTagSelections = !state.currentTagSelections().empty();
        const BrowserTagRemovalEligibility eligibility = state.currentTagRemovalEligibility();
        s.wholeFileTagCount = eligibility.wholeFileTagCount;
        s.momentCount = eligibility.momentCount;
    }
    s.tagsCanUndo = tags.canUndo();
    s.tagsCanRedo = tags.canRedo();
    s.tagsBusy = tags.isBusy();
    s.tagUndoActionName = tags.undoActionName().value_or(std::string());
    s.tagRedoActionName = tags.redoActionName().value_or(std::string());

    s.canSetMomentStartToPlayhead = state.canSetMomentStartToPlayhead();
    s.canSetMomentEndToPlayhead = state.canSetMomentEndToPlayhead();
    s.canSplitMomentAtPlayhead = state.canSplitMomentAtPlayhead();

    s.canRenameSelectedItem = state.canRenameSelectedItem();
    s.canMoveToTrash = state.canMoveToTrash(AppState::trashSource(s.viewerMode));

    if (const auto& image = state.imageViewerState()) s.isImageImmersive = image->isImmersive();
    if (const auto& video = state.videoViewerState()) {
        s.isVideoImmersive = video->isImmersive();
        s.canVideoPlay = video->canPlay();
    }
    s.sidebarVisibility = state.window().sidebarVisibility();
    s.inspectorVisibility = state.window().inspectorVisibility();
    s.transcriptSidebarVisibility = state.window().transcriptSidebarVisibility();
    s.hasUpdateService = state.updates() != nullptr;
    return s;
}

}  // namespace tovrin
