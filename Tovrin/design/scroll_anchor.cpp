#include "Tovrin/design/scroll_anchor.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCursor>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <array>

namespace tovrin {

ScrollAnchor::ScrollAnchor(QScrollArea* area, QBoxLayout* contentLayout)
    : QObject(area), m_areaObject(area), m_contentLayout(contentLayout) {
    if (m_contentLayout) {
        m_tail = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
        m_contentLayout->addItem(m_tail);
    }
    // Before the layouts act on an event: an application filter sees it first.
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget*) { focusMoved(old); });
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &ScrollAnchor::userScrolled);
    // The wheel, the keys and the bar itself: a scroll of the user's before a
    // change settled wins over the place kept for the change.
    const auto usersOwn = [this] { m_pending = false; };
    connect(area->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, usersOwn);
    connect(area->verticalScrollBar(), &QAbstractSlider::sliderPressed, this, usersOwn);
}

ScrollAnchor::~ScrollAnchor() { qApp->removeEventFilter(this); }

QScrollArea* ScrollAnchor::area() const { return qobject_cast<QScrollArea*>(m_areaObject.data()); }

bool ScrollAnchor::inContent(QObject* watched) const {
    if (!area() || !watched->isWidgetType()) return false;
    QWidget* content = area()->widget();
    auto* widget = static_cast<QWidget*>(watched);
    return content && (widget == content || content->isAncestorOf(widget));
}

bool ScrollAnchor::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::LayoutRequest:
    case QEvent::Show:
    case QEvent::Hide:
        if (!m_pending && !m_settling && inContent(watched)) {
            takeSnapshot();
            QMetaObject::invokeMethod(this, &ScrollAnchor::settle, Qt::QueuedConnection);
        }
        break;
    case QEvent::UpdateRequest:
        // Set back before the window paints the moved content.
        if (m_pending && area() && watched == area()->window()) settle();
        break;
    case QEvent::Resize:
        if (area() && watched == area()->viewport() && !m_pending) keepRoomFor(0);
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

QWidget* ScrollAnchor::widgetToAnchor() const {
    QWidget* content = area()->widget();
    QWidget* viewport = area()->viewport();
    if (!content || !area()->isVisible()) return nullptr;
    const auto at = [&](QPoint point) { return content->childAt(content->mapFrom(viewport, point)); };
    const int width = viewport->width();
    const std::array<int, 3> across{width / 2, 24, width - 24};
    const QPoint pointer = viewport->mapFromGlobal(QCursor::pos());
    if (viewport->rect().contains(pointer)) {
        // What the pointer is over, else what lies beside it on its line.
        if (QWidget* over = at(pointer)) return over;
        for (int x : across)
            if (QWidget* beside = at({x, pointer.y()})) return beside;
        return nullptr;
    }
    // Scrolled with the pointer elsewhere: keep the top of the view.
    if (area()->verticalScrollBar()->value() <= 0) return nullptr;
    for (int y = 0; y < viewport->height(); y += 8)
        for (int x : across)
            if (QWidget* top = at({x, y})) return top;
    return nullptr;
}

void ScrollAnchor::takeSnapshot() {
    m_pending = true;
    m_snapshotValue = area()->verticalScrollBar()->value();
    m_anchor = widgetToAnchor();
    if (m_anchor) m_anchorY = m_anchor->mapTo(area()->viewport(), QPoint()).y();
}

void ScrollAnchor::settle() {
    if (!m_pending || m_settling || !area()) return;
    // Every layout of the change first, so the anchor is where it ends up.
    m_settling = true;
    settleLayouts();
    QScrollBar* bar = area()->verticalScrollBar();
    // Where the anchor went, or without one the value the user had: the
    // area may have cut it when the content got shorter.
    int wanted = m_snapshotValue;
    if (m_anchor && m_anchor->isVisible())
        wanted = bar->value() + m_anchor->mapTo(area()->viewport(), QPoint()).y() - m_anchorY;
    keepRoomFor(wanted);
    m_adjusting = true;
    bar->setValue(wanted);
    m_adjusting = false;
    m_settling = false;
    m_pending = false;
}

int ScrollAnchor::tailHeight() const { return m_tail ? m_tail->sizeHint().height() : 0; }

int ScrollAnchor::naturalHeight() const {
    QWidget* content = area()->widget();
    const bool forWidth = content->layout() && content->layout()->hasHeightForWidth();
    const int height = forWidth ? content->heightForWidth(content->width()) : content->sizeHint().height();
    return height - tailHeight();
}

void ScrollAnchor::keepRoomFor(int value) {
    if (!m_tail || !area() || !area()->widget()) return;
    const int room = std::max(0, value + area()->viewport()->height() - naturalHeight());
    if (room == tailHeight()) return;
    m_tail->changeSize(0, room, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_contentLayout->invalidate();
    // The area takes the new height before the value is set.
    const bool settling = m_settling;
    m_settling = true;
    settleLayouts();
    m_settling = settling;
}

void ScrollAnchor::settleLayouts() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The area sizes its widget and its range when it next lays out; now.
    area()->setWidgetResizable(area()->widgetResizable());
}

void ScrollAnchor::userScrolled(int value) {
    if (m_adjusting || !area()) return;
    if (m_rescuedValue && value != *m_rescuedValue) {
        m_adjusting = true;
        area()->verticalScrollBar()->setValue(*m_rescuedValue);
        m_adjusting = false;
        return;
    }
    // Scrolling back up lets go of the room below the view as it leaves.
    if (!m_pending && tailHeight() > 0) keepRoomFor(value);
}

void ScrollAnchor::focusMoved(QWidget* old) {
    // Qt moves the focus of a control that is hidden or disabled to the next
    // one, and a scroll area scrolls to it: that is no move of the user's.
    if (!old || !area() || !inContent(old) || (old->isVisible() && old->isEnabled())) return;
    m_rescuedValue = area()->verticalScrollBar()->value();
    QMetaObject::invokeMethod(
        this, [this] { m_rescuedValue.reset(); }, Qt::QueuedConnection);
}

}  // namespace tovrin
