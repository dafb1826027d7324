/*
 * Builds the whole menu bar from two plain values, the application state and what has the focus,
 * and finds the entry for a title path or an id in it. Nothing is kept between calls and nothing
 * is carried out: the result is a description of an operation that the caller performs. Each
 * builder settles title, enabled flag and operation together, and the triggers rebuild the menus
 * first, so an entry is judged by the state passed in and not by the one it was drawn from.
 * Lookups inside point into the built list, so that list has to live until the operation has been
 * copied out.
 */
#include "Tovrin/menucommands/menu_model.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"

#include "TovrinInteractionTypes/interaction_id.h"
#include "TovrinInteractionTypes/tovrin_action_titles.h"
#include "TovrinInteractionTypes/tovrin_folder_intelligence_vocabulary.h"

#include <utility>

namespace tovrin {

namespace {

using Kind = MenuOperationKind;
namespace Rows = CommandShortcutPolicy;

// The names that rawValue() gives out, which also become "operation" in the JSON form. A kind
// without a row yields an empty name and no error, so a new kind needs its row here.
constexpr std::pair<MenuOperationKind, std::string_view> kOperationNames[] = {
    {Kind::showOpenPanel, "showOpenPanel"},
    {Kind::openURL, "openURL"},
    {Kind::clearRecentLocations, "clearRecentLocations"},
    {Kind::addFavorite, "addFavorite"},
    {Kind::removeFavorite, "removeFavorite"},
    {Kind::toggleFolderTranscription, "toggleFolderTranscription"},
    {Kind::toggleFolderVisualSearch, "toggleFolderVisualSearch"},
    {Kind::transcribeSelectedOnce, "transcribeSelectedOnce"},
    {Kind::findVisuallySimilar, "findVisuallySimilar"},
    {Kind::chooseReferenceImage, "chooseReferenceImage"},
    {Kind::newMomentWatchFromSearch, "newMomentWatchFromSearch"},
    {Kind::newMomentWatch, "newMomentWatch"},
    {Kind::saveSnapshotAs, "saveSnapshotAs"},
    {Kind::revealInFileManager, "revealInFileManager"},
    {Kind::manageTags, "manageTags"},
    {Kind::presentTagSheet, "presentTagSheet"},
    {Kind::performTranscriptTagAction, "performTranscriptTagAction"},
    {Kind::removeFileTags, "removeFileTags"},
    {Kind::confirmRemoveFileTagsAndMoments, "confirmRemoveFileTagsAndMoments"},
    {Kind::setMomentStartToPlayhead, "setMomentStartToPlayhead"},
    {Kind::setMomentEndToPlayhead, "setMomentEndToPlayhead"},
    {Kind::splitMomentAtPlayhead, "splitMomentAtPlayhead"},
    {Kind::rename, "rename"},
    {Kind::moveToChosenFolder, "moveToChosenFolder"},
    {Kind::moveToTrash, "moveToTrash"},
    {Kind::newWindow, "newWindow"},
    {Kind::closeWindow, "closeWindow"},
    {Kind::quit, "quit"},
    {Kind::undoMergeReview, "undoMergeReview"},
    {Kind::redoMergeReview, "redoMergeReview"},
    {Kind::undoTags, "undoTags"},
    {Kind::redoTags, "redoTags"},
    {Kind::undoTextField, "undoTextField"},
    {Kind::redoTextField, "redoTextField"},
    {Kind::cutText, "cutText"},
    {Kind::copyText, "copyText"},
    {Kind::pasteText, "pasteText"},
    {Kind::selectAllText, "selectAllText"},
    {Kind::selectAllItems, "selectAllItems"},
    {Kind::openDocumentFind, "openDocumentFind"},
    {Kind::presentDocumentFind, "presentDocumentFind"},
    {Kind::focusBrowserSearch, "focusBrowserSearch"},
    {Kind::nextMatch, "nextMatch"},
    {Kind::previousMatch, "previousMatch"},
    {Kind::zoomToFit, "zoomToFit"},
    {Kind::zoomToActualSize, "zoomToActualSize"},
    {Kind::zoomIn, "zoomIn"},
    {Kind::zoomOut, "zoomOut"},
    {Kind::toggleImageImmersive, "toggleImageImmersive"},
    {Kind::toggleVideoImmersive, "toggleVideoImmersive"},
    {Kind::toggleLibrary, "toggleLibrary"},
    {Kind::toggleInspector, "toggleInspector"},
    {Kind::toggleTranscriptSidebar, "toggleTranscriptSidebar"},
    {Kind::toggleFullScreen, "toggleFullScreen"},
    {Kind::openSettings, "openSettings"},
    {Kind::activateSelectedItem, "activateSelectedItem"},
    {Kind::goBackFromViewer, "goBackFromViewer"},
    {Kind::showPreviousViewerItem, "showPreviousViewerItem"},
    {Kind::showNextViewerItem, "showNextViewerItem"},
    {Kind::goToEnclosingFolder, "goToEnclosingFolder"},
    {Kind::openFolder, "openFolder"},
    {Kind::refreshCurrentDestination, "refreshCurrentDestination"},
    {Kind::togglePlayback, "togglePlayback"},
    {Kind::skipBackward, "skipBackward"},
    {Kind::skipForward, "skipForward"},
    {Kind::stepFrames, "stepFrames"},
    {Kind::adjustPlaybackRate, "adjustPlaybackRate"},
    {Kind::setPlaybackRate, "setPlaybackRate"},
    {Kind::copyPlaybackTimecode, "copyPlaybackTimecode"},
    {Kind::copyVideoFrame, "copyVideoFrame"},
    {Kind::openHelpOnGettingStarted, "openHelpOnGettingStarted"},
    {Kind::reportProblem, "reportProblem"},
    {Kind::showAbout, "showAbout"},
    {Kind::checkForUpdates, "checkForUpdates"},
};

// An operation with no arguments: empty url, no sources, frames and rate 0. The values are given
// by position, so they must follow the order of MenuOperation's members.
MenuOperation op(Kind kind) { return MenuOperation{kind, {}, std::nullopt, std::nullopt, 0, 0}; }
MenuOperation op(Kind kind, std::filesystem::path url) {
    MenuOperation made = op(kind);
    made.url = std::move(url);
    return made;
}

// Has neither id nor title; the lookups skip it by its kind.
MenuItem separator() {
    MenuItem item;
    item.kind = MenuItem::Kind::separator;
    return item;
}

// The row is kept as a pointer and must outlive the item; the callers pass addresses of rows at
// namespace scope. With no operation the entry can be shown but not triggered.
MenuItem action(std::string id, std::string title, bool enabled, std::optional<MenuOperation> operation,
                const Rows::Shortcut* row = nullptr) {
    MenuItem item;
    item.id = std::move(id);
    item.title = std::move(title);
    item.enabled = enabled;
    item.shortcutRow = row;
    item.operation = std::move(operation);
    return item;
}

// For entries whose key is fixed by MenuModel instead of coming from a shortcut policy row, so
// shortcutRow stays null.
MenuItem keyed(std::string id, std::string title, bool enabled, std::optional<MenuOperation> operation, MenuKey key) {
    MenuItem item = action(std::move(id), std::move(title), enabled, std::move(operation));
    item.key = key;
    return item;
}

// A submenu has no operation, so triggering it by path or id gives nothing. Its enabled flag is
// not passed down to the items.
MenuItem submenu(std::string id, std::string title, bool enabled, std::vector<MenuItem> items) {
    MenuItem item;
    item.kind = MenuItem::Kind::submenu;
    item.id = std::move(id);
    item.title = std::move(title);
    item.enabled = enabled;
    item.items = std::move(items);
    return item;
}

// Video belongs to this group and to the next, so a video gets both the playback and the zoom
// entries.
bool isAudioOrVideo(ViewerMode mode) { return mode == ViewerMode::audio || mode == ViewerMode::video; }
bool isImageOrVideo(ViewerMode mode) { return mode == ViewerMode::image || mode == ViewerMode::video; }

// For "/a/b/" the filename is empty, so the parent "/a/b" is taken and "b" returned. The root "/"
// is left untrimmed.
std::string lastComponent(const std::filesystem::path& url) {
    std::filesystem::path trimmed = url;
    // "/a/b/" names b, as its folder would.
    if (!trimmed.has_filename() && trimmed.has_parent_path() && trimmed != trimmed.root_path())
        trimmed = trimmed.parent_path();
    const std::string name = trimmed.filename().string();
    // A path without a last component, such as "/", is shown whole, so the entry does not end up
    // with a blank title.
    return name.empty() ? url.string() : name;
}

// ---- File

std::vector<MenuItem> folderIntelligenceItems(const MenuState& s) {
    const bool folder = s.isDirectoryDestination;
    // A shortcut still reaches an item inside a disabled submenu, so each
    // entry carries the folder condition itself.
    return {
        action("file.toggleFolderTranscription",
               s.currentFolderTranscriptionEnabled ? "Stop Transcribing This Folder" : "Transcribe This Folder", folder,
               op(Kind::toggleFolderTranscription, s.currentFolder), &Rows::toggleTranscription),
        action("file.toggleFolderVisualSearch",
               s.currentFolderVisualSearchEnabled ? "Turn Off Visual Search for This Folder"
                                                  : "Enable Visual Search for This Folder",
               folder && s.hasImageEmbeddings, op(Kind::toggleFolderVisualSearch, s.currentFolder)),
    };
}

// The entries share one id and differ by their argument. Titles may repeat: /a/photos and
// /b/photos both read "photos", and a lookup by title finds the first, while id and argument tell
// them apart.
std::vector<MenuItem> recentItems(const MenuState& s) {
    std::vector<MenuItem> items;
    for (const auto& url : s.recentLocations) {
        // Built without an operation at first, because the open source has to be set on the
        // operation before it is stored in the entry.
        MenuItem entry = action("file.openRecent.entry", lastComponent(url), true, std::nullopt);
        MenuOperation open = op(Kind::openURL, url);
        open.openSource = ExternalOpenSource::recentItem;
        entry.operation = open;
        entry.argument = url;
        items.push_back(std::move(entry));
    }
    // With no locations the submenu stays empty, without a lone separator or a Clear entry that
    // has nothing to clear.
    if (!items.empty()) {
        items.push_back(separator());
        items.push_back(action("file.clearRecent", MenuModel::kClearMenuTitle, true, op(Kind::clearRecentLocations)));
    }
    return items;
}

Menu fileMenu(const MenuState& s, const MenuFocus& f) {
    const bool folder = s.isDirectoryDestination;
    // Choosing a reference image and moving need the browser as well as a folder; the favorite
    // entry needs the folder alone.
    const bool browser = s.viewerMode == ViewerMode::browser;
    // Needed by the tag entries on top of their own conditions: even a focused transcript tag
    // action does not enable Tags without a tag store.
    const bool tagsReady = s.hasTagStore;
    // Made ahead of the list because op() takes no culling source; the source follows the viewer
    // mode.
    MenuOperation trash = op(Kind::moveToTrash);
    trash.cullingSource = FileActionsState::trashSource(s.viewerMode);
    // An enabled flag has to hold the entry's full condition, since liveOperation() checks no
    // other. Show in File Manager, for one, is built with an empty path when nothing is selected,
    // and its flag is what keeps that operation from being returned.
    return {"file",
            "File",
            {
                keyed("file.newWindow", "New Window", true, op(Kind::newWindow), MenuModel::kNewWindowKey),
                separator(),
                action("file.open", "Open\u2026", true, op(Kind::showOpenPanel), &Rows::open),
                submenu("file.openRecent", "Open Recent", true, recentItems(s)),
                separator(),
                action("file.toggleFavorite", s.currentFolderIsFavorite ? "Remove from Favorites" : "Add to Favorites",
                       folder,
                       op(s.currentFolderIsFavorite ? Kind::removeFavorite : Kind::addFavorite, s.currentFolder),
                       &Rows::toggleFavorite),
                submenu("file.folderIntelligence", TovrinFolderIntelligenceVocabulary::title, folder,
                        folderIntelligenceItems(s)),
                action("file.transcribeSelectedOnce", "Transcribe Selected Once", s.hasTranscribableSelection,
                       op(Kind::transcribeSelectedOnce)),
                action("file.findVisuallySimilar", TovrinActionTitles::findVisuallySimilar, s.canFindVisuallySimilar,
                       op(Kind::findVisuallySimilar)),
                action("file.chooseReferenceImage", "Choose Reference Image\u2026", browser && folder,
                       op(Kind::chooseReferenceImage)),
                action("file.newMomentWatchFromSearch", "New Moment Watch from Search\u2026",
                       s.canCreateMomentWatchFromSearch, op(Kind::newMomentWatchFromSearch)),
                action("file.saveSnapshotAs", "Save Snapshot As\u2026", f.saveSnapshotAs.value_or(false),
                       op(Kind::saveSnapshotAs)),
                separator(),
                action("file.reveal", "Show in File Manager", s.selectedItemURL.has_value(),
                       op(Kind::revealInFileManager, s.selectedItemURL.value_or(std::filesystem::path()))),
                action("file.manageTags", "Manage Tags\u2026", tagsReady, op(Kind::manageTags)),
                action("file.tags", TovrinActionTitles::tags,
                       tagsReady && (f.hasTranscriptTagAction || s.hasTagSelections),
                       op(f.hasTranscriptTagAction ? Kind::performTranscriptTagAction : Kind::presentTagSheet),
                       &Rows::tags),
                action("file.removeFileTags", "Remove File Tags", tagsReady && s.wholeFileTagCount >= 1,
                       op(Kind::removeFileTags)),
                action("file.removeFileTagsAndMoments", "Remove File Tags and Moments\u2026",
                       tagsReady && s.momentCount >= 1, op(Kind::confirmRemoveFileTagsAndMoments)),
                action("file.setMomentStartToPlayhead", "Set Moment Start to Playhead", s.canSetMomentStartToPlayhead,
                       op(Kind::setMomentStartToPlayhead), &Rows::setMomentStartToPlayhead),
                action("file.setMomentEndToPlayhead", "Set Moment End to Playhead", s.canSetMomentEndToPlayhead,
                       op(Kind::setMomentEndToPlayhead), &Rows::setMomentEndToPlayhead),
                action("file.splitMomentAtPlayhead", "Split Moment at Playhead", s.canSplitMomentAtPlayhead,
                       op(Kind::splitMomentAtPlayhead), &Rows::splitMomentAtPlayhead),
                action("file.rename", "Rename\u2026", s.canRenameSelectedItem, op(Kind::rename), &Rows::rename),
                action("file.move", "Move\u2026",
                       browser && folder && s.selectedItemCount > 0 && !s.selectionHasFolder,
                       op(Kind::moveToChosenFolder)),
                action("file.moveToTrash", "Move to Trash", s.canMoveToTrash, trash, &Rows::moveToTrash),
                separator(),
                keyed("file.settings", "Settings\u2026", true, op(Kind::openSettings), MenuModel::kSettingsKey),
                separator(),
                keyed("file.closeWindow", "Close Window", true, op(Kind::closeWindow), MenuModel::kCloseWindowKey),
                keyed("file.quit", "Quit Tovrin", true, op(Kind::quit), MenuModel::kQuitKey),
            }};
}

// ---- Edit: undo, the text items, find

// A focused field's undoable edit newer than the last tag edit keeps Undo
// (Redo) on the field.
bool fieldIsNewer(const MenuState& s, const MenuFocus& f, bool redo) {
    // Without a focused field the answer is false, which leaves the entry to the tags when they
    // have something to undo.
    if (!f.textField) return false;
    const bool available = redo ? f.textField->canRedo : f.textField->canUndo;
    // The stamps are compared directly, so they have to come from one common sequence. Field 7
    // against tags 5 keeps the field; on a tie, such as 5 and 5, the tags win.
    return available && f.textField->lastEditStamp > s.lastTagEditStamp;
}

// Serves both Undo and Redo, in a fixed order of precedence: merge review, then tags, then the
// text field.
MenuItem undoItem(const MenuState& s, const MenuFocus& f, bool redo) {
    const std::string verb = redo ? "Redo" : "Undo";
    const std::string id = redo ? "edit.redo" : "edit.undo";
    const MenuKey key = redo ? MenuModel::kRedoKey : MenuModel::kUndoKey;
    // Wins over the other two without looking at their state, and is enabled without asking
    // whether a step is left.
    if (f.hasMergeReviewEditActions)
        return keyed(id, verb, true, op(redo ? Kind::redoMergeReview : Kind::undoMergeReview), key);
    const bool available = redo ? s.tagsCanRedo : s.tagsCanUndo;
    // Completes the title: "Add Tag" gives "Undo Add Tag". The title therefore changes with the
    // state, while the id stays "edit.undo" or "edit.redo".
    const std::string& name = redo ? s.tagRedoActionName : s.tagUndoActionName;
    // An entry without a name is still the tags' to undo, under the plain title.
    if (available && !s.tagsBusy && !fieldIsNewer(s, f, redo))
        return keyed(id, name.empty() ? verb : verb + " " + name, true, op(redo ? Kind::redoTags : Kind::undoTags),
                     key);
    // Reached with no tag step, with tags busy, or with a newer field edit. It is enabled even
    // when no field has the focus, so the flag does not tell whether there is anything to undo.
    return keyed(id, verb, true, op(redo ? Kind::redoTextField : Kind::undoTextField), key);
}

Menu editMenu(const MenuState& s, const MenuFocus& f) {
    const auto& field = f.textField;
    // Both flags are false without a field. Read-only text with a selection can be copied but not
    // cut or pasted over.
    const bool selected = field && field->hasSelectedText;
    const bool writable = field && !field->isReadOnly;
    bool selectAll = field.has_value();
    Kind selectAllKind = Kind::selectAllText;
    // A focused text field comes first, so Select All takes its text even if a view also offers to
    // select items. A published false still switches to selectAllItems, only disabled.
    if (!field && f.selectAll) {
        selectAll = *f.selectAll;
        selectAllKind = Kind::selectAllItems;
    }

    bool findEnabled = false;
    Kind findKind = Kind::focusBrowserSearch;
    // A focused document's find comes first and settles the matter: if it cannot open, Find is
    // disabled and does not fall through to the cases below.
    if (f.documentFind) {
        findEnabled = f.documentFind->canOpen;
        findKind = Kind::openDocumentFind;
    } else if (s.viewerMode == ViewerMode::document) {
        // The document viewer is open but its find is not among the focused values, so a different
        // operation asks for the find to be presented.
        findEnabled = true;
        findKind = Kind::presentDocumentFind;
    } else {
        // In the image, video, audio and file preview viewers Find keeps the browser search
        // operation but is disabled.
        findEnabled = s.viewerMode == ViewerMode::browser;
    }
    // Stepping needs the focused find itself; an open document viewer alone enables Find but not
    // the match entries.
    const bool canStep = f.documentFind && f.documentFind->canStep;

    // Undo and Redo have their flags settled in undoItem(); the rest use the values worked out
    // above, so the operation and its flag come from the same choice.
    return {"edit",
            "Edit",
            {
                undoItem(s, f, false),
                undoItem(s, f, true),
                separator(),
                keyed("edit.cut", "Cut", selected && writable, op(Kind::cutText), MenuModel::kCutKey),
                keyed("edit.copy", "Copy", selected, op(Kind::copyText), MenuModel::kCopyKey),
                keyed("edit.paste", "Paste", writable, op(Kind::pasteText), MenuModel::kPasteKey),
                keyed("edit.selectAll", "Select All", selectAll, op(selectAllKind), MenuModel::kSelectAllKey),
                separator(),
                action("edit.find", "Find", findEnabled, op(findKind), &Rows::find),
                action("edit.nextMatch", "Next Match", canStep, op(Kind::nextMatch), &Rows::nextMatch),
                action("edit.previousMatch", "Previous Match", canStep, op(Kind::previousMatch), &Rows::previousMatch),
            }};
}

// ---- View

bool transcriptToggleEnabled(const MenuState& s) {
    // Audio and video viewers can toggle the transcript whatever is selected.
    if (isAudioOrVideo(s.viewerMode)) return true;
    // In the browser this takes gallery mode and a selected video. Comparing an unset kind with
    // video is false, so no selection needs no test of its own.
    return s.viewerMode == ViewerMode::browser && s.browserMode == BrowserMode::gallery &&
           s.selectedItemKind == MediaKind::video;
}

Menu viewMenu(const MenuState& s) {
    const bool visual = isImageOrVideo(s.viewerMode);
    // Each flag counts only in its own viewer: isVideoImmersive left set while an image is shown
    // does not turn the title into "Exit Play Mode".
    const bool immersive = (s.viewerMode == ViewerMode::image && s.isImageImmersive) ||
                           (s.viewerMode == ViewerMode::video && s.isVideoImmersive);
    // Made before the list because keyed() has no parameter for the check mark.
    MenuItem fullScreen = keyed("view.fullScreen", "Full Screen", true, op(Kind::toggleFullScreen),
                                MenuModel::kFullScreenKey);
    fullScreen.checked = s.isFullScreen;
    // The immersive term in the play mode flag keeps the way out open: a video with canVideoPlay
    // false and isVideoImmersive true still gets an enabled "Exit Play Mode". For the panes, a
    // visibility other than hidden reads "Hide".
    return {"view",
            "View",
            {
                action("view.fit", "Fit", visual, op(Kind::zoomToFit), &Rows::fit),
                action("view.actualSize", "Actual Size", visual, op(Kind::zoomToActualSize), &Rows::actualSize),
                action("view.zoomIn", "Zoom In", visual, op(Kind::zoomIn), &Rows::zoomIn),
                action("view.zoomOut", "Zoom Out", visual, op(Kind::zoomOut), &Rows::zoomOut),
                separator(),
                // A video that cannot play has no play mode (its viewer refuses it too).
                action("view.playMode", immersive ? "Exit Play Mode" : "Enter Play Mode",
                       visual && (s.viewerMode != ViewerMode::video || s.canVideoPlay || immersive),
                       op(s.viewerMode == ViewerMode::image ? Kind::toggleImageImmersive : Kind::toggleVideoImmersive),
                       &Rows::playMode),
                separator(),
                action("view.toggleLibrary",
                       s.sidebarVisibility == SidebarVisibility::hidden ? "Show Library" : "Hide Library", true,
                       op(Kind::toggleLibrary), &Rows::showHideLibrary),
                action("view.toggleInspector",
                       s.inspectorVisibility == InspectorVisibility::hidden ? "Show Inspector" : "Hide Inspector", true,
                       op(Kind::toggleInspector), &Rows::showHideInspector),
                action("view.toggleTranscript",
                       s.transcriptSidebarVisibility == TranscriptSidebarVisibility::hidden ? "Show Transcript"
                                                                                             : "Hide Transcript",
                       transcriptToggleEnabled(s), op(Kind::toggleTranscriptSidebar), &Rows::showHideTranscript),
                separator(),
                fullScreen,
            }};
}

// ---- Moment Watch

// What the sidebar's Add Moment Watch opens, from wherever the window is.
Menu momentWatchMenu() {
    // Depends on neither state nor focus, so the entry stays enabled in every viewer mode.
    return {"momentWatch",
            "Moment Watch",
            {
                action("momentWatch.new", "New Moment Watch\u2026", true, op(Kind::newMomentWatch)),
            }};
}

// ---- Navigate

Menu navigateMenu(const MenuState& s) {
    const bool viewer = s.viewerMode != ViewerMode::browser;
    // A file preview can go back but has no previous or next item.
    const bool stepping = viewer && s.viewerMode != ViewerMode::filePreview;
    const bool folder = s.isDirectoryDestination;
    std::vector<MenuItem> parents;
    // Starts at 1, so the chain's first folder gets no entry: a chain of C, B, A lists B and A. An
    // empty chain or one of a single folder lists none.
    for (std::size_t i = 1; i < s.enclosingFolderChain.size(); ++i) {
        const auto& component = s.enclosingFolderChain[i];
        MenuItem entry = action("navigate.enclosingFolders.entry", component.displayName, true,
                                op(Kind::openFolder, component.url));
        // The entries share an id, so the argument is what lets a trigger tell one folder from
        // another.
        entry.argument = component.url;
        parents.push_back(std::move(entry));
    }
    // At least two folders are needed, which matches the loop above: the submenu is enabled
    // exactly when it has an entry.
    MenuItem enclosing =
        submenu("navigate.enclosingFolders", "Enclosing Folders", s.enclosingFolderChain.size() >= 2, std::move(parents));
    // Set afterwards, since submenu() does not take an interaction id.
    enclosing.interactionID = InteractionID::Location::enclosingFoldersMenu;
    // Open Selected Item depends on the selection alone, not on the viewer mode. Go Up and Refresh
    // Folder need a folder destination, also while a viewer is open.
    return {"navigate",
            "Navigate",
            {
                action("navigate.openSelectedItem", "Open Selected Item", s.selectedItemURL.has_value(),
                       op(Kind::activateSelectedItem)),
                action("navigate.back", "Back", viewer, op(Kind::goBackFromViewer), &Rows::back),
                separator(),
                action("navigate.previousItem", "Previous Item", stepping, op(Kind::showPreviousViewerItem),
                       &Rows::previousItem),
                action("navigate.nextItem", "Next Item", stepping, op(Kind::showNextViewerItem), &Rows::nextItem),
                separator(),
                action("navigate.goUp", "Go Up", folder, op(Kind::goToEnclosingFolder), &Rows::goUp),
                std::move(enclosing),
                action("navigate.refreshFolder", "Refresh Folder", folder, op(Kind::refreshCurrentDestination),
                       &Rows::refreshFolder),
            }};
}

// ---- Playback

Menu playbackMenu(const MenuState& s) {
    // Audio gets play, skip, speed and timecode; the entries that deal with single frames need
    // video.
    const bool media = isAudioOrVideo(s.viewerMode);
    const bool video = s.viewerMode == ViewerMode::video;
    // The sign is the direction: -1 steps one frame back, 1 one frame forward.
    const auto frames = [](int count) {
        MenuOperation step = op(Kind::stepFrames);
        step.frames = count;
        return step;
    };
    // The value's meaning depends on the kind: for adjustPlaybackRate it is a change, -0.25 or
    // 0.25, and for setPlaybackRate the rate itself, 1.0. Quarters are exact in a float, so they
    // reach the JSON form unrounded.
    const auto rate = [](Kind kind, float value) {
        MenuOperation made = op(kind);
        made.rate = value;
        return made;
    };
    return {"playback",
            "Playback",
            {
                action("playback.playPause", "Play/Pause", media, op(Kind::togglePlayback), &Rows::playPause),
                action("playback.skipBack", "Skip Back", media, op(Kind::skipBackward), &Rows::skipBack),
                action("playback.skipForward", "Skip Forward", media, op(Kind::skipForward), &Rows::skipForward),
                separator(),
                action("playback.stepBackFrame", "Step Back Frame", video, frames(-1), &Rows::stepBackFrame),
                action("playback.stepForwardFrame", "Step Forward Frame", video, frames(1), &Rows::stepForwardFrame),
                separator(),
                action("playback.slower", "Slower", media, rate(Kind::adjustPlaybackRate, -0.25f), &Rows::slower),
                action("playback.normalSpeed", "Normal Speed", media, rate(Kind::setPlaybackRate, 1.0f),
                       &Rows::normalSpeed),
                action("playback.faster", "Faster", media, rate(Kind::adjustPlaybackRate, 0.25f), &Rows::faster),
                separator(),
                action("playback.copyTimecode", "Copy Timecode", media, op(Kind::copyPlaybackTimecode)),
                action("playback.copyFrame", "Copy Frame", video, op(Kind::copyVideoFrame)),
            }};
}

// ---- Help

Menu helpMenu(const MenuState& s) {
    // Only Check for Updates depends on the state; it is listed but disabled when there is no
    // update service.
    return {"help",
            "Help",
            {
                action("help.tovrinHelp", "Tovrin Help", true, op(Kind::openHelpOnGettingStarted), &Rows::help),
                separator(),
                action("help.reportProblem", "Report a Problem\u2026", true, op(Kind::reportProblem)),
                separator(),
                action("help.checkForUpdates", "Check for Updates\u2026", s.hasUpdateService,
                       op(Kind::checkForUpdates)),
                action("help.about", "About Tovrin", true, op(Kind::showAbout)),
            }};
}

// Walks a path of titles below one menu. For "Open Recent/photos" the submenu's title takes 11
// characters, the slash is at index 11, and "photos" is looked up among its items. Disabled
// entries are found as well; whether they may run is decided later.
const MenuItem* findIn(const std::vector<MenuItem>& items, std::string_view path) {
    for (const auto& item : items) {
        // A separator's title is empty, so an empty path would match it.
        if (item.kind == MenuItem::Kind::separator) continue;
        // Comparing the whole title before splitting is what lets "Play/Pause" be found. Of
        // entries with equal titles the first wins.
        if (path == item.title) return &item;
        // Titles may hold "/" ("Play/Pause"): a title is matched whole, then what follows it.
        if (item.kind == MenuItem::Kind::submenu && path.size() > item.title.size() + 1 &&
            path.substr(0, item.title.size()) == item.title && path[item.title.size()] == '/')
            if (const MenuItem* found = findIn(item.items, path.substr(item.title.size() + 1))) return found;
    }
    return nullptr;
}

// Searches depth first for an entry whose id and argument both match. Entries without an argument
// hold an empty path, so the caller passes an empty path for those.
const MenuItem* findById(const std::vector<MenuItem>& items, std::string_view id,
                         const std::filesystem::path& argument) {
    for (const auto& item : items) {
        if (item.kind == MenuItem::Kind::separator) continue;
        // Paths compare by component without touching the disk: "/a/b" and "/a/b/" differ, so the
        // argument has to be given as the entry holds it.
        if (item.id == id && item.argument == argument) return &item;
        // Descends into disabled submenus as well, because a shortcut can still reach their
        // entries.
        if (const MenuItem* found = findById(item.items, id, argument)) return found;
    }
    return nullptr;
}

// Entries of a submenu carry its condition themselves (a shortcut reaches
// them in a disabled submenu too).
std::optional<MenuOperation> liveOperation(const MenuItem* target) {
    // Covers an entry not found, one that is disabled, and one without an operation, such as a
    // submenu. The caller cannot tell these apart.
    if (!target || !target->enabled || !target->operation) return std::nullopt;
    // Returned by value, so it remains valid after the menus it came from are gone.
    return target->operation;
}

}  // namespace

// The view refers to string literals and stays valid for the whole run.
std::string_view rawValue(MenuOperationKind kind) {
    for (const auto& [value, name] : kOperationNames)
        if (value == kind) return name;
    return "";
}

namespace MenuModel {

// The order here is the order on the bar, and also the order in which the lookups search.
std::vector<Menu> menus(const MenuState& state, const MenuFocus& focus) {
    return {fileMenu(state, focus), editMenu(state, focus), viewMenu(state), momentWatchMenu(), navigateMenu(state),
            playbackMenu(state), helpMenu(state)};
}

// The path starts with the menu's title and uses titles as they read now: "View/Enter Play Mode"
// finds nothing while play mode is on. The item is returned as a copy, so the list need not
// outlive it.
std::optional<MenuItem> find(const std::vector<Menu>& menus, std::string_view path) {
    for (const auto& menu : menus) {
        // The length test comes first and keeps the index below in range. It also asks for text
        // after the slash, so "Edit" and "Edit/" find nothing.
        if (path.size() <= menu.title.size() + 1 || path.substr(0, menu.title.size()) != menu.title ||
            path[menu.title.size()] != '/')
            continue;
        if (const MenuItem* found = findIn(menu.items, path.substr(menu.title.size() + 1))) return *found;
    }
    return std::nullopt;
}

std::optional<MenuOperation> trigger(std::string_view path, const MenuState& state, const MenuFocus& focus) {
    // Built again from the values passed in, so an entry that has become disabled since it was
    // shown yields no operation.
    const auto current = menus(state, focus);
    const auto item = find(current, path);
    // The pointer refers to the local copy held by item, and the operation is copied out before
    // that copy ends.
    return item ? liveOperation(&*item) : std::nullopt;
}

// Unlike a title path, an id does not change with the state: "edit.undo" with an empty argument
// may give undoMergeReview, undoTags or undoTextField, whichever applies now.
std::optional<MenuOperation> trigger(std::string_view id, const std::filesystem::path& argument,
                                     const MenuState& state, const MenuFocus& focus) {
    const auto current = menus(state, focus);
    // The first match decides: if that entry is disabled the answer is empty and the search does
    // not go on.
    for (const auto& menu : current)
        if (const MenuItem* found = findById(menu.items, id, argument)) return liveOperation(found);
    // Reached when the entry no longer exists, for example a recent location that has left the
    // list since the menu was shown.
    return std::nullopt;
}

}  // namespace MenuModel

}  // namespace tovrin
