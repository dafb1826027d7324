#pragma once
// The dialogs the application state and its services ask the user through,
// made once for the process: without them a person's command (a backup, a
// restore, locating a moved file, an export whose rule asks for the folder,
// a reference image, a transcript saved where the user says) would do
// nothing. Each dialog opens over the window whose command asks (the window
// holding the keyboard then) and where the FileDialogFolders shared by all of
// them says, which keeps the last folder of each kind in the state's
// preferences.
//
//   auto folders = std::make_shared<FileDialogFolders>();
//   auto process = TovrinApplication::Process::current();
//   giveWindowServices(process, folders, QDBusConnection::sessionBus());
//   TovrinApplication root(std::move(process), std::move(stages));
//   if (!root.startupFailure()) installWindowChoosers(*root.appState(), folders);
//
// Main thread only.

#include "Tovrin/shell/tovrin_application.h"
#include "Tovrin/uikit/file_dialog_folders.h"

#include <QDBusConnection>

#include <memory>

namespace tovrin {

class AppStateAreas;

// What the root takes from the windows before it builds the state: the
// browser's folder dialogs, the desktop notification poster on the bus and
// whether the application is in front.
void giveWindowServices(TovrinApplication::Process& process, std::shared_ptr<FileDialogFolders> folders,
                        const QDBusConnection& bus);

// The state's dialogs: the tag controller's backup and locate dialogs, the
// Moment Watch backup dialogs, the export folder dialog of the clip exports,
// the Visual Search reference image, the save dialog of transcript exports
// and the document find's focus return. The folders keep their choices in
// the state's preferences from now on.
void installWindowChoosers(AppStateAreas& state, const std::shared_ptr<FileDialogFolders>& folders);

}  // namespace tovrin
