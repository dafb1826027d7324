/*
 * Builds the widgets that edit a merge review: the output pickers, the tail notice, the list of
 * entries in sections and the arrangement controls. A refresh copies state from the review model
 * into the widgets, and user actions go back as calls on that model, such as choose(),
 * setSelection() or moveRows(); the widgets show the outcome at their next refresh rather than
 * changing themselves. Inside the list, positions are view rows that count section headings too,
 * so refresh() rebuilds m_sections and m_rowIDs alongside the rows to translate a view row into a
 * section offset or an entry id.
 */
#include "Tovrin/mergereview/mergereview_ui/merge_review_editing_views.h"

#include "Tovrin/design/design.h"
#include "Tovrin/observation/keyed_item_model.h"
#include "Tovrin/thumbnails/thumbnails_ui/media_moment_thumbnail_view.h"
#include "Tovrin/uikit/automation.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tovrin {

namespace {

using Review = MergeReviewModel;

QString qs(const std::string& text) { return QString::fromStdString(text); }

QLabel* secondaryTextLabel(QWidget* parent = nullptr) {
    auto* made = new QLabel(parent);
    made->setTextFormat(Qt::PlainText);
    tovrinFont(made, TovrinTypographyRole::metadata);
    tovrinForeground(made, TovrinColorRole::secondaryText);
    return made;
}

// Sets the text, identifier and visibility of a label in one go.
void showOptional(QLabel* label, const std::optional<std::string>& text) {
    // Without a value the label is hidden and keeps its former text, so read its visibility before
    // its text. The identifier is left to the caller, as MergeEntryRowView::show() does for the
    // duration.
    label->setVisible(text.has_value());
    if (text) label->setText(qs(*text));
}

// A 64 × 36 place clipped to a rounded rectangle of radius 8; without a
// tile in it, the kind's tile and symbol.
class RoundedPlace final : public QWidget {
public:
    // The same 64 × 36 is used for the thumbnail put inside and for its requested content size in
    // MergeEntryRowView::show(); the three change together.
    RoundedPlace() { setFixedSize(64, 36); }
    void setKind(MediaKind kind) {
        if (kind == m_kind) return;
        m_kind = kind;
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        // A mask clips child widgets as well, which painting a rounded shape alone would not do,
        // so a thumbnail laid over this place gets the same corners. It depends on the size and is
        // therefore made anew on each resize.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The null pixmap leaves the tile with nothing but the kind to draw from.
        paintMomentTile(painter, QRectF(rect()), m_kind, static_cast<const QPixmap*>(nullptr), MomentTileContentMode::fill,
                        true, true, tovrinDesign(this), devicePixelRatioF());
    }

private:
    MediaKind m_kind = MediaKind::other;
};

}  // namespace

// ---- Output settings

MergeOutputSettingsView::MergeOutputSettingsView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    const std::pair<Review::PickerKind, const char*> kinds[] = {{Review::PickerKind::behavior, "Behavior"},
                                                                 {Review::PickerKind::outputMedia, "Output"},
                                                                 {Review::PickerKind::canvas, "Canvas"}};
    for (const auto& [kind, title] : kinds) {
        auto* holder = new QWidget;
        auto* pair = new QHBoxLayout(holder);
        pair->setContentsMargins(0, 0, 0, 0);
        pair->setSpacing(6);
        auto* caption = new QLabel(QString::fromUtf8(title));
        tovrinFont(caption, TovrinTypographyRole::metadata);
        auto* box = new QComboBox;
        // The buddy ties the caption to its box for accessibility and mnemonics.
        caption->setBuddy(box);
        tovrinFont(box, TovrinTypographyRole::metadata);
        pair->addWidget(caption);
        pair->addWidget(box);
        row->addWidget(holder, 0, Qt::AlignVCenter);
        // Hidden until refresh() finds a picker of this kind in the review. Caption and box share
        // the holder, so hiding it takes both away and leaves no stray caption.
        holder->hide();
        m_holders[kind] = holder;
        m_pickers[kind] = box;
        // Activation only: choosing the value shown sends nothing.
        connect(box, qOverload<int>(&QComboBox::activated), this, [this, kind = kind](int index) {
            // Does nothing until a first refresh() has set the model. The index is the option's
            // position in the box, which is also its position in the picker's options.
            if (m_review) m_review->choose(kind, index);
        });
    }
    row->addStretch(1);
    column->addLayout(row);
    m_note = secondaryTextLabel();
    m_note->setWordWrap(true);
    m_note->setText(QString::fromUtf8(Review::kVideoAudioNote));
    setAutomationIdentifier(m_note, "merge.review.videoAudioOnly");
    m_note->hide();
    column->addWidget(m_note);
}

