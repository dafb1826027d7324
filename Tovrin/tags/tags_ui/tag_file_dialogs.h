#pragma once
// The tag controller's file choices as Qt dialogs: a save dialog for a JSON
// backup proposing its name, an open dialog for one JSON backup, and an open
// dialog for one file standing for a missing tagged file, with the message
// as its title, opened in the folder the file was recorded in while it is one. Modal, over the given window, else over the window that
// asks; each opens where FileDialogFolders says for its kind. On the main
// thread; the non-native Qt dialog, so the message always shows.
//
//   appState.services().userTags().setFileChooser(std::make_shared<TagFileDialogs>(nullptr, folders));

#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/uikit/file_dialog_folders.h"

#include <QFileDialog>
#include <QPointer>

#include <memory>

namespace tovrin {

class TagFileDialogs final : public UserTagFileChoosing {
public:
    explicit TagFileDialogs(QWidget* parent = nullptr, std::shared_ptr<const FileDialogFolders> folders = {});

    std::optional<std::filesystem::path> chooseBackupDestination(const std::string& proposedName) override;
    std::optional<std::filesystem::path> chooseBackupFile() override;
    std::optional<std::filesystem::path> chooseOriginalFile(const std::string& message) override;
    std::optional<std::filesystem::path> chooseOriginalFile(const std::string& message,
                                                            const std::filesystem::path& recordedFolder) override;

    // The configured dialogs, not yet shown.
    static std::unique_ptr<QFileDialog> makeBackupDestinationDialog(const std::string& proposedName,
                                                                    QWidget* parent = nullptr);
    static std::unique_ptr<QFileDialog> makeBackupFileDialog(QWidget* parent = nullptr);
    static std::unique_ptr<QFileDialog> makeOriginalFileDialog(const std::string& message, QWidget* parent = nullptr);

private:
    QPointer<QWidget> m_parent;
    std::shared_ptr<const FileDialogFolders> m_folders;
};

}  // namespace tovrin
