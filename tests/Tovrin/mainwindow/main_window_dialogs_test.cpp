// The library window's sheets and alerts on the offscreen platform: Escape,
// reject() and a close against each binding, Return only while the default
// is enabled, the trash sheets' buttons, the way back to the rename sheet
// after a collision, a watching dialog shown again with its window, texts
// shown as plain text, and a real rename through the sheet.
#include "Tovrin/appstate/dialog_fixture.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/mainwindow/mainwindow.h"

#include "tests/Tovrin/appstate/app_state_file_mutation_fixture.h"
#include "tests/Tovrin/appstate/dialog_binding_cases.h"
#include "tests/support/event_wait.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/tool_runner.h"
#include "tests/support/widget_harness.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>

#include <gtest/gtest.h>

#include <set>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// Replaces the field's text as a user would, key by key.
void retype(QLineEdit* field, const QString& text) {
    // Focus comes first so that the keys go to this field. Backspace then removes the selection,
    // so retyping an empty text leaves the field empty.
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    test::type(field, text);
}

// Several rounds, since a state change may post the update that in turn posts the showing of a
// dialog. This only drains the queue; work that takes time needs a qWaitFor after it.
void settle() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Adds a window with its dialogs to the file mutation fixture, whose state, media files and clock
// the tests use. A test usually changes the state, calls dialogs() and settle(), then looks at
// what is shown.
class MainWindowDialogsTest : public test::FileMutationTest {
protected:
    void SetUp() override { test::useFixedFontAndLocale(); }
    // The window goes while the state its dialogs refer to still exists. The plain pointer is
    // cleared first so that it never points to a deleted object.
    void TearDown() override {
        m_dialogs = nullptr;
        m_window.reset();
    }

    // Built on first use, so a test can put a request in the state beforehand and find it shown as
    // the window opens. Later calls return the same object.
    MainWindowDialogs& dialogs() {
        if (!m_window) {
            m_window = std::make_unique<QMainWindow>();
            m_window->resize(900, 600);
            m_dialogs = new MainWindowDialogs(state(), m_window.get(), QLocale::c());
            m_window->show();
            settle();
        }
        return *m_dialogs;
    }
    // On the first call the fixture is in the state before the dialogs exist; on later calls it
    // reaches dialogs already running. Both ways must end with the dialog shown.
    void pend(const char* fixture) {
        applyDialogFixture(state(), Json::parse(fixture));
        dialogs();
        settle();
    }
    // Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value. A caller
    // that must not go on without a dialog checks the pointer itself.
    QDialog* shown() {
        QDialog* dialog = dialogs().currentDialog();
        EXPECT_NE(dialog, nullptr);
        if (dialog) { EXPECT_TRUE(dialog->isVisible()); }
        return dialog;
    }
    // Matches the visible title exactly and passes over hidden buttons, which may carry the same
    // text. A miss fails the test and returns null.
    QPushButton* button(const QString& title) {
        for (QPushButton* each : shown()->findChildren<QPushButton*>())
            if (each->text() == title && each->isVisible()) return each;
        ADD_FAILURE() << "no button " << title.toStdString();
        return nullptr;
    }

    std::unique_ptr<QMainWindow> m_window;
    // Not owned here; it is made with the window as parent and is only valid as long as the
    // window.
    MainWindowDialogs* m_dialogs = nullptr;
};

// Each dismissal road: Escape, reject() and a close by the window manager.
TEST_F(MainWindowDialogsTest, DismissalsKeepWatchingMembersAndClearClearingOnes) {
    // Escape goes to the focus widget when there is one, as a real key press would, so a focused
    // child that swallowed it would be noticed.
    const std::vector<std::pair<const char*, std::function<void(QDialog*)>>> roads = {
        {"Escape", [](QDialog* d) { QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Escape); }},
        {"reject", [](QDialog* d) { d->reject(); }},
        {"close", [](QDialog* d) { d->close(); }},
    };
    for (const auto& [road, dismiss] : roads) {
        // Every road is tried on every binding, so the road taken cannot change the outcome.
        for (const test::DialogBindingCase& c : test::dialogBindingCases()) {
            SCOPED_TRACE(std::string(road) + " " + c.fixture);
            pend(c.fixture);
            ASSERT_EQ(dialogs().shownKind(), c.kind);
            QDialog* dialog = shown();
            ASSERT_NE(dialog, nullptr);
            dismiss(dialog);
            settle();
            // A watching binding keeps its request through the dismissal, while a clearing one
            // loses it.
            EXPECT_EQ(dialogs().presenter().isPending(c.kind), c.watching);
            if (c.watching) {
                // The very same dialog object must still be there, not a new one built in its
                // place.
                EXPECT_EQ(dialogs().currentDialog(), dialog);
                EXPECT_TRUE(dialog->isVisible());
                // Answered by its Cancel instead.
                button(QStringLiteral("Cancel"))->click();
                settle();
            }
            // Both kinds end with nothing pending, which also gives the next case an empty start.
            EXPECT_FALSE(dialogs().presenter().current().has_value());
            EXPECT_EQ(dialogs().currentDialog(), nullptr);
        }
    }
}

