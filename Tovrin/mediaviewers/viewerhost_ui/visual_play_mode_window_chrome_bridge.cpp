#include "Tovrin/mediaviewers/viewerhost_ui/visual_play_mode_window_chrome_bridge.h"

#include "Tovrin/mediaviewers/viewerhost_ui/immersive_overlay_controller.h"

#include <QMainWindow>
#include <QMenuBar>

namespace tovrin {

VisualPlayModeWindowChromeBridge::VisualPlayModeWindowChromeBridge(ImmersiveOverlayController& overlay, QWidget* parent)
    : QWidget(parent), m_overlay(overlay) {
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VisualPlayModeWindowChromeBridge::setActive(bool active) {
    if (m_active == active) return;
    m_active = active;
    apply();
}

bool VisualPlayModeWindowChromeBridge::isRevealed() const { return m_overlay.isVisible(); }

void VisualPlayModeWindowChromeBridge::apply() {
    auto* window = qobject_cast<QMainWindow*>(this->window());
    if (!window) return;
    // menuBar() would make one; only an existing bar is hidden.
    if (auto* bar = window->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly)) bar->setVisible(!m_active);
}

}  // namespace tovrin
