/*
 * Shows the Moments of one Watch as a table, grid or gallery, under a header and above a bar for
 * the selected Moments. MomentWatchResultsView reads the models and the export service into one
 * snapshot and hands it to the pane's present(), which redraws from that snapshot alone. User
 * input goes the other way: the pane calls a callback in its actions, the view turns it into a
 * model or service call, and the change comes back through refresh(). The pane's handlers share
 * m_inputs, the last snapshot, and m_results, the sorted and grouped form of it, so both must be
 * renewed before anything is drawn.
 */
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_results_view.h"

#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/desktop/desktop_model.h"
#include "Tovrin/appstate/locations/destination_model.h"
#include "Tovrin/appstate/momentwatches/moment_watches_model.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"  // playableSourceRanges
#include "Tovrin/appstate/search/search_model.h"
#include "Tovrin/appstate/window/window_model.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/design/design.h"
#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/design/symbol_icon.h"
#include "Tovrin/design/symbol_label.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_table_view.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_detail_view.h"
#include "Tovrin/observation/binder.h"
#include "Tovrin/searchresults/selectionmodel/search_selection_actions.h"
#include "Tovrin/shell/shared_titles.h"
#include "Tovrin/shell/shell_ui/command_shortcut_sequences.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/searchresults/selection_action_bar.h"
#include "Tovrin/uikit/activity_spinner.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/qt_text.h"
#include "Tovrin/uikit/content_unavailable_view.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "Tovrin/uikit/viewer_key_handling.h"
#include "Tovrin/uikit/focused_values.h"
#include "Tovrin/menucommands/menu_focused_values.h"

#include <QApplication>
#include <QFrame>
#include <QShortcut>
#include <QSettings>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <algorithm>

namespace tovrin {

namespace {

// A bar control's place in its row (the same in both widths), so a rebuilt
// bar gives the keyboard back to the control in the place it left.
constexpr char kBarSlotProperty[] = "tovrinBarSlot";
// The other bar controls use their index in the row, 0 and up, as their slot. A negative value
// therefore can't match one of them when the focus is given back.
constexpr int kCancelSlot = -1;

// Keeps the order of the matches. present() compares two such lists to notice a change, so [a, b]
// becoming [b, a] counts as one.
std::vector<MomentMatchID> idsOf(const std::vector<MomentMatch>& matches) {
    std::vector<MomentMatchID> ids;
    ids.reserve(matches.size());
    for (const MomentMatch& match : matches) ids.push_back(match.id());
    return ids;
}

// The help text serves as tooltip and as accessible name. A caller whose tooltip changes with its
// state sets the name again afterwards, as the details toggle does, so that assistive tools keep
// one steady name for it.
QToolButton* symbolButton(const char* symbol, const QString& help, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(symbol, appKitColor(TovrinColorRole::secondaryText, tovrinDesign(parent))));
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

// The bar's two rows keep one height whatever they show (the buttons or
// an export's progress; the saved files and the note, or nothing), so what
// appears beside Export never moves it: the heights of a button and of the
// result line in the bar's fonts.
int barButtonRowHeight(QWidget* bar) {
    // A real button is made as a child of the bar, so that it takes the bar's font and style, then
    // measured and destroyed on return without being shown.
    const QPushButton button(QStringLiteral("Cancel Export"), bar);
    return button.sizeHint().height();
}

// The taller of the two things the line can hold decides. If the link wants 22 and the note 16,
// the line is 22 high, and stays so when only the note or nothing is there. The note is measured
// in the caption font because rebuildBar() gives it that font.
int barResultLineHeight(QWidget* bar) {
    const LinkButton link(QStringLiteral("Show"), bar);
    QLabel note(QStringLiteral("Note"), bar);
    tovrinFont(&note, TovrinTypographyRole::caption);
    return std::max(link.sizeHint().height(), note.sizeHint().height());
}

QWidget* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    tovrinForeground(line, TovrinColorRole::separator);
    return line;
}

}  // namespace

// ---- The pane

MomentWatchResultsPane::MomentWatchResultsPane(MomentWatchResultsActions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)), m_cache(std::make_unique<MomentWatchResultsCache>()),
      m_paging(std::make_unique<MomentWatchPaging>()) {
    // The order here matters. The three build steps create the widgets that the probes, the event
    // filter and present() reach for, and the closing present({}) already writes to the probes and
    // asks the gallery for its player, so it has to come last.
    tovrinBackground(this, TovrinColorRole::content);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The calls add to the same column, so their order is the order on screen: header and divider,
    // then the pages, which take the spare height, then the selection bar.
    buildHeader(column);
    buildContent(column);
    buildSelectionBar(column);

    auto* contentProbe = new Probe(QString::fromUtf8(kContentStateProbe), this);
    auto* selectedProbe = new Probe(QString::fromUtf8(kSelectedCountProbe), this);
    m_contentProbe = contentProbe;
    m_selectedProbe = selectedProbe;
    m_modeProbe = new Probe(QString::fromUtf8(kModeProbe), this);
    m_focusProbe = new Probe(QString::fromUtf8(kFocusProbe), this);
    m_playerProbe = new Probe(QString::fromUtf8(kGalleryPlayerProbe), this);
    m_frameProbe = new Probe(QString::fromUtf8(kGalleryFrameProbe), this);
    m_exportGeometryProbe = new Probe(QString::fromUtf8(kExportGeometryProbe), this);
    m_exportResultProbe = new Probe(QString::fromUtf8(kExportResultProbe), this);
    m_exportResultProbe->setText(QStringLiteral("none"));
    m_bar->installEventFilter(this);

    new ViewerKeyHandling(this, [this](const QKeyEvent& key) {
        return handleKey(key.key(), key.modifiers()) ? KeyDisposition::consume : KeyDisposition::passOn;
    });
    // Works while the keyboard is somewhere inside the pane. It starts disabled, and
    // publishFocusedValues() switches it with the pane's visibility and canMergeSelected(), so the
    // shortcut and the bar's merge button are available under the same conditions.
    m_mergeShortcut = new QShortcut(linuxShortcutSequence(CommandShortcutPolicy::merge), this);
    m_mergeShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    m_mergeShortcut->setEnabled(false);
    connect(m_mergeShortcut, &QShortcut::activated, this, [this] { mergeSelected(QApplication::keyboardModifiers()); });
    // The result of having no Watch. Handlers read m_results without a null check, so it is set
    // before the first present() and then points at whatever the cache returned last.
    m_results = &m_cache->results(nullptr, {});
    present({});
}

