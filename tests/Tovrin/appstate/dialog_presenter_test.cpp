// The library window's dialogs without a window: which one the pending
// members ask for, its texts and buttons (one table of fixtures), what a
// dismissal and each button do to the members, and the tool's form.
#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/dialog_fixture.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"

#include "tests/Tovrin/appstate/dialog_binding_cases.h"
#include "tests/support/app_state_services.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

// One row of the text table, read by PendingMembersGiveTheirDialogWithItsTexts. A null title or
// message means the exact wording is not compared for that row; the title must still be non-empty,
// while a null message leaves the body unchecked altogether.
struct TextCase {
    const char* name;
    const char* fixture;
    DialogKind kind;
    const char* title;
    const char* message;  // the message, or for a sheet its subtitle
    std::vector<std::string> buttons;
    // Zero-based index into buttons, so 1 in {"Cancel", "Move to Trash"} is "Move to Trash". Empty
    // means that no button is the default, which the table expects for the tag removal and the two
    // Moment Watch deletions.
    std::optional<std::size_t> defaultButton;
    DialogBinding binding;
};

// The table is a function-local static, built on the first call and alive until the program ends,
// so the returned reference stays valid for the loop that walks it.
const std::vector<TextCase>& textCases() {
    using K = DialogKind;
    using B = DialogBinding;
    // Rows that set two members pin which dialog wins: a batch over a single trash request, a
    // folder hand-off over a batch, the rename sheet over a move failure. Sizes are summed before
    // they are worded: 1000 + 2000 + 500 bytes read "3.5 kB", but one item without a size turns
    // the whole sum into "Size unknown". A hand-off without files has no files button, which moves
    // its default from index 2 to index 1.
    static const std::vector<TextCase> cases = {
        {"tag removal, one file, plural tags, one Moment",
         R"({"pendingTagAndMomentRemoval": {"totalTaggedFileCount": 1, "distinctTagCount": 3, "momentCount": 1}})",
         K::tagAndMomentRemoval, "Remove tags and Moments from 1 file?",
         "This removes 3 tags and 1 Moment from 1 file. Original media files won\u2019t be changed. Undo lasts for this "
         "session.",
         {"Cancel", "Remove"}, std::nullopt, B::clearing},
        {"tag removal, plural files, one tag, no Moment",
         R"({"pendingTagAndMomentRemoval": {"totalTaggedFileCount": 4, "distinctTagCount": 1, "momentCount": 0}})",
         K::tagAndMomentRemoval, "Remove tags and Moments from 4 files?",
         "This removes 1 tag and 0 Moments from 4 files. Original media files won\u2019t be changed. Undo lasts for "
         "this session.",
         {"Cancel", "Remove"}, std::nullopt, B::clearing},
        {"one file to the Trash",
         R"({"pendingTrashRequest": {"displayName": "a \"b\" 100%.mov", "mediaKind": "video", "fileSize": 1500000}})",
         K::trashConfirmation, "Move \u201ca \"b\" 100%.mov\u201d to Trash?", "1 Video \u00b7 1.5 MB",
         {"Cancel", "Move to Trash"}, 1, B::watching},
        {"a batch of images and a video",
         R"({"pendingBatchTrashRequest": {"items": [
             {"displayName": "a.png", "mediaKind": "image", "fileSize": 1000},
             {"displayName": "b.mov", "mediaKind": "video", "fileSize": 2000},
             {"displayName": "c.png", "mediaKind": "image", "fileSize": 500}]}})",
         K::trashConfirmation, "Move 3 Items to Trash?", "2 Images, 1 Video \u00b7 3.5 kB",
         {"Cancel", "Move to Trash"}, 1, B::watching},
        {"a batch with one size unknown",
         R"({"pendingBatchTrashRequest": {"items": [
             {"displayName": "a.wav", "mediaKind": "audio", "fileSize": 1000},
             {"displayName": "b.wav", "mediaKind": "audio"}]}})",
         K::trashConfirmation, "Move 2 Items to Trash?", "2 Audio Files \u00b7 Size unknown",
         {"Cancel", "Move to Trash"}, 1, B::watching},
        {"a batch holds the single request back",
         R"({"pendingTrashRequest": {"displayName": "lone.mov"},
             "pendingBatchTrashRequest": {"items": [{"displayName": "x.txt", "mediaKind": "document", "fileSize": 1}]}})",
         K::trashConfirmation, "Move \u201cx.txt\u201d to Trash?", "1 Document \u00b7 1 byte",
         {"Cancel", "Move to Trash"}, 1, B::watching},
        {"a hand-off of folders only",
         R"({"pendingFolderTrashHandoff": {"folders": [{"displayName": "Clips"}], "files": []}})",
         K::folderTrashHandoff, "Folders stay managed in the file manager",
         "Tovrin moves files to Trash, never folders. Show the folders in the file manager to delete them there.",
         {"Cancel", "Show in File Manager"}, 1, B::watching},
        {"a hand-off of a folder and two files, over a batch",
         R"({"pendingFolderTrashHandoff": {"folders": [{"displayName": "Clips"}],
             "files": [{"displayName": "a.mov"}, {"displayName": "b.mov"}]},
             "pendingBatchTrashRequest": {"items": [{"displayName": "z.mov"}]}})",
         K::folderTrashHandoff, "Folders stay managed in the file manager",
         "Tovrin moves files to Trash, never folders. Show the folders in the file manager to delete them there.",
         {"Cancel", "Move 2 Files to Trash", "Show Folders in File Manager"}, 2, B::watching},
        {"a move collision with quotes and a question mark",
         R"({"pendingMediaMoveCollision": {"item": "/m/clip.mov", "destinationDirectory": "/d",
             "suggestedName": "clip \"2\"?.mov"}})",
         K::moveCollision, "That name already exists in the destination",
         "A file or transcript with this name already exists. Move this media-and-transcript pair as \u201cclip "
         "\"2\"?.mov\u201d?",
         {"Cancel", "Choose Another Folder", "Use Suggested Name"}, 1, B::watching},
        {"a rename collision",
         R"({"pendingMediaRenameCollision": {"item": "/m/a.mov", "attemptedDraft": "clip",
             "attemptedName": "clip.mov", "suggestedName": "clip 2.mov"}})",
         K::renameCollision, "That name is already in use",
         "\u201cclip.mov\u201d already exists. Use \u201cclip 2.mov\u201d to keep both the existing file and this "
         "media-and-transcript pair.",
         {"Cancel", "Edit Name", "Use Suggested Name"}, 1, B::watching},
        {"one-time transcription replacing a transcript",
         R"({"pendingExplicitTranscription": {"eligibleURLs": ["/m/a.mov"], "existingTranscriptURLs": ["/m/b.mov"]}})",
         K::explicitTranscription, nullptr, nullptr, {"Cancel", "Replace and Transcribe"}, 1, B::watching},
        {"one-time transcription of new files",
         R"({"pendingExplicitTranscription": {"eligibleURLs": ["/m/a.mov"]}})", K::explicitTranscription, nullptr,
         nullptr, {"Cancel", "Transcribe Once"}, 1, B::watching},
        {"continuous transcription", R"({"pendingTranscriptionEnableDirectory": "/m/Interviews"})",
         K::continuousTranscription, "Turn on continuous transcription?", nullptr,
         {"Cancel", "Turn On Transcription"}, 1, B::watching},
        {"Visual Search for a folder", R"({"pendingVisualSearchEnableDirectory": "/m/Pictures"})", K::visualSearch,
         nullptr, nullptr, {"Cancel", "Turn On Visual Search"}, 1, B::watching},
        {"Visual Search with a find-similar request",
         R"({"pendingVisualSearchEnableDirectory": "/m/Pictures",
             "pendingVisualSearchRequest": {"sourceURL": "/m/Pictures/a.png"}})",
         K::visualSearch, nullptr, nullptr, {"Cancel", "Turn On and Find Similar"}, 1, B::watching},
        {"a Moment Watch delete", R"({"pendingMomentWatchDeletionID": "8F8E2A4C-1B1B-4A0A-9C9C-0D0D0D0D0D0D"})",
         K::momentWatchDeletion, "Delete this Moment Watch?",
         "This deletes only the Moment Watch definition. Media, transcript sidecars, and indexed transcripts will "
         "not be deleted.",
         {"Cancel", "Delete Watch"}, std::nullopt, B::watching},
        {"an unsupported Moment Watch delete", R"({"pendingUnsupportedMomentWatchDeletionID": "legacy-7"})",
         K::unsupportedMomentWatchDeletion, "Delete this unsupported Moment Watch?", nullptr,
         {"Cancel", "Delete Watch"}, std::nullopt, B::watching},
        {"a backup message", R"({"momentWatchBackupMessage": "Saved 3 Moment Watches."})", K::momentWatchBackup,
         "Moment Watches Backup", "Saved 3 Moment Watches.", {"OK"}, 0, B::clearing},
        {"a rename failure", R"({"renameErrorMessage": "<b>gone</b>"})", K::renameFailure,
         "Couldn\u2019t rename this item", "<b>gone</b>", {"OK"}, 0, B::clearing},
        {"a move failure", R"({"moveErrorMessage": "The destination is the current folder."})", K::moveFailure,
         "Couldn\u2019t organize these items", "The destination is the current folder.", {"OK"}, 0, B::clearing},
        {"a file manager failure", R"({"finderActionErrorMessage": "No file manager answered."})", K::fileManagerFailure,
         "The file manager couldn\u2019t complete the action", "No file manager answered.", {"OK"}, 0, B::clearing},
        {"an undo the tags refused",
         R"({"tagHistoryFailure": {"message": "Tags changed since this action.\n\nCode: TVR-APP-0001"}})",
         K::tagHistoryFailure, "Couldn\u2019t undo this tag change",
         "Tags changed since this action.\n\nCode: TVR-APP-0001", {"OK"}, 0, B::clearing},
        {"a redo the tags refused", R"({"tagHistoryFailure": {"redo": true, "message": "m"}})",
         K::tagHistoryFailure, "Couldn\u2019t redo this tag change", "m", {"OK"}, 0, B::clearing},
        {"a Moment Watch rename",
         R"({"isMomentWatchRenamePresented": true, "momentWatchRenameDraft": "Harbour"})", K::momentWatchRename,
         "Rename this Moment Watch", "", {"Cancel", "Rename"}, 1, B::clearing},
        {"the rename sheet", R"({"isMediaRenamePresented": true, "mediaRenameDraft": "clip.mov"})", K::mediaRename,
         "Rename File", "", {"Cancel", "Rename"}, 1, B::clearing},
        {"the rename sheet before a later alert",
         R"({"isMediaRenamePresented": true, "moveErrorMessage": "later"})", K::mediaRename, "Rename File", "",
         {"Cancel", "Rename"}, 1, B::clearing},
    };
    return cases;
}

