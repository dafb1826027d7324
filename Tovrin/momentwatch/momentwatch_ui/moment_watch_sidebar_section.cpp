/*
 * Turns the watch state handed to update() into a sidebar section: a collapsible header over one
 * row per watch, one per unsupported record and a closing Add row. entries() derives plain row
 * values from the inputs, and apply() matches them by key to the widgets it already has, creating,
 * refreshing or removing rows and then publishing the probe texts that automation reads. Clicks,
 * menus and drags change nothing here themselves: they call the closures in m_actions, and the
 * result comes back through update(). A drag speaks in row numbers, which reorderedByRows()
 * translates into positions of the stored order before passing it on.
 */
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_sidebar_section.h"

#include "Tovrin/design/design.h"
#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/momentwatch/results/moment_watch_sidebar_presentation.h"
#include "Tovrin/uikit/activity_spinner.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/context_menu.h"
#include "Tovrin/uikit/library_section_header.h"
#include "Tovrin/uikit/reorderable_column.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QDropEvent>
#include <QEvent>
#include <QMenu>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QVBoxLayout>

#include <algorithm>

namespace tovrin {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// menuOf() also uses a menu title as the action's object name, so rewording one renames the action
// for whoever looks it up.
const QString kExportTitle = QStringLiteral("Export Moment Watches Backup\u2026");
const QString kRestoreTitle = QStringLiteral("Restore Moment Watches Backup\u2026");

// Name over an optional caption line, the layout both row kinds share.
struct RowFrame {
    // Handed back so that a caller can append trailing widgets after the text column.
    QHBoxLayout* row;
    ElidingLabel* title;
    QLabel* detail;
};

// The layout is installed on the button itself, so the symbol, both labels and whatever a caller
// appends to the row become children of the button. That is what lets makePassive() find them.
RowFrame rowFrame(QToolButton* button, TovrinSymbolLabel* symbol) {
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(5, 3, 5, 3);
    row->setSpacing(8);
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    auto* title = new ElidingLabel(QString());
    title->setElideMode(Qt::ElideRight);
    tovrinFont(title, TovrinTypographyRole::body);
    auto* detail = new QLabel;
    detail->setTextFormat(Qt::PlainText);
    tovrinFont(detail, TovrinTypographyRole::caption);
    tovrinForeground(detail, TovrinColorRole::secondaryText);
    column->addWidget(title);
    column->addWidget(detail);
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    // The stretch gives the spare width to the text, which pushes appended widgets to the trailing
    // edge.
    row->addLayout(column, 1);
    return {row, title, detail};
}

// The row's parts are drawn, not separate elements: presses and the
// accessible description belong to the button.
void makePassive(QToolButton* button) {
    // findChildren() sees the parts that exist now, at any depth. Call this after the last part is
    // added, or a later one would take the presses meant for the button.
    for (QWidget* part : button->findChildren<QWidget*>()) part->setAttribute(Qt::WA_TransparentForMouseEvents);
}

}  // namespace

// Builds the parts once, without any content; present() fills them and may run many times on the
// same row.
MomentWatchSidebarRow::MomentWatchSidebarRow() {
    setCheckable(true);
    const RowFrame frame = rowFrame(this, new TovrinSymbolLabel("sparkles.rectangle.stack", TovrinColorRole::accent));
    m_title = frame.title;
    m_status = frame.detail;
    m_spinner = new ActivitySpinner(nullptr, 10);
    m_spinner->setObjectName(QStringLiteral("moment-watch-progress"));
    m_count = new QLabel;
    m_count->setObjectName(QStringLiteral("moment-watch-count"));
    m_count->setTextFormat(Qt::PlainText);
    m_count->setContentsMargins(6, 2, 6, 2);
    tovrinFont(m_count, TovrinTypographyRole::numericReadout);
    tovrinForeground(m_count, TovrinColorRole::secondaryText);
    tovrinStatusBackground(m_count, TovrinColorRole::tertiaryText, 0.12, TovrinShape::capsule());
    frame.row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    frame.row->addWidget(m_count, 0, Qt::AlignVCenter);
    makePassive(this);
    tovrinSelectionBackground(this, false, 0.14, TovrinShape::roundedRectangle(6));
}