void MomentWatchResultsPane::buildHeader(QVBoxLayout* column) {
    // ---- Header
    m_header = new QWidget(this);
    setAutomationIdentifier(m_header, kHeaderIdentifier);
    auto* headerColumn = new QVBoxLayout(m_header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(0);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(14, 9, 14, 9);
    headerRow->setSpacing(10);
    m_detailsToggle = symbolButton("chevron.right", QStringLiteral("Show Moment Watch rules"), m_header);
    m_detailsToggle->setAccessibleName(QStringLiteral("Moment Watch rules"));
    m_detailsToggle->setFixedWidth(20);
    setAutomationIdentifier(m_detailsToggle, kDetailsToggleIdentifier);
    connect(m_detailsToggle, &QToolButton::clicked, this, [this] { setShowsWatchDetails(!m_showsDetails); });
    auto* symbol = new QLabel(m_header);
    symbol->setPixmap(symbolPixmap("sparkles.rectangle.stack", appKitColor(TovrinColorRole::accent, tovrinDesign(this)),
                                   QSize(20, 20), devicePixelRatioF()));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    m_name = new ElidingLabel(QString(), m_header);
    tovrinFont(m_name, TovrinTypographyRole::sectionHeading);
    m_pill = new Pill(QString(), TovrinColorRole::tertiaryText, m_header);
    m_progress = new ActivitySpinner(m_header, 12);
    nameRow->addWidget(m_name, 1);
    nameRow->addWidget(m_pill);
    nameRow->addWidget(m_progress);
    nameRow->addStretch(0);
    m_status = new ElidingLabel(QString(), m_header);
    m_status->setElideMode(Qt::ElideRight);
    setAutomationIdentifier(m_status, kStatusIdentifier);
    tovrinFont(m_status, TovrinTypographyRole::metadata);
    tovrinForeground(m_status, TovrinColorRole::secondaryText);
    titles->addLayout(nameRow);
    titles->addWidget(m_status);
    m_selectAll = new QPushButton(QStringLiteral("Select All"), m_header);
    setAutomationIdentifier(m_selectAll, kSelectAllButtonIdentifier);
    connect(m_selectAll, &QPushButton::clicked, this, [this] { selectAll(); });
    m_edit = symbolButton("pencil", QStringLiteral("Edit Moment Watch"), m_header);
    setAutomationIdentifier(m_edit, kEditIdentifier);
    connect(m_edit, &QToolButton::clicked, this, [this] {
        if (m_actions.edit) m_actions.edit();
    });
    m_menuButton = symbolButton("ellipsis.circle", QStringLiteral("Moment Watch actions"), m_header);
    setAutomationIdentifier(m_menuButton, kActionsIdentifier);
    connect(m_menuButton, &QToolButton::clicked, this, [this] {
        // Built anew for each click, so the count in its title and the enabled state fit the
        // results shown now. It is a child of the pane, and without delete-on-close each opened
        // menu would stay until the pane goes.
        QMenu* menu = actionsMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
    });
    headerRow->addWidget(m_detailsToggle);
    headerRow->addWidget(symbol);
    headerRow->addLayout(titles, 1);
    headerRow->addSpacing(4);
    headerRow->addWidget(m_selectAll);
    headerRow->addWidget(m_edit);
    headerRow->addWidget(m_menuButton);
    headerColumn->addLayout(headerRow);

    // ---- Rules panel
    m_rules = new QWidget(m_header);
    auto* rules = new QVBoxLayout(m_rules);
    rules->setContentsMargins(42, 0, 42, 10);
    rules->setSpacing(7);
    const QColor secondary = appKitColor(TovrinColorRole::secondaryText, tovrinDesign(this));
    auto labelled = [&](const char* symbolName, QWidget* text) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* icon = new QLabel(m_rules);
        icon->setPixmap(symbolPixmap(symbolName, secondary, QSize(14, 14), devicePixelRatioF()));
        icon->setAlignment(Qt::AlignTop);
        row->addWidget(icon);
        row->addWidget(text, 1);
        rules->addLayout(row);
    };
    m_ruleText = new QLabel(m_rules);
    m_ruleText->setWordWrap(true);
    m_ruleText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A QLabel otherwise guesses the format, and a rule containing something like <b> would lose
    // those characters. Plain text shows the rule exactly as it was typed.
    m_ruleText->setTextFormat(Qt::PlainText);
    tovrinForeground(m_ruleText, TovrinColorRole::secondaryText);
    m_scopeText = new ElidingLabel(QString(), m_rules);
    m_scopeText->setLineLimit(2);
    m_scopeText->setElideMode(Qt::ElideMiddle);
    tovrinForeground(m_scopeText, TovrinColorRole::secondaryText);
    labelled("text.magnifyingglass", m_ruleText);
    labelled("folder", m_scopeText);
    m_rules->setVisible(false);
    headerColumn->addWidget(m_rules);
    column->addWidget(m_header);
    m_divider = divider(this);
    column->addWidget(m_divider);
}

void MomentWatchResultsPane::buildContent(QVBoxLayout* column) {
    // ---- Content
    m_pages = new QStackedWidget(this);
    m_stateView = new ContentUnavailableView;
    m_finding = new QWidget;
    {
        auto* findingColumn = new QVBoxLayout(m_finding);
        findingColumn->addStretch(1);
        auto* spinner = new ActivitySpinner(m_finding, 24);
        spinner->setSpinning(true);
        findingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
        auto* label = new QLabel(QStringLiteral("Finding exact Moments…"), m_finding);
        tovrinForeground(label, TovrinColorRole::secondaryText);
        findingColumn->addWidget(label, 0, Qt::AlignHCenter);
        findingColumn->addStretch(1);
    }
    MomentTableActions tableActions;
    // The visible order goes along with the click so that the receiver can work out what lies
    // between two Moments when a range is extended. m_results is read when the click happens, not
    // when this handler is made, so the order is that of the latest present().
    tableActions.click = [this](const MomentMatch& match, Qt::KeyboardModifiers modifiers) {
        if (m_actions.clickMoment) m_actions.clickMoment(match.id(), m_results->orderedVisibleIDs, modifiers);
        list()->setFocus(Qt::MouseFocusReason);
    };
    tableActions.open = [this](const MomentMatch& match) { openMoment(match); };
    tableActions.menu = [this](const MomentMatch& match, const QPoint& global) { popUp(momentMenu(match, this), global); };
    tableActions.toggleSource = [this](const MomentWatchSourceGroup& group) {
        if (m_actions.toggleSource) m_actions.toggleSource(group.mediaPath);
    };
    tableActions.toggleSourceSelection = [this](const MomentWatchSourceGroup& group) {
        if (m_actions.toggleSourceSelection) m_actions.toggleSourceSelection(group.matches);
    };
    tableActions.sourceActions = [this](const MomentWatchSourceGroup& group, const QPoint& global) {
        popUp(sourceMenu(group, this), global);
    };
    tableActions.sourceAction = [this](const MomentWatchSourceGroup& group, Qt::KeyboardModifiers modifiers) {
        exportOrMergeSource(group, modifiers);
    };
    tableActions.dragChanged = [this](QPointF start, QPointF pointer, bool ctrl) {
        // The row under the start point is read from the frames laid out now.
        const auto step = m_drag.changed(start, pointer, ctrl, m_results->orderedVisibleIDs, m_table->rowFrames(),
                                         m_table->viewport()->height(), m_inputs.selected);
        // No step means this move changes nothing. Otherwise the new selection and the row to
        // scroll to are separate optional parts, and a step may carry either of them without the
        // other.
        if (!step) return;
        if (step->selection && m_actions.dragSelect) m_actions.dragSelect(*step->selection);
        if (step->scrollTo) {
            // Edge auto-scroll: the next row comes into view, one per move.
            const QModelIndex index = m_table->indexOfMoment(*step->scrollTo);
            if (index.isValid()) m_table->scrollTo(index, QAbstractItemView::EnsureVisible);
        }
    };
    tableActions.dragEnded = [this] {
        if (m_drag.ended()) m_table->setFocus(Qt::MouseFocusReason);
    };
    m_table = new MomentTableView(tableActions);
    // The table above took a copy of the actions and the grid takes the original. Swapping the two
    // lines would leave the table with moved-from, possibly empty, callbacks.
    m_grid = new MomentTableView(std::move(tableActions), MomentListLayout::grid);
    m_gallery = new MomentGalleryView(galleryActions(), nullptr, nullptr);
    // eventFilter() compares the sender with the viewports of the table, the grid and the
    // gallery's strip, and so dereferences all three widgets. The filters are installed after the
    // last of them has been created.
    for (MomentTableView* surface : {m_table, m_grid}) {
        connect(surface->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { checkPaging(); });
        surface->viewport()->installEventFilter(this);
        // The check waits one turn of the event loop, because the view may not yet have dealt with
        // the inserted rows when this signal arrives, and the check asks which rows are on screen.
        connect(surface->rows(), &QAbstractItemModel::rowsInserted, this, [this] {
            QTimer::singleShot(0, this, [this] { checkPaging(); });
        });
    }
    connect(m_gallery->strip()->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { checkPaging(); });
    m_gallery->strip()->viewport()->installEventFilter(this);
    // Forgets the framed Moment as soon as the player is gone, has no target or has moved to
    // another Moment. The frame probe then says "none" until a valid frame of the new target
    // arrives, so a frame of the old clip isn't credited to the new one.
    connect(&m_gallery->player(), &MomentGalleryPlayer::changed, this, [this] {
        const auto& target = m_gallery->player().target();
        if (!m_gallery->player().player() || !target || m_framedMoment != target->moment) m_framedMoment.reset();
        publishProbes();
    });
    // Frames come at the video's rate: the probes change only with the Moment framed.
    connect(m_gallery->detail()->playerView()->videoWidget()->videoSink(), &QVideoSink::videoFrameChanged, this,
            [this](const QVideoFrame& frame) {
                // A Moment counts as framed only while the frame is valid, a player exists and it
                // has a target. An invalid frame, as when the output is cleared, leaves the value
                // empty and so takes the probe back to "none".
                const auto& target = m_gallery->player().target();
                std::optional<MomentMatchID> framed;
                if (frame.isValid() && m_gallery->player().player() && target) framed = target->moment;
                if (framed == m_framedMoment) return;
                m_framedMoment = framed;
                publishProbes();
            });
    // The pages were mostly made without a parent. Adding them to the stack gives them one, and
    // from then on the stack owns them and shows one at a time, as chosen by showContent(). The
    // casts only give the list a single element type.
    for (QWidget* page : {static_cast<QWidget*>(m_stateView), m_finding, static_cast<QWidget*>(m_table),
                          static_cast<QWidget*>(m_grid), static_cast<QWidget*>(m_gallery)})
        m_pages->addWidget(page);
    column->addWidget(m_pages, 1);
}

