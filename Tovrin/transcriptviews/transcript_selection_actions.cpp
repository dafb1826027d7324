/*
 * Draws the selection actions of the transcript panel from TranscriptPanelActions and turns
 * presses into calls on it. refresh() carries the state to the widgets: it reads the export
 * status, the selected ranges and the host, then sets visibility, titles, keys and probes, so the
 * handlers that start or cancel an export end by calling it. The bar is built twice by
 * makeVariant(), full and compact, FirstFittingRow chooses between them, and the button accessors
 * go through shown() to return the buttons on screen. Buttons, shortcuts and the More Actions menu
 * lead to the same export call and differ only in its two flags, merged and ask where to save.
 */
#include "Tovrin/transcriptviews/transcript_selection_actions.h"

#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/searchresults/search_selection_bar.h"
#include "Tovrin/shell/command_shortcut_policy.h"
#include "Tovrin/shell/shared_titles.h"
#include "Tovrin/shell/shell_ui/command_shortcut_sequences.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/key_mapping.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "Tovrin/uikit/qt_text.h"

#include "TovrinInteractionTypes/interaction_id.h"
#include "TovrinInteractionTypes/tovrin_action_titles.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace tovrin {
namespace {

// The parent owns the button. The title may be empty, as it is for the export button, whose text
// is filled in later.
QToolButton* makeSelectionButton(const QString& title, const QString& help, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setToolTip(help);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

// Qt reports the modifiers as of the last input event it delivered, so the answer belongs to a
// click only while that click is being handled.
bool altHeldNow() { return QGuiApplication::keyboardModifiers() & Qt::AltModifier; }

// A running export outranks the rest: while the status row shows, the text is "exporting" whatever
// the counts are. After that, two saved files with the note "One skipped" give "saved 2; One
// skipped", a note without files gives the note alone, and no result gives an empty string.
QString exportStatusProbeText(const TranscriptExportStatus& status) {
    if (status.showsStatusRow) return QStringLiteral("exporting");
    if (!status.showsResult) return {};
    QStringList parts;
    if (status.savedFileCount > 0) parts << QStringLiteral("saved %1").arg(status.savedFileCount);
    if (status.note) parts << toQString(*status.note);
    return parts.join(QStringLiteral("; "));
}

}  // namespace

// The key shown comes from the same table entry the constructor binds, so the help follows the
// shortcut when the table changes.
std::string transcriptExportHelp() {
    return "Export one file per range (" +
           shortcutText(linuxShortcutSequence(CommandShortcutPolicy::exportMoments)).toStdString() +
           ", Alt-click to choose where)";
}

std::string transcriptMergeHelp() {
    return "Merge the selected ranges into one file (" +
           shortcutText(linuxShortcutSequence(CommandShortcutPolicy::merge)).toStdString() + ")";
}

TranscriptPlayMomentsButton::TranscriptPlayMomentsButton(QWidget* parent) : QToolButton(parent) {
    setAutomationIdentifier(this, InteractionID::TranscriptPanel::playMatchingHits);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Until the first refresh() there are no actions to call and a click does nothing.
    connect(this, &QToolButton::clicked, this, [this] {
        // What the row showed when it was drawn.
        if (m_actions) m_actions->togglePlayMoments(m_ranges);
    });
}

// Keeps a pointer to the actions, so they must stay alive as long as the button can be clicked. A
// press plays the ranges stored here, not those of the moment of the press, so a change of matches
// or selection needs another refresh.
void TranscriptPlayMomentsButton::refresh(TranscriptPanelActions& actions) {
    m_actions = &actions;
    TranscriptPlayButton button = actions.playButton();
    setVisible(button.shown);
    setText(toQString(button.title));
    setAccessibleName(text());
    setToolTip(toQString(button.help));
    setEnabled(button.enabled);
    m_ranges = std::move(button.ranges);
}

TranscriptSelectionActionsView::TranscriptSelectionActionsView(TranscriptPanelActions& actions, QWidget* parent,
                                                               QWidget* shortcutScope)
    : QWidget(parent), m_actions(actions) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_bar = new FirstFittingRow(this);
    setAutomationIdentifier(m_bar, kTranscriptPanelSelectionBarID);
    m_full = makeVariant(false);
    m_compact = makeVariant(true);
    // The order is relied on by shown(): alternative 0 is the full row, alternative 1 the compact
    // one.
    m_bar->addAlternative(m_full.row);
    m_bar->addAlternative(m_compact.row);
    column->addWidget(m_bar);

