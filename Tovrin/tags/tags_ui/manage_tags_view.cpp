/*
 * Shows the tags in a table with a filter, footer buttons and alerts for renaming, deleting and
 * restoring, driven by a view model that the dialog owns. User actions call the model; its changed
 * signal, or that of its tags, leads back to refresh(), which brings the widgets in line again.
 * Selection travels both ways, so m_selecting and m_rowsChanging stop changes made by the view
 * itself from being written to the model. Menus are rebuilt when their content differs from what
 * was last shown, and an alert is opened or taken down when the model's state and the shown alert
 * disagree.
 */
#include "Tovrin/tags/tags_ui/manage_tags_view.h"

#include "Tovrin/design/design_widgets.h"
#include "Tovrin/uikit/automation.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace tovrin {
namespace {

QString tagsText(const char* utf8) { return QString::fromUtf8(utf8); }

// In pixels. paint() counts it twice: in the room kept free for "Unused" and in the place where
// that word starts.
constexpr int kNameSpacing = 6;

// The name cell (the name in its colour role, then "Unused" for a tag without
// files) and the count cells in fixed-pitch digits.
class TagCellDelegate final : public QStyledItemDelegate {
public:
    // The table is the delegate's parent and so outlives it, which keeps m_table valid.
    explicit TagCellDelegate(QTableView* table) : QStyledItemDelegate(table), m_table(table) {}

    // The base call fills the option from the index first, so the fonts and colour set afterwards
    // win. The name's colour is left to paint(), which also knows whether the row is selected.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const TovrinDesignContext context = tovrinDesign(m_table);
        if (index.column() == ManageTagsViewModel::tagColumn) {
            option->font = TovrinFontModifier{context, TovrinTypographyRole::body, std::nullopt}.font();
        } else {
            // Qt 6.4 has no font features: the fixed-pitch font stands in for monospaced digits.
            option->font = TovrinFontModifier{context, TovrinTypographyRole::monospacedContent, std::nullopt}.font();
            option->palette.setColor(QPalette::Text,
                                     TovrinForegroundModifier{context, TovrinColorRole::primaryText}.color());
        }
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The base paint calls initStyleOption() itself, so count cells still get their font and
        // colour from the override above.
        if (index.column() != ManageTagsViewModel::tagColumn) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        // The option passed in carries no text or data of the index yet; this fills a copy.
        initStyleOption(&opt, index);
        const QString name = opt.text;
        // With the text taken out, the style draws the background and selection but no name. The
        // name is then drawn by hand, because it shares the cell with a second text in another
        // font and colour.
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