void MomentWatchResultsPane::buildSelectionBar(QVBoxLayout* column) {
    // ---- Selection bar
    m_barHolder = new QWidget(this);
    auto* barRow = new QVBoxLayout(m_barHolder);
    barRow->setContentsMargins(0, 0, 0, 0);
    m_bar = new SelectionActionBar(QString(), QString(), std::nullopt, SelectionActionBarStyle::inline_,
                                   [this] {
                                       if (m_actions.clearSelection) m_actions.clearSelection();
                                   },
                                   false, m_barContent = new QWidget);
    // A layout constructed with a widget installs itself there, so the pointer needn't be kept.
    // rebuildBar() fetches it again and casts it to QVBoxLayout, which means this type can't
    // change without changing that cast.
    new QVBoxLayout(m_barContent);
    m_barContent->layout()->setContentsMargins(0, 0, 0, 0);
    setAutomationIdentifier(m_bar, kSelectionActionsIdentifier);
    barRow->addWidget(m_bar);
    m_barHolder->setVisible(false);
    column->addWidget(m_barHolder);
}

// The children are deleted by the QWidget base destructor, after this class's own members are gone
// but before QObject drops the connections. A signal sent in between would run a lambda on
// destroyed members. The player and the video sink are separate senders, so each is disconnected
// on its own.
MomentWatchResultsPane::~MomentWatchResultsPane() {
    // Hiding the children as the pane goes stops the player: nothing to publish then.
    m_gallery->player().disconnect(this);
    m_gallery->detail()->playerView()->videoWidget()->videoSink()->disconnect(this);
}

// The counterpart of the table's actions for the gallery. Clicks take the same path into the
// selection, but the keyboard then goes to the gallery instead of the list, which is not the page
// on screen in that mode.
MomentGalleryActions MomentWatchResultsPane::galleryActions() {
    MomentGalleryActions actions;
    actions.click = [this](const MomentMatch& match, Qt::KeyboardModifiers modifiers) {
        if (m_actions.clickMoment) m_actions.clickMoment(match.id(), m_results->orderedVisibleIDs, modifiers);
        m_gallery->setFocus(Qt::MouseFocusReason);
    };
    actions.open = [this](const MomentMatch& match) { openMoment(match); };
    actions.menu = [this](const MomentMatch& match, const QPoint& global) { popUp(momentMenu(match, this), global); };
    actions.revealSource = [this](const std::string& path) {
        if (m_actions.revealSource) m_actions.revealSource(path);
    };
    return actions;
}

// Writes the pane's state as text for automation. An id is looked up among the Watch's matches and
// gives "none" when it is unset or no longer there. The player probe names the Moment the player
// is aimed at, the frame probe the one that has really delivered a picture, so the two differ
// while a clip loads.
void MomentWatchResultsPane::publishProbes() {
    m_modeProbe->setText(toQString(rawValue(m_inputs.settings.mode)));
    auto identifier = [this](const std::optional<MomentMatchID>& id) {
        if (id && m_inputs.state)
            for (const MomentMatch& match : m_inputs.state->matches)
                if (match.id() == *id) return toQString(momentAccessibilityIdentifier(match));
        return QStringLiteral("none");
    };
    m_focusProbe->setText(identifier(m_inputs.focused));
    const auto& target = m_gallery->player().target();
    m_playerProbe->setText(m_gallery->player().player() && target ? identifier(target->moment) : QStringLiteral("none"));
    m_frameProbe->setText(identifier(m_framedMoment));
}

// Returns the table in gallery mode as well, since only the grid is told apart. Code that must act
// on the gallery has to test for that mode before it calls this.
MomentTableView* MomentWatchResultsPane::list() const {
    return m_inputs.settings.mode == BrowserMode::grid ? m_grid : m_table;
}

void MomentWatchResultsPane::setThumbnails(MatchFrameThumbnailService* frames, ThumbnailService* files) {
    m_table->setFrames(frames);
    m_grid->setFrames(frames);
    m_gallery->setThumbnails(frames, files);
}

// Names the folders in the order the definition holds them, without removing duplicates. Folders
// shown as Talks and Clips give "Looks in Talks, Clips", and two folders of the same name appear
// twice.
QString MomentWatchResultsPane::scopeText(const MomentWatchDefinition& definition) {
    QStringList names;
    for (const MomentWatchScope& scope : definition.scopes())
        names << toQString(std::string(MomentWatchPresentation::fileName(scope.canonicalDirectoryPath())));
    return QStringLiteral("Looks in ") + names.join(QStringLiteral(", "));
}

// The blanks around the search text are cut for display alone: a search for "  talk " reads “talk”
// here, while the setting itself stays as typed.
QString MomentWatchResultsPane::noSourceMatchesText(const std::string& searchText) {
    return QStringLiteral("No source name matches “") + toQString(searchText).trimmed() + QStringLiteral("”.");
}

// The wish is remembered even while there is no Watch and the panel must stay hidden.
// rebuildHeader() applies m_showsDetails once a Watch is presented, so the panel then opens by
// itself.
void MomentWatchResultsPane::setShowsWatchDetails(bool shows) {
    m_showsDetails = shows;
    m_rules->setVisible(shows && m_inputs.state.has_value());
    m_detailsToggle->setIcon(symbolIcon(shows ? "chevron.down" : "chevron.right",
                                        appKitColor(TovrinColorRole::secondaryText, tovrinDesign(this))));
    m_detailsToggle->setToolTip(shows ? QStringLiteral("Hide Moment Watch rules") : QStringLiteral("Show Moment Watch rules"));
    m_detailsToggle->setAccessibleDescription(shows ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
}

bool MomentWatchResultsPane::isLoadingNextPage() const { return m_paging->isLoadingNextPage(); }

// Takes the whole sorted list and not orderedVisibleIDs, the list that clicks, drags and keys work
// on. With no Moments it does nothing, so an existing selection isn't replaced by an empty one.
void MomentWatchResultsPane::selectAll() {
    if (m_results->sorted.empty() || !m_actions.selectMoments) return;
    m_actions.selectMoments(idsOf(m_results->sorted));
}

// The title and the enabled state are fixed when the menu is built, whereas the handlers read
// m_results when an item is chosen. The caller decides how the menu is shown and freed.
QMenu* MomentWatchResultsPane::actionsMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Refresh Watch"), this, [this] {
        if (m_actions.refresh) m_actions.refresh();
    });
    menu->addSeparator();
    QAction* all = menu->addAction(toQString(selectAllMomentsTitle(m_results->sorted.size())), this, [this] { selectAll(); });
    all->setObjectName(QString::fromUtf8(kSelectAllItemIdentifier));
    all->setEnabled(!m_results->sorted.empty());
    menu->addSeparator();
    // Adds the Expand item first, then Collapse. The set of sources is worked out when the item is
    // chosen, from the groups that pass the search at that time.
    for (const bool collapse : {false, true})
        menu->addAction(collapse ? QStringLiteral("Collapse All Sources") : QStringLiteral("Expand All Sources"), this,
                        [this, collapse] {
                            if (!m_inputs.state || !m_actions.setSourcesCollapsed) return;
                            m_actions.setSourcesCollapsed(sourcesAfterCollapseAll(m_results->filteredGroups, collapse),
                                                          collapse);
                        });
    return menu;
}

// reduceMomentKey() decides what the key means, and this method only carries it out. The context
// borrows pointers into m_results, which is enough as it lives for this call. A focus or extend
// outcome has to come with a target, because it is read unchecked. Extending goes through
// clickMoment with the same modifiers, so Shift with a key selects like Shift with a click. The
// return value follows the outcome even if the matching callback is unset.
bool MomentWatchResultsPane::handleKey(int key, Qt::KeyboardModifiers modifiers) {
    MomentKeyContext context;
    context.viewerIsBrowser = m_inputs.viewerIsBrowser;
    context.isWatchDestination = m_inputs.isWatchDestination && m_inputs.state.has_value();
    context.ordered = &m_results->orderedVisibleIDs;
    context.focused = m_inputs.focused;
    context.sorted = &m_results->sorted;
    const MomentKeyOutcome out = reduceMomentKey(key, modifiers, context);
    switch (out.kind) {
    case MomentKeyOutcome::Kind::focus:
        if (m_actions.focusMoment) m_actions.focusMoment(*out.target);
        break;
    case MomentKeyOutcome::Kind::extend:
        if (m_actions.clickMoment) m_actions.clickMoment(*out.target, m_results->orderedVisibleIDs, modifiers);
        break;
    case MomentKeyOutcome::Kind::open:
        if (out.match) openMoment(*out.match);
        break;
    case MomentKeyOutcome::Kind::pass: break;
    }
    return out.consumes();
}

