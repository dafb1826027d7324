/*
 * Carries out a menu operation on the live application state, or hands it to a hook where the
 * window, the application or a focused view has to act. One switch maps each kind to its target,
 * with small helpers for the kinds that take several steps. An operation was computed from an
 * earlier snapshot, so many cases ask the state again just before acting and quietly do nothing
 * when their rule no longer holds. The remaining cases pass straight on to the state area or hook
 * they name.
 */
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

// Hooks are optional: testing first turns an unset one into a no-op. The hook's result is dropped,
// so a hook whose answer matters, such as chooseFileOrFolder, is called directly instead.
template <typename Hook, typename... Args>
void call(const Hook& hook, Args&&... args) {
    if (hook) hook(std::forward<Args>(args)...);
}

// One road for both: folders browse, files go where files from outside go.
void openLocation(AppStateAreas& s, const MenuPerformer::Hooks& hooks, const MenuOperation& operation) {
    // One path goes in as a list of one, and the list that comes back can be empty. That has to be
    // ruled out before front() is read below.
    const auto paths = normalizeExternalOpenURLs({QUrl::fromLocalFile(QString::fromStdString(operation.url.string()))});
    if (paths.empty()) return;
    // With an error code, is_directory answers false on failure instead of throwing, so a path
    // that has vanished or can't be read takes the file route below.
    std::error_code error;
    if (std::filesystem::is_directory(paths.front(), error)) {
        s.locationsNavigation().navigateToLocation(QUrl::fromLocalFile(QString::fromStdString(paths.front().string())));
        return;
    }
    // An operation without a source counts as coming from the open panel. The source reaches only
    // the hook; the fallback call passes just the paths.
    if (hooks.openExternal)
        hooks.openExternal(paths.front(), operation.openSource.value_or(ExternalOpenSource::openPanel));
    else
        s.browserViewing().openExternalURLs(paths);
}

// Files only, from the browser of a folder.
void moveSelectionToChosenFolder(AppStateAreas& s) {
    if (s.browserPresentation().viewerMode() != ViewerMode::browser || !s.locationsDestination().isDirectoryDestination())
        return;
    const std::vector<FileItem> items = s.browserSelection().selectedItems();
    if (items.empty()) return;
    // A single folder cancels the whole move rather than being left out: three files and one
    // folder selected together move nothing. Either the directory flag or the media kind is enough
    // to count as a folder.
    for (const auto& item : items)
        if (item.isDirectory || item.mediaKind == MediaKind::folder) return;
    s.fileActions().moveItemsToChosenFolder(items);
}

void trashSelection(AppStateAreas& s, const MenuOperation& operation) {
    // A source recorded in the operation wins over the one the present viewer mode would give. The
    // check and the request below use this same value, so they can't disagree about which items
    // are meant.
    const CullingSource source =
        operation.cullingSource.value_or(FileActionsState::trashSource(s.browserPresentation().viewerMode()));
    if (s.fileActions().canMoveToTrash(source)) s.fileActions().requestMoveToTrash(source);
}

void removeWholeFileTags(AppStateAreas& s) {
    // Read once, then both tested and passed on, so the removal works from the same eligibility
    // whose count was checked.
    const BrowserTagRemovalEligibility eligibility = s.tags().currentTagRemovalEligibility();
    if (eligibility.wholeFileTagCount >= 1) s.tags().removeFileTags(eligibility);
}

// Removes nothing itself: it only stores the eligibility as pending. With five whole-file tags but
// no moments, nothing is stored, since only momentCount is tested here.
void askToRemoveTagsAndMoments(AppStateAreas& s) {
    BrowserTagRemovalEligibility eligibility = s.tags().currentTagRemovalEligibility();
    if (eligibility.momentCount >= 1) s.tags().setPendingTagAndMomentRemoval(std::move(eligibility));
}

void undoTagChange(UserTagController& tags) {
    // While the controller is busy the request is dropped, not queued, so the user has to ask
    // again.
    if (tags.canUndo() && !tags.isBusy()) tags.undo();
}

