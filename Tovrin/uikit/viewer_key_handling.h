#pragma once
// Gives a view first look at every key press of the application while the
// view is shown, whichever widget holds focus. The handler answers whether
// the press goes on to its receiver or is consumed; presses into a text
// being edited (line edits, editable text views, spin boxes) and to the menu
// bar driven from the keyboard pass untouched and never reach the handler.
//
//   new ViewerKeyHandling(pane, [pane](const QKeyEvent& key) {
//       return key.key() == Qt::Key_Space ? KeyDisposition::consume : KeyDisposition::passOn;
//   });
//
// The monitor is an application event filter, installed when the view is
// shown (or at once if it already is) and removed when it is hidden or
// destroyed; a view shown again installs it again. Only presses to the
// view's own window reach the handler; a plain Space to a focused control
// that takes it (takesSpace) passes untouched too. The decision is taken on the
// press's shortcut override, so a consumed press fires no menu shortcut,
// and the press that follows is eaten without asking again. GUI thread only.

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QKeyEvent;
class QWidget;

namespace tovrin {

enum class KeyDisposition { passOn = 1, consume };

class ViewerKeyHandling final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<KeyDisposition(const QKeyEvent&)>;

    // Owned by `view`.
    ViewerKeyHandling(QWidget* view, Handler handler);
    ~ViewerKeyHandling() override;

    // Whether the application filter is installed now.
    bool isMonitoring() const { return m_monitoring; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setMonitoring(bool on);

    // The event last handed to the handler and its receiver: a passed press
    // travels up the receiver's parents through the filter again.
    struct Seen {
        const QEvent* event = nullptr;
        quint64 timestamp = 0;
        QPointer<QWidget> receiver;
    };
    // The decision taken on a shortcut override, for the press that follows.
    struct Decided {
        int key = 0;
        int modifiers = 0;
        quint64 timestamp = 0;
        bool consumed = false;
    };

    QWidget* m_view;
    Handler m_handler;
    bool m_monitoring = false;
    Seen m_lastOverride;
    Seen m_lastPress;
    std::optional<Decided> m_decided;
};

// Whether key presses to this focus widget are typing into a text (an
// editable line edit, text view, spin box or combo box).
bool isEditingText(const QWidget* focus);

// Set true on a control that takes a plain Space itself while it has the
// focus (buttons, check boxes and combo boxes do without it): that press
// goes to it alone: neither the handler nor a shortcut sees it.
inline constexpr char kKeepsSpaceProperty[] = "tovrinKeepsSpace";

// Whether a plain Space is this focus widget's own: a button, check box,
// radio button or combo box, or a control marked with kKeepsSpaceProperty.
bool takesSpace(const QWidget* focus);

}  // namespace tovrin
