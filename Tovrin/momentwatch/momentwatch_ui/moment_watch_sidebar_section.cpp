#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_sidebar_section.h"

#include "Tovrin/design/design.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/context_menu.h"
#include "Tovrin/uikit/library_section_header.h"
#include "Tovrin/uikit/reorderable_column.h"
#include "Tovrin/momentwatch/results/moment_watch_sidebar_presentation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tovrin {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// The trailing parts of a watch's row: a busy indicator while it works and
// its count badge.
struct RowBadge {
    QString count;
    bool showsProgress = false;
};

// A flat row: symbol, then the name over a secondary line (none when empty),
// then the badge when there is one.
QToolButton* watchRow(const QString& name, const QString& detail, const char* symbol, TovrinColorRole tint,
                      bool selected, const std::optional<RowBadge>& badge = std::nullopt) {
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setCheckable(true);
    button->setChecked(selected);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setAccessibleName(name);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(8);
    auto* icon = new TovrinSymbolLabel(symbol, tint, QSize(16, 16));
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    auto* title = new QLabel(name);
    title->setTextFormat(Qt::PlainText);
    tovrinFont(title, TovrinTypographyRole::body, QFont::Medium);
    auto* secondary = new QLabel(detail);
    secondary->setTextFormat(Qt::PlainText);
    tovrinFont(secondary, TovrinTypographyRole::metadata);
    tovrinForeground(secondary, TovrinColorRole::secondaryText);
    column->addWidget(title);
    column->addWidget(secondary);
    secondary->setVisible(!detail.isEmpty());
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addLayout(column, 1);
    std::vector<QWidget*> passive{icon, title, secondary};
    if (badge) {
        if (badge->showsProgress) {
            auto* busy = new QProgressBar;
            busy->setRange(0, 0);
            busy->setTextVisible(false);
            busy->setFixedSize(16, 6);
            row->addWidget(busy, 0, Qt::AlignVCenter);
            passive.push_back(busy);
        }
        auto* count = new QLabel(badge->count);
        count->setObjectName(QStringLiteral("moment-watch-count"));
        count->setTextFormat(Qt::PlainText);
        count->setContentsMargins(6, 2, 6, 2);
        tovrinFont(count, TovrinTypographyRole::numericReadout);
        tovrinForeground(count, TovrinColorRole::secondaryText);
        tovrinStatusBackground(count, TovrinColorRole::tertiaryText, 0.12, TovrinShape::capsule());
        row->addWidget(count, 0, Qt::AlignVCenter);
        passive.push_back(count);
    }
    for (QWidget* label : passive) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    button->setMinimumHeight(row->sizeHint().height());
    return button;
}

}  // namespace

MomentWatchSidebarSection::MomentWatchSidebarSection(Property<bool>& isExpanded, MomentWatchSidebarActions actions,
                                                     QWidget* parent)
    : QWidget(parent), m_isExpanded(isExpanded), m_actions(std::move(actions)),
      m_header(new LibrarySectionHeader(QStringLiteral("Moment Watches"), QStringLiteral("Moment Watches"), isExpanded)),
      m_body(new QWidget), m_rows(new ReorderableColumn) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_body);
    auto* bodyColumn = new QVBoxLayout(m_body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->addWidget(m_rows);
    attachContextMenu(m_header, [this] { return headerMenu(this); });
    connect(m_rows, &ReorderableColumn::moved, this, [this](int from, int destination) {
        const int supported = int(m_inputs.orderedIDs.size());
        if (from >= supported || !m_actions.onReorder) return;
        const std::vector<Uuid> order = reordered(m_inputs.orderedIDs, from, std::min(destination, supported));
        if (order != m_inputs.orderedIDs) m_actions.onReorder(order);
    });
    connect(&isExpanded.owner(), &ObservableObject::changed, this, [this](PropertyId id) {
        if (id == m_isExpanded.id()) showExpanded(m_isExpanded.get());
    });
    showExpanded(isExpanded.get());
    rebuild();
}

QString MomentWatchSidebarSection::rowIdentifier(const Uuid& id) {
    return QStringLiteral("library.moment-watch.") + text(id.lowercase());
}

QString MomentWatchSidebarSection::unsupportedRowIdentifier(const std::string& storageID) {
    return QStringLiteral("library.moment-watch-unsupported.") + text(storageID);
}

std::vector<Uuid> MomentWatchSidebarSection::reordered(const std::vector<Uuid>& order, int from, int destination) {
    std::vector<Uuid> moved = order;
    if (from < 0 || from >= int(order.size())) return moved;
    destination = std::clamp(destination, 0, int(order.size()));
    const Uuid id = moved[std::size_t(from)];
    moved.erase(moved.begin() + from);
    moved.insert(moved.begin() + (destination > from ? destination - 1 : destination), id);
    return moved;
}