// Gives each test a fresh app state and one presenter on it. Tests change members through load or
// the state's setters and then ask the same presenter again, so they rely on current() reading the
// members at the time of the call rather than at construction.
class DialogPresenterTest : public ::testing::Test {
protected:
    AppStateAreas& state() { return *m_app.state; }
    DialogPresenter& presenter() { return m_presenter; }
    // Applies a fixture on top of what the state already holds. Members that the fixture does not
    // name keep their values, and several tests depend on this when they load twice or set a
    // member first and load afterwards.
    void load(const char* fixture) { applyDialogFixture(state(), Json::parse(fixture)); }
    // Uses EXPECT because the ASSERT macros return without a value and so need a void function.
    // With nothing pending the test is marked failed and goes on with a default request, instead
    // of reading an empty optional.
    DialogRequest shown() {
        const auto request = m_presenter.current();
        EXPECT_TRUE(request.has_value());
        return request.value_or(DialogRequest{});
    }
    // Runs the pressed action to its end.
    void press(DialogKind kind, const std::string& title) {
        // The presenter answers with an empty optional when it does not accept the button, and
        // otherwise with a future for the running action. Tests that expect a refusal therefore
        // call the presenter directly and not this helper.
        const auto task = m_presenter.press(kind, title);
        // A failed ASSERT leaves only this helper, not the test that called it. The test is marked
        // as failed, but its next lines still run against the state as it stands.
        ASSERT_TRUE(task.has_value()) << title;
        QFuture<void> future = *task;
        // Work queued on the event loop advances only while events are processed, and no loop runs
        // by itself in a test. The limit of 500 turns makes an action that does not finish fail at
        // the check below instead of hanging the run.
        for (int turn = 0; turn < 500 && !future.isFinished(); ++turn) QCoreApplication::processEvents();
        ASSERT_TRUE(future.isFinished()) << title;
    }

