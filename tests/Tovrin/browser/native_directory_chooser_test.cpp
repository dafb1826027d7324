#include "Tovrin/browserui/browserui.h"

#include "tests/support/qt_test_environment.h"

#include <gtest/gtest.h>

#include <QApplication>

using namespace tovrin;

TOVRIN_QT_TEST_ENVIRONMENT(QApplication, "tovrin_browserui_tests")

TEST(NativeDirectoryChooserTest, MoveDialogTexts) {
    const auto dialog = NativeDirectoryChooser::makeMoveDestinationDialog({"/tmp/Trip.mov"});
    EXPECT_EQ(dialog->windowTitle().toStdString(),
              "Choose where to move \xE2\x80\x9CTrip.mov\xE2\x80\x9D. Its transcript moves with it.");
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Move");
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_FALSE(dialog->testOption(QFileDialog::ReadOnly));  // may create folders
    EXPECT_EQ(dialog->directory().absolutePath(), "/tmp");
    const auto several = NativeDirectoryChooser::makeMoveDestinationDialog({"/tmp/a", "/tmp/b", "/tmp/c"});
    EXPECT_EQ(several->windowTitle(), "Choose where to move 3 selected files. Their transcripts move with them.");
}

TEST(NativeDirectoryChooserTest, RestorationDialogTextsAndEmptyMove) {
    const auto dialog = NativeDirectoryChooser::makeAccessRestorationDialog(std::filesystem::path("/tmp"));
    EXPECT_EQ(dialog->windowTitle().toStdString(),
              "Select the folder or drive again to restore Tovrin\xE2\x80\x99s access.");
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Restore Access");
    EXPECT_TRUE(dialog->testOption(QFileDialog::ReadOnly));
    EXPECT_EQ(dialog->directory().absolutePath(), "/tmp");
    NativeDirectoryChooser chooser;
    EXPECT_FALSE(chooser.chooseMoveDestination({}));  // no dialog: nothing to move
}
