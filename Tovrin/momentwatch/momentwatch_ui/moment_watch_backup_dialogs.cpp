/*
 * Builds the Qt file dialogs for saving and opening a backup and turns each dialog's closing into
 * one callback. makeDialog sets what both kinds share, and the two static makers add their own
 * file mode. The choose methods build a dialog, let m_folders place it and hand it to show(),
 * which returns at once; the answer arrives later as a path, or as nullopt when nothing was
 * chosen.
 */
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_backup_dialogs.h"

#include "Tovrin/uikit/file_dialog_choice.h"

#include "TovrinInteractionTypes/interaction_id.h"

namespace tovrin {
namespace {

QFileDialog* makeDialog(QWidget* parent, QFileDialog::AcceptMode mode) {
    auto* dialog = new QFileDialog(parent);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(mode);
    dialog->setObjectName(QString::fromUtf8(mode == QFileDialog::AcceptSave ? InteractionID::SystemPanel::save
                                                                            : InteractionID::SystemPanel::open));
    dialog->setNameFilter(QString::fromUtf8(BackupFileChooser::kFilter));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}

}  // namespace

// A null folders is replaced by a default FileDialogFolders, so the choose methods can call
// place() without a check.
MomentWatchBackupDialogs::MomentWatchBackupDialogs(QWidget* parent, std::shared_ptr<const FileDialogFolders> folders)
    : m_parent(parent), m_folders(folders ? std::move(folders) : std::make_shared<FileDialogFolders>()) {}

QFileDialog* MomentWatchBackupDialogs::makeSaveDialog(const std::string& proposedName, QWidget* parent) {
    QFileDialog* dialog = makeDialog(parent, QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("json"));
    dialog->selectFile(QString::fromStdString(proposedName));
    return dialog;
}

QFileDialog* MomentWatchBackupDialogs::makeOpenDialog(QWidget* parent) {
    QFileDialog* dialog = makeDialog(parent, QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);  // one file
    return dialog;
}

void MomentWatchBackupDialogs::show(QFileDialog* dialog, Done done) const {
    auto answered = std::make_shared<bool>(false);
    // The lambda's captures are const, so the flag sits behind a shared pointer; exchange sets it
    // and returns the old value, so only the first finished signal reaches done.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done), answered](int result) {
        if (std::exchange(*answered, true)) return;
        const QStringList files = dialog->selectedFiles();
        // Cancelling gives nullopt, and so does accepting with no file or an empty name, so done
        // never gets an empty path.
        if (result == QDialog::Accepted && !files.isEmpty() && !files.front().isEmpty())
            done(std::filesystem::path(files.front().toStdString()));
        else
            done(std::nullopt);
    });
    dialog->open();
}

void MomentWatchBackupDialogs::chooseSaveLocation(const std::string& proposedName, Done done) {
    QFileDialog* dialog = makeSaveDialog(proposedName, askingWindow(m_parent));
    m_folders->place(*dialog, FileDialogKind::backups);
    show(dialog, std::move(done));
}

void MomentWatchBackupDialogs::chooseFileToOpen(Done done) {
    QFileDialog* dialog = makeOpenDialog(askingWindow(m_parent));
    m_folders->place(*dialog, FileDialogKind::backups);
    show(dialog, std::move(done));
}

}  // namespace tovrin