QComboBox* MergeOutputSettingsView::picker(Review::PickerKind kind) const {
    const auto found = m_pickers.find(kind);
    // Tests isHidden() rather than isVisible(), so a picker the review offers is found even while
    // the window itself is not on screen. A picker the review leaves out gives null, though its
    // box still exists.
    return found != m_pickers.end() && !m_holders.at(kind)->isHidden() ? found->second : nullptr;
}

void MergeOutputSettingsView::refresh(Review& review) {
    m_review = &review;
    // Holds pointers into the local list of pickers below, so that list must stay alive and
    // unchanged until the loop is done.
    std::map<Review::PickerKind, const Review::Picker*> present;
    const auto pickers = review.pickers();
    for (const auto& picker : pickers) present[picker.kind] = &picker;
    for (auto& [kind, box] : m_pickers) {
        const auto found = present.find(kind);
        // Every kind is visited, not just those present, so a picker that has gone from the review
        // since the last refresh is hidden.
        m_holders[kind]->setHidden(found == present.end());
        if (found == present.end()) continue;
        const Review::Picker& picker = *found->second;
        // Filling the box and setting its index are the program's doing and must not be announced
        // as changes to anyone listening to the box.
        const QSignalBlocker quiet(box);
        setAutomationIdentifier(box, qs(picker.identifier));
        if (box->count() != static_cast<int>(picker.options.size()))
            for (const auto& option : picker.options) box->addItem(qs(option.title));
        // A QComboBox has a QStandardItemModel unless given another; with any other model the cast
        // gives null and the options simply stay enabled.
        auto* items = qobject_cast<QStandardItemModel*>(box->model());
        for (int i = 0; i < static_cast<int>(picker.options.size()); ++i)
            if (QStandardItem* item = items ? items->item(i) : nullptr) {
                Qt::ItemFlags flags = item->flags();
                // Set on each refresh because an option may become available or not while the
                // number of options stays the same. Without the enabled and selectable flags an
                // option is still listed but cannot be chosen.
                flags.setFlag(Qt::ItemIsEnabled, picker.options[i].enabled);
                flags.setFlag(Qt::ItemIsSelectable, picker.options[i].enabled);
                item->setFlags(flags);
            }
        // Comes after the filling, since adding the first item to an empty box makes that item
        // current.
        box->setCurrentIndex(picker.current);
    }
    m_note->setVisible(review.showsVideoAudioNote());
    // In a review with images the note comes and goes with the behaviour:
    // its place stays, so the controls below it never move.
    QSizePolicy notePolicy = m_note->sizePolicy();
    notePolicy.setRetainSizeWhenHidden(review.showsImages());
    m_note->setSizePolicy(notePolicy);
}

// ---- Tails

MergeTailsView::MergeTailsView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_black = new QLabel;
    m_silent = new QLabel;
    for (QLabel* tail : {m_black, m_silent}) {
        tail->setTextFormat(Qt::PlainText);
        tovrinFont(tail, TovrinTypographyRole::metadata);
        tovrinForeground(tail, TovrinColorRole::warning);
        tail->hide();
        column->addWidget(tail);
    }
    setAutomationIdentifier(m_black, "merge.review.blackTail");
    setAutomationIdentifier(m_silent, "merge.review.silentTail");
    // One line whether a tail shows or not (only one ever does), so the
    // controls below stay where they are as the timing changes.
    m_black->setText(QStringLiteral("X"));
    setFixedHeight(m_black->sizeHint().height());
    m_black->clear();
}

void MergeTailsView::refresh(const Review& review) {
    // A review without images shows no tail at all, whatever notice the model may hold.
    const auto notice = review.showsImages() ? review.tailNotice() : std::nullopt;
    // The identifier decides the label: "merge.review.blackTail" goes to m_black and any other
    // notice to m_silent. With no notice both receive nothing and hide.
    const bool black = notice && notice->identifier == "merge.review.blackTail";
    showOptional(m_black, black ? std::optional(notice->text) : std::nullopt);
    showOptional(m_silent, notice && !black ? std::optional(notice->text) : std::nullopt);
}

// ---- Rows

MergeEntryRowView::MergeEntryRowView(MergePreviewThumbnails thumbnails, QWidget* parent)
    : QWidget(parent), m_thumbnails(thumbnails) {
    // The list's model reports the same kHeight as the size hint of an entry, so the widget fills
    // its place exactly.
    setFixedHeight(kHeight);
}

