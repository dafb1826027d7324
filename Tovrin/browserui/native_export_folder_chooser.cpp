/*
 * Configures a modal folder dialog, has m_folders place it as an export dialog, then runs it until
 * the user answers. Configuring is kept apart from showing, so makeDialog can be called alone to
 * get the dialog unshown. chooseExportFolder owns the dialog through a unique_ptr, which destroys
 * it on return.
 */
#include "Tovrin/browserui/native_export_folder_chooser.h"

#include "Tovrin/uikit/file_dialog_choice.h"

namespace tovrin {

// A null folders is replaced with a default FileDialogFolders, since chooseExportFolder uses
// m_folders without a check.
NativeExportFolderChooser::NativeExportFolderChooser(QWidget* parent, std::shared_ptr<const FileDialogFolders> folders)
    : m_parent(parent), m_folders(folders ? std::move(folders) : std::make_shared<FileDialogFolders>()) {}

std::unique_ptr<QFileDialog> NativeExportFolderChooser::makeDialog(const std::string& message, QWidget* parent) {
    auto dialog = std::make_unique<QFileDialog>(parent);
    // Qt's own dialog, so the message and the button's label always show.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setOption(QFileDialog::ReadOnly, false);  // "New Folder" stays
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowTitle(QString::fromStdString(message));
    dialog->setLabelText(QFileDialog::Accept, QString::fromUtf8(kExportFolderPrompt));
    dialog->setModal(true);
    return dialog;
}

std::optional<std::filesystem::path> NativeExportFolderChooser::chooseExportFolder(const std::string& message) {
    // m_parent is a QPointer, so a parent destroyed since construction arrives here as null, not
    // as a dangling pointer.
    auto dialog = makeDialog(message, askingWindow(m_parent));
    m_folders->place(*dialog, FileDialogKind::exports);
    return runFileDialog(*dialog);
}

}  // namespace tovrin
