/*
 * Draws a row of search-hit dots and floats one label near the hovered dot. The view state's
 * changed signal, a new duration and a resize all lead to refresh, which repaints the lane and
 * shows, moves or hides the label. Mouse events go the other way: a position becomes a dot index,
 * and the index goes to the view state as a hover or, after a full click, as a seek. Painting, hit
 * testing and clicking share the list order of the marks, so one index means the same hit in each
 * of them.
 */
#include "Tovrin/videoviewer/videoviewer_ui/transcript_match_lane.h"

#include "Tovrin/design/design.h"
#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/transcriptclips/clip_selection_span_lane_geometry.h"
#include "Tovrin/videoviewer/video_transport_decisions.h"
#include "Tovrin/videoviewer/video_viewer_view_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tovrin {

// Halves the separator colour's own alpha rather than setting a fixed one, so a separator that is
// already translucent stays in proportion. The painter is saved and restored, so callers keep
// their pen, brush and hints.
void paintPopoverBorder(QPainter& painter, const QWidget& widget) {
    const QRect bounds = widget.rect();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = appKitColor(TovrinColorRole::separator, tovrinDesign(&widget));
    border.setAlphaF(border.alphaF() * 0.5);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    // A pen one unit wide is centred on its path, so the path is inset by half a unit to keep the
    // whole stroke inside the widget. A 340 wide bubble gets its edges at 0.5 and 339.5.
    painter.drawPath(TovrinShape::roundedRectangle(8).path(QRectF(bounds).adjusted(0.5, 0.5, -0.5, -0.5)));
    painter.restore();
}

TranscriptMatchLabel::TranscriptMatchLabel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("viewer.video.match-label"));
    // The label may lie over the lane or its neighbours. If it took the pointer, the lane would
    // get a leave event and drop the hover that shows the label.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedWidth(int(kMatchLabelWidth));
    auto* stack = new QHBoxLayout(this);
    stack->setContentsMargins(10, 7, 10, 7);
    stack->setSpacing(8);
    m_time = new QLabel;
    tovrinFont(m_time, TovrinTypographyRole::numericReadout, QFont::DemiBold);
    tovrinForeground(m_time, TovrinColorRole::accent);
    // The time keeps its natural width, and the text, added with stretch 1, takes what is left of
    // the fixed label width.
    m_time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_text = new ElidingLabel(QString());
    m_text->setLineLimit(3);
    m_text->setElideMode(Qt::ElideRight);
    tovrinFont(m_text, TovrinTypographyRole::body);
    tovrinForeground(m_text, TovrinColorRole::primaryText);
    // Both texts start on the same first line.
    stack->addWidget(m_time, 0, Qt::AlignTop);
    stack->addWidget(m_text, 1, Qt::AlignTop);
    tovrinMaterialBackground(this, TovrinMaterialRole::edgeDrawer, TovrinShape::roundedRectangle(8));
    tovrinShadow(this, TovrinShadowRole::floatingControl, 1);
}

// The width is fixed, so only the height follows the text. The layout is activated first so that
// the new strings count, then asked for its height at that width, or for its plain size hint when
// it has no height for width.
QSize TranscriptMatchLabel::setMark(const TranscriptMatchMark& mark) {
    m_time->setText(QString::fromStdString(MomentCitation::timestamp(mark.seconds)));
    m_text->setText(QString::fromStdString(mark.text));
    layout()->activate();
    const int w = int(kMatchLabelWidth);
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w) : layout()->sizeHint().height();
    resize(w, height);
    return size();
}

QString TranscriptMatchLabel::timeText() const { return m_time->text(); }
QString TranscriptMatchLabel::markText() const { return m_text->text(); }

void TranscriptMatchLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintPopoverBorder(painter, *this);
}

// Mouse tracking is needed because hover must work with no button held. The first refresh runs
// while the lane is not yet visible, so it sets the accessible description but creates no label.
TranscriptMatchLane::TranscriptMatchLane(VideoViewerViewState& state, QWidget* parent)
    : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("viewer.video.match-lane"));
    setMouseTracking(true);
    setFixedHeight(int(kMatchLaneHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&m_state, &VideoViewerViewState::changed, this, [this] { refresh(); });
    refresh();
}

// The label is a child of the window, not of the lane, so it would outlive the lane. The QPointer
// is null if the window has already destroyed it, and deleting null does nothing.
TranscriptMatchLane::~TranscriptMatchLane() { delete m_label.data(); }

void TranscriptMatchLane::setDuration(double seconds) {
    if (seconds == m_duration) return;
    m_duration = seconds;
    refresh();
}

// Entry i belongs to mark i of the view state. Hit testing, painting and the click handler depend
// on this, so no mark may be skipped or reordered here.
std::vector<QPointF> TranscriptMatchLane::dotCentres() const {
    std::vector<QPointF> centres;
    for (const auto& mark : m_state.transcriptMatchMarks())
        centres.emplace_back(transcriptMatchDotX(width(), mark.seconds, m_duration), kMatchLaneHeight / 2);
    return centres;
}

