#pragma once
// The hosting window's chrome in the immersive presentation: a zero-size
// widget that hides its main window's menu bar while the immersive viewer is
// active, and shows it again when the presentation ends. Server-side title
// bars allow no more. While active it attaches the window to the overlay,
// whose menus then pin the controls.
//
//   auto* bridge = new VisualPlayModeWindowChromeBridge(overlay, window);
//   bridge->setActive(true);
//
// Main thread only.

#include <QPointer>
#include <QWidget>

namespace tovrin {

class ImmersiveOverlayController;

class VisualPlayModeWindowChromeBridge final : public QWidget {
    Q_OBJECT
public:
    VisualPlayModeWindowChromeBridge(ImmersiveOverlayController& overlay, QWidget* parent);

    bool isActive() const { return m_active; }
    void setActive(bool active);
    // The overlay controls show.
    bool isRevealed() const;

private:
    void apply();

    ImmersiveOverlayController& m_overlay;
    QPointer<QWidget> m_attached;
    bool m_active = false;
};

}  // namespace tovrin
