#pragma once
// The table host's coordinator: the shared coordinator plus what the table's
// keys and drops ask of it, and the headless rules the table view follows
// (which key does what, where an arrow key moves).
//
//   BrowserTableCoordinator coordinator(&state);
//   switch (browserTableKeyAction(event->key(), event->modifiers())) { ... }
//   if (auto target = browserTableMoveTarget(coordinator.activeSelectionIndex(), +1, rows))
//       selectRows(coordinator.onMoveSelection(*target, shift));
//   if (auto drop = coordinator.validateDrop(rowUnderPointer, drag)) highlight(drop->onRow);
//
// Main thread only.

#include "Tovrin/browserhost/browser_host_coordinator.h"

#include <Qt>

#include <optional>
#include <vector>

namespace tovrin {

// What a key pressed in the table does.
enum class BrowserTableKeyAction { activate = 1, moveToTrash, moveUp, moveDown, inherited };

// Return, Enter and Space activate; Delete asks for the Trash (Backspace is
// the view's); the arrows move (left and right like up and down, the table
// having one column) unless Ctrl, Alt or Meta is held; anything else is the
// view's own handling.
BrowserTableKeyAction browserTableKeyAction(int key, Qt::KeyboardModifiers modifiers);

// The row an arrow key moves to: from the current row by `step` (-1 or +1),
// clamped to the rows; with no current row the first press lands on the
// first row (down) or the last one (up). None without rows.
std::optional<int> browserTableMoveTarget(std::optional<int> current, int step, int rowCount);

// A row's accessibility help: "Select this row, or activate it to open " + the name.
QString browserTableRowHelp(const std::string& displayName);

using BrowserTableDropTarget = BrowserHostDropTarget;

// The table's data source: the coordinator's item model, keyed by item ID.
using BrowserTableDataSource = BrowserHostCoordinatorBase::Model;

class BrowserTableCoordinator final : public BrowserHostCoordinatorBase {
    Q_OBJECT
public:
    explicit BrowserTableCoordinator(AppStateAreas* appState, std::shared_ptr<const VolumeFactsProvider> volumes = nullptr,
                                     QObject* parent = nullptr);

    BrowserTableDataSource& dataSource() { return model(); }
};

}  // namespace tovrin