    // Must stay declared before m_presenter: members are initialised in declaration order, and the
    // presenter's initialiser calls state(), which dereferences m_app.state. The reverse order
    // would read an object that is not yet constructed.
    test::TemporaryAppState m_app;
    // The C locale fixes the decimal point and the size wording, so expectations such as "1.5 MB"
    // do not depend on the settings of the machine that runs the tests.
    DialogPresenter m_presenter{state(), QLocale::c()};
};

TEST_F(DialogPresenterTest, PendingMembersGiveTheirDialogWithItsTexts) {
    for (const TextCase& c : textCases()) {
        SCOPED_TRACE(c.name);
        // Each row gets its own state instead of the fixture's. Because a fixture adds to what is
        // there, a member left over from an earlier row could otherwise outrank the one under
        // test.
        test::TemporaryAppState app;
        applyDialogFixture(*app.state, Json::parse(c.fixture));
        const auto request = DialogPresenter(*app.state, QLocale::c()).current();
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->kind, c.kind);
        EXPECT_EQ(request->binding, c.binding);
        // The null check has to come first, since comparing a std::string with a null character
        // pointer is undefined. The emptiness check after it covers the rows that give no title.
        if (c.title) { EXPECT_EQ(request->title, c.title); }
        EXPECT_FALSE(request->title.empty());
        // A sheet carries its body in subtitle, the other styles in message. Both branches name
        // members of the same type, so the reference binds to the request itself and stays valid
        // as long as the request does.
        const std::string& body = request->style == DialogStyle::sheet ? request->subtitle : request->message;
        if (c.message) { EXPECT_EQ(body, c.message); }
        // Comparing the complete list of titles checks the order and the number of buttons too.
        // That matters because defaultButton is an index: an inserted or moved button would
        // silently make it point at another action.
        std::vector<std::string> titles;
        for (const DialogButton& button : request->buttons) titles.push_back(button.title);
        EXPECT_EQ(titles, c.buttons);
        EXPECT_EQ(request->defaultButton, c.defaultButton);
    }
}

