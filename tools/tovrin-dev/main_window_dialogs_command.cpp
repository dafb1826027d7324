// The library window's sheets and alerts in the ui shot gallery, each drawn
// from a fixture of pending members as `ui dialogs --state` takes them.
#include "command_registry.h"

#include "tests/support/app_state_services.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/dialog_fixture.h"
#include "Tovrin/mainwindow/mainwindow.h"
#include "Tovrin/uikit/view_gallery.h"

using namespace tovrin;

namespace {

// The dialog the presenter shows for the fixture, alone and unparented.
std::unique_ptr<QWidget> dialogFor(ViewFixture& fixture, const char* members) {
    // Each call starts from a fresh state, so the members of one dialog cannot carry over into
    // another.
    AppStateAreas& state = *fixture.make<test::TemporaryAppState>().state;
    // The members are applied before the presenter is made, and its current request is read
    // straight afterwards without running the event loop.
    applyDialogFixture(state, Json::parse(members));
    // The presenter is made through the fixture because the returned dialog is built on it and
    // outlives this function. The C locale keeps the shots independent of the machine's language
    // settings.
    auto& presenter = fixture.make<DialogPresenter>(state, QLocale::c());
    // The members have to lead to a dialog: there is no fallback for an empty result.
    const DialogRequest request = presenter.current().value();
    // The two trash kinds share one sheet. A kind not named here is drawn as a DialogAlert, so a
    // new kind with a sheet of its own needs a case as well.
    switch (request.kind) {
    case DialogKind::mediaRename: return std::make_unique<MediaRenameSheet>(presenter, request, nullptr);
    case DialogKind::trashConfirmation:
    case DialogKind::folderTrashHandoff: return std::make_unique<TrashSheet>(presenter, request, nullptr);
    default: return std::make_unique<DialogAlert>(presenter, request, nullptr);
    }
}

const ViewGalleryEntry kTrashOne("dialog.trash.one", "Move to Trash for one file", QSize(480, 220),
                                 [](ViewFixture& f) {
                                     // The path is plain fixture data; no file is created for it
                                     // here.
                                     return dialogFor(f, R"({"pendingTrashRequest": {"displayName": "Harbour walk.mp4",
                                         "url": "/Media/Harbour walk.mp4", "mediaKind": "video", "fileSize": 48213000}})");
                                 });
const ViewGalleryEntry kTrashBatch(
    "dialog.trash.batch", "Move to Trash for four items, one of unknown size", QSize(480, 300), [](ViewFixture& f) {
        // "Room tone.wav" has no fileSize, which makes it the item of unknown size. The other
        // three add up to 812000 + 640500 + 1048576000 = 1050028500 bytes. The long third name
        // also shows how the sheet deals with text wider than its neighbours.
        return dialogFor(f, R"({"pendingBatchTrashRequest": {"items": [
            {"displayName": "Cover.png", "url": "/Media/Cover.png", "mediaKind": "image", "fileSize": 812000},
            {"displayName": "Back cover.png", "url": "/Media/Back cover.png", "mediaKind": "image", "fileSize": 640500},
            {"displayName": "A very long interview recording from the harbour at dawn, uncut.mov",
             "url": "/Media/long.mov", "mediaKind": "video", "fileSize": 1048576000},
            {"displayName": "Room tone.wav", "url": "/Media/Room tone.wav", "mediaKind": "audio"}]}})");
    });
const ViewGalleryEntry kTrashHandoff(
    "dialog.trash.handoff", "A Move to Trash with folders: handed to the file manager", QSize(480, 260),
    [](ViewFixture& f) {
        // Folders and files are separate lists, and the folder carries neither a media kind nor a
        // size.
        return dialogFor(f, R"({"pendingFolderTrashHandoff": {
            "folders": [{"displayName": "Outtakes", "url": "/Media/Outtakes"}],
            "files": [{"displayName": "Opening.mov", "url": "/Media/Opening.mov", "mediaKind": "video", "fileSize": 2048000},
                      {"displayName": "Notes.md", "url": "/Media/Notes.md", "mediaKind": "document", "fileSize": 1200}]}})");
    });
const ViewGalleryEntry kRename("dialog.rename", "The rename sheet for a video", QSize(420, 200), [](ViewFixture& f) {
    // The draft equals the present file name, so the sheet appears as it would before any typing.
    return dialogFor(f, R"({"isMediaRenamePresented": true, "renamingMediaItem": "/Media/clip.mov",
                            "mediaRenameDraft": "clip.mov"})");
});
const ViewGalleryEntry kMoveCollision("dialog.move-collision", "A move that stopped on a taken name", QSize(460, 200),
                                      [](ViewFixture& f) {
                                          // In a raw string the backslashes reach the JSON parser,
                                          // which turns them into plain quotes: the suggested name
                                          // reads clip "2".mov, with quotes inside the name.
                                          return dialogFor(f, R"({"pendingMediaMoveCollision": {"item": "/Media/clip.mov",
                                              "destinationDirectory": "/Archive", "suggestedName": "clip \"2\".mov"}})");
                                      });
const ViewGalleryEntry kTagRemoval("dialog.tag-removal", "Removing the tags and Moments of one file", QSize(460, 200),
                                   [](ViewFixture& f) {
                                       // The counts mix one and more than one, so singular and
                                       // plural wording can meet in the same alert.
                                       return dialogFor(f, R"({"pendingTagAndMomentRemoval": {"totalTaggedFileCount": 1,
                                           "distinctTagCount": 3, "momentCount": 1}})");
                                   });

}  // namespace
