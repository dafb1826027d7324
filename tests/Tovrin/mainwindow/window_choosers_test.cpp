// The composed application's dialogs: the production root built in
// temporary folders with the windows' services, then the state's dialogs
// installed as the application does it. Every seam whose absence would turn
// a person's command into nothing holds the real dialog, and the dialogs ask
// over the window holding the keyboard, open in Documents (not the working
// directory) and keep the folder last used for their kind in the state's
// preferences: a tags backup written where the save dialog answered, then a
// Moment Watches backup offered in that folder, then an export's folder,
// then Locate in the folder the missing file was in.
#include "Tovrin/mainwindow/window_choosers.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/browserui/native_directory_chooser.h"
#include "Tovrin/browserui/native_export_folder_chooser.h"
#include "Tovrin/browserui/native_image_file_chooser.h"
#include "Tovrin/browserui/native_save_location_chooser.h"
#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/documentviewer/document_find_session.h"
#include "Tovrin/documentviewer/documentviewer_ui/document_find_window_host.h"
#include "Tovrin/jobs/job_completion_notifier.h"
#include "Tovrin/jobsui/system_user_notification_poster.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_backup_dialogs.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/tags_ui/tag_file_dialogs.h"

#include "tests/support/event_wait.h"
#include "tests/support/file_dialog_answer.h"
#include "tests/support/room_to_spare.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the next file dialog showed when it opened.
struct Shown {
    QString title;
    QString objectName;
    QString directory;
    QString name;
    QWidget* parent = nullptr;
    bool seen = false;
};

// Answers the next file dialog, modal or opened with open(): with the path
// typed into its name field, or dismissed without one.
void answerNextDialog(Shown& shown, std::optional<QString> path) {
    test::answerNextFileDialog(
        [&shown](QFileDialog& dialog) {
            shown = {dialog.windowTitle(), dialog.objectName(), dialog.directory().absolutePath(),
                     dialog.selectedFiles().value(0).section(QLatin1Char('/'), -1), dialog.parentWidget(), true};
        },
        std::move(path));
}

class WindowChoosersTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_home / "Documents");
        fs::create_directories(m_elsewhere);
        fs::current_path(m_elsewhere);

        TovrinApplication::Process process;
        process.arguments = {"tovrin"};
        process.environment = {{"HOME", m_home.string()}};
        process.privateRuntimeFolder = m_folder / "runtime";
        process.processID = ::getpid();
        process.defaults = std::make_shared<QSettings>(QString::fromStdString((m_folder / "defaults.conf").string()),
                                                       QSettings::IniFormat);
        giveWindowServices(process, m_dialogFolders, QDBusConnection(QStringLiteral("tovrin-window-choosers-no-bus")));
        auto stages = TovrinApplication::Stages::production();
        const fs::path support = m_folder / "support";
        stages.supportDirectory = [support] {
            fs::create_directories(support);
            return support;
        };
        stages.makeAgentLifecycle = [] {
            IntelligenceAgentLifecycle lifecycle;
            lifecycle.isServiceEnabled = [] { return false; };
            return lifecycle;
        };
        stages.scheduleOn(test::snapshotsWithRoomToSpare());
        m_root = std::make_unique<TovrinApplication>(std::move(process), std::move(stages));
        ASSERT_FALSE(m_root->startupFailure()) << m_root->startupFailure()->title;
        installWindowChoosers(*m_root->appState(), m_dialogFolders);
    }
    void TearDown() override {
        if (m_root && !m_root->startupFailure()) {
            auto quiesced = m_root->appState()->intelligence().quiesceIntelligence();
            QTest::qWaitFor([&] { return quiesced.isFinished(); }, test::eventWaitMs());
        }
        m_root.reset();
        fs::current_path(m_previousWorkingDirectory);
    }

    AppState& state() const { return *m_root->appState(); }

    test::TempFolder m_folder;
    fs::path m_home = m_folder / "home";
    fs::path m_elsewhere = m_folder / "elsewhere";
    fs::path m_previousWorkingDirectory = fs::current_path();
    test::ScopedEnvironment m_homeVariable{"HOME", (m_folder / "home").string()};
    test::ScopedEnvironment m_configHome{"XDG_CONFIG_HOME", std::nullopt};
    test::ScopedEnvironment m_dataHome{"XDG_DATA_HOME", std::nullopt};
    std::shared_ptr<FileDialogFolders> m_dialogFolders = std::make_shared<FileDialogFolders>();
    std::unique_ptr<TovrinApplication> m_root;
};

