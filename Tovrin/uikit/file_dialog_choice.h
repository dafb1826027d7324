#pragma once
// The one path a file dialog was accepted with, or none when it was
// dismissed or accepted empty; and the window a dialog asked for now
// belongs over.
#include <QFileDialog>

#include <filesystem>
#include <optional>

namespace tovrin {

std::optional<std::filesystem::path> runFileDialog(QFileDialog& dialog);

// The given window when there is one, else the window holding the keyboard
// (the one whose command asks), else the modal dialog in front; null when
// none: the dialog is then a window of its own. Main thread.
QWidget* askingWindow(QWidget* given = nullptr);

}  // namespace tovrin
