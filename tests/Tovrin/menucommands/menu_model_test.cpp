/*
 * Runs the menu model over small JSON snapshots of application state and focus, and compares the
 * enabled flags, titles, shortcuts and operations it yields with tables of expected values.
 * MenuFixture::fromJson turns a snapshot into a state and a focus, MenuModel::menus builds the bar
 * from the two, and find or trigger then looks an item up by a path of displayed titles. Since
 * titles follow the state, a path is valid only together with its fixture, and a reworded title
 * means changing the rows that name it. The undo table fills in the state and focus directly, and
 * the last test covers the snapshots the parser must refuse. The tests share only constants, so
 * they can run in any order.
 */
#include "Tovrin/menucommands/menucommands.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <functional>
#include <string>
#include <vector>

namespace tovrin {
namespace {

// The fixtures the tables run over, as tovrin-dev reads them.
constexpr char kBrowser[] = R"({"state": {"currentFolder": "/media/Clips/Interviews"}})";
// Two file tags and no moments split a pair of commands: Remove File Tags is enabled, while Remove
// File Tags and Moments… stays disabled.
constexpr char kBrowserSelection[] = R"({"state": {"currentFolder": "/media/Clips",
    "selectedItemURL": "/media/Clips/a.mov", "selectedItemKind": "video", "selectedItemCount": 1,
    "hasTranscribableSelection": true, "canMoveToTrash": true, "canRenameSelectedItem": true,
    "hasTagStore": true, "hasTagSelections": true, "wholeFileTagCount": 2, "momentCount": 0}})";
// The same selected video appears in gallery and in grid mode, and gallery mode also appears with
// an image. Only the gallery with a video enables the transcript item, so both the mode and the
// kind have to match.
constexpr char kGalleryVideo[] = R"({"state": {"browserMode": "gallery", "selectedItemURL": "/m/a.mov",
    "selectedItemKind": "video", "selectedItemCount": 1}})";
constexpr char kGalleryImage[] = R"({"state": {"browserMode": "gallery", "selectedItemURL": "/m/a.png",
    "selectedItemKind": "image", "selectedItemCount": 1}})";
constexpr char kGridVideo[] = R"({"state": {"browserMode": "grid", "selectedItemURL": "/m/a.mov",
    "selectedItemKind": "video", "selectedItemCount": 1}})";
// Move… must be disabled here although two items are selected, because one of them is a folder.
// kBrowserSelection holds the contrasting case, a single video that can be moved.
constexpr char kFolderInSelection[] = R"({"state": {"selectedItemURL": "/m/Sub", "selectedItemKind": "folder",
    "selectedItemCount": 2, "selectionHasFolder": true}})";
constexpr char kVideo[] = R"({"state": {"viewerMode": "video", "selectedItemURL": "/m/a.mov",
    "selectedItemKind": "video", "canMoveToTrash": true}})";
// With canVideoPlay false, play mode is disabled but zoom stays enabled. kVideo leaves the field
// out and its play mode is enabled, so a missing field has to count as playable.
constexpr char kVideoUnavailable[] = R"({"state": {"viewerMode": "video", "canVideoPlay": false}})";
constexpr char kVideoImmersive[] = R"({"state": {"viewerMode": "video", "isVideoImmersive": true}})";
constexpr char kAudio[] = R"({"state": {"viewerMode": "audio"}})";
// isVideoImmersive is set on purpose under the image viewer: the title must still be Enter Play
// Mode and the operation toggleImageImmersive, so the flag may count only in video mode.
constexpr char kImage[] = R"({"state": {"viewerMode": "image", "isVideoImmersive": true}})";
constexpr char kDocument[] = R"({"state": {"viewerMode": "document", "canMoveToTrash": true}})";
constexpr char kFilePreview[] = R"({"state": {"viewerMode": "filePreview", "canMoveToTrash": true}})";
// A file is selected and nothing but isDirectoryDestination rules out the folder commands. The
// other fixtures leave that field out and are treated as folders, as Refresh Folder in kBrowser
// shows.
constexpr char kWatch[] = R"({"state": {"isDirectoryDestination": false, "selectedItemCount": 1,
    "selectedItemURL": "/m/a.mov", "selectedItemKind": "video"}})";
// The chain starts with the current folder itself, so one entry means no parent, and Enclosing
// Folders must be empty and disabled.
constexpr char kRoot[] = R"({"state": {"currentFolder": "/",
    "enclosingFolderChain": [{"url": "/", "displayName": "/"}]}})";
