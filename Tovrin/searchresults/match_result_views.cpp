/*
 * Turns mouse input on the match table and grid into calls of the caller's actions, and keeps no
 * selection itself. A filter on the viewport notes where and with which modifiers a click landed;
 * the tap modifier then decides between select and open, and the row is looked up from that point.
 * The table adds a drag path from press through move to release, whose steps can report a
 * selection or a row to scroll to. Drawing is left to the delegates, and scrolling trims picture
 * loads to the rows in view.
 */
#include "Tovrin/searchresults/match_result_views.h"

#include "Tovrin/searchresults/match_frame_thumbnails.h"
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
    // The delegates draw the selection from the model's own set, so the view must not build up a
    // second one beside it.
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
            // A press that became a drag reports its range through applyDrag; selecting the
            // pressed row as well would act on the results twice.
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

// Notes the click and passes the event on. Moves and releases leave the point alone, so a tap is
// looked up where the button went down.
bool MatchListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        m_clickPoint = mouse->position().toPoint();
        m_clickModifiers = mouse->modifiers();
    }
    return QListView::eventFilter(watched, event);
}

bool MatchListView::viewportEvent(QEvent* event) {
    const bool handled = QListView::viewportEvent(event);
    if (event->type() == QEvent::Paint && m_rowsPainted && m_rows.rowCount() > 0) m_rowsPainted();
    return handled;
}

std::optional<int> MatchListView::matchRowAt(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || index.row() >= m_rows.rowCount()) return std::nullopt;
    // The item can be wider than what is drawn in it: in the table a click in the side inset hits
    // the item but no row.
    if (m_rows.rowAt(index.row()).isSection() || !rowFrame(index).contains(QPointF(point))) return std::nullopt;
    return index.row();
}

void MatchListView::setPictures(MatchFrameThumbnails* pictures) {
    if (pictures == m_pictures) return;
    m_pictures = pictures;
    usePictures(pictures);
    if (!pictures) return;
    pictures->repaintRowsIn(this);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { keepVisibleLoads(); });
}

std::vector<int> MatchListView::visibleRows() const {
    std::vector<int> rows;
    const int height = viewport()->height();
    const int count = m_rows.rowCount();
    // Items are laid out top down: start near the first one in view.
    int first = 0;
    // Probes the top of the viewport at several points, as one may fall in a gap; at a width of
    // 800 they lie at x 1, 201, 401 and 601. The hit may be a card further along its line, so the
    // scan backs up 8 rows: row 30 starts it at 22, row 5 at 0.
    for (int y = 0; y < std::min(height, 24) && first == 0; y += 4)
        for (int x = 1; x < viewport()->width(); x += std::max(1, viewport()->width() / 4))
            if (const QModelIndex at = indexAt(QPoint(x, y)); at.isValid()) {
                first = std::max(0, at.row() - 8);
                break;
            }
    // Rows above the viewport are passed over and the first one below it ends the scan, which
    // relies on tops that don't decrease from row to row. Without a hit the walk starts at row 0.
    for (int row = first; row < count; ++row) {
        const QRect rect = visualRect(m_rows.model()->index(row, 0));
        if (rect.top() > height) break;
        if (rect.bottom() >= 0) rows.push_back(row);
    }
    return rows;
}

void MatchListView::keepVisibleLoads() {
    if (!m_pictures) return;
    std::set<std::string> ids;
    for (const int row : visibleRows())
        if (!m_rows.rowAt(row).isSection()) ids.insert(m_rows.rowAt(row).match.id());
    m_pictures->keepLoadsOnly(ids);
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

// The same frame the delegate paints in, so clicks and drags meet the row as it is seen.
QRectF MatchTableView::rowFrame(const QModelIndex& index) const { return matchRowFrame(visualRect(index)); }

std::vector<MatchRowRecord> MatchTableView::visibleRowRecords() const {
    std::vector<MatchRowRecord> records;
    for (const int row : visibleRows())
        if (!m_rows.rowAt(row).isSection())
            records.push_back({m_rows.rowAt(row).match.id(), rowFrame(m_rows.model()->index(row, 0))});
    return records;
}

void MatchTableView::usePictures(MatchFrameThumbnails* pictures) { m_delegate->setPictures(pictures); }

void MatchTableView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QListView::mousePressEvent(event);
    // Ends a drag left over from an earlier press, without reporting it through dragEnded.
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
        // Straight-line distance from the press: a move of 2 and 3 is about 3.6 and still a click,
        // 3 and 3 is about 4.2 and starts the drag. From then on it stays a drag, even when the
        // pointer comes back.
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
    // m_pressDragged stays set, because the tap's select may come after the release and has to see
    // that this press was a drag.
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
    // IconMode brings free item movement and dragging with it, which Static and
    // setDragEnabled(false) take back.
    setMovement(QListView::Static);
    setSpacing(kSpacing);
    setDragEnabled(false);
    updateWidths();
}

// At a viewport width of 800 a title gets 800 - 32 = 768; below 232 it stays at the 200 of a card.
void MatchGridView::updateWidths() {
    // A title spans the row, so the cards after it start a row of their own.
    const int available = std::max(kColumnWidth, viewport()->width() - 2 * kSpacing);
    m_delegate->setWidths(kColumnWidth, available);
}

void MatchGridView::resizeEvent(QResizeEvent* event) {
    // Widths first: the base class may lay the items out, and that asks the delegate for sizes.
    updateWidths();
    QListView::resizeEvent(event);
    scheduleDelayedItemsLayout();
}

void MatchGridView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QListView::mousePressEvent(event);
    // Accepted without the base class: the tap modifier on the viewport handles clicks, and the
    // grid has no drag selection.
    event->accept();
}

void MatchGridView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void MatchGridView::usePictures(MatchFrameThumbnails* pictures) { m_delegate->setPictures(pictures); }

}  // namespace tovrin