// Checks the text functions with nothing to describe. They can be called without a pending
// request, and each has a defined answer: a general title, an empty message, or the label for
// transcribing new files.
TEST_F(DialogPresenterTest, NothingPendingShowsNothingAndNilMembersGiveEmptyTexts) {
    EXPECT_FALSE(presenter().current().has_value());
    EXPECT_EQ(DialogPresenter::tagRemovalTitle(std::nullopt), "Remove File Tags and Moments?");
    EXPECT_EQ(DialogPresenter::tagRemovalMessage(std::nullopt), "");
    EXPECT_EQ(DialogPresenter::moveCollisionMessage(std::nullopt), "");
    EXPECT_EQ(DialogPresenter::renameCollisionMessage(std::nullopt), "");
    EXPECT_EQ(DialogPresenter::explicitTranscriptionButtonTitle(std::nullopt), "Transcribe Once");
}

// Checks the rows of the trash list and then, with plain numbers, the height and size functions
// behind it.
TEST_F(DialogPresenterTest, TrashRowsAndListHeight) {
    load(R"({"pendingFolderTrashHandoff": {"folders": [{"displayName": "Clips", "url": "/m/Clips"}],
             "files": [{"displayName": "a.mov", "url": "/m/a.mov", "mediaKind": "video"},
                       {"displayName": "b.txt", "url": "/m/b.txt", "mediaKind": "document", "fileSize": 2000000}]}})");
    const DialogRequest request = shown();
    ASSERT_EQ(request.rows.size(), 3u);
    // Folders come before files, in the order of the fixture. A folder's last field is the word
    // "Folder" where a file has its size, and the row identifier is built from the display name,
    // not from the path.
    EXPECT_EQ(request.rows[0], (DialogListRow{"/m/Clips", "confirmation.trash.row.Clips", "Clips", "folder", "Folder"}));
    // This file has no fileSize in the fixture, so its row shows an en dash. A zero size is
    // something else and reads "0 bytes", as the size table below shows.
    EXPECT_EQ(request.rows[1], (DialogListRow{"/m/a.mov", "confirmation.trash.row.a.mov", "a.mov", "play.rectangle",
                                              "\u2013"}));
    EXPECT_EQ(request.rows[2].detail, "2 MB");
    EXPECT_EQ(request.rows[2].symbol, "doc.text");
    EXPECT_EQ(request.listIdentifier, "confirmation.trash.batch-list");
    // Three rows at 24 each plus 8 make 80.
    EXPECT_EQ(request.listHeight, 80);
    EXPECT_EQ(request.buttons[1].identifier, "confirmation.trash.folder-trash-files");
    EXPECT_EQ(request.buttons[2].identifier, "confirmation.trash.folder-show-in-finder");

    // The height is 8 plus 24 for each row, with a ceiling of 288. Eleven rows give 8 + 264 = 272
    // and still fit; twelve would need 296 and are held at 288, as is a list of a million rows.
    const std::vector<std::pair<std::size_t, int>> heights = {{0, 8}, {1, 32}, {11, 272}, {12, 288}, {20, 288},
                                                              {1'000'000, 288}};
    for (const auto& [count, height] : heights) EXPECT_EQ(DialogPresenter::trashListHeight(count), height) << count;
    // Units step at 1000, not 1024: 999 is still in bytes and 1000 is "1 kB". A fraction shows as
    // one digit and disappears when that digit is zero, so 1500 reads "1.5 kB" while
    // 1'048'576'000, about 1.05 GB, reads "1 GB".
    const std::vector<std::pair<std::int64_t, std::string>> sizes = {
        {0, "0 bytes"}, {1, "1 byte"}, {999, "999 bytes"}, {1000, "1 kB"}, {1500, "1.5 kB"}, {2'000'000, "2 MB"},
        {1'048'576'000, "1 GB"}};
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(DialogPresenter::fileSizeText(bytes, QLocale::c()), text);
    EXPECT_EQ(DialogPresenter::trashNote(1), "You can recover it from the Trash.");
    EXPECT_EQ(DialogPresenter::trashNote(2), "You can recover them from the Trash.");
    EXPECT_EQ(DialogPresenter::handoffFilesButtonTitle(1), "Move 1 File to Trash");
}

// Escape or a close: a watching dialog keeps its member, a clearing one loses it.
TEST_F(DialogPresenterTest, DismissalClearsOnlyClearingDialogs) {
    // The shared cases are extended with two tag sheets. The last field of a case says whether the
    // dialog is a watching one; both sheets added here are clearing, so a dismissal has to reset
    // their flag.
    std::vector<test::DialogBindingCase> cases = test::dialogBindingCases();
    cases.push_back({R"({"isManageTagsPresented": true})", DialogKind::manageTags, false});
    cases.push_back({R"({"isTagSheetPresented": true})", DialogKind::tagSheet, false});
    for (const test::DialogBindingCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        test::TemporaryAppState app;
        applyDialogFixture(*app.state, Json::parse(c.fixture));
        DialogPresenter presenter(*app.state);
        // value() throws when no dialog is pending, which the test framework reports as a failure
        // of this test, so a fixture that asks for nothing cannot pass unnoticed.
        ASSERT_EQ(presenter.current().value().kind, c.kind);
        presenter.dismiss(c.kind);
        // Two questions with one expected answer. isPending looks at this kind alone, while
        // current() also shows that dismissing a clearing dialog has not uncovered or started
        // another one.
        EXPECT_EQ(presenter.isPending(c.kind), c.watching);
        EXPECT_EQ(presenter.current().has_value(), c.watching);
    }
}

// A sheet may report its closing after a newer request has taken its place. The request's id tells
// the two apart; without it the late report of the first sheet would clear the second.
TEST_F(DialogPresenterTest, ABuilderSheetClosingLateLeavesTheRequestThatReplacedIt) {
    const MomentWatchBuilderPresentation first{Uuid::random(), MomentWatchBuilderMode::create(), std::nullopt};
    const MomentWatchBuilderPresentation second{Uuid::random(), MomentWatchBuilderMode::create(), "budget"};
    state().watches().setMomentWatchBuilderPresentation(first);
    EXPECT_EQ(shown().kind, DialogKind::momentWatchBuilder);
    EXPECT_EQ(shown().requestID, first.id);
    state().watches().setMomentWatchBuilderPresentation(second);
    EXPECT_EQ(shown().requestID, second.id);

    // The id given here no longer matches the pending presentation, so the call must leave the
    // member alone. The same call with the second id, two lines on, does clear it, which shows
    // that the id decides and not the kind.
    presenter().dismiss(DialogKind::momentWatchBuilder, first.id);  // the first sheet goes late
    EXPECT_EQ(state().watches().momentWatchBuilderPresentation(), second);
    presenter().dismiss(DialogKind::momentWatchBuilder, second.id);
    EXPECT_EQ(state().watches().momentWatchBuilderPresentation(), std::nullopt);
    // Without an id, the one shown.
    state().watches().setMomentWatchBuilderPresentation(first);
    presenter().dismiss(DialogKind::momentWatchBuilder);
    EXPECT_EQ(state().watches().momentWatchBuilderPresentation(), std::nullopt);
}

TEST_F(DialogPresenterTest, MomentWatchRenameDismissalKeepsTheDraftAndCancelClearsIt) {
    const Uuid watch = Uuid::random();
    // Set before the fixture is loaded, which does not name this member and so leaves it in place.
    // It gives the test an id whose survival or removal can be seen.
    state().watches().setRenamingMomentWatchID(watch);
    load(R"({"isMomentWatchRenamePresented": true, "momentWatchRenameDraft": "Harbour"})");
    // Dismissal resets only the presented flag; the draft and the watch's id outlive it. Code that
    // reacts to the sheet going away can thus still read both, whereas Cancel below drops them.
    presenter().dismiss(DialogKind::momentWatchRename);
    EXPECT_FALSE(state().watches().isMomentWatchRenamePresented());
    EXPECT_EQ(state().watches().momentWatchRenameDraft(), "Harbour");
    EXPECT_EQ(state().watches().renamingMomentWatchID(), watch);

    // The dismissal has taken the dialog down, so it must be presented again before a button can
    // be pressed. Draft and id are still set from before, which gives Cancel something to clear.
    state().watches().setMomentWatchRenamePresented(true);
    press(DialogKind::momentWatchRename, "Cancel");
    EXPECT_FALSE(state().watches().isMomentWatchRenamePresented());
    EXPECT_EQ(state().watches().momentWatchRenameDraft(), "");
    EXPECT_FALSE(state().watches().renamingMomentWatchID().has_value());
}

TEST_F(DialogPresenterTest, RenameIsOfferedOnlyForNamesTheRenameCanUse) {
    // Surrounding whitespace is ignored when a name is judged: " . " counts as "." and is refused,
    // "  clip.mov " is accepted. "." and ".." are refused, but "..." is an ordinary name. The
    // string with the NUL needs its explicit length, because a plain literal would end at the NUL
    // and become the usable name "a".
    const std::vector<std::pair<std::string, bool>> drafts = {
        {"", false},          {"   \t", false},      {"..", false},     {" . ", false},       {"a/b", false},
        {std::string("a\0b", 3), false},           {"Interview", true}, {"  clip.mov ", true}, {"...", true},
        {"\u00e9t\u00e9", true},
    };
    for (const auto& [draft, usable] : drafts) {
        EXPECT_EQ(DialogPresenter::canConfirmMediaRename(draft), usable) << draft;
        // Both members are set afresh for every draft, so what an accepted press did in the
        // previous turn cannot decide what the sheet offers in this one.
        state().fileActions().setMediaRenamePresented(true);
        state().fileActions().setMediaRenameDraft(draft);
        const DialogRequest request = shown();
        // The button's enabled state, the static check and the answer of press must agree. If
        // press ignored the disabled state, a caller that goes by titles could start a rename with
        // a name that the sheet refuses.
        EXPECT_EQ(request.buttons.at(1).enabled, usable) << draft;
        // A disabled Rename does nothing, and the sheet stays.
        EXPECT_EQ(presenter().press(DialogKind::mediaRename, "Rename").has_value(), usable) << draft;
        if (!usable) { EXPECT_TRUE(state().fileActions().isMediaRenamePresented()) << draft; }
    }
    // The same trimming holds for a Moment Watch name: a single space is no name, " x " is one.
    for (const auto& [draft, usable] : std::vector<std::pair<std::string, bool>>{{" ", false}, {" x ", true}})
        EXPECT_EQ(DialogPresenter::canConfirmMomentWatchRename(draft), usable) << draft;
}

TEST_F(DialogPresenterTest, HandingTheFilesOnTurnsTheHandoffIntoTheirConfirmation) {
    load(R"({"pendingFolderTrashHandoff": {"folders": [{"displayName": "Clips"}],
             "files": [{"displayName": "a.mov", "url": "/m/a.mov"}]}})");
    press(DialogKind::folderTrashHandoff, "Move 1 File to Trash");
    // The hand-off has to go when the batch is set. It outranks a batch, so if it stayed, the next
    // request would be the hand-off again and the confirmation for the files would not appear.
    EXPECT_FALSE(state().fileActions().pendingFolderTrashHandoff().has_value());
    ASSERT_TRUE(state().fileActions().pendingBatchTrashRequest().has_value());
    const DialogRequest request = shown();
    EXPECT_EQ(request.kind, DialogKind::trashConfirmation);
    // A batch of one item is titled with the item's name; the form with a count starts at two.
    EXPECT_EQ(request.title, "Move \u201ca.mov\u201d to Trash?");
    // The folders only: no files button to press.
    load(R"({"pendingFolderTrashHandoff": {"folders": [{"displayName": "Clips"}], "files": []}})");
    // The batch from the press above is still pending here, but the hand-off just loaded outranks
    // it, so the refusal concerns the hand-off's own buttons.
    EXPECT_FALSE(presenter().press(DialogKind::folderTrashHandoff, "Move 0 Files to Trash").has_value());
}