// The row is reused for as long as its key stays, so each part that depends on the entry is set on
// every call, including the cases that switch something off. A status or spinner left untouched
// would survive from the previous state.
void MomentWatchSidebarRow::present(const MomentWatchSidebarEntry& entry) {
    m_title->setText(entry.title);
    m_status->setText(entry.statusText.value_or(QString()));
    m_status->setVisible(entry.statusText.has_value());
    m_spinner->setVisible(entry.showsProgress);
    m_spinner->setSpinning(entry.showsProgress);
    m_count->setText(entry.countText);
    setChecked(entry.isSelected);
    setProperty("selected", entry.isSelected);
    tovrinSelectionBackground(this, entry.isSelected, 0.14, TovrinShape::roundedRectangle(6));
    setAccessibleName(entry.accessibilityLabel);
    setAutomationIdentifier(this, entry.identifier);
    // QToolButton derives its size hint from its own text and icon, which are unused here, and the
    // vertical policy is Fixed. The height is therefore taken from the layout, again on each call
    // because hiding the status line makes the row shorter.
    setMinimumHeight(layout()->sizeHint().height());
}

// Draws just the button's frame. The child labels show the content, so text and icon are cleared
// from the option to keep the style from painting them a second time.
void MomentWatchSidebarRow::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The checked state stays on the button but is not drawn by the style:
    // tovrinSelectionBackground() already marks the selected row. The sunken look is kept for an
    // actual press.
    option.state &= ~QStyle::State_On;
    if (!isDown()) option.state &= ~QStyle::State_Sunken;
    option.text.clear();
    option.icon = QIcon();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

UnsupportedMomentWatchSidebarRow::UnsupportedMomentWatchSidebarRow() {
    const RowFrame frame =
        rowFrame(this, new TovrinSymbolLabel("exclamationmark.triangle.fill", TovrinColorRole::warning));
    // The detail label is not stored because its text is the same for every record. entries() puts
    // the same words in statusText, so change both together.
    m_title = frame.title;
    frame.detail->setText(QStringLiteral("Unsupported format"));
    frame.row->addWidget(new TovrinSymbolLabel("info.circle", TovrinColorRole::secondaryText), 0, Qt::AlignVCenter);
    makePassive(this);
}

void UnsupportedMomentWatchSidebarRow::present(const MomentWatchSidebarEntry& entry) {
    m_title->setText(entry.title);
    setAccessibleName(entry.accessibilityLabel);
    setAutomationIdentifier(this, entry.identifier);
    setMinimumHeight(layout()->sizeHint().height());
}

namespace {

// This row has no present(): its texts are constant, so apply() creates it once and leaves it
// alone afterwards.
QToolButton* addRow() {
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(5, 3, 5, 3);
    row->setSpacing(6);
    auto* title = new QLabel(QStringLiteral("Add Moment Watch"));
    title->setTextFormat(Qt::PlainText);
    tovrinForeground(title, TovrinColorRole::secondaryText);
    row->addWidget(new TovrinSymbolLabel("plus.circle", TovrinColorRole::secondaryText), 0, Qt::AlignVCenter);
    row->addWidget(title, 0, Qt::AlignVCenter);
    row->addStretch(1);
    makePassive(button);
    button->setAccessibleName(QStringLiteral("Add Moment Watch"));
    setAutomationIdentifier(button, InteractionID::MomentWatch::new_);
    button->setMinimumHeight(row->sizeHint().height());
    return button;
}

}  // namespace