// Three chain entries give two menu rows, media and then /, because the first entry is the current
// folder and is left out.
constexpr char kTwoDeep[] = R"({"state": {"currentFolder": "/media/Clips",
    "enclosingFolderChain": [{"url": "/media/Clips", "displayName": "Clips"},
                             {"url": "/media", "displayName": "media"}, {"url": "/", "displayName": "/"}]}})";
// Every folder toggle is on, so the titles must take their second wording, such as Remove from
// Favorites. hasImageEmbeddings is what keeps the visual search item enabled, since kBrowser lacks
// it and has that item disabled.
constexpr char kFavorite[] = R"({"state": {"currentFolder": "/m", "currentFolderIsFavorite": true,
    "currentFolderTranscriptionEnabled": true, "currentFolderVisualSearchEnabled": true,
    "hasImageEmbeddings": true}})";
constexpr char kHidden[] = R"({"state": {"sidebarVisibility": "hidden", "inspectorVisibility": "hidden",
    "transcriptSidebarVisibility": "hidden", "viewerMode": "audio"}})";
// The tags have a named entry to undo, yet the title must be plain Undo and the operation
// undoMergeReview, because the focused merge review takes precedence over the tag history.
constexpr char kMergeReview[] = R"({"state": {"tagsCanUndo": true, "tagUndoActionName": "Split Moment"},
    "focus": {"mergeReviewEditActions": true}})";
constexpr char kTagUndo[] = R"({"state": {"tagsCanUndo": true, "tagUndoActionName": "Split Moment",
    "tagsCanRedo": true, "tagRedoActionName": "Rename Tag", "lastTagEditStamp": 5}})";
// The tag entry is there, but the busy flag takes the tags out of play, so the title loses the
// entry's name and reads Undo.
constexpr char kTagUndoBusy[] = R"({"state": {"tagsCanUndo": true, "tagUndoActionName": "Split Moment",
    "tagsBusy": true}})";
// Text stamp 6 is above tag stamp 5, so the text field is the later edit and gets the undo.
// kOlderTextEdit changes only the tag stamp, to 7, and the undo goes back to the tags.
constexpr char kNewerTextEdit[] = R"({"state": {"tagsCanUndo": true, "tagUndoActionName": "Split Moment",
    "lastTagEditStamp": 5}, "focus": {"textField": {"canUndo": true, "lastEditStamp": 6}}})";
constexpr char kOlderTextEdit[] = R"({"state": {"tagsCanUndo": true, "tagUndoActionName": "Split Moment",
    "lastTagEditStamp": 7}, "focus": {"textField": {"canUndo": true, "lastEditStamp": 6}}})";
// The focus value has three cases: true enables Save Snapshot As…, false disables it, and absent,
// as in kVideo, disables it too. The viewer mode is video in all three, so the mode alone decides
// nothing.
constexpr char kVideoSnapshotReady[] = R"({"state": {"viewerMode": "video"}, "focus": {"saveSnapshotAs": true}})";
constexpr char kVideoSnapshotBusy[] = R"({"state": {"viewerMode": "video"}, "focus": {"saveSnapshotAs": false}})";
// An image viewer by itself has Find disabled, as kImage shows, so here the focused find value
// must be what enables it. The operation is then openDocumentFind instead of the
// presentDocumentFind of an unfocused document.
constexpr char kDocumentFindFocused[] = R"({"state": {"viewerMode": "image"},
    "focus": {"documentFind": {"canOpen": true, "canStep": true}}})";
// The document mode alone would enable Find, as in kDocument. A focused value with canOpen false
// must win over the mode and disable it.
constexpr char kDocumentFindClosed[] = R"({"state": {"viewerMode": "document"},
    "focus": {"documentFind": {"canOpen": false, "canStep": false}}})";
// No item is selected, so Tags… can be enabled only through the focused transcript action, and it
// must then run performTranscriptTagAction instead of opening the tag sheet.
constexpr char kTranscriptTagging[] = R"({"state": {"viewerMode": "video", "hasTagStore": true},
    "focus": {"transcriptTagAction": true}})";
// The second location ends in a slash. Its title must still be Old, while the operation must carry
// the URL unchanged as /home/u/Old/.
constexpr char kRecents[] = R"({"state": {"recentLocations": ["/media/Clips", "/home/u/Old/"]}})";

// Parses a snapshot that is expected to be valid. The check is an EXPECT because the fatal ASSERT
// macros of GoogleTest need a function returning void.
MenuFixture fixture(const char* json) {
    std::string error;
    auto made = MenuFixture::fromJson(QByteArray(json), &error);
    EXPECT_TRUE(made) << error << " in " << json;
    // After a failed parse the default fixture lets the calling test run on; the failure has
    // already been recorded with the parser's message and the JSON.
    return made.value_or(MenuFixture{});
}

