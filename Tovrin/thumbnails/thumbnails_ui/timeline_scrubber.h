#pragma once
// The playback-position slider of the video viewer: it shows the position,
// seeks on clicks and drags, reports where the pointer hovers over the track
// (for the hover preview of that time) and when a press on it begins and ends.
//
//   auto* scrubber = new TimelineScrubber(parent);
//   scrubber->onSeek = [&](double s) { player.seek(s); };
//   scrubber->onHover = [&](std::optional<TimelineHover> h) { preview(h); };
//   scrubber->setPosition(player.position(), player.duration());   // every new value
//
// Seconds on a millisecond range from 0 to the duration (at least 0.1 s).
// While a press is held, new positions do not move the knob. Main thread only.

#include "Tovrin/thumbnails/timeline_hover.h"

#include <QSlider>

#include <functional>
#include <optional>

namespace tovrin {

class TimelineScrubber final : public QSlider {
    Q_OBJECT
public:
    static constexpr int kTicksPerSecond = 1000;
    static constexpr double kMinimumMaximumSeconds = 0.1;

    explicit TimelineScrubber(QWidget* parent = nullptr);

    // The bound position and the duration: the range is set again, the knob
    // follows unless a press is held, and the accessible value describes the
    // bound position.
    void setPosition(double seconds, double duration);

    double positionSeconds() const { return m_position; }
    double maximumSeconds() const { return m_maximumSeconds; }
    double knobSeconds() const { return double(value()) / kTicksPerSecond; }
    bool isTrackingPointer() const { return m_isTrackingPointer; }
    // MomentCitation's timestamp of the bound position.
    QString accessibleValueText() const { return accessibleDescription(); }
    // The hover report of a point in the slider's coordinates.
    std::optional<TimelineHover> hoverAt(QPointF point) const;
    // The track the seconds lie along, in the slider's coordinates.
    QRectF trackRect() const;

    std::function<void(double)> onSeek = [](double) {};
    std::function<void(std::optional<TimelineHover>)> onHover = [](std::optional<TimelineHover>) {};
    std::function<void(bool)> onInteraction = [](bool) {};

protected:
    void enterEvent(QEnterEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void userChanged(int ticks);
    void applyRange();

    double m_position = 0;
    double m_maximumSeconds = kMinimumMaximumSeconds;
    bool m_isTrackingPointer = false;
    bool m_applying = false;  // a value set by us, not the user
};

}  // namespace tovrin
