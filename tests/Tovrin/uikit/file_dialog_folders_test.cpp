// Where the file dialogs open: the proposed folder, the one kept for the
// kind, Documents as the user-dirs file or the default names it, home; in a
// home whose XDG variables are unset, as the machine runs, never the working
// directory. The folder a dialog is accepted in is kept for its kind only.
#include "Tovrin/uikit/file_dialog_choice.h"
#include "Tovrin/uikit/file_dialog_folders.h"

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <fstream>
#include <unistd.h>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// A home of its own with every XDG variable unset, and the working
// directory elsewhere, so a dialog that fell back to it would show.
struct FreshHome {
    test::TempFolder root;
    // The members initialise in declared order, so root comes first and the paths, the saved
    // working directory and HOME build on it. The two folders are siblings, so a result under one
    // can't be mistaken for the other.
    fs::path home = root / "home";
    fs::path elsewhere = root / "elsewhere";
    fs::path previousWorkingDirectory = fs::current_path();
    test::ScopedEnvironment homeVariable{"HOME", (root / "home").string()};
    test::ScopedEnvironment configHome{"XDG_CONFIG_HOME", std::nullopt};
    test::ScopedEnvironment dataHome{"XDG_DATA_HOME", std::nullopt};
    test::ScopedEnvironment documentsDir{"XDG_DOCUMENTS_DIR", std::nullopt};
    test::ScopedEnvironment configDirs{"XDG_CONFIG_DIRS", std::nullopt};

    // HOME and the XDG variables are already set by the member initialisers when this runs. Only
    // the two empty folders are made, no Documents, so a test that wants one creates it.
    FreshHome() {
        fs::create_directories(home);
        fs::create_directories(elsewhere);
        fs::current_path(elsewhere);
    }
    // The body runs before the members are destroyed, so the process has left elsewhere by the
    // time root goes.
    ~FreshHome() { fs::current_path(previousWorkingDirectory); }

    // Each call makes a new QSettings over the same INI file, which lets a test read back through
    // a second object what a first one stored. The file sits in root, outside the home.
    std::shared_ptr<QSettings> preferences() const {
        return std::make_shared<QSettings>(QString::fromStdString((root / "prefs.conf").string()), QSettings::IniFormat);
    }
};

