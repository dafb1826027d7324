#include "Tovrin/uikit/viewer_key_handling.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace tovrin {

bool isEditingText(const QWidget* focus) {
    if (!focus) return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(focus)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(focus)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focus)) return !plain->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(focus)) return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(focus)) return combo->isEditable();
    return false;
}

bool takesSpace(const QWidget* focus) {
    if (!focus) return false;
    // Space presses a focused button, ticks a check box and opens a combo box's list.
    return focus->property(kKeepsSpaceProperty).toBool() || qobject_cast<const QAbstractButton*>(focus) ||
           qobject_cast<const QComboBox*>(focus);
}

ViewerKeyHandling::ViewerKeyHandling(QWidget* view, Handler handler)
    : QObject(view), m_view(view), m_handler(std::move(handler)) {
    m_view->installEventFilter(this);
    setMonitoring(m_view->isVisible());
}

ViewerKeyHandling::~ViewerKeyHandling() { setMonitoring(false); }

void ViewerKeyHandling::setMonitoring(bool on) {
    if (on == m_monitoring || !qApp) return;
    m_monitoring = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    m_lastOverride = {};
    m_lastPress = {};
    m_decided.reset();
}

bool ViewerKeyHandling::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view) {
        if (event->type() == QEvent::Show) setMonitoring(true);
        if (event->type() == QEvent::Hide) setMonitoring(false);
        return false;
    }
    const bool isOverride = event->type() == QEvent::ShortcutOverride;
    if ((!isOverride && event->type() != QEvent::KeyPress) || !m_monitoring || !m_handler) return false;
    // Windows see the press before their focus widget does; the widget's turn decides.
    auto* receiver = qobject_cast<QWidget*>(watched);
    if (!receiver) return false;
    // Another window's keys (settings, help, a quick viewer) are its own.
    if (receiver->window() != m_view->window()) return false;
    // Presses are stack objects: the next one often has the same address, so
    // only the same press on its way up (to a strict ancestor) is a repeat.
    const auto* key = static_cast<const QKeyEvent*>(event);
    Seen& last = isOverride ? m_lastOverride : m_lastPress;
    if (event == last.event && key->timestamp() == last.timestamp && last.receiver && receiver != last.receiver &&
        receiver->isAncestorOf(last.receiver))
        return false;
    if (isEditingText(QApplication::focusWidget())) return false;
    // Alt gave the menu bar the keyboard: its arrows and Return walk the menus.
    if (qobject_cast<const QMenuBar*>(QApplication::focusWidget())) return false;
    if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && takesSpace(QApplication::focusWidget())) {
        // The accepted override keeps a menu's Space shortcut off it too.
        if (isOverride) event->accept();
        return isOverride;
    }
    last = {event, key->timestamp(), receiver};
    if (isOverride) m_decided.reset();
    if (!isOverride && m_decided && m_decided->key == key->key() && m_decided->modifiers == int(key->modifiers()) &&
        m_decided->timestamp == key->timestamp()) {
        const bool consumed = m_decided->consumed;
        m_decided.reset();
        return consumed;
    }
    // Handlers read presses: the override is handed over as the press it announces.
    const QKeyEvent announced(QEvent::KeyPress, key->key(), key->modifiers(), key->nativeScanCode(),
                              key->nativeVirtualKey(), key->nativeModifiers(), key->text(), key->isAutoRepeat(),
                              quint16(key->count()));
    const bool consumed = m_handler(isOverride ? announced : *key) == KeyDisposition::consume;
    if (isOverride) {
        m_decided = Decided{key->key(), int(key->modifiers()), key->timestamp(), consumed};
        // Accepted, the override keeps every shortcut from taking the press.
        if (consumed) event->accept();
    }
    return consumed;
}

}  // namespace tovrin
