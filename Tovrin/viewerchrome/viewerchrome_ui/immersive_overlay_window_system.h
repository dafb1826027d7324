#pragma once
// The immersive overlay's window on Qt Widgets: the window is active when
// Qt says so, full screen toggles between showFullScreen and showNormal,
// and menus are tracked through an application event filter on the Show
// and Hide of every QMenu (context menus and menu bar menus alike).
//
//   overlay.setWindowSystem(std::make_shared<WidgetImmersiveOverlayWindowSystem>());
//   overlay.attach(window);
//
// Main thread only.

#include "Tovrin/viewerchrome/immersive_overlay_controller.h"

class QWidget;

namespace tovrin {

// Full screen on or off for the widget's window: the menu's Full Screen
// (F11) and the play-mode control both go this way.
void toggleWindowFullScreen(QWidget* widget);

class WidgetImmersiveOverlayWindowSystem final : public ImmersiveOverlayWindowSystem {
public:
    bool isActiveWindow(const QObject& window) const override;
    void toggleFullScreen(QObject& window) override;
    std::unique_ptr<ImmersiveOverlayMenuTracking> trackMenus(QObject& window, std::function<void()> began,
                                                              std::function<void()> ended) override;
};

}  // namespace tovrin
