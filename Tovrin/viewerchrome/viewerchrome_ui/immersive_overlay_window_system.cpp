/*
 * Connects the immersive overlay to Qt Widgets: it tells whether a window is active, switches full
 * screen and reports menus opening and closing. The menu reports come from an event filter on the
 * whole application, which lasts as long as the object trackMenus returns. Both callbacks run
 * inside that filter, so what they use must outlive that object.
 */
#include "Tovrin/viewerchrome/viewerchrome_ui/immersive_overlay_window_system.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace tovrin {
namespace {

// Qt opens every submenu as a popup of its own; the tracking ends when the
// last open menu closes, not when a submenu folds away under its parent.
class MenuEventTracking final : public QObject, public ImmersiveOverlayMenuTracking {
public:
    MenuEventTracking(std::function<void()> began, std::function<void()> ended)
        : m_began(std::move(began)), m_ended(std::move(ended)) {
        qApp->installEventFilter(this);
    }
    ~MenuEventTracking() override { qApp->removeEventFilter(this); }

    // With menu A open and then its submenu B, m_open grows to A and B and m_began runs twice, so
    // it must bear repeated calls. When B hides, A is still visible and nothing is reported; when
    // A hides, m_ended runs.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide) return false;
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu) return false;
        // Removing the menu first keeps one entry per menu when it is shown again, and keeps a
        // hiding menu out of the check below.
        std::erase_if(m_open, [menu](const QPointer<QMenu>& open) { return !open || open == menu; });
        if (type == QEvent::Show) {
            m_open.emplace_back(menu);
            m_began();
        } else if (std::none_of(m_open.begin(), m_open.end(),
                                [](const QPointer<QMenu>& open) { return open && open->isVisible(); })) {
            m_open.clear();
            m_ended();
        }
        return false;
    }

private:
    std::function<void()> m_began;
    std::function<void()> m_ended;
    std::vector<QPointer<QMenu>> m_open;
};

}  // namespace

bool WidgetImmersiveOverlayWindowSystem::isActiveWindow(const QObject& window) const {
    const auto* widget = qobject_cast<const QWidget*>(&window);
    return widget && widget->isActiveWindow();
}

void toggleWindowFullScreen(QWidget* widget) {
    if (!widget) return;
    // Full screen applies to top-level windows, so a child widget is replaced by the window it
    // sits in.
    widget = widget->window();
    if (widget->isFullScreen())
        widget->showNormal();
    else
        widget->showFullScreen();
}

void WidgetImmersiveOverlayWindowSystem::toggleFullScreen(QObject& window) {
    toggleWindowFullScreen(qobject_cast<QWidget*>(&window));
}

// The window argument is ignored: a menu of any window in the application counts.
std::unique_ptr<ImmersiveOverlayMenuTracking> WidgetImmersiveOverlayWindowSystem::trackMenus(
    QObject&, std::function<void()> began, std::function<void()> ended) {
    return std::make_unique<MenuEventTracking>(std::move(began), std::move(ended));
}

}  // namespace tovrin
