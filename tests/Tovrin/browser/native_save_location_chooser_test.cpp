// The save dialog of an export that asks: its configuration and a modal run
// answered by accepting the preset name or dismissing it.
#include "Tovrin/browserui/native_save_location_chooser.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

using namespace tovrin;

namespace {

TEST(NativeSaveLocationChooserTest, PresetsTheNameAndOpensInTheMediasFolder) {
    test::TempFolder root;
    const QString folder = QString::fromStdString(std::filesystem::canonical(root.path()).string());
    const auto dialog = NativeSaveLocationChooser::makeDialog("Interview.srt", folder.toStdString());
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite)) << "the dialog confirms a replacement";
    EXPECT_EQ(dialog->directory().absolutePath(), folder);
    ASSERT_EQ(dialog->selectedFiles().size(), 1);
    EXPECT_EQ(dialog->selectedFiles().front(), folder + "/Interview.srt");
    EXPECT_TRUE(dialog->isModal());
}

// Answers the next modal file dialog: accepts what it shows, or dismisses it.
void answerNextSaveDialog(bool accepts) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, accepts] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        poll->stop();
        poll->deleteLater();
        if (!accepts) return dialog->reject();
        static_cast<QDialog*>(dialog)->accept();
    });
    poll->start(10);
}

TEST(NativeSaveLocationChooserTest, AnswersThePathOrNothingWhenDismissed) {
    test::TempFolder root;
    const auto folder = std::filesystem::canonical(root.path());
    NativeSaveLocationChooser chooser;
    answerNextSaveDialog(true);
    EXPECT_EQ(chooser.chooseSaveLocation("Talk (matches).vtt", folder), folder / "Talk (matches).vtt");
    answerNextSaveDialog(false);
    EXPECT_FALSE(chooser.chooseSaveLocation("Talk.vtt", folder));
}

}  // namespace
