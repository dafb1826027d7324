/*
 * Asks where to save one file and blocks until the answer. The start folder is settled first
 * through m_folders, then used both to configure the dialog and to place it, so the two steps
 * agree. The dialog lives only as long as the call.
 */
#include "Tovrin/browserui/native_save_location_chooser.h"

#include "Tovrin/uikit/file_dialog_choice.h"

namespace tovrin {

NativeSaveLocationChooser::NativeSaveLocationChooser(std::shared_ptr<const FileDialogFolders> folders)
    : m_folders(folders ? std::move(folders) : std::make_shared<FileDialogFolders>()) {}

std::unique_ptr<QFileDialog> NativeSaveLocationChooser::makeDialog(const std::string& suggestedName,
                                                                   const std::filesystem::path& startingFolder,
                                                                   QWidget* parent) {
    // DontUseNativeDialog is not set here, so Qt may show the platform's own save dialog; no
    // custom message or button label depends on Qt's version.
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // With this option off, Qt asks before an existing file is replaced.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog->setDirectory(QString::fromStdString(startingFolder.string()));
    dialog->selectFile(QString::fromStdString(suggestedName));
    dialog->setModal(true);
    return dialog;
}

std::optional<std::filesystem::path> NativeSaveLocationChooser::chooseSaveLocation(
    const std::string& suggestedName, const std::filesystem::path& startingFolder) {
    // The caller's folder is passed as the proposal, and the result, not startingFolder, is used
    // from here on.
    const auto folder = m_folders->startFolder(FileDialogKind::transcriptExports, startingFolder);
    auto dialog = makeDialog(suggestedName, folder, askingWindow());
    m_folders->place(*dialog, FileDialogKind::transcriptExports, folder);
    return runFileDialog(*dialog);
}

}  // namespace tovrin
