/*
 * Builds the browser column once and then updates it from one snapshot of the state. The binder
 * runs refresh, which takes the snapshot and hands it to showContent, showInsets, showPill and
 * showSlot in turn; these fill and switch widgets that already exist. In the other direction,
 * buttons send a BrowserColumnAction through perform to one replaceable handler. The build order
 * matters: buildInsets places the page stack that buildPages made, and buildPill inserts its row
 * above that stack. Pane occlusion runs apart from refresh, as an animated pair of side margins.
 */
#include "Tovrin/browserui/browser_content_widget.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/browser/browser_items.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/listing/selection_model.h"
#include "Tovrin/appstate/locations/destination_model.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/browsercontent/browser_column_state.h"
#include "Tovrin/browserui/browser_gallery_widget.h"
#include "Tovrin/browserui/browser_listing_hosts.h"
#include "Tovrin/browserui/browser_menu_button.h"
#include "Tovrin/browserui/browser_toolbar_widget.h"
#include "Tovrin/browserui/browser_selection_action_bar_widget.h"
#include "Tovrin/browserui/browser_tag_filter_bar_widget.h"
#include "Tovrin/browserui/library_directory_drop_view.h"
#include "Tovrin/design/design.h"
#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/menucommands/menu_focused_values.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_results_view.h"
#include "Tovrin/searchresults/search_result_panes.h"
#include "Tovrin/uikit/activity_spinner.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/content_unavailable_view.h"
#include "Tovrin/uikit/focused_values.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace tovrin {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The toolbar's empty space: a click there clears the selection.
class ToolbarHitArea final : public QWidget {
public:
    ToolbarHitArea(std::function<void()> clicked, QWidget* parent) : QWidget(parent), m_clicked(std::move(clicked)) {
        setFixedHeight(46);
        setAccessibleName(QString());
    }

protected:
    // The toolbar lies inside this area, so a press that its child widgets ignore travels up to
    // here and counts as one on empty space. The base handler is not called, so the press stays
    // accepted whatever the button.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && m_clicked) m_clicked();
    }

private:
    std::function<void()> m_clicked;
};

QLabel* symbolLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedSize(16, 16);
    return label;
}

// The status pill: a capsule while its text keeps to one line, a rounded
// card once it wraps or shows its code below.
class StatusPill final : public QFrame {
public:
    static constexpr int kMaximumWidth = 560;

    StatusPill() { setMaximumWidth(kMaximumWidth); }
    // Must run before the first reshape, which reads both labels without a check.
    void setLines(ElidingLabel* text, QLabel* code) {
        m_text = text;
        m_code = code;
    }
    // Picks the capsule when the code line is hidden and the text label has at least the width it
    // asks for: a hint of 300 in a label 300 wide gives the capsule, in one 299 wide the card. The
    // last choice is remembered, so resizes that do not change it skip the restyling; it starts
    // empty, so the first call applies a shape.
    void reshape() {
        // isHidden asks whether the code label itself was hidden, so the answer holds even while
        // the pill around it is not on screen.
        const bool oneLine = m_code->isHidden() && m_text->width() >= m_text->sizeHint().width();
        if (m_oneLine == oneLine) return;
        m_oneLine = oneLine;
        tovrinMaterialBackground(this, TovrinMaterialRole::raisedCard,
                                 oneLine ? TovrinShape::capsule() : TovrinShape::roundedRectangle(12));
        update();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QFrame::resizeEvent(event);
        reshape();
    }

private:
    ElidingLabel* m_text = nullptr;
    QLabel* m_code = nullptr;
    std::optional<bool> m_oneLine;
};

// Qt draws no graphics effect inside another (the inner one's painter never
// begins, so it draws nothing and warns): while the holder's fade runs, the
// effects inside it (the bar's shadow) rest, and at rest the fade's does.
void setFadeRunning(QWidget* holder, bool running) {
    // The search is recursive, so effects at any depth below the holder are switched, not just
    // those of direct children.
    for (QWidget* inside : holder->findChildren<QWidget*>())
        if (QGraphicsEffect* effect = inside->graphicsEffect()) effect->setEnabled(!running);
    // The holder must already have an effect of its own when this is called.
    holder->graphicsEffect()->setEnabled(running);
}

