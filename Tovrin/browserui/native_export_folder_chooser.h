#pragma once
// The folder an export saves into, asked with a Qt dialog: modal, folders
// only, new folders allowed, one folder, the export's message as its title
// and "Save Here" on the accept button; over the given window, else over the
// window that asks, opened where FileDialogFolders says for exports. Main
// thread.
//
//   exports.setFolderChooser(std::make_shared<NativeExportFolderChooser>(nullptr, folders));

#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/uikit/file_dialog_folders.h"

#include <QFileDialog>
#include <QPointer>

#include <memory>

namespace tovrin {

class NativeExportFolderChooser final : public ExportFolderChoosing {
public:
    explicit NativeExportFolderChooser(QWidget* parent = nullptr, std::shared_ptr<const FileDialogFolders> folders = {});

    std::optional<std::filesystem::path> chooseExportFolder(const std::string& message) override;

    // The configured dialog, not yet shown.
    static std::unique_ptr<QFileDialog> makeDialog(const std::string& message, QWidget* parent = nullptr);

private:
    QPointer<QWidget> m_parent;
    std::shared_ptr<const FileDialogFolders> m_folders;
};

}  // namespace tovrin
