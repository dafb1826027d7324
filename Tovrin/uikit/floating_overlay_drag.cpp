/*
 * Turns pointer movement on a grab handle into a clamped panel offset. The size reader and the
 * handle both refer to the owner's FloatingOverlayDragState, which must outlive them: the reader
 * writes the panel size that the clamp needs, and the handle writes the offset. Nothing here moves
 * the panel; the owner does that in onDragChanged. The owner also has to pass the surface size to
 * the handle before a clamp can use it.
 */
#include "Tovrin/uikit/floating_overlay_drag.h"

#include "Tovrin/design/design.h"
#include "Tovrin/uikit/automation.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace tovrin {

void applyFloatingOverlayDragChange(FloatingOverlayDragState& drag, QSizeF translation, QSizeF surface,
                                    const FloatingOverlayClamp& clamp) {
    // Set by the first change of a drag and kept until endFloatingOverlayDrag; without that call
    // the next drag would start from the old offset.
    if (!drag.dragStart) drag.dragStart = drag.offset;
    const QSizeF proposed = *drag.dragStart + translation;
    // The clamped result never becomes the new start. With a start of 10 and a limit of 30, a
    // travel of 50 gives 30, and coming back to a travel of 15 gives 25, so the panel stays with
    // the pointer.
    drag.offset = clamp ? clamp(proposed, surface, drag.size) : proposed;
}

void endFloatingOverlayDrag(FloatingOverlayDragState& drag) { drag.dragStart.reset(); }

FloatingOverlaySizeReader::FloatingOverlaySizeReader(QWidget* panel, FloatingOverlayDragState& drag)
    : QObject(panel), m_drag(drag) {
    panel->installEventFilter(this);
    // A panel already on screen may get no further Show or Resize event, so its size is taken now.
    if (panel->isVisible()) m_drag.size = panel->size();
}

bool FloatingOverlaySizeReader::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::Resize)
        m_drag.size = static_cast<QWidget*>(watched)->size();
    // The reader just watches; the panel still receives the event.
    return false;
}

FloatingOverlayGrabHandle::FloatingOverlayGrabHandle(FloatingOverlayDragState& drag, Options options, QWidget* parent)
    : QWidget(parent), m_drag(drag), m_options(std::move(options)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::OpenHandCursor);
    setToolTip(m_options.helpText);
    setAccessibleName(m_options.accessibilityText);
    if (!m_options.accessibilityIdentifier.isEmpty()) setAutomationIdentifier(this, m_options.accessibilityIdentifier);
}

QSize FloatingOverlayGrabHandle::sizeHint() const {
    // The height is 4 + 2 × 1 = 6 pixels. The width is a minimum, as the size policy lets the
    // handle expand.
    return {kCapsuleSize.width(), kCapsuleSize.height() + 2 * kVerticalPadding};
}

void FloatingOverlayGrabHandle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centres the capsule: in a handle 200 wide it begins at (200 − 28) / 2 = 86.
    const QRectF capsule((width() - kCapsuleSize.width()) / 2.0, (height() - kCapsuleSize.height()) / 2.0,
                         kCapsuleSize.width(), kCapsuleSize.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(appKitColor(TovrinColorRole::secondaryText, tovrinDesign(this)), 0.5));
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
}

void FloatingOverlayGrabHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // The press grabs the pointer: the drag follows it past the handle's edges.
    m_pressGlobal = event->globalPosition();
    m_dragging = false;
    event->accept();
}

void FloatingOverlayGrabHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressGlobal || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    // Global positions are needed because the handle moves with the panel, which would shift local
    // ones during the drag.
    const QPointF travel = event->globalPosition() - *m_pressGlobal;
    // A travel of (0.6, 0.6) is about 0.85 and is ignored. Once the drag runs the limit no longer
    // applies, so the pointer can bring the panel back to exactly where it began.
    if (!m_dragging && std::hypot(travel.x(), travel.y()) < kMinimumDragDistance) return;
    if (!m_dragging) setCursor(Qt::ClosedHandCursor);
    m_dragging = true;
    applyFloatingOverlayDragChange(m_drag, QSizeF(travel.x(), travel.y()), m_surface, m_options.clamp);
    if (m_options.onDragChanged) m_options.onDragChanged();
    event->accept();
}

void FloatingOverlayGrabHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressGlobal) return QWidget::mouseReleaseEvent(event);
    finish();
    event->accept();
}

// Resets the handle before calling out, and clears dragStart before onDragEnded, so the callback
// sees a finished drag. A press that never became a drag ends without the callback.
void FloatingOverlayGrabHandle::finish() {
    const bool dragged = std::exchange(m_dragging, false);
    m_pressGlobal.reset();
    setCursor(Qt::OpenHandCursor);
    if (!dragged) return;
    endFloatingOverlayDrag(m_drag);
    if (m_options.onDragEnded) m_options.onDragEnded();
}

}  // namespace tovrin