// Builds the whole bar for one fixture and looks up one path. The item is returned by value
// because the bar is a temporary that is gone when the function returns. An empty result means
// that no item has that path in this state.
std::optional<MenuItem> item(const char* json, const char* path) {
    const auto f = fixture(json);
    return MenuModel::find(MenuModel::menus(f.state, f.focus), path);
}

// One row of the enabled table: in this fixture, the item at this path must have this enabled
// flag. The path is spelled with the title shown in that state.
struct EnabledCase {
    const char* fixture;
    const char* path;
    bool enabled;
};

TEST(MenuModelTest, EachItemIsEnabledExactlyWhenItsConditionHolds) {
    // Titles may themselves contain the path separator. Playback/Play/Pause is the item Play/Pause
    // in the Playback menu, so a lookup that simply split at each slash would miss it.
    const EnabledCase cases[] = {
        // The browser: nothing of a viewer.
        {kBrowser, "Navigate/Back", false},
        {kBrowser, "Navigate/Previous Item", false},
        {kBrowser, "Navigate/Next Item", false},
        {kBrowser, "Navigate/Open Selected Item", false},
        {kBrowserSelection, "Navigate/Open Selected Item", true},
        {kBrowser, "Playback/Play/Pause", false},
        {kBrowser, "Playback/Copy Timecode", false},
        {kBrowser, "Navigate/Go Up", true},
        {kBrowser, "Navigate/Refresh Folder", true},
        {kBrowser, "File/Choose Reference Image…", true},
        {kBrowser, "Edit/Find", true},
        {kBrowser, "Edit/Next Match", false},
        {kBrowser, "View/Hide Library", true},
        {kBrowser, "File/Open…", true},
        {kBrowser, "File/Show in File Manager", false},
        // New Moment Watch asks for nothing: the browser, a viewer, a watch shown.
        {kBrowser, "Moment Watch/New Moment Watch…", true},
        {kVideo, "Moment Watch/New Moment Watch…", true},
        {kWatch, "Moment Watch/New Moment Watch…", true},
        // Save Snapshot As… follows the focused video viewer alone, not the mode.
        {kVideo, "File/Save Snapshot As…", false},
        {kVideoSnapshotBusy, "File/Save Snapshot As…", false},
        {kVideoSnapshotReady, "File/Save Snapshot As…", true},
        {kBrowserSelection, "File/Show in File Manager", true},
        {kBrowserSelection, "File/Transcribe Selected Once", true},
        {kBrowserSelection, "File/Move…", true},
        {kBrowserSelection, "File/Rename…", true},
        {kBrowserSelection, "File/Move to Trash", true},
        {kBrowserSelection, "File/Tags…", true},
        {kBrowserSelection, "File/Remove File Tags", true},
        {kBrowserSelection, "File/Remove File Tags and Moments…", false},
        {kBrowserSelection, "File/Manage Tags…", true},
        {kBrowser, "File/Manage Tags…", false},
        {kFolderInSelection, "File/Move…", false},
        // The file preview steps nothing; video, audio, image and document do.
        {kFilePreview, "Navigate/Back", true},
        {kFilePreview, "Navigate/Previous Item", false},
        {kFilePreview, "Navigate/Next Item", false},
        {kDocument, "Navigate/Next Item", true},
        // The Playback menu by viewer.
        {kImage, "Playback/Play/Pause", false},
        {kImage, "Playback/Slower", false},
        {kDocument, "Playback/Skip Back", false},
        {kAudio, "Playback/Play/Pause", true},
        {kAudio, "Playback/Skip Back", true},
        {kAudio, "Playback/Faster", true},
        {kAudio, "Playback/Copy Timecode", true},
        {kAudio, "Playback/Step Back Frame", false},
        {kAudio, "Playback/Step Forward Frame", false},
        {kAudio, "Playback/Copy Frame", false},
        {kVideo, "Playback/Step Forward Frame", true},
        {kVideo, "Playback/Copy Frame", true},
        // A viewer has no Move… and no reference image.
        {kVideo, "File/Move…", false},
        {kVideo, "File/Choose Reference Image…", false},
        // View: zoom in image and video only, Find in the document.
        {kDocument, "View/Fit", false},
        {kDocument, "View/Actual Size", false},
        {kDocument, "View/Zoom In", false},
        {kDocument, "View/Zoom Out", false},
        {kDocument, "Edit/Find", true},
        {kImage, "Edit/Find", false},
        {kVideo, "View/Zoom In", true},
        {kImage, "View/Enter Play Mode", true},
        {kAudio, "View/Enter Play Mode", false},
        {kVideo, "View/Enter Play Mode", true},
        {kVideoUnavailable, "View/Enter Play Mode", false},
        {kVideoUnavailable, "View/Zoom In", true},
        // The transcript pane: audio, video, or a video in the gallery.
        {kImage, "View/Hide Transcript", false},
        {kGalleryVideo, "View/Hide Transcript", true},
        {kGalleryImage, "View/Hide Transcript", false},
        {kGridVideo, "View/Hide Transcript", false},
        {kBrowser, "View/Hide Transcript", false},
        {kAudio, "View/Hide Transcript", true},
        // A Moment Watch destination has no folder to act on.
        {kWatch, "File/Add to Favorites", false},
        {kWatch, "File/Folder Intelligence", false},
        {kWatch, "File/Folder Intelligence/Transcribe This Folder", false},
        {kWatch, "File/Choose Reference Image…", false},
        {kWatch, "File/Move…", false},
        {kWatch, "Navigate/Go Up", false},
        {kWatch, "Navigate/Enclosing Folders", false},
        {kWatch, "Navigate/Refresh Folder", false},
        {kWatch, "Edit/Find", true},
        // Enclosing Folders needs a parent.
        {kRoot, "Navigate/Enclosing Folders", false},
        {kTwoDeep, "Navigate/Enclosing Folders", true},
        // Folder intelligence: Visual Search needs the image service.
        {kBrowser, "File/Folder Intelligence/Transcribe This Folder", true},
        {kBrowser, "File/Folder Intelligence/Enable Visual Search for This Folder", false},
        {kFavorite, "File/Folder Intelligence/Turn Off Visual Search for This Folder", true},
        // Focused values.
        {kDocumentFindFocused, "Edit/Find", true},
        {kDocumentFindFocused, "Edit/Next Match", true},
        {kDocumentFindFocused, "Edit/Previous Match", true},
        {kDocumentFindClosed, "Edit/Find", false},
        {kTranscriptTagging, "File/Tags…", true},
        {kBrowser, "Help/Check for Updates…", false},
        {kBrowser, "Help/Report a Problem…", true},
    };
    for (const auto& c : cases) {
        const auto found = item(c.fixture, c.path);
        // Fatal, because the next lines read through the result. It also ends the test at the
        // first path that is not found, so the rows after a misspelled title are not run.
        ASSERT_TRUE(found) << c.path << " in " << c.fixture;
        EXPECT_EQ(found->enabled, c.enabled) << c.path << " in " << c.fixture;
        // What a disabled item would run is never handed out.
        const auto f = fixture(c.fixture);
        // trigger must give an operation exactly when the row expects an enabled item and that
        // item has an operation. A disabled item that carries one must yield nothing, and so must
        // an enabled item without one.
        EXPECT_EQ(MenuModel::trigger(c.path, f.state, f.focus).has_value(), c.enabled && found->operation)
            << c.path;
    }
}