// The single way new state enters the pane. The old focus and the change of selection are taken
// before m_inputs is overwritten, since both compare old with new. The cache is asked after the
// move, because it gets a pointer to the state inside m_inputs. Header, content, focus, probes and
// paging follow, and all of them read the renewed m_results.
void MomentWatchResultsPane::present(MomentWatchResultsInputs inputs) {
    const std::optional<MomentMatchID> previousFocus = m_inputs.focused;
    const bool selectionChanged = inputs.selected != m_inputs.selected;
    m_inputs = std::move(inputs);
    m_results = &m_cache->results(m_inputs.state ? &*m_inputs.state : nullptr, m_inputs.settings);
    m_content = momentWatchContentState(m_inputs.state ? &*m_inputs.state : nullptr, m_results->sorted.empty(),
                                        m_results->filteredGroups.empty());
    rebuildHeader();
    showContent();
    if (selectionChanged) {
        m_showsExportResult = false;
        m_barBuilt = false;
    }

    // Reconcile on appear and whenever the ordered Moments change.
    std::vector<MomentMatchID> sortedIDs = idsOf(m_results->sorted);
    // Reconciling changes the models, which leads to another present(), so it waits for the next
    // turn instead of running inside this one. It gets its own copy of the list, as m_results may
    // point elsewhere by then. The follow-up present() finds the same ids in the same order and
    // doesn't ask again, which is what ends the cycle. Without a Watch the remembered list stays
    // untouched.
    if (m_actions.reconcile && (!m_appeared || sortedIDs != m_lastSortedIDs) && m_inputs.state) {
        m_lastSortedIDs = sortedIDs;
        m_appeared = true;
        const std::vector<MomentMatch> sorted = m_results->sorted;
        QTimer::singleShot(0, this, [this, sorted] {
            if (m_actions.reconcile) m_actions.reconcile(sorted);
        });
    }
    // A Watch that hasn't been revealed yet gets the full reveal, and a known one just follows a
    // moved focus. revealOnAppear() records the Watch only when it really starts, so a call while
    // the pane is hidden or still finding results is repeated by a later present().
    if (m_inputs.state && m_revealedWatch != m_inputs.state->definition.id()) {
        revealOnAppear();
    } else {
        followFocus(previousFocus);
    }
    publishFocusedValues();
    publishProbes();
    const MomentWatchPaging::Context context{
        m_results->sorted.empty() ? std::nullopt : std::optional(m_results->sorted.back().id()),
        m_inputs.isWatchDestination, m_inputs.state && m_inputs.state->nextCursor.has_value()};
    // What is on screen is reported first, so m_paging already knows which row and header are
    // visible when it judges the changed state on the next line.
    checkPaging();
    if (m_paging->liveStateChanged(context) && m_actions.loadNextPage) m_actions.loadNextPage();
}

// Without a Watch the texts are left as they are and everything that shows them is hidden, with
// the count probe set to 0. With a Watch each part is set on every call, including the parts that
// hide again, such as the status pill when there is no status text.
void MomentWatchResultsPane::rebuildHeader() {
    const MomentWatchLiveState* state = m_inputs.state ? &*m_inputs.state : nullptr;
    m_header->setVisible(state != nullptr);
    m_divider->setVisible(state != nullptr);
    if (!state) {
        m_barHolder->setVisible(false);
        static_cast<Probe*>(m_selectedProbe)->setText(QStringLiteral("0"));
        return;
    }
    const MomentWatchSidebarPresentation presentation(*state);
    m_name->setText(toQString(state->definition.name()));
    m_pill->setVisible(presentation.statusText.has_value());
    if (presentation.statusText) m_pill->setText(toQString(*presentation.statusText));
    m_progress->setVisible(presentation.showsProgress);
    m_progress->setSpinning(presentation.showsProgress);
    m_status->setText(toQString(momentWatchStatusLine(*state)));
    const std::size_t count = m_results->sorted.size();
    m_selectAll->setEnabled(count != 0);
    m_selectAll->setToolTip(toQString(selectAllMomentsTitle(count)));
    m_ruleText->setText(toQString(state->definition.rule().query()));
    m_scopeText->setText(scopeText(state->definition));
    m_rules->setVisible(m_showsDetails);

    // The selection bar.
    const std::size_t selected = m_inputs.selected.size();
    m_barHolder->setVisible(selected != 0);
    static_cast<Probe*>(m_selectedProbe)->setText(QString::number(selected));
    // rebuildBar() reads the Watch's state unchecked through barNow(). This line is reached with a
    // state, and the click handlers in the pane test for a state and a selection before they ask
    // for a rebuild.
    if (selected != 0) {
        const auto ranges = selectedWatchClipRanges(state->matches, m_inputs.selected);
        m_bar->setTitle(toQString(momentSelectionTitle(selected)));
        m_bar->setDetail(toQString(momentSelectionDetail(ranges)));
        rebuildBar();
    }
}

// Requires m_inputs.state to be set. It collects what the bar depends on and leaves the choice of
// buttons, titles and progress to momentSelectionBar(), so comparing two results is enough to tell
// whether the bar must change.
MomentSelectionBar MomentWatchResultsPane::barNow() const {
    const MomentWatchLiveState& state = *m_inputs.state;
    const auto ranges = selectedWatchClipRanges(state.matches, m_inputs.selected);
    MomentBarInputs in;
    in.rangeCount = clipRangeCount(ranges);
    in.sourceCount = ranges.size();
    // Images are looked for in the groups that pass the source search, while the clip ranges above
    // come from all matches of the Watch. A selected clip in a source hidden by the search
    // therefore still counts as a range, but a selected image there doesn't count as displayed.
    in.selectsDisplayedImage = !selectedWatchImagePaths(m_results->filteredGroups, m_inputs.selected).empty();
    in.isExporting = m_inputs.isExporting;
    in.isCancelling = m_inputs.isCancelling;
    in.progressText = m_inputs.progressText;
    in.showsExportResult = m_showsExportResult;
    in.lastOutputCount = m_inputs.lastOutputCount;
    in.lastNote = m_inputs.lastNote;
    return momentSelectionBar(in);
}

// Merge is the third button, index 2, the same place that rebuildBar() wires to mergeSelected().
// Moving it in the list means changing both. The size test covers a shorter list, and while
// progress shows there is nothing to merge with.
bool MomentWatchResultsPane::canMergeSelected() const {
    if (!m_inputs.state || m_inputs.selected.empty()) return false;
    const MomentSelectionBar bar = barNow();
    return !bar.showsProgress && bar.full.size() > 2 && bar.full[2].enabled;
}

