#pragma once
// A per-window filter for the Escape key: every Escape pressed without
// Ctrl, Alt or Meta in the window that holds the host goes to its handler
// first; the press is swallowed when the handler answers true and goes on
// to its target (a Done button's shortcut, a text field) otherwise. A press
// in another window, a dialog or a sheet of its own is not this window's.
//
//   auto* escape = new EscapeMonitorHostView(window);
//   escape->onEscape = [&find] { if (!find.isPresented()) return false; find.dismiss(true); return true; };
//
// The host itself is invisible and takes no input. Main thread only.

#include <QWidget>

#include <functional>

namespace tovrin {

class EscapeMonitorHostView final : public QWidget {
    Q_OBJECT
public:
    explicit EscapeMonitorHostView(QWidget* parent);
    ~EscapeMonitorHostView() override;

    // True: the press was handled here and goes no further.
    std::function<bool()> onEscape;

    // Whether this press, to that receiver, is one the handler is asked about.
    bool isMonitoredPress(QObject* receiver, const QEvent* event) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_swallowNextPress = false;
};

}  // namespace tovrin
