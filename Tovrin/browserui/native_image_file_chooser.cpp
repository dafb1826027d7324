/*
 * Asks for one image without blocking the caller. chooseImage configures and places the dialog,
 * connects its finished signal and returns once it is open; the answer reaches done later from the
 * event loop. The dialog belongs to no scope here and is deleted when it closes.
 */
#include "Tovrin/browserui/native_image_file_chooser.h"

#include "Tovrin/uikit/file_dialog_choice.h"

namespace tovrin {

NativeImageFileChooser::NativeImageFileChooser(QWidget* parent, std::shared_ptr<const FileDialogFolders> folders)
    : m_parent(parent), m_folders(folders ? std::move(folders) : std::make_shared<FileDialogFolders>()) {}

QFileDialog* NativeImageFileChooser::makeDialog(QWidget* parent) {
    auto* dialog = new QFileDialog(parent);
    // Qt's own dialog, so the message and the button's label always show.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(QString::fromUtf8(kFilter));
    dialog->setWindowTitle(QString::fromUtf8(kMessage));
    dialog->setLabelText(QFileDialog::Accept, QString::fromUtf8(kPrompt));
    // Deletion hangs on closing, so a caller that neither shows the dialog nor gives it a parent
    // has to delete it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}

void NativeImageFileChooser::chooseImage(Done done) {
    QFileDialog* dialog = makeDialog(askingWindow(m_parent.data()));
    m_folders->place(*dialog, FileDialogKind::referenceImages);
    // Held by shared_ptr because the lambda's own captures are const; the flag keeps a repeated
    // finished signal from calling done twice.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done, answered](int result) {
        if (*answered) return;
        *answered = true;
        const QStringList files = dialog->selectedFiles();
        // Accepting with no file or an empty name is answered like a dismissal, so done never gets
        // an empty path.
        if (result == QDialog::Accepted && !files.isEmpty() && !files.front().isEmpty())
            done(std::filesystem::path(files.front().toStdString()));
        else
            done(std::nullopt);
    });
    dialog->open();
}

}  // namespace tovrin
