/*
 * Builds the find row and two sibling widgets, the action row and the footer, and keeps all three
 * in step with one model. Input goes one way: the field, buttons and check box call the model
 * through lambdas. The model's change signal then leads to refresh, which rewrites the widgets
 * from the model's find view. setHostInputs supplies colours, fonts and margins and ends in
 * refresh, which has the last word on the summary font and the bottom margin.
 */
#include "Tovrin/transcriptviews/transcript_find_row.h"

#include "Tovrin/transcriptpanel/transcript_panel_actions.h"

#include "Tovrin/design/color_role.h"
#include "Tovrin/design/design_widgets.h"
#include "Tovrin/design/symbol_icon.h"
#include "Tovrin/design/typography_role.h"
#include "Tovrin/searchresults/native_query_text_field.h"
#include "Tovrin/shell/command_shortcut_policy.h"
#include "Tovrin/shell/shell_ui/command_shortcut_sequences.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/viewer_key_handling.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tovrin {
namespace {

constexpr int kFindRowSpacing = 6;
// Room between the painted box and the widgets in it. setHostInputs adds it to the layout margins
// and paintEvent takes it off again, so both must use this same value.
constexpr QMargins kFindBoxPadding(8, 5, 8, 5);
constexpr double kFindBoxRadius = 7;

// Gives the action's name followed by its keys in brackets. The length is passed along with the
// data, so the name needs no terminating null.
QString findStepHelp(const CommandShortcutPolicy::Shortcut& shortcut) {
    return QString::fromUtf8(shortcut.action.data(), qsizetype(shortcut.action.size())) + QStringLiteral(" (") +
           linuxShortcutText(shortcut) + QStringLiteral(")");
}

// The title serves as the accessible name because the button shows an icon alone; the icon itself
// comes later from setHostInputs, which redraws it in the current colour.
QToolButton* findRowButton(QWidget* parent, const QString& title, const QString& help) {
    auto* button = new QToolButton(parent);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAccessibleName(title);
    button->setToolTip(help);
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

}  // namespace

// The order matters at the end: setHostInputs runs refresh, which touches the labels, buttons,
// probes and both sibling widgets, so all of them must exist by then.
TranscriptFindRow::TranscriptFindRow(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground, false);
    auto* outer = new QHBoxLayout(this);
    outer->setSpacing(kFindRowSpacing);
    m_glass = new QLabel(this);
    m_field = new NativeQueryTextField(this);
    m_field->setPrompt(tr("Find in transcript"));
    m_field->setCapabilities(CanonicalSearchCapabilities::transcriptText());
    m_field->setBordered(false);
    m_field->setLiteral(false);
    m_field->setFixedHeight(22);
    m_field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAutomationIdentifier(m_field, InteractionID::TranscriptPanel::find);
    // Lets eventFilter see the field's focus changes without subclassing the field.
    m_field->installEventFilter(this);
    m_status = new QLabel(this);
    // Left to itself a QLabel guesses from the text whether it is rich text; plain format shows
    // characters such as < as they are.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(false);
    setAutomationIdentifier(m_status, InteractionID::TranscriptPanel::findStatus);
    m_previous = findRowButton(this, tr("Previous Match"), findStepHelp(CommandShortcutPolicy::previousMatch));
    m_next = findRowButton(this, tr("Next Match"), findStepHelp(CommandShortcutPolicy::nextMatch));
    m_clear = findRowButton(this, tr("Clear Search"), tr("Clear Search"));
    m_previous->setObjectName(QStringLiteral("transcript.panel.find.previous"));
    m_next->setObjectName(QStringLiteral("transcript.panel.find.next"));
    m_clear->setObjectName(QStringLiteral("transcript.panel.find.clear"));
    outer->addWidget(m_glass, 0, Qt::AlignVCenter);
    outer->addWidget(m_field, 1, Qt::AlignVCenter);
    for (QWidget* item : {static_cast<QWidget*>(m_status), static_cast<QWidget*>(m_previous),
                          static_cast<QWidget*>(m_next), static_cast<QWidget*>(m_clear)})
        outer->addWidget(item, 0, Qt::AlignVCenter);

