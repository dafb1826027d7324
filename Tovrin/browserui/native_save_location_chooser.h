#pragma once
// Where to save one file, asked with a Qt save dialog: modal, the name field
// preset, opened in the given folder; the dialog itself confirms replacing
// an existing file. Main thread.
//
//   state.setSaveLocationChooser(std::make_shared<NativeSaveLocationChooser>());

#include "Tovrin/browser/save_location_choosing.h"

#include <QFileDialog>

#include <memory>

namespace tovrin {

class NativeSaveLocationChooser final : public SaveLocationChoosing {
public:
    std::optional<std::filesystem::path> chooseSaveLocation(const std::string& suggestedName,
                                                            const std::filesystem::path& startingFolder) override;

    // The configured dialog, not yet shown.
    static std::unique_ptr<QFileDialog> makeDialog(const std::string& suggestedName,
                                                   const std::filesystem::path& startingFolder);
};

}  // namespace tovrin
