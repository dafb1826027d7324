#pragma once
// tovrin-dev's main makes no application object; the commands that need one
// (QtDBus, futures continuing on the main thread's event loop) make it here.

#include "Tovrin/core/event_loop_wait.h"

#include <QCoreApplication>

namespace tovrin::dev {

inline QCoreApplication& ensureCoreApplication() {
    if (auto* app = QCoreApplication::instance()) return *app;
    static int argc = 1;
    static char name[] = "tovrin-dev";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Commands that draw (icons, fonts, widgets) do it offscreen when no display
// is around; call before making the application object.
inline void preferOffscreenWithoutDisplay() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The commands' wait turn: the event loop's, woken at least every 10 ms.
inline void awaitEvents(int ms = 10) { tovrin::awaitEvents(ms); }

}  // namespace tovrin::dev
