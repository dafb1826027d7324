/*
 * Chooses the folder a file dialog starts in and stores the one it was accepted with. place() ties
 * the two together: it sets the directory from startFolder, then hooks the dialog's accepted
 * signal to keep(), which remember() also uses. Stored folders are checked again when read, so one
 * that has since been removed is passed over.
 */
#include "Tovrin/uikit/file_dialog_folders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <system_error>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// Only a whole path: a relative one would be the working directory's.
bool isFolder(const fs::path& path) {
    // The error_code overload reports a missing or unreadable path as false instead of throwing.
    std::error_code error;
    return path.is_absolute() && fs::is_directory(path, error);
}

fs::path pathOf(const QString& text) { return fs::path(QFile::encodeName(text).toStdString()); }

// These names form part of the stored keys, so renaming one loses the folder remembered under it.
const char* kindName(FileDialogKind kind) {
    switch (kind) {
    case FileDialogKind::backups: return "backups";
    case FileDialogKind::exports: return "exports";
    case FileDialogKind::diagnosticReports: return "diagnosticReports";
    case FileDialogKind::referenceImages: return "referenceImages";
    case FileDialogKind::taggedFiles: return "taggedFiles";
    case FileDialogKind::watchedFolders: return "watchedFolders";
    case FileDialogKind::transcriptExports: return "transcriptExports";
    case FileDialogKind::snapshots: return "snapshots";
    case FileDialogKind::openedItems: return "openedItems";
    case FileDialogKind::moveDestinations: return "moveDestinations";
    }
    return "other";
}

void keep(QSettings* preferences, FileDialogKind kind, const fs::path& chosen) {
    if (!preferences || chosen.empty()) return;
    // A chosen folder is kept itself; a file such as /media/a/clip.mov gives /media/a. A file not
    // yet written also gives its parent. A bare file name has no parent, so nothing is stored.
    const fs::path folder = isFolder(chosen) ? chosen : chosen.parent_path();
    if (folder.empty()) return;
    // The bytes, so a folder whose name is not UTF-8 comes back as it is.
    preferences->setValue(QString::fromStdString(fileDialogFolderKey(kind)), QByteArray::fromStdString(folder.native()));
    preferences->sync();
}

}  // namespace

std::string fileDialogFolderKey(FileDialogKind kind) {
    return std::string("preferences.fileDialogs.lastFolder.") + kindName(kind);
}

FileDialogHomeFolders FileDialogHomeFolders::current() {
    return {pathOf(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)), pathOf(QDir::homePath())};
}

FileDialogFolders::FileDialogFolders(std::shared_ptr<QSettings> preferences, HomeFolders homeFolders)
    : m_preferences(std::move(preferences)), m_homeFolders(std::move(homeFolders)) {
    // An empty function passed in would throw when startFolder calls it, so the default takes its
    // place.
    if (!m_homeFolders) m_homeFolders = &FileDialogHomeFolders::current;
}

fs::path FileDialogFolders::startFolder(FileDialogKind kind, const fs::path& proposed) const {
    if (isFolder(proposed)) return proposed;
    if (m_preferences) {
        const QVariant kept = m_preferences->value(QString::fromStdString(fileDialogFolderKey(kind)));
        // A key never written gives an empty path, which isFolder turns down, and the search goes
        // on.
        const fs::path remembered(kept.toByteArray().toStdString());
        if (isFolder(remembered)) return remembered;
    }
    const FileDialogHomeFolders home = m_homeFolders();
    if (isFolder(home.documents)) return home.documents;
    // Home is returned without a check and may be empty, which is why place() tests for that
    // before setting the directory.
    return home.home;
}

void FileDialogFolders::remember(FileDialogKind kind, const fs::path& chosen) const {
    keep(m_preferences.get(), kind, chosen);
}

void FileDialogFolders::place(QFileDialog& dialog, FileDialogKind kind, const fs::path& proposed) const {
    const fs::path start = startFolder(kind, proposed);
    if (!start.empty()) dialog.setDirectory(QFile::decodeName(QByteArray::fromStdString(start.native())));
    // Captures a copy of the shared preferences rather than this object, so the handler works
    // after the object is gone. A later keepIn does not reach dialogs already placed. The dialog
    // is also the connection's context, so the handler ends with it.
    QObject::connect(&dialog, &QDialog::accepted, &dialog, [&dialog, kind, preferences = m_preferences] {
        const QStringList chosen = dialog.selectedFiles();
        if (!chosen.isEmpty() && !chosen.front().isEmpty()) keep(preferences.get(), kind, pathOf(chosen.front()));
    });
}

}  // namespace tovrin
