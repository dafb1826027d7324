#pragma once
// The list view of the browser's table layout: one column of uniform 36-pixel
// rows. It decides nothing itself: pointer, key, context-menu and drag events
// become calls of the callbacks its host sets, and every selection it writes
// is bracketed by the native-selection-sync pair so the coordinator can tell
// its own writes from the user's. The view's own mouse handling never
// changes the selection; keyboard moves, activation and Delete go to the
// callbacks; type-select, Page Up/Down and Ctrl+A are the view's.
// With the interaction recorder installed it writes the table trace lines.
//
//   auto* view = new BrowserTableView;
//   view->onPointerSelection = [&](int row, Qt::KeyboardModifiers m) { return coordinator.pointerSelection(row, m); };
//   view->selectExactly({0, 2}, 2);
//
// Main thread only.

#include "Tovrin/browserhost/browser_drop_rules.h"

#include <QListView>
#include <QPoint>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;

namespace tovrin {

class KeyedItemModel;
class TrackingGateFilter;

// Selects exactly the rows of the keyed model (ranges merged), the current
// row moved to `current` when given. The browser's list views write their
// selection through it.
void selectRowsExactly(QItemSelectionModel& selection, const KeyedItemModel& model, const std::vector<int>& rows,
                       std::optional<int> current);
// The drag data of the rows: the files the writer gives for them; none when it gives none.
std::unique_ptr<QMimeData> browserDragData(const std::vector<int>& rows,
                                           const std::function<std::optional<QUrl>(int row)>& writer);

class BrowserTableView final : public QListView {
    Q_OBJECT
public:
    explicit BrowserTableView(QWidget* parent = nullptr);
    ~BrowserTableView() override;

    // What a drag over a row (none: the background) may do: the drop
    // action, and whether the row is marked; none refuses it.
    struct DropAnswer {
        Qt::DropAction action = Qt::CopyAction;
        bool marksRow = false;
    };

    std::function<void()> onActivationKey;
    std::function<void()> onDeleteKey;
    std::function<void()> onDoubleClick;
    // The menu for the row, or (0, true) for the background; none: no menu.
    std::function<std::unique_ptr<QMenu>(int row, bool isBackground)> onContextMenu;
    std::function<std::optional<std::vector<int>>(int row, Qt::KeyboardModifiers modifiers)> onPointerSelection;
    std::function<void()> onClearSelection;
    std::function<std::vector<int>(int targetRow, bool extend)> onMoveSelection;
    std::function<std::optional<int>()> activeSelectionIndex;
    std::function<void()> onBeginNativeSelectionSync;
    std::function<void()> onEndNativeSelectionSync;
    std::function<std::optional<DropAnswer>(std::optional<int> row, const BrowserDragInfo& drag)> onValidateDrop;
    std::function<bool(std::optional<int> row, const BrowserDragInfo& drag)> onAcceptDrop;
    std::function<void()> onDragExited;
    // The file a dragged row carries; none writes nothing for it.
    std::function<std::optional<QUrl>(int row)> onPasteboardWriter;
    // The drag's outcome, copy 1 and move 16 (0: nothing).
    std::function<void(int operationMask)> onDragSourceEnded;
    // How a menu is shown (tests replace it); by default exec at the point.
    std::function<void(QMenu& menu, QPoint globalPosition)> presentMenu;

    // Selects exactly the rows (ranges merged), the current row moved to
    // `current` when given, inside the sync pair.
    void selectExactly(const std::vector<int>& rows, std::optional<int> current = std::nullopt);
    std::vector<int> selectedRows() const;
    // The folder row a drag hovers, marked; none when not over one.
    std::optional<int> markedDropRow() const { return m_dropRow; }
    // The drag data of the rows: their files' URLs.
    std::unique_ptr<QMimeData> dragData(const std::vector<int>& rows) const;
    // The first row the viewport shows, and how many it shows (partly).
    std::pair<int, int> visibleRows() const;

    // The drop action as the 1/16 mask.
    static int operationMask(Qt::DropAction action);
    static BrowserDragInfo dragInfo(const QMimeData* data, Qt::DropActions allowed, Qt::KeyboardModifiers modifiers);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override;

private:
    void beginSync();
    void endSync();
    void setDropRow(std::optional<int> row);
    std::optional<int> rowAt(QPoint viewportPosition) const;

    TrackingGateFilter* m_gateFilter;
    bool m_recordedFirstDraggedEvent = false;
    std::optional<QPoint> m_pressPosition;  // a press on a row that may start a drag
    std::optional<int> m_dropRow;
};

}  // namespace tovrin
