/*
 * Checks the folder dialogs for moving files, restoring access and choosing or reconnecting an
 * intelligence folder. Some tests build a dialog through a static factory and read its settings
 * without showing it. Others run the modal chooser and have a polling timer answer it from inside
 * the dialog's own event loop. That timer must be started before the chooser is called, because
 * the call blocks until the dialog closes.
 */
#include "Tovrin/browserui/browserui.h"

#include "tests/support/qt_test_environment.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

using namespace tovrin;

TOVRIN_QT_TEST_ENVIRONMENT(QApplication, "tovrin_browserui_tests")

TEST(NativeDirectoryChooserTest, MoveDialogTexts) {
    const auto dialog = NativeDirectoryChooser::makeMoveDestinationDialog({"/tmp/Trip.mov"});
    // The escaped bytes are the UTF-8 curly quotes around the file name. One file is named in the
    // title, while several are only counted.
    EXPECT_EQ(dialog->windowTitle().toStdString(),
              "Choose where to move \xE2\x80\x9CTrip.mov\xE2\x80\x9D. Its transcript moves with it.");
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Move");
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_FALSE(dialog->testOption(QFileDialog::ReadOnly));  // may create folders
    // The dialog opens in the folder that holds the file to be moved.
    EXPECT_EQ(dialog->directory().absolutePath(), "/tmp");
    const auto several = NativeDirectoryChooser::makeMoveDestinationDialog({"/tmp/a", "/tmp/b", "/tmp/c"});
    EXPECT_EQ(several->windowTitle(), "Choose where to move 3 selected files. Their transcripts move with them.");
}

TEST(NativeDirectoryChooserTest, RestorationDialogTextsAndEmptyMove) {
    const auto dialog = NativeDirectoryChooser::makeAccessRestorationDialog(std::filesystem::path("/tmp"));
    EXPECT_EQ(dialog->windowTitle().toStdString(),
              "Select the folder or drive again to restore Tovrin\xE2\x80\x99s access.");
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Restore Access");
    // Restoring access means finding a folder that already exists, so creating one is turned off
    // here, unlike in the move dialog.
    EXPECT_TRUE(dialog->testOption(QFileDialog::ReadOnly));
    EXPECT_EQ(dialog->directory().absolutePath(), "/tmp");
    NativeDirectoryChooser chooser;
    EXPECT_FALSE(chooser.chooseMoveDestination({}));  // no dialog: nothing to move
}

namespace {

// Answers the next modal folder dialog from a timer, after noting its texts,
// by choosing `folder` or, without one, cancelling.
struct DialogAnswer {
    QString title;
    QString acceptLabel;
    // Read from the ReadOnly option, which in QFileDialog also disables creating folders.
    bool canCreateFolders = false;
};

// Both captures matter: seen is held by reference and must outlive the dialog, while folder is
// copied because the timer fires after this function has returned.
void answerNextDialog(DialogAnswer& seen, std::optional<QString> folder) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen, folder] {
        // The timer may fire before the dialog is up. It then does nothing and tries again 10 ms
        // later.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        // Stopped before the dialog is answered, so that a further tick can't answer a second
        // dialog. The timer is deleted later because this code runs inside its own signal.
        poll->stop();
        poll->deleteLater();
        // The texts are read first, since answering ends the modal run and the chooser may then
        // let go of the dialog.
        seen = {dialog->windowTitle(), dialog->labelText(QFileDialog::Accept),
                !dialog->testOption(QFileDialog::ReadOnly)};
        if (!folder) return dialog->reject();
        // With nothing selected, a dialog in Directory mode reports its current directory, so
        // changing that directory amounts to making the choice.
        dialog->setDirectory(*folder);
        // The cast is needed because accept is protected in QFileDialog but public in QDialog. The
        // call is virtual and still reaches the QFileDialog version.
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept checks the folder
    });
    poll->start(10);
}

}  // namespace