// One row of the title table. Items are named here by id, which stays the same while the title
// changes: file.toggleFavorite reads Add to Favorites in one fixture and Remove from Favorites in
// another.
struct TitleCase {
    const char* fixture;
    const char* id;
    const char* title;
};

// Searches depth first, testing an entry before its children, and returns the first match or null.
// The pointer points into the vector passed in, so it is valid only while that vector lives and is
// not changed.
const MenuItem* byId(const std::vector<MenuItem>& items, std::string_view id) {
    for (const auto& entry : items) {
        if (entry.id == id) return &entry;
        // Descends into submenus, which is how file.toggleFolderTranscription is reached inside
        // Folder Intelligence.
        if (const auto* found = byId(entry.items, id)) return found;
    }
    return nullptr;
}

TEST(MenuModelTest, TitlesFollowTheStateAndTheFocus) {
    const TitleCase cases[] = {
        {kBrowser, "file.toggleFavorite", "Add to Favorites"},
        {kFavorite, "file.toggleFavorite", "Remove from Favorites"},
        {kBrowser, "file.toggleFolderTranscription", "Transcribe This Folder"},
        {kFavorite, "file.toggleFolderTranscription", "Stop Transcribing This Folder"},
        {kFavorite, "file.toggleFolderVisualSearch", "Turn Off Visual Search for This Folder"},
        {kBrowser, "view.toggleLibrary", "Hide Library"},
        {kHidden, "view.toggleLibrary", "Show Library"},
        {kHidden, "view.toggleInspector", "Show Inspector"},
        {kHidden, "view.toggleTranscript", "Show Transcript"},
        {kVideoImmersive, "view.playMode", "Exit Play Mode"},
        // The video's play mode says nothing while the image viewer shows.
        {kImage, "view.playMode", "Enter Play Mode"},
        {kBrowser, "view.playMode", "Enter Play Mode"},
        // Undo: the merge review first, then a newer text edit, then the tags.
        {kMergeReview, "edit.undo", "Undo"},
        {kTagUndo, "edit.undo", "Undo Split Moment"},
        {kTagUndo, "edit.redo", "Redo Rename Tag"},
        {kTagUndoBusy, "edit.undo", "Undo"},
        {kNewerTextEdit, "edit.undo", "Undo"},
        {kOlderTextEdit, "edit.undo", "Undo Split Moment"},
        {kBrowser, "edit.undo", "Undo"},
        {kBrowser, "edit.redo", "Redo"},
        {kBrowser, "file.reveal", "Show in File Manager"},
    };
    for (const auto& c : cases) {
        const auto f = fixture(c.fixture);
        // The bar must stay in a local variable, because found points into it until the title has
        // been compared.
        const auto menus = MenuModel::menus(f.state, f.focus);
        const MenuItem* found = nullptr;
        // Each top-level menu is searched in turn, and the test on found keeps the first hit from
        // being overwritten by a null from a later menu.
        for (const auto& menu : menus)
            if (!found) found = byId(menu.items, c.id);
        ASSERT_TRUE(found) << c.id;
        EXPECT_EQ(found->title, c.title) << c.id << " in " << c.fixture;
    }
}