// Runs once per view, from the first show(). The layout depends on the kind, an image having no
// range line and its duration elsewhere, so a built view cannot change kind; the list makes a new
// view for that.
void MergeEntryRowView::build(Review::ListRow::Kind kind) {
    const bool image = kind == Review::ListRow::Kind::image;
    auto* stack = new QHBoxLayout(this);
    stack->setContentsMargins(4, 2, 4, 2);
    stack->setSpacing(10);
    m_number = secondaryTextLabel();
    m_number->setFixedWidth(20);
    m_number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    stack->addWidget(m_number);
    m_tilePlace = new RoundedPlace;
    auto* tileLayout = new QVBoxLayout(m_tilePlace);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_tilePlace);
    auto* details = new QVBoxLayout;
    details->setSpacing(2);
    m_title = new ElidingLabel(QString());
    // Elided in the middle, so both the beginning of a long title and its end, where a file
    // extension would stand, stay readable.
    m_title->setElideMode(Qt::ElideMiddle);
    details->addWidget(m_title);
    m_kindLine = secondaryTextLabel();
    details->addWidget(m_kindLine);
    if (!image) {
        m_rangeLine = secondaryTextLabel();
        details->addWidget(m_rangeLine);
    }
    m_treatment = secondaryTextLabel();
    details->addWidget(m_treatment);
    stack->addLayout(details);
    m_duration = new QLabel;
    m_duration->setTextFormat(Qt::PlainText);
    tovrinFont(m_duration, TovrinTypographyRole::numericReadout, QFont::Bold);
    m_remove = new QPushButton;
    m_remove->setFlat(true);
    m_remove->setAutoDefault(false);
    // Clicking the button must not take the keyboard from the list, where the arrow and Delete
    // keys are handled.
    m_remove->setFocusPolicy(Qt::NoFocus);
    m_remove->setIcon(symbolIcon("minus.circle", palette().color(QPalette::WindowText)));
    connect(m_remove, &QPushButton::clicked, this, [this] {
        // Reads the id at the click instead of capturing it, so the button removes the entry the
        // view shows now, even after show() has given it another row.
        if (m_review) m_review->removeEntry(m_row.id);
    });
    // The image's duration follows its details; a timed row's stands at the trailing edge.
    if (image) {
        stack->addWidget(m_duration);
        stack->addStretch(1);
    } else {
        stack->addStretch(1);
        stack->addWidget(m_duration);
    }
    stack->addWidget(m_remove);
    m_built = true;
}

void MergeEntryRowView::show(Review& review, const Review::RowPresentation& row) {
    // Set before the early return below, so that the remove button reaches the current model even
    // if the row's content is unchanged.
    m_review = &review;
    if (!m_built) build(row.kind);
    // An equal presentation means there is nothing to update, which keeps a refresh cheap for the
    // rows that did not change. Anything this view is to display must therefore be part of
    // RowPresentation and of its comparison, or a change in it would go unnoticed here.
    if (m_built && row == m_row) return;
    m_row = row;
    setAutomationIdentifier(this, qs(row.identifier));
    m_number->setText(QString::number(row.number));
    m_title->setText(qs(row.title));
    m_kindLine->setText(qs(row.kindLine));
    // Image rows have no range line to fill. On a timed row a missing range clears the text while
    // the line stays in place.
    if (m_rangeLine) m_rangeLine->setText(qs(row.rangeLine.value_or("")));
    m_treatment->setText(qs(row.treatment));
    setAutomationIdentifier(m_treatment, qs(row.treatmentIdentifier));
    showOptional(m_duration, row.duration);
    m_duration->setAccessibleName(qs(row.durationLabel));
    setAutomationIdentifier(m_duration, qs(row.durationIdentifier));
    m_remove->setToolTip(qs(row.removeHelp));
    m_remove->setAccessibleName(qs(row.removeLabel));
    setAutomationIdentifier(m_remove, qs(row.removeIdentifier));
    m_remove->setEnabled(row.removeEnabled);
    static_cast<RoundedPlace*>(m_tilePlace)->setKind(row.mediaKind);
    // Without a frame service no thumbnail is made, and the rounded place goes on painting the
    // tile for the kind set just above.
    if (m_thumbnails.frames) {
        MediaMomentThumbnailView::Content content{row.url, row.mediaKind, row.seconds, QSizeF(64, 36),
                                                  row.thumbnailIdentity, MomentTileContentMode::fill, true};
        if (!m_tile) {
            m_tile = new MediaMomentThumbnailView(*m_thumbnails.frames, m_thumbnails.files, content);
            m_tile->setFixedSize(64, 36);
            // Presses on the picture pass through to what lies beneath, so a row can be selected
            // or dragged by its thumbnail too.
            m_tile->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_tilePlace->layout()->addWidget(m_tile);
        } else if (m_tile->content().identity != content.identity) {
            // Replaced only when the identity differs, so an edit to a title or a duration does
            // not disturb the picture already there. Whatever should change the picture has to
            // change thumbnailIdentity.
            m_tile->setContent(content);
        }
    }
}

// ---- The list

