/*
 * Connects the native dialogs and desktop services to the application in two stages.
 * giveWindowServices() fills the process description before the state exists;
 * installWindowChoosers() needs the finished state and hands its areas their choosers. Both are
 * meant to receive the same FileDialogFolders, so that the dialogs share their remembered folders.
 */
#include "Tovrin/mainwindow/window_choosers.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/browserui/native_directory_chooser.h"
#include "Tovrin/browserui/native_export_folder_chooser.h"
#include "Tovrin/browserui/native_image_file_chooser.h"
#include "Tovrin/browserui/native_save_location_chooser.h"
#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/documentviewer/document_find_session.h"
#include "Tovrin/documentviewer/documentviewer_ui/document_find_window_host.h"
#include "Tovrin/jobsui/system_user_notification_poster.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_backup_dialogs.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/tags_ui/tag_file_dialogs.h"

#include <QGuiApplication>

namespace tovrin {

void giveWindowServices(TovrinApplication::Process& process, std::shared_ptr<FileDialogFolders> folders,
                        const QDBusConnection& bus) {
    // The pointer was taken by value, so moving it leaves the caller's own copy usable for
    // installWindowChoosers().
    process.directoryChooser = std::make_shared<NativeDirectoryChooser>(std::move(folders));
    process.jobNotificationPoster =
        std::make_shared<SystemUserNotificationPoster>(bus, [] {}, SystemUserNotificationPoster::activateMainWindow);
    // Asks Qt at each call, so the answer follows focus changes instead of being fixed at startup.
    process.isApplicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
}

void installWindowChoosers(AppStateAreas& state, const std::shared_ptr<FileDialogFolders>& folders) {
    const AppStateServices& services = state.services();
    // The state owns its preferences and outlives every dialog it asks through.
    folders->keepIn(std::shared_ptr<QSettings>(std::shared_ptr<void>(), &services.defaults()));
    // The null parent here and below ties the dialogs to no particular window at this point, since
    // the asking window is known only when a command runs.
    services.userTags().setFileChooser(std::make_shared<TagFileDialogs>(nullptr, folders));
    state.watches().setBackupFileChooser(std::make_shared<MomentWatchBackupDialogs>(nullptr, folders));
    services.clipExports().setFolderChooser(std::make_shared<NativeExportFolderChooser>(nullptr, folders));
    state.search().setImageFileChooser(std::make_shared<NativeImageFileChooser>(nullptr, folders));
    state.intelligence().setSaveLocationChooser(std::make_shared<NativeSaveLocationChooser>(folders));
    services.documentFind().setResponders(std::make_shared<WidgetFindResponders>());
}

}  // namespace tovrin