        const TovrinDesignContext context = tovrinDesign(m_table);
        // On a selected row both texts take the palette's highlighted text colour, to stand out
        // from the highlight instead of keeping their role colours.
        const bool selected = opt.state & QStyle::State_Selected;
        const auto role = static_cast<TovrinColorRole>(index.data(ManageTagsViewModel::NameColorRole).toInt());
        const QColor nameColor = selected ? opt.palette.color(QPalette::HighlightedText)
                                          : TovrinForegroundModifier{context, role}.color();
        const QColor secondary = selected ? opt.palette.color(QPalette::HighlightedText)
                                          : TovrinForegroundModifier{context, TovrinColorRole::secondaryText}.color();
        QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
        // The painter goes on to other cells, so the font and pen changed below must be restored.
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(nameColor);
        const QFontMetrics metrics(opt.font);
        const bool unused = index.data(ManageTagsViewModel::UnusedRole).toBool();
        const QFont metaFont = TovrinFontModifier{context, TovrinTypographyRole::metadata, std::nullopt}.font();
        const int unusedWidth = unused ? QFontMetrics(metaFont).horizontalAdvance(tagsText(manageTagsText::unused)) : 0;
        // Room for "Unused" is set aside before the name is shortened, so a long name cannot push
        // it out. In an area 200 wide with the word 40 wide, the name gets 200 - 46 = 154. A very
        // narrow column gives 0, not a negative width.
        const int nameRoom = std::max(0, area.width() - (unused ? unusedWidth + kNameSpacing : 0));
        const QString shown = metrics.elidedText(name, Qt::ElideRight, nameRoom);
        painter->drawText(QRect(area.left(), area.top(), nameRoom, area.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        if (unused) {
            painter->setFont(metaFont);
            painter->setPen(secondary);
            // Measured from the shortened name, not the full one, so the word follows directly: a
            // shown name 80 wide puts it 86 from the left edge.
            const int left = area.left() + metrics.horizontalAdvance(shown) + kNameSpacing;
            painter->drawText(QRect(left, area.top(), unusedWidth + 2, area.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              tagsText(manageTagsText::unused));
        }
        painter->restore();
    }

private:
    QTableView* m_table;
};

// Push buttons in a dialog are auto-default unless told otherwise, and a focused one would take
// Enter from Done, the default button.
QPushButton* menuButton(const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setAutoDefault(false);
    return button;
}

// Rows carry their ids as text. Text that does not parse gives a default Uuid instead of an error.
Uuid idAt(const ManageTagsViewModel& model, int row) {
    return Uuid::parse(model.rows().idAt(row).toStdString()).value_or(Uuid());
}

}  // namespace

// The order of the steps matters: the row signals are connected before the table gets its model,
// the column and selection setup comes after that, and the first refresh() runs last because it
// touches nearly all the widgets made here.
ManageTagsView::ManageTagsView(TagsModel& tagsArea, UserTagController& tagController, QWidget* parent)
    : QDialog(parent), m_model(new ManageTagsViewModel(tagsArea, tagController, this)) {
    setWindowTitle(tagsText(manageTagsText::title));
    setFixedSize(kWidth, kHeight);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Holds the whole content, so refresh() can disable it in one call. The alerts are children of
    // the dialog, not of this widget, and stay usable meanwhile.
    m_stack = new QWidget(this);
    outer->addWidget(m_stack);
    auto* stack = new QVBoxLayout(m_stack);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(12);

    // Header.
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(tagsText(manageTagsText::title), m_stack);
    tovrinFont(title, TovrinTypographyRole::sectionHeading);
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_filter = new QLineEdit(m_stack);
    m_filter->setPlaceholderText(tagsText(manageTagsText::filterPlaceholder));
    m_filter->setFixedWidth(180);
    m_filter->setAccessibleName(tagsText(manageTagsText::filterPlaceholder));
    setAutomationIdentifier(m_filter, InteractionID::TagManager::filter);
    header->addWidget(m_filter, 0, Qt::AlignVCenter);
    stack->addLayout(header);
    // textEdited reports typing but not setText(), so refresh() can write the filter back without
    // calling the model again.
    connect(m_filter, &QLineEdit::textEdited, m_model, [this](const QString& typed) { m_model->setFilter(typed); });

    // Table.
    m_table = new QTableView(m_stack);
    setAutomationIdentifier(m_table, InteractionID::TagManager::list);
    // While rows come and go the view moves its own selection (single
    // selection keeps one row selected); the model's selection is put back
    // once they have. Connected before the view's own handlers, so first.
    auto* rows = &m_model->rows();
    // From here until the matching finished signal, tableSelectionChanged() ignores what the table
    // does to its selection.
    const auto changing = [this] { m_rowsChanging = true; };
    const auto changed = [this] {
        m_rowsChanging = false;
        selectModelSelection();
    };
    connect(rows, &QAbstractItemModel::rowsAboutToBeInserted, this, changing);
    connect(rows, &QAbstractItemModel::rowsAboutToBeRemoved, this, changing);
    connect(rows, &QAbstractItemModel::rowsAboutToBeMoved, this, changing);
    connect(rows, &QAbstractItemModel::rowsInserted, this, changed);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(rows, &QAbstractItemModel::rowsMoved, this, changed);
    m_table->setModel(&m_model->rows());
    m_table->setItemDelegate(new TagCellDelegate(m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSortingEnabled(false);
    m_table->setMinimumHeight(240);
    // Without this a double click could start an editor; here it shows the tag's files.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->verticalHeader()->hide();
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    QHeaderView* columns = m_table->horizontalHeader();
    columns->setSectionsClickable(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The tag column takes the width that the three fixed columns (56 + 60 + 60 = 176 pixels)
    // leave. Modes for single columns need existing sections, so this follows setModel().
    columns->setSectionResizeMode(ManageTagsViewModel::tagColumn, QHeaderView::Stretch);
    const std::pair<int, int> widths[] = {{ManageTagsViewModel::filesColumn, 56},
                                          {ManageTagsViewModel::momentsColumn, 60},
                                          {ManageTagsViewModel::foldersColumn, 60}};
    for (const auto& [column, width] : widths) {
        columns->setSectionResizeMode(column, QHeaderView::Fixed);
        columns->resizeSection(column, width);
    }
    stack->addWidget(m_table, 1);
    // setModel() gives the table a new selection model, so this connection has to come after it.
    // Setting another model later would require connecting again.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableSelectionChanged(); });
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) m_model->showFiles(idAt(*m_model, index.row()));
    });
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // popup() returns at once, so the menu lives on the heap and deletes itself when closed.
        // The point is in viewport coordinates, as indexAt() expects, and is mapped to the screen
        // from there.
        if (QMenu* menu = makeContextMenu(m_table->indexAt(at), this)) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(m_table->viewport()->mapToGlobal(at));
        }
    });

    m_emptyText = new QLabel(tagsText(manageTagsText::empty), m_stack);
    tovrinFont(m_emptyText, TovrinTypographyRole::metadata);
    tovrinForeground(m_emptyText, TovrinColorRole::secondaryText);
    stack->addWidget(m_emptyText);

    m_unavailable = menuButton(QString(), m_stack);
    setAutomationIdentifier(m_unavailable, InteractionID::TagManager::unavailable);
    // Made once and kept; refreshUnavailable() clears and refills it and sets the button's title.
    m_unavailable->setMenu(new QMenu(m_unavailable));
    stack->addWidget(m_unavailable, 0, Qt::AlignLeft);

    m_error = new QLabel(m_stack);
    m_error->setWordWrap(true);
    m_error->setObjectName(QStringLiteral("tags.manage.message"));
    tovrinFont(m_error, TovrinTypographyRole::metadata);
    tovrinForeground(m_error, TovrinColorRole::secondaryText);
    stack->addWidget(m_error);

    // Footer.
    auto* footer = new QHBoxLayout;
    m_backup = menuButton(tagsText(manageTagsText::backup), m_stack);
    m_backup->setObjectName(QStringLiteral("tags.manage.backup"));
    auto* backupMenu = new QMenu(m_backup);
    backupMenu->addAction(tagsText(manageTagsText::exportBackup), m_model, [this] { m_model->exportBackup(); });
    backupMenu->addAction(tagsText(manageTagsText::restoreBackup), m_model, [this] { m_model->requestRestore(); });
    m_backup->setMenu(backupMenu);
    footer->addWidget(m_backup);
    m_rename = menuButton(tagsText(manageTagsText::rename), m_stack);
    setAutomationIdentifier(m_rename, InteractionID::TagManager::rename);
    footer->addWidget(m_rename);
    m_delete = menuButton(tagsText(manageTagsText::delete_), m_stack);
    setAutomationIdentifier(m_delete, InteractionID::TagManager::delete_);
    footer->addWidget(m_delete);
    m_showFiles = menuButton(tagsText(manageTagsText::showFiles), m_stack);
    setAutomationIdentifier(m_showFiles, InteractionID::TagManager::showFiles);
    footer->addWidget(m_showFiles);
    footer->addStretch(1);
    m_done = new QPushButton(tagsText(manageTagsText::done), m_stack);
    setAutomationIdentifier(m_done, InteractionID::TagManager::done);
    m_done->setDefault(true);
    footer->addWidget(m_done);
    stack->addLayout(footer);

    // The selection is read at the click, not when connecting, so the button acts on the current
    // tag, or does nothing without one.
    connect(m_rename, &QPushButton::clicked, m_model, [this] {
        if (const auto tag = m_model->selectedSummary()) m_model->beginRename(tag->id);
    });
    connect(m_delete, &QPushButton::clicked, m_model, [this] {
        if (const auto tag = m_model->selectedSummary()) m_model->beginDelete(tag->id);
    });
    connect(m_showFiles, &QPushButton::clicked, m_model, [this] {
        const auto tag = m_model->selectedSummary();
        // When the button carries a menu, the chosen item calls the model itself, so a plain click
        // must not show files as well.
        if (tag && !m_showFiles->menu()) m_model->showFiles(tag->id);
    });
    connect(m_done, &QPushButton::clicked, m_model, [this] { m_model->done(); });

    connect(m_model, &ObservableObject::changed, this, [this] { refresh(); });
    // The unavailable sources are read straight from the tags, so their changes need a refresh
    // too.
    connect(&m_model->tags(), &ObservableObject::changed, this, [this] { refresh(); });
    // The signals report later changes; this call sets the initial state.
    refresh();
}

