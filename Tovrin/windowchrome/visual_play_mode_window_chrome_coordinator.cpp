/*
 * Keeps the overlay controller and the chrome adapter on the same window and passes the adapter's
 * full-screen reports to the overlay. Windows are compared by their QObject, and the overlay may
 * be null.
 */
#include "Tovrin/windowchrome/visual_play_mode_window_chrome_coordinator.h"

#include "Tovrin/viewerchrome/immersive_overlay_controller.h"

namespace tovrin {

VisualPlayModeWindowChromeCoordinator::VisualPlayModeWindowChromeCoordinator(
    ImmersiveOverlayController* overlay, VisualPlayModeWindowChromeAdapter::Schedule schedule,
    ToolbarDiagnostics& diagnostics)
    : m_adapter(std::move(schedule), diagnostics), m_overlay(overlay) {
    m_adapter.onNativeFullScreenPresentationChange = [overlay = m_overlay](bool on, bool preserve) {
        if (overlay) overlay->setNativeFullScreen(on, preserve);
    };
}

VisualPlayModeWindowChromeCoordinator::~VisualPlayModeWindowChromeCoordinator() = default;

void VisualPlayModeWindowChromeCoordinator::windowChanged(const std::shared_ptr<PlayModeWindow>& window) {
    QObject* object = window ? window->object() : nullptr;
    if (object == m_attachedWindow.data()) return;
    // attach stops the menu tracking of the old window, starts the new one's and resets.
    if (m_overlay && m_overlay->attachedWindow() != object) m_overlay->attach(object);
    m_attachedWindow = object;
    // Comes after the overlay's attach, which resets it: the adapter may report full screen from
    // within this call, and that report must survive.
    m_adapter.attach(object ? window : nullptr);
}

void VisualPlayModeWindowChromeCoordinator::detach() {
    // Goes first so that the "full screen off" report reaches the overlay before it is detached.
    m_adapter.deactivate();
    if (m_overlay && m_overlay->attachedWindow() == m_attachedWindow.data()) m_overlay->detach(m_attachedWindow.data());
    // Lets windowChanged accept the same window again instead of returning early.
    m_attachedWindow = nullptr;
}

}  // namespace tovrin