MomentWatchSidebarSection::MomentWatchSidebarSection(Property<bool>& isExpanded, MomentWatchSidebarActions actions,
                                                     QWidget* parent)
    : QWidget(parent), m_isExpanded(isExpanded), m_actions(std::move(actions)),
      m_header(new LibrarySectionHeader(QStringLiteral("Moment Watches"), QStringLiteral("Moment Watches"), isExpanded)),
      m_body(new QWidget), m_rows(new ReorderableColumn),
      m_model([](const MomentWatchSidebarEntry& e) { return e.key; },
              [](const MomentWatchSidebarEntry& e, int, int role) -> QVariant {
                  // What the model answers for an entry; a role not listed here gets an invalid
                  // QVariant.
                  switch (role) {
                  case Qt::DisplayRole: return e.title;
                  case Qt::AccessibleTextRole: return e.accessibilityLabel;
                  case KeyedItemModel::AccessibilityIdentifierRole: return e.identifier;
                  default: return {};
                  }
              }),
      m_rowsProbe(new Probe(QString::fromUtf8(kRowsProbe), this)),
      m_dragProbe(new Probe(QString::fromUtf8(kDragProbe), this)),
      m_selectedProbe(new Probe(QString::fromUtf8(kSelectedProbe), this)) {
    m_dragProbe->setText(QStringLiteral("idle"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_body);
    // Extra height goes below the rows, never between them.
    column->addStretch(1);
    auto* bodyColumn = new QVBoxLayout(m_body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->addWidget(m_rows);
    // The menu is built when the closure runs, so the enabled state of its items follows m_inputs
    // at that moment and not at construction.
    attachContextMenu(m_header, [this] { return headerMenu(this); });
    // The numbers count rows, not positions in orderedIDs. A move that is invalid or changes
    // nothing yields no order, and then onReorder is not called. m_inputs keeps the old order
    // until update() brings the new one.
    connect(m_rows, &ReorderableColumn::moved, this, [this](int from, int destination) {
        if (!m_actions.onReorder) return;
        if (const auto order = reorderedByRows(m_inputs, from, destination)) m_actions.onReorder(*order);
    });
    // The owner signals changes of its other properties through the same signal, hence the
    // comparison of ids.
    connect(&isExpanded.owner(), &ObservableObject::changed, this, [this](PropertyId id) {
        if (id == m_isExpanded.id()) showExpanded(m_isExpanded.get());
    });
    showExpanded(isExpanded.get());
    m_rows->publishRowGeometry(QString::fromUtf8(kGeometryProbe));
    // The filter only watches the drag for the probe. It passes every event on, so the column
    // still handles the drag itself.
    m_rows->installEventFilter(this);
    // Needed even though the inputs are still empty: update() returns early for inputs equal to
    // m_inputs, so without this call a section whose first inputs are empty would never get its
    // Add row.
    apply();
}

bool MomentWatchSidebarSection::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_rows) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    // Qt's drag enter and drag move events both derive from QDropEvent, which makes the cast below
    // valid for either. The position is relative to m_rows, as destinationAt() is asked on the
    // same widget.
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Where a drop would land, so a scripted drag can wait for it.
        const int y = static_cast<QDropEvent*>(event)->position().toPoint().y();
        m_dragProbe->setText(QStringLiteral("moving to %1").arg(m_rows->destinationAt(y)));
        break;
    }
    case QEvent::DragLeave:
    case QEvent::Drop: m_dragProbe->setText(QStringLiteral("idle")); break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

// Reads m_model, so it must run after the model has taken the new entries. The selected title is
// published even while the section is collapsed, whereas the row list is then empty. Watches A and
// B with an unsupported record x1 give "A/B/!x1"; the Add row is left out.
void MomentWatchSidebarSection::publishProbes() {
    QStringList names;
    QString selected = QStringLiteral("none");
    for (const MomentWatchSidebarEntry& entry : m_model.items())
        if (entry.kind == MomentWatchSidebarEntry::Kind::watch && entry.isSelected) selected = entry.title;
    m_selectedProbe->setText(selected);
    if (m_isExpanded.get()) {
        for (const MomentWatchSidebarEntry& entry : m_model.items()) {
            if (entry.kind == MomentWatchSidebarEntry::Kind::watch) names << entry.title;
            if (entry.kind == MomentWatchSidebarEntry::Kind::unsupported)
                names << QStringLiteral("!") + QString::fromStdString(entry.storageID);
        }
    }
    m_rowsProbe->setText(names.join(QLatin1Char('/')));
}