TEST_F(DialogPresenterTest, CancelInTheTrashSheetsClearsAllThreeInOrder) {
    for (const DialogKind kind : {DialogKind::trashConfirmation, DialogKind::folderTrashHandoff}) {
        load(R"({"pendingTrashRequest": {"displayName": "a.mov"},
                 "pendingBatchTrashRequest": {"items": [{"displayName": "b.mov"}]}})");
        // Loaded on top of the two requests above, so all three members are pending in this turn
        // and the hand-off is the dialog shown.
        if (kind == DialogKind::folderTrashHandoff)
            load(R"({"pendingFolderTrashHandoff": {"folders": [{"displayName": "F"}], "files": []}})");
        std::vector<PropertyId> changes;
        // Records the three members in the order in which they report a change; other properties
        // are filtered out. The lambda holds a reference to the local list, so the connection has
        // to be cut before the list goes out of scope at the end of the turn.
        const auto connection = QObject::connect(&state().fileActions(), &ObservableObject::changed, [&](PropertyId id) {
            if (id == FileActionsProperty::pendingTrashRequest || id == FileActionsProperty::pendingBatchTrashRequest ||
                id == FileActionsProperty::pendingFolderTrashHandoff)
                changes.push_back(id);
        });
        press(kind, "Cancel");
        QObject::disconnect(connection);
        // The comparison covers order and repetition: the single request first, then the batch,
        // then the hand-off, one report each. The hand-off is expected only in the turn in which
        // it was pending.
        std::vector<PropertyId> expected = {FileActionsProperty::pendingTrashRequest,
                                            FileActionsProperty::pendingBatchTrashRequest};
        if (kind == DialogKind::folderTrashHandoff)
            expected.push_back(FileActionsProperty::pendingFolderTrashHandoff);
        EXPECT_EQ(changes, expected);
        EXPECT_FALSE(presenter().current().has_value());
    }
}

