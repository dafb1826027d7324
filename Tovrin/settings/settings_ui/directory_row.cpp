/*
 * Builds one folder's row of widgets and keeps it in step with the model. The constructor creates
 * the widgets and connections once and ends in sync, which turns m_row and the current flags into
 * m_shown and writes that to the widgets. A new row, the model's changed signal, the coordinator's
 * rescan signal and the opening of the menu lead back to sync. User input goes the other way: it
 * runs a callback from m_actions or queues a request to the model or the search state, and the row
 * shows the outcome once newer data comes in.
 */
#include "Tovrin/settings/settings_ui/directory_row.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/design/design.h"
#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/disclosure_toggle.h"
#include "Tovrin/uikit/switch_toggle.h"

#include "TovrinInteractionTypes/tovrin_folder_intelligence_vocabulary.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionFocusRect>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovrin {
namespace {

// fromStdString decodes the bytes as UTF-8, so folder names and paths must reach the row in that
// encoding.
QString rowText(const std::string& text) { return QString::fromStdString(text); }

// Calling an empty std::function throws, so a row built without some of its callbacks simply
// ignores those steps.
void callRowAction(const std::function<void()>& action) {
    if (action) action();
}

// Children of the open button only draw; the button takes the clicks.
template <typename W>
W* passiveChild(W* widget) {
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    return widget;
}

}  // namespace

DirectoryOpenButton::DirectoryOpenButton(QWidget* parent) : QAbstractButton(parent) {
    // TabFocus lets the keyboard reach the folder but keeps a mouse click from moving the focus
    // here.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
}

// The row installs a layout on the button, and both hints come from it. Without a layout the
// result is the invalid QSize(), which Qt takes as no hint.
QSize DirectoryOpenButton::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(); }
QSize DirectoryOpenButton::minimumSizeHint() const { return layout() ? layout()->minimumSize() : QSize(); }

