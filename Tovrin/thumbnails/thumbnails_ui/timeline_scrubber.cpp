/*
 * Maps seconds to slider ticks and back, and tells changes made by the user from those made by
 * setPosition. User input changes the slider value, valueChanged reaches userChanged, and that
 * calls onSeek; the m_applying flag stops the same path for values set in code. From press to
 * release m_isTrackingPointer keeps setPosition from setting the knob.
 */
#include "Tovrin/thumbnails/thumbnails_ui/timeline_scrubber.h"

#include "Tovrin/momentinterval/moment_interval.h"

#include <QCursor>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

namespace tovrin {
namespace {

// Rounds to the nearest tick, so 1.2346 s gives 1235. The clamp runs on the double, before the
// cast, because converting a value beyond int is undefined.
int ticksOf(double seconds) {
    const double ticks = std::round(seconds * TimelineScrubber::kTicksPerSecond);
    return int(std::clamp(ticks, 0.0, double(std::numeric_limits<int>::max())));
}

}  // namespace

TimelineScrubber::TimelineScrubber(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setMouseTracking(true);
    setTracking(true);  // continuous: every change while dragging
    setAccessibleName(QStringLiteral("Playback Position"));
    setObjectName(QStringLiteral("viewer.video.scrubber"));
    applyRange();
    setPosition(0, 0);
    connect(this, &QSlider::valueChanged, this, [this](int ticks) {
        if (!m_applying) userChanged(ticks);
    });
}

void TimelineScrubber::applyRange() {
    // A shorter range can pull the value down, and valueChanged would then pass for a user's seek.
    const QSignalBlocker quiet(this);
    m_applying = true;
    setRange(0, std::max(ticksOf(m_maximumSeconds), 1));
    setSingleStep(kTicksPerSecond);
    setPageStep(10 * kTicksPerSecond);
    m_applying = false;
}

void TimelineScrubber::setPosition(double seconds, double duration) {
    m_position = seconds;
    m_maximumSeconds = std::isfinite(duration) && duration > kMinimumMaximumSeconds ? duration : kMinimumMaximumSeconds;
    applyRange();
    if (!m_isTrackingPointer) {
        // Only the knob is clamped: 70 s in a 60 s video puts it at 60000 ticks, while m_position
        // keeps 70.
        const double shown = std::isfinite(seconds) ? std::clamp(seconds, 0.0, m_maximumSeconds) : 0.0;
        m_applying = true;
        setValue(ticksOf(shown));
        m_applying = false;
    }
    setAccessibleDescription(QString::fromStdString(MomentCitation::timestamp(seconds)));
}

void TimelineScrubber::userChanged(int ticks) {
    const double seconds = double(ticks) / kTicksPerSecond;
    m_position = seconds;
    setAccessibleDescription(QString::fromStdString(MomentCitation::timestamp(seconds)));
    onSeek(seconds);
    // Hover reports follow the pointer while dragging.
    if (window() && window()->isVisible()) onHover(hoverAt(mapFromGlobal(QCursor::pos())));
}

QRectF TimelineScrubber::trackRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    return groove.isValid() ? QRectF(groove) : QRectF(rect());
}

std::optional<TimelineHover> TimelineScrubber::hoverAt(QPointF point) const {
    if (!QRectF(rect()).contains(point)) return std::nullopt;
    const QRectF track = trackRect();
    double seconds = 0;
    // With a track from x 10, 200 wide, and 60 s, x 60 gives 0.25 and so 15 s; points beside the
    // track clamp to its ends.
    if (m_maximumSeconds > 0 && std::isfinite(m_maximumSeconds) && track.width() > 0)
        seconds = m_maximumSeconds * std::clamp((point.x() - track.left()) / track.width(), 0.0, 1.0);
    return TimelineHover{seconds, point.x(), double(width())};
}

void TimelineScrubber::enterEvent(QEnterEvent* event) {
    QSlider::enterEvent(event);
    onHover(hoverAt(event->position()));
}

void TimelineScrubber::mouseMoveEvent(QMouseEvent* event) {
    QSlider::mouseMoveEvent(event);
    onHover(hoverAt(event->position()));
}

void TimelineScrubber::leaveEvent(QEvent* event) {
    QSlider::leaveEvent(event);
    onHover(std::nullopt);
}

void TimelineScrubber::mousePressEvent(QMouseEvent* event) {
    // Set before the jump below, so a setPosition called from onSeek doesn't set the knob back,
    // and onInteraction(true) comes ahead of the first seek.
    m_isTrackingPointer = true;
    onInteraction(true);
    if (event->button() == Qt::LeftButton) {
        // A click on the track jumps there, then drags from there.
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        if (!handle.contains(event->position().toPoint())) {
            if (const auto hover = hoverAt(event->position())) setValue(ticksOf(hover->seconds));
        }
    }
    // Runs after the jump, so the base class handles the press with the knob already moved.
    QSlider::mousePressEvent(event);
}

void TimelineScrubber::mouseReleaseEvent(QMouseEvent* event) {
    // A last seek sent from here still falls inside the interaction.
    QSlider::mouseReleaseEvent(event);
    if (!m_isTrackingPointer) return;
    m_isTrackingPointer = false;
    onInteraction(false);
}

}  // namespace tovrin