// The order is fixed: watches as in orderedIDs, then unsupported records, then the Add row, which
// is there even for empty inputs. reorderedByRows() relies on the watches coming first without a
// gap.
std::vector<MomentWatchSidebarEntry> MomentWatchSidebarSection::entries(const Inputs& inputs) {
    std::vector<MomentWatchSidebarEntry> shown;
    for (std::size_t i = 0; i < inputs.orderedIDs.size(); ++i) {
        const Uuid& id = inputs.orderedIDs[i];
        const auto found = inputs.states.find(id);
        if (found == inputs.states.end()) continue;  // no state yet: no row, still a position
        const MomentWatchSidebarPresentation presentation(found->second);
        MomentWatchSidebarEntry entry;
        entry.kind = MomentWatchSidebarEntry::Kind::watch;
        // The key comes from the id, so a renamed watch keeps its widget, while the identifier
        // below follows the name. The prefixes keep watches, unsupported records and the Add row
        // apart, and apply() depends on that for its casts.
        entry.key = QStringLiteral("watch:") + text(id.lowercase());
        entry.identifier = text(InteractionID::MomentWatch::saved(found->second.definition.name()));
        entry.id = id;
        // The index in orderedIDs, not the row number. With A, B, C where B has no state, the rows
        // are A with position 0 and C with position 2.
        entry.position = int(i);
        entry.title = text(found->second.definition.name());
        entry.countText = text(presentation.countText);
        if (presentation.statusText) entry.statusText = text(*presentation.statusText);
        entry.showsProgress = presentation.showsProgress;
        entry.accessibilityLabel = text(presentation.accessibilityLabel);
        entry.isSelected = inputs.selectedID == id;
        shown.push_back(std::move(entry));
    }
    for (const UnsupportedMomentWatchDefinition& record : inputs.unsupportedRecords) {
        MomentWatchSidebarEntry entry;
        entry.kind = MomentWatchSidebarEntry::Kind::unsupported;
        entry.key = QStringLiteral("unsupported:") + text(record.storageID);
        entry.identifier = text(InteractionID::MomentWatch::unsupported(record.storageID));
        entry.storageID = record.storageID;
        const QString name = text(record.name);
        entry.title = name.isEmpty() ? QStringLiteral("Unsupported Moment Watch") : name;
        entry.statusText = QStringLiteral("Unsupported format");
        entry.accessibilityLabel = QStringLiteral("Unsupported Moment Watch, ") +
                                   (name.isEmpty() ? QStringLiteral("unnamed") : name) +
                                   QStringLiteral(", inspect for details");
        shown.push_back(std::move(entry));
    }
    MomentWatchSidebarEntry add;
    add.kind = MomentWatchSidebarEntry::Kind::add;
    add.key = QStringLiteral("new");
    add.identifier = QString::fromUtf8(InteractionID::MomentWatch::new_);
    add.title = QStringLiteral("Add Moment Watch");
    add.accessibilityLabel = add.title;
    shown.push_back(std::move(add));
    return shown;
}

QToolButton* MomentWatchSidebarSection::rowWidget(const QString& key) const {
    const auto found = m_widgets.find(key);
    return found == m_widgets.end() ? nullptr : found->second;
}

std::vector<Uuid> MomentWatchSidebarSection::reordered(const std::vector<Uuid>& order, int from, int destination) {
    return reordered(order, std::vector<int>{from}, destination);
}

// The destination is a gap in the order as it was before anything is taken out, from 0 to the
// count. Moving index 0 of A, B, C, D to 3 gives B, C, A, D. Several sources land together in
// their existing relative order, whatever order they are listed in.
std::vector<Uuid> MomentWatchSidebarSection::reordered(const std::vector<Uuid>& order, std::vector<int> sources,
                                                       int destination) {
    const int count = int(order.size());
    // Flags instead of the list itself: a source named twice moves once, and one out of range is
    // ignored.
    std::vector<bool> moving(order.size(), false);
    for (int source : sources)
        if (source >= 0 && source < count) moving[std::size_t(source)] = true;
    destination = std::clamp(destination, 0, count);
    std::vector<Uuid> moved, rest;
    std::size_t insertAt = 0;
    for (int i = 0; i < count; ++i) {
        if (moving[std::size_t(i)]) {
            moved.push_back(order[std::size_t(i)]);
            continue;
        }
        rest.push_back(order[std::size_t(i)]);
        // Counts the staying items in front of the destination, which corrects the gap for moved
        // items that were ahead of it. In the example B and C stay before gap 3, so A is inserted
        // at 2 and not at 3.
        if (i < destination) insertAt = rest.size();
    }
    rest.insert(rest.begin() + long(insertAt), moved.begin(), moved.end());
    return rest;
}

