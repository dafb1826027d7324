#pragma once
// Panels that float over the video picture and move when dragged: the
// owner keeps one FloatingOverlayDragState per panel, offsets the panel by
// it, and gives the panel a size reader and a grab handle with its clamping
// rule. Each drag change offsets from where the drag began by the pointer's
// total travel in global coordinates, never from the previous change.
//
//   FloatingOverlayDragState m_drag;
//   new FloatingOverlaySizeReader(panel, m_drag);
//   auto* handle = new FloatingOverlayGrabHandle(m_drag, {clampInside, [this] { placePanel(); }, {},
//       "Drag to move the controls", "Move controls", "viewer.controls.grab-handle"}, panel);
//   handle->setSurfaceSize(picture->size());
//
// Main thread only.

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tovrin {

struct FloatingOverlayDragState {
    QSizeF offset{0, 0};                 // from the panel's resting place
    std::optional<QSizeF> dragStart;     // the offset when the running drag began
    QSizeF size{0, 0};                   // the panel's measured size

    bool operator==(const FloatingOverlayDragState&) const = default;
};

// (proposed offset, surface size, panel size) → the offset to use.
using FloatingOverlayClamp = std::function<QSizeF(QSizeF proposed, QSizeF surface, QSizeF panel)>;

// One change of a drag whose pointer has travelled `translation` since it began.
void applyFloatingOverlayDragChange(FloatingOverlayDragState& drag, QSizeF translation, QSizeF surface,
                                    const FloatingOverlayClamp& clamp);
void endFloatingOverlayDrag(FloatingOverlayDragState& drag);

// Writes the panel's size into the state when it shows and on every resize.
class FloatingOverlaySizeReader final : public QObject {
    Q_OBJECT
public:
    FloatingOverlaySizeReader(QWidget* panel, FloatingOverlayDragState& drag);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FloatingOverlayDragState& m_drag;
};

// The 28 × 4 capsule the user drags, centred across the panel's width.
class FloatingOverlayGrabHandle final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        FloatingOverlayClamp clamp;
        std::function<void()> onDragChanged;
        std::function<void()> onDragEnded;
        QString helpText;
        QString accessibilityText;
        QString accessibilityIdentifier;
    };
    static constexpr QSize kCapsuleSize{28, 4};
    static constexpr int kVerticalPadding = 1;
    // Shorter travel is no drag.
    static constexpr double kMinimumDragDistance = 1.0;

    FloatingOverlayGrabHandle(FloatingOverlayDragState& drag, Options options, QWidget* parent = nullptr);

    QSizeF surfaceSize() const { return m_surface; }
    void setSurfaceSize(QSizeF surface) { m_surface = surface; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void finish();

    FloatingOverlayDragState& m_drag;
    Options m_options;
    QSizeF m_surface;
    std::optional<QPointF> m_pressGlobal;
    bool m_dragging = false;
};

}  // namespace tovrin