TEST_F(DialogPresenterTest, ButtonsClearTheirMembers) {
    struct Case {
        const char* fixture;
        DialogKind kind;
        const char* button;
    };
    const std::vector<Case> cases = {
        {R"({"pendingTagAndMomentRemoval": {"totalTaggedFileCount": 1}})", DialogKind::tagAndMomentRemoval, "Cancel"},
        {R"({"pendingTranscriptionEnableDirectory": "/m"})", DialogKind::continuousTranscription, "Cancel"},
        {R"({"pendingVisualSearchEnableDirectory": "/m", "pendingVisualSearchRequest": {"sourceURL": "/m/a.png"}})",
         DialogKind::visualSearch, "Cancel"},
        {R"({"pendingExplicitTranscription": {"eligibleURLs": ["/m/a.mov"]}})", DialogKind::explicitTranscription,
         "Cancel"},
        {R"({"pendingMomentWatchDeletionID": "8F8E2A4C-1B1B-4A0A-9C9C-0D0D0D0D0D0D"})", DialogKind::momentWatchDeletion,
         "Cancel"},
        {R"({"pendingUnsupportedMomentWatchDeletionID": "x"})", DialogKind::unsupportedMomentWatchDeletion, "Cancel"},
        {R"({"pendingMediaMoveCollision": {"item": "/m/a.mov", "destinationDirectory": "/d", "suggestedName": "a 2.mov"}})",
         DialogKind::moveCollision, "Cancel"},
        {R"({"pendingMediaRenameCollision": {"item": "/m/a.mov", "attemptedDraft": "b", "attemptedName": "b.mov",
             "suggestedName": "b 2.mov"}})",
         DialogKind::renameCollision, "Cancel"},
        {R"({"momentWatchBackupMessage": "m"})", DialogKind::momentWatchBackup, "OK"},
        {R"({"renameErrorMessage": "m"})", DialogKind::renameFailure, "OK"},
        {R"({"moveErrorMessage": "m"})", DialogKind::moveFailure, "OK"},
        {R"({"finderActionErrorMessage": "m"})", DialogKind::fileManagerFailure, "OK"},
        {R"({"tagHistoryFailure": {"message": "m"}})", DialogKind::tagHistoryFailure, "OK"},
        {R"({"isMediaRenamePresented": true, "renamingMediaItem": "/m/a.mov", "mediaRenameDraft": "b"})",
         DialogKind::mediaRename, "Cancel"},
    };
    // Taken before any fixture is loaded. Comparing all dialog members with it finds leftovers
    // that no dialog would show, such as a rename draft, the item being renamed or the
    // find-similar request that belongs to a Visual Search prompt.
    const Json nothingPending = dialogMembers(state());
    // All cases run on the same state, so each starts from what the previous button left behind,
    // and the comparison at the end of a turn also guards the start of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        load(c.fixture);
        press(c.kind, c.button);
        EXPECT_FALSE(presenter().current().has_value());
        EXPECT_EQ(dialogMembers(state()), nothingPending);
    }
    // Another kind's button, or a title the dialog has not, does nothing.
    load(R"({"moveErrorMessage": "m"})");
    // Both dialogs have an "OK", yet the press is refused because the kind does not match the one
    // shown. A late click from a dialog that is gone thus cannot act on its successor.
    EXPECT_FALSE(presenter().press(DialogKind::renameFailure, "OK").has_value());
    EXPECT_FALSE(presenter().press(DialogKind::moveFailure, "Cancel").has_value());
    EXPECT_TRUE(state().fileActions().moveErrorMessage().has_value());
}

