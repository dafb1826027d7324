#pragma once
// Continuing in another window after leaving the settings: the application
// is activated and the first top-level window, in the application's window
// order, that is shown, can take focus and is not minimised comes to the
// front; `leaving` is never chosen. With none, nothing happens. X11 honours
// the activation; Wayland may refuse focus.
//
//   settings->close();
//   bringFirstWindowForward(settings);
//
// Main thread only.

class QWidget;

namespace tovrin {

void bringFirstWindowForward(const QWidget* leaving);

}  // namespace tovrin
