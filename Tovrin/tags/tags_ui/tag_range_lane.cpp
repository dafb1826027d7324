#include "Tovrin/tags/tags_ui/tag_range_lane.h"

#include "Tovrin/design/design.h"
#include "Tovrin/tags/tags_ui/tagged_moment_menu.h"
#include "Tovrin/timecode/time_code.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/viewerchrome/range_lanes.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace tovrin {

namespace {

constexpr double kInset = 2;     // above the first lane and at both ends
constexpr double kBarHeight = 6;  // inside a lane stride of 8
constexpr double kMinimumBarWidth = 4;  // a Moment without length stays visible
constexpr double kPendingMarkWidth = 2;

}  // namespace

TagRangeLane::TagRangeLane(QWidget* parent)
    : QWidget(parent), m_bandsProbe(new Probe(QString::fromUtf8(kTagRangeLaneBandsProbeID), this)) {
    setAutomationIdentifier(this, kTagRangeLaneID);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(tagRangeLaneHeight(0));
}

void TagRangeLane::setDesign(const TovrinDesignContext& design) {
    m_design = design;
    update();
}

void TagRangeLane::setContent(std::vector<ViewerTagRange> ranges, std::optional<double> pendingStart,
                              double duration) {
    std::vector<int> lanes = assignRangeLanes(ranges);
    if (ranges == m_ranges && lanes == m_lanes && pendingStart == m_pendingStart && duration == m_duration) return;
    m_ranges = std::move(ranges);
    m_lanes = std::move(lanes);
    m_pendingStart = pendingStart;
    m_duration = duration;
    if (m_hovered && *m_hovered >= m_ranges.size()) m_hovered.reset();
    setFixedHeight(tagRangeLaneHeight(rangeLaneCount(m_lanes)));
    update();
}

double TagRangeLane::xOf(double seconds) const {
    const double usable = std::max(width() - 2 * kInset, 0.0);
    if (!(m_duration > 0) || !std::isfinite(seconds)) return kInset;
    return kInset + std::clamp(seconds / m_duration, 0.0, 1.0) * usable;
}

QRectF TagRangeLane::barRect(std::size_t rangeIndex) const {
    if (rangeIndex >= m_ranges.size()) return {};
    const ViewerTagRange& range = m_ranges[rangeIndex];
    // Lanes past the last row share it.
    const int lane = std::min(m_lanes[rangeIndex], kTagRangeLaneMaximumLanes - 1);
    double left = xOf(range.interval.startSeconds());
    double right = xOf(range.interval.endSeconds());
    // A hair apart, so a Moment that starts where another ends reads as two.
    if (right - left > kMinimumBarWidth + 1) right -= 1;
    if (right - left < kMinimumBarWidth) {
        const double middle = (left + right) / 2;
        left = middle - kMinimumBarWidth / 2;
        right = middle + kMinimumBarWidth / 2;
    }
    return {left, kInset + lane * kTagRangeLaneStride, right - left, kBarHeight};
}

std::optional<QRectF> TagRangeLane::pendingMarkRect() const {
    if (!m_pendingStart) return std::nullopt;
    const double x = xOf(*m_pendingStart);
    return QRectF(x - kPendingMarkWidth / 2, 0, kPendingMarkWidth, height());
}

std::optional<std::size_t> TagRangeLane::rangeAt(const QPointF& point) const {
    for (std::size_t i = m_ranges.size(); i-- > 0;)
        if (barRect(i).adjusted(0, -1, 0, 1).contains(point)) return i;
    return std::nullopt;
}

void TagRangeLane::setHovered(std::optional<std::size_t> index) {
    if (index == m_hovered) return;
    m_hovered = index;
    update();
}

void TagRangeLane::publishBands() {
    QStringList bands;
    for (std::size_t i = 0; i < m_ranges.size(); ++i) {
        const QPoint centre = mapTo(window(), barRect(i).center().toPoint());
        bands << QString::fromStdString(m_ranges[i].id()) + QStringLiteral("@%1,%2").arg(centre.x()).arg(centre.y());
    }
    m_bandsProbe->setText(bands.join(QLatin1Char(';')));
}

void TagRangeLane::paintEvent(QPaintEvent*) {
    // Drawn means laid out where it is: the bands' places as painted.
    publishBands();
    const TovrinDesignContext design = m_design ? *m_design : tovrinDesign(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor accent = appKitColor(TovrinColorRole::accent, design);
    for (std::size_t i = 0; i < m_ranges.size(); ++i) {
        QColor fill = accent;
        fill.setAlphaF(m_hovered == i ? 0.95 : 0.6);
        painter.setBrush(fill);
        painter.drawRoundedRect(barRect(i), kBarHeight / 2, kBarHeight / 2);
    }
    if (const auto mark = pendingMarkRect()) {
        painter.setBrush(appKitColor(TovrinColorRole::primaryText, design));
        painter.drawRect(*mark);
        // A small cap reads as "started here".
        painter.drawEllipse(QPointF(mark->center().x(), kInset + 1), 2.5, 2.5);
    }
}

void TagRangeLane::mouseMoveEvent(QMouseEvent* event) {
    setHovered(rangeAt(event->position()));
    QWidget::mouseMoveEvent(event);
}

void TagRangeLane::leaveEvent(QEvent* event) {
    setHovered(std::nullopt);
    QWidget::leaveEvent(event);
}

void TagRangeLane::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (const auto index = rangeAt(event->position())) {
            if (m_onSeek) m_onSeek(m_ranges[*index].interval.startSeconds());
            event->accept();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void TagRangeLane::contextMenuEvent(QContextMenuEvent* event) {
    const auto index = event->reason() == QContextMenuEvent::Mouse ? rangeAt(event->pos())
                                                                    : (m_hovered ? m_hovered : std::nullopt);
    if (!index) {
        event->ignore();
        return;
    }
    openMenu(*index, event->globalPos());
    event->accept();
}

void TagRangeLane::openMenu(std::size_t rangeIndex, const QPoint& globalPosition) {
    if (rangeIndex >= m_ranges.size() || !m_menuBuilder) return;
    QMenu* menu = makeTaggedMomentMenu(m_menuBuilder(rangeIndex), this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    emit menuOpened();
    menu->popup(globalPosition);
}

bool TagRangeLane::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const auto index = rangeAt(help->pos())) {
            const ViewerTagRange& range = m_ranges[*index];
            QStringList names;
            for (const std::string& name : range.tags) names << QString::fromStdString(name);
            const QString times = QString::fromStdString(preciseTimeCode(range.interval.startSeconds())) +
                                  QStringLiteral(" \u2013 ") +
                                  QString::fromStdString(preciseTimeCode(range.interval.endSeconds()));
            QToolTip::showText(help->globalPos(), names.isEmpty() ? times : names.join(QStringLiteral(", ")) +
                                                                                 QStringLiteral("\n") + times,
                               this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

QSize TagRangeLane::sizeHint() const { return {240, tagRangeLaneHeight(rangeLaneCount(m_lanes))}; }

}  // namespace tovrin