TEST_F(DialogPresenterTest, InvalidFixturesAreRefusedWhole) {
    // One reason for refusal each: not an object, an unknown member, a wrong type, a required name
    // left out, a negative size, an unknown media kind, a malformed id. The last pairs a valid
    // member with an invalid one, so a reader that applied members as it went could leave the
    // valid one set.
    const std::vector<const char*> fixtures = {
        R"([])",
        R"({"pendingTrash": {"displayName": "a"}})",
        R"({"moveErrorMessage": 3})",
        R"({"pendingTrashRequest": {"url": "/a"}})",
        R"({"pendingTrashRequest": {"displayName": "a", "fileSize": -1}})",
        R"({"pendingTrashRequest": {"displayName": "a", "mediaKind": "hologram"}})",
        R"({"pendingMomentWatchDeletionID": "not-a-uuid"})",
        R"({"renameErrorMessage": "set first", "isMediaRenamePresented": "yes"})",
    };
    for (const char* fixture : fixtures) {
        // Every text is well-formed JSON, so the exception comes from applying the fixture and not
        // from parsing it. The state is shared by all turns, and the check below would notice
        // anything that a refused fixture left in it.
        EXPECT_THROW(applyDialogFixture(state(), Json::parse(fixture)), std::invalid_argument) << fixture;
        EXPECT_FALSE(presenter().current().has_value()) << fixture;
    }
}