// The symbol and the labels are child widgets that paint themselves, so the button adds only the
// focus frame, and nothing at all while it lacks the focus.
void DirectoryOpenButton::paintEvent(QPaintEvent*) {
    if (!hasFocus()) return;
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

// Passes a null state on. The rescan flag then counts as false, and a Visual Search flip puts the
// switch back and stops there.
DirectoryRow::DirectoryRow(TranscriptionAdminModel& model, IntelligenceDirectoryAdminRow row,
                           DirectoryRowActions actions, QWidget* parent)
    : DirectoryRow(nullptr, model, std::move(row), std::move(actions), parent) {}

DirectoryRow::DirectoryRow(AppStateAreas* state, TranscriptionAdminModel& model, IntelligenceDirectoryAdminRow row,
                           DirectoryRowActions actions, QWidget* parent)
    : QWidget(parent), m_appState(state), m_model(&model), m_row(std::move(row)), m_actions(std::move(actions)) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(12, 8, 12, 8);
    line->setSpacing(12);

    // 1. The folder itself, as the button that opens it.
    m_open = new DirectoryOpenButton;
    // Passing m_open makes this the button's own layout, so the widgets added below become
    // children of the button and give it its size.
    auto* label = new QHBoxLayout(m_open);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(12);
    m_folderSymbol = passiveChild(new TovrinSymbolLabel("folder", TovrinColorRole::accent, QSize(20, 20)));
    label->addWidget(m_folderSymbol, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = passiveChild(new QLabel);
    // QLabel guesses the format by default; a folder named "<b>2024</b>" would show as a bold 2024
    // without its tags.
    m_name->setTextFormat(Qt::PlainText);
    tovrinFont(m_name, TovrinTypographyRole::body, QFont::Medium);
    texts->addWidget(m_name);
    m_path = passiveChild(new ElidingLabel(QString()));
    tovrinFont(m_path, TovrinTypographyRole::metadata);
    tovrinForeground(m_path, TovrinColorRole::secondaryText);
    texts->addWidget(m_path);
    m_warning = passiveChild(new TovrinStatusLabel(
        symbolIcon("externaldrive.badge.questionmark", appKitColor(TovrinColorRole::warning, tovrinDesign(this))),
        QString::fromUtf8(kIdentityWarningText), {TovrinColorRole::warning, TovrinColorRole::primaryText}));
    tovrinFont(m_warning, TovrinTypographyRole::caption);
    texts->addWidget(m_warning, 0, Qt::AlignLeft);
    label->addLayout(texts, 1);
    // The button has the only non-zero stretch factor in the row, so spare width goes to the
    // folder's name and path.
    line->addWidget(m_open, 1, Qt::AlignVCenter);

    // 2. Spacer; 3. what the folder holds.
    line->addStretch(0);
    m_countsColumn = new QWidget;
    m_countsColumn->setToolTip(QString::fromUtf8(kCountsHelpText));
    auto* counts = new QVBoxLayout(m_countsColumn);
    counts->setContentsMargins(0, 0, 0, 0);
    counts->setSpacing(3);
    m_state = new QLabel;
    tovrinFont(m_state, TovrinTypographyRole::numericReadout);
    m_counts = new QLabel;
    tovrinFont(m_counts, TovrinTypographyRole::caption);
    m_detailsToggle = new DisclosureToggle(tr("Details"), false);
    tovrinFont(m_detailsToggle->titleLabel(), TovrinTypographyRole::caption);
    m_details = new QLabel;
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    tovrinFont(m_details, TovrinTypographyRole::caption);
    // Matches the toggle's initial false. From here on only the toggle's click handler changes the
    // visibility.
    m_details->hide();
    for (QLabel* text : {m_state, m_counts, m_details, m_detailsToggle->titleLabel()})
        tovrinForeground(text, TovrinColorRole::secondaryText);
    counts->addWidget(m_state, 0, Qt::AlignRight);
    counts->addWidget(m_counts, 0, Qt::AlignRight);
    counts->addWidget(m_detailsToggle, 0, Qt::AlignRight);
    counts->addWidget(m_details, 0, Qt::AlignRight);
    line->addWidget(m_countsColumn, 0, Qt::AlignVCenter);

    // 4. The file manager, with the jobs rows' icon.
    m_fileManager = new QToolButton;
    m_fileManager->setAutoRaise(true);
    m_fileManager->setIcon(symbolIcon("magnifyingglass", appKitColor(TovrinColorRole::secondaryText, tovrinDesign(this))));
    m_fileManager->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_fileManager->setText(QString::fromUtf8(kOpenInFileManagerTitle));
    m_fileManager->setAccessibleName(QString::fromUtf8(kOpenInFileManagerTitle));
    m_fileManager->setToolTip(QString::fromUtf8(kOpenInFileManagerHelp));
    setAutomationIdentifier(m_fileManager, kFileManagerIdentifier);
    line->addWidget(m_fileManager, 0, Qt::AlignVCenter);

    // 5. The capabilities, never disabled.
    auto* capabilities = new QWidget;
    // A fixed width keeps the switches in one column from row to row, whatever the other cells
    // need.
    capabilities->setFixedWidth(175);
    auto* switches = new QVBoxLayout(capabilities);
    switches->setContentsMargins(0, 0, 0, 0);
    switches->setSpacing(5);
    m_transcription = new SwitchToggle(QString::fromUtf8(TovrinFolderIntelligenceVocabulary::transcription));
    m_visualSearch = new SwitchToggle(QString::fromUtf8(TovrinFolderIntelligenceVocabulary::visualSearch));
    for (SwitchToggle* toggle : {m_transcription, m_visualSearch}) {
        tovrinFont(toggle, TovrinTypographyRole::metadata);
        switches->addWidget(toggle, 0, Qt::AlignLeft);
    }
    line->addWidget(capabilities, 0, Qt::AlignVCenter);

    // 6. Folder Actions.
    m_menu = new QMenu(QString::fromUtf8(kFolderActionsTitle), this);
    // The five actions are created once and belong to the row, not to the menu. rebuildMenu
    // decides which of them appear and in what order, so nothing is added to the menu here.
    m_reconnect = new QAction(tr("Reconnect Folder…"), this);
    m_rescan = new QAction(tr("Rescan Folder"), this);
    m_delete = new QAction(tr("Turn Off and Delete Transcripts"), this);
    m_remove = new QAction(tr("Remove From List"), this);
    m_forget = new QAction(tr("Forget Library Data…"), this);
    m_actionsButton = new QToolButton;
    m_actionsButton->setAutoRaise(true);
    m_actionsButton->setIcon(
        symbolIcon("ellipsis.circle", appKitColor(TovrinColorRole::secondaryText, tovrinDesign(this))));
    m_actionsButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_actionsButton->setText(QString::fromUtf8(kFolderActionsTitle));
    m_actionsButton->setAccessibleName(QString::fromUtf8(kFolderActionsTitle));
    m_actionsButton->setToolTip(QString::fromUtf8(kFolderActionsHelp));
    m_actionsButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    m_actionsButton->setMenu(m_menu);
    // The button has no action of its own: a press opens the menu at once. The style sheet above
    // removes the arrow Qt would draw beside the icon.
    m_actionsButton->setPopupMode(QToolButton::InstantPopup);
    m_actionsButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    line->addWidget(m_actionsButton, 0, Qt::AlignVCenter);

    // The effect covers the row with all its children; sync sets its strength.
    m_opacity = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(m_opacity);

    // sync also disables the button for an unavailable folder. The test repeats that against the
    // last presentation, so a clicked signal from another source does nothing either.
    connect(m_open, &QAbstractButton::clicked, this, [this] {
        if (m_shown.available) callRowAction(m_actions.onOpenInTovrin);
    });
    connect(m_fileManager, &QToolButton::clicked, this, [this] {
        if (m_shown.available) callRowAction(m_actions.onOpenInFileManager);
    });
    connect(m_detailsToggle, &QAbstractButton::clicked, this, [this] {
        // The handler flips the toggle itself and makes the label follow. sync replaces only the
        // label's text, so open details stay open while the figures change.
        const bool open = !m_detailsToggle->isExpanded();
        m_detailsToggle->setExpanded(open);
        m_details->setVisible(open);
        if (open) animateDisclosure(m_details, tovrinDesign(this).reduceMotion);
    });
    connect(m_transcription, &QAbstractButton::clicked, this, &DirectoryRow::flipTranscription);
    connect(m_visualSearch, &QAbstractButton::clicked, this, &DirectoryRow::flipVisualSearch);
    // A disabled item cannot be triggered from the menu; the checks guard direct triggers too.
    const auto guarded = [this](DirectoryRowCommand command, std::function<void()> DirectoryRowActions::*member) {
        return [this, command, member] {
            if (action(command)->isEnabled()) callRowAction(m_actions.*member);
        };
    };
    connect(m_reconnect, &QAction::triggered, this,
            guarded(DirectoryRowCommand::reconnect, &DirectoryRowActions::onReauthorizeIntelligenceFolder));
    connect(m_rescan, &QAction::triggered, this, guarded(DirectoryRowCommand::rescan, &DirectoryRowActions::onRescan));
    connect(m_delete, &QAction::triggered, this,
            guarded(DirectoryRowCommand::deleteTranscripts, &DirectoryRowActions::onDeleteTranscripts));
    connect(m_forget, &QAction::triggered, this,
            guarded(DirectoryRowCommand::forgetLibraryData, &DirectoryRowActions::onForgetLibraryData));
    connect(m_remove, &QAction::triggered, this, [this] {
        if (!m_remove->isEnabled() || !m_model) return;
        // Waits for the next turn of the event loop, so the action's signal has returned before
        // the model changes and a list may drop this row in response. The lambda holds its own
        // copies of the pointer and the path and does not touch the row. With the model as
        // context, the call is dropped if the model goes first.
        QTimer::singleShot(0, m_model, [model = m_model, path = m_row.path] {
            if (model) model->removeFromList(path);
        });
    });
    // aboutToShow comes while the menu is still hidden, so this sync also rebuilds the entries
    // just before they appear.
    connect(m_menu, &QMenu::aboutToShow, this, &DirectoryRow::sync);
    // The row reads the model's deletion and forget flags and the coordinator's rescan flag.
    connect(m_model, &ObservableObject::changed, this, &DirectoryRow::sync);
    if (m_appState)
        connect(&m_appState->services().transcription(), &TranscriptionCoordinator::isManualRescanRunningChanged, this,
                &DirectoryRow::sync);
    // Must stay last: sync writes to nearly every widget and action created above, and those
    // pointers have no value until then.
    sync();
}

// sync and the guarded handlers dereference the result, so a new command needs a case here and its
// action in the list that sync disables first.
QAction* DirectoryRow::action(DirectoryRowCommand command) const {
    switch (command) {
    case DirectoryRowCommand::reconnect: return m_reconnect;
    case DirectoryRowCommand::rescan: return m_rescan;
    case DirectoryRowCommand::deleteTranscripts: return m_delete;
    case DirectoryRowCommand::removeFromList: return m_remove;
    case DirectoryRowCommand::forgetLibraryData: return m_forget;
    }
    return nullptr;
}

// An equal row changes nothing. Flags outside the row, such as a running rescan, still reach the
// widgets through the signals connected to sync.
void DirectoryRow::setRow(IntelligenceDirectoryAdminRow row) {
    if (row == m_row) return;
    m_row = std::move(row);
    sync();
}

// `wanted` is the state the click has just given the switch. With transcriptionEnabled false, a
// click checks the switch and passes true; the switch goes back to false, and the model is asked
// for true on the next turn of the event loop. The switch moves again when setRow brings a row
// with the new value.
void DirectoryRow::flipTranscription(bool wanted) {
    // The switch shows the row's value until a newer row arrives.
    {
        // Restoring the value is not a user's change, so toggled must not announce it.
        const QSignalBlocker blocker(m_transcription);
        m_transcription->setChecked(m_row.transcriptionEnabled);
    }
    if (!m_model) return;
    QTimer::singleShot(0, m_model, [model = m_model, path = m_row.path, wanted] {
        if (model) model->setTranscriptionEnabled(path, wanted);
    });
}

// Works like flipTranscription, but the request goes to the search state, and the model learns of
// it only through the refresh that follows.
void DirectoryRow::flipVisualSearch(bool wanted) {
    {
        const QSignalBlocker blocker(m_visualSearch);
        m_visualSearch->setChecked(m_row.visualSearchEnabled);
    }
    if (!m_model || !m_appState) return;
    QTimer::singleShot(0, m_model, [state = m_appState, model = m_model, path = m_row.path, wanted] {
        // The state and the model may go away between the click and this call, so both are tested
        // again.
        if (!state || !model) return;
        continueOn(model, state->search().setVisualSearchEnabled(std::filesystem::path(path), wanted, false),
                   [model](QFuture<bool>) {
                       // The bool result is not read: the model refreshes whether it is true or
                       // false, and the rows then follow what the model finds.
                       if (model) model->refresh();
                   });
    });
}

void DirectoryRow::rebuildMenu() {
    // Deletes the old separators, which the menu owns, but only takes out the actions, which the
    // row owns. Their pointers and connections stay valid for the loop below.
    m_menu->clear();
    for (const DirectoryRowMenuItem& item : m_shown.menu) {
        if (item.isDivider()) {
            m_menu->addSeparator();
            continue;
        }
        m_menu->addAction(action(*item.command));
    }
}

// Safe to repeat at any time, since it derives everything from m_row and the current flags. Once
// the model is gone the row keeps its last look.
void DirectoryRow::sync() {
    if (!m_model) return;
    const bool rescanRunning = m_appState && m_appState->services().transcription().isManualRescanRunning();
    // Stored in the member before any widget changes, because rebuildMenu and the click handlers
    // read m_shown.
    m_shown = presentDirectoryRow(m_row, directoryRowInputs(*m_model, rescanRunning));
    const DirectoryRowPresentation& shown = m_shown;

    m_opacity->setOpacity(shown.opacity);
    // At full opacity the effect is switched off, so the row paints directly instead of through an
    // offscreen image. An opacity of 0.5 turns it on, 1 turns it off.
    m_opacity->setEnabled(shown.opacity < 1);
    m_folderSymbol->setSymbol("folder",
                              shown.anyCapabilityOn ? TovrinColorRole::accent : TovrinColorRole::secondaryText);
    m_name->setText(rowText(shown.folderName));
    m_path->setText(rowText(shown.pathLine));
    m_path->setToolTip(rowText(shown.pathLine));
    m_warning->setVisible(shown.needsReconnection);
    m_open->setEnabled(shown.available);
    m_open->setToolTip(rowText(shown.openHelp));
    m_open->setAccessibleName(rowText(shown.openAccessibleName));
    setAutomationIdentifier(m_open, rowText(shown.openIdentifier));

    m_state->setText(rowText(shown.stateText));
    m_counts->setText(rowText(shown.countsLine));
    m_details->setText(rowText(shown.detailsLine));
    m_fileManager->setEnabled(shown.available);

    {
        // Programmatic updates must not emit toggled. The flip handlers listen to clicked, which
        // setChecked does not emit, so no request goes back to the model.
        const QSignalBlocker a(m_transcription), b(m_visualSearch);
        m_transcription->setChecked(m_row.transcriptionEnabled);
        m_visualSearch->setChecked(m_row.visualSearchEnabled);
    }
    m_transcription->setToolTip(rowText(shown.transcriptionHelp));
    m_visualSearch->setToolTip(rowText(shown.visualSearchHelp));
    setAutomationIdentifier(m_transcription, rowText(shown.transcriptionToggleIdentifier));
    setAutomationIdentifier(m_visualSearch, rowText(shown.visualSearchToggleIdentifier));
    setAutomationIdentifier(m_actionsButton, rowText(shown.menuIdentifier));

    // Starts from all disabled, so an action the presentation leaves out cannot run through a
    // direct trigger. If the menu lists only an enabled rescan and a disabled removal, m_rescan
    // alone ends up enabled.
    for (QAction* each : {m_reconnect, m_rescan, m_delete, m_remove, m_forget}) each->setEnabled(false);
    for (const DirectoryRowMenuItem& item : shown.menu) {
        // Dividers must be skipped before the command is dereferenced on the next line.
        if (item.isDivider()) continue;
        QAction* entry = action(*item.command);
        entry->setEnabled(item.enabled);
        entry->setToolTip(rowText(item.help));
        entry->setStatusTip(rowText(item.help));
        // An item without an identifier leaves the action's earlier object name in place.
        if (!item.identifier.empty()) entry->setObjectName(rowText(item.identifier));
    }
    m_menu->setToolTipsVisible(true);
    // The open menu keeps its entries; it takes the new ones when it next opens.
    if (!m_menu->isVisible()) rebuildMenu();
}

}  // namespace tovrin
