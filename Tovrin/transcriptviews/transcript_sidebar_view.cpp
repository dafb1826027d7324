/*
 * Builds the transcript panel and keeps it in step with its host, its model and the shared
 * selection. The host hands its state to setParameters(), which rebuilds the model when the
 * interaction or the transcript source changed and passes the rest to the model, the stack and the
 * actions. The model answers with change signals, and the handlers connected in rebuildModel()
 * redraw rows, scroll and refresh the controls. The interaction holds the selection: a click goes
 * through handleRowTap() to it and comes back as a signal that followSelection() mirrors in the
 * list. Publishing commands and measuring visible rows are queued, so a burst of changes costs one
 * pass.
 */
#include "Tovrin/transcriptviews/transcript_sidebar_view.h"

#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcriptviews/transcript_find_row.h"
#include "Tovrin/transcriptviews/transcript_panel_interaction.h"
#include "Tovrin/transcriptpanel/transcript_sidebar_model.h"
#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/transcriptclips/transcript_clip_slicer.h"
#include "Tovrin/documentviewer/document_find_actions.h"
#include "Tovrin/observation/keyed_item_model.h"
#include "Tovrin/tags/tag_controller/transcript_tag_action.h"
#include "Tovrin/uikit/focused_values.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "Tovrin/shell/shared_titles.h"
#include "Tovrin/tags/tags_ui/moment_range_editor_popover.h"
#include "Tovrin/tags/tags_ui/tagged_moment_menu.h"
#include "Tovrin/searchresults/selection_action_bar.h"
#include "Tovrin/transcriptviews/transcript_partial_banner_view.h"
#include "Tovrin/transcriptviews/transcript_selection_actions.h"
#include "Tovrin/viewerchrome/transcript_moment_menu.h"

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QSettings>
#include <QGuiApplication>
#include <QStyleHints>
#include <QSignalBlocker>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QPropertyAnimation>
#include <QHideEvent>
#include <QShowEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include "Tovrin/design/color_role.h"
#include "Tovrin/design/design.h"
#include "Tovrin/transcriptviews/symbol_image.h"

#include <algorithm>
#include <cmath>

namespace tovrin {
namespace {

QString sidebarTimeText(double seconds) { return QString::fromStdString(MomentCitation::timestamp(seconds)); }

// The header row's padding, docked and floating over the picture, and the least gap between its two sides.
constexpr QMargins kDockedHeaderPadding(14, 10, 14, 10);
constexpr QMargins kFloatingHeaderPadding(12, 8, 12, 8);
constexpr int kHeaderGap = 8;

// The panel's thin rules: fainter while it floats over the picture.
void paintPanelDivider(QFrame* divider, const TovrinDesignContext& design, bool floating) {
    QPalette rule = divider->palette();
    QColor line = appKitColor(TovrinColorRole::separator, design);
    // The opacity is scaled rather than replaced, so a separator colour that is already
    // translucent keeps its proportion: 0.2 becomes 0.11 while floating.
    line.setAlphaF(line.alphaF() * (floating ? 0.55 : 1.0));
    rule.setColor(QPalette::WindowText, line);
    divider->setPalette(rule);
}

QFrame* makePanelDivider(QWidget* parent) {
    auto* divider = new QFrame(parent);
    divider->setFrameShape(QFrame::HLine);
    // A plain frame line is drawn in the palette's WindowText colour, the one paintPanelDivider()
    // sets.
    divider->setFrameShadow(QFrame::Plain);
    return divider;
}

}  // namespace

// The panel's view of the shared clip export service; a service that is gone shows nothing running.
class TranscriptSidebarClipExports final : public TranscriptClipExporting {
public:
    explicit TranscriptSidebarClipExports(ClipExportService& service) : m_service(&service) {}
    // Null once the service has been destroyed. setParameters() compares it with the service it
    // was given to decide whether this adapter can stay.
    ClipExportService* service() const { return m_service; }
    TranscriptExportServiceState exportState() const override {
        if (!m_service) return {};
        return {m_service->isExporting(), m_service->isCancelling(), m_service->progressText(),
                m_service->lastOutputURLs(), m_service->lastNote()};
    }
    void exportRequest(const ClipExportRequest& request) override {
        if (m_service) m_service->exportRequest(request);
    }
    void cancel() override {
        if (m_service) m_service->cancel();
    }
    void revealLastOutputs() override {
        if (m_service) m_service->revealLastOutputs();
    }

private:
    // Not owned. The guarded pointer is tested on each call because the service can go while the
    // panel still holds the adapter.
    QPointer<ClipExportService> m_service;
};

// Gives the last row that starts at or before the time. With starts 0, 4 and 9, time 5 gives row
// 1, time 9 gives row 2 and a time before the first start gives none. The scan ends at the first
// later start, so the segments must be in order of their start times.
std::optional<int> transcriptCurrentRow(const std::vector<TranscriptSegment>& segments, double seconds) {
    // Every comparison with NaN is false, so the scan below would run to the end and mark the last
    // row.
    if (!std::isfinite(seconds)) return std::nullopt;
    std::optional<int> row;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (segments[i].startSeconds > seconds) break;
        row = int(i);
    }
    return row;
}

// The order of the build calls matters. The actions are made in the initializer list because
// buildSelectionBar() passes them on, and that call also creates m_body, which the find row and
// the empty states are put into. buildRowList() only makes the list; buildEmptyStates() then
// places it in the body.
TranscriptSidebarView::TranscriptSidebarView(QWidget* parent)
    : QWidget(parent),
      m_actions(std::make_unique<TranscriptPanelActions>(nullptr, QSettings())) {
    setAutomationIdentifier(this, kTranscriptSidebarID);
    // A QWidget subclass paints a style sheet's background only with this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    // One column: the header, its divider, then the sections below in the body's margins.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildHeader(layout);
    buildSelectionBar(layout);
    buildFindAndRanges(m_body);
    buildRowList();
    buildEmptyStates(m_body);
    // Last in the panel's column, below the selection summary.
    static_cast<QVBoxLayout*>(QWidget::layout())->addWidget(m_find->footer());
    // The loading label and the list stay hidden until rebuildRows() chooses, so a new panel
    // starts with its no-transcript state.
    m_empty->hide();
    m_list->hide();
    // A single click waits on this timer, so that a double click can still take its place.
    m_tapTimer.setSingleShot(true);
    connect(&m_tapTimer, &QTimer::timeout, this, &TranscriptSidebarView::runPendingTap);
    m_rowsProbe = new Probe(QString::fromUtf8(kTranscriptPanelRowsProbeID), this);
    static_cast<Probe*>(m_rowsProbe)->setText(QStringLiteral("0"));
    m_panelProbe = new Probe(QString::fromUtf8(kTranscriptPanelID), this);
    m_followProbe = new Probe(QString::fromUtf8(kTranscriptPanelFollowProbeID), this);
    m_visibleProbe = new Probe(QString::fromUtf8(kTranscriptPanelVisibleProbeID), this);
    refreshFollowControls();
    refreshEmptyState();
}