// Returns the complete new orderedIDs, including watches that have no row, or nothing when the
// move is not allowed or has no effect.
std::optional<std::vector<Uuid>> MomentWatchSidebarSection::reorderedByRows(const Inputs& inputs, int from,
                                                                             int destination) {
    const std::vector<MomentWatchSidebarEntry> shown = entries(inputs);
    // Becomes the number of watch rows at the top. Only these can be moved, and a drop may go no
    // further than the gap after the last of them, so never below an unsupported record or the Add
    // row.
    int valid = 0;
    while (valid < int(shown.size()) && shown[std::size_t(valid)].kind == MomentWatchSidebarEntry::Kind::watch) ++valid;
    if (from < 0 || from >= valid || destination < 0 || destination > valid) return std::nullopt;
    // Shown rows back to positions of orderedIDs, which count watches without a row.
    const int source = shown[std::size_t(from)].position;
    // The gap after the last watch row means the end of orderedIDs, behind watches without a row
    // too. With A, B, C, D where B and D have no state, the rows are A and C; dragging A to gap 2
    // targets 4 and gives B, C, D, A.
    const int target = destination == valid ? int(inputs.orderedIDs.size()) : shown[std::size_t(destination)].position;
    std::vector<Uuid> order = reordered(inputs.orderedIDs, source, target);
    // Dropping a row back where it was is not reported as a reorder.
    if (order == inputs.orderedIDs) return std::nullopt;
    return order;
}

// Equal inputs stop here, so callers can pass the current state as often as they like without the
// rows being touched.
void MomentWatchSidebarSection::update(Inputs inputs) {
    if (inputs == m_inputs) return;
    m_inputs = std::move(inputs);
    apply();
}

// Collapsing hides the body but keeps the rows, and apply() goes on updating them meanwhile. The
// probes are published again because the row list depends on the expansion.
void MomentWatchSidebarSection::showExpanded(bool expanded) {
    m_body->setVisible(expanded);
    publishProbes();
}

void MomentWatchSidebarSection::apply() {
    std::vector<MomentWatchSidebarEntry> shown = entries(m_inputs);
    // Rows whose key went are removed; the others stay and are updated in place.
    for (auto it = m_widgets.begin(); it != m_widgets.end();) {
        const bool kept = std::any_of(shown.begin(), shown.end(), [&](const auto& e) { return e.key == it->first; });
        if (kept) {
            ++it;
            continue;
        }
        // The row leaves the column before its map entry goes, since that entry holds the pointer
        // needed to remove it.
        m_rows->removeRow(it->second);
        it = m_widgets.erase(it);
    }
    std::vector<QWidget*> order;
    for (const MomentWatchSidebarEntry& entry : shown) {
        // A key seen for the first time gets a null pointer from the map, and that null is what
        // marks the row as new. Each case must store its widget through this reference, or the
        // next pass would create the row again.
        QToolButton*& widget = m_widgets[entry.key];
        const bool created = widget == nullptr;
        switch (entry.kind) {
        case MomentWatchSidebarEntry::Kind::watch: {
            // The cast is sound because the key prefix fixes the kind: a widget stored under a
            // "watch:" key was created by this case.
            auto* row = created ? new MomentWatchSidebarRow : static_cast<MomentWatchSidebarRow*>(widget);
            if (created) {
                // Copied because the entry lives only for this pass, while the handlers stay
                // connected as long as the row does. They are attached on creation alone;
                // attaching them on every pass would open the watch several times per click.
                const Uuid id = *entry.id;
                connect(row, &QToolButton::clicked, this, [this, id, row] {
                    // The check follows selectedID only.
                    row->setChecked(m_inputs.selectedID == id);
                    if (m_actions.onOpen) m_actions.onOpen(id);
                });
                attachContextMenu(row, [this, id] { return rowMenu(id, this); });
            }
            row->present(entry);
            widget = row;
            break;
        }
        case MomentWatchSidebarEntry::Kind::unsupported: {
            auto* row = created ? new UnsupportedMomentWatchSidebarRow
                                : static_cast<UnsupportedMomentWatchSidebarRow*>(widget);
            if (created) {
                const std::string storageID = entry.storageID;
                connect(row, &QToolButton::clicked, this, [this, storageID] {
                    if (m_actions.onInspectUnsupported) m_actions.onInspectUnsupported(storageID);
                });
                attachContextMenu(row, [this, storageID] { return unsupportedRowMenu(storageID, this); });
            }
            row->present(entry);
            widget = row;
            break;
        }
        case MomentWatchSidebarEntry::Kind::add:
            if (created) {
                widget = addRow();
                connect(widget, &QToolButton::clicked, this, [this] {
                    if (m_actions.onNew) m_actions.onNew();
                });
            }
            break;
        }
        // The flag is true for watches only, the same rows that reorderedByRows() accepts as a
        // source.
        if (created) m_rows->addRow(widget, entry.kind == MomentWatchSidebarEntry::Kind::watch);
        order.push_back(widget);
    }
    // Rows were added as they were created, so a new watch may sit behind older rows until this
    // puts kept and new ones in entry order.
    m_rows->arrangeRows(order);
    // The entries are moved away here, so nothing after this may use shown; publishProbes() reads
    // them from the model.
    m_model.apply(std::move(shown));
    publishProbes();
}