// One row of the operation table: triggering this path in this fixture must give an operation that
// prints as this JSON text.
struct OperationCase {
    const char* fixture;
    const char* path;
    const char* json;  // the operation as tovrin-dev prints it
};

TEST(MenuModelTest, TriggeringAnItemAsksForItsOperationWithItsArguments) {
    // The expected text must list its keys alphabetically, because QJsonObject keeps them sorted:
    // cullingSource and frames come before operation, rate and url after it. A path may also end
    // in a title that is a slash, so Enclosing Folders// names the root folder entry.
    const OperationCase cases[] = {
        {kBrowser, "File/Open…", R"({"operation":"showOpenPanel"})"},
        {kRecents, "File/Open Recent/Clips", R"({"operation":"openURL","source":"recentItem","url":"/media/Clips"})"},
        {kRecents, "File/Open Recent/Old", R"({"operation":"openURL","source":"recentItem","url":"/home/u/Old/"})"},
        {kRecents, "File/Open Recent/Clear Menu", R"({"operation":"clearRecentLocations"})"},
        {kBrowser, "File/Add to Favorites", R"({"operation":"addFavorite","url":"/media/Clips/Interviews"})"},
        {kFavorite, "File/Remove from Favorites", R"({"operation":"removeFavorite","url":"/m"})"},
        {kVideo, "File/Move to Trash", R"({"cullingSource":"videoViewer","operation":"moveToTrash"})"},
        {kDocument, "File/Move to Trash", R"({"cullingSource":"fileViewer","operation":"moveToTrash"})"},
        {kFilePreview, "File/Move to Trash", R"({"cullingSource":"fileViewer","operation":"moveToTrash"})"},
        {kBrowserSelection, "File/Move to Trash", R"({"cullingSource":"browser","operation":"moveToTrash"})"},
        {kBrowserSelection, "File/Show in File Manager",
         R"({"operation":"revealInFileManager","url":"/media/Clips/a.mov"})"},
        {kBrowserSelection, "File/Tags…", R"({"operation":"presentTagSheet"})"},
        {kTranscriptTagging, "File/Tags…", R"({"operation":"performTranscriptTagAction"})"},
        {kVideoSnapshotReady, "File/Save Snapshot As…", R"({"operation":"saveSnapshotAs"})"},
        {kTwoDeep, "Navigate/Enclosing Folders/media", R"({"operation":"openFolder","url":"/media"})"},
        {kTwoDeep, "Navigate/Enclosing Folders//", R"({"operation":"openFolder","url":"/"})"},
        {kAudio, "Playback/Slower", R"({"operation":"adjustPlaybackRate","rate":-0.25})"},
        {kAudio, "Playback/Faster", R"({"operation":"adjustPlaybackRate","rate":0.25})"},
        {kAudio, "Playback/Normal Speed", R"({"operation":"setPlaybackRate","rate":1})"},
        {kVideo, "Playback/Step Back Frame", R"({"frames":-1,"operation":"stepFrames"})"},
        {kImage, "View/Enter Play Mode", R"({"operation":"toggleImageImmersive"})"},
        {kVideoImmersive, "View/Exit Play Mode", R"({"operation":"toggleVideoImmersive"})"},
        {kBrowser, "Edit/Find", R"({"operation":"focusBrowserSearch"})"},
        {kDocument, "Edit/Find", R"({"operation":"presentDocumentFind"})"},
        {kDocumentFindFocused, "Edit/Find", R"({"operation":"openDocumentFind"})"},
        {kMergeReview, "Edit/Undo", R"({"operation":"undoMergeReview"})"},
        {kTagUndo, "Edit/Undo Split Moment", R"({"operation":"undoTags"})"},
        {kNewerTextEdit, "Edit/Undo", R"({"operation":"undoTextField"})"},
        {kBrowser, "Edit/Undo", R"({"operation":"undoTextField"})"},
        {kWatch, "Moment Watch/New Moment Watch…", R"({"operation":"newMomentWatch"})"},
        {kBrowser, "Help/Tovrin Help", R"({"operation":"openHelpOnGettingStarted"})"},
        {kBrowser, "Help/Report a Problem…", R"({"operation":"reportProblem"})"},
        {kBrowser, "File/Quit Tovrin", R"({"operation":"quit"})"},
    };
    for (const auto& c : cases) {
        const auto f = fixture(c.fixture);
        const auto operation = MenuModel::trigger(c.path, f.state, f.focus);
        // Fatal, since the operation is dereferenced next; a path that is missing or disabled in
        // its fixture ends the test here.
        ASSERT_TRUE(operation) << c.path << " in " << c.fixture;
        // Comparing the compact text checks the operation and all its arguments at once, so an
        // extra or missing argument fails too. Numbers print in their shortest form, so a rate of
        // 1.0 reads 1.
        EXPECT_EQ(QJsonDocument(menuOperationJson(*operation)).toJson(QJsonDocument::Compact).toStdString(), c.json)
            << c.path;
    }
}

