#pragma once
// What the application delegate asks of the windows, so its rules run
// without a window system: the application's windows in order, their state
// (visible, key, minimised, identifier, a sheet open on it), whether a modal
// window is up, and the few things it does to them. The widgets' registry
// (shell_ui's AppDelegateAdaptor) answers from QApplication; the tests and
// `tovrin-dev shell delegate-replay` answer from a script.
//
// Windows are plain QObjects, held weakly by the delegate. Main thread only.

#include <QObject>
#include <QString>

#include <vector>

namespace tovrin {

class AppWindowRegistry {
public:
    virtual ~AppWindowRegistry() = default;

    // The application's top-level windows, in the order the system keeps them.
    virtual std::vector<QObject*> windows() const = 0;
    virtual bool isVisible(QObject* window) const = 0;
    virtual bool isKey(QObject* window) const = 0;
    // False for windows that never take the keyboard (tool tips, probes).
    virtual bool canBecomeKey(QObject* window) const = 0;
    virtual bool isMinimised(QObject* window) const = 0;
    // The scene identifier ("tovrin-library", "tovrin-help"...); empty for none.
    virtual QString identifier(QObject* window) const = 0;
    // A window-modal dialog is open on the window.
    virtual bool hasSheet(QObject* window) const = 0;
    // An application-modal window is open.
    virtual bool hasModalWindow() const = 0;

    // Raises the window and gives it the keyboard; the window system may refuse.
    virtual void makeKeyAndOrderFront(QObject* window) = 0;
    // Brings the application forward; may be refused.
    virtual void activateApplication() = 0;
    // Closes the window on a later turn (nothing if it is gone by then).
    virtual void closeLater(QObject* window) = 0;
};

}  // namespace tovrin
