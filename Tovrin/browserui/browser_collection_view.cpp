/*
 * Connects the list view's hooks to the callbacks its host sets; with a callback unset, a key
 * moves nothing, a menu is absent, a drag is refused and a drop fails. Wheel movement goes either
 * to the focus stepper or to ordinary scrolling, and the drop outline is painted over the finished
 * cards.
 */
#include "Tovrin/browserui/browser_collection_view.h"

#include "Tovrin/browserhost/browser_interaction_trace.h"
#include "Tovrin/browserui/tracking_gate_filter.h"

#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>
#include <string>

namespace tovrin {

BrowserCollectionView::BrowserCollectionView(QWidget* parent) : BrowserListView("collection", parent) {
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMovement(QListView::Static);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // The strip scrolls along this bar, so the gate filter has to watch it too.
    gateFilter().watch(horizontalScrollBar());
}

BrowserCollectionView::~BrowserCollectionView() = default;

void BrowserCollectionView::tracePress(std::optional<int> row, Qt::MouseButton) {
    appendInteractionTrace([&] {
        return "collection-mouse-down item=" + (row ? std::to_string(*row) : std::string("background"));
    });
}

void BrowserCollectionView::moveSelectionByKey(int step, bool extend) {
    if (onMoveSelectionKey) onMoveSelectionKey(step, extend);
}

std::unique_ptr<QMenu> BrowserCollectionView::menuFor(std::optional<int> row) {
    return onContextMenu ? onContextMenu(row) : nullptr;
}

std::optional<Qt::DropAction> BrowserCollectionView::validateDragAt(std::optional<int> row, const BrowserDragInfo& drag) {
    return onValidateDrop ? onValidateDrop(row, drag) : std::nullopt;
}

bool BrowserCollectionView::performDropAt(std::optional<int> row, const BrowserDragInfo& drag) {
    return onPerformDrop && onPerformDrop(row, drag);
}

void BrowserCollectionView::dragFinished() {
    if (onDragEnded) onDragEnded();
}

void BrowserCollectionView::wheelEvent(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    const QPoint pixels = event->pixelDelta();
    const int dx = pixels.isNull() ? angle.x() : pixels.x();
    const int dy = pixels.isNull() ? angle.y() : pixels.y();
    // Equal movement scrolls normally: dy 30 with dx 30 goes to QListView, dy 31 steps the focus.
    if (onVerticalScrollStep && std::abs(dy) > std::abs(dx)) {
        const int steps = wheelStepper.step(wheelPoints(angle.y(), pixels.y()));
        if (steps != 0) onVerticalScrollStep(steps);
        // Accepted even when the step count is 0, so small movement neither scrolls the view nor
        // travels on to the parent.
        event->accept();
        return;
    }
    QListView::wheelEvent(event);
}

void BrowserCollectionView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    const auto marked = markedDropRow ? markedDropRow() : std::nullopt;
    // A row at or past rowCount, such as one kept from before a removal, draws nothing.
    if (!marked || !model() || *marked >= model()->rowCount()) return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    // The inset of 2 keeps the whole 2-wide pen, which reaches 1 beyond its path, inside the card.
    painter.drawRoundedRect(QRectF(visualRect(model()->index(*marked, 0))).adjusted(2, 2, -2, -2), 14, 14);
}

}  // namespace tovrin
