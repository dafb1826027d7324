/*
 * Builds three Qt file dialogs and runs them for the tag controller. The static make functions
 * only configure a dialog. Each choose method makes one over the asking window, has the folder
 * object place it for its kind, then returns what runFileDialog gives. Placing comes before
 * running, so that the dialog starts out in the chosen folder.
 */
#include "Tovrin/tags/tags_ui/tag_file_dialogs.h"

#include "Tovrin/uikit/file_dialog_choice.h"

#include "TovrinInteractionTypes/interaction_id.h"

namespace tovrin {
namespace {

const QString kJsonFilter = QStringLiteral("JSON (*.json)");

std::unique_ptr<QFileDialog> makeDialog(QWidget* parent, QFileDialog::AcceptMode mode) {
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(mode);
    // Both open dialogs share one object name and the save dialog has another, so code that finds
    // a dialog by name depends on the mode passed here.
    dialog->setObjectName(QString::fromUtf8(mode == QFileDialog::AcceptSave ? InteractionID::SystemPanel::save
                                                                            : InteractionID::SystemPanel::open));
    dialog->setModal(true);
    return dialog;
}

}  // namespace

// A null folders pointer is replaced by a default object, so the choose methods can use m_folders
// unchecked.
TagFileDialogs::TagFileDialogs(QWidget* parent, std::shared_ptr<const FileDialogFolders> folders)
    : m_parent(parent),
      m_folders(folders ? std::move(folders) : std::make_shared<FileDialogFolders>()) {}

std::unique_ptr<QFileDialog> TagFileDialogs::makeBackupDestinationDialog(const std::string& proposedName,
                                                                         QWidget* parent) {
    auto dialog = makeDialog(parent, QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(kJsonFilter);
    // Added when the typed name has no suffix: "tags" becomes "tags.json".
    dialog->setDefaultSuffix(QStringLiteral("json"));
    dialog->selectFile(QString::fromStdString(proposedName));
    return dialog;
}

std::unique_ptr<QFileDialog> TagFileDialogs::makeBackupFileDialog(QWidget* parent) {
    auto dialog = makeDialog(parent, QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(kJsonFilter);
    return dialog;
}

std::unique_ptr<QFileDialog> TagFileDialogs::makeOriginalFileDialog(const std::string& message, QWidget* parent) {
    auto dialog = makeDialog(parent, QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);  // one file, never a folder
    // No name filter is set, so files of other types than JSON can be picked too.
    dialog->setWindowTitle(QString::fromStdString(message));
    return dialog;
}

std::optional<std::filesystem::path> TagFileDialogs::chooseBackupDestination(const std::string& proposedName) {
    // m_parent is a QPointer and reads as null once its widget is gone, so the window is worked
    // out anew for each question.
    auto dialog = makeBackupDestinationDialog(proposedName, askingWindow(m_parent));
    m_folders->place(*dialog, FileDialogKind::backups);
    return runFileDialog(*dialog);
}

std::optional<std::filesystem::path> TagFileDialogs::chooseBackupFile() {
    auto dialog = makeBackupFileDialog(askingWindow(m_parent));
    m_folders->place(*dialog, FileDialogKind::backups);
    return runFileDialog(*dialog);
}

std::optional<std::filesystem::path> TagFileDialogs::chooseOriginalFile(const std::string& message) {
    return chooseOriginalFile(message, {});
}

std::optional<std::filesystem::path> TagFileDialogs::chooseOriginalFile(const std::string& message,
                                                                        const std::filesystem::path& recordedFolder) {
    auto dialog = makeOriginalFileDialog(message, askingWindow(m_parent));
    m_folders->place(*dialog, FileDialogKind::taggedFiles, recordedFolder);
    return runFileDialog(*dialog);
}

}  // namespace tovrin