    m_status = new QWidget(this);
    setAutomationIdentifier(m_status, kTranscriptPanelExportingID);
    auto* status = new QHBoxLayout(m_status);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(8);
    m_spinner = new QProgressBar(m_status);
    // With minimum and maximum both 0 Qt draws a busy indicator without a percentage.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(48, 8);
    status->addWidget(m_spinner);
    m_progressText = new QLabel(m_status);
    m_progressText->setTextFormat(Qt::PlainText);
    status->addWidget(m_progressText, 1);
    m_cancel = new QPushButton(m_status);
    setAutomationIdentifier(m_cancel, kTranscriptPanelCancelExportID);
    // The exporter is fetched from the host at each click, because setHost() can replace or remove
    // it while this view stays.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (TranscriptClipExporting* exporter = m_actions.host().exporter) exporter->cancel();
        refresh();
    });
    status->addWidget(m_cancel);
    m_status->hide();
    column->addWidget(m_status);

    m_result = new ExportResultLine(this);
    setAutomationIdentifier(m_result, kTranscriptPanelExportResultID);
    setAutomationIdentifier(m_result->linkButton(), kTranscriptPanelSavedFilesID);
    connect(m_result, &ExportResultLine::revealRequested, this, [this] {
        if (TranscriptClipExporting* exporter = m_actions.host().exporter) exporter->revealLastOutputs();
    });
    column->addWidget(m_result);

    // The scope decides where the keys work: with WidgetWithChildrenShortcut the focus must be in
    // that widget or one of its children. Given the whole panel, they also work from its rows.
    QWidget* scope = shortcutScope ? shortcutScope : this;
    m_exportShortcut = new QShortcut(linuxShortcutSequence(CommandShortcutPolicy::exportMoments), scope);
    m_mergeShortcut = new QShortcut(linuxShortcutSequence(CommandShortcutPolicy::merge), scope);
    for (QShortcut* shortcut : {m_exportShortcut, m_mergeShortcut}) {
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // Off until refresh() finds something to export; an enabled shortcut would compete with
        // others bound to the same keys.
        shortcut->setEnabled(false);
    }
    // The keys never ask where to save.
    connect(m_exportShortcut, &QShortcut::activated, this, [this] {
        m_actions.exportSelection(false, false);
        if (onExported) onExported();
        refresh();
    });
    connect(m_mergeShortcut, &QShortcut::activated, this, [this] {
        m_actions.exportSelection(true, false);
        if (onExported) onExported();
        refresh();
    });
    // Both probes must exist before the refresh() below, which writes to them without checking.
    m_selectedRowsProbe = new Probe(QString::fromUtf8(kTranscriptPanelSelectedRowsProbeID), this);
    m_exportStatusProbe = new Probe(QString::fromUtf8(kTranscriptPanelExportStatusProbeID), this);
    refresh();
}

