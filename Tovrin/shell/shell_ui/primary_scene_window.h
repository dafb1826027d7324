#pragma once
// The library window's side of launching and quitting: the launch task run
// on each show of the primary content (stopped when it hides or goes),
// "LaunchFirstFrame" ended the first time a library window is exposed, the
// "Quit Tovrin" action (Ctrl+Q), and the close of the last library window
// taken as a quit request.
//
//   runLaunchTaskOnShow(window, scene);
//   endLaunchFirstFrameWhenExposed(window);
//   installQuitAction(window, delegate);                       // until the menu bar places it
//   routeLastWindowCloseThroughTermination(window, delegate);  // with setQuitOnLastWindowClosed(false)
//
// Main thread only; each helper's object is a child of the window.

#include <QObject>

#include <functional>

class QAction;
class QWidget;

namespace tovrin {

class AppDelegate;
class PrimaryScene;

inline constexpr char kQuitActionTitle[] = "Quit Tovrin";

QObject* runLaunchTaskOnShow(QWidget* content, PrimaryScene& scene);
QObject* endLaunchFirstFrameWhenExposed(QWidget* window);
// The action, Ctrl+Q, live in every window of the application.
QAction* installQuitAction(QWidget* window, AppDelegate& delegate);
// isLast answers whether no other library window remains (true when empty).
// A refused quit keeps the window open; otherwise it hides while the
// coordinator prepares. Closes of other library windows pass, telling the
// delegate its primary window closed.
QObject* routeLastWindowCloseThroughTermination(QWidget* window, AppDelegate& delegate, std::function<bool()> isLast = {});

}  // namespace tovrin
