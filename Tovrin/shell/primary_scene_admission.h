#pragma once
// Which window shows the library: the first library window that asks is
// the primary one and is admitted; a later one is refused while the primary
// window is visible or has been active, and otherwise takes the primary role
// over. The primary window stays primary until it closes.
//
//   PrimarySceneAdmission admission;
//   if (!admission.admit(window, [](QObject* w) { return qobject_cast<QWidget*>(w)->isVisible(); }))
//       window->deleteLater();               // refused before its content exists
//   admission.windowBecameActive(window);    // now established
//   admission.windowDidClose(window);        // the next window that asks is primary
//
// The application delegate keeps the process's record (admitPrimarySceneWindow).
//
// Windows are held weakly. Main thread only.

#include <QObject>
#include <QPointer>

#include <functional>

namespace tovrin {

class PrimarySceneAdmission final {
public:
    using Visibility = std::function<bool(QObject* window)>;

    // True when `window` may show the library content. `isVisible` tells
    // whether the current primary window is visible now; `isKey`, when
    // given, whether a window is key now: the primary window asking again is
    // established when it is key, and a window taking the role over starts
    // established exactly when it is key.
    bool admit(QObject* window, const Visibility& isVisible, const Visibility& isKey = {});
    // The primary window became the active window: it is established.
    void windowBecameActive(QObject* window);
    // The primary window closed: the role is free again.
    void windowDidClose(QObject* window);

    QObject* primaryWindow() const { return m_primary.data(); }
    bool hasEstablishedPrimaryWindow() const { return m_primary && m_established; }

private:
    QPointer<QObject> m_primary;
    bool m_established = false;
};

}  // namespace tovrin
