#pragma once
// The widget side of the browser hosts' tracking gate: the gate stays closed
// while a mouse button is down on a watched viewport or scroll bar, while a
// drag started through execDrag runs, and during an interactive resize
// (resize events less than 100 ms apart), so restorations and other deferred
// host work wait for the user to let go.
// A press is over when its last button is released wherever the release
// lands (a popup, another window, a widget that hid meanwhile), and when a
// drag it started ends: the drag takes the release, and Qt hands it on to a
// window that may be gone. A press that never ended would hold every host's
// apply back until the next click on a watched widget.
//
//   TrackingGateFilter filter(BrowserHostLifecycle::sharedTrackingGate(), view);
//   filter.watch(view->viewport()); filter.watch(view->verticalScrollBar()); filter.watchResizes(window);
//   filter.execDrag(*drag, Qt::CopyAction | Qt::MoveAction);
//
// Main thread.

#include "Tovrin/browserhost/browser_host_lifecycle.h"

#include <QDrag>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <set>

namespace tovrin {

class TrackingGateFilter final : public QObject {
    Q_OBJECT
public:
    static constexpr int kResizeSettleMs = 100;

    TrackingGateFilter(TrackingGate& gate, QObject* parent = nullptr);
    ~TrackingGateFilter() override;  // opens what it still holds closed

    void watch(QWidget* widget);
    void watchResizes(QWidget* widget);
    Qt::DropAction execDrag(QDrag& drag, Qt::DropActions actions, Qt::DropAction defaultAction = Qt::IgnoreAction);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hold(bool& flag, bool on);

    QPointer<TrackingGate> m_gate;
    std::set<QObject*> m_pressable, m_resizable;
    QTimer m_resizeSettle;
    bool m_pressed = false, m_resizing = false, m_dragging = false;
};

}  // namespace tovrin
