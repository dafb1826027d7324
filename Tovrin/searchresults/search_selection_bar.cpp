/*
 * Builds and drives the strip of controls for the selected search matches: play, export, merge,
 * options and further actions, with separate rows for a running export and a merge in preparation.
 * A snapshot arrives through present() and is kept in m_snapshot; refresh() then derives the
 * texts, control states, visible row and outcome line from it, the export options and the exports'
 * status. Clicks go to m_actions, while cancelling and revealing go straight to m_exports, whose
 * statusChanged leads back to refresh(). The destination label arrives later, from an asynchronous
 * lookup guarded by a generation number.
 */
#include "Tovrin/searchresults/search_selection_bar.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/design/design.h"
#include "Tovrin/searchresults/selection_action_bar.h"
#include "Tovrin/uikit/activity_spinner.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "Tovrin/uikit/qt_text.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovrin {

namespace {

// A button's new text brings the text's mnemonic as its shortcut, in place of
// the key it had: the key is given back.
void setTitleKeepingKey(QAbstractButton* button, const QString& title) {
    // Has to be read before setText, which resets the shortcut even when the new text has no
    // mnemonic; Ctrl+E on the Export button would be gone after the first refresh.
    const QKeySequence key = button->shortcut();
    button->setText(title);
    button->setShortcut(key);
}

}  // namespace

// ---- The bar

