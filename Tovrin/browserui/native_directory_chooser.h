#pragma once
// The folder choices of the browser as Qt dialogs: a modal, single-folder
// dialog on the main thread, over the window that asks, opened in the folder
// the choice proposes, else where FileDialogFolders says for its kind. The
// non-native Qt dialog is used so that the message and the accept button's
// label always show.
//
//   NativeDirectoryChooser chooser(folders);
//   if (auto folder = chooser.chooseMoveDestination(selection)) planMove(*folder);

#include "Tovrin/browser/browser.h"
#include "Tovrin/uikit/file_dialog_folders.h"

#include <QFileDialog>

#include <memory>

namespace tovrin {

class NativeDirectoryChooser final : public DirectoryChoosing {
public:
    explicit NativeDirectoryChooser(std::shared_ptr<const FileDialogFolders> folders = {});

    std::optional<std::filesystem::path> chooseMoveDestination(
        const std::vector<std::filesystem::path>& sources) override;
    std::optional<std::filesystem::path> chooseAccessRestoration(
        const std::optional<std::filesystem::path>& suggestedFolder) override;
    std::optional<std::filesystem::path> chooseFolderToBrowse(const std::filesystem::path& startFolder) override;
    std::optional<std::filesystem::path> chooseIntelligenceFolder() override;
    std::optional<std::filesystem::path> chooseIntelligenceReconnection(const std::filesystem::path& startFolder) override;
    std::optional<std::filesystem::path> chooseOutputFolder(const std::string& message) override;

    // The configured dialogs, not yet shown. sources must not be empty.
    static std::unique_ptr<QFileDialog> makeMoveDestinationDialog(const std::vector<std::filesystem::path>& sources);
    static std::unique_ptr<QFileDialog> makeAccessRestorationDialog(
        const std::optional<std::filesystem::path>& suggestedFolder);
    static std::unique_ptr<QFileDialog> makeFolderToBrowseDialog(const std::filesystem::path& startFolder);
    static std::unique_ptr<QFileDialog> makeIntelligenceFolderDialog();
    static std::unique_ptr<QFileDialog> makeIntelligenceReconnectionDialog(const std::filesystem::path& startFolder);
    static std::unique_ptr<QFileDialog> makeOutputFolderDialog(const std::string& message);

private:
    std::optional<std::filesystem::path> run(std::unique_ptr<QFileDialog> dialog, FileDialogKind kind,
                                             const std::filesystem::path& proposed = {}) const;

    std::shared_ptr<const FileDialogFolders> m_folders;
};

}  // namespace tovrin