    // A child of the panel, not of this row, so hiding the find row does not hide it. refresh must
    // set its visibility, and the footer's, separately.
    m_actionRow = new QWidget(parent);
    setAutomationIdentifier(m_actionRow, kTranscriptPanelActionRowID);
    auto* column = new QVBoxLayout(m_actionRow);
    column->setContentsMargins(10, 0, 10, 8);
    column->setSpacing(4);
    m_controls = new QHBoxLayout;
    m_controls->setSpacing(6);
    m_selectAll = new QToolButton(m_actionRow);
    m_selectAll->setText(tr("Select All"));
    m_selectAll->setToolTip(tr("Select all matching transcript search hits"));
    m_selectAll->setAccessibleName(m_selectAll->text());
    m_selectAll->setFocusPolicy(Qt::StrongFocus);
    setAutomationIdentifier(m_selectAll, InteractionID::TranscriptPanel::selectAllMatchingHits);
    m_matchesOnly = new QCheckBox(tr("Matches only"), m_actionRow);
    m_matchesOnly->setToolTip(tr("Hide rows that don\u2019t match the search"));
    setAutomationIdentifier(m_matchesOnly, kTranscriptPanelMatchesOnlyID);
    for (QWidget* control : {static_cast<QWidget*>(m_selectAll), static_cast<QWidget*>(m_matchesOnly)}) {
        tovrinFont(control, TovrinTypographyRole::metadata);
        // Focused, they take Space themselves, not the player's play shortcut.
        control->setProperty(kKeepsSpaceProperty, true);
        m_controls->addWidget(control);
    }
    // Takes up the spare width, so the controls stay together at the leading edge.
    m_controls->addStretch(1);
    column->addLayout(m_controls);
    m_summary = new QLabel(m_actionRow);
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(false);
    m_summary->setMinimumWidth(1);  // cut rather than widen the panel
    setAutomationIdentifier(m_summary, kTranscriptPanelMatchSummaryID);
    column->addWidget(m_summary);

    m_footer = new QWidget(parent);
    auto* footer = new QHBoxLayout(m_footer);
    m_rowCount = new QLabel(m_footer);
    m_rowCount->setTextFormat(Qt::PlainText);
    setAutomationIdentifier(m_rowCount, InteractionID::TranscriptPanel::rowCount);
    footer->addWidget(m_rowCount);
    footer->addStretch(1);

    // The probes carry state as text: this one the status while it is shown, the other whether the
    // field has focus.
    m_statusProbe = new Probe(QString::fromUtf8(InteractionID::TranscriptPanel::findStatus), this);
    m_focusProbe = new Probe(QString::fromUtf8(kTranscriptPanelFindFocusProbeID), this);

    m_field->onSubmit = [this](bool shift) {
        if (m_model) m_model->submitFind(shift);
    };
    // The model decides what Escape does; the keyboard moves to the rows when cancelFind returns
    // true and a handler is set.
    m_field->onCancel = [this] {
        if (m_model && m_model->cancelFind() && onFocusRows) onFocusRows();
    };
    // textEdited fires for the user's edits but not for setText, so the write-back in refresh
    // can't return here and loop.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_model) m_model->setSearchText(text.toStdString());
    });
    connect(m_previous, &QToolButton::clicked, this, [this] {
        if (m_model) m_model->stepMatch(-1);
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        if (m_model) m_model->stepMatch(1);
    });
    connect(m_clear, &QToolButton::clicked, this, [this] {
        if (m_model) m_model->clearSearch();
    });
    // Selection comes first, then focus, so the row list already has its selection when it takes
    // the keyboard.
    connect(m_selectAll, &QToolButton::clicked, this, [this] {
        if (!m_model) return;
        m_model->selectAllMatches();
        if (onFocusRows) onFocusRows();
    });
    // toggled also fires when code changes the box, which is why refresh blocks its signals while
    // it sets the state.
    connect(m_matchesOnly, &QCheckBox::toggled, this, [this](bool on) {
        if (m_model) m_model->setShowsMatchesOnly(on);
    });
    // Neutral values until the host passes its own. There is no model yet, so the refresh inside
    // hides all three widgets.
    setHostInputs(false, false, TovrinDesignContext::defaultContext());
}

TranscriptFindRow::~TranscriptFindRow() = default;

