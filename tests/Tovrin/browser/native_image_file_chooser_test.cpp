// The reference image dialog of Visual Search: its configuration, and a
// modeless run answered by choosing an image or dismissing it.
#include "Tovrin/browserui/native_image_file_chooser.h"

#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <fstream>

using namespace tovrin;

namespace {

TEST(NativeImageFileChooserTest, AsksForOneImageWithTheMessageAndPrompt) {
    // The dialog is created without a parent, so the test has to own it.
    std::unique_ptr<QFileDialog> dialog(NativeImageFileChooser::makeDialog(nullptr));
    EXPECT_EQ(dialog->windowTitle(), "Choose an image to find visually similar images and video thumbnails.");
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Use Image");
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->nameFilters(),
              QStringList{"Images (*.png *.jpg *.jpeg *.heic *.tif *.tiff *.webp *.gif *.bmp)"});
    EXPECT_FALSE(dialog->isModal());
}

// A modeless dialog is not reported by activeModalWidget, so the top-level widgets are searched
// instead. The visibility check passes over a dialog that has been closed but not yet deleted.
QFileDialog* shownDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

TEST(NativeImageFileChooserTest, AnswersOnceWithTheChosenImageOrNothing) {
    test::TempFolder root;
    // One byte is enough: the dialog requires an existing file with a matching name, not a
    // readable image.
    std::ofstream(root / "barn.jpg") << "x";
    const std::string barn = std::filesystem::canonical(root / "barn.jpg").string();
    NativeImageFileChooser chooser;
    std::vector<std::optional<std::filesystem::path>> answers;
    chooser.chooseImage([&](std::optional<std::filesystem::path> file) { answers.push_back(file); });
    // chooseImage has already returned here while its dialog is still open, so no answer can have
    // arrived.
    EXPECT_TRUE(answers.empty()) << "the dialog does not block";
    QFileDialog* dialog = nullptr;
    // The wait condition also stores the dialog it finds, which is why dialog is usable once the
    // wait succeeds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shownDialog()) != nullptr; }, test::eventWaitMs()));
    dialog->selectFile(QString::fromStdString(barn));
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, test::eventWaitMs()));

    chooser.chooseImage([&](std::optional<std::filesystem::path> file) { answers.push_back(file); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shownDialog()) != nullptr; }, test::eventWaitMs()));
    dialog->reject();
    // Both callbacks append to the same list, so a size of 2 means one answer per request.
    // Dismissing the dialog still calls back, with an empty value, so a caller is not left
    // waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, test::eventWaitMs()));
    EXPECT_EQ(answers[0], std::filesystem::path(barn));
    EXPECT_EQ(answers[1], std::nullopt);
}

}  // namespace