// Replaces the bar's contents, but only if they would differ or m_barBuilt was cleared to force
// it. present() runs on every model change, and rebuilding each time would take buttons away from
// under the pointer and the keyboard. A caller that changes m_showsExportResult clears m_barBuilt
// along with it.
void MomentWatchResultsPane::rebuildBar() {
    const MomentSelectionBar bar = barNow();
    if (m_barBuilt && bar == m_barShown) return;
    m_barShown = bar;
    m_barBuilt = true;
    scheduleBarProbes();
    // Hidden, the focused control would hand the keyboard to the window's
    // next control (the inspector): it waits on the results instead, for the
    // control in the same place of the new bar.
    if (QWidget* focus = QApplication::focusWidget(); focus && m_barContent->isAncestorOf(focus)) {
        // A focused control without the property has no place to return to, so the slot is emptied
        // and the keyboard stays with the results. If the focus is outside the bar, this block is
        // skipped and a slot remembered from an earlier rebuild is kept.
        const QVariant slot = focus->property(kBarSlotProperty);
        m_barFocusSlot = slot.isValid() ? std::optional(slot.toInt()) : std::nullopt;
        m_barFocusParking = keyboardHome();
        m_barFocusParking->setFocus(Qt::OtherFocusReason);
    }
    auto* column = static_cast<QVBoxLayout*>(m_barContent->layout());
    while (QLayoutItem* item = column->takeAt(0)) {
        // Out of the bar at once; deleted later, as a click on it may be running.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // takeAt() hands the item over to the caller. Deleting it frees the layout's wrapper, not
        // the widget inside, which is why the widget is dealt with separately above.
        delete item;
    }
    auto modifiersNow = [] { return QApplication::keyboardModifiers(); };
    const int rowHeight = barButtonRowHeight(m_barContent);
    if (bar.showsProgress) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* spinner = new ActivitySpinner(row, 12);
        spinner->setSpinning(true);
        line->addWidget(spinner);
        line->addWidget(new QLabel(toQString(bar.progressText)));
        line->addStretch(1);
        auto* cancel = new QPushButton(toQString(bar.cancel.title));
        cancel->setEnabled(bar.cancel.enabled);
        cancel->setProperty(kBarSlotProperty, kCancelSlot);
        connect(cancel, &QPushButton::clicked, this, [this] {
            if (m_actions.cancelExport) m_actions.cancelExport();
        });
        line->addWidget(cancel);
        row->setFixedHeight(rowHeight);
        column->addWidget(row);
    } else {
        auto* fitting = new FirstFittingRow;
        // Both rows are built with the same slots and handlers, and the fitting row chooses
        // between them by width. The keyboard's place is thus the same number in either row.
        for (const auto* variant : {&bar.full, &bar.compact}) {
            auto* row = new QWidget;
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(6);
            for (std::size_t i = 0; i < variant->size(); ++i) {
                const MomentBarButton& b = (*variant)[i];
                QAbstractButton* button = nullptr;
                // An empty title marks the options button, which shows a symbol instead of text.
                // Its click is connected here, apart from the switch below that goes by position.
                if (b.title.empty()) {
                    auto* options = symbolButton("slider.horizontal.3", QStringLiteral("Export options"), row);
                    options->setAccessibleName(QStringLiteral("Export Options"));
                    button = options;
                    connect(options, &QToolButton::clicked, this, [this] { showExportOptions(); });
                } else {
                    button = new QPushButton(toQString(b.title), row);
                }
                button->setEnabled(b.enabled);
                button->setProperty(kBarSlotProperty, int(i));
                if (!b.help.empty()) button->setToolTip(toQString(b.help));
                // The compact twin gets no identifier, so a lookup such as the one in
                // showExportOptions() can't find two widgets of the same name.
                if (!b.identifier.empty() && variant == &bar.full) setAutomationIdentifier(button, toQString(b.identifier));
                // The place in the row decides what a button does: 0 plays, 1 exports, 2 merges.
                // The lists made by momentSelectionBar() must keep that order in both widths, or a
                // title would sit on the wrong action.
                switch (i) {
                case 0:
                    connect(button, &QAbstractButton::clicked, this, [this] {
                        if (m_actions.playSelected) m_actions.playSelected(m_results->filteredGroups);
                    });
                    break;
                case 1:
                    if (variant == &bar.full) {
                        m_exportButton = button;
                        button->installEventFilter(this);
                    }
                    connect(button, &QAbstractButton::clicked, this, [this, modifiersNow] {
                        // Set before the export starts, so that a refresh arriving during the call
                        // already builds the bar with this export's outcome. Merging and exporting
                        // a single source clear the flag instead.
                        m_showsExportResult = true;
                        m_barBuilt = false;
                        if (m_actions.exportSelected)
                            m_actions.exportSelected(watchExportArguments(m_exportOptions, modifiersNow()));
                        // The rebuild waits a turn because this click is still being handled by a
                        // button that the rebuild takes out of the bar.
                        if (m_inputs.state && !m_inputs.selected.empty()) QTimer::singleShot(0, this, [this] { rebuildBar(); });
                    });
                    break;
                case 2:
                    button->setToolTip(button->toolTip() + QStringLiteral(" (") +
                                       linuxShortcutSequence(CommandShortcutPolicy::merge).toString(QKeySequence::NativeText) +
                                       QStringLiteral(")"));
                    connect(button, &QAbstractButton::clicked, this, [this, modifiersNow] {
                        mergeSelected(modifiersNow());
                    });
                    break;
                default: break;
                }
                line->addWidget(button);
            }
            fitting->addAlternative(row);
        }
        fitting->setFixedHeight(rowHeight);
        column->addWidget(fitting);
    }
    // The result line's place is kept while it is empty too.
    auto* result = new QWidget;
    result->setFixedHeight(barResultLineHeight(m_barContent));
    auto* line = new QHBoxLayout(result);
    line->setContentsMargins(0, 0, 0, 0);
    if (bar.savedFileCount) {
        auto* link = new LinkButton(toQString(showSavedFilesInFileManagerTitle(static_cast<std::int64_t>(*bar.savedFileCount))));
        connect(link, &QPushButton::clicked, this, [this] {
            if (m_actions.revealOutputs) m_actions.revealOutputs();
        });
        line->addWidget(link);
    }
    if (bar.note) {
        // One line, cut in its middle so a closing support code stays; whole in the tooltip.
        const QString whole = toQString(*bar.note);
        // simplified() turns line breaks and runs of blanks into single blanks, so "Export
        // failed.\nCode 12" becomes "Export failed. Code 12" and fits on one line. The tooltip and
        // the accessible name keep the full text, as the label may show it shortened.
        auto* note = new ElidingLabel(whole.simplified());
        note->setElideMode(Qt::ElideMiddle);
        note->setToolTip(whole);
        note->setAccessibleName(whole);
        tovrinFont(note, TovrinTypographyRole::caption);
        tovrinForeground(note, TovrinColorRole::secondaryText);
        line->addWidget(note, 1);
    } else {
        line->addStretch(1);
    }
    column->addWidget(result);
    // Once the new row is laid out and one of its alternatives shows.
    if (m_barFocusSlot) QTimer::singleShot(0, this, [this] { restoreBarFocus(); });
}

QWidget* MomentWatchResultsPane::keyboardHome() const {
    if (m_inputs.settings.mode == BrowserMode::gallery && m_gallery->isVisible()) return m_gallery;
    return list();
}

// Gives the keyboard back after a rebuild. Suppose Export, slot 1, had the focus and an export
// starts: the results get the keyboard, and the progress row offers only the Cancel slot, so
// nothing matches and the slot is kept. When the export ends the buttons return, slot 1 is found
// and Export has the focus again. If the user has moved the focus in the meantime, the slot is
// dropped.
void MomentWatchResultsPane::restoreBarFocus() {
    if (!m_barFocusSlot) return;
    // The keyboard went elsewhere meanwhile: it stays there.
    if (!m_barFocusParking || QApplication::focusWidget() != m_barFocusParking) {
        m_barFocusSlot.reset();
        return;
    }
    for (auto* button : m_barContent->findChildren<QAbstractButton*>()) {
        const QVariant slot = button->property(kBarSlotProperty);
        // The full and the compact row carry the same slots, so the visibility test picks the one
        // on screen. A disabled button is passed over as well, since it can't take the keyboard.
        if (!slot.isValid() || slot.toInt() != *m_barFocusSlot || !button->isVisible() || !button->isEnabled()) continue;
        button->setFocus(Qt::OtherFocusReason);
        m_barFocusSlot.reset();
        return;
    }
    // None yet (an export's progress shows): the results keep the keyboard until the bar has one again.
}

// Joins many changes into one update: a move, a resize and a show in the same turn lead to a
// single publish. The flag is cleared before publishing, so a change caused by the publishing
// itself can schedule the next one.
void MomentWatchResultsPane::scheduleBarProbes() {
    if (m_barProbesScheduled) return;
    m_barProbesScheduled = true;
    // Once the rebuilt bar is laid out.
    QTimer::singleShot(0, this, [this] {
        m_barProbesScheduled = false;
        publishBarProbes();
    });
}

// A running export comes before saved files, and a hidden bar gives "none" whatever it last held.
// The button's place is given only while it is visible, otherwise the text is empty, for instance
// when the progress row has replaced the buttons.
void MomentWatchResultsPane::publishBarProbes() {
    const bool shown = m_barHolder->isVisible();
    QString result = QStringLiteral("none");
    if (shown && m_barShown.showsProgress) result = QStringLiteral("exporting");
    else if (shown && m_barShown.savedFileCount) result = QStringLiteral("saved ") + QString::number(*m_barShown.savedFileCount);
    m_exportResultProbe->setText(result);
    QString geometry;
    if (QWidget* button = shown ? m_exportButton.data() : nullptr; button && button->isVisible()) {
        // Measured from the top left of the window, not of the bar. A button at 120, 640 that is
        // 96 wide and 28 high gives "moment-watch.export-selected=120,640,96,28".
        const QPoint at = button->mapTo(window(), QPoint(0, 0));
        geometry = QStringLiteral("moment-watch.export-selected=%1,%2,%3,%4")
                       .arg(at.x()).arg(at.y()).arg(button->width()).arg(button->height());
    }
    m_exportGeometryProbe->setText(geometry);
}

// One popover at a time: a second call while it is open does nothing. Every change is stored in
// m_exportOptions for the exports and merges that follow, and also reported, so that the view can
// save it.
void MomentWatchResultsPane::showExportOptions() {
    if (m_exportPopover) return;
    QWidget* anchor = findByIdentifier(m_bar, QStringLiteral("moment-watch.export-selected"));
    m_exportPopover = new MomentExportOptionsPopover(m_exportOptions, [this](const ClipExportOptions& options) {
        m_exportOptions = options;
        if (m_actions.exportOptionsChanged) m_actions.exportOptionsChanged(options);
    }, this);
    m_exportPopover->popUpBelow(anchor ? anchor : m_bar, [this] {
        // Deleted later, since this callback may come from the popover's own closing code. The
        // pointer is cleared at once, which lets the button open a new one.
        if (m_exportPopover) m_exportPopover->deleteLater();
        m_exportPopover = nullptr;
    });
}

// ---- Export options

ExportOptionsPopover::Form MomentExportOptionsPopover::form() {
    return {QString::fromUtf8(kIdentifier), false, QStringLiteral("Write transcript sidecars"), std::nullopt,
            QStringLiteral("Moment Watch boundaries already include saved context and merging. No extra export "
                           "padding is applied.")};
}

