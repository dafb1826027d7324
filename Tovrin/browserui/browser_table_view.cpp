/*
 * Passes the table's key moves, menus and drags to callbacks the host sets, and paints the mark of
 * a drop target. A key move goes from the active row to a target row, then to the host, whose
 * answer becomes the selection. During a drag each validation sets or clears m_dropRow, which
 * paintEvent outlines until the drop or the end of the drag clears it. With the callbacks unset
 * there is no menu and drops are refused.
 */
#include "Tovrin/browserui/browser_table_view.h"

#include "Tovrin/browserhost/browser_interaction_trace.h"
#include "Tovrin/browserhost/browser_table_coordinator.h"

#include <QMenu>
#include <QPainter>

#include <string>

namespace tovrin {

BrowserTableView::BrowserTableView(QWidget* parent) : BrowserListView("table", parent) {
    setViewMode(QListView::ListMode);
    setAlternatingRowColors(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSpacing(0);
    setMouseTracking(false);
}

BrowserTableView::~BrowserTableView() = default;

std::pair<int, int> BrowserTableView::visibleRows() const {
    if (!model() || model()->rowCount() == 0) return {0, 0};
    const QModelIndex first = indexAt(QPoint(1, 0));
    if (!first.isValid()) return {0, 0};
    const QModelIndex last = indexAt(QPoint(1, viewport()->height() - 1));
    // No index at the bottom edge means the rows end above it, so the model's last row closes the
    // range. With 36-pixel rows, row 5 at the top and a height of 100, the probe at y = 99 hits
    // row 7, giving {5, 3}.
    const int end = last.isValid() ? last.row() : model()->rowCount() - 1;
    return {first.row(), end - first.row() + 1};
}

void BrowserTableView::tracePress(std::optional<int> row, Qt::MouseButton button) {
    if (!row && button != Qt::RightButton) appendInteractionTrace(std::string_view("table-mouse-down-background"));
}

void BrowserTableView::tracePointerSelection(int row, bool deferred) {
    if (deferred) {
        appendInteractionTrace([&] { return "table-mouse-down-deferred row=" + std::to_string(row); });
        return;
    }
    const std::size_t before = selectedRows().size();
    appendInteractionTrace([&] {
        return "table-mouse-down row=" + std::to_string(row) + " selected=" + std::to_string(before);
    });
}

void BrowserTableView::moveSelectionByKey(int step, bool extend) {
    const auto target = browserTableMoveTarget(activeSelectionIndex ? activeSelectionIndex() : std::nullopt, step,
                                               model() ? model()->rowCount() : 0);
    if (!target) return;
    // The host decides which rows a move selects; with no callback the list is empty and only the
    // target is passed on.
    const std::vector<int> rows = onMoveSelection ? onMoveSelection(*target, extend) : std::vector<int>{};
    selectExactly(rows, *target);
    scrollTo(model()->index(*target, 0), QAbstractItemView::EnsureVisible);
}

std::unique_ptr<QMenu> BrowserTableView::menuFor(std::optional<int> row) {
    // The background also arrives as row 0, so a callback must test the flag before it uses the
    // row.
    return onContextMenu ? onContextMenu(row.value_or(0), !row) : nullptr;
}

void BrowserTableView::setDropRow(std::optional<int> row) {
    if (m_dropRow == row) return;
    m_dropRow = row;
    viewport()->update();
}

std::optional<Qt::DropAction> BrowserTableView::validateDragAt(std::optional<int> row, const BrowserDragInfo& drag) {
    const auto answer = onValidateDrop ? onValidateDrop(row, drag) : std::nullopt;
    // A refusal clears the mark too, so no earlier row stays outlined.
    setDropRow(answer && answer->marksRow ? row : std::nullopt);
    return answer ? std::optional<Qt::DropAction>(answer->action) : std::nullopt;
}

bool BrowserTableView::performDropAt(std::optional<int> row, const BrowserDragInfo& drag) {
    // The mark goes before the files move.
    setDropRow(std::nullopt);
    return onAcceptDrop && onAcceptDrop(row, drag);
}

void BrowserTableView::dragFinished() { setDropRow(std::nullopt); }

void BrowserTableView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    // The model may have shrunk since the mark was set, so the row is checked again at each paint.
    if (!m_dropRow || !model() || *m_dropRow >= model()->rowCount()) return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), 2);
    painter.setPen(pen);
    // The inset keeps the 2-pixel stroke, which reaches one pixel beyond its path, inside the row.
    painter.drawRoundedRect(QRectF(visualRect(model()->index(*m_dropRow, 0))).adjusted(2, 1, -2, -1), 5, 5);
}

}  // namespace tovrin
