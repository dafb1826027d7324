/*
 * Turns mouse presses, resizes and drags into paired close and open calls on a gate. Each of the
 * three reasons has its own flag, and hold is the one place that changes a flag or calls the gate.
 * The event filter drives presses and resizes, while execDrag brackets a drag.
 */
#include "Tovrin/browserui/tracking_gate_filter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace tovrin {

TrackingGateFilter::TrackingGateFilter(TrackingGate& gate, QObject* parent) : QObject(parent), m_gate(&gate) {
    m_resizeSettle.setSingleShot(true);
    m_resizeSettle.setInterval(kResizeSettleMs);
    connect(&m_resizeSettle, &QTimer::timeout, this, [this] { hold(m_resizing, false); });
}

// Clearing the press flag also removes the application-wide filter.
TrackingGateFilter::~TrackingGateFilter() {
    hold(m_pressed, false);
    hold(m_resizing, false);
    hold(m_dragging, false);
}

// Acts only when the flag changes, so repeated events add no calls. A press during a resize makes
// two close calls, matched later by two open calls.
void TrackingGateFilter::hold(bool& flag, bool on) {
    if (flag == on) return;
    flag = on;
    // While a press lasts its release is looked for application-wide.
    if (&flag == &m_pressed && QCoreApplication::instance()) {
        if (on)
            QCoreApplication::instance()->installEventFilter(this);
        else
            QCoreApplication::instance()->removeEventFilter(this);
    }
    if (!m_gate) return;
    if (on)
        m_gate->close();
    else
        m_gate->open();
}

void TrackingGateFilter::watch(QWidget* widget) {
    if (!widget) return;
    m_pressable.insert(widget);
    widget->installEventFilter(this);
    // The pointer serves only as a key here; left in the set, it could match a later object at the
    // same address.
    connect(widget, &QObject::destroyed, this, [this, widget] { m_pressable.erase(widget); });
}

void TrackingGateFilter::watchResizes(QWidget* widget) {
    if (!widget) return;
    m_resizable.insert(widget);
    widget->installEventFilter(this);
    connect(widget, &QObject::destroyed, this, [this, widget] { m_resizable.erase(widget); });
}

Qt::DropAction TrackingGateFilter::execDrag(QDrag& drag, Qt::DropActions actions, Qt::DropAction defaultAction) {
    // Taken before the press is dropped and released after it, so the gate has a reason to stay
    // closed throughout.
    hold(m_dragging, true);
    const Qt::DropAction result = drag.exec(actions, defaultAction);
    // The drag ended with the press that started it.
    hold(m_pressed, false);
    hold(m_dragging, false);
    return result;
}

bool TrackingGateFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && m_pressable.count(watched) > 0) hold(m_pressed, true);
    // buttons() lists what is still down after this release: letting go of left while right is
    // held keeps the press going.
    if (m_pressed && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton)
        hold(m_pressed, false);
    if (m_resizable.count(watched) > 0 && event->type() == QEvent::Resize) {
        hold(m_resizing, true);
        // start() restarts a running timer: resizes at 0, 60 and 120 ms keep the flag set until
        // about 220 ms.
        m_resizeSettle.start();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tovrin