class MergeEntriesList::Rows {
public:
    struct Row {
        // The key by which the model tells rows apart: an entry's UUID as text, or "section." and
        // the heading's text for a heading. The prefix keeps the two sorts from colliding.
        QString id;
        QString heading;  // a section heading's text; empty for a row
        friend bool operator==(const Row&, const Row&) = default;
    };

    // The first function gives a row its key, the second its data. An entry answers only with its
    // height, because its MergeEntryRowView draws everything; a heading has no widget and supplies
    // text and font for the list to draw.
    Rows()
        : model([](const Row& row) { return row.id; },
                [](const Row& row, int, int role) -> QVariant {
                    if (row.heading.isEmpty()) {
                        if (role == Qt::SizeHintRole) return QSize(0, MergeEntryRowView::kHeight);
                        return {};
                    }
                    if (role == Qt::DisplayRole) return row.heading;
                    if (role == Qt::FontRole) return tovrin::font(TovrinTypographyRole::metadata, QFont::DemiBold);
                    return {};
                }) {}

    KeyedListModel<Row> model;
    // Declared after the model so that it is destroyed first, while the model it depends on still
    // exists.
    std::unique_ptr<SelectionBridge> selection;
};

MergeEntriesList::MergeEntriesList(QWidget* parent) : QListView(parent), m_rows(std::make_unique<Rows>()) {
    // Must come before the selection bridge is made below: setting a model gives the view a new
    // selection model, and the bridge is to follow that one.
    setModel(&m_rows->model);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Headings and entries differ in height, so the view has to ask for each row's size.
    setUniformItemSizes(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    m_rows->selection = std::make_unique<SelectionBridge>(selectionModel(), [this](std::vector<QString> ids) {
        // Rows going while the list follows the editor deselect them: the
        // editor's selection stands, the list shows it at the end.
        if (!m_review || m_refreshing) return;
        std::set<Uuid> chosen;
        for (const QString& id : ids)
            if (const auto parsed = Uuid::parse(id.toStdString())) chosen.insert(*parsed);
        m_review->setSelection(std::move(chosen));
    });
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = indexAt(at);
        // A heading has an empty entry in m_rowIDs and gets no menu, nor does the space beside the
        // rows.
        if (!index.isValid() || index.row() >= static_cast<int>(m_rowIDs.size()) || !m_rowIDs[index.row()]) return;
        QMenu* menu = entryMenu(*m_rowIDs[index.row()], this);
        // popup() returns at once, so the menu has to delete itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // For a scroll area the requested position is in viewport coordinates, hence the mapping
        // through the viewport and not through the list.
        menu->popup(viewport()->mapToGlobal(at));
    });
}

// Defined here, where Rows is a complete type, as the unique_ptr to it needs for deletion.
MergeEntriesList::~MergeEntriesList() = default;

// Rebuilds the rows, then the row widgets, then the selection. The order matters: widgets need the
// indexes of the updated model, and the selection can only be set on rows that are there. Does
// nothing without a model, or when called again from within itself.
void MergeEntriesList::refresh() {
    if (!m_review || m_refreshing) return;
    // Holds for the whole refresh and is restored on every way out. It keeps the selection
    // callback quiet both while rows go and while the editor's selection is put back at the end,
    // so the list never echoes its own update to the model.
    const QScopedValueRollback<bool> refreshing(m_refreshing, true);
    Review& review = *m_review;
    const auto sections = review.listSections();
    std::vector<Rows::Row> rows;
    std::vector<Review::RowPresentation> shown;
    m_sections.clear();
    m_rowIDs.clear();
    for (const auto& section : sections) {
        if (!section.heading.empty()) {
            rows.push_back({"section." + qs(section.heading), qs(section.heading)});
            // m_rowIDs runs parallel to the view rows; the empty entry marks a heading and keeps
            // the numbers in step.
            m_rowIDs.push_back(std::nullopt);
        }
        // A section covers the view rows from first up to but not including end, with its heading
        // outside. With a heading and three entries, then a heading and two, the view rows are 0
        // to 6 and the sections 1 to 4 and 5 to 7.
        Section placed{section.role, static_cast<int>(rows.size()), 0};
        int index = 0;
        for (const auto& row : section.rows) {
            rows.push_back({qs(row.id.string()), QString()});
            m_rowIDs.push_back(row.id);
            // The index counts within the section and starts again at 0 for the next one.
            shown.push_back(review.rowPresentation(row, index++));
        }
        placed.end = static_cast<int>(rows.size());
        m_sections.push_back(placed);
    }
    m_rows->model.apply(std::move(rows));
    std::map<Uuid, QPointer<MergeEntryRowView>> kept;
    for (const auto& row : shown) {
        const QModelIndex at = m_rows->model.indexOf(qs(row.id.string()));
        auto found = m_views.find(row.id);
        // The pointer may be null even for a known id, since the view deletes an index widget
        // together with its row.
        MergeEntryRowView* view = found != m_views.end() ? found->second.data() : nullptr;
        // A row that changed kind (an image moved to the other section keeps its kind) is made afresh.
        if (view && view->presentation().kind != row.kind) view = nullptr;
        // The second test catches a row the model removed and put back: its widget no longer
        // belongs to this index, so a new one is needed. Otherwise the existing widget is kept and
        // only updated. setIndexWidget() hands the widget to the list, which deletes any it
        // replaces.
        if (!view || indexWidget(at) != view) {
            view = new MergeEntryRowView(m_thumbnails);
            setIndexWidget(at, view);
        }
        view->show(review, row);
        kept[row.id] = view;
    }
    // Only rows just shown are carried over, so entries for removed rows do not pile up.
    m_views = std::move(kept);
    std::vector<QString> selected;
    for (const Uuid& id : review.editor().selection) selected.push_back(qs(id.string()));
    m_rows->selection->setSelectedIds(selected);
}