// The Edit menu's Undo and Redo between the tag history and a focused text
// field, over the stacks, the busy flag, what the field can do, which edit
// is newer on the one edit counter, and the entry's name.
TEST(MenuModelTest, UndoAndRedoGoToTheTagsUnlessTheFieldWasEditedLaterOrTheTagsCannotStep) {
    // The focused text field of a row. canStep is stored as canRedo or canUndo depending on the
    // row's direction, and stamp is compared with the tag stamp of 5 set in the loop.
    struct Field {
        bool canStep;
        std::uint64_t stamp;
    };
    // The type is unnamed because only this table uses it. The title column does double duty: it
    // is the expected title and also the last part of the path used for the lookup.
    const struct {
        const char* what;
        bool redo;
        bool canStep;  // the tag list is not empty
        bool busy;
        std::string name;
        std::optional<Field> field;
        const char* title;
        const char* operation;
    } cases[] = {
        {"nothing to undo", false, false, false, "", std::nullopt, "Undo", "undoTextField"},
        {"a tag entry", false, true, false, "Rename Tag", std::nullopt, "Undo Rename Tag", "undoTags"},
        {"a tag entry, busy", false, true, true, "Rename Tag", std::nullopt, "Undo", "undoTextField"},
        {"an entry without a name", false, true, false, "", std::nullopt, "Undo", "undoTags"},
        {"a field edited later", false, true, false, "Rename Tag", Field{true, 6}, "Undo", "undoTextField"},
        {"a field edited earlier", false, true, false, "Rename Tag", Field{true, 4}, "Undo Rename Tag", "undoTags"},
        {"a field edited later that cannot undo", false, true, false, "Rename Tag", Field{false, 6}, "Undo Rename Tag",
         "undoTags"},
        {"a field never edited", false, true, false, "Rename Tag", Field{true, 0}, "Undo Rename Tag", "undoTags"},
        {"a field with nothing in the tags", false, false, false, "", Field{true, 6}, "Undo", "undoTextField"},
        {"redo: a tag entry", true, true, false, "Trim Moment", std::nullopt, "Redo Trim Moment", "redoTags"},
        {"redo: an entry without a name", true, true, false, "", Field{true, 4}, "Redo", "redoTags"},
        {"redo: a field edited later", true, true, false, "Trim Moment", Field{true, 6}, "Redo", "redoTextField"},
        {"redo: busy", true, true, true, "Trim Moment", Field{true, 4}, "Redo", "redoTextField"},
    };
    for (const auto& c : cases) {
        // Several rows share the path Edit/Undo, so a failure message would not tell them apart
        // without the row's description.
        SCOPED_TRACE(c.what);
        MenuState state;
        // The tag edit is fixed at 5 in every row, so a field stamp of 6 is later, 4 is earlier,
        // and 0 stands for a field never edited. Changing this number would change what the stamps
        // in the table mean.
        state.lastTagEditStamp = 5;
        state.tagsBusy = c.busy;
        (c.redo ? state.tagsCanRedo : state.tagsCanUndo) = c.canStep;
        (c.redo ? state.tagRedoActionName : state.tagUndoActionName) = c.name;
        // Created anew for each row, so a text field set by one row cannot leak into a row that
        // has none.
        MenuFocus focus;
        if (c.field) {
            // The optional must hold a value before its members are assigned through the arrow
            // operator.
            focus.textField = MenuFocus::TextField{};
            (c.redo ? focus.textField->canRedo : focus.textField->canUndo) = c.field->canStep;
            focus.textField->lastEditStamp = c.field->stamp;
        }
        // Looking the item up by its expected title is the title check: for a field edited later
        // the path is Edit/Undo, and it is not found if the title still reads Undo Rename Tag.
        const std::string path = std::string("Edit/") + c.title;
        const auto found = MenuModel::find(MenuModel::menus(state, focus), path);
        ASSERT_TRUE(found) << path;
        // This holds even in the first row, with no tag entry and no focused field; the operation
        // there is undoTextField.
        EXPECT_TRUE(found->enabled) << "Undo and Redo are never disabled";
        const auto operation = MenuModel::trigger(path, state, focus);
        ASSERT_TRUE(operation);
        EXPECT_EQ(rawValue(operation->kind), c.operation);
    }
}

