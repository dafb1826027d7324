#include "Tovrin/settings/settings_ui/settings_window_handoff.h"

#include <QApplication>
#include <QWidget>

namespace tovrin {

void bringFirstWindowForward(const QWidget* leaving) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == leaving || !window->isVisible() || window->isMinimized()) continue;
        // Tool windows, popups and the like cannot become the key window.
        const Qt::WindowType type = window->windowType();
        if (type != Qt::Window && type != Qt::Dialog) continue;
        window->raise();
        window->activateWindow();
        return;
    }
}

}  // namespace tovrin