QSize TranscriptMatchLane::sizeHint() const { return {120, int(kMatchLaneHeight)}; }
QSize TranscriptMatchLane::minimumSizeHint() const { return {0, int(kMatchLaneHeight)}; }

void TranscriptMatchLane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(appKitColor(TovrinColorRole::accent, tovrinDesign(this)));
    const auto centres = dotCentres();
    for (std::size_t i = 0; i < centres.size(); ++i) {
        // The enlarged dot follows the view state's hovered index, not m_pointerDot, so the
        // drawing agrees with the label, which also comes from the state.
        const double d = m_state.hoveredMatchIndex() == i ? kHoveredMatchDotDiameter : kMatchDotDiameter;
        painter.drawEllipse(centres[i], d / 2, d / 2);
    }
}

// The hit area is a square of kMatchDotHitSize around each centre, independent of the drawn
// diameter. Where squares overlap, the search from the back picks the dot painted last.
std::optional<std::size_t> TranscriptMatchLane::dotAt(const QPointF& point) const {
    const auto centres = dotCentres();
    // Later dots lie on top.
    for (std::size_t i = centres.size(); i-- > 0;) {
        const QRectF hit(centres[i] - QPointF(kMatchDotHitSize / 2, kMatchDotHitSize / 2),
                         QSizeF(kMatchDotHitSize, kMatchDotHitSize));
        if (hit.contains(point)) return i;
    }
    return std::nullopt;
}

// Turns positions into enter and leave reports, and moves within the same dot report nothing.
// Going from dot 2 to dot 3 sends true for 3, then false for 2, while going from dot 3 to empty
// space sends only false for 3.
void TranscriptMatchLane::pointerAt(std::optional<std::size_t> dot) {
    if (dot == m_pointerDot) return;
    const auto left = std::exchange(m_pointerDot, dot);
    // The new dot is entered before the old one is left, so the hover rule
    // keeps the neighbour the pointer moved onto.
    if (dot) m_state.setMatchHover(true, *dot);
    if (left) m_state.setMatchHover(false, *left);
    setCursor(dot ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TranscriptMatchLane::mouseMoveEvent(QMouseEvent* event) { pointerAt(dotAt(event->position())); }

void TranscriptMatchLane::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_pressedDot = dotAt(event->position());
    event->accept();
}

// A click counts only when press and release hit the same dot, so pressing a dot and sliding off
// it cancels the seek. The pressed dot is cleared on each left release, whatever the outcome.
void TranscriptMatchLane::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const auto pressed = std::exchange(m_pressedDot, std::nullopt);
    const auto& marks = m_state.transcriptMatchMarks();
    if (pressed && pressed == dotAt(event->position()) && *pressed < marks.size())
        m_state.seekToTranscriptTime(marks[*pressed].seconds);
    event->accept();
}

void TranscriptMatchLane::leaveEvent(QEvent* event) {
    pointerAt(std::nullopt);
    QWidget::leaveEvent(event);
}

void TranscriptMatchLane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refresh();
}

// Hiding the lane does not hide the label by itself, as the label hangs from the window.
void TranscriptMatchLane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (m_label) m_label->hide();
}

// Brings description, dots and label in line with the view state. Storing the label's size at the
// end can lead back into this method, so that call stays last, after the label is placed and the
// hovered mark is no longer needed.
void TranscriptMatchLane::refresh() {
    QStringList labels;
    for (const auto& mark : m_state.transcriptMatchMarks())
        labels << QString::fromStdString(transcriptMatchAccessibleLabel(mark));
    setAccessibleDescription(labels.join(QLatin1Char('\n')));
    update();
    const TranscriptMatchMark* hovered = m_state.hoveredMatch();
    if (!hovered || !isVisible()) {
        if (m_label) m_label->hide();
        return;
    }
    QWidget* host = window();
    if (!m_label) m_label = new TranscriptMatchLabel(host);
    // The lane can be moved to another window after the label was made. Reparenting hides a
    // widget, which the show below undoes.
    if (m_label->parentWidget() != host) m_label->setParent(host);
    // Placed with the size measured last; the measurement then moves it.
    const QSize measured = m_label->setMark(*hovered);
    const QSizeF last = m_state.hoverBubbleSize();
    const double x = transcriptMatchDotX(width(), hovered->seconds, m_duration);
    const auto centre = ClipSelectionSpanLaneGeometry::bubbleCentre({x, 0}, last.width(), last.height(), width());
    // The bubble is given by its centre in lane coordinates, so half its size is taken off to get
    // the corner. A centre x of 200 with a stored width of 340 gives a left edge of 30, which is
    // then mapped to the window.
    const QPoint topLeft(int(std::lround(centre.x - last.width() / 2)), int(std::lround(centre.y - last.height() / 2)));
    m_label->move(host == this ? topLeft : mapTo(host, topLeft));
    m_label->show();
    m_label->raise();
    m_state.setHoverBubbleSize(QSizeF(measured));  // a new size refreshes again, now in place
}

}  // namespace tovrin