// Both variants have the same buttons and handlers. Only the full one gets automation identifiers,
// so that each identifier names a single widget, and only the compact one has a fixed export
// title.
TranscriptSelectionActionsView::Variant TranscriptSelectionActionsView::makeVariant(bool compact) {
    Variant v;
    v.row = new QWidget(this);
    auto* row = new QHBoxLayout(v.row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addStretch(1);
    v.tags = makeSelectionButton(QString::fromUtf8(TovrinActionTitles::tags),
                                 QStringLiteral("Add tags to every selected transcript row"), v.row);
    v.exportButton = makeSelectionButton(QString(), toQString(transcriptExportHelp()), v.row);
    v.merge = makeSelectionButton(QStringLiteral("Merge\u2026"), toQString(transcriptMergeHelp()), v.row);
    v.options = makeSelectionButton(QStringLiteral("\u2630"), QStringLiteral("Export options"), v.row);
    v.options->setAccessibleName(QStringLiteral("Export Options"));
    v.options->setAutoRaise(true);
    v.more = makeSelectionButton(QStringLiteral("\u22ef"), QStringLiteral("More selection actions"), v.row);
    v.more->setAccessibleName(QStringLiteral("More Actions"));
    v.more->setAutoRaise(true);
    v.more->setPopupMode(QToolButton::InstantPopup);
    v.more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(v.more);
    QAction* copyText = menu->addAction(QStringLiteral("Copy Text"));
    QAction* copyQuote = menu->addAction(QString::fromUtf8(TovrinActionTitles::copyQuote));
    // More Actions also offers choosing where: window managers often take Alt-click.
    QAction* exportTo = menu->addAction(QStringLiteral("Export To\u2026"));
    connect(copyText, &QAction::triggered, this, [this] { m_actions.copyText(); });
    connect(copyQuote, &QAction::triggered, this, [this] { m_actions.copyQuote(m_actions.selectedRows()); });
    connect(exportTo, &QAction::triggered, this, [this] {
        m_actions.exportSelection(false, true);
        if (onExported) onExported();
        refresh();
    });
    // Checked each time the menu opens, since the host's media can change after the row was built;
    // without media no quote is offered.
    connect(menu, &QMenu::aboutToShow, this, [this, copyQuote] { copyQuote->setEnabled(m_actions.mediaURL().has_value()); });
    v.more->setMenu(menu);
    if (compact) {
        v.exportButton->setText(QStringLiteral("Export"));
    } else {
        setAutomationIdentifier(v.tags, InteractionID::TranscriptPanel::tagSelection);
        setAutomationIdentifier(v.exportButton, kTranscriptPanelExportID);
        setAutomationIdentifier(v.merge, InteractionID::TranscriptPanel::reviewAndMerge);
        setAutomationIdentifier(v.options, kTranscriptPanelExportOptionsButtonID);
        setAutomationIdentifier(v.more, kTranscriptPanelMoreActionsID);
    }
    for (QToolButton* button : {v.tags, v.exportButton, v.merge, v.options, v.more}) row->addWidget(button);
    row->addStretch(1);
    connect(v.tags, &QToolButton::clicked, this, [this] { m_actions.tagSelection(); });
    connect(v.exportButton, &QToolButton::clicked, this, [this] { exportSelection(false); });
    connect(v.merge, &QToolButton::clicked, this, [this] { exportSelection(true); });
    connect(v.options, &QToolButton::clicked, this, [this] { openOptions(); });
    return v;
}

// Any alternative other than 1 is taken as the full row.
const TranscriptSelectionActionsView::Variant& TranscriptSelectionActionsView::shown() const {
    return m_bar->currentAlternative() == 1 ? m_compact : m_full;
}
QToolButton* TranscriptSelectionActionsView::exportButton() const { return shown().exportButton; }
QToolButton* TranscriptSelectionActionsView::mergeButton() const { return shown().merge; }
QToolButton* TranscriptSelectionActionsView::tagsButton() const { return shown().tags; }
QToolButton* TranscriptSelectionActionsView::optionsButton() const { return shown().options; }
QToolButton* TranscriptSelectionActionsView::moreButton() const { return shown().more; }

// Shared by the export and merge buttons of both variants. Alt is read here, during the click, and
// becomes the flag that asks where to save; the owner hears of the export before this view
// redraws.
void TranscriptSelectionActionsView::exportSelection(bool merged) {
    m_actions.exportSelection(merged, altHeldNow());
    if (onExported) onExported();
    refresh();
}

void TranscriptSelectionActionsView::openOptions() {
    if (m_popover) m_popover->close();
    // Made afresh from the options as they are; closing it deletes it.
    auto* popover = new ExportOptionsPopover(m_actions.exportOptions(), [this](const ClipExportOptions& options) {
        if (onOptionsChange) onOptionsChange(options);
    }, this);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    setAutomationIdentifier(popover, kTranscriptPanelExportOptionsID);
    popover->setOffersMetadataChoice(false);
    // A guarded pointer: it turns null by itself once the closed popover has been deleted, which
    // is how optionsPopover() comes to return null.
    m_popover = popover;
    popover->popUpBelow(optionsButton());
}

// Takes the whole state anew on each call and keeps nothing from the last one, so it may be called
// repeatedly and after any kind of change.
void TranscriptSelectionActionsView::refresh() {
    const TranscriptExportStatus status = m_actions.exportStatus();
    const std::size_t ranges = m_actions.selectedRanges().size();
    for (Variant* v : {&m_full, &m_compact}) {
        // Only the full title depends on the number of ranges; the compact row keeps its short
        // text so that its width does not grow.
        if (v == &m_full) v->exportButton->setText(toQString(transcriptExportTitle(ranges, false)));
        // Without a host callback to receive the ranges there is nothing Tags could do, so the
        // button goes.
        v->tags->setVisible(bool(m_actions.host().onTagRanges));
    }
    m_bar->setVisible(status.showsBar);
    m_status->setVisible(status.showsStatusRow);
    m_progressText->setText(toQString(status.progressText));
    m_cancel->setText(toQString(status.cancelTitle));
    m_cancel->setEnabled(status.cancelEnabled);
    // The link and the note are independent: three saved files without a note show only the link,
    // while a failed export with no files and a note shows only the note.
    m_result->showResult(status.showsResult && status.savedFileCount > 0
                             ? std::optional(toQString(showSavedFilesInFileManagerTitle(std::int64_t(status.savedFileCount))))
                             : std::nullopt,
                         status.showsResult && status.note ? std::optional(toQString(*status.note)) : std::nullopt,
                         status.noteIsError);
    // The bar's keys act only while the bar is there.
    const bool keys = status.showsBar && m_actions.host().exporter && !m_actions.selectedRows().empty();
    // Both keys depend on one condition: a visible bar with an exporter but no selected row still
    // leaves them off.
    m_exportShortcut->setEnabled(keys);
    m_mergeShortcut->setEnabled(keys);
    m_selectedRowsProbe->setText(QString::number(m_actions.selectedRows().size()));
    m_exportStatusProbe->setText(exportStatusProbeText(status));
}

}  // namespace tovrin
