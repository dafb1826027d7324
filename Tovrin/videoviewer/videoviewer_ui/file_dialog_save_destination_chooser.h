#pragma once
// The save dialog behind "Save Snapshot As…": a modal file dialog over the
// given window proposing the name in the folder.
//
//   FileDialogSaveDestinationChooser chooser(viewer);
//   VideoSnapshotFlow flow(appState, chooser);
//
// Main thread only.

#include "Tovrin/videoviewer/videoviewer_control/video_snapshot_flow.h"

#include <QPointer>
#include <QWidget>

namespace tovrin {

class FileDialogSaveDestinationChooser final : public SaveDestinationChooser {
public:
    explicit FileDialogSaveDestinationChooser(QWidget* window) : m_window(window) {}
    std::optional<std::filesystem::path> chooseSaveFile(const std::filesystem::path& folder,
                                                        const std::string& proposedName) override;

private:
    QPointer<QWidget> m_window;
};

}  // namespace tovrin
