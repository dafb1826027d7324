// Where the browser's dialogs open when their caller names no folder, or one
// that is gone: the folder kept for their kind, else Documents; never the
// working directory, in a home whose XDG variables are unset.
#include "Tovrin/browserui/native_directory_chooser.h"
#include "Tovrin/browserui/native_image_file_chooser.h"
#include "Tovrin/browserui/native_save_location_chooser.h"

#include "tests/support/file_dialog_answer.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

using namespace tovrin;

namespace {

namespace fs = std::filesystem;

// The folder the next file dialog (modal or not) showed; answered with the
// path typed into its name field, or dismissed without one.
void answerStartFolderDialog(QString& shownFolder, std::optional<QString> typed) {
    // The folder is written through a reference when the dialog appears, so the caller's string
    // must outlive the dialog. Call this before the chooser, since a modal chooser returns only
    // after its dialog has closed.
    test::answerNextFileDialog([&shownFolder](QFileDialog& dialog) { shownFolder = dialog.directory().absolutePath(); },
                               std::move(typed));
}

class NativeChooserStartFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_documents);
        fs::create_directories(m_elsewhere);
        // Moving the working directory to a folder no test expects makes a fallback to it show up
        // as a wrong start folder.
        fs::current_path(m_elsewhere);
    }
    // The working directory is process-wide, so it is put back for later tests. This runs before
    // m_root is destroyed, while the process would otherwise still be standing inside that tree.
    void TearDown() override { fs::current_path(m_previous); }

    std::string documents() const { return m_documents.string(); }

    // Members are initialised in the order of declaration, so m_root must stay ahead of the paths,
    // environment values and settings file built from it.
    test::TempFolder m_root;
    fs::path m_documents = m_root / "home" / "Documents";
    fs::path m_elsewhere = m_root / "elsewhere";
    // Read during construction, before SetUp changes the working directory.
    fs::path m_previous = fs::current_path();
    test::ScopedEnvironment m_home{"HOME", (m_root / "home").string()};
    test::ScopedEnvironment m_configHome{"XDG_CONFIG_HOME", std::nullopt};
    test::ScopedEnvironment m_documentsDir{"XDG_DOCUMENTS_DIR", std::nullopt};
    // The settings live in a file inside the temporary tree, so kept folders neither come from the
    // user's own settings nor reach another test.
    std::shared_ptr<FileDialogFolders> m_folders = std::make_shared<FileDialogFolders>(std::make_shared<QSettings>(
        QString::fromStdString((m_root / "prefs.conf").string()), QSettings::IniFormat));
};

TEST_F(NativeChooserStartFoldersTest, FolderDialogsOpenInTheFolderKeptForTheirKindElseDocuments) {
    const fs::path exports = m_root / "Exports";
    fs::create_directories(exports);
    NativeDirectoryChooser chooser(m_folders);
    QString shown;

    // Nothing has been kept yet, so the first run starts in Documents. Choosing Exports then makes
    // it the start of the next run of the same kind.
    answerStartFolderDialog(shown, QString::fromStdString(exports.string()));
    EXPECT_EQ(chooser.chooseOutputFolder("Choose a folder for Moments."), exports);
    EXPECT_EQ(shown.toStdString(), documents());
    answerStartFolderDialog(shown, std::nullopt);
    EXPECT_FALSE(chooser.chooseOutputFolder("Choose a folder for Moments."));
    EXPECT_EQ(shown.toStdString(), exports.string()) << "the folder chosen last time";

    // Another kind keeps its own; a saved folder that is gone is no start.
    answerStartFolderDialog(shown, std::nullopt);
    EXPECT_FALSE(chooser.chooseIntelligenceFolder());
    EXPECT_EQ(shown.toStdString(), documents());
    answerStartFolderDialog(shown, std::nullopt);
    // The folder passed in was never created. The dialog falls back to Documents and not to
    // Exports, which was kept for another kind.
    EXPECT_FALSE(chooser.chooseIntelligenceReconnection(m_root / "Unplugged" / "Volume"));
    EXPECT_EQ(shown.toStdString(), documents());
    answerStartFolderDialog(shown, std::nullopt);
    EXPECT_FALSE(chooser.chooseAccessRestoration(std::nullopt));
    EXPECT_EQ(shown.toStdString(), documents());
}

TEST_F(NativeChooserStartFoldersTest, ASaveWhoseMediaFolderIsGoneOpensInTheKeptFolderAndAReferenceImageInDocuments) {
    const fs::path transcripts = m_root / "Transcripts";
    fs::create_directories(transcripts);
    NativeSaveLocationChooser save(m_folders);
    QString shown;

    // The answer is a file path, but what is kept is its folder: after Transcripts/Talk.srt, the
    // next save dialog opens in Transcripts.
    answerStartFolderDialog(shown, QString::fromStdString((transcripts / "Talk.srt").string()));
    EXPECT_EQ(save.chooseSaveLocation("Talk.srt", m_root / "Ejected"), transcripts / "Talk.srt");
    EXPECT_EQ(shown.toStdString(), documents());
    answerStartFolderDialog(shown, std::nullopt);
    EXPECT_FALSE(save.chooseSaveLocation("Talk.srt", m_root / "Ejected"));
    EXPECT_EQ(shown.toStdString(), transcripts.string());

    NativeImageFileChooser image(nullptr, m_folders);
    // The outer optional tells whether the callback has run, and the inner one whether it brought
    // a file. A dismissal is thus a set outer value holding an empty inner one, which a single
    // optional could not tell from no answer yet.
    std::optional<std::optional<fs::path>> answered;
    answerStartFolderDialog(shown, std::nullopt);
    image.chooseImage([&answered](std::optional<fs::path> file) { answered = file; });
    // This chooser answers through its callback, so the event loop has to run until the answer
    // arrives, for at most five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.has_value(); }, 5000));
    EXPECT_FALSE(*answered);
    EXPECT_EQ(shown.toStdString(), documents());
}

}  // namespace
