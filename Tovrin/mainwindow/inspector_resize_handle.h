#pragma once
// The inspector's resize handle: an 8-px strip over the 1-px divider between
// the centre and the inline inspector. A drag measures its translation from
// the width the inspector had when the drag began (dragging left widens);
// assistive technologies read "Resize Inspector", the value "<width> points"
// and adjust it by 20 with increase and decrease.
//
//   auto* handle = new InspectorResizeHandle([&] { return layout.inspectorWidth; },
//                                            [&](double w) { state.setInspectorPreferredWidth(w); }, content);
//   handle->increase();              // what the accessible increase action does
//
// Main thread only.

#include <QWidget>

#include <functional>
#include <optional>

namespace tovrin {

class InspectorResizeHandle final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 8;

    // `currentWidth` is the layout's inspector width now; `setWidth` writes
    // the preferred width (already clamped to 240…400).
    InspectorResizeHandle(std::function<double()> currentWidth, std::function<void(double)> setWidth,
                          QWidget* parent = nullptr);

    double currentWidth() const { return m_currentWidth(); }
    // The drag's start width; none at rest.
    const std::optional<double>& dragStartWidth() const { return m_startWidth; }
    QString valueText() const;

    // A drag in global coordinates: begin, each change, end.
    void beginDrag(double globalX);
    void dragTo(double globalX);
    void endDrag();
    void increase();
    void decrease();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<double()> m_currentWidth;
    std::function<void(double)> m_setWidth;
    std::optional<double> m_startWidth;
    std::optional<double> m_pressX;
};

// Makes InspectorResizeHandle answer assistive technologies with the value
// and increase and decrease actions. Once per process; any later call does
// nothing.
void installInspectorResizeAccessibility();

}  // namespace tovrin
