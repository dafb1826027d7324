#pragma once
// Where a file dialog opens: the folder its caller proposes while that is a
// folder, else the folder last used for that kind of file while it still is
// one, else the user's Documents folder when it exists, else home; never the
// process's working directory. The folder a dialog was accepted in is kept
// in the preferences, one key a kind ("preferences.fileDialogs.lastFolder."
// and the kind's name), as the path's bytes.
//
//   auto folders = std::make_shared<FileDialogFolders>(preferences);
//   QFileDialog dialog;
//   folders->place(dialog, FileDialogKind::backups);
//   runFileDialog(dialog);   // accepted: the chosen file's folder is kept for next time
//
// A FileDialogFolders made before the preferences are known keeps nothing
// until keepIn gives it them. Main thread only.

#include <QFileDialog>
#include <QSettings>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tovrin {

// The kinds of file the dialogs remember a folder for.
enum class FileDialogKind {
    backups = 1,        // tags and Moment Watch backups, written and read
    exports,            // the folders exports are saved into
    diagnosticReports,  // the support report archive
    referenceImages,    // Visual Search's reference image
    taggedFiles,        // a tagged file located again after a move
    watchedFolders,     // folders turned over to background intelligence
    transcriptExports,  // transcripts and evidence logs saved one file at a time
    snapshots,          // video frames saved as pictures
    openedItems,        // files and folders opened, or given back their access
    moveDestinations,   // the folders files are moved into
};

// The preferences key of a kind.
std::string fileDialogFolderKey(FileDialogKind kind);

// The user's folders a dialog falls back to.
struct FileDialogHomeFolders {
    std::filesystem::path documents;  // empty when none is named
    std::filesystem::path home;

    // Documents as QStandardPaths names it (the user-dirs file, else
    // ~/Documents), home as QDir does.
    static FileDialogHomeFolders current();
};

class FileDialogFolders {
public:
    using HomeFolders = std::function<FileDialogHomeFolders()>;

    explicit FileDialogFolders(std::shared_ptr<QSettings> preferences = {},
                               HomeFolders homeFolders = &FileDialogHomeFolders::current);

    // The preferences the folders are kept in from now on.
    void keepIn(std::shared_ptr<QSettings> preferences) { m_preferences = std::move(preferences); }
    const std::shared_ptr<QSettings>& preferences() const { return m_preferences; }

    // The folder a dialog of that kind opens in (see above); proposed may be empty.
    std::filesystem::path startFolder(FileDialogKind kind, const std::filesystem::path& proposed = {}) const;
    // Keeps the folder of what a dialog of that kind was accepted with: the
    // chosen folder itself, else the chosen file's folder.
    void remember(FileDialogKind kind, const std::filesystem::path& chosen) const;

    // Opens the dialog in startFolder and keeps the folder it is accepted
    // with (exec() or open()); the dialog may outlive this object.
    void place(QFileDialog& dialog, FileDialogKind kind, const std::filesystem::path& proposed = {}) const;

private:
    std::shared_ptr<QSettings> m_preferences;
    HomeFolders m_homeFolders;
};

}  // namespace tovrin
