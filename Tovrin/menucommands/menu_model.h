#pragma once
// The library window's menu bar as data: File, Edit, View, Moment Watch,
// Navigate, Playback and Help, each item with its identity, title, enabled state,
// shortcut and submenu entries, computed from a snapshot of what the menus
// read (MenuState, taken from the application state) and the focused values
// (MenuFocus). Triggering an item computes it again from the snapshot of that
// moment and yields the operation to run, or nothing when the item is
// disabled by then, so a shortcut that fires after the state moved on does
// nothing stale. Performing the operation is MenuPerformer's
// (menu_performer.h); the widgets only mirror these values into QActions.
//
//   MenuState state = MenuState::of(appState);
//   for (const Menu& menu : MenuModel::menus(state, focus)) ...
//   if (auto op = MenuModel::trigger("File/Move to Trash", state, focus)) performer.perform(*op);
//
// Pure values and functions; any thread.

#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/externalopen/external_open_router.h"
#include "Tovrin/fileops/pending_trash_request.h"
#include "Tovrin/files/folder_path_chain.h"
#include "Tovrin/files/media_kind.h"
#include "Tovrin/shell/command_shortcut_policy.h"

#include "TovrinInteractionTypes/browser_mode.h"
#include "TovrinInteractionTypes/shortcut_modifier.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

class AppStateAreas;

// A key an item is pressed with that is not a row of the shortcut table
// (Undo, Redo, Quit, Close Window, Settings, Full Screen, the text items), in
// the key mapping's names.
struct MenuKey {
    std::string_view keyName;
    ShortcutModifierSet modifiers;
    friend bool operator==(const MenuKey&, const MenuKey&) = default;
};

// What triggering an item asks for.
enum class MenuOperationKind {
    showOpenPanel = 1,
    openURL,  // url, openSource
    clearRecentLocations,
    addFavorite,                // url
    removeFavorite,             // url
    toggleFolderTranscription,  // url
    toggleFolderVisualSearch,   // url
    transcribeSelectedOnce,
    findVisuallySimilar,
    chooseReferenceImage,
    newMomentWatchFromSearch,
    newMomentWatch,  // the builder in create mode with an empty rule
    saveSnapshotAs,  // the focused video viewer's
    revealInFileManager,  // url
    manageTags,
    presentTagSheet,
    performTranscriptTagAction,
    removeFileTags,
    confirmRemoveFileTagsAndMoments,
    setMomentStartToPlayhead,
    setMomentEndToPlayhead,
    splitMomentAtPlayhead,
    rename,
    moveToChosenFolder,
    moveToTrash,  // cullingSource
    newWindow,
    closeWindow,
    quit,

    undoMergeReview,
    redoMergeReview,
    undoTags,
    redoTags,
    undoTextField,
    redoTextField,
    cutText,
    copyText,
    pasteText,
    selectAllText,
    selectAllItems,
    openDocumentFind,  // the focused find's open
    presentDocumentFind,
    focusBrowserSearch,
    nextMatch,
    previousMatch,

    zoomToFit,
    zoomToActualSize,
    zoomIn,
    zoomOut,
    toggleImageImmersive,
    toggleVideoImmersive,
    toggleLibrary,
    toggleInspector,
    toggleTranscriptSidebar,
    toggleFullScreen,
    openSettings,

    activateSelectedItem,
    goBackFromViewer,
    showPreviousViewerItem,
    showNextViewerItem,
    goToEnclosingFolder,
    openFolder,  // url
    refreshCurrentDestination,

    togglePlayback,
    skipBackward,
    skipForward,
    stepFrames,          // frames
    adjustPlaybackRate,  // rate (the delta)
    setPlaybackRate,     // rate
    copyPlaybackTimecode,
    copyVideoFrame,

    openHelpOnGettingStarted,
    reportProblem,
    showAbout,
    checkForUpdates,
};
std::string_view rawValue(MenuOperationKind kind);

struct MenuOperation {
    MenuOperationKind kind;
    std::filesystem::path url;
    std::optional<ExternalOpenSource> openSource;
    std::optional<CullingSource> cullingSource;
    int frames = 0;
    float rate = 0;
    friend bool operator==(const MenuOperation&, const MenuOperation&) = default;
};

struct MenuItem {
    enum class Kind { action = 1, separator, submenu };
    Kind kind = Kind::action;
    // Stable identity ("file.open", "navigate.enclosingFolders"); the entries
    // of Open Recent and Enclosing Folders share their list's entry id and
    // differ by `argument`.
    std::string id;
    std::string title;
    bool enabled = true;
    std::optional<bool> checked;  // none: not a checkable item
    const CommandShortcutPolicy::Shortcut* shortcutRow = nullptr;
    std::optional<MenuKey> key;  // when there is no row
    std::string interactionID;   // the automation identifier, where one is given
    std::filesystem::path argument;
    std::vector<MenuItem> items;  // a submenu's entries
    // What triggering it runs; none for a submenu, a separator and an item
    // that only fills a list.
    std::optional<MenuOperation> operation;

    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

struct Menu {
    std::string id;  // "file", "edit", "view", "momentWatch", "navigate", "playback", "help"
    std::string title;
    std::vector<MenuItem> items;
    friend bool operator==(const Menu&, const Menu&) = default;
};

// Everything the menus read of the application state, as plain values.
struct MenuState {
    ViewerMode viewerMode = ViewerMode::browser;
    BrowserMode browserMode = BrowserMode::table;
    bool isDirectoryDestination = true;
    std::filesystem::path currentFolder;
    bool currentFolderIsFavorite = false;
    bool currentFolderTranscriptionEnabled = false;
    bool currentFolderVisualSearchEnabled = false;
    bool hasImageEmbeddings = false;
    // The menu's copy of the recents (held while a menu is open), newest first.
    std::vector<std::filesystem::path> recentLocations;

