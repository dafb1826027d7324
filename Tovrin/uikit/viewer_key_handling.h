#pragma once
// Gives a view first look at every key press of the application while the
// view is shown, whichever widget holds focus. The handler answers whether
// the press goes on to its receiver or is consumed; presses into a text
// being edited (line edits, editable text views, spin boxes) pass untouched
// and never reach the handler.
//
//   new ViewerKeyHandling(pane, [pane](const QKeyEvent& key) {
//       return key.key() == Qt::Key_Space ? KeyDisposition::consume : KeyDisposition::passOn;
//   });
//
// The monitor is an application event filter, installed when the view is
// shown (or at once if it already is) and removed when it is hidden or
// destroyed; a view shown again installs it again. GUI thread only.

#include <QObject>
#include <QPointer>

#include <functional>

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

    QWidget* m_view;
    Handler m_handler;
    bool m_monitoring = false;
    // The press last handed to the handler and its receiver: a passed press
    // travels up the receiver's parents through the filter again.
    const QEvent* m_lastEvent = nullptr;
    quint64 m_lastTimestamp = 0;
    QPointer<QWidget> m_lastReceiver;
};

// Whether key presses to this focus widget are typing into a text.
bool isEditingText(const QWidget* focus);

}  // namespace tovrin