TEST(NativeDirectoryChooserTest, ModalRunsAnswerWithTheChosenFolderOrNothing) {
    test::TempFolder root;
    std::filesystem::create_directories(root / "Moved");
    // The canonical form is used for both the answer and the expected value, so a symlink in the
    // temporary path can't make them differ.
    const QString moved = QString::fromStdString(std::filesystem::canonical(root / "Moved").string());
    NativeDirectoryChooser chooser;

    DialogAnswer seen;
    answerNextDialog(seen, moved);
    EXPECT_EQ(chooser.chooseMoveDestination({root / "a.mov", root / "b.mov"}),
              std::filesystem::path(moved.toStdString()));
    EXPECT_EQ(seen.title, "Choose where to move 2 selected files. Their transcripts move with them.");
    EXPECT_EQ(seen.acceptLabel, "Move");
    EXPECT_TRUE(seen.canCreateFolders);

    answerNextDialog(seen, std::nullopt);
    EXPECT_EQ(chooser.chooseMoveDestination({root / "a.mov"}), std::nullopt);
    // The literal is split after \x9C because a hex escape takes in every hex digit that follows,
    // and the "a" of a.mov would become part of it.
    EXPECT_EQ(seen.title.toStdString(), "Choose where to move \xE2\x80\x9C" "a.mov\xE2\x80\x9D. Its transcript moves with it.");

    answerNextDialog(seen, moved);
    EXPECT_EQ(chooser.chooseAccessRestoration(std::nullopt), std::filesystem::path(moved.toStdString()));
    EXPECT_EQ(seen.title.toStdString(), "Select the folder or drive again to restore Tovrin\xE2\x80\x99s access.");
    EXPECT_EQ(seen.acceptLabel, "Restore Access");
    EXPECT_FALSE(seen.canCreateFolders);

    answerNextDialog(seen, std::nullopt);
    // A cancelled dialog gives nothing, even though it was handed a valid start folder.
    EXPECT_EQ(chooser.chooseAccessRestoration(std::filesystem::path(moved.toStdString())), std::nullopt);
}

TEST(NativeDirectoryChooserTest, IntelligenceFolderDialogsChooseOrReconnectFromTheParent) {
    test::TempFolder root;
    std::filesystem::create_directories(root / "Volume" / "Interviews");
    const QString parent = QString::fromStdString(std::filesystem::canonical(root / "Volume").string());
    const QString saved = parent + "/Interviews";

    // The argument is the parent, not the saved folder itself, so the saved folder appears as an
    // entry to pick.
    const auto reconnect = NativeDirectoryChooser::makeIntelligenceReconnectionDialog(parent.toStdString());
    EXPECT_EQ(reconnect->directory().absolutePath(), parent) << "starts in the saved folder's parent";
    EXPECT_EQ(reconnect->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(reconnect->testOption(QFileDialog::ShowDirsOnly));

    NativeDirectoryChooser chooser;
    DialogAnswer seen;
    answerNextDialog(seen, saved);
    EXPECT_EQ(chooser.chooseIntelligenceFolder(), std::filesystem::path(saved.toStdString()));
    EXPECT_EQ(seen.title, "Choose a folder, then turn on Transcription, Visual Search, or both.");
    EXPECT_EQ(seen.acceptLabel, "Choose");

    answerNextDialog(seen, std::nullopt);
    // Reconnecting looks for a folder that was saved earlier, so this dialog must not offer to
    // create one.
    EXPECT_EQ(chooser.chooseIntelligenceReconnection(parent.toStdString()), std::nullopt);
    EXPECT_TRUE(seen.title.startsWith("Choose the saved folder on the correct volume."));
    EXPECT_EQ(seen.acceptLabel, "Reconnect");
    EXPECT_FALSE(seen.canCreateFolders);

    // The choosers that show nothing offer no folder.
    ConfinedDirectoryChooser confined(root.path());
    EXPECT_EQ(confined.chooseIntelligenceFolder(), std::nullopt);
    EXPECT_EQ(confined.chooseIntelligenceReconnection(root.path()), std::nullopt);
}