TEST(FileDialogFoldersTest, StartFolderTable) {
    struct Case {
        const char* name;
        // Sets up the home and returns the folder proposed (may be empty).
        std::function<fs::path(FreshHome&, QSettings&)> arrange;
        // The expected folder, from the home.
        std::function<fs::path(const FreshHome&)> expected;
    };
    // Writes the preference directly under the kind's key instead of through remember(), so a row
    // can plant values such as an empty, relative or vanished path. The value is a QByteArray
    // because a QString would not carry bytes that aren't UTF-8.
    const auto keep = [](QSettings& preferences, FileDialogKind kind, const std::string& bytes) {
        preferences.setValue(QString::fromStdString(fileDialogFolderKey(kind)), QByteArray::fromStdString(bytes));
    };
    const std::vector<Case> cases = {
        {"nothing kept and no Documents: home", [](FreshHome&, QSettings&) { return fs::path(); },
         [](const FreshHome& h) { return h.home; }},
        {"nothing kept: Documents",
         [](FreshHome& h, QSettings&) {
             fs::create_directories(h.home / "Documents");
             return fs::path();
         },
         [](const FreshHome& h) { return h.home / "Documents"; }},
        {"the user-dirs file names another Documents",
         [](FreshHome& h, QSettings&) {
             fs::create_directories(h.home / ".config");
             fs::create_directories(h.home / "Papers");
             fs::create_directories(h.home / "Documents");
             // The temporary stream closes at the end of this statement, so the line is on disk
             // before startFolder() is asked. $HOME is written literally and left for the reader
             // of the file to expand. Documents exists too, so ignoring the file would give a
             // different folder and fail the row.
             std::ofstream(h.home / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
             return fs::path();
         },
         [](const FreshHome& h) { return h.home / "Papers"; }},
        {"a Documents the user-dirs file names but that is gone: home",
         [](FreshHome& h, QSettings&) {
             fs::create_directories(h.home / ".config");
             std::ofstream(h.home / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Gone\"\n";
             return fs::path();
         },
         [](const FreshHome& h) { return h.home; }},
        {"the folder kept for the kind",
         [keep](FreshHome& h, QSettings& p) {
             fs::create_directories(h.home / "Documents");
             fs::create_directories(h.root / "Backups");
             keep(p, FileDialogKind::backups, (h.root / "Backups").string());
             return fs::path();
         },
         [](const FreshHome& h) { return h.root / "Backups"; }},
        {"a kept folder that no longer exists: Documents",
         [keep](FreshHome& h, QSettings& p) {
             fs::create_directories(h.home / "Documents");
             keep(p, FileDialogKind::backups, (h.root / "Unplugged" / "Backups").string());
             return fs::path();
         },
         [](const FreshHome& h) { return h.home / "Documents"; }},
        {"a kept path that is now a file: home",
         [keep](FreshHome& h, QSettings& p) {
             // The path exists but is no folder, so a bare existence check would wrongly accept
             // it. With no Documents in this home, the search ends at home.
             std::ofstream(h.root / "Backups") << "now a file";
             keep(p, FileDialogKind::backups, (h.root / "Backups").string());
             return fs::path();
         },
         [](const FreshHome& h) { return h.home; }},
        {"a folder kept for another kind only: Documents",
         [keep](FreshHome& h, QSettings& p) {
             fs::create_directories(h.home / "Documents");
             fs::create_directories(h.root / "Reports");
             // Stored under the key of diagnosticReports, while the loop below asks for backups,
             // so an existing folder must still be passed over.
             keep(p, FileDialogKind::diagnosticReports, (h.root / "Reports").string());
             return fs::path();
         },
         [](const FreshHome& h) { return h.home / "Documents"; }},
        {"an empty kept value: home",
         [keep](FreshHome&, QSettings& p) {
             keep(p, FileDialogKind::backups, "");
             return fs::path();
         },
         [](const FreshHome& h) { return h.home; }},
        {"a relative kept value is not the working directory's: home",
         [keep](FreshHome& h, QSettings& p) {
             // The relative name does exist under the working directory. Resolving it there would
             // yield elsewhere/Backups, a real folder, so only refusing relative values gives
             // home.
             fs::create_directories(h.elsewhere / "Backups");
             keep(p, FileDialogKind::backups, "Backups");
             return fs::path();
         },
         [](const FreshHome& h) { return h.home; }},
        {"a kept folder whose name is not UTF-8, byte for byte",
         [keep](FreshHome& h, QSettings& p) {
             // A lone E9 byte is not valid UTF-8, so a round trip through decoded text would
             // change the name and the folder would no longer be found.
             const fs::path odd = h.root / "caf\xE9";
             fs::create_directories(odd);
             keep(p, FileDialogKind::backups, odd.string());
             return fs::path();
         },
         [](const FreshHome& h) { return h.root / "caf\xE9"; }},
        {"the proposed folder before the kept one",
         [keep](FreshHome& h, QSettings& p) {
             fs::create_directories(h.root / "Backups");
             fs::create_directories(h.root / "Media");
             keep(p, FileDialogKind::backups, (h.root / "Backups").string());
             return h.root / "Media";
         },
         [](const FreshHome& h) { return h.root / "Media"; }},
        {"a proposed folder that is gone: the kept one",
         [keep](FreshHome& h, QSettings& p) {
             fs::create_directories(h.root / "Backups");
             keep(p, FileDialogKind::backups, (h.root / "Backups").string());
             // Ejected is never created, so the proposal is skipped and the search goes on to the
             // kept folder, not straight to Documents or home.
             return h.root / "Ejected";
         },
         [](const FreshHome& h) { return h.root / "Backups"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared first and so destroyed last: the folders object and the settings are gone, with
        // any pending write done, before the home and its INI file are.
        FreshHome home;
        auto preferences = home.preferences();
        // Has to run before startFolder(), since it creates the folders and stores the values that
        // the lookup depends on.
        const fs::path proposed = c.arrange(home, *preferences);
        const FileDialogFolders folders(preferences);
        const fs::path start = folders.startFolder(FileDialogKind::backups, proposed);
        EXPECT_EQ(start, c.expected(home));
        EXPECT_NE(start, home.elsewhere);
    }
}

TEST(FileDialogFoldersTest, KeepsTheChosenFilesFolderOrTheChosenFolderForItsKindOnly) {
    FreshHome home;
    fs::create_directories(home.root / "Backups");
    fs::create_directories(home.root / "Exports" / "Clips");
    auto preferences = home.preferences();
    const FileDialogFolders folders(preferences);

    folders.remember(FileDialogKind::backups, home.root / "Backups" / "Tovrin Tags.json");  // a file not yet written
    // Clips is an existing folder, so it is kept itself and not its parent Exports. The JSON path
    // above names nothing on disk, so its parent Backups is kept.
    folders.remember(FileDialogKind::exports, home.root / "Exports" / "Clips");
    EXPECT_EQ(folders.startFolder(FileDialogKind::backups), home.root / "Backups");
    EXPECT_EQ(folders.startFolder(FileDialogKind::exports), home.root / "Exports" / "Clips");
    EXPECT_EQ(folders.startFolder(FileDialogKind::diagnosticReports), home.home);

    // Kept across the object: a new one over the same file sees them.
    preferences->sync();
    const FileDialogFolders again(home.preferences());
    EXPECT_EQ(again.startFolder(FileDialogKind::backups), home.root / "Backups");

    // Without preferences nothing is kept, and nothing fails.
    const FileDialogFolders forgetful;
    // Backups exists, so if this call had kept anything the next lookup would return it and not
    // home.
    forgetful.remember(FileDialogKind::backups, home.root / "Backups" / "x.json");
    EXPECT_EQ(forgetful.startFolder(FileDialogKind::backups), home.home);
}

// Answers the next file dialog with the path typed, or dismisses it.
void answerNextDialog(std::optional<QString> name, QString* shownDirectory) {
    // Call this before the dialog runs, because running it blocks the caller. The timer then ticks
    // inside the dialog's own event loop. It has no parent and frees itself once it has found a
    // dialog.
    auto* poll = new QTimer;
    // The name is copied since this function returns before the first tick. shownDirectory is only
    // a pointer, so its target must outlive the dialog.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, name, shownDirectory] {
        QFileDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* candidate = qobject_cast<QFileDialog*>(widget); candidate && candidate->isVisible()) dialog = candidate;
        // Nothing is visible yet, so the timer keeps running and looks again 10 ms later.
        if (!dialog) return;
        // Stopped before the dialog is answered, so no later tick can answer a second one.
        // Deletion is deferred because this code runs from the timer's own signal.
        poll->stop();
        poll->deleteLater();
        *shownDirectory = dialog->directory().absolutePath();
        if (!name) return dialog->reject();
        // As the user does: the path typed into the name field.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(*name);
        // accept() is protected in QFileDialog but public in QDialog. The call through the base is
        // virtual, so QFileDialog's own handling of the typed name still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    poll->start(10);
}

TEST(FileDialogFoldersTest, APlacedDialogOpensThereAndKeepsWhereItWasAccepted) {
    FreshHome home;
    fs::create_directories(home.home / "Documents");
    fs::create_directories(home.root / "Backups");
    auto preferences = home.preferences();
    // Starts without preferences and gets them through keepIn(), the other way to attach them
    // besides the constructor.
    const auto folders = std::make_shared<FileDialogFolders>();
    folders->keepIn(preferences);
    // Places a fresh dialog without running it and reports where it would open, so the kept folder
    // can be probed without changing it.
    const auto shown = [&] {
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        folders->place(dialog, FileDialogKind::backups);
        return dialog.directory().absolutePath().toStdString();
    };
    EXPECT_EQ(shown(), (home.home / "Documents").string()) << "not the working directory";

    QString seen;
    {
        QFileDialog dialog;
        // Qt's own dialog is required: the name field that answerNextDialog() looks up by object
        // name belongs to it, and a native one would have no such child.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        folders->place(dialog, FileDialogKind::backups);
        answerNextDialog(QString::fromStdString((home.root / "Backups" / "Tovrin Tags.json").string()), &seen);
        EXPECT_EQ(runFileDialog(dialog), home.root / "Backups" / "Tovrin Tags.json");
    }
    // Recorded before the name was typed, so this is where the dialog opened. The next line shows
    // that accepting then moved the following dialog to Backups.
    EXPECT_EQ(seen.toStdString(), (home.home / "Documents").string());
    EXPECT_EQ(shown(), (home.root / "Backups").string());

    // A dismissed dialog keeps nothing.
    {
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        folders->place(dialog, FileDialogKind::backups);
        // Moves the dialog away from Backups before it is dismissed. If a dismissal kept the
        // current folder, the last check would see root.
        dialog.setDirectory(QString::fromStdString(home.root.path().string()));
        answerNextDialog(std::nullopt, &seen);
        EXPECT_FALSE(runFileDialog(dialog));
    }
    EXPECT_EQ(shown(), (home.root / "Backups").string());
}

}  // namespace
}  // namespace tovrin
