/*
 * A list view that leaves pointer selection to its owner: a press asks onPointerSelection which
 * rows to select, then mirrors the answer into Qt's selection model. Changes made that way are
 * bracketed by the begin and end sync callbacks, so the owner can tell them from changes the user
 * makes through Qt. Keys go through the shared shortcut table first and reach Qt only when it has
 * no action for them. Drags out start from a remembered press position, and drags in are validated
 * row by row, then once more at the drop.
 */
#include "Tovrin/browserui/browser_list_view.h"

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
#include <QScrollBar>

#include <algorithm>

namespace tovrin {

// Rows outside the model are skipped: with 5 rows, {1, 7} selects row 1 only. An empty list clears
// the selection but can still move the current row.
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
    // NoUpdate moves the keyboard's current row without disturbing the selection just made.
    if (current && *current >= 0 && *current < model.rowCount())
        selection.setCurrentIndex(model.index(*current, 0), QItemSelectionModel::NoUpdate);
}

// Rows without a URL are left out, so three rows of which one has none give two URLs. With no URL
// at all the result is null, and startDrag then starts nothing.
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

BrowserListView::BrowserListView(std::string traceName, QWidget* parent)
    : QListView(parent), m_traceName(std::move(traceName)),
      m_gateFilter(new TrackingGateFilter(BrowserHostLifecycle::sharedTrackingGate(), this)) {
    // Lets Qt measure one item and reuse its size, so rows must all have the same height.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);  // drags start here, not through the model's flags
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    // exec blocks until the menu closes. A replacement must also be done with the menu when it
    // returns, because contextMenuEvent destroys it right after.
    presentMenu = [](QMenu& menu, QPoint at) { menu.exec(at); };
    m_gateFilter->watch(viewport());
    m_gateFilter->watch(verticalScrollBar());
}

BrowserListView::~BrowserListView() = default;

// Pairs can nest: a press on a row calls begin, begin, end, end, since selectExactly brackets its
// own work inside the press.
void BrowserListView::beginSync() {
    if (onBeginNativeSelectionSync) onBeginNativeSelectionSync();
}

void BrowserListView::endSync() {
    if (onEndNativeSelectionSync) onEndNativeSelectionSync();
}

// Does nothing unless the model is a KeyedItemModel, because rows are selected through their ids.
void BrowserListView::selectExactly(const std::vector<int>& rows, std::optional<int> current) {
    auto* keyed = qobject_cast<KeyedItemModel*>(model());
    if (!keyed || !selectionModel()) return;
    beginSync();
    selectRowsExactly(*selectionModel(), *keyed, rows, current);
    endSync();
    viewport()->update();
}

std::vector<int> BrowserListView::selectedRows() const {
    std::vector<int> rows;
    if (!selectionModel()) return rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
    // The selection model gives no promise of row order; sorting makes dragged URLs follow the
    // list from top to bottom.
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::optional<int> BrowserListView::rowAt(QPoint viewportPosition) const {
    const QModelIndex index = indexAt(viewportPosition);
    return index.isValid() ? std::optional<int>(index.row()) : std::nullopt;
}

std::unique_ptr<QMimeData> BrowserListView::dragData(const std::vector<int>& rows) const {
    return browserDragData(rows, onDragURLWriter);
}

// Reduces Qt's result to a single bit: copy 1, move 2, link 4, and 0 for a drag nobody took.
// TargetMoveAction carries an extra bit beside move's 2, so it is folded into a plain move.
int BrowserListView::operationMask(Qt::DropAction action) {
    switch (action) {
    case Qt::CopyAction: return Qt::CopyAction;
    case Qt::LinkAction: return Qt::LinkAction;
    case Qt::MoveAction:
    case Qt::TargetMoveAction: return Qt::MoveAction;
    default: return 0;
    }
}

BrowserDragInfo BrowserListView::dragInfo(const QMimeData* data, Qt::DropActions allowed, Qt::KeyboardModifiers modifiers) {
    BrowserDragInfo info;
    if (data) info.files = dropFileURLs(*data);
    info.allowed = allowed;
    info.modifiers = modifiers;
    return info;
}

// Does nothing here. It is called for presses on a row other than right clicks, with true when no
// selection came back.
void BrowserListView::tracePointerSelection(int, bool) {}

void BrowserListView::dragFinished() {}

// The view's own mouse handling tracks presses, scrolling and focus only.
QItemSelectionModel::SelectionFlags BrowserListView::selectionCommand(const QModelIndex& index, const QEvent* event) const {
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

bool BrowserListView::event(QEvent* event) {
    // Delete belongs to the menu bar's Move to Trash when it has one, so
    // one press makes one request either way.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete) {
            // Ignoring the override lets a matching shortcut take the key. If none matches, Qt
            // delivers an ordinary key press, and keyPressEvent calls onDeleteKey. Returning true
            // keeps the base class from deciding otherwise.
            event->ignore();
            return true;
        }
    }
    return QListView::event(event);
}

