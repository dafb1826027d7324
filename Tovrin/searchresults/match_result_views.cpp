#include "Tovrin/searchresults/match_result_views.h"

#include "Tovrin/searchresults/match_row_delegates.h"
#include "Tovrin/uikit/precise_selection_tap_modifier.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <cmath>

namespace tovrin {

// ---- Shared

MatchListView::MatchListView(MatchListModel& rows, MatchListActions actions, std::shared_ptr<DelayTimer> timer,
                             QWidget* parent)
    : QListView(parent), m_rows(rows), m_actions(std::move(actions)) {
    setModel(rows.model());
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The results' responder keeps the keyboard; the list only shows.
    setFocusPolicy(Qt::NoFocus);
    setAutoScroll(false);
    setUniformItemSizes(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    m_taps = new PreciseSelectionTapModifier(
        viewport(),
        [this] {
            if (pressBecameDrag() || !m_actions.select) return;
            if (const auto row = matchRowAt(m_clickPoint)) m_actions.select(m_rows.rowAt(*row).match.id(), m_clickModifiers);
        },
        [this] {
            if (!m_actions.open) return;
            if (const auto row = matchRowAt(m_clickPoint)) m_actions.open(m_rows.rowAt(*row).match);
        },
        std::move(timer));
    // Installed after the tap modifier, so it sees each click first: a
    // double click comes without a press of its own and opens the row it
    // lands on, not the row of the press before.
    viewport()->installEventFilter(this);
}

bool MatchListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        m_clickPoint = mouse->position().toPoint();
        m_clickModifiers = mouse->modifiers();
    }
    return QListView::eventFilter(watched, event);
}

std::optional<int> MatchListView::matchRowAt(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || index.row() >= m_rows.rowCount()) return std::nullopt;
    if (m_rows.rowAt(index.row()).isSection() || !rowFrame(index).contains(QPointF(point))) return std::nullopt;
    return index.row();
}

void MatchListView::contextMenuEvent(QContextMenuEvent* event) {
    const auto row = matchRowAt(viewport()->mapFrom(this, event->pos()));
    if (!row || !m_actions.contextMenu) return;
    m_actions.contextMenu(m_rows.rowAt(*row).match, event->globalPos());
    event->accept();
}

// ---- Table

MatchTableView::MatchTableView(MatchListModel& rows, MatchListActions actions, std::shared_ptr<DelayTimer> timer,
                               QWidget* parent)
    : MatchListView(rows, std::move(actions), std::move(timer), parent), m_delegate(new MatchRowDelegate(&rows, this)) {
    setItemDelegate(m_delegate);
    setSpacing(1);  // 2 between rows
}

MatchTableView::~MatchTableView() = default;

QRectF MatchTableView::rowFrame(const QModelIndex& index) const { return matchRowFrame(visualRect(index)); }

std::vector<MatchRowRecord> MatchTableView::visibleRowRecords() const {
    std::vector<MatchRowRecord> records;
    const int height = viewport()->height();
    const int count = m_rows.rowCount();
    // Rows are laid out top down: start at the first one in view.
    int first = 0;
    for (int y = 0; y < std::min(height, 8); ++y)
        if (const QModelIndex at = indexAt(QPoint(viewport()->width() / 2, y)); at.isValid()) {
            first = std::max(0, at.row() - 1);
            break;
        }
    for (int row = first; row < count; ++row) {
        const QModelIndex index = m_rows.model()->index(row, 0);
        const QRect rect = visualRect(index);
        if (rect.top() > height) break;
        if (rect.bottom() < 0 || m_rows.rowAt(row).isSection()) continue;
        records.push_back({m_rows.rowAt(row).match.id(), rowFrame(index)});
    }
    return records;
}

void MatchTableView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QListView::mousePressEvent(event);
    m_drag.end();
    m_press = event->position().toPoint();
    m_pressCtrl = event->modifiers().testFlag(Qt::ControlModifier);
    m_pressDragged = false;
    event->accept();
}

void MatchTableView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_press) return;
    const QPoint at = event->position().toPoint();
    if (!m_pressDragged) {
        const QPoint moved = at - *m_press;
        if (std::hypot(double(moved.x()), double(moved.y())) < kDragMinimumDistance) return;
        m_pressDragged = true;
    }
    const MatchDragStep step = m_drag.change(visibleRowRecords(), m_rows.matchIDs(), QPointF(*m_press), QPointF(at),
                                             m_pressCtrl, m_rows.selected(), viewport()->height());
    if (step.scrollTo)
        if (const QModelIndex index = m_rows.indexOf(*step.scrollTo); index.isValid()) scrollTo(index);
    if (step.selection && m_actions.applyDrag) m_actions.applyDrag(*step.selection);
    event->accept();
}

void MatchTableView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QListView::mouseReleaseEvent(event);
    m_press.reset();
    if (m_drag.end() && m_actions.dragEnded) m_actions.dragEnded();
    event->accept();
}

void MatchTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click: no drag starts from it.
    m_press.reset();
    m_pressDragged = false;
    event->accept();
}

void MatchTableView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Row heights follow the width (tag labels wrap).
    scheduleDelayedItemsLayout();
}

// ---- Grid

MatchGridView::MatchGridView(MatchListModel& rows, MatchListActions actions, std::shared_ptr<DelayTimer> timer,
                             QWidget* parent)
    : MatchListView(rows, std::move(actions), std::move(timer), parent), m_delegate(new MatchCardDelegate(&rows, this)) {
    setItemDelegate(m_delegate);
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setSpacing(kSpacing);
    setDragEnabled(false);
    updateWidths();
}

void MatchGridView::updateWidths() {
    // A title spans the row, so the cards after it start a row of their own.
    const int available = std::max(kColumnWidth, viewport()->width() - 2 * kSpacing);
    m_delegate->setWidths(kColumnWidth, available);
}

void MatchGridView::resizeEvent(QResizeEvent* event) {
    updateWidths();
    QListView::resizeEvent(event);
    scheduleDelayedItemsLayout();
}

void MatchGridView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QListView::mousePressEvent(event);
    event->accept();
}

void MatchGridView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

}  // namespace tovrin