MergeEntryRowView* MergeEntriesList::rowView(const Uuid& id) const {
    const auto found = m_views.find(id);
    return found == m_views.end() ? nullptr : found->second.data();
}

QMenu* MergeEntriesList::entryMenu(const Uuid& rowID, QWidget* parent) {
    auto* menu = new QMenu(parent);
    if (!m_review) return menu;
    const auto items = m_review->entryMenu(rowID);
    // Matched by position, not by title: the model's items other than dividers must come in
    // exactly this order and number four at most. Adding or reordering an item there means
    // changing this table too.
    const Review::RowMenuItem kinds[] = {Review::RowMenuItem::moveUp, Review::RowMenuItem::moveDown,
                                         Review::RowMenuItem::duplicate, Review::RowMenuItem::remove};
    int next = 0;
    for (const auto& item : items) {
        if (item.divider) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(qs(item.title));
        action->setEnabled(item.enabled);
        // Dividers were skipped above, so they do not advance the position in the table.
        const Review::RowMenuItem kind = kinds[next++];
        // The menu stays open after this method returns, and the model may go in the meantime; the
        // guarded pointer then turns a choice into nothing.
        QPointer<Review> review(m_review.data());
        connect(action, &QAction::triggered, menu, [review, rowID, kind] {
            if (review) review->chooseMenuItem(rowID, kind);
        });
    }
    return menu;
}

QByteArray MergeEntriesList::rowsPayload(const std::vector<int>& viewRows) const {
    // The token, a semicolon, then the view rows parted by commas: rows 2 and 3 give the token
    // followed by ";2,3". payloadRows() reads this form back, so the two change together.
    QByteArray payload = m_token + ';';
    for (std::size_t i = 0; i < viewRows.size(); ++i) {
        if (i) payload += ',';
        payload += QByteArray::number(viewRows[i]);
    }
    return payload;
}

void MergeEntriesList::keyPressEvent(QKeyEvent* event) {
    // Removes the whole selection, not the current row, and keeps the key from the base class.
    if (m_review && (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace)) {
        m_review->removeEntries();
        event->accept();
        return;
    }
    const QModelIndex before = currentIndex();
    QListView::keyPressEvent(event);
    // Qt makes the first entry current, unselected, when the list takes the
    // keyboard with its rows already there, and a movement key that stays on
    // the current entry does nothing: the key selects it, as it would have
    // from any other row.
    const bool movement = event->key() == Qt::Key_Home || event->key() == Qt::Key_End || event->key() == Qt::Key_Up ||
                          event->key() == Qt::Key_Down || event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
    const QModelIndex current = currentIndex();
    // Arrow keys can carry the keypad modifier, so it is masked out; with Shift or Control held
    // the usual extending behaviour stays untouched.
    if (movement && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && current.isValid() &&
        current == before && !isHeading(current.row()) && !selectionModel()->isSelected(current))
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
}

void MergeEntriesList::mousePressEvent(QMouseEvent* event) {
    // Cleared first, so a press on a heading, on empty space or with another button cannot start a
    // drag from an earlier position.
    m_pressed.reset();
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && index.row() < static_cast<int>(m_rowIDs.size()) &&
        m_rowIDs[index.row()])
        m_pressed = event->position().toPoint();
    QListView::mousePressEvent(event);
}

