#include "Tovrin/menucommands/menucommands_ui/open_item_dialog.h"

#include "Tovrin/menucommands/menu_model.h"
#include "Tovrin/uikit/file_dialog_folders.h"

#include <QFileInfo>

namespace tovrin {

OpenItemDialog::OpenItemDialog(QWidget* parent, const std::filesystem::path& startFolder) : QFileDialog(parent) {
    setObjectName(QString::fromLatin1(kOpenItemDialogName));
    // The non-native dialog: the message shows, and accept() is ours.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    // As the other dialogs of the application: the message is the title.
    setWindowTitle(QString::fromUtf8(MenuModel::kOpenPanelMessage));
    setLabelText(QFileDialog::Accept, QStringLiteral("Open"));
    // A current folder that is gone opens Documents or home, not the working directory.
    setDirectory(QString::fromStdString(FileDialogFolders().startFolder(FileDialogKind::openedItems, startFolder).string()));
}

void OpenItemDialog::accept() {
    const QStringList selected = selectedFiles();
    if (selected.size() == 1) {
        const QFileInfo info(selected.front());
        if (info.exists()) {
            m_chosen = std::filesystem::path(info.absoluteFilePath().toStdString());
            QDialog::accept();
            return;
        }
    }
    QFileDialog::accept();
}

std::optional<std::filesystem::path> chooseItemToOpen(QWidget* parent, const std::filesystem::path& startFolder) {
    OpenItemDialog dialog(parent, startFolder);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.chosen();
}

}  // namespace tovrin