ManageTagsView::~ManageTagsView() = default;

// The model is opened at the first show. m_opened keeps a dialog that is hidden and shown again
// from opening it a second time.
void ManageTagsView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_opened) return;
    m_opened = true;
    m_model->open();
}

// Escape and closing the window both arrive here, so the model is told done() on these ways out as
// well as by the Done button.
void ManageTagsView::reject() {
    m_model->done();
    QDialog::reject();
}

// Runs after any reported change, however small, so its steps must bear repeating: they compare
// before rebuilding and must not send the model its own state back as a user's action.
void ManageTagsView::refresh() {
    m_stack->setEnabled(m_model->isEnabled());
    // Setting equal text would still move the cursor to the end, which would disturb someone
    // typing in the middle of the filter.
    if (m_filter->text() != m_model->filter()) m_filter->setText(m_model->filter());
    m_emptyText->setVisible(m_model->showsEmptyText());
    const auto message = m_model->errorText();
    m_error->setVisible(message.has_value());
    m_error->setText(message.value_or(QString()));
    const bool selected = m_model->selectedSummary().has_value();
    m_rename->setVisible(selected);
    m_delete->setVisible(selected);
    refreshShowFiles();
    refreshUnavailable();
    selectModelSelection();
    refreshAlerts();
}

void ManageTagsView::refreshUnavailable() {
    const auto& unavailable = m_model->tags().unavailableSources();
    m_unavailable->setVisible(!unavailable.empty());
    // An unchanged list leaves the menu alone, so a refresh for another reason does not empty it
    // while it is open. Visibility is set before this return and is thus updated either way.
    if (unavailable == m_shownUnavailable) return;
    m_shownUnavailable = unavailable;
    m_unavailable->setText(ManageTagsViewModel::unavailableTitle(unavailable.size()));
    QMenu* menu = m_unavailable->menu();
    menu->clear();
    // The action remembers a position in the list, not the source itself. That holds because the
    // menu is refilled whenever the list differs from the shown one.
    for (std::size_t i = 0; i < unavailable.size(); ++i)
        menu->addAction(ManageTagsViewModel::locateTitle(unavailable[i]), m_model, [this, i] { m_model->locate(i); });
}