// Runs the command-line tool on a fixture file, so these tests cover reading the file, the
// arguments, the printed JSON and the exit code, beyond what the presenter tests reach.
class DialogsToolTest : public ::testing::Test {
protected:
    test::ToolResult dialogs(const std::string& fixture, std::vector<std::string> more = {}) {
        const auto file = m_folder.path() / "pending.json";
        // The unnamed stream is closed at the end of this statement, which flushes the text before
        // the tool starts to read it. Opening also truncates the file, so a second call in the
        // same test replaces the first fixture.
        std::ofstream(file) << fixture;
        std::vector<std::string> args = {"ui", "dialogs", "--state", file.string()};
        args.insert(args.end(), more.begin(), more.end());
        return test::runTovrinDev(args, {{"LC_ALL", "C.UTF-8"}}, m_folder.path());
    }
    test::TempFolder m_folder;
};

TEST_F(DialogsToolTest, PrintsTheDialogAndWhatAPressChanges) {
    const auto shown = dialogs(R"({"pendingFolderTrashHandoff": {"folders": [{"displayName": "Clips"}],
                                   "files": [{"displayName": "a.mov", "url": "/m/a.mov", "fileSize": 10}]}})",
                               {"--press", "Move 1 File to Trash"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const Json out = Json::parse(shown.out);
    EXPECT_EQ(out["dialog"]["kind"], "folderTrashHandoff");
    EXPECT_EQ(out["dialog"]["buttons"][2]["identifier"], "confirmation.trash.folder-show-in-finder");
    EXPECT_EQ(out["changes"]["pendingFolderTrashHandoff"], nullptr);
    EXPECT_EQ(out["changes"]["pendingBatchTrashRequest"]["items"][0]["displayName"], "a.mov");
    // Exactly two entries: the hand-off that became null and the batch that took its files. A
    // press that touched any other reported member would raise the count.
    EXPECT_EQ(out["changes"].size(), 2u);
    EXPECT_EQ(out["after"]["title"], "Move \u201ca.mov\u201d to Trash?");
    EXPECT_EQ(out["after"]["rows"][0]["detail"], "10 bytes");

    // Nothing pending is a valid answer, not an error: the tool exits with 0 and prints a null
    // dialog. Pressing a button in that state is refused, as the next test shows.
    const auto none = dialogs("{}");
    ASSERT_EQ(none.exitCode, 0) << none.err;
    EXPECT_EQ(Json::parse(none.out)["dialog"], nullptr);
}

// Covers an unknown member, text that is not JSON, a button that the dialog does not have, and a
// press with no dialog at all. Only a non-zero exit is required, so the tests do not tie the tool
// to particular codes.
TEST_F(DialogsToolTest, RefusesBadFixturesAndPresses) {
    EXPECT_NE(dialogs(R"({"noSuchMember": 1})").exitCode, 0);
    EXPECT_NE(dialogs("{not json").exitCode, 0);
    EXPECT_NE(dialogs(R"({"moveErrorMessage": "m"})", {"--press", "Cancel"}).exitCode, 0);
    EXPECT_NE(dialogs("{}", {"--press", "OK"}).exitCode, 0);
}

}  // namespace
}  // namespace tovrin
