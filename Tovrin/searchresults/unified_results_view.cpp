/*
 * Shows unified search results as a row of kind chips, an optional note and one of four pages: tag
 * empty state, table, grid or gallery. All new data enters through present(), which updates chips
 * and note, picks the page, fills the row model shared by table and grid, attaches group headers
 * and finally restores the scroll position. For that last step m_lastIDs and m_memory carry the
 * previous rows, frames and anchor from one call to the next. toggleGroup() must record its anchor
 * before it reports the toggle, since the next present() uses it.
 */
#include "Tovrin/searchresults/unified_results_view.h"

#include "Tovrin/design/design.h"
#include "Tovrin/searchresults/match_row_delegates.h"
#include "Tovrin/searchresults/search_result_panes.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/browser_result_group_header.h"
#include "Tovrin/uikit/disclosure_toggle.h"
#include "Tovrin/uikit/qt_text.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tovrin {

namespace {

// The header of one group over its row: a click anywhere on it toggles.
class UnifiedGroupHeaderWidget final : public QWidget {
public:
    // Both the disclosure button and a click on the rest of the header end in m_toggle, which is a
    // copy because the argument may not outlive the constructor. The widget does not flip its own
    // state; presentHeaders builds a new one when the header's value changes.
    UnifiedGroupHeaderWidget(const UnifiedGroupHeader& header, const std::vector<SearchEmptyButton>& suggestions,
                             const std::function<void()>& toggle,
                             const std::function<void(const SearchEmptyButton&)>& perform)
        : m_toggle(toggle) {
        setAutomationIdentifier(this, toQString(header.identifier));
        setAccessibleName(toQString(header.title));
        setFixedHeight(MatchRowMetrics::kGroupHeaderHeight);
        tovrinMaterialBackground(this, TovrinMaterialRole::edgeDrawer, TovrinShape::rectangle());

        auto* disclosure = new DisclosureToggle(QString(), header.toggle.value == "Expanded");
        disclosure->setFixedWidth(14 + 8);
        setAutomationIdentifier(disclosure, toQString(header.toggle.identifier));
        disclosure->setAccessibleName(toQString(header.toggle.text));
        disclosure->setToolTip(toQString(header.toggle.text));
        QObject::connect(disclosure, &QAbstractButton::clicked, this, [this] { m_toggle(); });

        QWidget* trailing = nullptr;
        // Without suggestions trailing stays null and the header is built with no trailing part.
        if (!suggestions.empty()) {
            trailing = new QWidget;
            auto* row = new QHBoxLayout(trailing);
            row->setContentsMargins(0, 0, 0, 0);
            auto* label = new QLabel(QCoreApplication::translate("UnifiedResultsView", "Did you mean"));
            tovrinFont(label, TovrinTypographyRole::metadata);
            tovrinForeground(label, TovrinColorRole::secondaryText);
            row->addWidget(label);
            for (const SearchEmptyButton& suggestion : suggestions) {
                auto* button = new QPushButton(toQString(suggestion.title));
                setAutomationIdentifier(button, toQString(suggestion.identifier));
                // Both captures are copies, since the references passed to the constructor are
                // gone by the time the button is clicked.
                QObject::connect(button, &QPushButton::clicked, this, [perform, suggestion] { perform(suggestion); });
                row->addWidget(button);
            }
        }
        BrowserResultGroupHeader::Content content{toQString(header.title), std::nullopt, std::nullopt,
                                                  toQString(header.count)};
        if (header.subtitle) content.subtitle = toQString(*header.subtitle);
        auto* body = new BrowserResultGroupHeader(content, disclosure, trailing);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 7, 12, 7);
        layout->addWidget(body);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // As with a button, a release outside the header cancels the click. Child buttons handle
        // their own clicks, so pressing the disclosure does not toggle twice.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_toggle();
        event->accept();
    }
    // Accepting the press makes this widget receive the matching release; an ignored press would
    // go on to the list behind it.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

private:
    std::function<void()> m_toggle;
};