// An empty symbol hides the label, and its layout closes the gap. The pixmap is made for the
// label's design and pixel ratio at the time of the call.
void setSymbol(QLabel* label, const std::string& symbol, TovrinColorRole role) {
    label->setVisible(!symbol.empty());
    if (!symbol.empty())
        label->setPixmap(symbolPixmap(symbol, appKitColor(role, tovrinDesign(label)), QSize(16, 16), label->devicePixelRatioF()));
}

}  // namespace

// Members initialise in the order of their declaration, so m_models must stay declared ahead of
// m_watch, which is made from it.
BrowserContentWidget::BrowserContentWidget(AppStateAreas& state, QWidget* parent)
    : QWidget(parent),
      m_state(state),
      m_models(browserColumnModels(state)),
      m_watch(std::make_unique<BrowserSearchControllersWatch>(m_models)) {
    // The default road for actions, in use until setActionHandler puts another in its place.
    m_handler = [this](BrowserColumnAction action) { performBrowserColumnAction(m_models, action); };
    tovrinBackground(this, TovrinColorRole::content);

    auto* toolbar = new ToolbarHitArea([this] { clearSelectionFromToolbar(); }, this);
    m_toolbar = new BrowserToolbarWidget(m_models, makeEventLoopDelayTimer(), toolbar);
    mountBrowserMenus(*m_toolbar, m_models);
    auto* toolbarRow = new QHBoxLayout(toolbar);
    toolbarRow->setContentsMargins(16, 0, 16, 0);
    toolbarRow->addWidget(m_toolbar);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    tovrinForeground(divider, TovrinColorRole::separator);

    buildPages();
    QWidget* area = buildInsets();
    // The cast relies on buildInsets giving the area a QVBoxLayout; another layout there needs a
    // change here as well.
    buildPill(*static_cast<QVBoxLayout*>(area->layout()));
    buildTransferSlot();

    m_overlay = new OverlayContainer(area);
    // The slot floats over the top right corner, 12 from the edges, so a transfer that starts or
    // ends does not shift the pages.
    m_overlay->addPane(m_slot, Qt::AlignTop | Qt::AlignRight, 12);
    m_padded = new QWidget;
    // The panes' insets and the pages' minimums (the gallery's strip and
    // preview among them) must not widen or heighten the window: the pane
    // layout gives the column its room.
    m_padded->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto* paddedRow = new QVBoxLayout(m_padded);
    paddedRow->setContentsMargins(0, 0, 0, 0);
    paddedRow->addWidget(m_overlay);

    m_probe = new Probe(QString::fromUtf8(kContentProbe), this);
    m_stateProbe = new Probe(QString::fromUtf8(kStateViewProbe), this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(toolbar);
    column->addWidget(divider);
    // The stretch gives the padded part the height left over by the toolbar and the divider.
    column->addWidget(m_padded, 1);

    // The animation finds the property by this string, so the two names must change together.
    m_occlusionAnimation = new QPropertyAnimation(this, "occlusionInsets", this);
    m_occlusionAnimation->setDuration(200);
    m_occlusionAnimation->setEasingCurve(QEasingCurve::InOutQuad);

    // Tracking begins after the builders have run, because refresh writes to the pages, the bars,
    // the pill, the slot and both probes.
    m_binder.track(this, [this] { refresh(); });
}

BrowserContentWidget::~BrowserContentWidget() = default;

void BrowserContentWidget::buildPages() {
    // ---- Pages, made once
    m_pages = new QStackedWidget;
    // publishSelectAll casts m_momentWatch and m_transcripts back to the classes made here, so
    // replacing either class means changing those casts too.
    m_momentWatch = new MomentWatchResultsView(
            {m_state.watches(), m_state.browserPresentation(), m_state.destination(), m_state.desktop(), m_state.search(),
             m_state.window()},
            {m_state.services().clipExports(), m_state.services().userTags(), m_state.services().momentWatches(),
             m_state.services().defaults(), m_state.services().matchThumbnails(), m_state.services().thumbnailService()});
    m_transcripts = new TranscriptSearchResultsView(m_state);
    m_stateView = new ContentUnavailableView;
    // One state view serves folder failures, folder errors and the general empty states. The
    // automation identifier goes on this holder and is rewritten for whichever of them is shown.
    m_stateHolder = new QWidget;
    auto* holderColumn = new QVBoxLayout(m_stateHolder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    holderColumn->addWidget(m_stateView);
    m_emptyFolder = new ContentUnavailableView;
    // The empty folder page sits inside a drop view, so files can be dropped into the folder even
    // though it has no cards to aim at.
    m_dropTarget = new LibraryDirectoryDropView;
    m_dropTarget->setContent(m_emptyFolder);
    // The drop view receives a plain address, so the fileActions object has to live as long as the
    // page does.
    m_dropTarget->setFileActions(&m_models.fileActions);
    m_dropTarget->setAccessibility(QString::fromUtf8(InteractionID::Browser::currentFolderDropTarget),
                                   QStringLiteral("Current folder drop target"));
    setAutomationIdentifier(m_emptyFolder, InteractionID::Browser::emptyState);
    m_fileTypeEmpty = new SearchFileTypeEmptyState;
    m_tagEmpty = new SearchTagEmptyState;
    m_table = new BrowserTableHost(m_state);
    m_grid = new BrowserGridHost(m_state);
    m_gallery = new BrowserGalleryWidget(m_state);
    // A braced list needs one element type, so the pages held under their own classes are cast to
    // QWidget. A page left out of this list could not be made current by showContent.
    for (QWidget* page : {m_momentWatch, m_transcripts, m_stateHolder, static_cast<QWidget*>(m_dropTarget),
                          static_cast<QWidget*>(m_fileTypeEmpty), static_cast<QWidget*>(m_tagEmpty),
                          static_cast<QWidget*>(m_table), static_cast<QWidget*>(m_grid), static_cast<QWidget*>(m_gallery)})
        m_pages->addWidget(page);
}

QWidget* BrowserContentWidget::buildInsets() {
    // ---- Insets
    m_header = new SearchSelectionHeader([this] { perform(BrowserColumnAction::selectAll); });
    m_tagBar = new BrowserTagFilterBarWidget(browserBarsModels(m_state));

    m_actionBarHolder = new QWidget;
    auto* holderRow = new QVBoxLayout(m_actionBarHolder);
    holderRow->setContentsMargins(20, 0, 20, 16);
    m_actionBar = new BrowserSelectionActionBarWidget(browserBarsModels(m_state));
    setAutomationIdentifier(m_actionBar, InteractionID::Browser::selectionActions);
    m_actionBar->setShortcutScope(this);
    holderRow->addWidget(m_actionBar);
    // The widget takes ownership of the effect. It is made once and kept, and showInsets casts
    // graphicsEffect() back to this class to animate its opacity.
    m_actionBarHolder->setGraphicsEffect(new QGraphicsOpacityEffect(m_actionBarHolder));
    // Starts at rest, so the bar's own shadow is drawn until a fade begins.
    setFadeRunning(m_actionBarHolder, false);

    auto* area = new QWidget;
    auto* areaColumn = new QVBoxLayout(area);
    areaColumn->setContentsMargins(0, 0, 0, 0);
    areaColumn->setSpacing(0);
    areaColumn->addWidget(m_header);
    areaColumn->addWidget(m_tagBar);
    // The pages alone have a stretch, so they gain the height a bar gives up when it is hidden and
    // lose it when the bar returns.
    areaColumn->addWidget(m_pages, 1);
    areaColumn->addWidget(m_actionBarHolder);
    return area;
}

void BrowserContentWidget::buildPill(QVBoxLayout& areaColumn) {
    // ---- The pill: an inset of its own above the pages, centred, as wide as
    // its text up to the column's width; a long text wraps and then ends in
    // "…", its code line below it whole.
    auto* pill = new StatusPill;
    m_pill = pill;
    auto* spinner = new ActivitySpinner(m_pill, 14);
    m_pillSpinner = spinner;
    m_pillSymbol = symbolLabel(m_pill);
    m_pillText = new ElidingLabel(QString(), m_pill);
    m_pillText->setElideMode(Qt::ElideRight);
    m_pillText->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_pillText->setLineLimit(kPillTextLines);
    setAutomationIdentifier(m_pillText, kPillTextID);
    m_pillCode = new QLabel(m_pill);
    m_pillCode->setTextFormat(Qt::PlainText);
    setAutomationIdentifier(m_pillCode, kPillCodeID);
    tovrinFont(m_pillCode, TovrinTypographyRole::caption);
    tovrinForeground(m_pillCode, TovrinColorRole::secondaryText);
    pill->setLines(m_pillText, m_pillCode);
    m_pillButton = new QPushButton(m_pill);
    m_pillButton->setFlat(true);
    // The action is read at the moment of the click, so this one connection serves whichever
    // button showPill set last, and does nothing when there is none.
    connect(m_pillButton, &QPushButton::clicked, this, [this] { if (m_pillAction) perform(*m_pillAction); });
    auto* pillRow = new QHBoxLayout(m_pill);
    pillRow->setContentsMargins(12, 8, 12, 8);
    pillRow->setSpacing(8);
    pillRow->addWidget(m_pillSpinner);
    pillRow->addWidget(m_pillSymbol);
    // The lines centred beside a taller button, as the button beside more lines.
    auto* pillLines = new QVBoxLayout;
    pillLines->setSpacing(2);
    pillLines->addStretch(1);
    pillLines->addWidget(m_pillText);
    pillLines->addWidget(m_pillCode);
    pillLines->addStretch(1);
    pillRow->addLayout(pillLines, 1);
    pillRow->addWidget(m_pillButton);
    m_pillHolder = new QWidget;
    m_pillProbe = new Probe(QString::fromUtf8(kPillProbe), m_pillHolder);
    auto* pillLine = new QHBoxLayout(m_pillHolder);
    pillLine->setContentsMargins(12, 8, 12, 4);
    // Equal stretches on both sides centre the pill and take up the width it does not need.
    pillLine->addStretch(1);
    pillLine->addWidget(m_pill);
    pillLine->addStretch(1);
    m_pillHolder->hide();
    // Inserting at the pages' index puts the pill directly above them: with the header at 0, the
    // tag bar at 1 and the pages at 2, the pill takes 2 and the pages move to 3. The pages must
    // already be in the column, since indexOf would otherwise return -1 and the pill would land at
    // the bottom.
    areaColumn.insertWidget(areaColumn.indexOf(m_pages), m_pillHolder);
}

void BrowserContentWidget::buildTransferSlot() {
    // ---- The transfer slot
    m_slot = new QWidget;
    auto* slotColumn = new QVBoxLayout(m_slot);
    slotColumn->setContentsMargins(0, 0, 0, 0);
    m_strip = new QFrame;
    m_strip->setFixedWidth(320);
    setAutomationIdentifier(m_strip, InteractionID::Browser::fileTransfer);
    tovrinMaterialBackground(m_strip, TovrinMaterialRole::floatingChrome, TovrinShape::roundedRectangle(12));
    m_stripSymbol = symbolLabel(m_strip);
    m_stripTitle = new QLabel;
    tovrinFont(m_stripTitle, TovrinTypographyRole::body, QFont::DemiBold);
    auto* indeterminate = new QProgressBar;
    // An empty range makes Qt draw the bar as busy, with no percentage, for the time before
    // progress can be measured.
    indeterminate->setRange(0, 0);
    indeterminate->setMaximumHeight(8);
    indeterminate->setTextVisible(false);
    indeterminate->setAccessibleName(QStringLiteral("Preparing file transfer"));
    m_stripIndeterminate = indeterminate;
    m_stripBar = new QProgressBar;
    // QProgressBar counts in whole numbers, so the fraction is shown in thousandths: 0.4567
    // becomes 457.
    m_stripBar->setRange(0, 1000);
    m_stripBar->setMaximumHeight(8);
    m_stripBar->setTextVisible(false);
    m_stripBytes = new QLabel;
    tovrinFont(m_stripBytes, TovrinTypographyRole::caption);
    tovrinForeground(m_stripBytes, TovrinColorRole::secondaryText);
    m_stripDestination = new QLabel;
    tovrinFont(m_stripDestination, TovrinTypographyRole::caption);
    tovrinForeground(m_stripDestination, TovrinColorRole::secondaryText);
    // The label's own width is ignored, so a long destination is cut short instead of pressing the
    // button out of the strip's fixed 320.
    m_stripDestination->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_stripButton = new QPushButton;
    // As with the pill, the action is looked up when clicked, so showSlot can change it without
    // reconnecting.
    connect(m_stripButton, &QPushButton::clicked, this, [this] { if (m_stripAction) perform(*m_stripAction); });
    // The widgets made without a parent become children of the strip when they are added here, and
    // are deleted with it.
    auto* stripColumn = new QVBoxLayout(m_strip);
    stripColumn->setContentsMargins(12, 10, 12, 10);
    stripColumn->setSpacing(7);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(m_stripSymbol);
    header->addWidget(m_stripTitle, 1);
    stripColumn->addLayout(header);
    stripColumn->addWidget(m_stripIndeterminate);
    stripColumn->addWidget(m_stripBar);
    stripColumn->addWidget(m_stripBytes);
    auto* footer = new QHBoxLayout;
    footer->addWidget(m_stripDestination, 1);
    footer->addSpacing(12);
    footer->addWidget(m_stripButton);
    stripColumn->addLayout(footer);
    m_dropFeedback = new QLabel;
    setAutomationIdentifier(m_dropFeedback, InteractionID::Browser::dropFeedback);
    m_dropFeedback->setContentsMargins(12, 8, 12, 8);
    tovrinFont(m_dropFeedback, TovrinTypographyRole::body, QFont::DemiBold);
    tovrinMaterialBackground(m_dropFeedback, TovrinMaterialRole::floatingChrome, TovrinShape::capsule());
    // Both share one column, but showSlot makes at most one of them visible at a time.
    slotColumn->addWidget(m_strip);
    slotColumn->addWidget(m_dropFeedback, 0, Qt::AlignRight);
}

void BrowserContentWidget::flush() { m_binder.flush(); }

// An empty handler is allowed: perform then drops the action.
void BrowserContentWidget::setActionHandler(std::function<void(BrowserColumnAction)> handler) {
    m_handler = std::move(handler);
}

void BrowserContentWidget::perform(BrowserColumnAction action) {
    if (m_handler) m_handler(action);
}

// Leaves the state alone on a moment watch destination and when nothing is selected, so a stray
// click there writes nothing. Otherwise selecting no single item is what empties the selection.
void BrowserContentWidget::clearSelectionFromToolbar() {
    if (m_models.destination.isMomentWatchDestination() || m_models.selection.selectedItemIDs().empty()) return;
    m_models.items.selectSingleItem(std::nullopt);
}

// Hands the focused values to the two result pages as well as keeping them for refresh. The
// address is kept, so the object must outlive this widget's refreshes.
void BrowserContentWidget::publishSelectAll(FocusedValues& focused) {
    m_focused = &focused;
    static_cast<TranscriptSearchResultsView*>(m_transcripts)->setFocusedValues(&focused);
    static_cast<MomentWatchResultsView*>(m_momentWatch)->setFocusedValues(&focused);
    // Forgetting the last claim makes the refresh below publish to the new object even if the
    // claim itself has not changed.
    m_publishedClaim.reset();
    refresh();
}

void BrowserContentWidget::setContentOcclusion(const AppPaneContentOcclusion& occlusion) {
    if (m_occlusion == occlusion) return;
    m_occlusion = occlusion;
    // Negative occlusion counts as none: leading -8 and trailing 240 give the target (0, 240).
    const QPointF target(std::max(0.0, occlusion.leading), std::max(0.0, occlusion.trailing));
    // Stopped before either path, or a running animation would go on writing over the insets set
    // directly below.
    m_occlusionAnimation->stop();
    // With reduced motion, or while the column is not visible, the insets jump to the target at
    // once.
    if (tovrinDesign(this).reduceMotion || !isVisible()) {
        setOcclusionInsets(target);
        return;
    }
    // Starts from the insets now on screen, not from the old target. If a move from 0 to 240 is
    // interrupted at 120 by a new target of 0, it runs back from 120 without a jump.
    m_occlusionAnimation->setStartValue(m_insets);
    m_occlusionAnimation->setEndValue(target);
    m_occlusionAnimation->start();
}

// Receives each step of the animation as well as direct jumps. The exact value is kept for the
// next start while the layout gets whole numbers, so 119.6 is laid out as 120. The toolbar and the
// divider lie outside m_padded and keep the full width.
void BrowserContentWidget::setOcclusionInsets(QPointF insets) {
    m_insets = insets;
    m_padded->layout()->setContentsMargins(static_cast<int>(std::lround(insets.x())), 0,
                                           static_cast<int>(std::lround(insets.y())), 0);
}

void BrowserContentWidget::refresh() {
    // Kept as a member because the published select all action reads it again long after this call
    // has returned.
    m_snapshot = browserColumnSnapshot(m_models, m_watch.get(), tovrinDesign(this).reduceMotion);
    const BrowserColumnSnapshot& s = m_snapshot;
    showContent(s);
    showInsets(s);
    showPill(s);
    showSlot(s);
    if (m_focused) {
        const bool claimed = claimsSelectAll(s);
        // An empty m_publishedClaim differs from both true and false, so the first pass publishes;
        // later passes do so only when the claim flips.
        if (m_publishedClaim != claimed) {
            m_publishedClaim = claimed;
            // The action tests the claim again when it runs, against the snapshot of that moment,
            // so it does nothing if the column has stopped claiming select all.
            m_focused->publish(this, QString::fromUtf8(kSelectAllActionKey),
                               SelectAllAction{[this] { if (claimsSelectAll(m_snapshot)) perform(BrowserColumnAction::selectAll); },
                                               claimed});
        }
    }
}

// Brings the page for the snapshot to the front, filling it first when it is a state page, and
// leaves a readable account in the two probes.
void BrowserContentWidget::showContent(const BrowserColumnSnapshot& s) {
    const BrowserContent content = browserContent(s);
    QString probe = QString::fromUtf8(rawValue(content));
    QString stateText;
    // Flattens the view into one line for the probe. A title "No items", a description "Try again"
    // over two lines and a button "Reload" read as "No items: Try again [Reload]".
    const auto readOut = [&stateText](const BrowserStateView& view) {
        stateText = qs(view.title) + QStringLiteral(": ") + qs(view.description).replace(QLatin1Char('\n'), QLatin1Char(' '));
        for (const BrowserButton& button : view.buttons) stateText += QStringLiteral(" [") + qs(button.title) + QLatin1Char(']');
        stateText = stateText.simplified();
    };
    // Each callback copies its action, because the view it came from is gone by the time the
    // button is pressed.
    const auto buttonsOf = [this](const BrowserStateView& view) {
        std::vector<ContentUnavailableView::Button> buttons;
        for (const BrowserButton& button : view.buttons)
            buttons.push_back({qs(button.title), qs(button.identifier), [this, action = button.action] { perform(action); }});
        return buttons;
    };
    switch (content) {
    case BrowserContent::momentWatchResults: m_pages->setCurrentWidget(m_momentWatch); break;
    case BrowserContent::transcriptSearchResults: m_pages->setCurrentWidget(m_transcripts); break;
    case BrowserContent::folderFailure:
    case BrowserContent::folderError: {
        // Taken without a test, so browserStateView has to return a view for both of these cases.
        const BrowserStateView view = *browserStateView(s);
        readOut(view);
        m_stateView->present(qs(view.title), qs(view.symbol), qs(view.description), buttonsOf(view));
        setAutomationIdentifier(m_stateHolder, qs(view.identifier));
        m_pages->setCurrentWidget(m_stateHolder);
        break;
    }
    case BrowserContent::emptyState: {
        const BrowserEmptyState empty = browserEmptyState(s);
        const BrowserStateView view = browserEmptyStateView(empty, s);
        readOut(view);
        // The probe names the particular empty state here, which tells apart cases that share the
        // same page.
        probe = QString::fromUtf8(rawValue(empty));
        if (empty == BrowserEmptyState::emptyFolder) {
            m_emptyFolder->present(qs(view.title), qs(view.symbol), qs(view.description), {});
            // The page is reused from folder to folder, so its destination is set on each pass; an
            // old one would send dropped files to the folder shown before.
            m_dropTarget->setDestination(s.currentFolder);
            m_pages->setCurrentWidget(m_dropTarget);
        } else if (empty == BrowserEmptyState::fileTypeSearch || empty == BrowserEmptyState::tagSearch) {
            SearchEmptyState* page = empty == BrowserEmptyState::fileTypeSearch ? m_fileTypeEmpty : m_tagEmpty;
            page->present(qs(view.title), qs(view.symbol), qs(view.description), buttonsOf(view));
            m_pages->setCurrentWidget(page);
        } else {
            // The general empty states share this view and holder with the folder failures, so the
            // texts and the identifier are both replaced.
            m_stateView->present(qs(view.title), qs(view.symbol), qs(view.description), buttonsOf(view));
            setAutomationIdentifier(m_stateHolder, qs(view.identifier));
            m_pages->setCurrentWidget(m_stateHolder);
        }
        break;
    }
    case BrowserContent::table: m_pages->setCurrentWidget(m_table); break;
    case BrowserContent::grid: m_pages->setCurrentWidget(m_grid); break;
    case BrowserContent::gallery: m_pages->setCurrentWidget(m_gallery); break;
    }
    m_probe->setText(probe);
    // Set for all contents, so moving to the table, the grid or the gallery empties the text left
    // by an earlier state page.
    m_stateProbe->setText(stateText);
}

void BrowserContentWidget::showInsets(const BrowserColumnSnapshot& s) {
    const BrowserInsets insets = browserInsets(s);
    m_header->setVisible(insets.searchSelectionHeader);
    if (insets.searchSelectionHeader)
        m_header->setCounts(static_cast<std::int64_t>(s.filteredItems.size()),
                            static_cast<std::int64_t>(s.selectedItemIDs.size()));
    m_tagBar->setVisible(insets.tagFilterBar);

    // Read before setVisible, since afterwards the bar's first appearance could not be told from a
    // later pass. isHidden looks at the holder's own flag, not at whether the column is on screen.
    const bool wasShown = !m_actionBarHolder->isHidden();
    m_actionBarHolder->setVisible(insets.selectionActionBar);
    if (insets.selectionActionBar) {
        // Only a bar that newly appears in a visible column is animated; passes that find it
        // already there, and hiding it, take effect at once.
        if (!wasShown && isVisible()) {
            // In from the bottom edge while fading; a fade alone with reduce motion.
            auto* effect = static_cast<QGraphicsOpacityEffect*>(m_actionBarHolder->graphicsEffect());
            // Two fades would both write the same opacity. A fade stopped early does not emit
            // finished, so it cannot switch the holder's effect off under the new one.
            if (m_actionBarFade) m_actionBarFade->stop();
            auto* fade = new QPropertyAnimation(effect, "opacity", m_actionBarHolder);
            m_actionBarFade = fade;
            fade->setDuration(200);
            fade->setStartValue(0.0);
            fade->setEndValue(1.0);
            // Switched before the fade starts, so its first frame is not drawn with one effect
            // inside another.
            setFadeRunning(m_actionBarHolder, true);
            connect(fade, &QPropertyAnimation::finished, m_actionBarHolder,
                    [holder = m_actionBarHolder] { setFadeRunning(holder, false); });
            fade->start(QAbstractAnimation::DeleteWhenStopped);
            if (!s.reduceMotion) {
                // Raising the height limit makes the bar grow out of the bottom edge: with a size
                // hint of 72, the limit runs from 0 to 72 while the pages give up that room.
                auto* slide = new QPropertyAnimation(m_actionBarHolder, "maximumHeight", m_actionBarHolder);
                slide->setDuration(200);
                slide->setStartValue(0);
                slide->setEndValue(m_actionBarHolder->sizeHint().height());
                // The limit is lifted at the end, or the bar could not grow past the height it had
                // when it appeared.
                connect(slide, &QPropertyAnimation::finished, m_actionBarHolder,
                        [holder = m_actionBarHolder] { holder->setMaximumHeight(QWIDGETSIZE_MAX); });
                slide->start(QAbstractAnimation::DeleteWhenStopped);
            }
        }
    }
}

void BrowserContentWidget::showPill(const BrowserColumnSnapshot& s) {
    const BrowserStatusPill pill = browserStatusPill(s);
    m_pillHolder->setVisible(pill.kind != BrowserStatusPill::Kind::none);
    if (pill.kind == BrowserStatusPill::Kind::none) {
        // The widgets keep their last texts while hidden; the action is dropped so that it cannot
        // outlast its pill.
        m_pillAction.reset();
        return;
    }
    setAutomationIdentifier(m_pill, qs(pill.identifier));
    m_pillSpinner->setVisible(pill.showsProgress);
    static_cast<ActivitySpinner*>(m_pillSpinner)->setSpinning(pill.showsProgress);
    setSymbol(m_pillSymbol, pill.symbol, TovrinColorRole::warning);
    const QString code = pill.code.empty() ? QString() : QStringLiteral("Code: ") + qs(pill.code);
    // What the lines may cut short, whole.
    const QString whole = code.isEmpty() ? qs(pill.text) : qs(pill.text) + QStringLiteral("\n\n") + code;
    m_pillText->setText(qs(pill.text));
    m_pillText->setAccessibleName(qs(pill.text));
    m_pillText->setToolTip(whole);
    m_pill->setToolTip(whole);
    m_pill->setAccessibleName(whole);
    m_pillCode->setText(code);
    m_pillCode->setVisible(!code.isEmpty());
    m_pillProbe->setText(qs(pill.identifier) + QStringLiteral(": ") + qs(pill.text) +
                         (code.isEmpty() ? QString() : QStringLiteral(" ") + code));
    tovrinFont(m_pillText, pill.secondaryText ? TovrinTypographyRole::metadata : TovrinTypographyRole::body);
    tovrinForeground(m_pillText, pill.secondaryText ? TovrinColorRole::secondaryText : TovrinColorRole::primaryText);
    m_pillButton->setVisible(pill.button.has_value());
    m_pillAction = pill.button ? std::optional(pill.button->action) : std::nullopt;
    if (pill.button) {
        // Dismissing an error is shown as an icon alone; its title still reaches the tooltip and
        // the accessible name below.
        const bool iconOnly = pill.button->action == BrowserColumnAction::dismissError;
        m_pillButton->setText(iconOnly ? QString() : qs(pill.button->title));
        m_pillButton->setIcon(iconOnly ? symbolIcon("xmark.circle.fill", appKitColor(TovrinColorRole::secondaryText, tovrinDesign(this)))
                                       : QIcon());
        m_pillButton->setAccessibleName(qs(pill.button->title));
        m_pillButton->setToolTip(qs(pill.button->title));
        // A button without its own identifier borrows the pill's: "x.load" becomes "x.load.cancel"
        // for cancelFolderLoad and "x.load.retry" for any other action.
        const std::string identifier = pill.button->identifier.empty()
                                           ? pill.identifier + (pill.button->action == BrowserColumnAction::cancelFolderLoad ? ".cancel" : ".retry")
                                           : pill.button->identifier;
        setAutomationIdentifier(m_pillButton, qs(identifier));
    }
    // Called last, because the shape depends on the text and on whether the code line is hidden,
    // and either can change without a resize event.
    static_cast<StatusPill*>(m_pill)->reshape();
}

void BrowserContentWidget::showSlot(const BrowserColumnSnapshot& s) {
    const BrowserTransferSlot slot = browserTransferSlot(s);
    m_slot->setVisible(slot.kind != BrowserTransferSlot::Kind::none);
    m_strip->setVisible(slot.kind == BrowserTransferSlot::Kind::strip);
    m_dropFeedback->setVisible(slot.kind == BrowserTransferSlot::Kind::dropFeedback);
    // Cleared up front, so neither drop feedback nor a strip without a button keeps the action of
    // an earlier transfer.
    m_stripAction.reset();
    if (slot.kind == BrowserTransferSlot::Kind::dropFeedback) {
        m_dropFeedback->setText(qs(slot.title));
        m_dropFeedback->setAccessibleName(qs(slot.title));
    } else if (slot.kind == BrowserTransferSlot::Kind::strip) {
        // The colour reads s.fileTransfer directly, so a slot of the strip kind must come with a
        // transfer in the snapshot.
        setSymbol(m_stripSymbol, slot.symbol,
                  s.fileTransfer->phase == FileTransferPresentation::Phase::failed ? TovrinColorRole::warning : TovrinColorRole::accent);
        m_stripTitle->setText(qs(slot.title));
        m_stripIndeterminate->setVisible(slot.progress == BrowserTransferSlot::Progress::indeterminate);
        m_stripBar->setVisible(slot.progress == BrowserTransferSlot::Progress::determinate);
        m_stripBytes->setVisible(slot.progress == BrowserTransferSlot::Progress::determinate);
        // The identifier belongs to the progress bar in view. It is given to that one here and
        // taken from the other below, so a lookup does not find the hidden bar.
        setAutomationIdentifier(slot.progress == BrowserTransferSlot::Progress::determinate ? static_cast<QWidget*>(m_stripBar)
                                                                                             : m_stripIndeterminate,
                                InteractionID::Browser::fileTransferProgress);
        setAutomationIdentifier(slot.progress == BrowserTransferSlot::Progress::determinate ? m_stripIndeterminate
                                                                                             : static_cast<QWidget*>(m_stripBar),
                                QString());
        m_stripBar->setValue(static_cast<int>(std::lround(slot.fraction * 1000)));
        m_stripBar->setAccessibleDescription(qs(slot.byteText));
        m_stripBytes->setText(qs(slot.byteText));
        m_stripDestination->setText(qs(slot.destinationText));
        m_stripButton->setVisible(slot.button.has_value());
        if (slot.button) {
            m_stripAction = slot.button->action;
            m_stripButton->setText(qs(slot.button->title));
            m_stripButton->setToolTip(qs(slot.button->title));
            setAutomationIdentifier(m_stripButton, qs(slot.button->identifier));
        }
    }
    // What is visible inside the slot has just changed, so it is fitted again: the strip is 320
    // wide, the feedback capsule as wide as its text.
    m_slot->adjustSize();
}

}  // namespace tovrin
