/*
 * Draws one capsule per visible span and turns pointer movement into a hovered mark, a floating
 * bubble and a jump. Geometry functions decide where marks lie, which one is hit and where the
 * bubble goes; the widgets hold the state and do the painting. Spans, duration and width are the
 * inputs of that geometry, so a change to one of them refreshes both the bubble and the accessible
 * description. Hover and press are stored as indexes into the spans and are dropped when the spans
 * are replaced.
 */
#include "Tovrin/clipexport/clipexport_ui/clip_selection_span_lane.h"

#include "Tovrin/design/design.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tovrin {

namespace Geometry = ClipSelectionSpanLaneGeometry;

namespace {

// The system orange.
const QColor kMarkColor(255, 149, 0);

QRectF rectF(const Geometry::Rect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }

}  // namespace

ClipSelectionSpanBubble::ClipSelectionSpanBubble(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("clip-selection-span.bubble"));
    // The bubble lies over other widgets of the window. If it took mouse events, appearing under
    // the pointer could make the lane lose its hover and the bubble flicker.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedWidth(kWidth);
    auto* stack = new QHBoxLayout(this);
    stack->setContentsMargins(12, 6, 12, 6);
    stack->setSpacing(8);
    m_times = new QLabel;
    tovrinFont(m_times, TovrinTypographyRole::numericReadout);
    tovrinForeground(m_times, TovrinColorRole::primaryText);
    // The times keep their natural width and the text gets the rest: 340 less 24 of margins and 8
    // of spacing leaves 308 for the two together.
    m_times->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_text = new ElidingLabel(QString());
    m_text->setLineLimit(3);
    m_text->setElideMode(Qt::ElideRight);
    tovrinFont(m_text, TovrinTypographyRole::body);
    tovrinForeground(m_text, TovrinColorRole::primaryText);
    // Both texts start on the same first line.
    stack->addWidget(m_times, 0, Qt::AlignTop);
    stack->addWidget(m_text, 1, Qt::AlignTop);
    tovrinMaterialBackground(this, TovrinMaterialRole::edgeDrawer, TovrinShape::roundedRectangle(8));
    tovrinShadow(this, TovrinShadowRole::floatingControl, 1);
}

QSize ClipSelectionSpanBubble::setSpan(const ClipSelectionSpan& span) {
    m_times->setText(QString::fromStdString(Geometry::spanTimesText(span.range)));
    m_text->setText(QString::fromStdString(span.text));
    // Changing the texts only schedules a new layout pass. Activating it now makes the height
    // below belong to this span and not the previous one.
    layout()->activate();
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(kWidth) : layout()->sizeHint().height();
    resize(kWidth, height);
    return size();
}

QString ClipSelectionSpanBubble::timesText() const { return m_times->text(); }
QString ClipSelectionSpanBubble::spanText() const { return m_text->text(); }

void ClipSelectionSpanBubble::paintEvent(QPaintEvent*) {
    // The border sits inside the material's rounded shape.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = appKitColor(TovrinColorRole::separator, tovrinDesign(this));
    border.setAlphaF(border.alphaF() * 0.5);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    // A one pixel pen is centred on its path, so the half pixel inset keeps the whole stroke
    // inside the widget.
    painter.drawPath(TovrinShape::roundedRectangle(8).path(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
}

ClipSelectionSpanLane::ClipSelectionSpanLane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("clip-selection-span.lane"));
    // Without tracking, move events arrive only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setFixedHeight(static_cast<int>(Geometry::kLaneHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::ArrowCursor);
}

// The bubble belongs to the window, so it would outlive the lane. The pointer is null if the
// window has already deleted it, and deleting null does nothing.
ClipSelectionSpanLane::~ClipSelectionSpanLane() { delete m_bubble.data(); }

void ClipSelectionSpanLane::setSpans(std::vector<ClipSelectionSpan> spans) {
    if (spans == m_spans) return;  // the same selection again is no change
    m_spans = std::move(spans);
    // The three indexes refer to the old spans. Clearing the press as well means a release after
    // the change cannot jump to a span that was never pressed.
    m_hoveredIndex.reset();
    m_pointerMark.reset();
    m_pressedMark.reset();
    refreshBubble();
    refreshAccessibility();
    update();
}

void ClipSelectionSpanLane::setDuration(double seconds) {
    m_duration = seconds;
    refreshBubble();
    refreshAccessibility();
    update();
}

// Spans without a mark are skipped but the others keep their index: if span 1 of three has none,
// the result holds 0 and 2.
std::vector<std::pair<std::size_t, QRectF>> ClipSelectionSpanLane::markRects() const {
    std::vector<std::pair<std::size_t, QRectF>> rects;
    for (std::size_t i = 0; i < m_spans.size(); ++i)
        if (const auto mark = Geometry::mark(m_spans[i].range, m_duration, width()))
            rects.emplace_back(i, rectF(mark->capsule(m_hoveredIndex == i)));
    return rects;
}

