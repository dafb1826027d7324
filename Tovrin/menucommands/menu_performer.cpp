#include "Tovrin/menucommands/menu_performer.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_viewing.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_navigation.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/documentviewer/document_find_session.h"

#include <QUrl>

namespace tovrin {

namespace {

template <typename Hook, typename... Args>
void call(const Hook& hook, Args&&... args) {
    if (hook) hook(std::forward<Args>(args)...);
}

}  // namespace

MenuPerformer::MenuPerformer(AppStateAreas& state, Hooks hooks) : m_state(state), m_hooks(std::move(hooks)) {}

void MenuPerformer::perform(const MenuOperation& operation) {
    // Each group answers whether the operation was one of its own.
    if (performFileCommand(operation) || performEditCommand(operation) || performViewCommand(operation) ||
        performGoCommand(operation) || performPlaybackCommand(operation))
        return;
    performHelpCommand(operation);
}

bool MenuPerformer::performFileCommand(const MenuOperation& operation) {
    using enum MenuOperationKind;
    AppStateAreas& s = m_state;
    const auto folderDestination = [&s] { return s.locationsDestination().isDirectoryDestination(); };
    switch (operation.kind) {
    case showOpenPanel:
        if (m_hooks.chooseFileOrFolder)
            if (const auto chosen = m_hooks.chooseFileOrFolder()) {
                MenuOperation open{openURL, *chosen, ExternalOpenSource::openPanel, std::nullopt, 0, 0};
                perform(open);
            }
        return true;
    case openURL: {
        // One road for both: folders browse, files go where files from outside go.
        const auto paths = normalizeExternalOpenURLs({QUrl::fromLocalFile(QString::fromStdString(operation.url.string()))});
        if (paths.empty()) return true;
        std::error_code error;
        if (std::filesystem::is_directory(paths.front(), error)) {
            s.locationsNavigation().navigateToLocation(
                QUrl::fromLocalFile(QString::fromStdString(paths.front().string())));
            return true;
        }
        if (m_hooks.openExternal)
            m_hooks.openExternal(paths.front(), operation.openSource.value_or(ExternalOpenSource::openPanel));
        else
            s.browserViewing().openExternalURLs(paths);
        return true;
    }
    case clearRecentLocations:
        s.locationsPlaces().clearRecentLocations();
        return true;
    case addFavorite:
        if (folderDestination()) s.locationsPlaces().addFavorite(operation.url);
        return true;
    case removeFavorite:
        if (folderDestination()) s.locationsPlaces().removeFavorite(operation.url);
        return true;
    case toggleFolderTranscription:
        if (folderDestination()) s.intelligence().toggleFolderTranscription(operation.url);
        return true;
    case toggleFolderVisualSearch:
        if (folderDestination()) s.search().toggleFolderVisualSearch(operation.url);
        return true;
    case transcribeSelectedOnce:
        s.intelligence().transcribeItems(s.browserSelection().selectedOrFocusedItems());
        return true;
    case findVisuallySimilar:
        if (s.search().canFindVisuallySimilarToSelection()) s.search().findVisuallySimilarToSelection();
        return true;
    case chooseReferenceImage: s.search().chooseImageForVisualSearch(); return true;
    case newMomentWatchFromSearch:
        if (!s.search().canSaveSearchAsMomentWatch()) return true;
        s.watches().setMomentWatchBuilderPresentation(
            MomentWatchBuilderPresentation{Uuid::random(), MomentWatchBuilderMode::create(), s.search().searchText()});
        return true;
    case newMomentWatch:
        s.watches().setMomentWatchBuilderPresentation(
            MomentWatchBuilderPresentation{Uuid::random(), MomentWatchBuilderMode::create(), std::nullopt});
        return true;
    case revealInFileManager:
        s.desktop().revealInFinder({QUrl::fromLocalFile(QString::fromStdString(operation.url.string()))});
        return true;
    case manageTags: s.tags().setManageTagsPresented(true); return true;
    case presentTagSheet: s.services().userTags().presentSheet(s.tags().currentTagSelections(), std::nullopt); return true;
    case performTranscriptTagAction: call(m_hooks.performFocused, operation.kind); return true;
    case removeFileTags: {
        const BrowserTagRemovalEligibility eligibility = s.tags().currentTagRemovalEligibility();
        if (eligibility.wholeFileTagCount >= 1) s.tags().removeFileTags(eligibility);
        return true;
    }
    case confirmRemoveFileTagsAndMoments: {
        BrowserTagRemovalEligibility eligibility = s.tags().currentTagRemovalEligibility();
        if (eligibility.momentCount >= 1) s.tags().setPendingTagAndMomentRemoval(std::move(eligibility));
        return true;
    }
    // Each checks its rule again at the playhead it reads when it runs.
    case setMomentStartToPlayhead: s.tags().setMomentStartToPlayhead(); return true;
    case setMomentEndToPlayhead: s.tags().setMomentEndToPlayhead(); return true;
    case splitMomentAtPlayhead: s.tags().splitMomentAtPlayhead(); return true;
    case rename:
        if (s.fileActions().canRenameSelectedItem()) s.fileActions().beginRenameSelectedItem();
        return true;
    case moveToChosenFolder: {
        if (s.browserPresentation().viewerMode() != ViewerMode::browser || !folderDestination()) return true;
        const std::vector<FileItem> items = s.browserSelection().selectedItems();
        if (items.empty()) return true;
        for (const auto& item : items)
            if (item.isDirectory || item.mediaKind == MediaKind::folder) return true;
        s.fileActions().moveItemsToChosenFolder(items);
        return true;
    }
    case moveToTrash: {
        const CullingSource source =
            operation.cullingSource.value_or(FileActionsState::trashSource(s.browserPresentation().viewerMode()));
        if (s.fileActions().canMoveToTrash(source)) s.fileActions().requestMoveToTrash(source);
        return true;
    }
    case newWindow: call(m_hooks.newWindow); return true;
    case closeWindow: call(m_hooks.closeWindow); return true;
    case quit: call(m_hooks.quit); return true;
    default: return false;
    }
}

bool MenuPerformer::performEditCommand(const MenuOperation& operation) {
    using enum MenuOperationKind;
    AppStateAreas& s = m_state;
    switch (operation.kind) {
    case undoMergeReview:
    case redoMergeReview:
    case undoTextField:
    case redoTextField:
    case cutText:
    case copyText:
    case pasteText:
    case selectAllText:
    case selectAllItems:
    case saveSnapshotAs:
    case openDocumentFind:
    case nextMatch:
    case previousMatch: call(m_hooks.performFocused, operation.kind); return true;
    case undoTags: {
        UserTagController& tags = s.services().userTags();
        if (tags.canUndo() && !tags.isBusy()) tags.undo();
        return true;
    }
    case redoTags: {
        UserTagController& tags = s.services().userTags();
        if (tags.canRedo() && !tags.isBusy()) tags.redo();
        return true;
    }
    case presentDocumentFind:
        if (s.browserPresentation().viewerMode() == ViewerMode::document) s.services().documentFind().present();
        return true;
    case focusBrowserSearch: s.search().requestBrowserSearchFocus(); return true;
    default: return false;
    }
}

bool MenuPerformer::performViewCommand(const MenuOperation& operation) {
    using enum MenuOperationKind;
    AppStateAreas& s = m_state;
    switch (operation.kind) {
    case zoomToFit: s.viewers().zoomToFit(); return true;
    case zoomToActualSize: s.viewers().zoomToActualSize(); return true;
    case zoomIn: s.viewers().zoomIn(); return true;
    case zoomOut: s.viewers().zoomOut(); return true;
    case toggleImageImmersive:
        if (s.browserPresentation().viewerMode() == ViewerMode::image) s.viewers().toggleImageImmersive();
        return true;
    case toggleVideoImmersive:
        if (s.browserPresentation().viewerMode() == ViewerMode::video) s.viewers().toggleVideoImmersive();
        return true;
    case toggleLibrary: s.window().toggleSidebar(); return true;
    case toggleInspector: s.window().toggleInspector(); return true;
    case toggleTranscriptSidebar: s.window().toggleTranscriptSidebar(); return true;
    case toggleFullScreen: call(m_hooks.toggleFullScreen); return true;
    case openSettings: call(m_hooks.openSettings); return true;
    default: return false;
    }
}

bool MenuPerformer::performGoCommand(const MenuOperation& operation) {
    using enum MenuOperationKind;
    AppStateAreas& s = m_state;
    const auto folderDestination = [&s] { return s.locationsDestination().isDirectoryDestination(); };
    switch (operation.kind) {
    case activateSelectedItem:
        s.browserViewing().activateSelectedItem();
        return true;
    case goBackFromViewer:
        if (s.browserPresentation().viewerMode() != ViewerMode::browser) s.viewers().goBackFromViewer();
        return true;
    case showPreviousViewerItem:
        s.browserViewing().showPreviousViewerItem();
        return true;
    case showNextViewerItem:
        s.browserViewing().showNextViewerItem();
        return true;
    case goToEnclosingFolder:
        if (folderDestination()) s.locationsNavigation().goToEnclosingFolder();
        return true;
    case openFolder: s.browser().openFolder(operation.url); return true;
    case refreshCurrentDestination:
        if (folderDestination()) s.locationsNavigation().refreshCurrentDestination();
        return true;
    default: return false;
    }
}

bool MenuPerformer::performPlaybackCommand(const MenuOperation& operation) {
    using enum MenuOperationKind;
    AppStateAreas& s = m_state;
    switch (operation.kind) {
    case togglePlayback: s.viewers().togglePlayback(); return true;
    case skipBackward: s.viewers().skipBackward(); return true;
    case skipForward: s.viewers().skipForward(); return true;
    case stepFrames:
        if (s.browserPresentation().viewerMode() == ViewerMode::video)
            if (const auto& video = s.viewers().videoViewerState()) video->stepFrames(operation.frames);
        return true;
    case adjustPlaybackRate: s.viewers().adjustPlaybackRate(operation.rate); return true;
    case setPlaybackRate: s.viewers().setPlaybackRate(operation.rate); return true;
    case copyPlaybackTimecode: s.viewers().copyCurrentPlaybackTime(); return true;
    case copyVideoFrame: s.viewers().copyCurrentVideoFrame(); return true;
    default: return false;
    }
}

bool MenuPerformer::performHelpCommand(const MenuOperation& operation) {
    using enum MenuOperationKind;
    AppStateAreas& s = m_state;
    switch (operation.kind) {
    case openHelpOnGettingStarted: call(m_hooks.openHelpOnGettingStarted); return true;
    case reportProblem:
        s.window().setSelectedSettingsPanel(SettingsPanel::support);
        call(m_hooks.openSettings);
        return true;
    case showAbout: call(m_hooks.showAbout); return true;
    case checkForUpdates: call(m_hooks.checkForUpdates); return true;
    default: return false;
    }
}

}  // namespace tovrin