// A chip without a count is the "All" chip; one with a count must also have a kind, which is
// dereferenced below. The number follows the default locale, so 1204 reads "1,204" in English.
// Passing both arguments in one call keeps a percent sign in the title from being taken as a
// placeholder.
QString chipText(const UnifiedKindChip& chip) {
    if (!chip.count) return QCoreApplication::translate("UnifiedResultsView", "All");
    return QCoreApplication::translate("UnifiedResultsView", "%1 (%2)")
        .arg(QCoreApplication::translate("UnifiedResultsView", unifiedKindTitle(*chip.kind)), QLocale().toString(qlonglong(*chip.count)));
}

}  // namespace

// The row model is made in the initialiser list because the table and the grid are both built on
// it below. Sharing it means that rows, selection and focus are set once for either view.
UnifiedResultsView::UnifiedResultsView(UnifiedResultsActions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)), m_rows(std::make_unique<MatchListModel>()) {
    m_chipArea = new QScrollArea;
    setAutomationIdentifier(m_chipArea, QString::fromUtf8(kChipsIdentifier));
    m_chipArea->setFrameShape(QFrame::NoFrame);
    m_chipArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipArea->setWidgetResizable(true);
    auto* chipHost = new QWidget;
    m_chipRow = new QHBoxLayout(chipHost);
    m_chipRow->setContentsMargins(8, 8, 8, 8);
    // The stretch stays the last item and pushes the chips to the leading edge; presentChips
    // inserts each chip in front of it.
    m_chipRow->addStretch(1);
    m_chipArea->setWidget(chipHost);
    m_chipArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_note = new QLabel;
    setAutomationIdentifier(m_note, QString::fromUtf8(kUnifiedFileTypeNoteID));
    tovrinFont(m_note, TovrinTypographyRole::metadata);
    tovrinForeground(m_note, TovrinColorRole::secondaryText);
    m_note->setContentsMargins(12, 0, 12, 0);
    m_note->hide();
    m_fileType = new SearchFileTypeEmptyState;
    m_fileType->hide();

    m_pages = new QStackedWidget;
    m_tagEmpty = new SearchTagEmptyState;
    m_table = new MatchTableView(*m_rows, m_actions.rows);
    m_grid = new MatchGridView(*m_rows, m_actions.rows);
    m_gallery = new QWidget;
    setAutomationIdentifier(m_gallery, QString::fromUtf8(kGalleryIdentifier));
    // Passing the widget installs the layout on it. This class adds nothing to it and only
    // switches to the gallery page.
    new QVBoxLayout(m_gallery);
    m_gallery->layout()->setContentsMargins(0, 0, 0, 0);
    for (QWidget* page : {static_cast<QWidget*>(m_tagEmpty), static_cast<QWidget*>(m_table),
                          static_cast<QWidget*>(m_grid), m_gallery})
        m_pages->addWidget(page);
    // The first page added would otherwise be current, which is the tag empty state.
    m_pages->setCurrentWidget(m_table);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_chipArea);
    column->addWidget(m_note);
    column->addWidget(m_fileType);
    column->addWidget(m_pages, 1);
}

// Defined here, where MatchListModel is a complete type, as unique_ptr needs to delete it.
UnifiedResultsView::~UnifiedResultsView() = default;

// Falls back to the table when the tag empty state or the gallery is shown, so the result is never
// null. In present() it has to be called after the page is switched.
MatchListView* UnifiedResultsView::currentList() const {
    if (m_pages->currentWidget() == m_grid) return m_grid;
    return m_table;
}

// Null when the group has no row now, or when its row has no header widget in the current list.
QWidget* UnifiedResultsView::header(SearchMatchType type) const {
    const QModelIndex index = m_rows->indexOf(unifiedHeaderRowID(type));
    if (!index.isValid()) return nullptr;
    return currentList()->indexWidget(index);
}

