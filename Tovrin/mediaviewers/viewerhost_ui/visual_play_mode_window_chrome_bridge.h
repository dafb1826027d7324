#pragma once
// The main window's chrome in play mode: a zero-size widget that finds the
// window it is in (on ParentChange and Show) and drives the play-mode chrome
// over it, so that the toolbar goes while an image or video viewer is in
// play mode, comes back while a sheet is up and during full-screen
// transitions, and the window returns to its windowed frame after full
// screen. It also tells the window's immersive overlay controller which
// window it lives in and whether native full screen is on. The title bar
// and the menu bar stay: under server-side decorations the picture cannot
// reach the top edge, and the menu bar is the only visible way to commands.
//
//   auto* bridge = new VisualPlayModeWindowChromeBridge(overlay, content);
//   bridge->update(true, overlay.isVisible());   // next turn: the toolbar hides
//
// Removing the bridge restores the window. Main thread only.

#include "Tovrin/windowchrome/visual_play_mode_window_chrome_coordinator.h"

#include <QWidget>

#include <memory>

namespace tovrin {

class ImmersiveOverlayController;
class QtPlayModeWindow;
class ToolbarDiagnostics;

class VisualPlayModeWindowChromeBridge final : public QWidget {
    Q_OBJECT
public:
    // Without diagnostics the application's shared log is used.
    VisualPlayModeWindowChromeBridge(ImmersiveOverlayController& overlay, QWidget* parent,
                                     ToolbarDiagnostics* diagnostics = nullptr);
    ~VisualPlayModeWindowChromeBridge() override;

    // Whether the viewer is in play mode, and whether its controls show.
    void update(bool isActive, bool isRevealed);
    bool isActive() const { return m_coordinator.adapter().isActive(); }
    bool isRevealed() const { return m_coordinator.adapter().isRevealed(); }

    VisualPlayModeWindowChromeCoordinator& coordinator() { return m_coordinator; }

protected:
    bool event(QEvent* event) override;

private:
    void windowChanged();

    VisualPlayModeWindowChromeCoordinator m_coordinator;
    std::shared_ptr<QtPlayModeWindow> m_window;
};

}  // namespace tovrin
