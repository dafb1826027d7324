#include "Tovrin/browserui/browser_collection_view.h"

#include "Tovrin/browserhost/browser_host_lifecycle.h"
#include "Tovrin/browserhost/browser_interaction_trace.h"
#include "Tovrin/browserhost/browser_table_coordinator.h"
#include "Tovrin/browserui/browser_table_view.h"
#include "Tovrin/browserui/tracking_gate_filter.h"
#include "Tovrin/observation/keyed_item_model.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>
#include <string>

namespace tovrin {

BrowserCollectionView::BrowserCollectionView(QWidget* parent)
    : QListView(parent), m_gateFilter(new TrackingGateFilter(BrowserHostLifecycle::sharedTrackingGate(), this)) {
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMovement(QListView::Static);
    setDragEnabled(false);  // drags start here, not through the model's flags
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    presentMenu = [](QMenu& menu, QPoint at) { menu.exec(at); };
    m_gateFilter->watch(viewport());
    m_gateFilter->watch(verticalScrollBar());
    m_gateFilter->watch(horizontalScrollBar());
}

BrowserCollectionView::~BrowserCollectionView() = default;

void BrowserCollectionView::beginSync() {
    if (onBeginNativeSelectionSync) onBeginNativeSelectionSync();
}

void BrowserCollectionView::endSync() {
    if (onEndNativeSelectionSync) onEndNativeSelectionSync();
}

void BrowserCollectionView::selectExactly(const std::vector<int>& rows, std::optional<int> current) {
    auto* keyed = qobject_cast<KeyedItemModel*>(model());
    if (!keyed || !selectionModel()) return;
    beginSync();
    selectRowsExactly(*selectionModel(), *keyed, rows, current);
    endSync();
    viewport()->update();
}

std::vector<int> BrowserCollectionView::selectedRows() const {
    std::vector<int> rows;
    if (!selectionModel()) return rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::optional<int> BrowserCollectionView::dropIndexPath(QPoint viewportPosition) const {
    const QModelIndex index = indexAt(viewportPosition);
    return index.isValid() ? std::optional<int>(index.row()) : std::nullopt;
}

// The view's own mouse handling tracks presses, scrolling and focus only.
QItemSelectionModel::SelectionFlags BrowserCollectionView::selectionCommand(const QModelIndex& index,
                                                                            const QEvent* event) const {
    if (event) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::MouseButtonDblClick: return QItemSelectionModel::NoUpdate;
        default: break;
        }
    }
    return QListView::selectionCommand(index, event);
}

bool BrowserCollectionView::event(QEvent* event) {
    // Delete belongs to the menu bar's Move to Trash when it has one, so
    // one press makes one request either way.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete) {
            event->ignore();
            return true;
        }
    }
    return QListView::event(event);
}

void BrowserCollectionView::mousePressEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    const auto row = dropIndexPath(position);
    m_pressPosition.reset();
    appendInteractionTrace([&] {
        return "collection-mouse-down item=" + (row ? std::to_string(*row) : std::string("background"));
    });
    if (event->button() == Qt::RightButton) {
        QListView::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (!row) {
        if (onClearSelection) onClearSelection();
        beginSync();
        QListView::mousePressEvent(event);
        if (selectionModel()) selectionModel()->clearSelection();
        endSync();
        viewport()->update();
        return;
    }
    const auto rows = onPointerSelection ? onPointerSelection(*row, event->modifiers()) : std::nullopt;
    if (!rows) {
        // Deferred (an update runs) or refused: the selection stays and no drag starts.
        event->accept();
        return;
    }
    beginSync();
    QListView::mousePressEvent(event);
    selectExactly(*rows, *row);
    endSync();
    if (event->button() == Qt::LeftButton) m_pressPosition = position;
}

void BrowserCollectionView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_recordedFirstDraggedEvent && event->buttons() != Qt::NoButton) {
        m_recordedFirstDraggedEvent = true;
        appendInteractionTrace(std::string_view("collection-mouse-dragged"));
    }
    if (m_pressPosition && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - *m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        m_pressPosition.reset();
        startDrag(Qt::CopyAction | Qt::MoveAction);
        return;
    }
    QListView::mouseMoveEvent(event);
}

void BrowserCollectionView::mouseReleaseEvent(QMouseEvent* event) {
    m_recordedFirstDraggedEvent = false;
    m_pressPosition.reset();
    appendInteractionTrace(std::string_view("collection-mouse-up"));
    QListView::mouseReleaseEvent(event);
}