// Turns the button into a plain one, a menu button or a hidden one, as the model's control says.
// The last control is kept, so an equal one changes nothing but visibility.
void ManageTagsView::refreshShowFiles() {
    const auto control = m_model->footerShowFiles();
    m_showFiles->setVisible(control.has_value());
    if (control == m_shownControl) return;
    m_shownControl = control;
    // The menu is detached first, so the button no longer refers to it, and deleted later because
    // this code may be running from one of its own actions.
    if (QMenu* old = m_showFiles->menu()) {
        m_showFiles->setMenu(nullptr);
        old->deleteLater();
    }
    if (!control) return;
    m_showFiles->setText(control->title());
    // A menu button stays enabled whatever the control's flag says; the flag counts for a plain
    // button.
    m_showFiles->setEnabled(control->kind == ShowFilesControl::Kind::menu || control->enabled);
    if (control->kind != ShowFilesControl::Kind::menu) return;
    auto* menu = new QMenu(m_showFiles);
    const Uuid id = *m_model->selection();
    for (const auto& item : control->items)
        menu->addAction(item.title, m_model, [this, id, path = item.path] { m_model->showFiles(id, path); });
    m_showFiles->setMenu(menu);
}

// Returns null for an index without a row or when the model offers no items; otherwise the caller
// shows the menu and sees to its deletion. Actions hold the tag's id, not the index, so they keep
// their target if rows move while the menu is open.
QMenu* ManageTagsView::makeContextMenu(const QModelIndex& index, QWidget* parent) {
    if (!index.isValid()) return nullptr;
    const Uuid id = idAt(*m_model, index.row());
    const auto items = m_model->contextMenu(std::vector<Uuid>{id});
    if (items.empty()) return nullptr;
    auto* menu = new QMenu(parent);
    for (const auto& item : items) {
        using Action = ManageTagsMenuItem::Action;
        // An item without an action stands for a separator, which is why the case for none below
        // has nothing to do.
        if (item.action == Action::none) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.title, m_model, [this, id, kind = item.action] {
            switch (kind) {
            case Action::showFiles: m_model->showFiles(id); break;
            case Action::rename: m_model->beginRename(id); break;
            case Action::delete_: m_model->beginDelete(id); break;
            case Action::none: break;
            }
        });
        action->setEnabled(item.enabled);
        // QAction has no destructive role, so a dynamic property carries the mark.
        if (item.destructive) action->setProperty("destructive", true);
    }
    return menu;
}