// The Moment form doesn't offer padding, so its value must not replace the stored one. If the
// settings hold 2 seconds and the form's options say 0, then 2 is written back together with the
// other options from the form.
void saveMomentExportOptions(QSettings& defaults, const ClipExportOptions& options) {
    ClipExportOptions written = options;
    written.paddingSeconds = ClipExportOptions::load(defaults).paddingSeconds;
    written.save(defaults);
}

// Chooses the page for m_content. Finding and results have pages of their own and return early,
// and the other states break out of the switch to share m_stateView. The results case reads the
// Watch's state unchecked, so momentWatchContentState() must not answer results when it was given
// no state.
void MomentWatchResultsPane::showContent() {
    static_cast<Probe*>(m_contentProbe)->setText(QString::fromUtf8(momentWatchContentStateName(m_content)));
    const MomentWatchLiveState* state = m_inputs.state ? &*m_inputs.state : nullptr;
    // The state page is reused, so the identifier of the previous state is removed first. A state
    // that has none would otherwise be found under the wrong name.
    setAutomationIdentifier(m_stateView, QString());
    switch (m_content) {
    case MomentWatchContentState::finding: m_pages->setCurrentWidget(m_finding); return;
    case MomentWatchContentState::results:
        if (m_inputs.settings.mode == BrowserMode::gallery) {
            m_gallery->present({m_results->sections, m_inputs.selected, m_inputs.focused, state->unreachableMediaPaths,
                                true});
            m_pages->setCurrentWidget(m_gallery);
            return;
        }
        list()->present(m_results->sections, m_inputs.selected, m_inputs.focused, m_inputs.settings.collapsed,
                        state->unreachableMediaPaths, m_inputs.isExporting);
        m_pages->setCurrentWidget(list());
        return;
    case MomentWatchContentState::scopesUnavailable:
        m_stateView->present(QStringLiteral("Scopes Unavailable"), QStringLiteral("externaldrive.badge.exclamationmark"),
                             QStringLiteral("Re-enable Transcription for at least one saved folder in Intelligence "
                                            "Settings. The Watch definition is preserved."),
                             {{QStringLiteral("Open Intelligence Settings"), QString(), [this] {
                                   if (m_actions.openSettings) m_actions.openSettings();
                               }}});
        break;
    case MomentWatchContentState::noSourceMatches:
        setAutomationIdentifier(m_stateView, kNoSourceMatchesIdentifier);
        m_stateView->present(QStringLiteral("No Sources Match"), QStringLiteral("magnifyingglass"),
                             noSourceMatchesText(m_inputs.settings.searchText),
                             {{QStringLiteral("Clear Search"), QString(), [this] {
                                   if (m_actions.clearSearch) m_actions.clearSearch();
                               }}});
        break;
    default: {
        // The remaining states differ in their texts alone and offer no button. A state without a
        // text gives an empty page instead of keeping the last one's words.
        const auto text = momentWatchStateText(m_content, state);
        if (text && text->identifier) setAutomationIdentifier(m_stateView, toQString(*text->identifier));
        m_stateView->present(text ? toQString(text->title) : QString(), text ? toQString(text->symbol) : QString(),
                             text && text->description ? toQString(*text->description) : QString(), {});
        break;
    }
    }
    m_pages->setCurrentWidget(m_stateView);
}

// Brings the focused Moment into view when a Watch is first shown. The gallery returns before the
// Watch is recorded as revealed, so changing to the table or grid later still gets its reveal. The
// results state is taken to mean at least one sorted Moment, as front() is read below without a
// test.
void MomentWatchResultsPane::revealOnAppear() {
    // Only once the results are on screen: the reveal waits for rows to lay out.
    if (m_content != MomentWatchContentState::results || !isVisible()) return;
    if (m_inputs.settings.mode == BrowserMode::gallery) return;  // the strip centres its focus on appearance
    const auto& sorted = m_results->sorted;
    // The focus may name a Moment that isn't among the results, and scrolling to it would lead
    // nowhere. With b focused and the list [a, b, c] the target is b, but with x focused it is a,
    // the first.
    const bool focusShown = m_inputs.focused && std::any_of(sorted.begin(), sorted.end(), [&](const MomentMatch& m) {
        return m.id() == *m_inputs.focused;
    });
    const MomentMatchID target = focusShown ? *m_inputs.focused : sorted.front().id();
    m_revealedWatch = m_inputs.state->definition.id();
    // The reveal's steps run later through timers, when the pane may already be gone. The guarded
    // pointer turns them into no-ops then, and using the pane as the timer's context also drops a
    // timer that is still waiting.
    QPointer<MomentWatchResultsPane> self(this);
    m_reveal = std::make_unique<MomentReveal>(
        target, [self](const MomentMatchID& id) {
            if (!self) return;
            self->list()->layOutNow();
            self->list()->scrollToMoment(id, false);
        },
        [self](std::chrono::milliseconds delay, std::function<void()> run) {
            if (self) QTimer::singleShot(delay, self, std::move(run));
        });
    m_reveal->start();
}

// Makes up for a present() that came while the pane was hidden, when revealOnAppear() had refused.
// Visibility is also part of what publishFocusedValues() reports, so it is called again here and
// in hideEvent().
void MomentWatchResultsPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_inputs.state && m_revealedWatch != m_inputs.state->definition.id()) revealOnAppear();
    publishFocusedValues();
}

// A reveal still in progress is cancelled, so its later steps don't scroll a table that is off
// screen. Forgetting the revealed Watch is what makes showEvent() start over.
void MomentWatchResultsPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Shown again, the table reveals its focus again.
    if (m_reveal) m_reveal->cancel();
    m_reveal.reset();
    m_revealedWatch.reset();
    publishFocusedValues();
}

// The last published value belongs to the former receiver. Without the reset, a new receiver would
// hear nothing as long as the enabled state happened to be the same.
void MomentWatchResultsPane::setFocusedValues(FocusedValues* focused) {
    m_focused = focused;
    m_publishedSelectAll.reset();
    publishFocusedValues();
}

// The merge shortcut is updated first, as it doesn't depend on having a receiver. Select All is
// published when its enabled state changes, and an empty m_publishedSelectAll differs from both
// true and false, so the first call gets through.
void MomentWatchResultsPane::publishFocusedValues() {
    const bool enabled = isVisible() && !m_results->sorted.empty();
    if (m_mergeShortcut) m_mergeShortcut->setEnabled(isVisible() && canMergeSelected());
    if (!m_focused || m_publishedSelectAll == enabled) return;
    m_publishedSelectAll = enabled;
    m_focused->publish(this, QString::fromUtf8(kSelectAllActionKey), SelectAllAction{[this] { selectAll(); }, enabled});
}

void MomentWatchResultsPane::popUp(QMenu* menu, const QPoint& global) {
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(global);
}

// Double clicks, the Open key and the menus all end here, so the check for a refusal applies to
// each of them. A refused Moment gives its reason to showError and isn't opened.
void MomentWatchResultsPane::openMoment(const MomentMatch& match) {
    if (const auto refusal = openMomentRefusal(m_inputs.state ? &*m_inputs.state : nullptr, match)) {
        if (m_actions.showError) m_actions.showError(*refusal);
        return;
    }
    if (m_actions.openMoment) m_actions.openMoment(match);
}

// The bar's result line belongs to exports of the selection, so a source's own export hides it.
// With nothing selected the bar is hidden and there is nothing to rebuild.
void MomentWatchResultsPane::exportOrMergeSource(const MomentWatchSourceGroup& group, Qt::KeyboardModifiers modifiers) {
    m_showsExportResult = false;
    m_barBuilt = false;
    if (m_actions.exportOrMergeSource) m_actions.exportOrMergeSource(group, watchExportArguments(m_exportOptions, modifiers));
    if (m_inputs.state && !m_inputs.selected.empty()) rebuildBar();
}

// Serves the button and the shortcut. It tests again whether merging is possible, since the
// selection may have changed after the shortcut was last enabled, and returns false without
// touching anything if it isn't.
bool MomentWatchResultsPane::mergeSelected(Qt::KeyboardModifiers modifiers) {
    if (!canMergeSelected()) return false;
    m_showsExportResult = false;
    m_barBuilt = false;
    if (m_actions.mergeSelected) m_actions.mergeSelected(m_results->filteredGroups, watchExportArguments(m_exportOptions, modifiers));
    if (m_inputs.state && !m_inputs.selected.empty()) rebuildBar();
    return true;
}