void MergeEntriesList::mouseMoveEvent(QMouseEvent* event) {
    // Below the start distance this is still a click or an ordinary move and belongs to the base
    // class. At the default distance of 10, a move by 4 across and 5 down gives 9 and starts
    // nothing.
    if (!m_pressed || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - *m_pressed).manhattanLength() < QApplication::startDragDistance()) {
        QListView::mouseMoveEvent(event);
        return;
    }
    // The selected rows when the pressed one is among them, else the pressed one.
    const int pressedRow = indexAt(*m_pressed).row();
    // Cleared before the drag, so later move events do not start a second one from the same press.
    m_pressed.reset();
    std::vector<int> dragged;
    for (const QModelIndex& index : selectionModel()->selectedRows()) dragged.push_back(index.row());
    if (std::find(dragged.begin(), dragged.end(), pressedRow) == dragged.end()) dragged = {pressedRow};
    // selectedRows() promises no order, and the payload is to list the rows from top to bottom.
    std::sort(dragged.begin(), dragged.end());
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kRowsMimeType), rowsPayload(dragged));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    if (MergeEntryRowView* view = qobject_cast<MergeEntryRowView*>(indexWidget(model()->index(pressedRow, 0))))
        drag->setPixmap(view->grab());
    // Runs its own event loop until the drop, so dropEvent() has already been handled when it
    // returns, and the model may have moved the rows by then. Nothing of the view may be assumed
    // unchanged after this line.
    drag->exec(Qt::MoveAction);
}

