/*
 * Connects a widget's place in the window tree to the play-mode chrome coordinator. Construction,
 * updates, reparenting and showing all lead to windowChanged, which wraps the current top-level
 * window in a QtPlayModeWindow and hands it to the coordinator. The destructor detaches the
 * coordinator while the bridge's members still exist.
 */
#include "Tovrin/mediaviewers/viewerhost_ui/visual_play_mode_window_chrome_bridge.h"

#include "Tovrin/mediaviewers/viewerhost_ui/qt_play_mode_window.h"
#include "Tovrin/shell/toolbar_diagnostics.h"
#include "Tovrin/viewerchrome/immersive_overlay_controller.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/immersive_overlay_window_system.h"

#include <QEvent>
#include <QMetaObject>

namespace tovrin {

VisualPlayModeWindowChromeBridge::VisualPlayModeWindowChromeBridge(ImmersiveOverlayController& overlay,
                                                                   QWidget* parent, ToolbarDiagnostics* diagnostics)
    : QWidget(parent),
      m_coordinator(
          &overlay,
          // The next turn of the event loop; nothing once the bridge has gone.
          [this](std::function<void()> work) { QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection); },
          diagnostics ? *diagnostics : ToolbarDiagnostics::shared()) {
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Installed before the first windowChanged, so the controller has its window system when the
    // coordinator first hears of a window.
    overlay.setWindowSystem(std::make_shared<WidgetImmersiveOverlayWindowSystem>());
    windowChanged();
}

VisualPlayModeWindowChromeBridge::~VisualPlayModeWindowChromeBridge() { m_coordinator.detach(); }

void VisualPlayModeWindowChromeBridge::update(bool isActive, bool isRevealed) {
    m_coordinator.update(isActive, isRevealed);
    windowChanged();
}

bool VisualPlayModeWindowChromeBridge::event(QEvent* event) {
    const bool result = QWidget::event(event);
    // Moving an ancestor sends this widget no ParentChange of its own; the Show that follows
    // catches that case.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) windowChanged();
    return result;
}

void VisualPlayModeWindowChromeBridge::windowChanged() {
    QWidget* top = window();
    // A widget without a parent is its own window, which here means there is none yet.
    if (top == this) top = nullptr;
    if (!top) {
        m_window.reset();
    } else if (!m_window || m_window->object() != top) {
        m_window = std::make_shared<QtPlayModeWindow>(top);
    }
    m_coordinator.windowChanged(m_window);
}

}  // namespace tovrin
