#pragma once
// tovrin-dev's main makes no application object; the commands that need one
// (QtDBus, futures continuing on the main thread's event loop) make it here.

#include "Tovrin/core/event_loop_wait.h"
#include "tests/support/wait_deadline.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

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

// Event-loop turns until done() holds; false once the bound (the tests'
// shared deadline) has passed: it only turns a hang into a failure.
inline bool awaitCondition(const std::function<bool()>& done, int boundMs = test::eventWaitMs()) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > boundMs) return false;
        awaitEvents(20);
    }
    return true;
}

}  // namespace tovrin::dev