TEST_F(WindowChoosersTest, EverySeamOfTheComposedStateHoldsItsDialog) {
    const AppStateServices& services = state().services();
    EXPECT_NE(dynamic_cast<NativeDirectoryChooser*>(&services.directoryChooser()), nullptr);
    EXPECT_NE(dynamic_cast<SystemUserNotificationPoster*>(services.jobNotifications().poster().get()), nullptr);
    EXPECT_NE(dynamic_cast<TagFileDialogs*>(services.userTags().fileChooser().get()), nullptr);
    EXPECT_NE(dynamic_cast<MomentWatchBackupDialogs*>(state().watches().backupFileChooser().get()), nullptr);
    EXPECT_NE(dynamic_cast<NativeExportFolderChooser*>(services.clipExports().folderChooser().get()), nullptr);
    EXPECT_NE(dynamic_cast<NativeImageFileChooser*>(state().search().imageFileChooser().get()), nullptr);
    EXPECT_NE(dynamic_cast<NativeSaveLocationChooser*>(state().intelligence().saveLocationChooser().get()), nullptr);
    EXPECT_NE(dynamic_cast<WidgetFindResponders*>(services.documentFind().responders().get()), nullptr);
    // The folders are kept in the state's own preferences.
    EXPECT_EQ(m_dialogFolders->preferences().get(), &services.defaults());
}

TEST_F(WindowChoosersTest, TheDialogsAskOverTheWindowAndKeepTheFolderOfTheirKind) {
    QWidget window;
    window.resize(400, 300);
    window.show();
    // Each command comes from the window holding the keyboard, given it again after a dialog.
    const auto activate = [&window] {
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    };
    ASSERT_TRUE(activate());
    const fs::path backups = m_folder / "Backups";
    fs::create_directories(backups);

    // The tags backup: the save dialog over the window, in Documents, proposing the name.
    Shown shown;
    answerNextDialog(shown, QString::fromStdString((backups / "Tovrin Tags.json").string()));
    UserTagController& tags = state().services().userTags();
    tags.exportTagsBackup();
    ASSERT_TRUE(shown.seen);
    EXPECT_EQ(shown.parent, &window);
    EXPECT_EQ(shown.objectName, "save-panel");
    EXPECT_EQ(shown.directory.toStdString(), (m_home / "Documents").string());
    EXPECT_EQ(shown.name, "Tovrin Tags.json");
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(backups / "Tovrin Tags.json"); }, test::eventWaitMs()));
    EXPECT_NE(contents(backups / "Tovrin Tags.json").find("\"com.tovrin.backup.tags\""), std::string::npos);

    // The Moment Watches backup is a backup too: offered where the last one went.
    shown = {};
    ASSERT_TRUE(activate());
    answerNextDialog(shown, QString::fromStdString((backups / "Tovrin Moment Watches.json").string()));
    state().watches().exportMomentWatchBackup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.seen; }, test::eventWaitMs()));
    EXPECT_EQ(shown.parent, &window);
    EXPECT_EQ(shown.directory.toStdString(), backups.string());
    EXPECT_EQ(shown.name, "Tovrin Moment Watches.json");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().watches().momentWatchBackupMessage().has_value(); },
                                test::eventWaitMs()));
    EXPECT_EQ(*state().watches().momentWatchBackupMessage(),
              "Saved 0 Moment Watches to \u201CTovrin Moment Watches.json\u201D.");
    EXPECT_NE(contents(backups / "Tovrin Moment Watches.json").find("\"com.tovrin.backup.moment-watches\""),
              std::string::npos);

    // An export's folder is another kind: Documents, with the export's message; a dismissal answers nothing.
    shown = {};
    ASSERT_TRUE(activate());
    answerNextDialog(shown, std::nullopt);
    EXPECT_FALSE(state().services().clipExports().folderChooser()->chooseExportFolder(
        "Choose where to save the merged output."));
    ASSERT_TRUE(shown.seen);
    EXPECT_EQ(shown.title, "Choose where to save the merged output.");
    EXPECT_EQ(shown.directory.toStdString(), (m_home / "Documents").string());
    EXPECT_EQ(shown.parent, &window);

    // Locate offers the folder the missing file was recorded in, with the message naming it.
    fs::create_directories(m_folder / "Media");
    UserTagSource gone;
    gone.id = Uuid::random();
    gone.path = (m_folder / "Media" / "gone.mp4").string();
    shown = {};
    ASSERT_TRUE(activate());
    answerNextDialog(shown, std::nullopt);
    tags.locateSource(gone);
    ASSERT_TRUE(shown.seen);
    EXPECT_EQ(shown.title.toStdString(),
              "Choose the original file for \u201Cgone.mp4\u201D. Its saved size and modification date must match.");
    EXPECT_EQ(shown.directory.toStdString(), (m_folder / "Media").string());
    EXPECT_EQ(shown.parent, &window);

    // Kept in the state's preferences, for the next start.
    const QVariant kept = state().services().defaults().value(
        QString::fromStdString(fileDialogFolderKey(FileDialogKind::backups)));
    EXPECT_EQ(kept.toByteArray().toStdString(), backups.string());
}

}  // namespace
}  // namespace tovrin
