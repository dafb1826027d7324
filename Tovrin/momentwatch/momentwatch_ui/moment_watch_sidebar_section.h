#pragma once
// The sidebar's Moment Watches section: the "Moment Watches" header, one
// row per supported watch (name and Moment count, the open one marked) and
// per stored watch this version cannot run, each row's menu, the header's
// menu (New, Export, Restore) and dragging rows into a new order. Every
// action goes to the closures it is given; the section keeps only what it
// shows, from the last update.
//
//   auto* section = new MomentWatchSidebarSection(state.bindableIsMomentWatchesLibrarySectionExpanded(), actions);
//   section->update({controller.orderedIDs(), controller.states(), controller.unsupportedRecords(), selected});
//
// A drag hands onReorder the complete new order of the supported watches;
// the rows keep the given order until the next update. Main thread only.

#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/observation/property.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;

namespace tovrin {

class LibrarySectionHeader;
class ReorderableColumn;

// The twelve actions, in this order.
struct MomentWatchSidebarActions {
    std::function<void()> onNew;
    std::function<void(const Uuid&)> onOpen;
    std::function<void(const Uuid&)> onEdit;
    std::function<void(const Uuid&)> onDuplicate;
    std::function<void(const Uuid&)> onRename;
    std::function<void(const Uuid&)> onRefresh;
    std::function<void(const Uuid&)> onDelete;
    std::function<void(const std::string&)> onInspectUnsupported;
    std::function<void(const std::string&)> onDeleteUnsupported;
    std::function<void(const std::vector<Uuid>&)> onReorder;
    std::function<void()> onExportBackup;
    std::function<void()> onRestoreBackup;
};

class MomentWatchSidebarSection final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::vector<Uuid> orderedIDs;
        MomentWatchController::States states;
        std::vector<UnsupportedMomentWatchDefinition> unsupportedRecords;
        std::optional<Uuid> selectedID;
        friend bool operator==(const Inputs&, const Inputs&) = default;
    };

    MomentWatchSidebarSection(Property<bool>& isExpanded, MomentWatchSidebarActions actions,
                              QWidget* parent = nullptr);

    // Equal inputs change nothing.
    void update(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }

    LibrarySectionHeader* header() const { return m_header; }
    QWidget* body() const { return m_body; }
    ReorderableColumn* rows() const { return m_rows; }

    // "library.moment-watch." + lower-case id; unsupported rows
    // "library.moment-watch-unsupported." + storage id.
    static QString rowIdentifier(const Uuid& id);
    static QString unsupportedRowIdentifier(const std::string& storageID);
    // The menus, built afresh each time they are asked for (the owner runs them).
    QMenu* rowMenu(const Uuid& id, QWidget* parent);
    QMenu* unsupportedRowMenu(const std::string& storageID, QWidget* parent);
    QMenu* headerMenu(QWidget* parent);
    // The order after moving the row at `from` before `destination`.
    static std::vector<Uuid> reordered(const std::vector<Uuid>& order, int from, int destination);

private:
    void rebuild();
    void showExpanded(bool expanded);

    Property<bool>& m_isExpanded;
    MomentWatchSidebarActions m_actions;
    Inputs m_inputs;
    LibrarySectionHeader* m_header;
    QWidget* m_body;
    ReorderableColumn* m_rows;
};

}  // namespace tovrin