TEST_F(MainWindowDialogsTest, AWatchingDialogComesBackWithItsWindow) {
    pend(R"({"pendingTrashRequest": {"displayName": "a.mov"}})");
    QDialog* sheet = shown();
    // The sheet is hidden on its own before its window, so it has to be shown again explicitly and
    // cannot just follow its parent.
    sheet->hide();
    m_window->hide();
    settle();
    m_window->show();
    settle();
    EXPECT_TRUE(sheet->isVisible());
    // Coming back visible is not enough: it must still block its own window and belong to it.
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->parentWidget(), m_window.get());
}

TEST_F(MainWindowDialogsTest, ReturnRenamesOnlyWhileRenameIsEnabled) {
    load({"clip.mov"});
    // The sidecar file must exist now, so that the rename further down has something to take
    // along.
    touch("clip.mov" + test::kSidecar, "{}");
    state().fileActions().beginMediaRename(item("clip.mov"));
    dialogs();
    settle();
    auto* field = test::find<QLineEdit>(shown(), "media.rename.name");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "clip.mov");
    // Empty, blank, the parent folder and a name with a path separator: none of them can name a
    // file in this folder.
    for (const char* draft : {"", "   ", "..", "a/b"}) {
        SCOPED_TRACE(draft);
        retype(field, QString::fromUtf8(draft));
        settle();
        // The draft in the state is the text as typed, spaces included; trimming happens only when
        // the rename is carried out.
        EXPECT_EQ(state().fileActions().mediaRenameDraft(), draft);
        EXPECT_FALSE(button(QStringLiteral("Rename"))->isEnabled());
        // A disabled default button must not be triggered by Return: the sheet stays and the file
        // keeps its name.
        QTest::keyClick(field, Qt::Key_Return);
        settle();
        EXPECT_TRUE(state().fileActions().isMediaRenamePresented());
        EXPECT_TRUE(shown()->isVisible());
        EXPECT_TRUE(exists("clip.mov"));
    }
    // The unchanged name closes the sheet and changes nothing, silently.
    retype(field, QStringLiteral("clip"));
    settle();
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_FALSE(state().fileActions().isMediaRenamePresented());
    EXPECT_EQ(dialogs().currentDialog(), nullptr);
    EXPECT_TRUE(exists("clip.mov"));
    EXPECT_FALSE(state().fileActions().renameErrorMessage().has_value());
    EXPECT_FALSE(state().fileActions().pendingMediaRenameCollision().has_value());

    // Spaces trimmed, the extension kept, the transcript along.
    state().fileActions().beginMediaRename(item("clip.mov"));
    settle();
    // Looked up again, as the earlier field belonged to the sheet that has closed.
    field = test::find<QLineEdit>(shown(), "media.rename.name");
    ASSERT_NE(field, nullptr);
    // Two spaces before and one after are dropped and .mov is added, so the file becomes
    // Interview.mov.
    retype(field, QStringLiteral("  Interview "));
    settle();
    EXPECT_TRUE(button(QStringLiteral("Rename"))->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    // The sheet closes and its draft is cleared without waiting for the file, which is awaited
    // separately below.
    EXPECT_FALSE(state().fileActions().isMediaRenamePresented());
    EXPECT_FALSE(state().fileActions().renamingMediaItem().has_value());
    EXPECT_EQ(state().fileActions().mediaRenameDraft(), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return exists("Interview.mov"); }, test::eventWaitMs()));
    // The sidecar has a wait of its own, because it need not arrive together with the media file.
    EXPECT_TRUE(QTest::qWaitFor([&] { return exists("Interview.mov" + test::kSidecar); }, test::eventWaitMs()));
    EXPECT_FALSE(exists("clip.mov"));
    EXPECT_FALSE(exists("clip.mov" + test::kSidecar));
    settle();
    EXPECT_EQ(dialogs().currentDialog(), nullptr);
}

