#pragma once
// The folder an export saves into, asked with a Qt dialog: modal, folders
// only, new folders allowed, one folder, the export's message as its title
// and "Save Here" on the accept button. Main thread.
//
//   exports.setFolderChooser(std::make_shared<NativeExportFolderChooser>());

#include "Tovrin/clipexportservice/clip_export_service.h"

#include <QFileDialog>

#include <memory>

namespace tovrin {

class NativeExportFolderChooser final : public ExportFolderChoosing {
public:
    std::optional<std::filesystem::path> chooseExportFolder(const std::string& message) override;

    // The configured dialog, not yet shown.
    static std::unique_ptr<QFileDialog> makeDialog(const std::string& message);
};

}  // namespace tovrin