// Carries the user's selection from the table to the model, the opposite way to
// selectModelSelection(). Both flags must be clear, or a change made by the view itself would
// replace the model's selection.
void ManageTagsView::tableSelectionChanged() {
    if (m_selecting || m_rowsChanging) return;
    const auto ids = selectedIds(*m_table->selectionModel());
    if (ids.empty()) {
        // A row the filter hid keeps its selection.
        const auto& current = m_model->selection();
        // With "beach" selected and the filter set to "sea", the row for "beach" goes and the
        // table's selection empties. rowOf() is then negative and the model keeps "beach", so it
        // can be selected again when the filter is cleared.
        if (current && m_model->rows().rowOf(QString::fromStdString(current->string())) < 0) return;
        m_model->setSelection(std::nullopt);
        return;
    }
    // Single selection leaves at most one id, so the first is enough. An id that does not parse
    // clears the selection.
    m_model->setSelection(Uuid::parse(ids.front().toStdString()));
}

// Shows the model's selection in the table. It runs at each refresh and after rows have been
// inserted, removed or moved.
void ManageTagsView::selectModelSelection() {
    const auto& current = m_model->selection();
    std::vector<QString> wanted;
    if (current && m_model->rows().rowOf(QString::fromStdString(current->string())) >= 0)
        wanted.push_back(QString::fromStdString(current->string()));
    // A tag the filter hides stays selected in the model with no row shown selected.
    if (selectedIds(*m_table->selectionModel()) == wanted) return;
    // The selection model signals the change during the call, so raising the flag around it is
    // enough to keep tableSelectionChanged() from answering.
    m_selecting = true;
    selectIds(*m_table->selectionModel(), wanted);
    m_selecting = false;
}

