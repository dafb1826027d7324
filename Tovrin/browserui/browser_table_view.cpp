#include "Tovrin/browserui/browser_table_view.h"

#include "Tovrin/browserhost/browser_host_lifecycle.h"
#include "Tovrin/browserhost/browser_interaction_trace.h"
#include "Tovrin/browserhost/browser_table_coordinator.h"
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

#include <string>

namespace tovrin {

BrowserTableView::BrowserTableView(QWidget* parent)
    : QListView(parent), m_gateFilter(new TrackingGateFilter(BrowserHostLifecycle::sharedTrackingGate(), this)) {
    setViewMode(QListView::ListMode);
    setUniformItemSizes(true);
    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setSpacing(0);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);  // drags start here, not through the model's flags
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    setMouseTracking(false);
    presentMenu = [](QMenu& menu, QPoint at) { menu.exec(at); };
    m_gateFilter->watch(viewport());
    m_gateFilter->watch(verticalScrollBar());
}

BrowserTableView::~BrowserTableView() = default;

void BrowserTableView::beginSync() {
    if (onBeginNativeSelectionSync) onBeginNativeSelectionSync();
}

void BrowserTableView::endSync() {
    if (onEndNativeSelectionSync) onEndNativeSelectionSync();
}

void selectRowsExactly(QItemSelectionModel& selection, const KeyedItemModel& model, const std::vector<int>& rows,
                       std::optional<int> current) {
    if (rows.empty()) {
        selection.clearSelection();
    } else {
        std::vector<QString> ids;
        ids.reserve(rows.size());
        for (int row : rows)
            if (row >= 0 && row < model.rowCount()) ids.push_back(model.idAt(row));
        selectIds(selection, ids, true);
    }
    if (current && *current >= 0 && *current < model.rowCount())
        selection.setCurrentIndex(model.index(*current, 0), QItemSelectionModel::NoUpdate);
}

std::unique_ptr<QMimeData> browserDragData(const std::vector<int>& rows,
                                           const std::function<std::optional<QUrl>(int row)>& writer) {
    QList<QUrl> urls;
    for (int row : rows) {
        const auto url = writer ? writer(row) : std::nullopt;
        if (url) urls.push_back(*url);
    }
    if (urls.isEmpty()) return nullptr;
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

void BrowserTableView::selectExactly(const std::vector<int>& rows, std::optional<int> current) {
    auto* keyed = qobject_cast<KeyedItemModel*>(model());
    if (!keyed || !selectionModel()) return;
    beginSync();
    selectRowsExactly(*selectionModel(), *keyed, rows, current);
    endSync();
}

std::vector<int> BrowserTableView::selectedRows() const {
    std::vector<int> rows;
    if (!selectionModel()) return rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::optional<int> BrowserTableView::rowAt(QPoint viewportPosition) const {
    const QModelIndex index = indexAt(viewportPosition);
    return index.isValid() ? std::optional<int>(index.row()) : std::nullopt;
}

std::pair<int, int> BrowserTableView::visibleRows() const {
    if (!model() || model()->rowCount() == 0) return {0, 0};
    const QModelIndex first = indexAt(QPoint(1, 0));
    if (!first.isValid()) return {0, 0};
    const QModelIndex last = indexAt(QPoint(1, viewport()->height() - 1));
    const int end = last.isValid() ? last.row() : model()->rowCount() - 1;
    return {first.row(), end - first.row() + 1};
}

int BrowserTableView::operationMask(Qt::DropAction action) {
    switch (action) {
    case Qt::CopyAction: return 1;
    case Qt::LinkAction: return 2;
    case Qt::MoveAction:
    case Qt::TargetMoveAction: return 16;
    default: return 0;
    }
}

BrowserDragInfo BrowserTableView::dragInfo(const QMimeData* data, Qt::DropActions allowed, Qt::KeyboardModifiers modifiers) {
    BrowserDragInfo info;
    if (data) info.files = pasteboardFileURLs(*data);
    info.allowed = allowed;
    info.modifiers = modifiers;
    return info;
}

// The view's own mouse handling tracks presses, scrolling and focus only.
QItemSelectionModel::SelectionFlags BrowserTableView::selectionCommand(const QModelIndex& index, const QEvent* event) const {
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

bool BrowserTableView::event(QEvent* event) {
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

void BrowserTableView::mousePressEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    const auto row = rowAt(position);
    m_pressPosition.reset();
    if (event->button() == Qt::RightButton) {
        QListView::mousePressEvent(event);
        return;
    }
    if (!row) {
        appendInteractionTrace(std::string_view("table-mouse-down-background"));
        if (onClearSelection) onClearSelection();
        beginSync();
        QListView::mousePressEvent(event);
        if (selectionModel()) selectionModel()->clearSelection();
        endSync();
        return;
    }
    const auto rows = onPointerSelection ? onPointerSelection(*row, event->modifiers()) : std::nullopt;
    if (!rows) {
        // Deferred (an update runs) or no item there: the press leaves the
        // selection alone and starts no drag.
        appendInteractionTrace([&] { return "table-mouse-down-deferred row=" + std::to_string(*row); });
        event->accept();
        return;
    }
    const std::size_t before = selectedRows().size();
    appendInteractionTrace([&] {
        return "table-mouse-down row=" + std::to_string(*row) + " selected=" + std::to_string(before);
    });
    beginSync();
    QListView::mousePressEvent(event);
    selectExactly(*rows, *row);
    endSync();
    if (event->button() == Qt::LeftButton) m_pressPosition = position;
}

void BrowserTableView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_recordedFirstDraggedEvent && event->buttons() != Qt::NoButton) {
        m_recordedFirstDraggedEvent = true;
        appendInteractionTrace(std::string_view("table-mouse-dragged"));
    }
    if (m_pressPosition && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - *m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        m_pressPosition.reset();
        startDrag(Qt::CopyAction | Qt::MoveAction);
        return;
    }
    QListView::mouseMoveEvent(event);
}

void BrowserTableView::mouseReleaseEvent(QMouseEvent* event) {
    m_recordedFirstDraggedEvent = false;
    m_pressPosition.reset();
    appendInteractionTrace(std::string_view("table-mouse-up"));
    QListView::mouseReleaseEvent(event);
}

void BrowserTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rowAt(event->position().toPoint()) && onDoubleClick) onDoubleClick();
    event->accept();
}

