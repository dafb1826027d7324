#pragma once
// The one path a file dialog was accepted with, or none when it was
// dismissed or accepted empty.
#include <QFileDialog>

#include <filesystem>
#include <optional>

namespace tovrin {

std::optional<std::filesystem::path> runFileDialog(QFileDialog& dialog);

}  // namespace tovrin