SearchSelectionBar::SearchSelectionBar(AppStateAreas& state, SearchResultsInteraction& interaction,
                                       std::shared_ptr<SearchSelectionExports> exports, QSettings* settings,
                                       QWidget* parent)
    : QWidget(parent),
      m_state(state),
      m_interaction(interaction),
      m_exports(exports ? std::move(exports) : std::make_shared<AppStateSearchSelectionExports>(state)),
      m_settings(settings ? settings : &state.services().defaults()) {
    setAutomationIdentifier(this, kIdentifier);
    // Read from the same settings object that setExportOptions() saves to. The bar holds a plain
    // pointer to it, so the settings must outlive the bar.
    m_options = ClipExportOptions::load(*m_settings);
    // The rows are handed over as a callback rather than a list because m_snapshot is replaced
    // with each present().
    m_actions = std::make_unique<SearchSelectionActions>(
        state, *m_exports, [](const std::string& text) { QGuiApplication::clipboard()->setText(toQString(text)); },
        [this] { return selectedRows(); });

    auto* content = new QWidget;
    // The three rows and the outcome line share this column. Hidden widgets take no space in a Qt
    // layout, so the strip closes up around the row that refresh() shows.
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(6);

    // Exporting: progress, its text, Cancel Export.
    m_exportingRow = new QWidget;
    {
        auto* row = new QHBoxLayout(m_exportingRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* spinner = new ActivitySpinner(m_exportingRow, 12);
        spinner->setSpinning(true);
        m_progressText = new QLabel;
        setAutomationIdentifier(m_progressText, kProgressIdentifier);
        tovrinFont(m_progressText, TovrinTypographyRole::metadata);
        tovrinForeground(m_progressText, TovrinColorRole::secondaryText);
        m_cancelExport = new QPushButton(QStringLiteral("Cancel Export"));
        setAutomationIdentifier(m_cancelExport, kCancelExportIdentifier);
        connect(m_cancelExport, &QPushButton::clicked, this, [this] { m_exports->cancelExport(); });
        row->addWidget(spinner);
        row->addWidget(m_progressText);
        row->addStretch(1);
        row->addWidget(m_cancelExport);
    }
    // Preparing a merge: progress, the message, Cancel.
    m_mergeRow = new QWidget;
    {
        auto* row = new QHBoxLayout(m_mergeRow);
        row->setContentsMargins(0, 0, 0, 0);
        auto* spinner = new ActivitySpinner(m_mergeRow, 12);
        spinner->setSpinning(true);
        m_mergeText = new QLabel;
        tovrinFont(m_mergeText, TovrinTypographyRole::metadata);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"));
        setAutomationIdentifier(cancel, kCancelMergeIdentifier);
        connect(cancel, &QPushButton::clicked, this, [this] { m_exports->cancelMergePreparation(); });
        row->addWidget(spinner);
        row->addWidget(m_mergeText);
        row->addWidget(cancel);
        row->addStretch(1);
    }
    // The five controls.
    m_actionsRow = new QWidget;
    {
        auto* row = new QHBoxLayout(m_actionsRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        m_play = new QPushButton;
        m_export = new QPushButton;
        setAutomationIdentifier(m_export, kExportIdentifier);
        // The two shortcuts are set once here, while the titles come from refresh() and
        // chooseActionTitles(). Those set titles through setTitleKeepingKey(), and a plain setText
        // there would drop the keys.
        m_export->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
        m_merge = new QPushButton;
        m_merge->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
        for (QPushButton* button : {m_play, m_export, m_merge}) tovrinFont(button, TovrinTypographyRole::metadata);
        const QColor ink = appKitColor(TovrinColorRole::secondaryText, tovrinDesign(this));
        m_optionsButton = new QToolButton;
        setAutomationIdentifier(m_optionsButton, kOptionsIdentifier);
        m_optionsButton->setAutoRaise(true);
        m_optionsButton->setIcon(symbolIcon("slider.horizontal.3", ink));
        m_moreButton = new QToolButton;
        m_moreButton->setAutoRaise(true);
        m_moreButton->setIcon(symbolIcon("ellipsis.circle", ink));
        m_moreButton->setPopupMode(QToolButton::InstantPopup);
        // A tool button with a menu draws a small arrow by default; this leaves the icon alone.
        m_moreButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
        m_moreMenu = new QMenu(m_moreButton);
        for (const SearchMenuItem& item : searchMoreActionsMenu()) {
            if (item.action == SearchMenuAction::divider) {
                m_moreMenu->addSeparator();
                continue;
            }
            QAction* action = m_moreMenu->addAction(toQString(item.title));
            if (!item.identifier.empty()) action->setObjectName(toQString(item.identifier));
            // The action is copied into the lambda because item is a loop reference that is gone
            // by the time the menu entry is triggered.
            connect(action, &QAction::triggered, this, [this, which = item.action] { m_actions->performMoreAction(which); });
        }
        m_moreButton->setMenu(m_moreMenu);
        connect(m_play, &QPushButton::clicked, this, [this] { m_actions->playSelected(); });
        connect(m_export, &QPushButton::clicked, this, [this] {
            // Window managers often take Alt+click; the "Ask" destination is the other way to choose.
            const bool ask = QGuiApplication::keyboardModifiers() & Qt::AltModifier;
            // Raised before the export starts, so that a refresh during the call already passes
            // true to searchExportOutcome(). The refresh() after the call shows the change even if
            // no status signal comes.
            m_interaction.setShowsExportResult(true);
            m_actions->exportSelected(m_options, ask);
            refresh();
        });
        connect(m_merge, &QPushButton::clicked, this, [this] {
            const bool ask = QGuiApplication::keyboardModifiers() & Qt::AltModifier;
            // A merge lowers the flag instead, so the refresh below no longer asks for the result
            // of an earlier export.
            m_interaction.setShowsExportResult(false);
            m_actions->mergeSelected(m_options, ask);
            refresh();
        });
        connect(m_optionsButton, &QToolButton::clicked, this, [this] { showExportOptions(); });
        // The casts give the braced list one element type, which two different button classes
        // would not. The order is the same as in the widgets array in refresh().
        for (QWidget* control : {static_cast<QWidget*>(m_play), static_cast<QWidget*>(m_export),
                                 static_cast<QWidget*>(m_merge), static_cast<QWidget*>(m_optionsButton),
                                 static_cast<QWidget*>(m_moreButton)})
            row->addWidget(control);
        row->addStretch(1);
    }
    m_outcome = new ExportResultLine;
    setAutomationIdentifier(m_outcome->linkButton(), kSavedFilesIdentifier);
    setAutomationIdentifier(m_outcome->noteLabel(), kNoteIdentifier);
    connect(m_outcome, &ExportResultLine::revealRequested, this, [this] { m_exports->revealOutputs(); });
    // Adding the rows to the layout gives them content as their parent; until here they have none.
    contentColumn->addWidget(m_exportingRow);
    contentColumn->addWidget(m_mergeRow);
    contentColumn->addWidget(m_actionsRow);
    contentColumn->addWidget(m_outcome);

    m_bar = new SelectionActionBar(QString(), QString(), std::nullopt, SelectionActionBarStyle::inline_,
                                   [this] { m_actions->clearSelection(); }, false, content, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_bar);

    // Connected and refreshed last, since refresh() writes to the rows, m_outcome and m_bar, which
    // must exist by then. With this as the context object the connection ends with the bar, even
    // if someone else still holds the shared exports.
    connect(m_exports.get(), &SearchSelectionExports::statusChanged, this, [this] { refresh(); });
    refresh();
}

SearchSelectionBar::~SearchSelectionBar() {
    // The popover's callback calls setExportOptions() on this bar, so it is deleted while the
    // members still exist. Left to QWidget's destructor, it would go after them.
    if (m_popover) delete m_popover.data();
}

// The result follows the displayed order and drops selected IDs that are not displayed: with a, b,
// c displayed and c, a, x selected it is a, c. It can therefore be shorter than selectedIDs.
std::vector<SearchMatch> SearchSelectionBar::selectedRows() const {
    std::vector<SearchMatch> rows;
    for (const SearchMatch& match : m_snapshot.displayed)
        if (m_snapshot.selectedIDs.contains(match.id())) rows.push_back(match);
    return rows;
}

// The first call has no earlier selection to compare with and leaves the result flag alone. A new
// snapshot with the same IDs keeps the outcome too, while going from a, b to a hides it.
void SearchSelectionBar::present(const SearchResultsSnapshot& snapshot) {
    m_snapshot = snapshot;
    // A changed selection hides the last outcome (also when the view shows a fixture).
    if (m_lastSelected && *m_lastSelected != snapshot.selectedIDs) m_interaction.setShowsExportResult(false);
    m_lastSelected = snapshot.selectedIDs;
    refresh();
}

void SearchSelectionBar::setExportOptions(const ClipExportOptions& options) {
    // Equal options cause neither a write nor a refresh. Changed ones need both, because the
    // padding enters the clip ranges and the destination key.
    if (options == m_options) return;
    m_options = options;
    m_options.save(*m_settings);
    refresh();
}

void SearchSelectionBar::showExportOptions() {
    // One popover at a time: a second click while it is open does nothing.
    if (m_popover) return;
    m_popover = new ExportOptionsPopover(m_options, [this](const ClipExportOptions& options) { setExportOptions(options); },
                                         this);
    // Closing deletes the popover, which empties the QPointer and so lets the next click open a
    // new one.
    m_popover->setAttribute(Qt::WA_DeleteOnClose);
    m_popover->popUpBelow(m_optionsButton);
}

void SearchSelectionBar::refresh() {
    const std::vector<SearchMatch> rows = selectedRows();
    const std::vector<SourceClipRanges> windows =
        m_state.search().searchMatchClipRanges(rows, m_options.paddingSeconds);
    // The count comes from the selected IDs, the rows from the displayed matches, so the two can
    // differ: three IDs with one of them not displayed give 3 and two rows.
    m_summary = searchSelectionSummary(std::int64_t(m_snapshot.selectedIDs.size()), rows, windows);
    m_bar->setTitle(toQString(m_summary.title));
    m_bar->setDetail(toQString(m_summary.detail));

    const std::vector<SearchSelectionControl> controls = searchSelectionControls(m_summary.momentCount, false, rows);
    // Controls and widgets are paired by position, so searchSelectionControls() must keep this
    // order, with Export second, and return no more than five entries.
    QWidget* widgets[] = {m_play, m_export, m_merge, m_optionsButton, m_moreButton};
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const SearchSelectionControl& control = controls[i];
        QWidget* widget = widgets[i];
        widget->setEnabled(control.enabled);
        widget->setToolTip(toQString(control.help));
        if (!control.identifier.empty()) setAutomationIdentifier(widget, toQString(control.identifier));
        if (!control.accessibleName.empty()) widget->setAccessibleName(toQString(control.accessibleName));
        // The two tool buttons fail this cast and keep their icon without a title.
        if (auto* button = qobject_cast<QPushButton*>(widget)) setTitleKeepingKey(button, toQString(control.title));
    }
    // The loop has just put the full title on the Export button; chooseActionTitles() may shorten
    // it again, so it has to run after the loop.
    m_fullExportTitle = controls[1].title;
    chooseActionTitles();

    const SearchExportStatus status = m_exports->status();
    const SearchSelectionStatusRow row = searchSelectionStatusRow(status);
    m_exportingRow->setVisible(row.kind == SearchSelectionStatusRow::Kind::exporting);
    m_mergeRow->setVisible(row.kind == SearchSelectionStatusRow::Kind::preparingMerge);
    // Hiding this row also silences its shortcuts, as Qt ignores the keys of a hidden button:
    // Ctrl+E does nothing while the exporting row is up.
    m_actionsRow->setVisible(row.kind == SearchSelectionStatusRow::Kind::actions);
    if (row.kind == SearchSelectionStatusRow::Kind::exporting) {
        m_progressText->setText(toQString(row.text));
        m_cancelExport->setText(toQString(row.buttonTitle));
        m_cancelExport->setEnabled(row.buttonEnabled);
    } else if (row.kind == SearchSelectionStatusRow::Kind::preparingMerge) {
        m_mergeText->setText(toQString(row.text));
    }

    const std::optional<SearchExportOutcome> outcome = searchExportOutcome(status, m_interaction.showsExportResult());
    // Link and note are passed independently, so an outcome may bring one without the other.
    // Without an outcome both are empty, which clears what was shown before.
    m_outcome->showResult(outcome && outcome->linkTitle ? std::optional(toQString(*outcome->linkTitle)) : std::nullopt,
                          outcome && outcome->note ? std::optional(toQString(*outcome->note)) : std::nullopt,
                          outcome && outcome->noteIsError);
    restartDestination();
}

void SearchSelectionBar::restartDestination() {
    const std::string key = searchSelectionDestinationKey(std::int64_t(m_snapshot.selectedIDs.size()),
                                                          m_options.paddingSeconds);
    // refresh() calls this on each pass, progress updates included. The same count and padding
    // give the same key, so those passes start no new lookup.
    if (key == m_destinationKey) return;
    m_destinationKey = key;
    // Raised before the check for an empty selection, so clearing also outdates a pending lookup:
    // if number 4 is under way and the selection is cleared, the counter goes to 5 and the answer
    // to 4 is dropped.
    const std::uint64_t generation = ++m_destinationGeneration;
    const std::vector<SourceClipRanges> windows =
        m_state.search().searchMatchClipRanges(selectedRows(), m_options.paddingSeconds);
    // Windows can be empty although IDs are selected, for instance when none of them is displayed;
    // front() below relies on this check.
    if (m_snapshot.selectedIDs.empty() || windows.empty()) {
        m_destinationLabel.reset();
        m_bar->setDestination(std::nullopt);
        return;
    }
    QPointer<SearchSelectionBar> self(this);
    // Asks about the file of the first range alone. The previous label stays up until the answer
    // comes, and an answer without a label removes it.
    thenOn(m_state.intelligence().momentDestinationLabel(std::filesystem::path(windows.front().mediaURL), false), this,
           [self, generation](std::optional<std::string> label) {
               if (!self || generation != self->m_destinationGeneration) return;
               self->m_destinationLabel = std::move(label);
               self->m_bar->setDestination(self->m_destinationLabel ? std::optional(toQString(*self->m_destinationLabel))
                                                                    : std::nullopt);
           });
}

void SearchSelectionBar::chooseActionTitles() {
    // The full titles while the whole row fits, else the compact ones; only
    // the Export title differs.
    const QFontMetrics metrics(m_export->font());
    const int current = m_actionsRow->layout()->sizeHint().width();
    // Swaps the width of the current title for that of the full one, so the result does not depend
    // on which is showing. With a row of 400, "Export" at 40 and a full title at 110, the full row
    // is 470: a bar 480 wide leaves 456 and goes compact, one 500 wide leaves 476 and keeps the
    // full title.
    const int fullRow = current - metrics.horizontalAdvance(m_export->text()) + metrics.horizontalAdvance(toQString(m_fullExportTitle));
    const int available = width() - 24;  // the strip's padding
    m_compact = width() > 0 && fullRow > available;
    setTitleKeepingKey(m_export, m_compact ? QStringLiteral("Export") : toQString(m_fullExportTitle));
}

void SearchSelectionBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Of what refresh() sets, the Export title is what depends on the width, so a resize needs no
    // full refresh.
    chooseActionTitles();
}

QMenu* SearchSelectionBar::matchContextMenu(const SearchMatch& match, std::function<void(const SearchMatch&)> open,
                                            QWidget* parent) {
    auto* menu = new QMenu(parent);
    // Taken when the menu is built, so the action gets the selection state from that moment even
    // if it changes before the entry is chosen.
    const bool wasSelected = m_state.search().selectedSearchMatchIDs().contains(match.id());
    // The qualifier is needed because this member function hides the free function of the same
    // name.
    for (const SearchMenuItem& item : tovrin::matchContextMenu(match, m_state)) {
        if (item.action == SearchMenuAction::divider) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(toQString(item.title));
        QPointer<SearchSelectionBar> self(this);
        // The menu belongs to parent and may outlive the bar, hence the guarded pointer. The match
        // and the open callback are copied in, while the export options are read from the bar when
        // the entry is chosen.
        connect(action, &QAction::triggered, menu, [self, which = item.action, match, wasSelected, open] {
            if (self) self->m_actions->performMatchMenu(which, match, wasSelected, self->m_options, open);
        });
    }
    return menu;
}

}  // namespace tovrin