namespace {

// The rows of a payload made by the list with this token; none from another list.
std::optional<std::vector<int>> payloadRows(const QMimeData* data, const QByteArray& token) {
    const QString type = QString::fromLatin1(MergeEntriesList::kRowsMimeType);
    if (!data || !data->hasFormat(type)) return std::nullopt;
    const QByteArray payload = data->data(type);
    const qsizetype split = payload.indexOf(';');
    // The text before the first semicolon must equal the token, so a token must not contain a
    // semicolon itself. This is what stops view rows of one list from being applied to another.
    if (split < 0 || payload.left(split) != token) return std::nullopt;
    std::vector<int> rows;
    // An empty row list is refused too: splitting an empty text gives one empty part, which is no
    // number. One bad part rejects the whole payload instead of dropping a single row.
    for (const QByteArray& part : payload.mid(split + 1).split(',')) {
        bool ok = false;
        const int row = part.toInt(&ok);
        if (!ok) return std::nullopt;
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

void MergeEntriesList::dragEnterEvent(QDragEnterEvent* event) {
    // Tells only whether the rows come from this list; whether the place suits them is settled in
    // dropEvent().
    if (payloadRows(event->mimeData(), m_token)) event->acceptProposedAction();
    else event->ignore();
}

void MergeEntriesList::dragMoveEvent(QDragMoveEvent* event) {
    if (payloadRows(event->mimeData(), m_token)) event->acceptProposedAction();
    else event->ignore();
}

std::optional<int> MergeEntriesList::sectionOfInsertion(int point) const {
    for (std::size_t i = 0; i < m_sections.size(); ++i)
        if (point >= m_sections[i].first && point <= m_sections[i].end) return static_cast<int>(i);
    return std::nullopt;
}

std::optional<int> MergeEntriesList::sectionOfRow(int row) const {
    for (std::size_t i = 0; i < m_sections.size(); ++i)
        if (row >= m_sections[i].first && row < m_sections[i].end) return static_cast<int>(i);
    return std::nullopt;
}

int MergeEntriesList::insertionPoint(const QPoint& position) const {
    const QModelIndex index = indexAt(position);
    // Off the rows counts as below the last one, so dropping into the empty space moves entries to
    // the end of the last section.
    if (!index.isValid()) return model()->rowCount();
    const QRect rect = visualRect(index);
    // The upper half of a row means before it, the lower half after it: over row 2 the result is 2
    // or 3. On a heading, the upper half is thus the end of the section above and the lower half
    // the start of its own.
    return position.y() < rect.center().y() ? index.row() : index.row() + 1;
}

void MergeEntriesList::dropEvent(QDropEvent* event) {
    const auto dragged = payloadRows(event->mimeData(), m_token);
    if (!m_review || !dragged) {
        event->ignore();
        return;
    }
    const std::vector<int>& viewRows = *dragged;
    const int point = insertionPoint(event->position().toPoint());
    const std::optional<int> target = sectionOfInsertion(point);
    bool sameSection = target.has_value() && !viewRows.empty();
    // Each dragged row must lie in the section of the insertion point, so entries cannot change
    // section by dragging. A row number that fits no section fails here as well.
    for (const int row : viewRows) sameSection = sameSection && sectionOfRow(row) == target;
    // Rows never move here: the model moves them, and the list follows.
    event->setDropAction(Qt::IgnoreAction);
    if (!sameSection) {
        event->ignore();
        return;
    }
    const Section& section = m_sections[*target];
    std::set<int> offsets;
    // The model counts from the start of a section, so both the rows and the target are shifted by
    // first. In a section from 5 to 7, dragging row 5 to point 7 sends offset 0 and destination 2,
    // the destination being counted before the row is taken out.
    for (const int row : viewRows) offsets.insert(row - section.first);
    const bool moved = m_review->moveRows(section.role, offsets, point - section.first);
    if (moved) event->accept();
    else event->ignore();
}

// Keeps the keyboard off the headings. Home in a list that begins with a heading lands on row 0;
// nothing lies above, so the second loop turns round and gives row 1. If there are only headings,
// the current index stays.
QModelIndex MergeEntriesList::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    QModelIndex next = QListView::moveCursor(action, modifiers);
    if (!next.isValid() || !isHeading(next.row())) return next;
    // Past the heading in the direction of travel; back when nothing lies beyond.
    const bool up = action == MoveUp || action == MovePrevious || action == MovePageUp || action == MoveHome;
    for (int row = next.row() + (up ? -1 : 1); row >= 0 && row < model()->rowCount(); row += up ? -1 : 1)
        if (!isHeading(row)) return model()->index(row, 0);
    for (int row = next.row() + (up ? 1 : -1); row >= 0 && row < model()->rowCount(); row += up ? 1 : -1)
        if (!isHeading(row)) return model()->index(row, 0);
    return currentIndex();
}

QItemSelectionModel::SelectionFlags MergeEntriesList::selectionCommand(const QModelIndex& index,
                                                                       const QEvent* event) const {
    // A click on a heading leaves the selection as it is, where the default would clear it or
    // select the heading.
    if (index.isValid() && isHeading(index.row())) return QItemSelectionModel::NoUpdate;
    return QListView::selectionCommand(index, event);
}

// ---- Arrangement

MergeArrangementView::MergeArrangementView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Arrangement"));
    tovrinFont(title, TovrinTypographyRole::metadata, QFont::Bold);
    m_count = secondaryTextLabel();
    setAutomationIdentifier(m_count, "merge.review.selectionCount");
    m_selectionProbe = new Probe(QString::fromUtf8(kSelectionProbe), this);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    titleRow->addWidget(m_count);
    column->addLayout(titleRow);

    auto* controls = new QHBoxLayout;
    // Push buttons with menus: each draws its indicator in room of its own
    // beside the text.
    m_sort = new QPushButton;
    m_sort->setAutoDefault(false);
    m_sort->setToolTip(QStringLiteral("Sort sources; Moments stay chronological. Duration counts included time."));
    setAutomationIdentifier(m_sort, "merge.review.sort");
    tovrinFont(m_sort, TovrinTypographyRole::metadata);
    // The button does not take ownership in setMenu(); the menu is deleted with it because it is
    // its child.
    m_menu = new QMenu(m_sort);
    m_menu->setToolTipsVisible(true);
    m_sort->setMenu(m_menu);
    // Rebuilt as it opens: the date keys follow the folder being shown.
    connect(m_menu, &QMenu::aboutToShow, this, [this] { rebuildMenu(); });
    controls->addWidget(m_sort);
    controls->addSpacing(8);
    controls->addStretch(1);

    m_edit = new QPushButton;
    m_duplicate = new QPushButton(QStringLiteral("Duplicate"));
    m_remove = new QPushButton(QStringLiteral("Remove"));
    setAutomationIdentifier(m_duplicate, "merge.review.duplicate");
    setAutomationIdentifier(m_remove, "merge.review.removeSelection");
    // The edit button has no text or identifier here, since refresh() takes both from the model.
    for (QPushButton* button : {m_edit, m_duplicate, m_remove}) {
        button->setAutoDefault(false);
        tovrinFont(button, TovrinTypographyRole::metadata);
        controls->addWidget(button);
    }
    connect(m_edit, &QPushButton::clicked, this, [this] {
        if (m_review) m_review->editSelection();
    });
    connect(m_duplicate, &QPushButton::clicked, this, [this] {
        if (m_review) m_review->duplicateSelection();
    });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        if (m_review) m_review->removeEntries();
    });
    m_preview = new QPushButton(QStringLiteral("Preview"));
    m_preview->setAutoDefault(false);
    setAutomationIdentifier(m_preview, "merge.review.preview");
    tovrinFont(m_preview, TovrinTypographyRole::metadata);
    m_previewMenu = new QMenu(m_preview);
    m_previewMenu->setToolTipsVisible(true);
    m_playEntry = m_previewMenu->addAction(QStringLiteral("Play Entry"));
    m_playEntry->setObjectName(QStringLiteral("merge.review.playEntry"));
    m_previewJoin = m_previewMenu->addAction(QStringLiteral("Preview Join"));
    m_previewJoin->setObjectName(QStringLiteral("merge.review.previewJoin"));
    m_previewJoin->setToolTip(QStringLiteral("Preview two seconds on either side of this join."));
    m_preview->setMenu(m_previewMenu);
    m_menuProbe = new Probe(QString::fromUtf8(kMenuProbe), this);
    // Reads "none" whenever neither menu is open, from the start and again after each one hides;
    // in between it names the open menu.
    m_menuProbe->setText(QStringLiteral("none"));
    for (auto [menu, name] : {std::pair{m_menu, "arrangement"}, std::pair{m_previewMenu, "preview"}}) {
        connect(menu, &QMenu::aboutToShow, m_menuProbe, [this, name = name] { m_menuProbe->setText(QString::fromLatin1(name)); });
        connect(menu, &QMenu::aboutToHide, m_menuProbe, [this] { m_menuProbe->setText(QStringLiteral("none")); });
    }
    connect(m_playEntry, &QAction::triggered, this, [this] {
        if (m_review) m_review->openPreview(false);
    });
    connect(m_previewJoin, &QAction::triggered, this, [this] {
        if (m_review) m_review->openPreview(true);
    });
    controls->addWidget(m_preview);
    column->addLayout(controls);
}