TEST_F(MainWindowDialogsTest, EditNameReturnsToTheSheetOnlyForTheSameItem) {
    load({"a.mov", "b.mov"});
    const char* collision = R"({"pendingMediaRenameCollision": {"item": "%1", "attemptedDraft": "b",
                                "attemptedName": "b.mov", "suggestedName": "b 2.mov"}})";
    // The item needs the full path of the loaded a.mov, which is known only at run time.
    const QString fixture = QString::fromUtf8(collision).arg(QString::fromStdString((m_media / "a.mov").string()));
    // The first round leaves the item alone and the sheet returns. The second puts b.mov in its
    // place during the delay, and the sheet must stay away.
    for (const bool renamingChanges : {false, true}) {
        SCOPED_TRACE(renamingChanges);
        pend(fixture.toUtf8().constData());
        button(QStringLiteral("Edit Name"))->click();
        settle();
        EXPECT_FALSE(state().fileActions().pendingMediaRenameCollision().has_value());
        EXPECT_EQ(dialogs().currentDialog(), nullptr);
        EXPECT_EQ(state().fileActions().mediaRenameDraft(), "b");
        if (renamingChanges) state().fileActions().setRenamingMediaItem(item("b.mov"));
        // The return is due 100 ms after the click. At 99 nothing may show yet, and the one added
        // below reaches the limit. The fixture's clock is moved by hand, so no real time passes.
        m_clock.advance(std::chrono::milliseconds(99));
        settle();
        EXPECT_FALSE(state().fileActions().isMediaRenamePresented());
        m_clock.advance(std::chrono::milliseconds(1));
        settle();
        EXPECT_EQ(state().fileActions().isMediaRenamePresented(), !renamingChanges);
        EXPECT_EQ(dialogs().shownKind() == DialogKind::mediaRename, !renamingChanges);
        if (!renamingChanges) {
            EXPECT_EQ(test::find<QLineEdit>(shown(), "media.rename.name")->text(), "b");
            // Closes the returned sheet so that the second round starts with nothing shown.
            QTest::keyClick(shown(), Qt::Key_Escape);
            settle();
        }
        state().fileActions().setRenamingMediaItem(std::nullopt);
    }
}

TEST_F(MainWindowDialogsTest, TheHandoffFilesButtonTurnsTheSheetIntoTheirConfirmation) {
    pend(R"({"pendingFolderTrashHandoff": {"folders": [{"displayName": "Clips", "url": "/m/Clips"}],
             "files": [{"displayName": "a.mov", "url": "/m/a.mov", "mediaKind": "video", "fileSize": 1200}]}})");
    auto* list = test::find<TrashItemList>(shown(), "confirmation.trash.batch-list");
    ASSERT_NE(list, nullptr);
    // One folder and one file make two rows, with the folder first.
    EXPECT_EQ(list->model().rowCount(), 2);
    EXPECT_EQ(list->height(), 56);
    EXPECT_EQ(list->model().index(0, 0).data(KeyedItemModel::AccessibilityIdentifierRole).toString(),
              "confirmation.trash.row.Clips");
    // The default button shows the folders, so a hasty Return trashes nothing.
    EXPECT_TRUE(button(QStringLiteral("Show Folders in File Manager"))->isDefault());
    test::click(shown(), "confirmation.trash.folder-trash-files");
    settle();
    // The handoff is replaced, not stacked: its request is gone and the ordinary trash
    // confirmation stands in its place.
    EXPECT_EQ(dialogs().shownKind(), DialogKind::trashConfirmation);
    EXPECT_FALSE(state().fileActions().pendingFolderTrashHandoff().has_value());
    QLabel* title = nullptr;
    // The title is found by how it begins, and the exact text with its curly quotes is compared
    // afterwards.
    for (QLabel* label : shown()->findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("Move"))) title = label;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QString::fromUtf8("Move \u201ca.mov\u201d to Trash?"));
    auto* confirm = test::find<QPushButton>(shown(), "confirmation.trash.batch-confirm");
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->isDefault());
    // Only a.mov is left in the list; the folder Clips did not come along.
    EXPECT_EQ(test::find<TrashItemList>(shown(), "confirmation.trash.batch-list")->model().rowCount(), 1);

    // Cancel: the request and everything with it go.
    button(QStringLiteral("Cancel"))->click();
    settle();
    EXPECT_FALSE(state().fileActions().pendingBatchTrashRequest().has_value());
    EXPECT_FALSE(state().fileActions().pendingTrashRequest().has_value());
    EXPECT_EQ(dialogs().currentDialog(), nullptr);
}

