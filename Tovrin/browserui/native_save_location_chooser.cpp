#include "Tovrin/browserui/native_save_location_chooser.h"

#include "Tovrin/uikit/file_dialog_choice.h"

namespace tovrin {

std::unique_ptr<QFileDialog> NativeSaveLocationChooser::makeDialog(const std::string& suggestedName,
                                                                   const std::filesystem::path& startingFolder) {
    auto dialog = std::make_unique<QFileDialog>();
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog->setDirectory(QString::fromStdString(startingFolder.string()));
    dialog->selectFile(QString::fromStdString(suggestedName));
    dialog->setModal(true);
    return dialog;
}

std::optional<std::filesystem::path> NativeSaveLocationChooser::chooseSaveLocation(
    const std::string& suggestedName, const std::filesystem::path& startingFolder) {
    auto dialog = makeDialog(suggestedName, startingFolder);
    return runFileDialog(*dialog);
}

}  // namespace tovrin
