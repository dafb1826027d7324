#include "Tovrin/uikit/escape_monitor_host_view.h"

#include <QApplication>
#include <QKeyEvent>

namespace tovrin {

EscapeMonitorHostView::EscapeMonitorHostView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(0, 0);
    // The application sees a key before the focused widget or any shortcut does.
    qApp->installEventFilter(this);
}

EscapeMonitorHostView::~EscapeMonitorHostView() {
    if (qApp) qApp->removeEventFilter(this);
}

bool EscapeMonitorHostView::isMonitoredPress(QObject* receiver, const QEvent* event) const {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape) return false;
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    auto* widget = qobject_cast<QWidget*>(receiver);
    return widget && window() && widget->window() == window();
}

bool EscapeMonitorHostView::eventFilter(QObject* watched, QEvent* event) {
    if (!onEscape || !isMonitoredPress(watched, event)) return false;
    // The shortcut override comes first: taken here, no shortcut (Done) fires;
    // the key press that follows is then swallowed as well.
    if (event->type() == QEvent::ShortcutOverride) {
        if (!onEscape()) return false;
        m_swallowNextPress = true;
        event->accept();
        return true;
    }
    if (m_swallowNextPress) {
        m_swallowNextPress = false;
        return true;
    }
    return onEscape();
}

}  // namespace tovrin
