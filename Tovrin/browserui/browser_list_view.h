#pragma once
// What the browser's list-based views share: the table's rows, the grid's
// and the strip's cards. The view decides nothing: presses, double clicks,
// keys, the context menu and drags become calls of the callbacks its host
// sets, and every selection it writes is bracketed by the native-selection-
// sync pair so the coordinator can tell its own writes from the user's.
// The view's own mouse handling never changes the selection; a press the
// coordinator defers starts no drag. Delete is left to the menu bar's Move
// to Trash when it has one (one press, one request). With the interaction
// recorder installed it writes the trace lines under its layout's name
// ("table-mouse-up", "collection-session-began", ...).
//
//   class BrowserTableView final : public BrowserListView { ... };   // each layout its own hooks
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
#include <string>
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

class BrowserListView : public QListView {
    Q_OBJECT
public:
    ~BrowserListView() override;

    std::function<void()> onActivationKey;
    std::function<void()> onDeleteKey;
    std::function<void()> onDoubleClick;
    std::function<std::optional<std::vector<int>>(int row, Qt::KeyboardModifiers modifiers)> onPointerSelection;
    std::function<void()> onClearSelection;
    std::function<void()> onBeginNativeSelectionSync;
    std::function<void()> onEndNativeSelectionSync;
    std::function<void()> onDragExited;
    // The file a dragged row carries; none writes nothing for it.
    std::function<std::optional<QUrl>(int row)> onDragURLWriter;
    // A drag from the view ended, copy 1 and move 16 (0: nothing).
    std::function<void(int operationMask)> onDragSourceEnded;
    // How a menu is shown (tests replace it); by default exec at the point.
    std::function<void(QMenu& menu, QPoint globalPosition)> presentMenu;

    // Selects exactly the rows (ranges merged), the current row moved to
    // `current` when given, inside the sync pair.
    void selectExactly(const std::vector<int>& rows, std::optional<int> current = std::nullopt);
    std::vector<int> selectedRows() const;
    // Whether a key is being handled now: a selection change then is the user's own.
    bool isHandlingKey() const { return m_keyDepth > 0; }
    // The row under a point of the viewport, none over the background.
    std::optional<int> rowAt(QPoint viewportPosition) const;
    // The drag data of the rows: their files' URLs.
    std::unique_ptr<QMimeData> dragData(const std::vector<int>& rows) const;

    // The drop action as the 1/16 mask.
    static int operationMask(Qt::DropAction action);
    static BrowserDragInfo dragInfo(const QMimeData* data, Qt::DropActions allowed, Qt::KeyboardModifiers modifiers);

protected:
    // `traceName` heads the view's trace lines.
    BrowserListView(std::string traceName, QWidget* parent);
    TrackingGateFilter& gateFilter() const { return *m_gateFilter; }

    // The layout's own parts.
    // A press arrived (none: over the background), before anything is done.
    virtual void tracePress(std::optional<int> row, Qt::MouseButton button) = 0;
    // The coordinator answered a press on an item (deferred: no rows).
    virtual void tracePointerSelection(int row, bool deferred);
    // An arrow key: `step` items back (-1) or forward (+1).
    virtual void moveSelectionByKey(int step, bool extend) = 0;
    // The menu for the row (none: the background); none shows no menu.
    virtual std::unique_ptr<QMenu> menuFor(std::optional<int> row) = 0;
    // The action a drag over the row (none: the background) takes, marking
    // as the layout does; none refuses it.
    virtual std::optional<Qt::DropAction> validateDragAt(std::optional<int> row, const BrowserDragInfo& drag) = 0;
    virtual bool performDropAt(std::optional<int> row, const BrowserDragInfo& drag) = 0;
    // The drag over the view is over: dropped, or it left.
    virtual void dragFinished();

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
    void startDrag(Qt::DropActions supportedActions) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override;

private:
    void beginSync();
    void endSync();

    std::string m_traceName;
    TrackingGateFilter* m_gateFilter;
    int m_keyDepth = 0;
    bool m_recordedFirstDraggedEvent = false;
    std::optional<QPoint> m_pressPosition;  // a press on a row that may start a drag
};

}  // namespace tovrin
