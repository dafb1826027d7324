#include "Tovrin/uikit/viewer_key_handling.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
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
    return false;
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
    m_lastEvent = nullptr;
    m_lastReceiver = nullptr;
}

bool ViewerKeyHandling::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view) {
        if (event->type() == QEvent::Show) setMonitoring(true);
        if (event->type() == QEvent::Hide) setMonitoring(false);
        return false;
    }
    if (event->type() != QEvent::KeyPress || !m_monitoring || !m_handler) return false;
    // Windows see the press before their focus widget does; the widget's turn decides.
    auto* receiver = qobject_cast<QWidget*>(watched);
    if (!receiver) return false;
    // isAncestorOf counts the widget itself; a new press may reuse the old one's address.
    if (event == m_lastEvent && m_lastReceiver && receiver != m_lastReceiver && receiver->isAncestorOf(m_lastReceiver))
        return false;
    if (isEditingText(QApplication::focusWidget())) return false;
    m_lastEvent = event;
    m_lastReceiver = receiver;
    return m_handler(*static_cast<const QKeyEvent*>(event)) == KeyDisposition::consume;
}

}  // namespace tovrin
