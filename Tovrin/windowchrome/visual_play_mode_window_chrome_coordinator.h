#pragma once
// The play-mode chrome of one window as the bridge drives it: the adapter
// it owns, the window's immersive overlay controller (held weakly), which it
// tells the window it lives in and whether native full screen is on, and
// the window it last attached.
//
//   VisualPlayModeWindowChromeCoordinator chrome(&overlay, schedule, ToolbarDiagnostics::shared());
//   chrome.update(true, overlay.isVisible());
//   chrome.windowChanged(window);
//   chrome.detach();   // the window restored; the overlay let go if still ours
//
// Main thread only.

#include "Tovrin/windowchrome/visual_play_mode_window_chrome_adapter.h"

#include <QPointer>

namespace tovrin {

class ImmersiveOverlayController;

class VisualPlayModeWindowChromeCoordinator {
public:
    VisualPlayModeWindowChromeCoordinator(ImmersiveOverlayController* overlay,
                                          VisualPlayModeWindowChromeAdapter::Schedule schedule,
                                          ToolbarDiagnostics& diagnostics);
    ~VisualPlayModeWindowChromeCoordinator();

    VisualPlayModeWindowChromeAdapter& adapter() { return m_adapter; }
    const VisualPlayModeWindowChromeAdapter& adapter() const { return m_adapter; }
    QObject* attachedWindow() const { return m_attachedWindow.data(); }

    void update(bool isActive, bool isRevealed) { m_adapter.update(isActive, isRevealed); }
    // The window the bridge is in now, or none; the same one again does nothing.
    void windowChanged(const std::shared_ptr<PlayModeWindow>& window);
    // The bridge went: the adapter restores and lets go; the overlay
    // controller is left alone when it has moved to another window meanwhile.
    void detach();

private:
    VisualPlayModeWindowChromeAdapter m_adapter;
    QPointer<ImmersiveOverlayController> m_overlay;
    QPointer<QObject> m_attachedWindow;
};

}  // namespace tovrin
