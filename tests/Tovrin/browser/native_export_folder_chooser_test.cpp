// The export's folder dialog: its configuration and a modal run answered by
// choosing a folder or dismissing it.
#include "Tovrin/browserui/native_export_folder_chooser.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

using namespace tovrin;

namespace {

TEST(NativeExportFolderChooserTest, AsksForOneFolderThatMayBeNewWithTheExportsMessage) {
    const auto dialog = NativeExportFolderChooser::makeDialog("Choose a folder for the merged output.");
    EXPECT_EQ(dialog->windowTitle(), "Choose a folder for the merged output.");
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Save Here");
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    // ReadOnly would disable creating folders, and the output folder may not exist yet.
    EXPECT_FALSE(dialog->testOption(QFileDialog::ReadOnly));
    EXPECT_TRUE(dialog->isModal());
}

// Answers the next modal folder dialog: chooses folder or, without one, dismisses it.
void answerNextDialog(std::optional<QString> folder) {
    // The timer has no parent and outlives this function. It frees itself after finding a dialog,
    // so without one it would go on polling.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, folder] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        poll->stop();
        poll->deleteLater();
        if (!folder) return dialog->reject();
        // Nothing is selected in the dialog, so its current directory is what accept returns in
        // Directory mode.
        dialog->setDirectory(*folder);
        // accept is protected in QFileDialog, so it is called through the QDialog base, where it
        // is public. Being virtual, it still runs the file dialog's own checks.
        static_cast<QDialog*>(dialog)->accept();
    });
    poll->start(10);
}

TEST(NativeExportFolderChooserTest, AnswersTheChosenFolderOrNothingWhenDismissed) {
    test::TempFolder root;
    std::filesystem::create_directories(root / "Clips");
    const QString clips = QString::fromStdString(std::filesystem::canonical(root / "Clips").string());
    NativeExportFolderChooser chooser;
    // Queued before the chooser runs, because the modal call would otherwise wait for an answer
    // that nobody gives.
    answerNextDialog(clips);
    EXPECT_EQ(chooser.chooseExportFolder("Choose a folder for the clips."), std::filesystem::path(clips.toStdString()));
    answerNextDialog(std::nullopt);
    EXPECT_FALSE(chooser.chooseExportFolder("Choose a folder for the clips."));
}

}  // namespace
