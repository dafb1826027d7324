#pragma once
// tovrin-dev's main makes no application object; the commands that need one
// (QtDBus, futures continuing on the main thread's event loop) make it here.

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace tovrin::dev {

inline QCoreApplication& ensureCoreApplication() {
    if (auto* app = QCoreApplication::instance()) return *app;
    static int argc = 1;
    static char name[] = "tovrin-dev";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs this thread's events, sleeping until one arrives but at most `ms`.
// processEvents(flags, ms) never sleeps, so a wait loop over it spins a core.
inline void awaitEvents(int ms = 10) {
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(ms);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace tovrin::dev