// Treats the three alerts alike: one is opened when the model is in the matching state and none is
// shown, and taken down when that state has ended. open() returns at once, so the answer comes
// through finished, which passes it to the model. A new alert should follow the same two branches.
void ManageTagsView::refreshAlerts() {
    // Rename.
    if (m_model->renaming() && !m_renameAlert) {
        auto* alert = new QInputDialog(this);
        alert->setObjectName(QStringLiteral("tags.manage.renameAlert"));
        alert->setWindowTitle(tagsText(manageTagsText::renameTitle));
        alert->setLabelText(tagsText(manageTagsText::renameMessage));
        alert->setInputMode(QInputDialog::TextInput);
        alert->setTextValue(m_model->newName());
        alert->setOkButtonText(tagsText(manageTagsText::renameButton));
        alert->setCancelButtonText(tagsText(manageTagsText::cancel));
        // QInputDialog has no placeholder setting, so the text goes to the line edit inside it,
        // which exists once text input has been set up.
        if (auto* field = alert->findChild<QLineEdit*>()) field->setPlaceholderText(tagsText(manageTagsText::renamePlaceholder));
        // Connected after the initial text is set, so filling in the name is not reported back as
        // typing.
        connect(alert, &QInputDialog::textValueChanged, m_model, [this](const QString& name) { m_model->setNewName(name); });
        connect(alert, &QDialog::finished, m_model, [this, alert](int result) {
            if (result == QDialog::Accepted) {
                // The final text is passed again, so the commit does not depend on the last
                // textValueChanged having arrived.
                m_model->setNewName(alert->textValue());
                m_model->commitRename();
            } else {
                m_model->cancelRename();
            }
            // The model's change may already have led refreshAlerts() to schedule the deletion;
            // asking twice is harmless, as Qt deletes the object once.
            alert->deleteLater();
        });
        // Stored before open(), so a refresh that arrives while the alert is opening finds it and
        // does not make a second.
        m_renameAlert = alert;
        alert->open();
    } else if (!m_model->renaming() && m_renameAlert) {
        // The member is cleared first, so the view counts the alert as gone. hide() does not emit
        // finished, so taking it down this way neither commits nor cancels.
        QInputDialog* alert = m_renameAlert;
        m_renameAlert = nullptr;
        alert->hide();
        alert->deleteLater();
    }

    // Delete.
    if (m_model->deleting() && !m_deleteAlert) {
        auto* alert = new QMessageBox(this);
        alert->setObjectName(QStringLiteral("tags.manage.deleteAlert"));
        const QString title = ManageTagsViewModel::deleteTitle(m_model->deleting());
        // Also set as the text below, because macOS does not show the window title of a message
        // box.
        alert->setWindowTitle(title);
        alert->setText(title);
        alert->setInformativeText(tagsText(manageTagsText::deleteMessage));
        // As the sole button with the reject role it also answers Escape, which therefore cancels.
        alert->addButton(tagsText(manageTagsText::cancel), QMessageBox::RejectRole);
        QPushButton* confirm = alert->addButton(tagsText(manageTagsText::deleteButton), QMessageBox::DestructiveRole);
        // The clicked button is compared because the result code of a box with custom buttons has
        // no fixed meaning. Anything but the confirm button cancels.
        connect(alert, &QMessageBox::finished, m_model, [this, alert, confirm] {
            if (alert->clickedButton() == confirm) m_model->commitDelete();
            else m_model->cancelDelete();
            alert->deleteLater();
        });
        m_deleteAlert = alert;
        alert->open();
    } else if (!m_model->deleting() && m_deleteAlert) {
        QMessageBox* alert = m_deleteAlert;
        m_deleteAlert = nullptr;
        alert->hide();
        alert->deleteLater();
    }

    // Restore.
    if (m_model->isRestoring() && !m_restoreAlert) {
        auto* alert = new QMessageBox(this);
        alert->setObjectName(QStringLiteral("tags.manage.restoreAlert"));
        alert->setWindowTitle(tagsText(manageTagsText::restoreTitle));
        alert->setText(tagsText(manageTagsText::restoreTitle));
        alert->setInformativeText(tagsText(manageTagsText::restoreMessage));
        alert->addButton(tagsText(manageTagsText::cancel), QMessageBox::RejectRole);
        QPushButton* first = alert->addButton(tagsText(manageTagsText::backUpFirst), QMessageBox::ActionRole);
        QPushButton* choose = alert->addButton(tagsText(manageTagsText::chooseBackup), QMessageBox::AcceptRole);
        // Two buttons continue, by a backup first or by choosing the file; Cancel and Escape both
        // reach the last branch.
        connect(alert, &QMessageBox::finished, m_model, [this, alert, first, choose] {
            QAbstractButton* clicked = alert->clickedButton();
            if (clicked == first) m_model->backUpFirst();
            else if (clicked == choose) m_model->chooseBackup();
            else m_model->cancelRestore();
            alert->deleteLater();
        });
        m_restoreAlert = alert;
        alert->open();
    } else if (!m_model->isRestoring() && m_restoreAlert) {
        QMessageBox* alert = m_restoreAlert;
        m_restoreAlert = nullptr;
        alert->hide();
        alert->deleteLater();
    }
}

}  // namespace tovrin
