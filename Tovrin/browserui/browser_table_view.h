#pragma once
// The list view of the browser's table layout: one column of uniform 36-pixel
// rows on the browser's list view (presses, keys, menus and drags go to the
// host's callbacks; its own writes are bracketed by the sync pair). Keyboard
// moves, activation and Delete go to the callbacks; type-select, Page
// Up/Down and Ctrl+A are the view's. A drag over a folder row marks it.
// With the interaction recorder installed it writes the table trace lines.
//
//   auto* view = new BrowserTableView;
//   view->onPointerSelection = [&](int row, Qt::KeyboardModifiers m) { return coordinator.pointerSelection(row, m); };
//   view->selectExactly({0, 2}, 2);
//
// Main thread only.

#include "Tovrin/browserui/browser_list_view.h"

namespace tovrin {

class BrowserTableView final : public BrowserListView {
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

    // The menu for the row, or (0, true) for the background; none: no menu.
    std::function<std::unique_ptr<QMenu>(int row, bool isBackground)> onContextMenu;
    std::function<std::vector<int>(int targetRow, bool extend)> onMoveSelection;
    std::function<std::optional<int>()> activeSelectionIndex;
    std::function<std::optional<DropAnswer>(std::optional<int> row, const BrowserDragInfo& drag)> onValidateDrop;
    std::function<bool(std::optional<int> row, const BrowserDragInfo& drag)> onAcceptDrop;

    // The folder row a drag hovers, marked; none when not over one.
    std::optional<int> markedDropRow() const { return m_dropRow; }
    // The first row the viewport shows, and how many it shows (partly).
    std::pair<int, int> visibleRows() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void tracePress(std::optional<int> row, Qt::MouseButton button) override;
    void tracePointerSelection(int row, bool deferred) override;
    void moveSelectionByKey(int step, bool extend) override;
    std::unique_ptr<QMenu> menuFor(std::optional<int> row) override;
    std::optional<Qt::DropAction> validateDragAt(std::optional<int> row, const BrowserDragInfo& drag) override;
    bool performDropAt(std::optional<int> row, const BrowserDragInfo& drag) override;
    void dragFinished() override;

private:
    void setDropRow(std::optional<int> row);

    std::optional<int> m_dropRow;
};

}  // namespace tovrin