void BrowserCollectionView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && dropIndexPath(event->position().toPoint()) && onDoubleClick) onDoubleClick();
    event->accept();
}

void BrowserCollectionView::keyPressEvent(QKeyEvent* event) {
    // The table's key rules: one shortcut table for every browser layout.
    switch (browserTableKeyAction(event->key(), event->modifiers())) {
    case BrowserTableKeyAction::activate:
        if (onActivationKey) onActivationKey();
        event->accept();
        return;
    case BrowserTableKeyAction::moveToTrash:
        if (onDeleteKey) onDeleteKey();
        event->accept();
        return;
    case BrowserTableKeyAction::moveUp:
    case BrowserTableKeyAction::moveDown: {
        event->accept();
        const bool back = browserTableKeyAction(event->key(), event->modifiers()) == BrowserTableKeyAction::moveUp;
        if (onMoveSelectionKey) onMoveSelectionKey(back ? -1 : 1, event->modifiers().testFlag(Qt::ShiftModifier));
        return;
    }
    case BrowserTableKeyAction::inherited: break;
    }
    QListView::keyPressEvent(event);
}

void BrowserCollectionView::wheelEvent(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    const QPoint pixels = event->pixelDelta();
    const int dx = pixels.isNull() ? angle.x() : pixels.x();
    const int dy = pixels.isNull() ? angle.y() : pixels.y();
    if (onVerticalScrollStep && std::abs(dy) > std::abs(dx)) {
        const int steps = wheelStepper.step(wheelPoints(angle.y(), pixels.y()));
        if (steps != 0) onVerticalScrollStep(steps);
        event->accept();
        return;
    }
    QListView::wheelEvent(event);
}

void BrowserCollectionView::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu = onContextMenu ? onContextMenu(dropIndexPath(event->pos())) : nullptr;
    if (!menu) {
        QListView::contextMenuEvent(event);
        return;
    }
    event->accept();
    if (presentMenu) presentMenu(*menu, event->globalPos());
}

void BrowserCollectionView::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData() || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void BrowserCollectionView::dragMoveEvent(QDragMoveEvent* event) {
    const auto row = dropIndexPath(event->position().toPoint());
    const auto action = onValidateDrop ? onValidateDrop(row, BrowserTableView::dragInfo(event->mimeData(),
                                                                                        event->possibleActions(),
                                                                                        event->modifiers()))
                                       : std::nullopt;
    viewport()->update();
    if (!action) {
        event->ignore();
        return;
    }
    event->setDropAction(*action);
    event->accept();
}

void BrowserCollectionView::dragLeaveEvent(QDragLeaveEvent* event) {
    if (onDragExited) onDragExited();
    if (onDragEnded) onDragEnded();
    viewport()->update();
    QListView::dragLeaveEvent(event);
}

void BrowserCollectionView::dropEvent(QDropEvent* event) {
    const auto row = dropIndexPath(event->position().toPoint());
    const BrowserDragInfo info = BrowserTableView::dragInfo(event->mimeData(), event->possibleActions(), event->modifiers());
    const auto action = onValidateDrop ? onValidateDrop(row, info) : std::nullopt;
    if (action && onPerformDrop && onPerformDrop(row, info)) {
        event->setDropAction(*action);
        event->accept();
    } else {
        event->ignore();
    }
    if (onDragEnded) onDragEnded();
    viewport()->update();
}

void BrowserCollectionView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    const auto marked = markedDropRow ? markedDropRow() : std::nullopt;
    if (!marked || !model() || *marked >= model()->rowCount()) return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRoundedRect(QRectF(visualRect(model()->index(*marked, 0))).adjusted(2, 2, -2, -2), 14, 14);
}

void BrowserCollectionView::startDrag(Qt::DropActions supportedActions) {
    auto data = browserDragData(selectedRows(), onPasteboardWriter);
    if (!data) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data.release());
    appendInteractionTrace(std::string_view("collection-session-began"));
    const Qt::DropAction result = m_gateFilter->execDrag(*drag, supportedActions & (Qt::CopyAction | Qt::MoveAction));
    const int mask = BrowserTableView::operationMask(result);
    appendInteractionTrace([&] { return "collection-session-ended operation=" + std::to_string(mask); });
    if (onDragSourceEnded) onDragSourceEnded(mask);
}

}  // namespace tovrin