void redoTagChange(UserTagController& tags) {
    if (tags.canRedo() && !tags.isBusy()) tags.redo();
}

}  // namespace

MenuPerformer::MenuPerformer(AppStateAreas& state, Hooks hooks) : m_state(state), m_hooks(std::move(hooks)) {}

// Each case ends in its own return and the switch has no default, so a compiler that checks enum
// switches can point out a newly added kind that has no case here.
void MenuPerformer::perform(const MenuOperation& operation) {
    using enum MenuOperationKind;
    AppStateAreas& s = m_state;
    // Evaluated at each call, so a case sees the destination as it is now. It tests only what sort
    // of destination is open; the url acted on is still the one the operation carries.
    const auto folderDestination = [&s] { return s.locationsDestination().isDirectoryDestination(); };
    switch (operation.kind) {
    case showOpenPanel:
        if (m_hooks.chooseFileOrFolder)
            if (const auto chosen = m_hooks.chooseFileOrFolder()) {
                // The fields are filled by position, so this line depends on the member order of
                // MenuOperation. The nested perform goes one level deep, because openURL never
                // leads back here. A chooser that returns no path leaves everything as it was.
                MenuOperation open{openURL, *chosen, ExternalOpenSource::openPanel, std::nullopt, 0, 0};
                perform(open);
            }
        return;
    case openURL: openLocation(s, m_hooks, operation); return;
    case clearRecentLocations: s.locationsPlaces().clearRecentLocations(); return;
    case addFavorite:
        if (folderDestination()) s.locationsPlaces().addFavorite(operation.url);
        return;
    case removeFavorite:
        if (folderDestination()) s.locationsPlaces().removeFavorite(operation.url);
        return;
    case toggleFolderTranscription:
        if (folderDestination()) s.intelligence().toggleFolderTranscription(operation.url);
        return;
    case toggleFolderVisualSearch:
        if (folderDestination()) s.search().toggleFolderVisualSearch(operation.url);
        return;
    case transcribeSelectedOnce:
        s.intelligence().transcribeItems(s.browserSelection().selectedOrFocusedItems());
        return;
    case findVisuallySimilar:
        if (s.search().canFindVisuallySimilarToSelection()) s.search().findVisuallySimilarToSelection();
        return;
    case chooseReferenceImage: s.search().chooseImageForVisualSearch(); return;
    case newMomentWatchFromSearch:
        // Checked again because the search text is read now, not when the menu was computed.
        if (!s.search().canSaveSearchAsMomentWatch()) return;
        // A new random id each time makes every request a distinct presentation, even when the
        // search text is the same as before.
        s.watches().setMomentWatchBuilderPresentation(
            MomentWatchBuilderPresentation{Uuid::random(), MomentWatchBuilderMode::create(), s.search().searchText()});
        return;
    case newMomentWatch:
        s.watches().setMomentWatchBuilderPresentation(
            MomentWatchBuilderPresentation{Uuid::random(), MomentWatchBuilderMode::create(), std::nullopt});
        return;
    case revealInFileManager:
        s.desktop().revealInFileManager({QUrl::fromLocalFile(QString::fromStdString(operation.url.string()))});
        return;
    case manageTags: s.tags().setManageTagsPresented(true); return;
    case presentTagSheet: s.services().userTags().presentSheet(s.tags().currentTagSelections(), std::nullopt); return;
    case performTranscriptTagAction: call(m_hooks.performFocused, operation.kind); return;
    case removeFileTags: removeWholeFileTags(s); return;
    case confirmRemoveFileTagsAndMoments: askToRemoveTagsAndMoments(s); return;
    // Each checks its rule again at the playhead it reads when it runs.
    case setMomentStartToPlayhead: s.tags().setMomentStartToPlayhead(); return;
    case setMomentEndToPlayhead: s.tags().setMomentEndToPlayhead(); return;
    case splitMomentAtPlayhead: s.tags().splitMomentAtPlayhead(); return;
    case rename:
        if (s.fileActions().canRenameSelectedItem()) s.fileActions().beginRenameSelectedItem();
        return;
    case moveToChosenFolder: moveSelectionToChosenFolder(s); return;
    case moveToTrash: trashSelection(s, operation); return;
    case newWindow: call(m_hooks.newWindow); return;
    case closeWindow: call(m_hooks.closeWindow); return;
    case quit: call(m_hooks.quit); return;

    // These share one hook, and the kind is its argument: that is how the receiver tells a cut
    // from a copy or the next match from the previous one.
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
    case previousMatch: call(m_hooks.performFocused, operation.kind); return;
    case undoTags: undoTagChange(s.services().userTags()); return;
    case redoTags: redoTagChange(s.services().userTags()); return;
    case presentDocumentFind:
        // Presents the find session held by the services, and only while a document is being
        // viewed. The related openDocumentFind goes to the focused view through the hook above
        // instead.
        if (s.browserPresentation().viewerMode() == ViewerMode::document) s.services().documentFind().present();
        return;
    case focusBrowserSearch: s.search().requestBrowserSearchFocus(); return;

    case zoomToFit: s.viewers().zoomToFit(); return;
    case zoomToActualSize: s.viewers().zoomToActualSize(); return;
    case zoomIn: s.viewers().zoomIn(); return;
    case zoomOut: s.viewers().zoomOut(); return;
    case toggleImageImmersive:
        if (s.browserPresentation().viewerMode() == ViewerMode::image) s.viewers().toggleImageImmersive();
        return;
    case toggleVideoImmersive:
        if (s.browserPresentation().viewerMode() == ViewerMode::video) s.viewers().toggleVideoImmersive();
        return;
    case toggleLibrary: s.window().toggleSidebar(); return;
    case toggleInspector: s.window().toggleInspector(); return;
    case toggleTranscriptSidebar: s.window().toggleTranscriptSidebar(); return;
    case toggleFullScreen: call(m_hooks.toggleFullScreen); return;
    case openSettings: call(m_hooks.openSettings); return;

    case activateSelectedItem: s.browserViewing().activateSelectedItem(); return;
    case goBackFromViewer:
        if (s.browserPresentation().viewerMode() != ViewerMode::browser) s.viewers().goBackFromViewer();
        return;
    case showPreviousViewerItem: s.browserViewing().showPreviousViewerItem(); return;
    case showNextViewerItem: s.browserViewing().showNextViewerItem(); return;
    case goToEnclosingFolder:
        if (folderDestination()) s.locationsNavigation().goToEnclosingFolder();
        return;
    case openFolder: s.browser().openFolder(operation.url); return;
    case refreshCurrentDestination:
        if (folderDestination()) s.locationsNavigation().refreshCurrentDestination();
        return;

    case togglePlayback: s.viewers().togglePlayback(); return;
    case skipBackward: s.viewers().skipBackward(); return;
    case skipForward: s.viewers().skipForward(); return;
    case stepFrames:
        // Being in video mode doesn't guarantee a viewer state, so the pointer is tested as well.
        // The frame count is signed and passed on unchanged.
        if (s.browserPresentation().viewerMode() == ViewerMode::video)
            if (const auto& video = s.viewers().videoViewerState()) video->stepFrames(operation.frames);
        return;
    // The same field is read in two ways: a rate of 0.25 is a change of 0.25 here, but the new
    // rate itself in the next case.
    case adjustPlaybackRate: s.viewers().adjustPlaybackRate(operation.rate); return;
    case setPlaybackRate: s.viewers().setPlaybackRate(operation.rate); return;
    case copyPlaybackTimecode: s.viewers().copyCurrentPlaybackTime(); return;
    case copyVideoFrame: s.viewers().copyCurrentVideoFrame(); return;

    case openHelpOnGettingStarted: call(m_hooks.openHelpOnGettingStarted); return;
    case reportProblem:
        // The panel is selected before the settings are opened, so it is already in place when the
        // hook runs. Without a hook, the selection still changes.
        s.window().setSelectedSettingsPanel(SettingsPanel::support);
        call(m_hooks.openSettings);
        return;
    case showAbout: call(m_hooks.showAbout); return;
    case checkForUpdates: call(m_hooks.checkForUpdates); return;
    }
}

}  // namespace tovrin
