/*
 * Connects a DocumentFindSession to Qt's windows, focus and published commands. The host tracks
 * its window through parent changes and event filters, and new documents, window changes and shows
 * all end in one queued syncDocument(). The publisher merges bursts of session changes in the same
 * way, while a direct publish() acts at once. Both hold the session by QPointer, so a queued turn
 * that finds it gone does nothing. WidgetFindResponders keeps no state and answers from Qt's own
 * focus records.
 */
#include "Tovrin/documentviewer/documentviewer_ui/document_find_window_host.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

namespace tovrin {

DocumentFindWindowHost::DocumentFindWindowHost(DocumentFindSession& find, QWidget* documentView)
    : QWidget(documentView), m_find(&find) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(0, 0);
    setAccessibleName(QString());
    // The view's own reparenting moves the host between windows too.
    if (documentView) documentView->installEventFilter(this);
    // Picks up the window the view is already in, for which no ParentChange will arrive.
    windowMaybeMoved();
}

DocumentFindWindowHost::~DocumentFindWindowHost() {
    if (m_window) m_window->removeEventFilter(this);
}

// Several calls within one turn of the event loop hand over the last document alone, because the
// sync reads m_document when it runs.
void DocumentFindWindowHost::setDocument(std::optional<LoadedTextDocument> document) {
    m_document = std::move(document);
    scheduleDocumentSync();
}

bool DocumentFindWindowHost::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) windowMaybeMoved();
    return QWidget::event(event);
}

bool DocumentFindWindowHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::ParentChange) windowMaybeMoved();
    if (watched == m_window) {
        if (event->type() == QEvent::Close) windowClosing(m_window);
        // Shown again: the text of a window that was hidden counts now.
        if (event->type() == QEvent::Show) scheduleDocumentSync();
    }
    // The filter just observes: false lets the watched view or window handle the event as usual.
    return false;
}

// With no window, m_window becomes null and syncDocument() stops there, leaving the session's text
// as it was.
void DocumentFindWindowHost::windowMaybeMoved() {
    QWidget* now = window();
    if (now == this) now = nullptr;  // in no window yet
    if (now == m_window) return;
    if (m_window) m_window->removeEventFilter(this);
    m_window = now;
    if (!now) return;
    scheduleDocumentSync();
    now->installEventFilter(this);
}

void DocumentFindWindowHost::windowClosing(QWidget* window) {
    // Closing a window other than the one the bar was opened in leaves the session bound.
    if (m_find && window && m_find->returnWindow() == window) m_find->setDocument(std::nullopt, std::nullopt);
}

void DocumentFindWindowHost::scheduleDocumentSync() {
    if (m_syncQueued) return;
    m_syncQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the sync, so a request made while it runs queues another turn instead of
        // being dropped.
        m_syncQueued = false;
        syncDocument();
    });
}

void DocumentFindWindowHost::syncDocument() {
    if (!m_find || !m_window || !m_window->isVisible()) return;
    QObject* barWindow = m_find->returnWindow();
    // With the bar open in one window, a host in a second window stops here; with no return
    // window, any visible host passes.
    if (barWindow && barWindow != m_window.data()) return;
    m_find->updateNativeText(m_document ? &*m_document : nullptr);
}

DocumentFindActionsPublisher::DocumentFindActionsPublisher(FocusedValues& focused, QWidget* view,
                                                           DocumentFindSession& find, std::function<bool()> canOpen)
    : QObject(view), m_focused(&focused), m_view(view), m_find(&find), m_canOpen(std::move(canOpen)) {
    // Queued: a command of the published value may be running when the
    // session changes, and publishing replaces that value.
    connect(&find, &DocumentFindSession::changed, this, [this] {
        // Five changes in one turn lead to one publish, which reads the session's latest state.
        if (m_queued) return;
        m_queued = true;
        QTimer::singleShot(0, this, [this] {
            m_queued = false;
            publish();
        });
    });
    // The first publish is immediate, so the commands exist before the session has changed at all.
    publish();
}

void DocumentFindActionsPublisher::publish() {
    if (!m_focused || !m_view || !m_find) return;
    const bool canOpen = m_canOpen ? m_canOpen() : true;
    // One snapshot feeds all four values, so the commands and their enabled states agree with each
    // other. An empty m_canOpen counts as yes.
    const DocumentFindActions actions = DocumentFindActions::of(*m_find, canOpen);
    m_focused->publish(m_view, kDocumentFindActionsKey, actions);
    m_focused->publish(m_view, kDocumentFindOpenCommandKey, FocusedCommand{actions.open, actions.canOpen});
    m_focused->publish(m_view, kDocumentFindNextCommandKey, FocusedCommand{actions.next, actions.canStep});
    m_focused->publish(m_view, kDocumentFindPreviousCommandKey, FocusedCommand{actions.previous, actions.canStep});
}

QObject* WidgetFindResponders::keyWindow() const { return QApplication::activeWindow(); }

// focusWidget() is the child the window remembers as focused, so this also answers for a window
// that is not active.
QObject* WidgetFindResponders::firstResponder(QObject* window) const {
    auto* widget = qobject_cast<QWidget*>(window);
    return widget ? widget->focusWidget() : nullptr;
}

QObject* WidgetFindResponders::windowOf(QObject* responder) const {
    auto* widget = qobject_cast<QWidget*>(responder);
    // A responder that is not a widget is returned as its own window, and null stays null.
    if (!widget) return responder;
    if (widget->isWindow()) return widget;
    // A view taken out of every window has no parent left.
    return widget->parentWidget() ? widget->window() : nullptr;
}

void WidgetFindResponders::makeFirstResponder(QObject* window, QObject* responder) {
    if (auto* widget = qobject_cast<QWidget*>(responder)) {
        widget->setFocus(Qt::OtherFocusReason);
    } else if (auto* top = qobject_cast<QWidget*>(window)) {
        // With no widget to focus, the window's focused child gives focus up and the window itself
        // takes it.
        if (QWidget* focused = top->focusWidget()) focused->clearFocus();
        top->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace tovrin