void BrowserTableView::keyPressEvent(QKeyEvent* event) {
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
        const int step = browserTableKeyAction(event->key(), event->modifiers()) == BrowserTableKeyAction::moveUp ? -1 : 1;
        const auto target = browserTableMoveTarget(activeSelectionIndex ? activeSelectionIndex() : std::nullopt, step,
                                                   model() ? model()->rowCount() : 0);
        if (!target) return;
        const std::vector<int> rows =
            onMoveSelection ? onMoveSelection(*target, event->modifiers().testFlag(Qt::ShiftModifier)) : std::vector<int>{};
        selectExactly(rows, *target);
        scrollTo(model()->index(*target, 0), QAbstractItemView::EnsureVisible);
        return;
    }
    case BrowserTableKeyAction::inherited: break;
    }
    QListView::keyPressEvent(event);
}

void BrowserTableView::contextMenuEvent(QContextMenuEvent* event) {
    const auto row = rowAt(event->pos());
    std::unique_ptr<QMenu> menu = onContextMenu ? onContextMenu(row.value_or(0), !row) : nullptr;
    if (!menu) {
        QListView::contextMenuEvent(event);
        return;
    }
    event->accept();
    if (presentMenu) presentMenu(*menu, event->globalPos());
}

void BrowserTableView::setDropRow(std::optional<int> row) {
    if (m_dropRow == row) return;
    m_dropRow = row;
    viewport()->update();
}

void BrowserTableView::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData() || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void BrowserTableView::dragMoveEvent(QDragMoveEvent* event) {
    const auto row = rowAt(event->position().toPoint());
    const auto answer = onValidateDrop ? onValidateDrop(row, dragInfo(event->mimeData(), event->possibleActions(),
                                                                      event->modifiers()))
                                       : std::nullopt;
    if (!answer) {
        setDropRow(std::nullopt);
        event->ignore();
        return;
    }
    setDropRow(answer->marksRow ? row : std::nullopt);
    event->setDropAction(answer->action);
    event->accept();
}

void BrowserTableView::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropRow(std::nullopt);
    if (onDragExited) onDragExited();
    QListView::dragLeaveEvent(event);
}

void BrowserTableView::dropEvent(QDropEvent* event) {
    const auto row = rowAt(event->position().toPoint());
    setDropRow(std::nullopt);
    const BrowserDragInfo info = dragInfo(event->mimeData(), event->possibleActions(), event->modifiers());
    const auto answer = onValidateDrop ? onValidateDrop(row, info) : std::nullopt;
    if (answer && onAcceptDrop && onAcceptDrop(row, info)) {
        event->setDropAction(answer->action);
        event->accept();
    } else {
        event->ignore();
    }
}

void BrowserTableView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    if (!m_dropRow || !model() || *m_dropRow >= model()->rowCount()) return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), 2);
    painter.setPen(pen);
    painter.drawRoundedRect(QRectF(visualRect(model()->index(*m_dropRow, 0))).adjusted(2, 1, -2, -1), 5, 5);
}

std::unique_ptr<QMimeData> BrowserTableView::dragData(const std::vector<int>& rows) const {
    return browserDragData(rows, onPasteboardWriter);
}

void BrowserTableView::startDrag(Qt::DropActions supportedActions) {
    auto data = dragData(selectedRows());
    if (!data) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data.release());
    appendInteractionTrace(std::string_view("table-session-began"));
    const Qt::DropAction result = m_gateFilter->execDrag(*drag, supportedActions & (Qt::CopyAction | Qt::MoveAction));
    const int mask = operationMask(result);
    appendInteractionTrace([&] { return "table-session-ended operation=" + std::to_string(mask); });
    if (onDragSourceEnded) onDragSourceEnded(mask);
}

}  // namespace tovrin