TEST(MenuModelTest, OpenRecentListsTheMenuCopyAndOffersClearMenuOnlyWhenNotEmpty) {
    const auto empty = item(kBrowser, "File/Open Recent");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->enabled);
    // An empty submenu has neither the separator nor Clear Menu, though the submenu item itself
    // stays enabled.
    EXPECT_TRUE(empty->items.empty());
    const auto listed = item(kRecents, "File/Open Recent");
    ASSERT_TRUE(listed);
    // Two locations, a separator and Clear Menu make four. The size check is fatal because the
    // indexing below would otherwise read past the end.
    ASSERT_EQ(listed->items.size(), 4U);
    EXPECT_EQ(listed->items[0].title, "Clips");
    EXPECT_EQ(listed->items[1].title, "Old");
    EXPECT_EQ(listed->items[2].kind, MenuItem::Kind::separator);
    EXPECT_EQ(listed->items[3].title, MenuModel::kClearMenuTitle);
}

TEST(MenuModelTest, EnclosingFoldersListsTheParentsNearestFirstWithItsIdentifier) {
    const auto menu = item(kTwoDeep, "Navigate/Enclosing Folders");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->interactionID, "location.enclosing-folders");
    // The current folder, Clips, is in the fixture's chain but must not be listed, which leaves
    // two of the three entries.
    ASSERT_EQ(menu->items.size(), 2U);
    EXPECT_EQ(menu->items[0].title, "media");
    EXPECT_EQ(menu->items[1].title, "/");
    EXPECT_TRUE(item(kRoot, "Navigate/Enclosing Folders")->items.empty());
}