void MergeArrangementView::refresh(Review& review) {
    m_review = &review;
    showOptional(m_count, review.selectionCountText());
    // The probe always has a text: where the count label is hidden for lack of a selection text,
    // it reads "none".
    m_selectionProbe->setText(qs(review.selectionCountText().value_or("none")));
    m_sort->setText(qs(review.arrangementTitle()));
    const auto commands = review.selectionCommands();
    const auto state = [&](Review::SelectionCommand c) -> const Review::CommandState& {
        // Looks a command up by its enum value, so the model's commands must stand in the order of
        // SelectionCommand. The reference points into the local copy above and is good only within
        // this refresh.
        return commands[static_cast<int>(c)];
    };
    const auto& edit = state(Review::SelectionCommand::edit);
    m_edit->setText(qs(edit.title));
    setAutomationIdentifier(m_edit, qs(edit.identifier));
    m_edit->setEnabled(edit.enabled);
    m_duplicate->setEnabled(state(Review::SelectionCommand::duplicate).enabled);
    m_remove->setEnabled(state(Review::SelectionCommand::remove).enabled);
    m_preview->setEnabled(state(Review::SelectionCommand::preview).enabled);
    m_playEntry->setEnabled(state(Review::SelectionCommand::playEntry).enabled);
    m_previewJoin->setEnabled(state(Review::SelectionCommand::previewJoin).enabled);
    // A closed menu is rebuilt when it next opens, so only one that is on screen needs it now.
    if (m_menu->isVisible()) rebuildMenu();
}

void MergeArrangementView::rebuildMenu() {
    m_menu->clear();
    // Without a model the menu stays empty after the clearing.
    if (!m_review) return;
    // Each action holds this guarded copy, since the actions remain until the next rebuild and may
    // outlast the model.
    QPointer<Review> review(m_review.data());
    QAction* reset = m_menu->addAction(QStringLiteral("Reset to Original Order"));
    reset->setObjectName(QStringLiteral("merge.review.resetOrder"));
    reset->setToolTip(QStringLiteral("Restore order while keeping copies, removals and timing edits."));
    connect(reset, &QAction::triggered, m_menu, [review] {
        if (review) review->resetOrder();
    });
    if (m_review->showsEvenlyDistribute()) {
        QAction* distribute = m_menu->addAction(QStringLiteral("Evenly Distribute"));
        distribute->setObjectName(QStringLiteral("merge.review.evenlyDistributeImages"));
        // Two separate conditions: the entry is absent if the review does not call for it, and
        // present but disabled if it cannot be done at the moment.
        distribute->setEnabled(m_review->canEvenlyDistribute());
        connect(distribute, &QAction::triggered, m_menu, [review] {
            if (review) review->evenlyDistributeImages();
        });
    }
    m_menu->addSeparator();
    for (const MediaComposition::SortKey key : m_review->availableSortKeys()) {
        QMenu* submenu = m_menu->addMenu(qs(Review::sortKeyTitle(key)));
        submenu->setObjectName(QStringLiteral("merge.review.sort.") + qs(json::enumRaw(key, kCompositionSortKeyNames)));
        const auto [first, second] = Review::sortDirectionTitles(key);
        // The first title stands for the key's plain direction and the second for the reversed
        // one, so the order in which sortDirectionTitles() returns them decides what each action
        // does.
        for (const auto& [title, reversed] : {std::pair{first, false}, std::pair{second, true}}) {
            QAction* direction = submenu->addAction(qs(title));
            connect(direction, &QAction::triggered, m_menu, [review, key, reversed = reversed] {
                if (review) review->applySort(key, reversed);
            });
        }
    }
}

}  // namespace tovrin
