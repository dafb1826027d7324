/*
 * Runs a file dialog modally and reduces its answer to the first selected path, and finds the
 * top-level window that a new dialog should belong to.
 */
#include "Tovrin/uikit/file_dialog_choice.h"

#include <QApplication>

namespace tovrin {

std::optional<std::filesystem::path> runFileDialog(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
    return std::filesystem::path(chosen.front().toStdString());
}

QWidget* askingWindow(QWidget* given) {
    if (given) return given->window();
    if (QWidget* active = QApplication::activeWindow()) return active;
    return QApplication::activeModalWidget();
}

}  // namespace tovrin
