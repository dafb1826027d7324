/*
 * Adapts a widget window to the cleanup trigger: it passes a guarded pointer, a callback returning
 * the autosave name and a callback storing the geometry under the given name.
 */
#include "Tovrin/shell/shell_ui/window_frame_cleanup_widgets.h"

#include "Tovrin/shell/legacy_window_frame_cleanup_trigger.h"

#include <QPointer>

namespace tovrin {

void scheduleLegacyWindowFrameCleanup(QWidget& window, std::shared_ptr<QSettings> defaults,
                                      std::string frameAutosaveName) {
    // The callbacks may outlive the window, so they hold a guarded pointer that turns null with
    // it.
    const QPointer<QWidget> target(&window);
    scheduleLegacyWindowFrameCleanup(LegacyWindowFrameCleanupTrigger::Window{
        QPointer<QObject>(target.data()), [frameAutosaveName] { return frameAutosaveName; },
        [target, defaults](const std::string& name) {
            if (!target || !defaults) return;
            defaults->setValue(QString::fromStdString(name), target->saveGeometry());
            defaults->sync();
        }});
}

}  // namespace tovrin
