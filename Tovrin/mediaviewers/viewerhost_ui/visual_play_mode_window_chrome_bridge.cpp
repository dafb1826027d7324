#include "Tovrin/mediaviewers/viewerhost_ui/visual_play_mode_window_chrome_bridge.h"

#include "Tovrin/viewerchrome/immersive_overlay_controller.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/immersive_overlay_window_system.h"

#include <QMainWindow>
#include <QMenuBar>

namespace tovrin {

VisualPlayModeWindowChromeBridge::VisualPlayModeWindowChromeBridge(ImmersiveOverlayController& overlay, QWidget* parent)
    : QWidget(parent), m_overlay(overlay) {
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_overlay.setWindowSystem(std::make_shared<WidgetImmersiveOverlayWindowSystem>());
}


void VisualPlayModeWindowChromeBridge::setActive(bool active) {
    if (m_active == active) return;
    m_active = active;
    // The window's menus pin the controls only while the presentation is immersive.
    if (active) {
        m_attached = window();
        m_overlay.attach(m_attached);
    } else {
        m_overlay.detach(m_attached);
        m_attached = nullptr;
    }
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
