#pragma once
// The sidebar's Moment Watches section: the "Moment Watches" header with its
// backup menu, one row per watch that has a live state (name, Moment count
// badge, a status line only when there is something to say, a spinner while
// it works), one warning row per stored watch this version cannot read, and
// the "Add Moment Watch" row last. Every command goes to the closures it is
// given; the section changes nothing but the bound expansion flag.
//
//   auto* section = new MomentWatchSidebarSection(state.bindableIsMomentWatchesLibrarySectionExpanded(), actions);
//   section->update({controller.orderedIDs(), controller.states(), controller.unsupportedRecords(), selected});
//
// Rows are kept by key ("watch:" + UUID, "unsupported:" + storage ID, "new")
// and updated in place, so a live-state update leaves an open menu, focus and
// a drag alone. A drag hands onReorder the complete new order of
// `orderedIDs`; the rows keep the given order until the next update. Main
// thread only.

#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/observation/keyed_item_model.h"
#include "Tovrin/observation/property.h"

#include <QToolButton>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMenu;

namespace tovrin {

class ActivitySpinner;
class ElidingLabel;
class LibrarySectionHeader;
class Probe;
class ReorderableColumn;
class TovrinSymbolLabel;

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

// One shown row as the section derives it from its inputs.
struct MomentWatchSidebarEntry {
    enum class Kind { watch = 1, unsupported, add };
    Kind kind = Kind::watch;
    QString key;         // "watch:" + UUID, "unsupported:" + storage ID, "new"
    QString identifier;  // the automation identifier
    std::optional<Uuid> id;
    std::string storageID;
    int position = -1;   // a watch's offset in orderedIDs
    QString title;
    QString countText;
    std::optional<QString> statusText;
    bool showsProgress = false;
    QString accessibilityLabel;
    bool isSelected = false;
    friend bool operator==(const MomentWatchSidebarEntry&, const MomentWatchSidebarEntry&) = default;
};

// A menu item as the section offers it, for the menus and the dev tool.
struct MomentWatchSidebarMenuItem {
    QString title;  // empty for a divider
    bool enabled = true;
    bool destructive = false;
    std::function<void()> run;
};

// The row of one valid watch: symbol, name over an optional status line,
// spinner while it works, count badge.
class MomentWatchSidebarRow final : public QToolButton {
    Q_OBJECT
public:
    MomentWatchSidebarRow();
    void present(const MomentWatchSidebarEntry& entry);
    QLabel* badge() const { return m_count; }
    QLabel* statusLabel() const { return m_status; }
    ActivitySpinner* spinner() const { return m_spinner; }

protected:
    // Selection is the design's selection background, not a pressed button.
    void paintEvent(QPaintEvent* event) override;

private:
    ElidingLabel* m_title;
    QLabel* m_status;
    ActivitySpinner* m_spinner;
    QLabel* m_count;
};

// The warning row of one stored watch that cannot be read.
class UnsupportedMomentWatchSidebarRow final : public QToolButton {
    Q_OBJECT
public:
    UnsupportedMomentWatchSidebarRow();
    void present(const MomentWatchSidebarEntry& entry);

private:
    ElidingLabel* m_title;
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

    // The shown rows in order (watches with a state, unsupported records,
    // the add row); a pure function of the inputs.
    static std::vector<MomentWatchSidebarEntry> entries(const Inputs& inputs);
    // The shown rows as a keyed model, one row per entry, never reset.
    const KeyedListModel<MomentWatchSidebarEntry>& model() const { return m_model; }

    LibrarySectionHeader* header() const { return m_header; }
    QWidget* body() const { return m_body; }
    ReorderableColumn* rows() const { return m_rows; }
    // The row widget of a key, null when it is not shown.
    QToolButton* rowWidget(const QString& key) const;

    // The menus' items (dividers included), and the menus built from them
    // afresh each time they are asked for (the owner runs them).
    std::vector<MomentWatchSidebarMenuItem> rowMenuItems(const Uuid& id) const;
    std::vector<MomentWatchSidebarMenuItem> unsupportedRowMenuItems(const std::string& storageID) const;
    std::vector<MomentWatchSidebarMenuItem> headerMenuItems() const;
    QMenu* rowMenu(const Uuid& id, QWidget* parent);
    QMenu* unsupportedRowMenu(const std::string& storageID, QWidget* parent);
    QMenu* headerMenu(QWidget* parent);

    // The order after moving the element at `from` before the one at
    // `destination` (the count appends).
    static std::vector<Uuid> reordered(const std::vector<Uuid>& order, int from, int destination);
    // What onReorder receives for a drop of shown row `from` before shown
    // row `destination`; nothing for a row that cannot move, a drop past
    // the valid rows or no change.
    static std::optional<std::vector<Uuid>> reorderedByRows(const Inputs& inputs, int from, int destination);
    // The standard move: the elements at `sources` keep their relative order
    // and go before the element that stood at `destination` (the count
    // appends). Offsets outside the order are ignored.
    static std::vector<Uuid> reordered(const std::vector<Uuid>& order, std::vector<int> sources, int destination);

    // The probes: the shown rows' names joined by "/" (unsupported rows as
    // "!" + storage ID); every shown row's identifier and rectangle in
    // window coordinates, "identifier=x,y,w,h" joined by ";" (while
    // expanded), for scripted pointers; and "moving to N" while a row is
    // dragged over the rows, N the shown row a drop there lands before,
    // else "idle"; and the selected watch's name, "none" without one.
    static constexpr const char* kRowsProbe = "library.moment-watches";
    static constexpr const char* kSelectedProbe = "library.moment-watches.selected";
    static constexpr const char* kGeometryProbe = "library.moment-watches.geometry";
    static constexpr const char* kDragProbe = "library.moment-watches.drag";
    const Probe* rowsProbe() const { return m_rowsProbe; }
    const Probe* dragProbe() const { return m_dragProbe; }
    const Probe* selectedProbe() const { return m_selectedProbe; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();
    void showExpanded(bool expanded);
    void publishProbes();
    QMenu* menuOf(const std::vector<MomentWatchSidebarMenuItem>& items, QWidget* parent);

    Property<bool>& m_isExpanded;
    MomentWatchSidebarActions m_actions;
    Inputs m_inputs;
    LibrarySectionHeader* m_header;
    QWidget* m_body;
    ReorderableColumn* m_rows;
    KeyedListModel<MomentWatchSidebarEntry> m_model;
    std::map<QString, QToolButton*> m_widgets;
    Probe* m_rowsProbe;
    Probe* m_dragProbe;
    Probe* m_selectedProbe;
};

}  // namespace tovrin