void MomentWatchSidebarSection::update(Inputs inputs) {
    if (inputs == m_inputs) return;
    m_inputs = std::move(inputs);
    rebuild();
}

void MomentWatchSidebarSection::showExpanded(bool expanded) { m_body->setVisible(expanded); }

void MomentWatchSidebarSection::rebuild() {
    m_rows->clearRows();
    for (const Uuid& id : m_inputs.orderedIDs) {
        const auto found = m_inputs.states.find(id);
        const bool selected = m_inputs.selectedID == id;
        QToolButton* row = nullptr;
        if (found == m_inputs.states.end()) {
            // Kept as a row until its state arrives: the rows' positions are the order's.
            row = watchRow(QString(), QString(), "sparkles.rectangle.stack", TovrinColorRole::accent, selected,
                           RowBadge{QStringLiteral("\u2013"), false});
        } else {
            const MomentWatchSidebarPresentation presentation(found->second);
            row = watchRow(text(found->second.definition.name()), text(presentation.statusText.value_or("")),
                           "sparkles.rectangle.stack", TovrinColorRole::accent, selected,
                           RowBadge{text(presentation.countText), presentation.showsProgress});
            row->setAccessibleName(text(presentation.accessibilityLabel));
        }
        setAutomationIdentifier(row, rowIdentifier(id));
        connect(row, &QToolButton::clicked, this, [this, id, row] {
            row->setChecked(m_inputs.selectedID == id);
            if (m_actions.onOpen) m_actions.onOpen(id);
        });
        attachContextMenu(row, [this, id] { return rowMenu(id, this); });
        m_rows->addRow(row);
    }
    for (const UnsupportedMomentWatchDefinition& record : m_inputs.unsupportedRecords) {
        const std::string storageID = record.storageID;
        QToolButton* row = watchRow(text(record.name), QStringLiteral("Needs a newer Tovrin"), "exclamationmark.triangle.fill",
                                    TovrinColorRole::secondaryText, false);
        row->setCheckable(false);
        setAutomationIdentifier(row, unsupportedRowIdentifier(storageID));
        connect(row, &QToolButton::clicked, this, [this, storageID] {
            if (m_actions.onInspectUnsupported) m_actions.onInspectUnsupported(storageID);
        });
        attachContextMenu(row, [this, storageID] { return unsupportedRowMenu(storageID, this); });
        m_rows->addRow(row, /*draggable=*/false);
    }
}

QMenu* MomentWatchSidebarSection::rowMenu(const Uuid& id, QWidget* parent) {
    auto* menu = new QMenu(parent);
    const auto add = [&](const QString& title, const std::function<void(const Uuid&)>& action) {
        menu->addAction(title, this, [action, id] { if (action) action(id); });
    };
    add(QStringLiteral("Open"), m_actions.onOpen);
    add(QStringLiteral("Refresh"), m_actions.onRefresh);
    menu->addSeparator();
    add(QStringLiteral("Edit\u2026"), m_actions.onEdit);
    add(QStringLiteral("Duplicate\u2026"), m_actions.onDuplicate);
    add(QStringLiteral("Rename\u2026"), m_actions.onRename);
    menu->addSeparator();
    add(QStringLiteral("Delete\u2026"), m_actions.onDelete);
    menu->addSeparator();
    for (QAction* action : headerMenu(menu)->actions()) menu->addAction(action);
    return menu;
}

QMenu* MomentWatchSidebarSection::unsupportedRowMenu(const std::string& storageID, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Inspect\u2026"), this, [this, storageID] {
        if (m_actions.onInspectUnsupported) m_actions.onInspectUnsupported(storageID);
    });
    menu->addAction(QStringLiteral("Delete\u2026"), this, [this, storageID] {
        if (m_actions.onDeleteUnsupported) m_actions.onDeleteUnsupported(storageID);
    });
    return menu;
}

QMenu* MomentWatchSidebarSection::headerMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->addAction(QStringLiteral("New Moment Watch\u2026"), this, [this] { if (m_actions.onNew) m_actions.onNew(); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Export Moment Watches\u2026"), this,
                    [this] { if (m_actions.onExportBackup) m_actions.onExportBackup(); });
    menu->addAction(QStringLiteral("Restore Moment Watches\u2026"), this,
                    [this] { if (m_actions.onRestoreBackup) m_actions.onRestoreBackup(); });
    return menu;
}

}  // namespace tovrin