TEST(MenuModelTest, ShortcutsComeFromTheOneTableAndTheLinuxConventions) {
    const auto f = fixture(kBrowser);
    const auto menus = MenuModel::menus(f.state, f.focus);
    // The lookup result is dereferenced directly, so a path passed to row or key must exist in the
    // kBrowser bar, with the titles of that state, such as Hide Library and not Show Library.
    const auto row = [&](const char* path) { return MenuModel::find(menus, path)->shortcutRow; };
    const auto key = [&](const char* path) { return MenuModel::find(menus, path)->key; };
    // Addresses are compared, not contents, so an item must point at the policy table's own row;
    // an equal copy would fail.
    EXPECT_EQ(row("File/Open…"), &CommandShortcutPolicy::open);
    EXPECT_EQ(row("File/Rename…"), &CommandShortcutPolicy::rename);
    EXPECT_EQ(row("File/Move to Trash"), &CommandShortcutPolicy::moveToTrash);
    EXPECT_EQ(row("File/Add to Favorites"), &CommandShortcutPolicy::toggleFavorite);
    EXPECT_EQ(row("Navigate/Back"), &CommandShortcutPolicy::back);
    EXPECT_EQ(row("View/Hide Library"), &CommandShortcutPolicy::showHideLibrary);
    EXPECT_EQ(row("Help/Tovrin Help"), &CommandShortcutPolicy::help);
    // An item without a row in the table has a null pointer, and the collection below skips those.
    EXPECT_EQ(row("Navigate/Open Selected Item"), nullptr);
    // These items are checked through their key field against constants of the model, not through
    // a row of the policy table.
    EXPECT_EQ(key("File/Quit Tovrin"), MenuModel::kQuitKey);
    EXPECT_EQ(key("File/Close Window"), MenuModel::kCloseWindowKey);
    EXPECT_EQ(key("File/Settings…"), MenuModel::kSettingsKey);
    EXPECT_EQ(key("View/Full Screen"), MenuModel::kFullScreenKey);
    EXPECT_EQ(key("Edit/Undo"), MenuModel::kUndoKey);
    EXPECT_EQ(key("Edit/Redo"), MenuModel::kRedoKey);
    // No row is used twice across the bar.
    std::vector<const CommandShortcutPolicy::Shortcut*> rows;
    // A std::function with a declared type is needed because the lambda calls itself by name to
    // reach submenus, which a variable declared auto could not do in its own initializer.
    const std::function<void(const std::vector<MenuItem>&)> collect = [&](const std::vector<MenuItem>& items) {
        for (const auto& entry : items) {
            if (entry.shortcutRow) rows.push_back(entry.shortcutRow);
            collect(entry.items);
        }
    };
    for (const auto& menu : menus) collect(menu.items);
    // Compares every pair once by starting the inner index after the outer one. The rows collected
    // are not null, so the action can be read for the message.
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = i + 1; j < rows.size(); ++j) EXPECT_NE(rows[i], rows[j]) << rows[i]->action;
}

TEST(MenuModelTest, TheBarHasItsMenusInOrderAndUnknownPathsFindNothing) {
    const auto f = fixture(kBrowser);
    const auto menus = MenuModel::menus(f.state, f.focus);
    std::vector<std::string> titles;
    for (const auto& menu : menus) titles.push_back(menu.title);
    EXPECT_EQ(titles,
              (std::vector<std::string>{"File", "Edit", "View", "Moment Watch", "Navigate", "Playback", "Help"}));
    // A menu's own title is not an item path, with or without a trailing slash. File/Open
    // Recent/Clips exists only when the state has recent locations, and kBrowser has none.
    for (const char* path : {"File", "File/", "File/Nothing", "Nope/Open…", "File/Open Recent/Clips", ""})
        EXPECT_FALSE(MenuModel::find(menus, path)) << path;
    // An unknown path is answered with an empty result, the same answer a disabled item gives.
    EXPECT_FALSE(MenuModel::trigger("File/Nothing", f.state, f.focus));
}

TEST(MenuModelTest, AFixtureWithAnUnknownFieldOrAWrongTypeIsRefusedByName) {
    // Each pair holds a snapshot and a part of the error it must produce. The text {"state":
    // {"viewerMode": 3}} has the wrong type and "theatre" an unknown value, and both must name
    // state.viewerMode. Counts must be whole numbers and stamps must not be negative, so 1.5 and
    // -1 are refused.
    const std::pair<const char*, const char*> cases[] = {
        {"[]", "not a JSON object"},
        {"{", "not a JSON object"},
        {R"({"state": {"viewerMode": "theatre"}})", "state.viewerMode"},
        {R"({"state": {"viewerMode": 3}})", "state.viewerMode"},
        {R"({"state": {"isFullscreen": true}})", "state.isFullscreen is not a known field"},
        {R"({"focus": {"textField": {"canUndo": "yes"}}})", "focus.textField.canUndo"},
        {R"({"focus": {"documentFind": {"canOpen": true, "x": 1}}})", "focus.documentFind.x"},
        {R"({"state": {"selectedItemCount": 1.5}})", "state.selectedItemCount"},
        {R"({"state": {"lastTagEditStamp": -1}})", "state.lastTagEditStamp"},
        {R"({"state": {"recentLocations": [1]}})", "state.recentLocations"},
        {R"({"state": {"enclosingFolderChain": [{"url": "/"}]}})", "state.enclosingFolderChain"},
        {R"({"extra": {}})", "extra is not a known field"},
    };
    for (const auto& [json, message] : cases) {
        std::string error;
        EXPECT_FALSE(MenuFixture::fromJson(QByteArray(json), &error)) << json;
        // Only a substring is required, so the wording around the field name can change while the
        // full dotted path, such as focus.textField.canUndo, must stay in the message.
        EXPECT_NE(error.find(message), std::string::npos) << json << ": " << error;
    }
}

}  // namespace
}  // namespace tovrin