// Both old connections are cut before the new ones are made; otherwise changes in the former model
// would go on refreshing this row. Passing null leaves no connections, and refresh hides the
// widgets.
void TranscriptFindRow::setModel(TranscriptSidebarModel* model) {
    if (model == m_model) return;
    disconnect(m_modelConnection);
    disconnect(m_selectionConnection);
    m_model = model;
    if (model) {
        // A focus request is handled in addition to the refresh, not instead of it, and takes
        // effect later because it is queued.
        m_modelConnection = connect(model, &ObservableObject::changed, this, [this](PropertyId id) {
            if (id == TranscriptSidebarModel::findFocusKey) applyFocusRequestSoon();
            refresh();
        });
        m_selectionConnection = connect(&model->interaction(), &ObservableObject::changed, this, [this](PropertyId id) {
            // Of the interaction's changes, the selection alone is taken up here; other keys are
            // passed over to spare needless refreshes.
            if (id == TranscriptPanelInteraction::selectedKey) refresh();
        });
    }
    refresh();
}

// Icons are drawn in a fixed colour, so they are rebuilt whenever the design changes. Everything
// here is set again on each call, so repeated calls do no harm.
void TranscriptFindRow::setHostInputs(bool isFloating, bool hasClipExports, const TovrinDesignContext& design) {
    m_floating = isFloating;
    m_hasClipExports = hasClipExports;
    m_design = design;
    const QColor secondary = appKitColor(TovrinColorRole::secondaryText, design);
    m_glass->setPixmap(symbolPixmap("magnifyingglass", secondary, QSize(14, 14), devicePixelRatioF()));
    m_previous->setIcon(symbolIcon("chevron.up", secondary, QSize(12, 12)));
    m_next->setIcon(symbolIcon("chevron.down", secondary, QSize(12, 12)));
    m_clear->setIcon(symbolIcon("xmark.circle.fill", secondary, QSize(14, 14)));
    tovrinFont(m_field, TovrinTypographyRole::body);
    tovrinFont(m_status, TovrinTypographyRole::numericReadout);
    for (QLabel* label : {m_status, m_summary, m_rowCount}) {
        if (label != m_status) tovrinFont(label, TovrinTypographyRole::metadata);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, secondary);
        label->setPalette(palette);
    }
    const int above = isFloating ? 6 : 8;
    // Docked, the top margin is 8 + 5 = 13 and the sides are 10 + 8 = 18; floating, the top is 6 +
    // 5 = 11. The bottom is provisional, as refresh sets it once it knows whether the action row
    // follows.
    layout()->setContentsMargins(10 + kFindBoxPadding.left(), above + kFindBoxPadding.top(), 10 + kFindBoxPadding.right(),
                                 above + kFindBoxPadding.bottom());
    m_footer->layout()->setContentsMargins(isFloating ? 12 : 14, 6, isFloating ? 12 : 14, 6);
    refresh();
}

void TranscriptFindRow::setPlayingMoments(bool playing) {
    // std::exchange stores the new value and returns the old one, so a repeated call with the same
    // value does no work.
    if (std::exchange(m_playingMoments, playing) != playing) refresh();
}

// The model is read when the queued call runs, not when it is posted, so one replaced or destroyed
// in between is handled. With this row as context object, Qt drops the call if the row is gone.
void TranscriptFindRow::applyFocusRequestSoon() {
    // Queued: the menu command that asked may still be running.
    QMetaObject::invokeMethod(this, [this] {
        if (m_model) m_field->setFocusRequest(m_model->findFocusRequest());
    }, Qt::QueuedConnection);
}

