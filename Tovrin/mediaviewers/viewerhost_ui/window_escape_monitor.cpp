/*
 * Gathers what the window's Escape handling needs to know and passes each Escape from the host
 * view to handleWindowEscape. The environment reports whether a sheet or modal is up and what kind
 * of widget has the focus; it is built anew for each call, so it describes the window as it is
 * then.
 */
#include "Tovrin/mediaviewers/viewerhost_ui/window_escape_monitor.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/mediaviewers/viewerhost_ui/qt_play_mode_window.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tovrin {

WindowEscapeFocus WidgetWindowEscapeEnvironment::focusKind(const QWidget* focused) {
    // The search field is told apart by object name, before the read-only test. Other text widgets
    // count as text only while they can be edited; null fails every cast and ends as none.
    if (const auto* line = qobject_cast<const QLineEdit*>(focused)) {
        if (line->objectName() == QLatin1String(InteractionID::Browser::search))
            return line->text().isEmpty() ? WindowEscapeFocus::browserSearchEmpty
                                          : WindowEscapeFocus::browserSearchWithText;
        return line->isReadOnly() ? WindowEscapeFocus::none : WindowEscapeFocus::otherText;
    }
    if (const auto* text = qobject_cast<const QTextEdit*>(focused))
        return text->isReadOnly() ? WindowEscapeFocus::none : WindowEscapeFocus::otherText;
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focused))
        return plain->isReadOnly() ? WindowEscapeFocus::none : WindowEscapeFocus::otherText;
    // Spin boxes and editable combo boxes hold the focus themselves, with their inner line edit
    // passing it on, so the line edit test above does not catch them.
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(focused))
        return spin->isReadOnly() ? WindowEscapeFocus::none : WindowEscapeFocus::otherText;
    if (const auto* combo = qobject_cast<const QComboBox*>(focused))
        return combo->isEditable() ? WindowEscapeFocus::otherText : WindowEscapeFocus::none;
    return WindowEscapeFocus::none;
}

bool WidgetWindowEscapeEnvironment::hasSheetOrModal() const {
    // An active modal counts whichever window it belongs to; the loop then looks for sheets of
    // this window.
    if (QApplication::activeModalWidget()) return true;
    if (!m_window) return false;
    for (const QDialog* dialog : m_window->findChildren<QDialog*>())
        if (QtPlayModeWindow::isSheetOf(dialog, m_window)) return true;
    return false;
}

WindowEscapeFocus WidgetWindowEscapeEnvironment::focus() const {
    QWidget* focused = QApplication::focusWidget();
    // With the focus in another window, or nowhere, the widget this window last gave focus to is
    // used instead.
    if (!focused || !m_window || focused->window() != m_window) focused = m_window ? m_window->focusWidget() : nullptr;
    return focusKind(focused);
}

WindowEscapeMonitor::WindowEscapeMonitor(AppStateAreas& state, QWidget* parent)
    : QWidget(parent), m_host(new EscapeMonitorHostView(this)) {
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Both captures are weak, so a call after the state or the host has gone returns false. The
    // window is looked up on each call, which keeps it right after the monitor moves to another
    // window.
    m_host->onEscape = [host = QPointer<EscapeMonitorHostView>(m_host), weak = AppStateAreasPointer(&state)] {
        if (!weak || !host) return false;
        const WidgetWindowEscapeEnvironment environment(host->window());
        return handleWindowEscape(*weak, environment);
    };
}

}  // namespace tovrin
