/*
 * Presents a Qt widget window to the play-mode chrome: it reads the toolbar, full-screen state,
 * sheets and windowed frame on demand, and reports changes through two event-filter observations.
 * The static helpers toolbarOf, toolbarFacts and isSheetOf hold the rules for what counts as the
 * toolbar or a sheet, and queries and observations share them. The window is held by QPointer, so
 * once it is destroyed the queries answer empty or false. An observation lasts as long as the
 * caller keeps the returned object, whose destructor removes its filter.
 */
#include "Tovrin/mediaviewers/viewerhost_ui/qt_play_mode_window.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <QToolBar>
#include <QWindowStateChangeEvent>

#include <set>

namespace tovrin {

namespace {

class QtWindowEventObservation final : public QObject, public PlayModeWindowObservation {
public:
    QtWindowEventObservation(QWidget* window, PlayModeWindowEvents events)
        : m_window(window), m_events(std::move(events)) {
        // Dialogs of the window are the application's events, not the window's.
        qApp->installEventFilter(this);
    }
    ~QtWindowEventObservation() override {
        // qApp is null once the application object has gone, which an observation may outlive.
        if (qApp) qApp->removeEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_window) return false;
        const QEvent::Type type = event->type();
        if (type == QEvent::WindowStateChange && watched == m_window) {
            // The window already has its new state when this event arrives, so the old one comes
            // from the event. Going from maximised to maximised plus full screen gives was false
            // and is true, an entry; minimising with the full-screen flag kept gives true and
            // true, and reports nothing.
            const bool was = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowFullScreen;
            const bool is = m_window->windowState() & Qt::WindowFullScreen;
            if (!was && is) report(m_events.willEnterFullScreen, m_events.didEnterFullScreen);
            if (was && !is) report(m_events.willExitFullScreen, m_events.didExitFullScreen);
        } else if (type == QEvent::Show || type == QEvent::Hide) {
            auto* dialog = qobject_cast<QDialog*>(watched);
            if (!dialog || dialog->windowModality() != Qt::WindowModal) return false;
            // The set makes begin and end pair up: a second Show with no Hide between inserts
            // nothing and reports nothing.
            if (type == QEvent::Show && QtPlayModeWindow::isSheetOf(dialog, m_window) &&
                m_sheets.insert(dialog).second) {
                if (m_events.sheetWillBegin) m_events.sheetWillBegin();
            } else if (type == QEvent::Hide && m_sheets.erase(dialog) > 0) {
                if (m_events.sheetDidEnd) m_events.sheetDidEnd();
            }
        }
        // The filter only watches; returning false lets the event reach its receiver.
        return false;
    }

private:
    static void report(const std::function<void()>& will, const std::function<void()>& did) {
        if (will) will();
        if (did) did();
    }

    QPointer<QWidget> m_window;
    PlayModeWindowEvents m_events;
    // Sheets whose beginning was reported and whose end was not. The pointers serve as keys and
    // are not dereferenced.
    std::set<const QObject*> m_sheets;
};

// No property to observe: a toolbar added or removed as a child of the
// window is compared with the last one seen once the change has settled.
class QtToolbarObservation final : public QObject, public PlayModeWindowObservation {
public:
    QtToolbarObservation(QWidget* widget, std::function<void(const std::optional<ToolbarFacts>&)> changed)
        : m_widget(widget), m_changed(std::move(changed)) {
        // The starting toolbar is recorded without a report, so the callback hears only of later
        // changes.
        m_toolbar = QtPlayModeWindow::toolbarOf(m_widget);
        m_facts = QtPlayModeWindow::toolbarFacts(m_toolbar);
        if (m_widget) m_widget->installEventFilter(this);
    }
    ~QtToolbarObservation() override {
        if (m_widget) m_widget->removeEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // ChildAdded can arrive while the child is still being constructed and before it has a
        // toolbar area, so the look waits for the event loop. With this as context, a pending
        // check is dropped when the observation is destroyed. Several events in one turn queue
        // several checks, and the later ones find nothing new.
        if (watched == m_widget && (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved))
            QTimer::singleShot(0, this, [this] { check(); });
        return false;
    }

private:
    void check() {
        if (!m_widget) return;
        QToolBar* current = QtPlayModeWindow::toolbarOf(m_widget);
        // When a bar is deleted, m_toolbar turns null by itself and equals a null current; the
        // facts still held then show that a bar was lost. With no bar before or after, both are
        // empty and nothing is reported.
        const bool same = current == m_toolbar.data() && (current || !m_facts);
        if (!same) {
            // The old toolbar described as it is now, or as last seen once it has gone.
            const std::optional<ToolbarFacts> previous = m_toolbar ? QtPlayModeWindow::toolbarFacts(m_toolbar) : m_facts;
            // Stored before the callback runs, so the next comparison starts from the new toolbar.
            m_toolbar = current;
            m_facts = QtPlayModeWindow::toolbarFacts(current);
            m_changed(previous);
            return;
        }
        // Same toolbar: the facts are refreshed so that, if it is deleted later, the description
        // passed on is the latest one taken.
        m_facts = QtPlayModeWindow::toolbarFacts(current);
    }