QSize ClipSelectionSpanLane::sizeHint() const { return {200, static_cast<int>(Geometry::kLaneHeight)}; }
QSize ClipSelectionSpanLane::minimumSizeHint() const { return {0, static_cast<int>(Geometry::kLaneHeight)}; }

void ClipSelectionSpanLane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const auto& [index, rect] : markRects()) {
        QColor fill = kMarkColor;
        fill.setAlphaF(m_hoveredIndex == index ? 0.85 : 0.5);
        painter.setBrush(fill);
        // A corner radius of half the height makes the ends full half circles.
        painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    }
}

std::optional<std::size_t> ClipSelectionSpanLane::markAt(const QPointF& point) const {
    return Geometry::markAt(m_spans, m_duration, width(), {point.x(), point.y()});
}

void ClipSelectionSpanLane::pointerAt(std::optional<std::size_t> mark) {
    // Moves within one mark stop here, so the bubble is not measured and placed again for each
    // mouse event.
    if (mark == m_pointerMark) return;
    // The new mark is entered before the old one is left, so the hover rule
    // decides what stays hovered when the pointer crosses from mark to mark.
    if (mark) m_hoveredIndex = Geometry::hoverEntering(*mark);
    if (m_pointerMark) m_hoveredIndex = Geometry::hoverLeaving(m_hoveredIndex, *m_pointerMark);
    m_pointerMark = mark;
    setCursor(mark ? Qt::PointingHandCursor : Qt::ArrowCursor);
    refreshBubble();
    update();
}

void ClipSelectionSpanLane::mouseMoveEvent(QMouseEvent* event) { pointerAt(markAt(event->position())); }

void ClipSelectionSpanLane::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_pressedMark = markAt(event->position());
    // Accepting the press keeps it from passing on to the parent and makes the matching release
    // come to this lane.
    event->accept();
}

void ClipSelectionSpanLane::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // Cleared whatever the outcome, so one press can cause at most one jump.
    const auto pressed = std::exchange(m_pressedMark, std::nullopt);
    // A button's click: pressed and released on the same mark.
    if (pressed && pressed == markAt(event->position()) && *pressed < m_spans.size() && m_onJump)
        m_onJump(m_spans[*pressed].range.start);
    event->accept();
}

void ClipSelectionSpanLane::leaveEvent(QEvent* event) {
    pointerAt(std::nullopt);
    QWidget::leaveEvent(event);
}

// Marks are scaled to the width, so bubble and description are recomputed. The repaint needs no
// request, as Qt repaints a resized widget.
void ClipSelectionSpanLane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refreshBubble();
    refreshAccessibility();
}

void ClipSelectionSpanLane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hiding the lane does not hide the bubble, which is not its child.
    if (m_bubble) m_bubble->hide();
}

// Hides the bubble, or fills, measures and places it, in that order, since the position depends on
// the measured size. It is created on first use.
void ClipSelectionSpanLane::refreshBubble() {
    const auto index = Geometry::bubbleIndex(m_spans, m_hoveredIndex, m_duration, width());
    if (!index || !isVisible()) {
        if (m_bubble) m_bubble->hide();
        return;
    }
    QWidget* host = window();
    if (!m_bubble) m_bubble = new ClipSelectionSpanBubble(host);
    // The lane may have moved to another window since the bubble was made. setParent also hides
    // it, which the show() below undoes.
    if (m_bubble->parentWidget() != host) m_bubble->setParent(host);
    const QSize measured = m_bubble->setSpan(m_spans[*index]);
    m_bubbleSize = QSizeF(measured);
    const auto mark = Geometry::mark(m_spans[*index].range, m_duration, width());
    // Dereferencing the mark relies on bubbleIndex naming only a span that has one at this same
    // duration and width.
    const auto centre = Geometry::bubbleCentre(*mark, m_bubbleSize.width(), m_bubbleSize.height(), width());
    // Converts a centre to a corner: centre x 200 with width 340 gives a left edge of 30.
    const QPointF topLeft(centre.x - m_bubbleSize.width() / 2, centre.y - m_bubbleSize.height() / 2);
    // When the lane is itself the window, its coordinates are already the host's.
    const QPoint inHost = host == this ? topLeft.toPoint() : mapTo(host, topLeft.toPoint());
    m_bubble->move(inHost);
    m_bubble->show();
    m_bubble->raise();
}

// Lists only spans that have a mark, one label per line, so the description matches what is drawn;
// with no marks it is empty.
void ClipSelectionSpanLane::refreshAccessibility() {
    QStringList labels;
    for (const auto& span : m_spans)
        if (Geometry::mark(span.range, m_duration, width()))
            labels << QString::fromStdString(Geometry::markAccessibleLabel(span.range));
    setAccessibleDescription(labels.join(QLatin1Char('\n')));
}

}  // namespace tovrin