// The items are chosen for the state at the time the menu opens. "Find similar" depends on the
// kind of media, and counts as unavailable when no callback is there to ask.
QMenu* MomentWatchResultsPane::momentMenu(const MomentMatch& match, QWidget* parent) {
    auto* menu = new QMenu(parent);
    const MomentWatchLiveState* state = m_inputs.state ? &*m_inputs.state : nullptr;
    const MediaKind kind = momentMediaKind(match);
    const bool selected = m_inputs.selected.contains(match.id());
    const bool similar = m_actions.canFindVisuallySimilar && m_actions.canFindVisuallySimilar(kind);
    for (const MomentMenuItem& item :
         momentContextMenu(match, selected, selectedTimeBasedCount(state, m_inputs.selected), similar)) {
        if (item.action == MomentMenuAction::divider) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(toQString(item.title));
        action->setObjectName(QString::fromUtf8(momentMenuActionName(item.action)));
        // The match, its kind and the item are captured by value, because a refresh while the menu
        // is open may replace the list they came from. The selection and the options are read when
        // the item is chosen.
        connect(action, &QAction::triggered, this, [this, match, kind, item] {
            // The menu's export and merge never ask where (no Alt); an
            // unselected Moment becomes the whole selection first.
            const WatchExportArguments plain = watchExportArguments(m_exportOptions, Qt::NoModifier);
            switch (item.action) {
            case MomentMenuAction::tags:
                if (m_actions.tagMoments)
                    m_actions.tagMoments(momentTagTargets(match, m_inputs.state ? &*m_inputs.state : nullptr, m_inputs.selected));
                break;
            case MomentMenuAction::open: openMoment(match); break;
            case MomentMenuAction::merge:
            case MomentMenuAction::exportMoments:
                // The selection has to change first: exportSelected is given no Moments and works
                // on whatever is selected by then.
                if (!item.actsOnSelection && m_actions.selectMoments) m_actions.selectMoments({match.id()});
                if (item.action == MomentMenuAction::merge) {
                    if (m_actions.mergeSelected) m_actions.mergeSelected(m_results->filteredGroups, plain);
                } else if (m_actions.exportSelected) {
                    m_actions.exportSelected(plain);
                }
                break;
            case MomentMenuAction::showSource:
                if (m_actions.revealSource) m_actions.revealSource(match.mediaPath);
                break;
            case MomentMenuAction::findSimilar:
                if (m_actions.findVisuallySimilar) m_actions.findVisuallySimilar(match, kind);
                break;
            case MomentMenuAction::divider: break;
            }
        });
    }
    return menu;
}

// The titles depend on the source's state, such as "Select All 12 Moments" for a group of 12 that
// isn't fully selected and "Clear Source Selection" once it is. The object names stay the same in
// both cases, so an item can be found whatever it says.
QMenu* MomentWatchResultsPane::sourceMenu(const MomentWatchSourceGroup& group, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setAccessibleName(QStringLiteral("More Actions"));
    const bool all = MomentWatchPresentation::selectionState(group.matches, m_inputs.selected) == MomentSourceSelectionState::all;
    const bool expanded = !m_inputs.settings.collapsed.contains(group.mediaPath);
    QAction* selection = menu->addAction(
        all ? QStringLiteral("Clear Source Selection")
            : QStringLiteral("Select All ") + QString::number(group.matches.size()) + QStringLiteral(" Moments"));
    selection->setObjectName(QStringLiteral("toggleSelection"));
    // Holds its own copy of the group's matches, since the group passed in may not outlive the
    // open menu.
    connect(selection, &QAction::triggered, this, [this, matches = group.matches] {
        if (m_actions.toggleSourceSelection) m_actions.toggleSourceSelection(matches);
    });
    menu->addSeparator();
    QAction* collapse = menu->addAction(expanded ? QStringLiteral("Collapse Source") : QStringLiteral("Expand Source"));
    collapse->setObjectName(QStringLiteral("toggleExpansion"));
    connect(collapse, &QAction::triggered, this, [this, path = group.mediaPath] {
        if (m_actions.toggleSource) m_actions.toggleSource(path);
    });
    QAction* reveal = menu->addAction(QStringLiteral("Show Source in File Manager"));
    reveal->setObjectName(QStringLiteral("showSource"));
    connect(reveal, &QAction::triggered, this, [this, matches = group.matches] {
        // The first Moment's file; nothing for an empty group.
        if (!matches.empty() && m_actions.revealSource) m_actions.revealSource(matches.front().mediaPath);
    });
    return menu;
}

// Scrolls to a focus that has moved, and leaves the view alone when present() brings the same
// focus again, or the user's own scrolling would be undone by each refresh. During a drag it stays
// out of the way, as the drag scrolls for itself.
void MomentWatchResultsPane::followFocus(const std::optional<MomentMatchID>& previous) {
    if (m_content != MomentWatchContentState::results || !m_inputs.focused || m_drag.isActive()) return;
    if (previous == m_inputs.focused) return;
    if (m_inputs.settings.mode == BrowserMode::gallery) return;  // the strip follows its own focus
    list()->scrollToMoment(*m_inputs.focused, previous.has_value());
}

// Runs on scrolling, resizing, inserted rows and each present(), and works out afresh whether the
// end of the results is on screen. Outside the results state both row and header stay empty, which
// is reported as having disappeared.
void MomentWatchResultsPane::checkPaging() {
    // The paging check counts appearances: report only the changes of what
    // is on screen (the last Moment's row, its source's header).
    std::optional<MomentMatchID> row;
    const MomentWatchSourceGroup* header = nullptr;
    if (m_content == MomentWatchContentState::results && !m_results->sorted.empty()) {
        const MomentMatch& last = m_results->sorted.back();
        if (m_inputs.settings.mode == BrowserMode::gallery) {
            // The strip's cells page; its header items do not.
            QListView* strip = m_gallery->strip();
            const QModelIndex index = m_gallery->indexOfMoment(last.id());
            if (index.isValid() && strip->visualRect(index).intersects(strip->viewport()->rect())) row = last.id();
        } else {
            MomentTableView* surface = list();
            // visualRect() answers from the current layout, so a pending one is carried out first.
            // Otherwise rows just added could be judged by old positions.
            surface->layOutNow();
            const QRect viewport = surface->viewport()->rect();
            auto visible = [&](const QModelIndex& index) {
                return index.isValid() && surface->visualRect(index).intersects(viewport);
            };
            if (visible(surface->indexOfMoment(last.id()))) row = last.id();
            // The header matters when the last Moment has no row of its own on screen, as when its
            // source is collapsed. Seeing that source's header then stands for reaching the end.
            for (const MomentWatchSourceGroup& group : m_results->filteredGroups)
                if (group.mediaPath == last.mediaPath && visible(surface->indexOfSource(group.mediaPath))) header = &group;
        }
    }
    const MomentWatchPaging::Context context{
        m_results->sorted.empty() ? std::nullopt : std::optional(m_results->sorted.back().id()),
        m_inputs.isWatchDestination, m_inputs.state && m_inputs.state->nextCursor.has_value()};
    bool start = false;
    // The old row is reported gone before the new one appears. If the last Moment changes from m40
    // to m80 while the end is in view, m_paging hears that m40 disappeared and then that m80
    // appeared, which may start the next load.
    if (m_pagingRow != row) {
        if (m_pagingRow) m_paging->momentDisappeared(*m_pagingRow);
        if (row) start = m_paging->momentAppeared(*row, context) || start;
        m_pagingRow = row;
    }
    std::optional<MomentWatchSourceGroup> shownHeader = header ? std::optional(*header) : std::nullopt;
    if (m_pagingHeader != shownHeader) {
        if (m_pagingHeader) m_paging->sourceGroupDisappeared(*m_pagingHeader);
        // The call stands to the left of || so that it is made in any case. With the operands
        // swapped, a row that had already asked for a load would keep the header's appearance from
        // being reported. Both share one flag, so loadNextPage is called at most once here.
        if (shownHeader) start = m_paging->sourceGroupAppeared(*shownHeader, context) || start;
        m_pagingHeader = std::move(shownHeader);
    }
    if (start && m_actions.loadNextPage) m_actions.loadNextPage();
}

// Only watches, and leaves the result to the base class. A filter sees an event before the widget
// itself does, so the geometry and the visible rows are still the old ones at this point. That is
// why both reactions are put off to the next turn.
bool MomentWatchResultsPane::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == m_bar || (m_exportButton && watched == m_exportButton)) &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show ||
         event->type() == QEvent::Hide))
        scheduleBarProbes();
    // A viewport that gets its size (or shows) brings rows on screen.
    if ((watched == m_table->viewport() || watched == m_grid->viewport() || watched == m_gallery->strip()->viewport()) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        QTimer::singleShot(0, this, [this] { checkPaging(); });
    return QWidget::eventFilter(watched, event);
}

void MomentWatchResultsPane::loadFinished() { m_paging->loadFinished(); }

// ---- The view over the application state

