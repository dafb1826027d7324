// The desktop's clipboard as another program reads it: `ui clipboard` joins
// the display the caller names (DISPLAY under X11) and prints the text the
// clipboard's owner hands over, so a flow checks what Tovrin copied without a
// clipboard tool installed.
#include "command_registry.h"

#include <QClipboard>
#include <QGuiApplication>

#include <memory>

using namespace tovrin::dev;

namespace {

int clipboardCommand(Arguments&) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        throw CommandError("no display to read the clipboard of (DISPLAY is not set)");
    // The desktop's own platform, whatever the caller's environment picked for views.
    qunsetenv("QT_QPA_PLATFORM");
    static int argc = 1;
    static char program[] = "tovrin-dev";
    static char* argv[] = {program, nullptr};
    auto app = std::make_unique<QGuiApplication>(argc, argv);
    const QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    printJson({{"platform", QGuiApplication::platformName().toStdString()}, {"text", text.toStdString()}});
    return 0;
}

TOVRIN_DEV_COMMAND("ui clipboard", "Print the text on the desktop's clipboard (under X11, from its owner)", {},
                   clipboardCommand);

}  // namespace