void UnifiedResultsView::presentChips(const UnifiedResultsInputs& in) {
    std::vector<UnifiedKindChip> chips = unifiedKindChips(in);
    // Buttons are rebuilt only when their number changes; otherwise they are reused with new text,
    // so a chip survives the refresh its own click sets off. Deleting a button also takes it out
    // of the layout and leaves the stretch.
    if (chips.size() != m_chips.size()) {
        for (QToolButton* chip : m_chips) delete chip;
        m_chips.clear();
        for (std::size_t i = 0; i < chips.size(); ++i) {
            auto* chip = new QToolButton;
            chip->setCheckable(true);
            chip->setAutoRaise(true);
            tovrinFont(chip, TovrinTypographyRole::metadata);
            connect(chip, &QToolButton::clicked, this, [this, i] {
                // The chip is looked up by index at click time, since a reused button may stand
                // for another kind than when it was connected.
                const UnifiedKindChip& value = m_chipValues[i];
                // "All" again changes nothing.
                if (!value.kind && value.selected) {
                    // The click has already unchecked the button, so it is checked again.
                    // setChecked does not emit clicked, so this does not come back here.
                    m_chips[i]->setChecked(true);
                    return;
                }
                if (m_actions.chooseKind) m_actions.chooseKind(value.kind);
            });
            m_chipRow->insertWidget(int(i), chip);
            m_chips.push_back(chip);
        }
    }
    for (std::size_t i = 0; i < chips.size(); ++i) {
        QToolButton* chip = m_chips[i];
        chip->setText(chipText(chips[i]));
        // Sets the state from the input and so overrides what a click did to the button; the chips
        // always show the kind that was really applied.
        chip->setChecked(chips[i].selected);
        tovrinSelectionBackground(chip, chips[i].selected, 0.3, TovrinShape::capsule());
        setAutomationIdentifier(chip, QStringLiteral("search.unified.chip.") +
                                          QString::fromUtf8(chips[i].kind ? searchMatchTypeName(*chips[i].kind) : "all"));
        chip->setAccessibleDescription(chips[i].selected ? QStringLiteral("selected") : QString());
    }
    m_chipValues = std::move(chips);
    // Measured after all texts are set, because the chip area has a fixed height and does not
    // follow its content.
    m_chipArea->setFixedHeight(m_chipArea->widget()->sizeHint().height());
}

// Must run after the rows are in the model, as widgets are attached by row. A header whose value
// and suggestions are unchanged keeps its widget, which avoids rebuilding buttons on every
// refresh.
void UnifiedResultsView::presentHeaders(MatchListView* list, const std::vector<UserTagSummary>& suggestions) {
    for (int row = 0; row < m_rows->rowCount(); ++row) {
        const MatchListRow& value = m_rows->rowAt(row);
        if (!value.isGroupHeader()) continue;
        const UnifiedGroupHeader& header = *value.groupHeader;
        const std::string id = value.id();
        const QModelIndex index = m_rows->model()->index(row, 0);
        const std::vector<UserTagSummary> shown = header.showsSuggestions ? suggestions : std::vector<UserTagSummary>{};
        const auto known = m_headerValues.find(id);
        QWidget* existing = list->indexWidget(index);
        // A remembered value is not enough by itself, since the row may have no widget in this
        // list, for instance after a change from table to grid. The sizes are compared first
        // because std::equal with three iterators would read past the end of a shorter second
        // list.
        if (existing && known != m_headerValues.end() && known->second.first == header &&
            known->second.second.size() == shown.size() &&
            std::equal(shown.begin(), shown.end(), known->second.second.begin(),
                       [](const UserTagSummary& a, const UserTagSummary& b) { return a.name == b.name && a.files == b.files; }))
            continue;
        // Copied, as header refers into the model and its rows may be replaced before the click
        // comes.
        const SearchMatchType type = header.type;
        // setIndexWidget deletes the widget it replaces.
        list->setIndexWidget(index, new UnifiedGroupHeaderWidget(header, didYouMeanButtons(shown),
                                                                 [this, type] { toggleGroup(type); },
                                                                 m_actions.perform));
        m_headerValues[id] = {header, shown};
    }
}

// Maps row ids to rectangles in viewport coordinates, so they are valid for the current scroll
// position and layout only. Rows named in extra are included even when scrolled out of view, and
// ids no longer in the model are left out.
ResultRowFrames UnifiedResultsView::visibleFrames(MatchListView* list, const std::vector<std::string>& extra) const {
    ResultRowFrames frames;
    for (const int row : list->visibleRows())
        frames[m_rows->rowAt(row).id()] = QRectF(list->visualRect(m_rows->model()->index(row, 0)));
    for (const std::string& id : extra)
        if (const QModelIndex index = m_rows->indexOf(id); index.isValid()) frames[id] = QRectF(list->visualRect(index));
    return frames;
}

