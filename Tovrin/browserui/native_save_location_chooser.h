#pragma once
// Where to save one file, asked with a Qt save dialog: modal, the name field
// preset, opened in the given folder (where FileDialogFolders says for
// transcript exports when that is no folder), over the window that asks;
// the dialog itself confirms replacing an existing file. Main thread.
//
//   state.setSaveLocationChooser(std::make_shared<NativeSaveLocationChooser>(folders));

#include "Tovrin/browser/save_location_choosing.h"
#include "Tovrin/uikit/file_dialog_folders.h"

#include <QFileDialog>

#include <memory>

namespace tovrin {

class NativeSaveLocationChooser final : public SaveLocationChoosing {
public:
    explicit NativeSaveLocationChooser(std::shared_ptr<const FileDialogFolders> folders = {});

    std::optional<std::filesystem::path> chooseSaveLocation(const std::string& suggestedName,
                                                            const std::filesystem::path& startingFolder) override;

    // The configured dialog, not yet shown.
    static std::unique_ptr<QFileDialog> makeDialog(const std::string& suggestedName,
                                                   const std::filesystem::path& startingFolder,
                                                   QWidget* parent = nullptr);

private:
    std::shared_ptr<const FileDialogFolders> m_folders;
};

}  // namespace tovrin
