#pragma once
// The list view inside the grid and the gallery strip hosts, on the
// browser's list view (presses, keys, menus and drags go to the host's
// callbacks; its own writes are bracketed by the sync pair). Return, Enter
// and Space activate, Delete asks for the Trash when the menu bar did not
// take it, Up and Left step back and Down and Right forward (Shift extends;
// with Ctrl, Alt or Meta the keys are the view's own); on the strip
// vertical wheel movement moves the focus too. With the interaction
// recorder installed it writes the collection trace lines.
//
//   auto* view = new BrowserCollectionView;
//   view->onPointerSelection = [&](int row, Qt::KeyboardModifiers m) { return coordinator.pointerSelection(row, m); };
//   view->onVerticalScrollStep = [&](int steps) { host.moveSelection(steps, false); };  // the strip
//
// Main thread only.

#include "Tovrin/browserhost/browser_collection_coordinator.h"
#include "Tovrin/browserui/browser_list_view.h"

namespace tovrin {

class BrowserCollectionView final : public BrowserListView {
    Q_OBJECT
public:
    explicit BrowserCollectionView(QWidget* parent = nullptr);
    ~BrowserCollectionView() override;

    // The menu for the item, or for the background (none); none: no menu.
    std::function<std::unique_ptr<QMenu>(std::optional<int> row)> onContextMenu;
    std::function<void(int step, bool extend)> onMoveSelectionKey;
    // Set on the strip: mostly vertical wheel movement moves the focus by
    // this many items instead of scrolling.
    std::function<void(int steps)> onVerticalScrollStep;
    // A drag over the item (none: the background): the action, or none to refuse.
    std::function<std::optional<Qt::DropAction>(std::optional<int> row, const BrowserDragInfo& drag)> onValidateDrop;
    std::function<bool(std::optional<int> row, const BrowserDragInfo& drag)> onPerformDrop;
    // The drag over the view is over (dropped or left).
    std::function<void()> onDragEnded;
    // The item painted as the drop target, if any.
    std::function<std::optional<int>()> markedDropRow;

    ScrollWheelStepper wheelStepper;

    // The space around the cards that does not scroll.
    void setMargins(const QMargins& margins) { setViewportMargins(margins); }
    // The item under a point of the viewport, none over the background.
    std::optional<int> dropIndexPath(QPoint viewportPosition) const { return rowAt(viewportPosition); }

protected:
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void tracePress(std::optional<int> row, Qt::MouseButton button) override;
    void moveSelectionByKey(int step, bool extend) override;
    std::unique_ptr<QMenu> menuFor(std::optional<int> row) override;
    std::optional<Qt::DropAction> validateDragAt(std::optional<int> row, const BrowserDragInfo& drag) override;
    bool performDropAt(std::optional<int> row, const BrowserDragInfo& drag) override;
    void dragFinished() override;
};

}  // namespace tovrin
