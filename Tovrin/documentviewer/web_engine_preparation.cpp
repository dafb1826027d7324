#include "Tovrin/documentviewer/web_engine_preparation.h"

#include <QByteArray>
#include <QCoreApplication>

#include <unistd.h>

namespace tovrin {

void prepareIsolatedWebEngine() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    // Qt WebEngine composes through the global share context, which the
    // application makes only when asked before it is constructed.
    if (!QCoreApplication::instance()) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const auto add = [&flags](const QByteArray& flag) {
        if (flags.contains(flag)) return;
        if (!flags.isEmpty()) flags += ' ';
        flags += flag;
    };
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal")) add("--disable-gpu");
    if (!flags.isEmpty()) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

}  // namespace tovrin