    // The focused item, and the selection.
    std::optional<std::filesystem::path> selectedItemURL;
    std::optional<MediaKind> selectedItemKind;
    std::int64_t selectedItemCount = 0;
    bool selectionHasFolder = false;
    bool hasTranscribableSelection = false;
    bool canFindVisuallySimilar = false;
    bool canCreateMomentWatchFromSearch = false;

    // Tags.
    bool hasTagStore = false;            // the tag controller can make a store
    bool hasTagSelections = false;       // something to open the tag sheet for
    std::int64_t wholeFileTagCount = 0;  // of the selection's removal eligibility
    std::int64_t momentCount = 0;
    bool canSetMomentStartToPlayhead = false;
    bool canSetMomentEndToPlayhead = false;
    bool canSplitMomentAtPlayhead = false;
    bool tagsCanUndo = false;
    bool tagsCanRedo = false;
    bool tagsBusy = false;
    std::string tagUndoActionName;
    std::string tagRedoActionName;
    // The edit counter's value at the last tag edit (see MenuFocus::TextField).
    std::uint64_t lastTagEditStamp = 0;

    bool canRenameSelectedItem = false;
    bool canMoveToTrash = false;  // for the source the viewer mode gives

    // The current folder first, then each parent up to "/" (empty without a folder destination).
    std::vector<FolderPathChain::Component> enclosingFolderChain;

    bool isImageImmersive = false;
    bool isVideoImmersive = false;
    bool canVideoPlay = true;  // false while the video viewer's file shows as unavailable
    SidebarVisibility sidebarVisibility = SidebarVisibility::shown;
    InspectorVisibility inspectorVisibility = InspectorVisibility::shown;
    TranscriptSidebarVisibility transcriptSidebarVisibility = TranscriptSidebarVisibility::shown;

    bool hasUpdateService = false;  // "Check for Updates…"
    bool isFullScreen = false;      // the window's, for the checked Full Screen item

    // Reads the state now (the getters the binder records). Main thread.
    static MenuState of(AppStateAreas& state);

    friend bool operator==(const MenuState&, const MenuState&) = default;
};

// What the focused view publishes, as far as the menus need to know.
struct MenuFocus {
    struct DocumentFind {
        bool canOpen = false;
        bool canStep = false;
        friend bool operator==(const DocumentFind&, const DocumentFind&) = default;
    };
    // A focused text field (line or text edit).
    struct TextField {
        bool canUndo = false;
        bool canRedo = false;
        bool hasSelectedText = false;
        bool isReadOnly = false;
        // The edit counter's value at the field's newest edit: an undoable
        // edit newer than the last tag edit keeps Undo on the field.
        std::uint64_t lastEditStamp = 0;
        friend bool operator==(const TextField&, const TextField&) = default;
    };

    std::optional<DocumentFind> documentFind;  // kDocumentFindActionsKey
    bool hasMergeReviewEditActions = false;    // kMergeReviewEditActionsKey
    bool hasTranscriptTagAction = false;       // kTranscriptTagActionKey
    std::optional<bool> selectAll;             // kSelectAllActionKey: its enabled flag
    std::optional<bool> saveSnapshotAs;        // kVideoSnapshotActionKey: its enabled flag
    std::optional<TextField> textField;

    friend bool operator==(const MenuFocus&, const MenuFocus&) = default;
};

namespace MenuModel {

inline constexpr char kOpenPanelMessage[] = "Open a folder to browse it, or a file to view it.";
inline constexpr char kClearMenuTitle[] = "Clear Menu";

// Linux conventions outside the shortcut table.
inline constexpr MenuKey kNewWindowKey{"n", {ShortcutModifier::command}};
inline constexpr MenuKey kQuitKey{"q", {ShortcutModifier::command}};
inline constexpr MenuKey kCloseWindowKey{"w", {ShortcutModifier::command}};
inline constexpr MenuKey kSettingsKey{",", {ShortcutModifier::command}};
inline constexpr MenuKey kFullScreenKey{"f11", {}};
inline constexpr MenuKey kUndoKey{"z", {ShortcutModifier::command}};
inline constexpr MenuKey kRedoKey{"z", {ShortcutModifier::command, ShortcutModifier::shift}};
inline constexpr MenuKey kCutKey{"x", {ShortcutModifier::command}};
inline constexpr MenuKey kCopyKey{"c", {ShortcutModifier::command}};
inline constexpr MenuKey kPasteKey{"v", {ShortcutModifier::command}};
inline constexpr MenuKey kSelectAllKey{"a", {ShortcutModifier::command}};

// Every menu in the bar's order.
std::vector<Menu> menus(const MenuState& state, const MenuFocus& focus);

// The item at "Menu/Item[/Entry]" by titles ("File/Open Recent/Movies",
// "Edit/Undo Split Moment"); none for an unknown path or a separator.
std::optional<MenuItem> find(const std::vector<Menu>& menus, std::string_view path);

// The path's item computed afresh for this state: its operation when it is
// enabled, else none (also for an unknown path).
std::optional<MenuOperation> trigger(std::string_view path, const MenuState& state, const MenuFocus& focus);
// The same by identity: the item with `id` (and `argument` for a list entry)
// in the menus of this state; none when it is not there or disabled.
std::optional<MenuOperation> trigger(std::string_view id, const std::filesystem::path& argument,
                                     const MenuState& state, const MenuFocus& focus);

}  // namespace MenuModel

}  // namespace tovrin
