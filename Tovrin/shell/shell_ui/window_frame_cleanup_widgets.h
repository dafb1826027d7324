#pragma once
// The legacy window-frame cleanup trigger for a primary window whose
// geometry lives in the user defaults under its autosave name: when the
// cleanup removed keys, the window's geometry (saveGeometry) is written
// there again.
//
//   scheduleLegacyWindowFrameCleanup(*window, state.defaults(), "MainWindow");
//
// Main thread only; call it once the window is visible.

#include <QSettings>
#include <QWidget>

#include <memory>
#include <string>

namespace tovrin {

void scheduleLegacyWindowFrameCleanup(QWidget& window, std::shared_ptr<QSettings> defaults,
                                      std::string frameAutosaveName);

}  // namespace tovrin
