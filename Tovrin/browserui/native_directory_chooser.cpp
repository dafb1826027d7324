/*
 * Asks the user for a folder, with one pair of methods for each purpose: a make method builds the
 * configured dialog, and a choose method shows it and returns the picked path or nothing. All but
 * chooseFolderToBrowse() go through run(), which ties the dialog to the asking window and lets the
 * shared folder store place it first.
 */
#include "Tovrin/browserui/native_directory_chooser.h"

#include "Tovrin/uikit/file_dialog_choice.h"

namespace tovrin {
namespace {

// Builds the part common to all the dialogs; callers add the start folder. Creating folders is
// allowed for move destinations and output folders, while the others pick one that already exists.
std::unique_ptr<QFileDialog> makeFolderDialog(const std::string& message, const char* prompt, bool canCreateFolders) {
    auto dialog = std::make_unique<QFileDialog>();
    // Set before everything else, as Qt wants this option in place before other dialog properties
    // change.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    // ShowDirsOnly takes effect only in this file mode.
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setOption(QFileDialog::ReadOnly, !canCreateFolders);  // read-only hides "New Folder"
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowTitle(QString::fromStdString(message));
    dialog->setLabelText(QFileDialog::Accept, QString::fromUtf8(prompt));
    dialog->setModal(true);
    return dialog;
}

}  // namespace

// Needs at least one source, since front() on an empty vector is undefined;
// chooseMoveDestination() checks this first. The first source decides the start folder:
// /home/me/a.mov followed by /mnt/b.mov opens in /home/me.
std::unique_ptr<QFileDialog> NativeDirectoryChooser::makeMoveDestinationDialog(
    const std::vector<std::filesystem::path>& sources) {
    auto dialog = makeFolderDialog(moveDestinationMessage(sources), kMoveDestinationPrompt, true);
    dialog->setDirectory(QString::fromStdString(sources.front().parent_path().string()));
    return dialog;
}

std::unique_ptr<QFileDialog> NativeDirectoryChooser::makeAccessRestorationDialog(
    const std::optional<std::filesystem::path>& suggestedFolder) {
    auto dialog = makeFolderDialog(kAccessRestorationMessage, kAccessRestorationPrompt, false);
    // Without a suggestion the dialog keeps its own starting directory.
    if (suggestedFolder) dialog->setDirectory(QString::fromStdString(suggestedFolder->string()));
    return dialog;
}

std::unique_ptr<QFileDialog> NativeDirectoryChooser::makeFolderToBrowseDialog(const std::filesystem::path& startFolder) {
    auto dialog = makeFolderDialog(kFolderToBrowseMessage, kFolderToBrowsePrompt, false);
    dialog->setDirectory(QString::fromStdString(startFolder.string()));
    return dialog;
}

std::unique_ptr<QFileDialog> NativeDirectoryChooser::makeIntelligenceFolderDialog() {
    return makeFolderDialog(kIntelligenceFolderMessage, kIntelligenceFolderPrompt, false);
}

std::unique_ptr<QFileDialog> NativeDirectoryChooser::makeIntelligenceReconnectionDialog(
    const std::filesystem::path& startFolder) {
    auto dialog = makeFolderDialog(kIntelligenceReconnectionMessage, kIntelligenceReconnectionPrompt, false);
    dialog->setDirectory(QString::fromStdString(startFolder.string()));
    return dialog;
}

std::unique_ptr<QFileDialog> NativeDirectoryChooser::makeOutputFolderDialog(const std::string& message) {
    return makeFolderDialog(message, kOutputFolderPrompt, true);
}

// A null store is replaced by a default one, so run() can use m_folders without a check.
NativeDirectoryChooser::NativeDirectoryChooser(std::shared_ptr<const FileDialogFolders> folders)
    : m_folders(folders ? std::move(folders) : std::make_shared<FileDialogFolders>()) {}

std::optional<std::filesystem::path> NativeDirectoryChooser::run(std::unique_ptr<QFileDialog> dialog, FileDialogKind kind,
                                                                 const std::filesystem::path& proposed) const {
    if (QWidget* window = askingWindow()) {
        // The flags are passed along because setParent() with a parent alone clears them, which
        // would embed the dialog in the window as an ordinary child. The unique_ptr still owns the
        // dialog and deletes it on return, which also detaches it from the window.
        dialog->setParent(window, dialog->windowFlags());
        dialog->setModal(true);
    }
    // Comes after the make method has set a start folder, so anything place() sets on the dialog
    // takes precedence.
    m_folders->place(*dialog, kind, proposed);
    return runFileDialog(*dialog);
}

std::optional<std::filesystem::path> NativeDirectoryChooser::chooseOutputFolder(const std::string& message) {
    return run(makeOutputFolderDialog(message), FileDialogKind::exports);
}

std::optional<std::filesystem::path> NativeDirectoryChooser::chooseMoveDestination(
    const std::vector<std::filesystem::path>& sources) {
    // Returns before the dialog is built, as both calls below read the first source.
    if (sources.empty()) return std::nullopt;
    return run(makeMoveDestinationDialog(sources), FileDialogKind::moveDestinations, sources.front().parent_path());
}

std::optional<std::filesystem::path> NativeDirectoryChooser::chooseAccessRestoration(
    const std::optional<std::filesystem::path>& suggestedFolder) {
    return run(makeAccessRestorationDialog(suggestedFolder), FileDialogKind::openedItems,
               suggestedFolder.value_or(std::filesystem::path()));
}

// Bypasses run(), so m_folders is not consulted and the dialog starts at startFolder.
std::optional<std::filesystem::path> NativeDirectoryChooser::chooseFolderToBrowse(const std::filesystem::path& startFolder) {
    auto dialog = makeFolderToBrowseDialog(startFolder);
    return runFileDialog(*dialog);
}

std::optional<std::filesystem::path> NativeDirectoryChooser::chooseIntelligenceFolder() {
    return run(makeIntelligenceFolderDialog(), FileDialogKind::watchedFolders);
}

std::optional<std::filesystem::path> NativeDirectoryChooser::chooseIntelligenceReconnection(
    const std::filesystem::path& startFolder) {
    // Uses the same kind as chooseIntelligenceFolder(), but also proposes the given folder to the
    // store.
    return run(makeIntelligenceReconnectionDialog(startFolder), FileDialogKind::watchedFolders, startFolder);
}

}  // namespace tovrin