// Rewrites every widget from the model's current state and keeps nothing from the previous run, so
// it may be called after any change. The action row's visibility must be settled before the bottom
// margin is worked out at the end.
void TranscriptFindRow::refresh() {
    TranscriptSidebarModel* model = m_model;
    const bool hasRows = model && !model->segments().empty();
    setVisible(hasRows);
    m_footer->setVisible(hasRows);
    // Without a model a default view is used, so the code below needs no separate empty case.
    const TranscriptFindView view = model ? model->findView(m_hasClipExports) : TranscriptFindView{};
    m_actionRow->setVisible(hasRows && transcriptShowsActionRow(view.showsActionRow, m_playingMoments));
    if (model) {
        const QString text = QString::fromStdString(model->searchText());
        // While the user types, each edit comes back here through the model with the same text.
        // Skipping the equal case matters because setText would move the cursor to the end and
        // clear the undo history.
        if (m_field->text() != text) m_field->setText(text);
    }
    const QString status = QString::fromStdString(view.status);
    m_status->setText(status);
    // The label keeps its text while hidden, but the probe is emptied, so it reports what is on
    // show.
    m_statusProbe->setText(view.showsStatus ? status : QString());
    for (QWidget* item : {static_cast<QWidget*>(m_status), static_cast<QWidget*>(m_previous),
                          static_cast<QWidget*>(m_next), static_cast<QWidget*>(m_clear)})
        item->setVisible(view.showsStatus);
    m_previous->setEnabled(view.canStep);
    m_next->setEnabled(view.canStep);
    m_selectAll->setVisible(view.showsMatchControls);
    m_matchesOnly->setVisible(view.showsMatchControls);
    m_matchesOnly->setEnabled(view.matchesOnlyEnabled);
    {
        // Without the blocker, setChecked would emit toggled and send the model's own value back
        // to it as if the user had clicked.
        const QSignalBlocker quiet(m_matchesOnly);
        m_matchesOnly->setChecked(model && model->showsMatchesOnly());
    }
    m_summary->setVisible(view.showsMatchControls);
    // One line that shrinks to 0.8 of its size before it is cut.
    QFont summaryFont = tovrin::font(TovrinTypographyRole::metadata);
    m_summary->setText(QString::fromStdString(view.matchSummary));
    // The 20 is the action row's left and right layout margins, 10 each.
    const int room = m_actionRow->contentsRect().width() - 20;
    const int wide = QFontMetrics(summaryFont).horizontalAdvance(m_summary->text());
    // With 180 of room and a text 200 wide the font scales by 0.9; with 100 of room the ratio 0.5
    // is raised to 0.8 and the text is cut. Before layout room may be 0 or less, and the size is
    // left alone. The font is fetched anew on each run, so shrinking does not build up.
    if (room > 0 && wide > room) summaryFont.setPointSizeF(summaryFont.pointSizeF() * std::max(0.8, double(room) / wide));
    m_summary->setFont(summaryFont);
    m_rowCount->setText(QString::fromStdString(view.footer));
    // What a transcript copy holds now: the matching rows while only they show.
    if (model) {
        // The check box alone is not enough: with no active search the count of matches is left
        // out. With 120 segments and 7 matches showing alone, the help text gets 120 and 7.
        const bool onlyMatches = model->showsMatchesOnly() && model->presentation().isSearchActive;
        m_rowCount->setToolTip(QString::fromStdString(transcriptRowCountHelp(
            model->segments().size(),
            onlyMatches ? std::optional(model->presentation().matchIDs.size()) : std::nullopt)));
    }
    // Below the find row: 6 when the action row follows, else as above it.
    const int above = m_floating ? 6 : 8;
    const QMargins margins = layout()->contentsMargins();
    // Visibility is asked relative to the parent, so the answer is right even before the panel
    // itself is shown. Docked, the bottom is 6 + 5 = 11 with the action row and 8 + 5 = 13 without
    // it; floating, it is 11 either way.
    const int below = (m_actionRow->isVisibleTo(parentWidget()) ? 6 : above) + kFindBoxPadding.bottom();
    // Margins are set when they differ, so an ordinary refresh does not trigger another layout
    // pass.
    if (margins.bottom() != below)
        layout()->setContentsMargins(margins.left(), margins.top(), margins.right(), below);
}

// Watches without consuming: the event goes on to the base class, and the field handles its focus
// as usual.
bool TranscriptFindRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_focusProbe->setText(event->type() == QEvent::FocusIn ? QStringLiteral("focused") : QString());
    return QWidget::eventFilter(watched, event);
}

void TranscriptFindRow::paintEvent(QPaintEvent*) {
    const QMargins margins = layout()->contentsMargins();
    // Removing the margins less the padding leaves the widgets' area grown by the padding. Docked,
    // the box starts 18 - 8 = 10 from the side and 13 - 5 = 8 from the top.
    const QRect box = rect().marginsRemoved(margins - kFindBoxPadding);
    // Floating, the box is black at a tenth of full opacity, so what lies behind shows through;
    // docked, it takes the design's content colour.
    QColor fill = m_floating ? QColor(0, 0, 0) : appKitColor(TovrinColorRole::content, m_design);
    if (m_floating) fill.setAlphaF(0.1);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(box), kFindBoxRadius, kFindBoxRadius);
    painter.fillPath(path, fill);
}

}  // namespace tovrin
