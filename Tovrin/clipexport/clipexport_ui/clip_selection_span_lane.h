#pragma once
// The viewer's lane of selection spans: one capsule per span where an
// export would cut it, a bubble with the span's times and text while the
// pointer rests on a mark, and a jump to the span's start on a click.
//
//   auto* lane = new ClipSelectionSpanLane(controls);
//   lane->setDuration(player->duration());
//   lane->setOnJump([player](double seconds) { player->seek(seconds); });
//   lane->setSpans(TranscriptClipSlicer::selectionSpans(segments, selected, padding, duration));
//
// The bubble floats above the lane, so it is a child of the lane's window.
// Main thread only.

#include "Tovrin/transcriptclips/clip_selection_span_lane_geometry.h"
#include "Tovrin/transcriptclips/transcript_clip_slicer.h"

#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace tovrin {

class ElidingLabel;

// The hover bubble: the span's times and up to three lines of its text on
// the edge-drawer material, 340 wide.
class ClipSelectionSpanBubble final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;

    explicit ClipSelectionSpanBubble(QWidget* parent = nullptr);
    // Sets the content and lays it out; returns the measured size.
    QSize setSpan(const ClipSelectionSpan& span);
    QString timesText() const;
    QString spanText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_times;
    ElidingLabel* m_text;
};

class ClipSelectionSpanLane final : public QWidget {
    Q_OBJECT
public:
    using JumpAction = std::function<void(double seconds)>;

    explicit ClipSelectionSpanLane(QWidget* parent = nullptr);
    ~ClipSelectionSpanLane() override;

    // Different spans clear the hover and hide the bubble at once; equal
    // ones change nothing.
    void setSpans(std::vector<ClipSelectionSpan> spans);
    const std::vector<ClipSelectionSpan>& spans() const { return m_spans; }
    void setDuration(double seconds);
    double duration() const { return m_duration; }
    // Called with a span's start when its mark is clicked.
    void setOnJump(JumpAction onJump) { m_onJump = std::move(onJump); }

    std::optional<std::size_t> hoveredIndex() const { return m_hoveredIndex; }
    // The bubble's measured size; zero until it is first shown.
    QSizeF bubbleSize() const { return m_bubbleSize; }
    // Null until a mark is first hovered.
    ClipSelectionSpanBubble* bubble() const { return m_bubble.data(); }

    // The drawn marks in lane coordinates, by span index.
    std::vector<std::pair<std::size_t, QRectF>> markRects() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::optional<std::size_t> markAt(const QPointF& point) const;
    void pointerAt(std::optional<std::size_t> mark);
    void refreshBubble();
    void refreshAccessibility();

    std::vector<ClipSelectionSpan> m_spans;
    double m_duration = 0;
    JumpAction m_onJump;
    std::optional<std::size_t> m_hoveredIndex;
    std::optional<std::size_t> m_pointerMark;  // the mark under the pointer
    std::optional<std::size_t> m_pressedMark;
    QSizeF m_bubbleSize;
    QPointer<ClipSelectionSpanBubble> m_bubble;
};

}  // namespace tovrin
