#pragma once
// The lane of transcript search hits above the video's scrubber: one accent
// dot per hit at its time, a label with the hit's time and text while the
// pointer rests on a dot, and on a click a seek from the transcript that
// also scrolls the panel there. Marks, hover and clicks live in the view
// state; the lane draws and reports.
//
//   auto* lane = new TranscriptMatchLane(viewState, card);
//   lane->setDuration(video.duration());
//
// The label floats above the lane, so it is a child of the lane's window and
// takes no pointer events. Main thread only.

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QPainter;

namespace tovrin {

class ElidingLabel;
class VideoViewerViewState;
struct TranscriptMatchMark;

// The one-point border at half the separator's opacity, inside the rounded
// shape of radius 8 over the widget's rectangle, that the floating bubbles
// of the timeline share.
void paintPopoverBorder(QPainter& painter, const QWidget& widget);

// The hovered hit's time (accent, semibold) and up to three lines of its
// text, 340 wide.
class TranscriptMatchLabel final : public QWidget {
    Q_OBJECT
public:
    explicit TranscriptMatchLabel(QWidget* parent = nullptr);
    // Sets the content and lays it out; returns the measured size.
    QSize setMark(const TranscriptMatchMark& mark);
    QString timeText() const;
    QString markText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_time;
    ElidingLabel* m_text;
};

class TranscriptMatchLane final : public QWidget {
    Q_OBJECT
public:
    explicit TranscriptMatchLane(VideoViewerViewState& state, QWidget* parent = nullptr);
    ~TranscriptMatchLane() override;

    void setDuration(double seconds);
    double duration() const { return m_duration; }
    // Dot centres in lane coordinates, in list order.
    std::vector<QPointF> dotCentres() const;
    // Null until a dot is first hovered.
    TranscriptMatchLabel* label() const { return m_label.data(); }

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
    std::optional<std::size_t> dotAt(const QPointF& point) const;
    void pointerAt(std::optional<std::size_t> dot);
    void refresh();

    VideoViewerViewState& m_state;
    double m_duration = 0;
    std::optional<std::size_t> m_pointerDot;
    std::optional<std::size_t> m_pressedDot;
    QPointer<TranscriptMatchLabel> m_label;
};

}  // namespace tovrin