MomentWatchResultsInputs MomentWatchResultsView::inputsOf(const MomentWatchResultsModels& models,
                                                          const ClipExportService& exports) {
    // Copies the live Watch and the settings into one value, so the pane can go on using it while
    // the models change. With no current Watch the state stays empty, and the pane treats that as
    // having nothing to show.
    MomentWatchResultsInputs inputs;
    if (const MomentWatchLiveState* live = models.watches.currentMomentWatchState()) inputs.state = *live;
    inputs.settings.sort = models.presentation.browserSort();
    inputs.settings.reversed = models.presentation.sortReversed();
    inputs.settings.searchText = models.watches.momentSourceSearchText();
    inputs.settings.mode = models.presentation.browserMode();
    // Collapsed sources are kept per Watch. A Watch without an entry gets the empty set, which
    // shows all its sources expanded.
    if (inputs.state) {
        const auto& collapsed = models.watches.collapsedMomentSourceIDsByWatch();
        if (auto found = collapsed.find(inputs.state->definition.id()); found != collapsed.end())
            inputs.settings.collapsed = found->second;
    }
    inputs.selected = models.watches.selectedMomentIDs();
    inputs.focused = models.watches.selectedMomentID();
    inputs.isWatchDestination = models.destination.isMomentWatchDestination();
    inputs.viewerIsBrowser = models.presentation.viewerMode() == ViewerMode::browser;
    inputs.isExporting = exports.isExporting();
    inputs.isCancelling = exports.isCancelling();
    inputs.progressText = exports.progressText();
    inputs.lastOutputCount = exports.lastOutputURLs().size();
    inputs.lastNote = exports.lastNote();
    return inputs;
}

MomentWatchResultsView::MomentWatchResultsView(const MomentWatchResultsModels& models,
                                               const MomentWatchResultsServices& services, QWidget* parent)
    : QWidget(parent), m_models(models), m_services(services), m_binder(new Binder(this)) {
    // The actions are the pane's whole way out to the application. The ones that concern the
    // current Watch look it up when they are called and do nothing if there is none, so no Watch
    // id can go stale in them.
    setAutomationIdentifier(this, kIdentifier);
    MomentWatchResultsActions actions;
    actions.selectMoments = [this](const std::vector<MomentMatchID>& ids) { m_models.watches.selectMoments(ids); };
    actions.clickMoment = [this](const MomentMatchID& id, const std::vector<MomentMatchID>& ordered,
                                 Qt::KeyboardModifiers modifiers) {
        SelectionModifiers flags;
        flags.ctrl = modifiers.testFlag(Qt::ControlModifier);
        flags.shift = modifiers.testFlag(Qt::ShiftModifier);
        m_models.watches.updateMomentSelection(id, ordered, flags);
    };
    actions.focusMoment = [this](const MomentMatchID& id) { m_models.watches.setSelectedMoment(id); };
    actions.openMoment = [this](const MomentMatch& match) { m_models.watches.openMomentMatch(match); };
    actions.showError = [this](const std::string& message) { m_models.desktop.setLastErrorMessage(message); };
    actions.exportOrMergeSource = [this](const MomentWatchSourceGroup& group, const WatchExportArguments& a) {
        m_models.watches.mergeMomentSource(group, a.options(), a.forceAsk);
    };
    actions.revealSource = [this](const std::string& path) {
        m_models.desktop.revealInFileManager({QUrl::fromLocalFile(QString::fromStdString(path))});
    };
    actions.tagMoments = [this](const std::vector<UserTagSelection>& targets) {
        // A Moment may yield no targets to tag, and then the sheet isn't opened.
        if (!targets.empty()) m_services.tagController.presentSheet(targets, std::nullopt);
    };
    actions.canFindVisuallySimilar = [this](MediaKind kind) { return m_models.search.canFindVisuallySimilar(kind); };
    actions.findVisuallySimilar = [this](const MomentMatch& match, MediaKind kind) {
        (void)m_models.search.findVisuallySimilar(match.mediaPath, kind, false);
    };
    actions.toggleSource = [this](const std::string& path) {
        if (const auto* live = m_models.watches.currentMomentWatchState())
            m_models.watches.toggleMomentSourceCollapsed(live->definition.id(), path);
    };
    actions.toggleSourceSelection = [this](const std::vector<MomentMatch>& group) {
        m_models.watches.toggleMomentGroupSelection(group);
    };
    actions.setSourcesCollapsed = [this](const std::set<std::string>& paths, bool collapse) {
        if (const auto* live = m_models.watches.currentMomentWatchState())
            m_models.watches.setMomentSourcesCollapsed(live->definition.id(), paths, collapse);
    };
    actions.edit = [this] {
        if (const auto* live = m_models.watches.currentMomentWatchState())
            m_models.watches.editMomentWatch(live->definition.id());
    };
    actions.refresh = [this] {
        if (const auto* live = m_models.watches.currentMomentWatchState())
            m_services.watchController.startEvaluation(live->definition.id());
    };
    actions.openSettings = [this] { m_models.window.requestSettingsPresentation(SettingsPanel::transcription); };
    actions.clearSearch = [this] { m_models.watches.setMomentSourceSearchText({}); };
    actions.clearSelection = [this] { m_models.watches.selectMoments({}); };
    // Each request has to end in loadFinished(), so that the pane's paging knows the load is over.
    // That includes the case where there is no Watch left to load for.
    actions.loadNextPage = [this] {
        const auto* live = m_models.watches.currentMomentWatchState();
        if (!live) return m_pane->loadFinished();
        // The page may arrive after the view has been destroyed, and the guarded pointer makes the
        // completion do nothing then.
        QPointer<MomentWatchResultsView> self(this);
        m_services.watchController.loadNextPage(live->definition.id(), [self] {
            if (self) self->m_pane->loadFinished();
        });
    };
    // The order counts. The selection is reconciled with the results first, then collapsed entries
    // are pruned against the sources that these Moments come from. Only after that is the focus
    // looked at, so if none is left the first Moment gets it.
    actions.reconcile = [this](const std::vector<MomentMatch>& sorted) {
        m_models.watches.reconcileMomentSelection(sorted);
        if (const auto* live = m_models.watches.currentMomentWatchState()) {
            m_models.watches.pruneCollapsedMomentSources(live->definition.id(),
                                                sourcePaths(MomentWatchPresentation::sourceGroups(sorted)));
            if (!m_models.watches.selectedMomentID() && !sorted.empty())
                m_models.watches.setSelectedMoment(sorted.front().id());
        }
    };
    actions.playSelected = [this](const std::vector<MomentWatchSourceGroup>& groups) {
        m_models.watches.playMoments(
            MomentWatchesState::playableSourceRanges(groups, m_models.watches.selectedMomentIDs()));
    };
    actions.exportSelected = [this](const WatchExportArguments& a) {
        m_models.watches.exportWatchMoments(a.options(), a.forceAsk);
    };
    actions.mergeSelected = [this](const std::vector<MomentWatchSourceGroup>& groups, const WatchExportArguments& a) {
        m_models.watches.mergeWatchMoments(groups, a.options(), a.forceAsk);
    };
    actions.cancelExport = [this] { m_services.exports.cancel(); };
    actions.revealOutputs = [this] { m_services.exports.revealLastOutputs(); };
    actions.exportOptionsChanged = [this](const ClipExportOptions& options) {
        saveMomentExportOptions(m_services.defaults, options);
    };
    // A drag sets the selection, the anchor and the focus together. The anchor goes along so that
    // a later Shift+click extends from where the drag began counting, not from an older click.
    actions.dragSelect = [this](const MomentDragSelection::Selection& selection) {
        m_models.watches.setSelectedMomentIDs(
            std::unordered_set<MomentMatchID>(selection.selected.begin(), selection.selected.end()));
        m_models.watches.setMomentSelectionAnchorID(selection.anchor);
        m_models.watches.setSelectedMoment(selection.focus);
    };
    m_pane = new MomentWatchResultsPane(std::move(actions), this);
    m_pane->setExportOptions(ClipExportOptions::load(m_services.defaults));
    m_pane->setThumbnails(&m_services.matchThumbnails, &m_services.thumbnails);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_pane);
    // refresh() uses m_pane, so tracking starts once the pane exists and has its options and
    // thumbnail services.
    m_binder->track(this, [this] { refresh(); });
    // The export service is no observed object: its signals refresh the bar.
    ClipExportService* exports = &m_services.exports;
    for (auto signal : {&ClipExportService::isExportingChanged, &ClipExportService::isCancellingChanged})
        connect(exports, signal, this, [this] { refresh(); });
    for (auto signal : {&ClipExportService::progressTextChanged, &ClipExportService::lastOutputURLsChanged,
                        &ClipExportService::lastNoteChanged})
        connect(exports, signal, this, [this] { refresh(); });
}

MomentWatchResultsView::~MomentWatchResultsView() = default;

// Takes a full snapshot whichever model or signal called for it. Repeated calls with equal values
// cost little in the bar and don't scroll or reconcile again, because present() and rebuildBar()
// compare with what they last saw.
void MomentWatchResultsView::refresh() { m_pane->present(inputsOf(m_models, m_services.exports)); }

}  // namespace tovrin