    QPointer<QWidget> m_widget;
    std::function<void(const std::optional<ToolbarFacts>&)> m_changed;
    QPointer<QToolBar> m_toolbar;
    std::optional<ToolbarFacts> m_facts;
};

}  // namespace

QtPlayModeWindow::QtPlayModeWindow(QWidget* window) : m_window(window) {}

QToolBar* QtPlayModeWindow::toolbar() const { return toolbarOf(m_window); }

// First means first in child order, not in position on screen. Any window that is not a
// QMainWindow, and null, gives null.
QToolBar* QtPlayModeWindow::toolbarOf(QWidget* window) {
    // Also none while the window is being destroyed: its QMainWindow part has gone.
    auto* main = qobject_cast<QMainWindow*>(window);
    if (!main) return nullptr;
    // A bar taken out with removeToolBar stays a child, in no area.
    for (QToolBar* bar : main->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly))
        if (main->toolBarArea(bar) != Qt::NoToolBarArea) return bar;
    return nullptr;
}

std::optional<ToolbarFacts> QtPlayModeWindow::toolbarFacts(const QToolBar* toolbar) {
    if (!toolbar) return std::nullopt;
    // The bar's own visibility: one just added to a shown window shows a turn
    // later (hidden until then, though nobody hid it); one hidden stays so.
    const bool visible = !toolbar->isHidden() || !toolbar->testAttribute(Qt::WA_WState_ExplicitShowHide);
    ToolbarFacts facts{reinterpret_cast<std::uintptr_t>(toolbar), visible, {}};
    for (QAction* action : toolbar->actions()) {
        QWidget* widget = toolbar->widgetForAction(action);
        // The window's visibility is tested, not the item's own: the buttons of a docked bar that
        // is hidden in a shown window still count as hosted.
        const ToolbarItemHosting hosting = !widget                                        ? ToolbarItemHosting::noview
                                           : widget->window() && widget->window()->isVisible() ? ToolbarItemHosting::hosted
                                                                                           : ToolbarItemHosting::detached;
        facts.items.push_back({action->objectName().toStdString(), hosting});
    }
    return facts;
}

ToolbarWindowFacts QtPlayModeWindow::facts() const {
    ToolbarWindowFacts facts;
    // internalWinId reads the native handle without creating one, which winId would do. Without a
    // handle the number keeps its default.
    if (m_window && m_window->internalWinId()) facts.number = static_cast<long long>(m_window->internalWinId());
    facts.toolbar = toolbarFacts(toolbar());
    return facts;
}

bool QtPlayModeWindow::isToolbarVisible() const {
    QToolBar* bar = toolbar();
    // Narrower than the visibility in toolbarFacts: a bar just added to a shown window is still
    // hidden, so this is false while the facts say visible.
    return bar && !bar->isHidden();
}

void QtPlayModeWindow::setToolbarVisible(bool visible) {
    if (QToolBar* bar = toolbar()) bar->setVisible(visible);
}

bool QtPlayModeWindow::isFullScreen() const { return m_window && m_window->isFullScreen(); }

bool QtPlayModeWindow::isSheetOf(const QWidget* dialog, const QWidget* window) {
    // The parent's window must be this window itself. A dialog opened from another dialog has that
    // dialog as its parent's window, so it is not a sheet of the main window.
    return dialog && window && dialog->isVisible() && dialog->windowModality() == Qt::WindowModal &&
           dialog->parentWidget() && dialog->parentWidget()->window() == window;
}

bool QtPlayModeWindow::hasAttachedSheet() const {
    if (!m_window) return false;
    for (const QDialog* dialog : m_window->findChildren<QDialog*>())
        if (isSheetOf(dialog, m_window)) return true;
    return false;
}

QRect QtPlayModeWindow::frame() const {
    if (!m_window) return {};
    // While full screen (or maximised) the geometry is the screen's; the normal one comes back.
    return m_window->isFullScreen() || m_window->isMaximized() ? m_window->normalGeometry() : m_window->geometry();
}

void QtPlayModeWindow::setFrame(const QRect& frame) {
    // An invalid rectangle, such as the empty one frame returns without a window, is ignored. Both
    // methods use geometry without the window decorations, so a saved frame can be set back
    // without drifting.
    if (m_window && frame.isValid()) m_window->setGeometry(frame);
}

std::unique_ptr<PlayModeWindowObservation> QtPlayModeWindow::observe(PlayModeWindowEvents events) {
    return std::make_unique<QtWindowEventObservation>(m_window, std::move(events));
}

std::unique_ptr<PlayModeWindowObservation> QtPlayModeWindow::observeToolbar(
    std::function<void(const std::optional<ToolbarFacts>& previous)> changed) {
    return std::make_unique<QtToolbarObservation>(m_window, std::move(changed));
}

}  // namespace tovrin
