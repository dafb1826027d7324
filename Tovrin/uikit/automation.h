#pragma once
// Automation identifiers and probes.
//
//   setAutomationIdentifier(button, InteractionID::Jobs::button);
//   QWidget* found = findByIdentifier(window, "jobs.button");
//   auto* probe = new Probe("browser.load-state", window);
//   probe->setText("loaded");                 // tests read probe->text() or its accessible value
//
// An identifier is the widget's objectName and its "tovrinIdentifier"
// property; it becomes the accessible name only when the control has no
// spoken name of its own, so screen readers keep saying "Jobs". Item views
// answer KeyedItemModel::AccessibilityIdentifierRole per item.
//
// A probe is an invisible widget holding a state text for tests. When the
// environment has TOVRIN_UI_TEST_PROBES=1, a probe also names an unmapped
// window of the window system "tovrin-probe <identifier>=<text>", so a
// runner outside the process can wait for it (xdotool search --name). It
// does so only while its view (the probe's parent) is visible: the window
// goes when the view hides or is destroyed, so a view off screen (a page of
// a stack not shown, a hidden panel) tells an outside reader nothing. Of
// several visible probes with one identifier the first shown holds the
// identifier, the next ones "<identifier>#2", "#3" and so on, in the order
// they were shown; when one goes, those after it move up.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QWindow;

namespace tovrin {

void setAutomationIdentifier(QWidget* widget, const QString& identifier);
inline void setAutomationIdentifier(QWidget* widget, const char* identifier) {
    setAutomationIdentifier(widget, QString::fromUtf8(identifier));
}
QString automationIdentifier(const QWidget* widget);
// The widget at or below `root` with this identifier, or null; of several,
// the first one visible within root, else the first.
QWidget* findByIdentifier(QWidget* root, const QString& identifier);

class Probe final : public QWidget {
    Q_OBJECT
public:
    explicit Probe(const QString& identifier, QWidget* parent = nullptr);
    ~Probe() override;

    QString identifier() const { return automationIdentifier(this); }
    const QString& text() const { return m_text; }
    void setText(const QString& text);

    // The title of the probe's window-system window.
    static QString windowTitleFor(const QString& identifier, const QString& text);
    static bool publishesToWindowSystem();

    // The identifier its window-system window names ("<identifier>" or
    // "<identifier>#N"); empty while it has none.
    QString publishedIdentifier() const;

signals:
    void textChanged(const QString& text);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followParent();
    void followVisibility();
    void publish();
    void withdraw();
    void retitle();

    QString m_text;
    // Only with the window-system probes: the view whose showing and hiding
    // it follows, and the identifier it was published under.
    bool m_follows = false;
    QPointer<QWidget> m_watched;
    QString m_publishedAs;
    std::unique_ptr<QWindow> m_published;
};

// A probe of the focus within a view: the identifier of the view's focused
// control, "none" at first and "outside N" after the Nth focus move that left
// the view, so a flow driving Tab from outside sees each press land.
Probe* addFocusProbe(const QString& identifier, QWidget* view);

// A probe of the keyboard across the application's windows: the identifier
// of the active window's focused control ("unnamed <class>" for a control
// without one), "window <identifier>" while the active window has no focused
// control (its shortcuts still take keys), "none" while no window of the
// application has the keyboard, so a flow types only once the control it
// types into has it.
Probe* addKeyboardFocusProbe(const QString& identifier, QWidget* view);

}  // namespace tovrin
