/*
 * Delays each left press to find out whether it is a single or a double click. The event filter
 * starts a timed wait on a press; its expiry runs the select callback, while a double click stops
 * it and runs the open callback. Every path of the filter returns false, so watched widgets still
 * handle the events.
 */
#include "Tovrin/uikit/precise_selection_tap_modifier.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <chrono>

namespace tovrin {

PreciseSelectionTapModifier::PreciseSelectionTapModifier(QWidget* content, std::function<void()> onSelect,
                                                         std::function<void()> onOpen,
                                                         std::shared_ptr<DelayTimer> timer)
    : QObject(content), m_onSelect(std::move(onSelect)), m_onOpen(std::move(onOpen)), m_timer(std::move(timer)) {
    content->installEventFilter(this);
}

PreciseSelectionTapModifier::~PreciseSelectionTapModifier() { cancelPending(); }

void PreciseSelectionTapModifier::cancelPending() {
    if (!m_pending) return;
    // Dropping a stop source does not signal its tokens, so the stop is requested first.
    m_pending->request_stop();
    m_pending.reset();
}

bool PreciseSelectionTapModifier::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) return false;
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
    if (type == QEvent::MouseButtonDblClick) {
        cancelPending();
        if (m_onOpen) m_onOpen();
        return false;
    }
    // A press while a select is pending is the start of a double click that
    // Qt did not recognise (too far apart); it starts afresh.
    cancelPending();
    m_pending.emplace();
    QPointer<PreciseSelectionTapModifier> self(this);
    m_timer->sleep(std::chrono::milliseconds(QApplication::doubleClickInterval()), m_pending->get_token(), [self] {
        if (!self) return;
        // Cleared before the callback, so isSelectPending() is already false while onSelect runs.
        self->m_pending.reset();
        if (self->m_onSelect) self->m_onSelect();
    });
    (void)watched;
    return false;
}

}  // namespace tovrin
