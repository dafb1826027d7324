/*
 * Asks for a JPEG destination in a file dialog and returns the chosen path, or nothing when the
 * dialog is cancelled.
 */
#include "Tovrin/videoviewer/videoviewer_ui/file_dialog_save_destination_chooser.h"

#include "Tovrin/uikit/file_dialog_folders.h"

#include <QFileDialog>

namespace tovrin {

std::optional<std::filesystem::path> FileDialogSaveDestinationChooser::chooseSaveFile(
    const std::filesystem::path& folder, const std::string& proposedName) {
    // The video's folder; Documents or home when that is gone, not the working directory.
    const auto start = FileDialogFolders().startFolder(FileDialogKind::snapshots, folder);
    // A full path rather than a bare name, so the dialog opens in the start folder with the name
    // already filled in.
    const QString proposed = QString::fromStdString((start / proposedName).string());
    const QString chosen = QFileDialog::getSaveFileName(m_window, QStringLiteral("Save Snapshot As\u2026"), proposed,
                                                        QStringLiteral("JPEG images (*.jpg *.jpeg)"));
    if (chosen.isEmpty()) return std::nullopt;
    return std::filesystem::path(chosen.toStdString());
}

}  // namespace tovrin