// Each item holds its own copy of the closure and the id, so it works on its own after this
// returns. An action that was not supplied still shows as an enabled item, which does nothing when
// chosen. The empty items become separators in menuOf().
std::vector<MomentWatchSidebarMenuItem> MomentWatchSidebarSection::rowMenuItems(const Uuid& id) const {
    const auto item = [&](const char* title, const std::function<void(const Uuid&)>& action, bool destructive = false) {
        return MomentWatchSidebarMenuItem{QString::fromUtf8(title), true, destructive, [action, id] {
                                              if (action) action(id);
                                          }};
    };
    return {item("Edit\u2026", m_actions.onEdit),
            item("Duplicate", m_actions.onDuplicate),
            item("Rename\u2026", m_actions.onRename),
            {},
            item("Refresh Watch", m_actions.onRefresh),
            {},
            item("Delete Watch", m_actions.onDelete, true)};
}

std::vector<MomentWatchSidebarMenuItem>
MomentWatchSidebarSection::unsupportedRowMenuItems(const std::string& storageID) const {
    const auto item = [&](const char* title, const std::function<void(const std::string&)>& action,
                          bool destructive = false) {
        return MomentWatchSidebarMenuItem{QString::fromUtf8(title), true, destructive, [action, storageID] {
                                              if (action) action(storageID);
                                          }};
    };
    // Inspect runs the same closure as a click on the row.
    return {item("Inspect\u2026", m_actions.onInspectUnsupported), {},
            item("Delete Watch", m_actions.onDeleteUnsupported, true)};
}

// Export needs at least one id in the stored order, even if that watch has no state and thus no
// row yet; unsupported records alone leave it disabled. Restore is offered in every case, as it
// makes sense for an empty list too.
std::vector<MomentWatchSidebarMenuItem> MomentWatchSidebarSection::headerMenuItems() const {
    const auto exportBackup = m_actions.onExportBackup;
    const auto restoreBackup = m_actions.onRestoreBackup;
    // Unreadable records are not part of a backup.
    return {{kExportTitle, !m_inputs.orderedIDs.empty(), false, [exportBackup] { if (exportBackup) exportBackup(); }},
            {kRestoreTitle, true, false, [restoreBackup] { if (restoreBackup) restoreBackup(); }}};
}

// Builds a new menu on each call, owned by the parent. An item without a title, as a
// default-constructed one is, turns into a separator.
QMenu* MomentWatchSidebarSection::menuOf(const std::vector<MomentWatchSidebarMenuItem>& items, QWidget* parent) {
    auto* menu = new QMenu(parent);
    for (const MomentWatchSidebarMenuItem& item : items) {
        if (item.title.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        // Passing the section as the receiver ties the connection to its lifetime: if it is
        // destroyed first, choosing the item no longer runs the closure.
        QAction* action = menu->addAction(item.title, this, item.run);
        action->setEnabled(item.enabled);
        action->setObjectName(item.title);
        if (item.destructive) markDestructive(menu, action);
    }
    return menu;
}

QMenu* MomentWatchSidebarSection::rowMenu(const Uuid& id, QWidget* parent) { return menuOf(rowMenuItems(id), parent); }

QMenu* MomentWatchSidebarSection::unsupportedRowMenu(const std::string& storageID, QWidget* parent) {
    return menuOf(unsupportedRowMenuItems(storageID), parent);
}

QMenu* MomentWatchSidebarSection::headerMenu(QWidget* parent) { return menuOf(headerMenuItems(), parent); }

}  // namespace tovrin