// The header: follow and jump, the title, export and close, then its divider.
void TranscriptSidebarView::buildHeader(QVBoxLayout* layout) {
    m_header = new QWidget(this);
    setAutomationIdentifier(m_header, kTranscriptPanelID);
    // The header's resizes reach fitHeader() through the event filter.
    m_header->installEventFilter(this);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(kDockedHeaderPadding);
    header->setSpacing(10);
    m_followToggle = new QToolButton(m_header);
    m_followToggle->setAutoRaise(true);
    setAutomationIdentifier(m_followToggle, kTranscriptPanelFollowToggleID);
    // The header's buttons outlive the model, which rebuildModel() replaces or leaves out, so
    // their handlers look it up and test it at the click.
    connect(m_followToggle, &QToolButton::clicked, this, [this] {
        if (m_model) m_model->toggleFollowPlayback(currentID());
    });
    m_jump = new QToolButton(m_header);
    m_jump->setAutoRaise(true);
    m_jump->setText(tr("Jump to Current"));
    m_jump->setToolTip(tr("Scroll to the playing row and resume following playback"));
    m_jump->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_jump->setAccessibleName(m_jump->text());
    // Holds the button at its size hint, the width that fitHeader() adds up for it.
    m_jump->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAutomationIdentifier(m_jump, kTranscriptPanelJumpToCurrentID);
    connect(m_jump, &QToolButton::clicked, this, [this] {
        if (m_model) m_model->jumpToCurrent(currentID());
    });
    header->addWidget(m_followToggle);
    header->addWidget(m_jump);
    m_title = new QLabel(tr("Transcript"), this);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_close = new QToolButton(this);
    m_close->setText(QStringLiteral("\u2715"));
    m_close->setAccessibleName(tr("Hide Transcript"));
    m_close->setToolTip(tr("Hide Transcript"));
    m_close->setAutoRaise(true);
    setAutomationIdentifier(m_close, kTranscriptSidebarCloseID);
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_parameters.onClose) m_parameters.onClose();
    });
    m_exportMenu = new QToolButton(m_header);
    m_exportMenu->setAutoRaise(true);
    m_exportMenu->setText(tr("Export Transcript"));
    m_exportMenu->setAccessibleName(m_exportMenu->text());
    m_exportMenu->setToolTip(tr("Export a transcript copy (SRT or JSON) to your Output destination"));
    m_exportMenu->setPopupMode(QToolButton::InstantPopup);
    // No menu arrow beside the icon.
    m_exportMenu->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    // Without an icon Qt draws the button's text instead, so a symbol that cannot be loaded still
    // leaves a readable button.
    if (const std::optional<SymbolImage> symbol = loadSymbolImage("square.and.arrow.up", {}))
        m_exportMenu->setIcon(QIcon(QPixmap::fromImage(symbol->image)));
    auto* exports = new QMenu(m_exportMenu);
    for (const TranscriptExportFormat format :
         {TranscriptExportFormat::srt, TranscriptExportFormat::webVTT, TranscriptExportFormat::json})
        exports->addAction(QString::fromStdString(exportActionTitle(format)), this, [this, format] {
            if (!m_parameters.onExport || !m_model) return;
            // The find text only while the rows shown are its matches.
            m_parameters.onExport(format, m_model->exportQuery());
        });
    m_exportMenu->setMenu(exports);
    // It never holds the row wider than its controls: it goes when there is no room.
    m_title->setMinimumWidth(1);
    header->addWidget(m_title);
    // The flexible space between the two sides, never narrower than 8.
    header->addSpacerItem(new QSpacerItem(kHeaderGap, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    header->addWidget(m_exportMenu);
    header->addWidget(m_close);
    layout->addWidget(m_header);
    m_headerDivider = makePanelDivider(this);
    layout->addWidget(m_headerDivider);
}

// The partial banner, the body's column, then the selection's divider and bar.
void TranscriptSidebarView::buildSelectionBar(QVBoxLayout* layout) {
    m_banner = new TranscriptPartialBannerView(this);
    m_banner->hide();
    layout->addWidget(m_banner);
    m_bannerDivider = makePanelDivider(this);
    m_bannerDivider->hide();
    layout->addWidget(m_bannerDivider);
    // The body is the one part of the column with a stretch: it takes the spare height and the
    // selection bar stays at the bottom. It is created here because its place is between the
    // banner and the selection's divider; its content follows later.
    m_body = new QVBoxLayout;
    m_body->setSpacing(8);
    layout->addLayout(m_body, 1);
    m_selectionDivider = makePanelDivider(this);
    m_selectionDivider->hide();
    layout->addWidget(m_selectionDivider);
    // The selection's actions go in the bar's content.
    auto* selectionActions = new QWidget(this);
    setAutomationIdentifier(selectionActions, kTranscriptPanelSelectionActionsID);
    auto* selectionActionsLayout = new QVBoxLayout(selectionActions);
    selectionActionsLayout->setContentsMargins(0, 0, 0, 0);
    // The last argument is the shortcut scope: the export and merge keys then work anywhere in the
    // panel, not just with the focus in the bar.
    m_selectionActions = new TranscriptSelectionActionsView(*m_actions, selectionActions, this);
    // The bar does not store the options itself; they return to it through the refresh that
    // setExportOptions() makes.
    m_selectionActions->onOptionsChange = [this](const ClipExportOptions& options) { setExportOptions(options); };
    m_selectionActions->onExported = [this] { refreshExportResult(); };
    selectionActionsLayout->addWidget(m_selectionActions);
    // Clearing looks up the stack at the press, because rebuildModel() replaces the stack while
    // this bar stays.
    m_selectionBar = new SelectionActionBar(QString(), QString(), std::nullopt, SelectionActionBarStyle::inline_,
                                            [this] {
                                                if (m_stack) m_stack->clearSelection();
                                            },
                                            true, selectionActions, this);
    setAutomationIdentifier(m_selectionBar, kTranscriptPanelSelectionID);
    // The panel is narrow: its fixed title wraps rather than being cut.
    m_selectionBar->setTitleLineLimit(3);
    m_selectionBar->hide();
    layout->addWidget(m_selectionBar);
}

// In the body: the find row with its actions, then the tagged ranges' lines.
void TranscriptSidebarView::buildFindAndRanges(QVBoxLayout* layout) {
    m_find = new TranscriptFindRow(this);
    // The list does not exist yet at this point. The callback reads the member when it runs, by
    // which time buildRowList() has set it.
    m_find->onFocusRows = [this] { m_list->setFocus(Qt::OtherFocusReason); };
    m_play = new TranscriptPlayMomentsButton(m_find->actionRow());
    m_find->actionControls()->insertWidget(0, m_play);
    layout->addWidget(m_find);
    layout->addWidget(m_find->actionRow());

    // The tagged ranges' lines scroll past three, so a file with many tags
    // keeps its rows and its selection bar in the panel.
    m_rangesScroll = new QScrollArea(this);
    m_rangesScroll->setFrameShape(QFrame::NoFrame);
    m_rangesScroll->setWidgetResizable(true);
    m_rangesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rangesScroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_rangesScroll->hide();
    // Made without a parent: setWidget() below gives it to the scroll area, which owns it from
    // then on.
    m_ranges = new QWidget;
    setAutomationIdentifier(m_ranges, kTranscriptSidebarRangesID);
    m_rangesLayout = new QVBoxLayout(m_ranges);
    m_rangesLayout->setContentsMargins(0, 0, 0, 0);
    m_rangesLayout->setSpacing(2);
    m_rangesScroll->setWidget(m_ranges);
    layout->addWidget(m_rangesScroll);

}

// The rows' list, its model and delegate, its scrolling and its menu.
void TranscriptSidebarView::buildRowList() {
    m_list = new QListView(this);
    setAutomationIdentifier(m_list, kTranscriptSidebarListID);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWordWrap(true);
    // Rows wrap to the list's width: heights differ and follow its resizes.
    m_list->setUniformItemSizes(false);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(false);
    // Each row is known by its key, which applyRows() keeps distinct even for repeated segment
    // indexes. The second function answers the data roles and reads the interaction when asked, so
    // the accessibility value tells the selection, focus and playing state of that moment rather
    // than of the last rebuild.
    m_rows = new KeyedListModel<TranscriptListRow>(
        [](const TranscriptListRow& row) { return row.key; },
        [this](const TranscriptListRow& row, int, int role) -> QVariant {
            const QString time = sidebarTimeText(row.segment.startSeconds);
            switch (role) {
            case Qt::DisplayRole:
                return time + QStringLiteral("  ") + QString::fromStdString(row.segment.text);
            case Qt::ToolTipRole:
                return QStringLiteral("Select ") + time + QStringLiteral("; click the time or double-click to play");
            case KeyedItemModel::AccessibilityIdentifierRole:
                return QString::fromUtf8(kTranscriptPanelSegmentPrefix) + row.key;
            case Qt::AccessibleDescriptionRole: {
                // A repeated row shares its index with the first row of that index and would
                // report that row's state as its own, so it reports nothing.
                if (!row.selectable || !m_interaction) return QString();
                const std::int64_t id = row.segment.index;
                const std::optional<std::int64_t> current = currentID();
                return QString::fromStdString(transcriptRowAccessibilityValue(
                    m_interaction->selectedSegmentIDs().contains(id), m_interaction->selectionFocusID() == id,
                    m_interaction->lastActivatedSegmentID() == id, current == id));
            }
            default:
                return {};
            }
        },
        1, {}, this);
    m_list->setModel(m_rows);
    // A row out of range gives null. The pointer refers to an item held by the list model, so it
    // must not be kept past the next change of the rows.
    m_delegate = new TranscriptRowDelegate(m_list, [this](int row) -> const TranscriptListRow* {
        return row >= 0 && row < m_rows->rowCount() ? &m_rows->itemAt(row) : nullptr;
    });
    m_list->setItemDelegate(m_delegate);
    // Reveals place a row to the pixel.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    QScrollBar* bar = m_list->verticalScrollBar();
    m_scrollAnimation = new QPropertyAnimation(bar, "value", this);
    m_scrollAnimation->setDuration(200);
    m_scrollAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    // Qt emits finished only when the animation reaches its end, not when it is stopped on the
    // way. Code that stops it has to set m_ownScroll itself, as scrollTo() and the wheel handling
    // do.
    connect(m_scrollAnimation, &QPropertyAnimation::finished, this, [this] { m_ownScroll = false; });
    // The user's own scrolling; setValue emits neither.
    const auto userScrolled = [this] {
        if (m_ownScroll || !m_model) return;
        m_model->suspendFollowOnUserScroll();
    };
    // Taking hold of the handle and the bar's step and page actions count as the user's. The wheel
    // is caught in eventFilter() instead.
    connect(bar, &QAbstractSlider::sliderPressed, this, userScrolled);
    connect(bar, &QAbstractSlider::actionTriggered, this, userScrolled);
    // A new value moves the rows and a new range means their layout changed; in both cases the set
    // of visible rows may differ.
    connect(bar, &QAbstractSlider::valueChanged, this, &TranscriptSidebarView::scheduleVisibilityPass);
    connect(bar, &QAbstractSlider::rangeChanged, this, &TranscriptSidebarView::scheduleVisibilityPass);
    // The interaction holds the selection; the list only shows it.
    m_list->setSelectionMode(QAbstractItemView::MultiSelection);
    m_list->setFocusPolicy(Qt::StrongFocus);
    // Focus, key, move and show events arrive at the list, but mouse and wheel events at its
    // viewport, so both are watched.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu belongs to the row under the pointer, whether or not it is selected. A point below
    // the last row has no index and opens nothing, and the menu deletes itself when it closes.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_list->indexAt(at);
        if (!index.isValid()) return;
        QMenu* menu = rowContextMenu(index.row());
        if (!menu) return;
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(at));
    });
}