void BrowserListView::mousePressEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    const auto row = rowAt(position);
    m_pressPosition.reset();
    tracePress(row, event->button());
    // A right press leaves the selection as it is; the menu comes through contextMenuEvent.
    if (event->button() == Qt::RightButton) {
        QListView::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (!row) {
        if (onClearSelection) onClearSelection();
        beginSync();
        QListView::mousePressEvent(event);
        // Needed because selectionCommand answers NoUpdate for mouse events, so Qt's own press
        // handling does not clear the selection.
        if (selectionModel()) selectionModel()->clearSelection();
        endSync();
        viewport()->update();
        return;
    }
    const auto rows = onPointerSelection ? onPointerSelection(*row, event->modifiers()) : std::nullopt;
    tracePointerSelection(*row, !rows);
    if (!rows) {
        // Deferred (an update runs) or no item there: the press leaves the
        // selection alone and starts no drag.
        event->accept();
        return;
    }
    beginSync();
    QListView::mousePressEvent(event);
    // Comes after Qt's press handling so that the owner's rows and the pressed row have the last
    // word.
    selectExactly(*rows, *row);
    endSync();
    // Only a left press on a row arms a drag.
    if (event->button() == Qt::LeftButton) m_pressPosition = position;
}

void BrowserListView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_recordedFirstDraggedEvent && event->buttons() != Qt::NoButton) {
        m_recordedFirstDraggedEvent = true;
        appendInteractionTrace([&] { return m_traceName + "-mouse-dragged"; });
    }
    // The distance is horizontal plus vertical travel: with a start distance of 10, moving 6
    // across and 4 down is enough.
    if (m_pressPosition && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - *m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared first because the drag runs its own event loop, and a later move must not start
        // a second one.
        m_pressPosition.reset();
        startDrag(Qt::CopyAction | Qt::MoveAction);
        return;
    }
    QListView::mouseMoveEvent(event);
}

void BrowserListView::mouseReleaseEvent(QMouseEvent* event) {
    m_recordedFirstDraggedEvent = false;
    m_pressPosition.reset();
    appendInteractionTrace([&] { return m_traceName + "-mouse-up"; });
    QListView::mouseReleaseEvent(event);
}

void BrowserListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The callback gets no row, so its receiver has to work from the selection.
    if (event->button() == Qt::LeftButton && rowAt(event->position().toPoint()) && onDoubleClick) onDoubleClick();
    event->accept();
}

void BrowserListView::keyPressEvent(QKeyEvent* event) {
    // One shortcut table for every browser layout.
    const BrowserTableKeyAction action = browserTableKeyAction(event->key(), event->modifiers());
    switch (action) {
    case BrowserTableKeyAction::activate:
        if (onActivationKey) onActivationKey();
        event->accept();
        return;
    case BrowserTableKeyAction::moveToTrash:
        if (onDeleteKey) onDeleteKey();
        event->accept();
        return;
    case BrowserTableKeyAction::moveUp:
    case BrowserTableKeyAction::moveDown:
        event->accept();
        moveSelectionByKey(action == BrowserTableKeyAction::moveUp ? -1 : 1,
                           event->modifiers().testFlag(Qt::ShiftModifier));
        return;
    case BrowserTableKeyAction::inherited: break;
    }
    // Above zero only while Qt's key handling runs, so code called from it can recognise a key
    // press. A counter stays right if handling re-enters.
    ++m_keyDepth;
    QListView::keyPressEvent(event);
    --m_keyDepth;
}

void BrowserListView::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu = menuFor(rowAt(event->pos()));
    if (!menu) {
        QListView::contextMenuEvent(event);
        return;
    }
    event->accept();
    if (presentMenu) presentMenu(*menu, event->globalPos());
}

void BrowserListView::dragEnterEvent(QDragEnterEvent* event) {
    // Entry asks only for URLs; whether a given row takes them is settled on each move.
    if (!event->mimeData() || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void BrowserListView::dragMoveEvent(QDragMoveEvent* event) {
    const auto action = validateDragAt(rowAt(event->position().toPoint()),
                                       dragInfo(event->mimeData(), event->possibleActions(), event->modifiers()));
    // Repaints before the verdict is acted on, so a refused row is redrawn too.
    viewport()->update();
    if (!action) {
        event->ignore();
        return;
    }
    // accept() keeps the action set here, whereas acceptProposedAction() would put the proposed
    // one back.
    event->setDropAction(*action);
    event->accept();
}

void BrowserListView::dragLeaveEvent(QDragLeaveEvent* event) {
    if (onDragExited) onDragExited();
    dragFinished();
    viewport()->update();
    QListView::dragLeaveEvent(event);
}

void BrowserListView::dropEvent(QDropEvent* event) {
    const auto row = rowAt(event->position().toPoint());
    const BrowserDragInfo info = dragInfo(event->mimeData(), event->possibleActions(), event->modifiers());
    const auto action = validateDragAt(row, info);
    // The drop is performed only after the fresh validation succeeds; a refusal or a failed drop
    // is reported to the source as ignored. The cleanup below runs in both cases.
    if (action && performDropAt(row, info)) {
        event->setDropAction(*action);
        event->accept();
    } else {
        event->ignore();
    }
    dragFinished();
    viewport()->update();
}

void BrowserListView::startDrag(Qt::DropActions supportedActions) {
    auto data = dragData(selectedRows());
    if (!data) return;
    auto* drag = new QDrag(this);
    // QDrag takes ownership of the data, hence the release.
    drag->setMimeData(data.release());
    appendInteractionTrace([&] { return m_traceName + "-session-began"; });
    // Blocks until the drag ends. The mask removes link: copy, move and link together are 7, and 7
    // & 3 leaves 3.
    const Qt::DropAction result = m_gateFilter->execDrag(*drag, supportedActions & (Qt::CopyAction | Qt::MoveAction));
    const int mask = operationMask(result);
    appendInteractionTrace([&] { return m_traceName + "-session-ended operation=" + std::to_string(mask); });
    if (onDragSourceEnded) onDragSourceEnded(mask);
}

}  // namespace tovrin
