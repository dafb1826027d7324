#pragma once
// Opening URLs through the desktop services of the running GUI application,
// for the file-manager workspace of the application (the engine's default is
// xdg-open, which needs no GUI).
//
//   SystemFileManagerWorkspace workspace(QDBusConnection::sessionBus(), desktopServicesUrlOpener());
//
// Needs a QGuiApplication; main thread.

#include "Tovrin/fileops/file_manager_action_service.h"

namespace tovrin {

// QDesktopServices::openUrl and its answer: the platform decides how (xdg-open,
// or the desktop portal inside a sandbox).
UrlOpener desktopServicesUrlOpener();

}  // namespace tovrin
