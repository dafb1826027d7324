#pragma once
// The list view inside the grid and the gallery strip hosts. Like the
// table's view it decides nothing: presses, double clicks, keys, the
// context menu, drags and (on the strip) vertical wheel movement become
// calls of the callbacks its host sets, and every selection it writes is
// bracketed by the native-selection-sync pair. Return, Enter and Space
// activate, Delete asks for the Trash when the menu bar did not take it,
// Up and Left step back and Down and Right forward (Shift extends; with
// Ctrl, Alt or Meta the keys are the view's own). With the interaction
// recorder installed it writes the collection trace lines.
//
//   auto* view = new BrowserCollectionView;
//   view->onPointerSelection = [&](int row, Qt::KeyboardModifiers m) { return coordinator.pointerSelection(row, m); };
//   view->onVerticalScrollStep = [&](int steps) { host.moveSelection(steps, false); };  // the strip
//
// Main thread only.

#include "Tovrin/browserhost/browser_collection_coordinator.h"
#include "Tovrin/browserhost/browser_drop_rules.h"

#include <QListView>
#include <QPoint>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;

namespace tovrin {

class TrackingGateFilter;

class BrowserCollectionView final : public QListView {
    Q_OBJECT
public:
    explicit BrowserCollectionView(QWidget* parent = nullptr);
    ~BrowserCollectionView() override;

    std::function<void()> onActivationKey;
    std::function<void()> onDeleteKey;
    std::function<void()> onDoubleClick;
    // The menu for the item, or for the background (none); none: no menu.
    std::function<std::unique_ptr<QMenu>(std::optional<int> row)> onContextMenu;
    std::function<std::optional<std::vector<int>>(int row, Qt::KeyboardModifiers modifiers)> onPointerSelection;
    std::function<void()> onClearSelection;
    std::function<void(int step, bool extend)> onMoveSelectionKey;
    std::function<void()> onBeginNativeSelectionSync;
    std::function<void()> onEndNativeSelectionSync;
    // Set on the strip: mostly vertical wheel movement moves the focus by
    // this many items instead of scrolling.
    std::function<void(int steps)> onVerticalScrollStep;
    // A drag over the item (none: the background): the action, or none to refuse.
    std::function<std::optional<Qt::DropAction>(std::optional<int> row, const BrowserDragInfo& drag)> onValidateDrop;
    std::function<bool(std::optional<int> row, const BrowserDragInfo& drag)> onPerformDrop;
    std::function<void()> onDragExited;
    // The drag over the view is over (dropped or left).
    std::function<void()> onDragEnded;
    // The file a dragged item carries; none writes nothing for it.
    std::function<std::optional<QUrl>(int row)> onPasteboardWriter;
    // A drag from the view ended, copy 1 and move 16 (0: nothing).
    std::function<void(int operationMask)> onDragSourceEnded;
    // The item painted as the drop target, if any.
    std::function<std::optional<int>()> markedDropRow;
    // How a menu is shown (tests replace it); by default exec at the point.
    std::function<void(QMenu& menu, QPoint globalPosition)> presentMenu;

    ScrollWheelStepper wheelStepper;

    // Selects exactly the rows, the current one moved to `current`, inside the sync pair.
    void selectExactly(const std::vector<int>& rows, std::optional<int> current = std::nullopt);
    std::vector<int> selectedRows() const;
    // The space around the cards that does not scroll.
    void setMargins(const QMargins& margins) { setViewportMargins(margins); }
    // The item under a point of the viewport, none over the background.
    std::optional<int> dropIndexPath(QPoint viewportPosition) const;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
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

    TrackingGateFilter* m_gateFilter;
    bool m_recordedFirstDraggedEvent = false;
    std::optional<QPoint> m_pressPosition;  // a press on an item that may start a drag
};

}  // namespace tovrin