void UnifiedResultsView::toggleGroup(SearchMatchType type) {
    MatchListView* list = currentList();
    const std::string id = unifiedHeaderRowID(type);
    // Recorded before the action runs, because the action may change the rows and move the clicked
    // header. The header is requested by id so that its frame is there even if it is not among the
    // visible rows.
    m_memory.disclosureAnchor =
        unifiedDisclosureAnchor(type, visibleFrames(list, {id}), double(list->viewport()->height()));
    if (m_actions.toggleGroup) m_actions.toggleGroup(type);
}

void UnifiedResultsView::present(const UnifiedResultsInputs& in, const std::vector<UserTagSummary>& suggestions,
                                 const SearchEmptyStateView& tagEmpty) {
    presentChips(in);
    const UnifiedNote note = unifiedMediaFilterNote(in);
    m_note->setVisible(note.kind == UnifiedNote::Kind::filterNote);
    if (note.kind == UnifiedNote::Kind::filterNote) m_note->setText(toQString(note.text));
    m_fileType->setVisible(note.kind == UnifiedNote::Kind::fileTypeEmptyState);
    if (note.kind == UnifiedNote::Kind::fileTypeEmptyState)
        m_fileType->present(searchFileTypeEmptyStateView(in.activeMediaFilterList), m_actions.perform);

    m_content = unifiedContent(in);
    switch (m_content) {
    case UnifiedContent::tagEmptyState:
        m_tagEmpty->present(tagEmpty, m_actions.perform);
        m_pages->setCurrentWidget(m_tagEmpty);
        // Returning here leaves the rows, m_lastIDs and the scroll memory as they were, so the
        // next list or grid is compared with the last one shown.
        return;
    case UnifiedContent::gallery: m_pages->setCurrentWidget(m_gallery); return;
    case UnifiedContent::list: m_pages->setCurrentWidget(m_table); break;
    case UnifiedContent::grid: m_pages->setCurrentWidget(m_grid); break;
    }
    MatchListView* list = currentList();
    std::vector<MatchListRow> rows = unifiedMatchListRows(in);
    std::vector<std::string> ids;
    ids.reserve(rows.size());
    for (const MatchListRow& row : rows) ids.push_back(row.id());
    const std::string identity = resultsLayoutIdentity(0, in.browserMode);
    // A change of selection or focus alone gives the same ids and layout, so the rows are
    // refreshed below but the scroll position is left alone.
    const bool changed = ids != m_lastIDs || identity != m_memory.layoutIdentity;
    // The frames the current anchor is taken from: where the rows are now.
    if (changed && !m_lastIDs.empty()) m_memory.frames = visibleFrames(list, {});
    m_rows->present(std::move(rows), in.selectedIDs, in.focusedID);
    presentHeaders(list, suggestions);
    if (!changed) return;
    // A copy, because ids is moved into reanchorAfterLayout further down.
    m_lastIDs = ids;
    // Views lay out lazily; doing it now makes the frames measured below those of the new rows.
    list->doItemsLayout();
    std::vector<std::string> extra;
    if (m_memory.disclosureAnchor) extra.push_back(m_memory.disclosureAnchor->id);
    // The rows that were visible before are measured in the new layout too, wherever they are now,
    // so that one of them can serve as anchor. An id listed twice does no harm, as the frames are
    // keyed by id.
    for (const auto& [id, frame] : m_memory.frames) extra.push_back(id);
    const double viewport = double(list->viewport()->height());
    const std::optional<RowAnchor> anchor =
        reanchorAfterLayout(m_memory, visibleFrames(list, extra), std::move(ids), identity, in.focusedID, viewport);
    if (!anchor) return;
    const QModelIndex index = m_rows->indexOf(anchor->id);
    if (!index.isValid()) return;
    // Its top at y of (viewport - its height), measured where it is laid out now.
    const QRect rect = list->visualRect(index);
    QScrollBar* bar = list->verticalScrollBar();
    // visualRect is relative to the viewport, so adding the scroll value gives the position within
    // the whole content.
    const double top = double(rect.top() + bar->value());
    // An anchor y of 0 puts the row at the top and 1 at the bottom. With a viewport of 600, a row
    // 100 high at content position 1250 and y 0.5, the row should start at 250, so the bar goes to
    // 1000. setValue clamps to the bar's range, so near either end the row may land elsewhere.
    bar->setValue(int(std::lround(top - anchor->point.y() * (viewport - rect.height()))));
}

}  // namespace tovrin
