#pragma once
// Escape in the library window, handed to the state: a zero-size widget that
// watches its window's key presses for Escape without Ctrl, Alt or Meta and
// applies the Escape policy's action (a floating pane dismissed, the
// immersive presentation left, the viewer closed or stepped back, the
// selection cleared, then the browser's tag filter). A modal window or an
// Escape the policy passes on is left to the focused control.
//
//   new WindowEscapeMonitor(state, window);
//
// Main thread only.

#include "Tovrin/core/escape_key_policy.h"

#include <QWidget>

namespace tovrin {

class AppState;

// The situation the state is in, for the policy; headless.
EscapeKeySituation escapeKeySituation(AppState& state, bool presentsModal);
// Carries the action out on the state; false for passThrough.
bool applyEscapeKeyAction(AppState& state, EscapeKeyAction action);

class WindowEscapeMonitor final : public QWidget {
    Q_OBJECT
public:
    WindowEscapeMonitor(AppState& state, QWidget* parent);
    ~WindowEscapeMonitor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppState& m_state;
};

}  // namespace tovrin