// In the body: the untranscribed ranges, the rows, then the loading and no-transcript states.
void TranscriptSidebarView::buildEmptyStates(QVBoxLayout* layout) {
    m_untranscribed = new QWidget(this);
    setAutomationIdentifier(m_untranscribed, kTranscriptUntranscribedRangesID);
    m_untranscribed->hide();
    layout->addWidget(m_untranscribed);
    // The rows give up their height first: what appears above them (the
    // action row, a tagged range's line) never pushes the selection bar down.
    m_list->setMinimumHeight(1);
    // The list, the loading label and the no-transcript block share the body's stretch.
    // rebuildRows() shows exactly one of them, so each gets the full height in turn.
    layout->addWidget(m_list, 1);
    m_empty = new QLabel(tr("Loading Transcript\u2026"), this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    layout->addWidget(m_empty, 1);
    m_noTranscript = new QWidget(this);
    auto* noTranscript = new QVBoxLayout(m_noTranscript);
    noTranscript->setContentsMargins(20, 20, 20, 20);
    noTranscript->setSpacing(10);
    noTranscript->addStretch(1);
    auto* symbol = new QLabel(m_noTranscript);
    symbol->setAlignment(Qt::AlignCenter);
    if (const std::optional<SymbolImage> image = loadSymbolImage("text.badge.xmark", {28, false}))
        symbol->setPixmap(QPixmap::fromImage(
            tinted(image->image, appKitColor(TovrinColorRole::secondaryText, TovrinColorScheme::light,
                                             TovrinColorSchemeContrast::standard))));
    noTranscript->addWidget(symbol);
    m_emptyTitle = new QLabel(tr("No Transcript"), m_noTranscript);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    QFont emphasized = m_emptyTitle->font();
    emphasized.setBold(true);
    m_emptyTitle->setFont(emphasized);
    setAutomationIdentifier(m_emptyTitle, kTranscriptNoTranscriptTitleID);
    noTranscript->addWidget(m_emptyTitle);
    // refreshEmptyState() takes this label as the sign that the block exists and returns while it
    // is null.
    m_emptyMessage = new QLabel(m_noTranscript);
    m_emptyMessage->setAlignment(Qt::AlignCenter);
    m_emptyMessage->setWordWrap(true);
    setAutomationIdentifier(m_emptyMessage, kTranscriptNoTranscriptMessageID);
    noTranscript->addWidget(m_emptyMessage);
    noTranscript->addStretch(1);
    layout->addWidget(m_noTranscript, 1);
}

TranscriptSidebarView::~TranscriptSidebarView() {
    // The interaction comes from outside and may live on; its flag must not keep saying that a
    // list which is gone has the keyboard.
    if (m_interaction) m_interaction->setKeyboardFocused(false);
    // The editor is a window of its own: it goes first, telling no one.
    if (MomentRangeEditorPopover* editor = m_editor) {
        // Cleared before the delete, so that the closing editor cannot call back into a panel that
        // is being destroyed.
        editor->onDone = nullptr;
        editor->onSave = nullptr;
        delete editor;
    }
}

// Takes the host's whole state at once. What changed is worked out first, because the move below
// overwrites the old parameters. Then the order is: the interaction's connection, the model, the
// values pushed into model and stack, the actions' host, and last the refreshes that read all of
// these.
void TranscriptSidebarView::setParameters(TranscriptSidebarParameters parameters) {
    // Without a model the media counts as new, so the tagged ranges are built even when the URL is
    // the same as before.
    const bool newMedia = parameters.mediaURL != m_parameters.mediaURL || !m_model;
    const bool newInteraction = parameters.interaction != m_parameters.interaction;
    const bool newSource = parameters.transcription != m_parameters.transcription;
    const bool newRanges = parameters.tagRanges != m_parameters.tagRanges;
    // A new token counts even for the same time.
    const bool newScrollRequest =
        parameters.externalScrollRequest && parameters.externalScrollRequest != m_parameters.externalScrollRequest;
    m_parameters = std::move(parameters);
    m_interaction = m_parameters.interaction;
    // The old connection goes first, so changes of an interaction that was replaced no longer move
    // this panel. The handler's tests are independent of each other: a change of the selection,
    // for example, mirrors it in the list, queues a publish and may also drop the export result.
    if (newInteraction) {
        disconnect(m_selectionConnection);
        if (m_interaction)
            m_selectionConnection = connect(m_interaction, &ObservableObject::changed, this,
                                            [this](PropertyId id) {
                                                if (id == TranscriptPanelInteraction::focusKey ||
                                                    id == TranscriptPanelInteraction::selectedKey)
                                                    followSelection();
                                                if (id == TranscriptPanelInteraction::focusKey && m_model)
                                                    scrollTo(m_model->followKeyboardFocus(currentID()));
                                                if (id == TranscriptPanelInteraction::lastActivatedKey && m_model) {
                                                    // Playing a row shows that the user wants to be at
                                                    // the playhead again, so following resumes and the
                                                    // jump button is brought up to date.
                                                    m_model->resumeFollowOnActivation();
                                                    refreshFollowControls();
                                                }
                                                if (id == TranscriptPanelInteraction::selectedKey ||
                                                    id == TranscriptPanelInteraction::keyboardFocusKey)
                                                    schedulePublish();
                                                // The result line belongs to the selection it exported.
                                                if (id == TranscriptPanelInteraction::selectedKey &&
                                                    m_actions->showsExportResult()) {
                                                    // The actions are told first, because the refresh
                                                    // after it draws whatever they then report.
                                                    m_actions->selectionChanged();
                                                    refreshExportResult();
                                                }
                                                // A load resets the flag while the list keeps the focus:
                                                // the keys would stop working until it is refocused.
                                                if (id == TranscriptPanelInteraction::keyboardFocusKey &&
                                                    !m_interaction->isKeyboardFocused() && m_list->hasFocus() &&
                                                    m_list->isVisible())
                                                    QMetaObject::invokeMethod(this, [this] {
                                                        // Tested again because the call was queued: the
                                                        // focus, the list's visibility or the interaction
                                                        // may have changed since.
                                                        if (m_interaction && m_list->hasFocus() && m_list->isVisible())
                                                            m_interaction->setKeyboardFocused(true);
                                                    }, Qt::QueuedConnection);
                                            });
    }
    // Floating over the picture: tighter, and the list lets the viewer show through.
    const int margin = m_parameters.isFloating ? 6 : 8;
    // Left, top, right and bottom come to 12, 8, 12, 10 when docked and to 10, 6, 10, 8 when
    // floating.
    m_body->setContentsMargins(margin + 4, margin, margin + 4, margin + 2);
    m_header->layout()->setContentsMargins(m_parameters.isFloating ? kFloatingHeaderPadding : kDockedHeaderPadding);
    for (QFrame* divider : {m_headerDivider, m_bannerDivider, m_selectionDivider})
        paintPanelDivider(divider, m_parameters.design, m_parameters.isFloating);
    m_banner->setDesign(m_parameters.design);
    m_list->viewport()->setAutoFillBackground(!m_parameters.isFloating);
    m_delegate->setDesign(m_parameters.design);
    m_delegate->setFloating(m_parameters.isFloating);
    m_list->setAttribute(Qt::WA_TranslucentBackground, m_parameters.isFloating);
    // The model is constructed on one interaction and one source, so a change of either needs a
    // new model. New media alone keeps it and is handed over with setMediaURL() below.
    if (newInteraction || newSource || !m_model) rebuildModel();
    m_find->setHostInputs(m_parameters.isFloating, m_parameters.clipExports != nullptr, m_parameters.design);
    // The connections watch a single service, so they are all dropped before the next one is
    // watched. Its five signals lead to the same redraw, since refresh() reads the whole status
    // anyway.
    if (m_watchedExports != m_parameters.clipExports) {
        for (const QMetaObject::Connection& c : m_exportConnections) disconnect(c);
        m_exportConnections.clear();
        m_watchedExports = m_parameters.clipExports;
        if (ClipExportService* exports = m_parameters.clipExports) {
            const auto refresh = [this] { refreshExportResult(); };
            m_exportConnections = {connect(exports, &ClipExportService::isExportingChanged, this, refresh),
                                   connect(exports, &ClipExportService::lastOutputURLsChanged, this, refresh),
                                   connect(exports, &ClipExportService::lastNoteChanged, this, refresh),
                                   connect(exports, &ClipExportService::isCancellingChanged, this, refresh),
                                   connect(exports, &ClipExportService::progressTextChanged, this, refresh)};
        }
        refreshExportResult();
    }
    if (newRanges || newMedia) rebuildRanges();
    if (m_model) {
        // The media is set last, when the ranges, the matched rows and the search callback of the
        // same parameters are already in place.
        m_model->setTagRanges(m_parameters.tagRanges);
        m_model->setTagMatchRows(m_parameters.tagMatchRows);
        m_model->setOnSearchMatches(m_parameters.onSearchMatches);
        m_model->setMediaURL(m_parameters.mediaURL);
    }
    // A stack just made by rebuildModel() has these values already; this is for one that stayed
    // while the parameters changed.
    if (m_stack) {
        m_stack->setOnSelectionSpans(m_parameters.onSelectionSpans);
        m_stack->setClipExports(m_parameters.clipExports != nullptr);
        m_stack->setMediaDuration(m_parameters.mediaDuration);
        m_stack->setPaddingSeconds(exportOptions().paddingSeconds);
    }
    // The host's defaults, once: later parameters keep the panel's own options.
    if (m_parameters.defaults && !std::exchange(m_optionsSeeded, true)) {
        // The flag is exchanged only if settings were given, because the test before it fails
        // first. Parameters without settings therefore do not use up the one seeding.
        m_actions->seedExportOptions(*m_parameters.defaults);
        if (m_stack) m_stack->setPaddingSeconds(exportOptions().paddingSeconds);
    }
    if (!m_clipExportsAdapter || m_clipExportsAdapter->service() != m_parameters.clipExports)
        m_clipExportsAdapter = m_parameters.clipExports
                                   ? std::make_unique<TranscriptSidebarClipExports>(*m_parameters.clipExports)
                                   : nullptr;
    // The actions keep a plain pointer to the exporter. Once the adapter above has been replaced
    // they hold the old address until setHost() below, so nothing in between may ask them about
    // exports.
    TranscriptPanelActionHost host;
    host.onPlayMoments = m_parameters.onPlayMoments;
    host.onStopMoments = m_parameters.onStopMoments;
    host.isPlayingMoments = m_parameters.isPlayingMoments;
    host.exporter = m_clipExportsAdapter.get();
    host.onRequestMerge = m_parameters.onRequestMerge;
    host.onTagRanges = m_parameters.onTagRanges;
    host.clipDestinationName = m_parameters.clipDestinationName;
    host.setClipboardText = [](const std::string& text) {
        QApplication::clipboard()->setText(QString::fromStdString(text), QClipboard::Clipboard);
    };
    host.mediaDuration = m_parameters.mediaDuration;
    host.mediaURL = m_parameters.mediaURL;
    m_actions->setHost(std::move(host));
    m_find->setPlayingMoments(m_parameters.isPlayingMoments);
    // The buttons are enabled and titled from the host, so this has to follow setHost().
    refreshActions();
    // The edit controller wraps one tag controller and is replaced along with it, as is the
    // connection for its messages. With no tag controller neither exists.
    if (!m_userTagEdits || m_userTagEdits->controller() != m_parameters.userTags) {
        disconnect(m_tagMessageConnection);
        m_userTagEdits.reset();
        if (UserTagController* tags = m_parameters.userTags) {
            m_userTagEdits = std::make_unique<UserTagMomentEditController>(*tags);
            // The busy refusal's message goes once the change it waited on ends.
            m_tagMessageConnection = connect(tags, &ObservableObject::changed, this, [this](PropertyId id) {
                if (id == UserTagController::errorMessageKey) refreshEditorMessage();
            });
        }
    }
    refreshPartialBanner();
    refreshSelectionBar();
    // Comes after the model and the rows are settled, since it searches them for the playing row.
    setCurrentTime(m_parameters.currentTime);
    refreshEmptyState();
    refreshFollowControls();
    // Handled once the model has the media and ranges of these parameters. The same request in
    // later parameters does not count as new, so it is not repeated.
    if (newScrollRequest && m_model) m_model->handleExternalScrollRequest(m_parameters.externalScrollRequest->seconds);
    schedulePublish();
}

// Any number of calls before control returns to the event loop make one publish. The flag is
// cleared before the work, so a change that comes up during publishing queues another pass instead
// of being lost.
void TranscriptSidebarView::schedulePublish() {
    if (std::exchange(m_publishQueued, true)) return;
    QMetaObject::invokeMethod(this, [this] {
        m_publishQueued = false;
        publishFocusedValues();
    }, Qt::QueuedConnection);
}

void TranscriptSidebarView::publishFocusedValues() {
    // When the host switches to another set of focused values, or to none, the old set is emptied
    // of this panel's entries; otherwise its commands would still lead here.
    if (m_published && m_published != m_parameters.focusedValues)
        for (const char* key : {kDocumentFindActionsKey, kDocumentFindOpenCommandKey, kDocumentFindNextCommandKey,
                                kDocumentFindPreviousCommandKey, kTranscriptTagActionKey})
            m_published->withdraw(this, QString::fromUtf8(key));
    m_published = m_parameters.focusedValues;
    FocusedValues* focused = m_parameters.focusedValues;
    if (!focused) return;
    const auto keys = {kDocumentFindActionsKey, kDocumentFindOpenCommandKey, kDocumentFindNextCommandKey,
                       kDocumentFindPreviousCommandKey};
    TranscriptSidebarModel* model = m_model.get();
    if (model && model->publishesFindActions()) {
        // The published functions are held elsewhere and may be called after the panel is gone, so
        // they keep a guarded pointer. They also test the model, which can be replaced between
        // publishing and use.
        QPointer<TranscriptSidebarView> self(this);
        const auto step = [self](int by) {
            if (self && self->m_model) self->m_model->stepMatch(by);
        };
        DocumentFindActions actions{[self] { if (self && self->m_model) self->m_model->requestFindFocus(); },
                                    [step] { step(1); }, [step] { step(-1); }, model->findActionsCanStep(), true};
        // The same functions go out twice: together as the find actions and singly as commands.
        // Next and previous move by +1 and -1 and are enabled together through canStep.
        focused->publish(this, kDocumentFindActionsKey, actions);
        focused->publish(this, kDocumentFindOpenCommandKey, FocusedCommand{actions.open, actions.canOpen});
        focused->publish(this, kDocumentFindNextCommandKey, FocusedCommand{actions.next, actions.canStep});
        focused->publish(this, kDocumentFindPreviousCommandKey, FocusedCommand{actions.previous, actions.canStep});
    } else {
        for (const char* key : keys) focused->withdraw(this, QString::fromUtf8(key));
    }
    if (model && model->publishesTagAction(bool(m_parameters.onTagRanges))) {
        QPointer<TranscriptSidebarView> self(this);
        // The selection is read when the action runs, not when it is published, so it tags the
        // rows selected at that moment. The ranges are taken from all loaded rows, including those
        // a search hides.
        focused->publish(this, kTranscriptTagActionKey, TranscriptTagAction{[self] {
                             if (!self || !self->m_interaction || !self->m_parameters.onTagRanges) return;
                             self->m_parameters.onTagRanges(TranscriptPresentation::intervals(
                                 self->loadedRows(), self->m_interaction->selectedSegmentIDs()));
                         }});
    } else {
        focused->withdraw(this, QString::fromUtf8(kTranscriptTagActionKey));
    }
}

void TranscriptSidebarView::rebuildModel() {
    // Taken down from the outside in: the stack is built on the model and the actions point to it,
    // so both let go before the model is deleted.
    disconnect(m_corpusConnection);
    m_stack.reset();
    m_actions->setModel(nullptr);
    m_model.reset();
    if (!m_interaction) return;
    QPointer<TranscriptionCoordinator> coordinator = m_parameters.transcription;
    m_model = std::make_unique<TranscriptSidebarModel>(
        *m_interaction, [coordinator](const std::string& path) {
            // A coordinator that has been destroyed answers at once with no segments, so a load
            // still completes.
            return coordinator ? coordinator->transcriptSegments(path)
                               : QtFuture::makeReadyFuture(std::vector<TranscriptSegment>{});
        });
    // One change can meet several of these tests, and their order counts. For new segments
    // showSegments() comes first, because the untranscribed ranges and the follow controls below
    // read the m_segments it stores.
    connect(m_model.get(), &ObservableObject::changed, this, [this](PropertyId id) {
        if (id == TranscriptSidebarModel::segmentsKey || id == TranscriptSidebarModel::presentationKey) schedulePublish();
        if (id == TranscriptSidebarModel::segmentsKey) showSegments(m_model->displayedSegments());
        // Matches only shows the matches of the newest presentation.
        if ((id == TranscriptSidebarModel::presentationRevisionKey || id == TranscriptSidebarModel::matchesOnlyKey) &&
            m_model->displayedSegments() != m_segments)
            showSegments(m_model->displayedSegments());
        // Loading can start or end without new segments; the choice between rows, loading label
        // and no-transcript block is then made again.
        if (id == TranscriptSidebarModel::loadingKey) rebuildRows();
        if (id == TranscriptSidebarModel::scrollTargetKey && m_model->scrollTargetID())
            scrollTo(m_model->revealRequestedRow(m_parameters.design.reduceMotion));
        if (id == TranscriptSidebarModel::presentationKey || id == TranscriptSidebarModel::segmentsKey)
            rebuildUntranscribedRanges();
        // Matches, tags and times are drawn from the presentation: the rows it changed repaint.
        if (id == TranscriptSidebarModel::presentationKey) {
            // Rows before the mark: markCurrentRow() looks for the playing row among the rows as
            // they are after this step.
            applyRows();
            markCurrentRow();
        }
        if (id == TranscriptSidebarModel::canonicalPathKey) {
            refreshEmptyState();
            refreshPartialBanner();
        }
        if (id == TranscriptSidebarModel::segmentsKey) refreshSelectionBar();
        if (id == TranscriptSidebarModel::followSuspendedKey || id == TranscriptSidebarModel::followsPlaybackKey ||
            id == TranscriptSidebarModel::segmentsKey)
            refreshFollowControls();
    });
    m_actions->setModel(m_model.get());
    // Connected after the handler above. Qt calls slots in the order they were connected, so the
    // rows are up to date when the buttons are refreshed.
    connect(m_model.get(), &ObservableObject::changed, this, [this](PropertyId id) {
        if (id == TranscriptSidebarModel::matchRangesKey || id == TranscriptSidebarModel::segmentsKey ||
            id == TranscriptSidebarModel::presentationKey)
            refreshActions();
    });
    // A new stack publishes nothing until the selection or the padding changes.
    m_stack = std::make_unique<TranscriptPanelStack>(*m_model);
    m_stack->setClipExports(m_parameters.clipExports != nullptr);
    m_stack->setMediaDuration(m_parameters.mediaDuration);
    m_stack->setPaddingSeconds(exportOptions().paddingSeconds);
    m_stack->setOnSelectionSpans(m_parameters.onSelectionSpans);
    // The stack is the context object here, so this connection ends by itself when rebuildModel()
    // replaces the stack.
    connect(m_interaction, &ObservableObject::changed, m_stack.get(), [this](PropertyId id) {
        if (id == TranscriptPanelInteraction::selectedKey) {
            refreshSelectionBar();
            refreshActions();
            loadDestinationLabel();
        }
    });
    disconnect(m_statusConnection);
    if (coordinator)
        m_statusConnection = connect(coordinator, &TranscriptionCoordinator::statusByPathChanged, this, [this] {
            refreshEmptyState();
            refreshPartialBanner();
        });
    if (coordinator)
        m_corpusConnection = connect(coordinator, &TranscriptionCoordinator::latestCorpusChangeChanged, this,
                                     [this, coordinator] {
                                         // The coordinator is tested again because the lambda
                                         // holds only a guarded pointer to it.
                                         if (m_model && coordinator) m_model->corpusChanged(coordinator->latestCorpusChange());
                                     });
    // The find row gets the model last, with the signals connected, so that anything it changes
    // there is already drawn.
    m_find->setModel(m_model.get());
}

// With a model the segments take the normal way: the model stores them and its signal brings them
// back to showSegments(). Only a panel without a model shows them directly.
void TranscriptSidebarView::setSegments(std::vector<TranscriptSegment> segments) {
    if (m_model) return m_model->showSegments(std::move(segments));
    showSegments(std::move(segments));
}

// All loaded rows, as opposed to m_segments, which holds the rows displayed and is shorter while
// only matches are shown. Exports, tagging and the width of the time column go by this list.
const std::vector<TranscriptSegment>& TranscriptSidebarView::loadedRows() const {
    return m_model ? m_model->segments() : m_segments;
}

void TranscriptSidebarView::showSegments(std::vector<TranscriptSegment> segments) {
    m_segments = std::move(segments);
    rebuildRows();
}

// Negative when the segment is not displayed. The index as text is the key of its first row, so a
// repeated index leads there. The size is checked because showSegments() replaces m_segments
// before the list gets its new rows, and in between a row number could lie past the end.
int TranscriptSidebarView::rowOfSegment(std::int64_t id) const {
    const int row = m_rows->rowOf(QString::number(id));
    return row < int(m_segments.size()) ? row : -1;
}

// Builds the list's rows from the displayed segments and the current presentation. It runs both
// for new rows and for a new presentation of the same ones, and leaves the selection, a waiting
// tap and the current row alone; rebuildRows() takes care of those.
void TranscriptSidebarView::applyRows() {
    const TranscriptPresentation* presentation = m_model ? &m_model->presentation() : nullptr;
    std::vector<TranscriptListRow> rows;
    rows.reserve(m_segments.size());
    std::set<std::int64_t> seen;
    double largestStart = 0;
    for (const TranscriptSegment& segment : m_segments) {
        TranscriptListRow row;
        // A repeated index is shown under a display-only key, never selected by it.
        row.selectable = seen.insert(segment.index).second;
        // Indexes 7, 8, 7 get the keys "7", "8" and "7.row2": the number of rows built so far
        // keeps the third key distinct from the first.
        row.key = row.selectable ? QString::number(segment.index)
                                 : QString::number(segment.index) + QStringLiteral(".row") + QString::number(rows.size());
        row.segment = segment;
        // Without an active search both flags stay false, so the rows are neither marked as
        // matches nor dimmed.
        if (presentation && presentation->isSearchActive) {
            row.isMatch = presentation->matchIDSet.contains(segment.index);
            row.isDimmed = !row.isMatch;
        }
        // Tags and decorations are looked up by index, so a repeated row goes without them rather
        // than showing those of the first.
        if (presentation && row.selectable) {
            if (const auto tags = presentation->rowTags.find(segment.index); tags != presentation->rowTags.end())
                row.tags = tags->second;
            if (const auto found = presentation->decorations.find(segment.index);
                found != presentation->decorations.end())
                row.decoration = found->second;
        }
        // A start time that is not finite cannot be laid out as a time and is left out of the
        // measure.
        if (std::isfinite(segment.startSeconds)) largestStart = std::max(largestStart, segment.startSeconds);
        rows.push_back(std::move(row));
    }
    // The column fits every loaded row, shown or not; a presentation still
    // built from the previous rows would size it by theirs.
    const std::vector<TranscriptSegment>& loaded = loadedRows();
    for (const TranscriptSegment& segment : loaded)
        if (std::isfinite(segment.startSeconds)) largestStart = std::max(largestStart, segment.startSeconds);
    const bool newColumn = m_delegate->setTimeTemplate(presentation && presentation->segments == loaded
                                                           ? presentation->timeTemplate
                                                           : TranscriptPresentation::timeTemplateFor(largestStart));
    const std::vector<std::string> terms = presentation ? presentation->highlightTerms : std::vector<std::string>{};
    // Compared before the setter replaces the old terms. They are kept in the delegate and not in
    // the rows, so a row can need repainting although its own data is unchanged; the viewport
    // update below sees to that.
    const bool newTerms = terms != m_delegate->highlightTerms();
    m_delegate->setHighlightTerms(terms);
    m_rows->apply(std::move(rows));
    // A wider time column rewraps every row: the list lays them out again.
    if (newColumn && m_rows->rowCount() > 0) emit m_delegate->sizeHintChanged(m_rows->index(0, 0));
    if (newTerms) m_list->viewport()->update();
    // Clicks up to the end of the time column (plus 8) play; the zone only
    // widens until the next load, whatever rows a search leaves.
    if (m_model) m_model->recordTimeColumnWidth(m_delegate->timeColumnEnd());
    // handleRowTap() measures clicks against this width. With a model it is the width the model
    // has recorded, otherwise the one just laid out.
    m_timeColumnWidth = m_model ? m_model->timeColumnWidth() : m_delegate->timeColumnEnd();
}

// Starts afresh for a new set of rows: builds them, chooses which of the three body states shows,
// and resets what referred to the old rows before marking and selecting in the new ones.
void TranscriptSidebarView::rebuildRows() {
    applyRows();
    const bool loading = m_model && m_model->isLoading();
    // A click still waiting for the double-click interval was made on the old rows; it is dropped
    // rather than played or selected after the change.
    m_pendingTap.reset();
    // Matches only may show none of the loaded rows.
    const bool hasRows = !loadedRows().empty();
    m_list->setVisible(hasRows);
    m_empty->setVisible(!hasRows && loading);
    m_noTranscript->setVisible(!hasRows && !loading);
    refreshEmptyState();
    static_cast<Probe*>(m_rowsProbe)->setText(loading ? QStringLiteral("loading")
                                                      : QString::number(m_segments.size()));
    // The model resets the interaction for its own loads.
    if (m_interaction && !m_model) {
        m_interaction->reset(m_segments);
        m_interaction->setVisibleSegments(m_segments);
    }
    // With the row forgotten and the first appearance set, markCurrentRow() below marks the
    // playing row without scrolling to it.
    m_currentRow.reset();
    m_firstAppearance = true;
    markCurrentRow();
    followSelection();
    scheduleVisibilityPass();
    refreshFollowControls();
}

void TranscriptSidebarView::rebuildRanges() {
    // takeAt() hands over the layout item only, so the button it held is deleted separately.
    while (QLayoutItem* item = m_rangesLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const ViewerTagRange& range : m_parameters.tagRanges) {
        auto* button = new QToolButton(m_ranges);
        const QString names = QString::fromStdString([&] {
            std::string joined;
            for (const std::string& tag : range.tags) joined += (joined.empty() ? "" : ", ") + tag;
            return joined;
        }());
        button->setText(sidebarTimeText(range.interval.startSeconds()) + QStringLiteral("\u2013") +
                        sidebarTimeText(range.interval.endSeconds()) + QStringLiteral("  ") + names);
        button->setToolTip(tr("Play, export or merge this tagged range"));
        button->setPopupMode(QToolButton::InstantPopup);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        setAutomationIdentifier(button, QStringLiteral("transcript.sidebar.tag-range.") +
                                            QString::fromStdString(range.id()));
        // Filled when opened: the playhead entries are enabled by where playback is then.
        auto* holder = new QMenu(button);
        // The range is captured by value, because the vector it comes from is replaced with the
        // next parameters while the button may still be there.
        connect(holder, &QMenu::aboutToShow, this, [this, holder, range] {
            holder->clear();
            // clear() leaves the menu built for the last opening behind as a child. Without this
            // delete each opening would add one more.
            for (QMenu* built : holder->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) delete built;
            QMenu* built = taggedRangeMenu(range, holder);
            // The actions still belong to the built menu, so it has to live as long as the holder
            // shows them; as the holder's child it stays until the next opening.
            for (QAction* action : built->actions()) holder->addAction(action);
        });
        button->setMenu(holder);
        m_rangesLayout->addWidget(button);
    }
    m_rangesScroll->setVisible(!m_parameters.tagRanges.empty());
    // As high as its lines, up to three of them.
    int lines = 0, height = 0;
    for (int i = 0; i < m_rangesLayout->count() && lines < kShownRangeLines; ++i, ++lines)
        height += m_rangesLayout->itemAt(i)->sizeHint().height() + (i > 0 ? m_rangesLayout->spacing() : 0);
    m_rangesScroll->setFixedHeight(height);
}

// Serves both the range buttons and the submenus of a row's context menu. The seek and edit
// callbacks and the playhead hold a guarded pointer to the panel and do nothing, or answer 0, once
// it is gone.
QMenu* TranscriptSidebarView::taggedRangeMenu(const ViewerTagRange& range, QWidget* parent) {
    TranscriptMomentMenuHost host;
    host.mediaURL = m_parameters.mediaURL;
    host.mediaDuration = m_parameters.mediaDuration;
    // A function rather than a value, so whoever asks gets the position at that moment.
    host.playhead = [self = QPointer<TranscriptSidebarView>(this)] {
        return self ? self->m_parameters.currentTime : 0.0;
    };
    host.onSeek = [self = QPointer<TranscriptSidebarView>(this)](double seconds) {
        if (self && self->m_parameters.onSeek) self->m_parameters.onSeek(seconds);
    };
    host.onRangeAction = m_parameters.onRangeAction;
    if (UserTagController* tags = m_parameters.userTags)
        host.tagEdits = std::make_shared<UserTagControllerMomentEdits>(*tags);
    // The editor saves through the tag controller or the host's Moment edits.
    if (m_parameters.userTags || m_parameters.momentEdits)
        host.onEdit = [self = QPointer<TranscriptSidebarView>(this)](const MomentEditRequest& request) {
            // After the menu has closed: the editor is a popup of its own.
            QMetaObject::invokeMethod(self, [self, request] {
                if (self) self->setEditingMoment(request);
            }, Qt::QueuedConnection);
        };
    return makeTaggedMomentMenu(transcriptMomentMenuContent(range, host), parent);
}

const ClipExportOptions& TranscriptSidebarView::exportOptions() const { return m_actions->exportOptions(); }

bool TranscriptSidebarView::showsExportResult() const { return m_actions->showsExportResult(); }

// Stores the options in the host's settings when it gave some, otherwise in the application's
// default ones. When the actions answer false, nothing is passed on or redrawn.
void TranscriptSidebarView::setExportOptions(const ClipExportOptions& options) {
    QSettings standard;
    QSettings& defaults = m_parameters.defaults ? *m_parameters.defaults : standard;
    if (!m_actions->setExportOptions(options, defaults)) return;
    // The padding goes to the stack before the bar is refreshed, because the bar's summary is
    // taken from the stack.
    if (m_stack) m_stack->setPaddingSeconds(options.paddingSeconds);
    refreshSelectionBar();
    refreshActions();
}

void TranscriptSidebarView::refreshActions() {
    m_play->refresh(*m_actions);
    m_selectionActions->refresh();
}

// The label may arrive after the panel has been closed, hence the guarded pointer. The callback
// carries no value: the label is read from the actions, and none clears the destination shown.
void TranscriptSidebarView::loadDestinationLabel() {
    const QPointer<TranscriptSidebarView> self(this);
    m_actions->loadClipDestinationLabel([self] {
        if (!self) return;
        const std::optional<std::string>& label = self->m_actions->clipDestinationLabel();
        self->m_selectionBar->setDestination(label ? std::optional(QString::fromStdString(*label)) : std::nullopt);
    });
}

// Exports the one row whatever is selected. Its range is worked out from all loaded rows, so it
// does not depend on which rows a search leaves displayed.
void TranscriptSidebarView::exportSegmentAsMoment(const TranscriptSegment& segment) {
    exportRanges(TranscriptClipSlicer::rangesForSegments(loadedRows(), {segment.index}, exportOptions().paddingSeconds,
                                                         m_parameters.mediaDuration),
                 false, false);
}

void TranscriptSidebarView::exportRanges(std::vector<ClipRange> ranges, bool merged, bool forceAsk) {
    m_actions->exportRanges(std::move(ranges), merged, forceAsk);
    refreshExportResult();
}

void TranscriptSidebarView::refreshExportResult() {
    if (m_selectionActions) m_selectionActions->refresh();
}

void TranscriptSidebarView::setCurrentTime(double seconds) {
    m_parameters.currentTime = seconds;
    // While playback stays within one row this finds the same row and returns early, so frequent
    // calls cost little more than the search.
    markCurrentRow();
}

// The answer comes from the presentation, not from the rows displayed, so it can name a segment
// the list does not show. rowOfSegment() is then negative.
std::optional<std::int64_t> TranscriptSidebarView::currentID() const {
    if (!m_model) return std::nullopt;
    return m_model->presentation().segmentIndex(m_parameters.currentTime);
}

// Finds the playing row in one of three ways. When the list shows as many rows as the presentation
// has, its sorted start times are searched; when only matches are shown, the playing segment is
// looked up among them and may be missing; otherwise the displayed segments are scanned.
void TranscriptSidebarView::markCurrentRow() {
    std::optional<int> row;
    if (m_model && m_model->presentation().segments.size() == m_segments.size()) {
        // The binary search; rows are the presentation's segments in order.
        const std::vector<double>& starts = m_model->presentation().startTimes;
        if (std::isfinite(m_parameters.currentTime)) {
            // This finds the first start after the time, and the row before it is playing. With
            // starts 0, 4 and 9, time 4 gives k = 2 and row 1; a time before the first start gives
            // k = 0 and no row.
            const auto k = std::upper_bound(starts.begin(), starts.end(), m_parameters.currentTime) - starts.begin();
            if (k > 0) row = int(k - 1);
        }
    } else if (m_model && m_model->showsMatchesOnly() && m_model->presentation().isSearchActive) {
        // Matches only: the playing row is marked while it is shown.
        if (const std::optional<std::int64_t> id = currentID())
            if (const int shown = rowOfSegment(*id); shown >= 0) row = shown;
    } else {
        row = transcriptCurrentRow(m_segments, m_parameters.currentTime);
    }
    if (row == m_currentRow) {
        // Nothing to repaint or reveal, but the first appearance is used up: the next change of
        // row may scroll.
        m_firstAppearance = false;
        return;
    }
    const std::optional<int> previous = std::exchange(m_currentRow, row);
    // The delegate learns of the new row before the two rows are measured and repainted, as it
    // draws them by it.
    m_delegate->setCurrentRow(row);
    // Only the two rows repaint, unless bold text wraps one of them to another height.
    for (const std::optional<int> changed : {previous, row}) {
        // Either side may be none, before the first row or after the rows were replaced, and a
        // remembered row may lie past the end of a shorter list.
        if (!changed || *changed >= m_rows->rowCount()) continue;
        const QModelIndex index = m_rows->index(*changed, 0);
        if (m_delegate->boldChangesHeight(*changed))
            emit m_delegate->sizeHintChanged(index);
        else
            m_list->update(index);
    }
    // Rows that have just appeared are marked where they are. On later changes the model decides
    // whether the row is to be revealed, and gives no command if not.
    const bool first = std::exchange(m_firstAppearance, false);
    if (m_model && !first && m_currentRow && std::size_t(*m_currentRow) < m_segments.size())
        scrollTo(m_model->revealFollowedRow(m_segments[std::size_t(*m_currentRow)].index,
                                            m_parameters.design.reduceMotion));
    refreshFollowControls();
}

void TranscriptSidebarView::refreshEmptyState() {
    if (!m_emptyMessage) return;
    std::optional<TranscriptStatus> status;
    if (m_parameters.mediaURL && m_parameters.transcription) {
        // The statuses are keyed by canonical path; looking one up by another spelling of the same
        // file would find nothing. The model's path is used once it is known, otherwise it is
        // worked out here.
        const std::string path = m_model && m_model->canonicalMediaPath() ? *m_model->canonicalMediaPath()
                                                                           : canonicalMediaPathOf(*m_parameters.mediaURL);
        const auto& statuses = m_parameters.transcription->statusByPath();
        if (const auto found = statuses.find(path); found != statuses.end()) status = found->second;
    }
    m_emptyMessage->setText(QString::fromStdString(
        noTranscriptMessage(bool(m_parameters.mediaURL), status, m_parameters.isFolderTranscriptionEnabled)));
    m_emptyTitle->setText(QString::fromStdString(noTranscriptTitle(bool(m_parameters.mediaURL), status)));
}

void TranscriptSidebarView::rebuildUntranscribedRanges() {
    // The old layout goes first, because a widget accepts a new one only when it has none.
    // Deleting it leaves the child widgets alive, so they are deleted next.
    delete m_untranscribed->layout();
    for (QWidget* child : m_untranscribed->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    const std::vector<ViewerTagRange> ranges =
        m_model ? m_model->presentation().untranscribedTagRanges : std::vector<ViewerTagRange>{};
    // The block lives in the segment list: none without rows.
    m_untranscribed->setVisible(!ranges.empty() && !m_segments.empty());
    if (ranges.empty()) return;
    auto* column = new QVBoxLayout(m_untranscribed);
    column->setContentsMargins(8, 0, 8, 6);
    column->setSpacing(4);
    auto* heading = new QLabel(tr("Tagged ranges without transcript"), m_untranscribed);
    QPalette secondary = heading->palette();
    secondary.setColor(QPalette::WindowText, appKitColor(TovrinColorRole::secondaryText, m_parameters.design));
    heading->setPalette(secondary);
    column->addWidget(heading);
    for (const ViewerTagRange& range : ranges) {
        auto* button = new QToolButton(m_untranscribed);
        button->setAutoRaise(true);
        setAutomationIdentifier(button, QStringLiteral("transcript.untranscribedTagRanges.") +
                                            QString::fromStdString(range.id()));
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(4, 2, 4, 2);
        row->setSpacing(6);
        auto* time = new QLabel(sidebarTimeText(range.interval.startSeconds()) + QStringLiteral("\u2013") +
                                    sidebarTimeText(range.interval.endSeconds()),
                                button);
        time->setPalette(secondary);
        // The labels and chips cover the button; letting the mouse through leaves the whole
        // surface clickable.
        time->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(time);
        for (const std::string& tag : range.tags) {
            auto* chip = new Pill(QString::fromStdString(tag), TovrinColorRole::secondaryText, button);
            chip->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(chip);
        }
        row->addStretch(1);
        // The button has no text of its own, so without this a screen reader would find no name.
        button->setAccessibleName(time->text());
        // A tool button takes its size hint from its own text and icon, not from a layout placed
        // inside it, so the size of the row has to be set as the minimum.
        button->setMinimumSize(row->sizeHint());
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const double start = range.interval.startSeconds();
        // Seeks only: the selection and the follow state stay as they are.
        connect(button, &QToolButton::clicked, this, [this, start] {
            if (m_parameters.onSeek) m_parameters.onSeek(start);
        });
        column->addWidget(button);
    }
}

// Queued rather than done at once, so that the rows are measured after the scrolling or resizing
// under way, and only once for a whole series of such events.
void TranscriptSidebarView::scheduleVisibilityPass() {
    if (std::exchange(m_visibilityQueued, true)) return;
    QMetaObject::invokeMethod(this, [this] {
        m_visibilityQueued = false;
        measureVisibleRows();
    }, Qt::QueuedConnection);
}

// Tells the model which segments are on screen. A row counts when at least nine tenths of its
// height shows: of a row 40 high, 37 showing is enough and 35 is not. A hidden or empty list
// reports an empty set.
void TranscriptSidebarView::measureVisibleRows() {
    if (!m_model) return;
    std::set<std::int64_t> ids;
    const QRect viewport = m_list->viewport()->rect();
    if (m_list->isVisible() && viewport.height() > 0 && m_rows->rowCount() > 0) {
        // Starts at the row under the top edge instead of going through the whole transcript. If
        // no row lies at that point the search begins with the first one.
        const QModelIndex top = m_list->indexAt(QPoint(viewport.left() + 1, viewport.top()));
        for (int row = top.isValid() ? top.row() : 0; row < m_rows->rowCount() && row < int(m_segments.size()); ++row) {
            const QRect rect = m_list->visualRect(m_rows->index(row, 0));
            // Rows follow each other downwards, so from here on none can be visible.
            if (rect.top() > viewport.bottom()) break;
            const QRect shown = rect & viewport;
            if (rect.height() > 0 && shown.height() >= 0.9 * rect.height())
                ids.insert(m_segments[std::size_t(row)].index);
        }
    }
    // Gives the lowest and the highest visible index, such as "3 9". It has to be written before
    // the set is moved into the model.
    static_cast<Probe*>(m_visibleProbe)->setText(
        ids.empty() ? QString() : QString::number(*ids.begin()) + QStringLiteral(" ") + QString::number(*ids.rbegin()));
    m_model->updateVisibleRows(std::move(ids));
}

// Carries out a scroll the model has decided on; no command means no scroll. m_ownScroll is set
// for as long as it lasts, so that the scroll bar's handlers do not take it for the user's and
// suspend following.
void TranscriptSidebarView::scrollTo(const std::optional<TranscriptScrollCommand>& command) {
    if (!command) return;
    // An id no longer displayed scrolls nothing.
    const int rowShown = rowOfSegment(command->id);
    if (rowShown < 0) return;
    const QModelIndex item = m_rows->index(rowShown, 0);
    QScrollBar* bar = m_list->verticalScrollBar();
    // A reveal still running gives way, and the new one starts from wherever the bar has got to.
    m_scrollAnimation->stop();
    m_ownScroll = true;
    if (command->anchor == TranscriptScrollAnchor::leastAmount) {
        m_list->scrollTo(item, QAbstractItemView::EnsureVisible);
        m_ownScroll = false;
        return;
    }
    const QRect rect = m_list->visualRect(item);
    const double height = m_list->viewport()->height();
    // The offset is relative to the present scroll position. The follow position brings the point
    // a quarter down the row to a quarter of the viewport: a row at 500, 40 high, in a viewport of
    // 400 gives 500 + 10 - 100 = 410. Centring the same row gives 500 + 20 - 200 = 320.
    const double offset = command->anchor == TranscriptScrollAnchor::followPosition
                              ? rect.top() + 0.25 * rect.height() - 0.25 * height
                              : rect.top() + 0.5 * rect.height() - 0.5 * height;
    // Near either end of the transcript the row cannot reach its anchor; the bar then stops at its
    // limit.
    const int target = std::clamp(bar->value() + int(std::lround(offset)), bar->minimum(), bar->maximum());
    // Already at the target, an animation would change nothing and still keep m_ownScroll set for
    // its whole length. When it does start, the finished handler clears the flag.
    if (command->animated && isVisible() && target != bar->value()) {
        m_scrollAnimation->setStartValue(bar->value());
        m_scrollAnimation->setEndValue(target);
        m_scrollAnimation->start();
        return;
    }
    bar->setValue(target);
    m_ownScroll = false;
}

// Brings the header in line with the model: which buttons show, their texts and tints, and the
// probes. It ends with fitHeader(), because each of these can change the width the controls need.
void TranscriptSidebarView::refreshFollowControls() {
    const bool hasRows = !m_segments.empty() && m_model;
    const bool follows = m_model && m_model->followsPlayback();
    const bool suspended = m_model && m_model->isFollowSuspended();
    m_followToggle->setVisible(hasRows);
    m_exportMenu->setVisible(hasRows && bool(m_parameters.onExport));
    m_jump->setVisible(hasRows && suspended);
    m_followToggle->setText(follows ? tr("Stop Following Playback") : tr("Follow Playback"));
    m_followToggle->setAccessibleName(m_followToggle->text());
    m_followToggle->setToolTip(follows ? tr("Keep transcript rows stationary while media continues playing")
                                       : tr("Keep the current transcript row in view as media plays"));
    const QColor tint = appKitColor(follows && !suspended ? TovrinColorRole::accent : TovrinColorRole::secondaryText,
                                    m_parameters.design.colorScheme, m_parameters.design.contrast);
    // This runs with each change of the playing row, so the symbol is loaded and tinted again only
    // when its colour differs.
    if (m_followIconTint != tint.rgba()) {
        m_followIconTint = tint.rgba();
        if (const std::optional<SymbolImage> symbol = loadSymbolImage("text.viewfinder", {}))
            m_followToggle->setIcon(QIcon(QPixmap::fromImage(tinted(symbol->image, tint))));
    }
    m_followToggle->setToolButtonStyle(m_followToggle->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    QPalette palette = m_jump->palette();
    palette.setColor(QPalette::ButtonText, appKitColor(TovrinColorRole::accent, m_parameters.design.colorScheme,
                                                       m_parameters.design.contrast));
    m_jump->setPalette(palette);
    if (const QColor jumpTint = palette.color(QPalette::ButtonText); m_jumpIconTint != jumpTint.rgba()) {
        m_jumpIconTint = jumpTint.rgba();
        if (const std::optional<SymbolImage> symbol = loadSymbolImage("arrow.uturn.down", {}))
            m_jump->setIcon(QIcon(QPixmap::fromImage(tinted(symbol->image, jumpTint))));
    }
    const QString value = m_model ? QString::fromStdString(m_model->headerValue(currentID())) : QString();
    m_header->setAccessibleDescription(value);
    static_cast<Probe*>(m_panelProbe)->setText(value);
    static_cast<Probe*>(m_followProbe)->setText(m_model ? QString::fromStdString(m_model->followStateName()) : QString());
    fitHeader();
}

// Decides what the header has room for by adding up the size hints of the controls shown. It runs
// after each refresh of the controls and each resize of the header.
void TranscriptSidebarView::fitHeader() {
    auto* row = static_cast<QHBoxLayout*>(m_header->layout());
    const bool jumpHasSymbol = !m_jump->icon().isNull();
    // Back to full size before measuring: a button still reduced to its symbol from the last call
    // would be counted too narrow, and its text would come and go with each call.
    m_jump->setToolButtonStyle(jumpHasSymbol ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
    // The controls present, at full size, with the gap between the sides.
    const QMargins padding = row->contentsMargins();
    int needed = padding.left() + padding.right() + kHeaderGap;
    // The flexible spacer is an item of the row as well and takes part in the spacing, so the
    // count starts at 1.
    int items = 1;
    for (QWidget* control : {static_cast<QWidget*>(m_followToggle), static_cast<QWidget*>(m_jump),
                             static_cast<QWidget*>(m_exportMenu), static_cast<QWidget*>(m_close)})
        if (!control->isHidden()) {
            // isHidden() asks only whether the control itself was hidden. isVisible() would be
            // false for all of them while the panel is not on screen.
            needed += control->sizeHint().width();
            ++items;
        }
    // Docked, with three buttons 24 wide: 14 + 14 + 8 + 72 = 108, plus three spacings of 10 makes
    // 138. A title 70 wide then needs 138 + 10 + 70 = 218.
    needed += row->spacing() * (items - 1);
    const int width = m_header->width();
    // Short of room the title goes first; then Jump to Current keeps only its
    // symbol (its name and tooltip stay), so every control stays whole.
    m_title->setVisible(needed + row->spacing() + m_title->sizeHint().width() <= width);
    if (needed > width && jumpHasSymbol && !m_jump->isHidden()) m_jump->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

// Copies the interaction's selection and focus to the list, which takes no clicks of its own. It
// runs after each change of either and after new rows, since replaced rows have lost their
// selection.
void TranscriptSidebarView::followSelection() {
    if (!m_interaction) return;
    const std::optional<std::int64_t> focus = m_interaction->selectionFocusID();
    const int row = focus ? rowOfSegment(*focus) : -1;
    std::vector<QString> ids;
    for (const std::int64_t id : m_interaction->selectedSegmentIDs()) ids.push_back(QString::number(id));
    // Nothing listens to the list's selection but the list: it repaints the rows that changed.
    selectIds(*m_list->selectionModel(), ids, true);
    // NoUpdate moves the current row without touching the selection set just before.
    if (row >= 0) m_list->selectionModel()->setCurrentIndex(m_rows->index(row, 0), QItemSelectionModel::NoUpdate);
}

// Gets the releases and double clicks of the left button. A double click arrives as press,
// release, double click, release: the first release leaves a waiting tap, the double click cancels
// it and plays, and the last release is swallowed. A single click therefore acts only after the
// double-click interval.
void TranscriptSidebarView::handleRowTap(const QMouseEvent& event, bool isDoubleTap) {
    const QModelIndex item = m_list->indexAt(event.position().toPoint());
    const int row = item.isValid() ? item.row() : -1;
    if (isDoubleTap) {
        // A double tap wins: the single tap it began with never runs.
        m_tapTimer.stop();
        m_pendingTap.reset();
        m_swallowNextRelease = true;
    } else if (std::exchange(m_swallowNextRelease, false)) {
        return;
    }
    // A click below the last row selects and plays nothing.
    if (row < 0 || row >= int(m_segments.size())) return;
    // Measured from the row's left edge, as the width of the time column is.
    const double x = event.position().x() - m_list->visualRect(item).left();
    // Worked out now, while the event still has the modifiers of the click; by the time the timer
    // runs the keys may have been released.
    const TranscriptRowTap tap = transcriptRowTap(isDoubleTap, x, m_timeColumnWidth, event.modifiers());
    if (isDoubleTap) return playFromSegment(m_segments[std::size_t(row)]);
    // Keeps a copy of the segment instead of a row number, which could mean another row when the
    // timer runs out.
    m_pendingTap = PendingTap{m_segments[std::size_t(row)], tap};
    m_tapTimer.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

// The tap is taken out before it is acted on, so it runs once. There is none if a double click or
// new rows dropped it in the meantime.
void TranscriptSidebarView::runPendingTap() {
    const std::optional<PendingTap> pending = std::exchange(m_pendingTap, std::nullopt);
    if (!pending) return;
    if (pending->tap.plays) return playFromSegment(pending->segment);
    // Taking the focus first sets the interaction's keyboard flag through eventFilter() before the
    // selection changes.
    m_list->setFocus(Qt::MouseFocusReason);
    if (m_interaction) m_interaction->select(pending->segment.index, pending->tap.modifier);
}

// Common to the double click, a click on the time and the menu's play entry. The focused and last
// activated row are set before the host seeks, through the model if there is one and on the
// interaction otherwise.
void TranscriptSidebarView::playFromSegment(const TranscriptSegment& segment) {
    m_list->setFocus(Qt::OtherFocusReason);
    if (m_model) {
        m_model->playFromSegment(segment.index, segment.startSeconds);
    } else if (m_interaction) {
        m_interaction->setSelectionFocusID(segment.index);
        m_interaction->setLastActivatedSegmentID(segment.index);
    }
    if (m_parameters.onSeek) m_parameters.onSeek(segment.startSeconds);
}

// Gives null for a row out of range. The segment is copied, because the rows can be replaced while
// the menu is open. The panel is the menu's parent, so a caller that wants it gone sooner has to
// see to that, as the list does with delete on close.
QMenu* TranscriptSidebarView::rowContextMenu(int row) {
    if (row < 0 || row >= int(m_segments.size())) return nullptr;
    const TranscriptSegment segment = m_segments[std::size_t(row)];
    auto* menu = new QMenu(this);
    menu->addAction(tr("Play from Here"), this, [this, segment] { playFromSegment(segment); });
    TranscriptRowMenuInputs inputs{bool(m_parameters.onTagRanges), m_parameters.clipExports != nullptr,
                                   m_parameters.mediaURL.has_value(), m_parameters.userTags != nullptr,
                                   m_parameters.tagRanges};
    bool dividedRanges = false;
    // The namespace is spelled out because the member function of the same name would otherwise
    // hide the free one that lists the entries.
    for (const TranscriptRowMenuEntry& entry : tovrin::rowContextMenu(segment, inputs)) {
        const QString title = QString::fromStdString(entry.title);
        switch (entry.kind) {
        case TranscriptRowMenuEntry::Kind::tags: {
            // The selection is read when the entry is chosen, and tagRowIDs() combines it with the
            // clicked row into the rows to tag.
            QAction* tags = menu->addAction(title, this, [this, segment] {
                const std::set<std::int64_t> selected =
                    m_interaction ? m_interaction->selectedSegmentIDs() : std::set<std::int64_t>{};
                if (m_parameters.onTagRanges)
                    m_parameters.onTagRanges(
                        TranscriptPresentation::intervals(loadedRows(), tagRowIDs(selected, segment.index)));
            });
            tags->setObjectName(QString::fromStdString(entry.identifier));
            break;
        }
        case TranscriptRowMenuEntry::Kind::taggedRange: {
            // One separator stands before the first tagged range, however many follow.
            if (!std::exchange(dividedRanges, true)) menu->addSeparator();
            QMenu* submenu = taggedRangeMenu(*entry.range, menu);
            submenu->setTitle(title);
            menu->addMenu(submenu);
            break;
        }
        case TranscriptRowMenuEntry::Kind::exportSegment:
            menu->addAction(title, this, [this, segment] { exportSegmentAsMoment(segment); });
            break;
        case TranscriptRowMenuEntry::Kind::copyText:
            menu->addAction(title, this, [segment] {
                QApplication::clipboard()->setText(QString::fromStdString(segment.text), QClipboard::Clipboard);
            });
            break;
        case TranscriptRowMenuEntry::Kind::copyQuote:
            menu->addAction(title, this, [this, segment] {
                // When no quote can be made the clipboard keeps what it had.
                if (const auto quote = transcriptQuote({segment}, m_parameters.mediaURL))
                    QApplication::clipboard()->setText(QString::fromStdString(*quote), QClipboard::Clipboard);
            });
            break;
        }
    }
    return menu;
}

void TranscriptSidebarView::keepRowsInPlace(const QMoveEvent& move) {
    // Only a move between two placements on screen, not the first one.
    const bool placed = m_listPlaced;
    m_listPlaced = m_list->isVisible();
    const int delta = move.pos().y() - move.oldPos().y();
    if (!placed || !m_listPlaced || delta == 0) return;
    // A reveal of ours on its way moves the rows anyway.
    if (m_scrollAnimation->state() == QAbstractAnimation::Running) return;
    // Only rows someone is at: the list scrolled into, or the pointer over
    // it. A list at its top that nobody points at keeps its first row in view.
    QScrollBar* bar = m_list->verticalScrollBar();
    const QPoint pointer = m_list->viewport()->mapFromGlobal(QCursor::pos());
    if (bar->value() <= 0 && !m_list->viewport()->rect().contains(pointer)) return;
    // The list's top moved because something above it appeared or went: the
    // list scrolls by as much, so the rows stay where they were on screen.
    const bool own = m_ownScroll;
    // Marked as our own scroll for the one call, then put back to what it was rather than cleared.
    m_ownScroll = true;
    bar->setValue(bar->value() + delta);
    m_ownScroll = own;
}

// Routes the events of the header, the list and its viewport. Returning true keeps an event from
// the widget it was meant for, which happens for select all and for the left button's clicks.
bool TranscriptSidebarView::eventFilter(QObject* watched, QEvent* event) {
    // Watched from before the list exists.
    if (watched == m_header) {
        if (event->type() == QEvent::Resize) fitHeader();
        return QWidget::eventFilter(watched, event);
    }
    if (watched == m_list && m_interaction) {
        // Ctrl+A is the focused list's, as a text field's is its own: a
        // window shortcut for it (the Edit menu's, still enabled for the field
        // the keyboard just left) would make it ambiguous and do nothing.
        const auto selectsAll = [event] {
            return (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
                   static_cast<QKeyEvent*>(event)->matches(QKeySequence::SelectAll);
        };
        // Accepting the shortcut override makes Qt deliver the key to the list as a normal press
        // instead of running a shortcut. The rows are selected only on that press, so the two
        // events select once.
        if (selectsAll()) {
            event->accept();
            if (event->type() == QEvent::KeyPress && m_model) m_model->selectAllRows();
            return true;
        }
        if (event->type() == QEvent::FocusIn) m_interaction->setKeyboardFocused(true);
        if (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide)
            m_interaction->setKeyboardFocused(false);
        // A hidden list reports no visible rows, so they are measured again when it shows.
        if (event->type() == QEvent::Show) scheduleVisibilityPass();
    }
    if (watched == m_list && event->type() == QEvent::Move) keepRowsInPlace(*static_cast<QMoveEvent*>(event));
    // After hiding, the next move counts as a first placement and is not made up for by scrolling.
    if (watched == m_list && event->type() == QEvent::Hide) m_listPlaced = false;
    if (watched == m_list->viewport() && event->type() == QEvent::Resize) scheduleVisibilityPass();
    // A wheel over the list is the user's; it ends a reveal of ours.
    if (watched == m_list->viewport() && event->type() == QEvent::Wheel && m_model) {
        // Stopping the animation early does not emit finished, so the flag is cleared by hand
        // here. Left set, it would make the scroll bar's handlers ignore the user from then on.
        m_scrollAnimation->stop();
        m_ownScroll = false;
        m_model->suspendFollowOnUserScroll();
    }
    if (watched == m_list->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
         event->type() == QEvent::MouseButtonDblClick)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The other buttons go on to the list, so that a right click still opens the row's menu.
        if (mouse->button() != Qt::LeftButton) return QWidget::eventFilter(watched, event);
        if (event->type() == QEvent::MouseButtonPress)
            m_swallowNextRelease = false;  // a new click: no double click is ending
        else
            handleRowTap(*mouse, event->type() == QEvent::MouseButtonDblClick);
        return true;  // the list's own selection stays out of it
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tovrin

namespace tovrin {

void TranscriptSidebarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window
    // returns. They do not count as the panel appearing.
    if (!event->spontaneous() && m_stack) m_stack->appeared();
}

void TranscriptSidebarView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The counterpart of showEvent(), again only for a hide made by the application. The host's
    // search callback goes along, so the stack can report through it.
    if (!event->spontaneous() && m_stack) m_stack->disappeared(m_parameters.onSearchMatches);
}

void TranscriptSidebarView::refreshPartialBanner() {
    const std::optional<std::string> path = m_model ? m_model->canonicalMediaPath() : std::nullopt;
    const auto banner = m_parameters.transcription
                            ? transcriptPartialBanner(path, m_parameters.transcription->statusByPath(),
                                                      bool(m_parameters.onRetryRemaining))
                            : std::nullopt;
    // The retry callback is looked up when pressed, so it is the one from the latest parameters.
    // Without a banner the old content stays in the hidden view.
    if (banner)
        m_banner->setBanner(*banner, [this] {
            if (m_parameters.onRetryRemaining) m_parameters.onRetryRemaining();
        });
    m_banner->setVisible(banner.has_value());
    m_bannerDivider->setVisible(banner.has_value());
}

// Shows the bar and its divider only while the stack has a summary. Title and detail keep their
// last text when there is none, as nobody sees them then.
void TranscriptSidebarView::refreshSelectionBar() {
    const auto summary = m_stack ? m_stack->summary() : std::nullopt;
    if (summary) {
        m_selectionBar->setTitle(QString::fromStdString(summary->title));
        m_selectionBar->setDetail(QString::fromStdString(summary->detail));
    }
    m_selectionBar->setVisible(summary.has_value());
    m_selectionDivider->setVisible(summary.has_value());
}

// The host's own edits come before those made through the tag controller. Null when the host gave
// neither.
MomentEditTagController* TranscriptSidebarView::momentEditController() {
    if (m_parameters.momentEdits) return m_parameters.momentEdits;
    return m_userTagEdits.get();
}

MomentRangeEditorPopover* TranscriptSidebarView::momentEditor() const { return m_editor; }

void TranscriptSidebarView::refreshEditorMessage() {
    // The message can change when no editor is open, and there is then nowhere to show it.
    if (!m_editor) return;
    MomentEditTagController* tags = momentEditController();
    m_editor->setErrorMessage(tags ? tags->errorMessage() : std::nullopt);
}

// Opens the editor for a request, or only closes the open one when there is none. There is at most
// one editor at a time, and m_editingMoment holds its request while it is open.
void TranscriptSidebarView::setEditingMoment(std::optional<MomentEditRequest> request) {
    m_editingMoment = std::move(request);
    if (MomentRangeEditorPopover* open = m_editor) {
        // Let go of and silenced before it is closed, so that its closing cannot reset the request
        // stored just above.
        m_editor = nullptr;
        open->onDone = nullptr;
        open->close();  // deletes it
    }
    if (!m_editingMoment) return;
    auto* editor = new MomentRangeEditorPopover(m_header);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    m_editor = editor;
    editor->setRequest(m_editingMoment->title(), m_editingMoment->duration, m_editingMoment->range);
    refreshEditorMessage();
    // The request is copied into the callback, so a save goes to the moment this editor was opened
    // for, whatever m_editingMoment holds by then.
    editor->onSave = [this, request = *m_editingMoment](const MomentInterval& range,
                                                        MomentRangeEditorPopover::Answer answer) {
        saveMomentEdit(request, range, std::move(answer));
    };
    // Done, Escape, a click outside or a stored save: the editor is gone.
    editor->onDone = [this, editor] {
        // Only the editor now open may reset the state; a late call from an earlier one must not
        // clear its successor's.
        if (m_editor != editor) return;
        m_editor = nullptr;
        m_editingMoment.reset();
    };
    editor->showAnchored(m_header->rect());
}

void TranscriptSidebarView::saveMomentEdit(const MomentEditRequest& request, const MomentInterval& range,
                                           std::function<void(bool)> done) {
    // The answer may come after the panel is gone. The caller's done still gets it then; only the
    // message in the editor is skipped.
    const QPointer<TranscriptSidebarView> self(this);
    tovrin::saveMomentEdit(momentEditController(), request, range.startSeconds(), range.endSeconds(),
                           [self, done = std::move(done)](bool saved) {
                               // A refusal shows why in the open editor.
                               if (self && !saved) self->refreshEditorMessage();
                               if (done) done(saved);
                           });
}

}  // namespace tovrin
