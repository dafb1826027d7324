#pragma once
// Esc in the main window, one step per press, whatever has focus: the
// document find bar closes, a side pane shown over the content hides, a
// selection or the tag filter clears, play mode ends, the viewer goes back
// or closes. Typing, a sheet and a modal window keep their Esc; so do other
// windows, and Esc with Ctrl, Alt or Meta (Shift does not matter).
//
//   new WindowEscapeMonitor(state, window);
//
// Main thread only.

#include "Tovrin/uikit/escape_monitor_host_view.h"
#include "Tovrin/windowchrome/window_escape_step.h"

#include <QPointer>

namespace tovrin {

class AppStateAreas;

// The widgets' window for the Esc step: focus from the window's focus
// widget, a sheet or modal window from Qt's modal stack and the window's
// shown window-modal dialogs.
class WidgetWindowEscapeEnvironment final : public WindowEscapeEnvironment {
public:
    explicit WidgetWindowEscapeEnvironment(QWidget* window) : m_window(window) {}
    bool hasSheetOrModal() const override;
    WindowEscapeFocus focus() const override;

    // The browser's search field, empty or not; editable text; else none.
    static WindowEscapeFocus focusKind(const QWidget* focused);

private:
    QPointer<QWidget> m_window;
};

class WindowEscapeMonitor final : public QWidget {
    Q_OBJECT
public:
    WindowEscapeMonitor(AppStateAreas& state, QWidget* parent);

    EscapeMonitorHostView* hostView() const { return m_host; }

private:
    EscapeMonitorHostView* m_host;
};

}  // namespace tovrin
