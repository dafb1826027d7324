/*
 * Supplies what the table needs without a view: the text of a row by role, the action of a key and
 * the row an arrow leads to. The free functions keep no state; the coordinator only hands the cell
 * function to its base, whose model serves the rows.
 */
#include "Tovrin/browserhost/browser_table_coordinator.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <algorithm>

namespace tovrin {

namespace {

// The row's texts for automation and accessibility; the delegate paints the rest.
QVariant tableRowCell(const FileItem& item, int column, int role) {
    if (column != 0) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole: return QString::fromStdString(item.displayName);
    case Qt::AccessibleDescriptionRole: return browserTableRowHelp(item.displayName);
    case KeyedItemModel::AccessibilityIdentifierRole: return QString::fromStdString(InteractionID::Browser::item(item.displayName));
    // Roles not answered above fall through to the tag badge data.
    default: return browserTagBadgeData(item, role);
    }
}

}  // namespace

QString browserTableRowHelp(const std::string& displayName) {
    return QStringLiteral("Select this row, or activate it to open ") + QString::fromStdString(displayName);
}

BrowserTableKeyAction browserTableKeyAction(int key, Qt::KeyboardModifiers modifiers) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: return BrowserTableKeyAction::activate;
    case Qt::Key_Delete: return BrowserTableKeyAction::moveToTrash;
    case Qt::Key_Up:
    case Qt::Key_Left:
    case Qt::Key_Down:
    case Qt::Key_Right: {
        // Shift is not in this mask, so a Shift+arrow still counts as a move and the caller can
        // extend the selection.
        if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return BrowserTableKeyAction::inherited;
        return key == Qt::Key_Up || key == Qt::Key_Left ? BrowserTableKeyAction::moveUp : BrowserTableKeyAction::moveDown;
    }
    default: return BrowserTableKeyAction::inherited;
    }
}

std::optional<int> browserTableMoveTarget(std::optional<int> current, int step, int rowCount) {
    if (rowCount <= 0) return std::nullopt;
    // Without a current row the start lies one step outside the rows: with 5 rows, up goes from 5
    // to 4 and down from -1 to 0.
    const int from = current ? *current : (step < 0 ? rowCount : -1);
    // The clamp also catches an outdated current row: 9 with 5 rows and step -1 gives 8, then 4.
    return std::clamp(from + step, 0, rowCount - 1);
}

BrowserTableCoordinator::BrowserTableCoordinator(AppStateAreas* appState, std::shared_ptr<const VolumeFactsProvider> volumes,
                                                 QObject* parent)
    : BrowserHostCoordinatorBase(appState, tableRowCell, 1, std::move(volumes), parent) {}

}  // namespace tovrin
