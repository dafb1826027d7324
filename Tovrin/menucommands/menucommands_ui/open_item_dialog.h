#pragma once
// File > "Open…": one dialog that accepts one existing file or folder (Qt's
// own dialog picks either a file or a folder, so its accept is ours: a
// selected folder is chosen, not entered), with the message as its label.
// The dialog's objectName is "file.open-dialog".
//
//   if (auto chosen = chooseItemToOpen(window, state.currentFolder())) ...
//
// Main thread only.

#include <QFileDialog>

#include <filesystem>
#include <optional>

namespace tovrin {

inline constexpr char kOpenItemDialogName[] = "file.open-dialog";

class OpenItemDialog final : public QFileDialog {
    Q_OBJECT
public:
    explicit OpenItemDialog(QWidget* parent, const std::filesystem::path& startFolder);
    // The accepted file or folder; none until accepted.
    const std::optional<std::filesystem::path>& chosen() const { return m_chosen; }

    void accept() override;

private:
    std::optional<std::filesystem::path> m_chosen;
};

// Runs the dialog modally; none when it was cancelled.
std::optional<std::filesystem::path> chooseItemToOpen(QWidget* parent, const std::filesystem::path& startFolder);

}  // namespace tovrin
