#pragma once
// The picture of the hovered moment over the video's timeline: a 160 × 90
// thumbnail (a film symbol until one is there) and the hovered time, on the
// edge-drawer material. It takes no pointer events and says nothing to
// assistive technology; the scrubber already speaks the time.
//
//   auto* bubble = new TimelineHoverBubble(window);
//   bubble->setContent(image, 754.2);   // "12:34"
//
// Main thread only.

#include <QImage>
#include <QWidget>

#include <optional>

namespace tovrin {

class TimelineHoverBubble final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 6;
    static constexpr int kSpacing = 5;

    explicit TimelineHoverBubble(QWidget* parent = nullptr);

    void setContent(std::optional<QImage> image, double seconds);
    const std::optional<QImage>& image() const { return m_image; }
    QString timeText() const { return m_time; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QImage> m_image;
    QString m_time;
};

}  // namespace tovrin