// Return in the batch sheet confirms: the files leave their folder for the
// Trash; Escape before it left them and the request.
TEST_F(MainWindowDialogsTest, ReturnInTheBatchSheetMovesTheFilesToTheTrash) {
    // Sends the trashed files to the temporary folder, where the last loop looks for them.
    const test::ScopedEnvironment data("XDG_DATA_HOME", (m_folder / "data").string());
    load({"a.mov", "b.wav", "c.png"});
    select({"a.mov", "b.wav", "c.png"}, "a.mov");
    state().fileActions().requestMoveToTrash(CullingSource::browser);
    dialogs();
    settle();
    ASSERT_EQ(dialogs().shownKind(), DialogKind::trashConfirmation);
    QTest::keyClick(shown(), Qt::Key_Escape);
    settle();
    // The trash sheet is a watching one, so Escape leaves the sheet, the request and the files as
    // they were.
    EXPECT_TRUE(shown()->isVisible());
    EXPECT_TRUE(state().fileActions().pendingBatchTrashRequest().has_value());
    EXPECT_TRUE(exists("a.mov"));
    QTest::keyClick(shown(), Qt::Key_Return);
    // The files are checked right after this wait, so the request has to stay pending until they
    // have been moved.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().fileActions().pendingBatchTrashRequest().has_value(); },
                                test::eventWaitMs()));
    settle();
    EXPECT_EQ(dialogs().currentDialog(), nullptr);
    for (const char* name : {"a.mov", "b.wav", "c.png"}) {
        EXPECT_FALSE(exists(name)) << name;
        EXPECT_TRUE(fs::exists(m_folder / "data" / "Trash" / "files" / name)) << name;
    }
}

TEST_F(MainWindowDialogsTest, TextsAreShownAsPlainText) {
    // The text holds a tag, a percent sign and an ampersand, which rich text, a format string or a
    // mnemonic would each change.
    pend(R"({"moveErrorMessage": "<b>bold</b> 100% & more"})");
    bool found = false;
    for (QLabel* label : shown()->findChildren<QLabel*>()) {
        if (label->text().isEmpty()) continue;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        // The whole message must appear unaltered in at least one label. Otherwise the loop would
        // also pass on a dialog that shows no message at all.
        found = found || label->text() == QStringLiteral("<b>bold</b> 100% & more");
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(test::find<Probe>(m_window.get(), MainWindowDialogs::kProbe)->text(), "moveFailure");
}

TEST_F(MainWindowDialogsTest, ASheetWithoutItsViewShowsNothingAndHoldsLaterDialogs) {
    state().userTags().setPresented(true);
    // The tag sheet is already presented and has no view yet. It holds its place as the current
    // kind with no dialog on screen, and the error waits behind it.
    pend(R"({"moveErrorMessage": "later"})");
    EXPECT_EQ(dialogs().shownKind(), DialogKind::tagSheet);
    EXPECT_EQ(dialogs().currentDialog(), nullptr);
    // Plugged in, the view shows and answers for its member.
    dialogs().registerSheet(DialogKind::tagSheet, [](AppStateAreas& s, QWidget* window) -> QDialog* {
        auto* sheet = new QDialog(window);
        QObject::connect(sheet, &QDialog::rejected, sheet, [&s] { s.services().userTags().setPresented(false); });
        return sheet;
    });
    // Registering is enough: the tag sheet is already current, so its view appears without a new
    // request.
    settle();
    ASSERT_NE(shown(), nullptr);
    shown()->reject();
    settle();
    // Once the tag sheet has given up its place, the waiting error gets its turn.
    EXPECT_EQ(dialogs().shownKind(), DialogKind::moveFailure);
}

// Drawn by tovrin-dev from their fixtures: each a picture, not a blank.
TEST(MainWindowDialogsGallery, EachDialogViewDrawsAPicture) {
    test::TempFolder folder;
    for (const char* name : {"dialog.trash.one", "dialog.trash.batch", "dialog.trash.handoff", "dialog.rename",
                             "dialog.move-collision", "dialog.tag-removal"}) {
        const std::string png = (folder / (std::string(name) + ".png")).string();
        // Each picture is drawn by a separate tovrin-dev process, so its exit code and error text
        // are checked before the file is read.
        const auto result = test::runTovrinDev({"ui", "shot", "--widget", name, "--out", png}, {}, folder.path());
        ASSERT_EQ(result.exitCode, 0) << name << ": " << result.err;
        const QImage image(QString::fromStdString(png));
        std::set<QRgb> colours;
        // Every second pixel in each direction is enough to tell a drawn dialog from a blank area.
        // An image that failed to load has no size and so no colours.
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 8u) << name;
        EXPECT_GE(image.width(), 300) << name;
    }
}

}  // namespace
}  // namespace tovrin
