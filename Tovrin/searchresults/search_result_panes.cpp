/*
 * Shows a transcript search as one page of a stacked widget, with a count header above it and a
 * selection bar below. User input goes through callbacks to the interaction object or the search
 * state; changes signalled by the app state and the search controller queue a refresh, while
 * selecting and dragging refresh at once. refresh() takes one snapshot, picks the content from it,
 * then updates the page, header, bar, preview player, gallery and select-all responder in that
 * order. The smaller classes are driven from there and remember just enough, such as the last
 * focus, to tell a change from a repeat. A fixture, once given, stands in for the live snapshot.
 */
#include "Tovrin/searchresults/search_result_panes.h"

#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/searchresults/match_frame_thumbnails.h"
#include "Tovrin/searchresults/match_list_model.h"
#include "Tovrin/searchresults/match_result_views.h"
#include "Tovrin/searchresults/search_selection_bar.h"
#include "Tovrin/searchresults/results_gallery_view.h"
#include "Tovrin/searchresults/unified_results_view.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/design/design.h"
#include "Tovrin/menucommands/menu_focused_values.h"
#include "Tovrin/playback/media_file_player.h"
#include "Tovrin/playback/player_item_diagnostics.h"
#include "Tovrin/transcriptsearch/search_typing_trace.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"
#include "Tovrin/uikit/activity_spinner.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/focused_values.h"
#include "Tovrin/uikit/viewer_key_handling.h"
#include "Tovrin/uikit/qt_text.h"
#include "TovrinInteractionTypes/interaction_id.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaPlayer>
#include <QMenu>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace tovrin {


// ---- Header

SearchSelectionHeader::SearchSelectionHeader(std::function<void()> selectAll, QWidget* parent)
    : QWidget(parent), m_text(new QLabel), m_selectAll(new QPushButton(QStringLiteral("Select All Matches"))) {
    setFixedHeight(34);
    tovrinMaterialBackground(this, TovrinMaterialRole::edgeDrawer, TovrinShape::rectangle());
    tovrinFont(m_text, TovrinTypographyRole::metadata);
    tovrinForeground(m_text, TovrinColorRole::secondaryText);
    m_selectAll->setToolTip(QStringLiteral("Select all returned matches, including offscreen and collapsed results (Ctrl+A)"));
    setAutomationIdentifier(m_selectAll, QString::fromUtf8(InteractionID::TranscriptSearch::selectAll));
    tovrinFont(m_selectAll, TovrinTypographyRole::caption);
    // The callback is moved into the connection, so the header keeps no copy of it. An empty
    // callback makes the click do nothing.
    connect(m_selectAll, &QPushButton::clicked, this, [selectAll = std::move(selectAll)] { if (selectAll) selectAll(); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(8);
    row->addWidget(m_text, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_selectAll, 0, Qt::AlignVCenter);
}

// refresh() passes the number of displayed matches and the number of selected IDs. With no matches
// the button is disabled; it stays enabled when everything is already selected.
void SearchSelectionHeader::setCounts(std::int64_t count, std::int64_t selectedCount) {
    m_text->setText(toQString(searchSelectionHeaderText(count, selectedCount)));
    m_selectAll->setEnabled(count > 0);
}

QString SearchSelectionHeader::text() const { return m_text->text(); }

// ---- Empty states

SearchEmptyState::SearchEmptyState(const QString& identifier, QWidget* parent)
    : QWidget(parent), m_view(new ContentUnavailableView), m_suggestions(new QWidget) {
    // An empty identifier leaves the widget without one.
    if (!identifier.isEmpty()) setAutomationIdentifier(this, identifier);
    m_suggestionRow = new QHBoxLayout(m_suggestions);
    m_suggestionRow->setContentsMargins(0, 0, 0, 0);
    m_suggestionRow->setSpacing(6);
    m_suggestions->hide();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The row sits under the placeholder's buttons, the pair centred.
    column->addStretch(1);
    column->addWidget(m_view);
    column->addWidget(m_suggestions, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

// This overload sets the placeholder alone; the suggestion row keeps whatever the other overload
// last put there.
void SearchEmptyState::present(const QString& title, const QString& symbol, const QString& description,
                               std::vector<ContentUnavailableView::Button> buttons) {
    m_view->present(title, symbol, description, std::move(buttons));
}

// Fills the placeholder and rebuilds the suggestion row. Each button captures its own copies of
// perform and of its description, because clicks arrive long after the caller's view and lambda
// have gone out of scope.
void SearchEmptyState::present(const SearchEmptyStateView& view,
                               const std::function<void(const SearchEmptyButton&)>& perform) {
    std::vector<ContentUnavailableView::Button> buttons;
    for (const SearchEmptyButton& button : view.buttons)
        buttons.push_back({toQString(button.title), toQString(button.identifier), [perform, button] { perform(button); }});
    m_view->present(toQString(view.title), toQString(view.symbol), toQString(view.description), std::move(buttons));
    // takeAt() gives up the layout item but does not delete the widget in it, so both are deleted
    // here; it returns null once the row is empty, which ends the loop. The old buttons die at
    // once, so a suggestion's perform must not present again from inside the click: it would
    // destroy the button whose signal is still running.
    while (QLayoutItem* item = m_suggestionRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_suggestions->setVisible(!view.suggestions.empty());
    // The old row is already cleared at this point, so no suggestion from an earlier search
    // remains in the hidden row.
    if (view.suggestions.empty()) return;
    auto* label = new QLabel(QStringLiteral("Did you mean"));
    tovrinFont(label, TovrinTypographyRole::metadata);
    tovrinForeground(label, TovrinColorRole::secondaryText);
    m_suggestionRow->addWidget(label, 0, Qt::AlignVCenter);
    for (const SearchEmptyButton& suggestion : view.suggestions) {
        auto* button = new QPushButton(toQString(suggestion.title));
        setAutomationIdentifier(button, toQString(suggestion.identifier));
        connect(button, &QPushButton::clicked, this, [perform, suggestion] { perform(suggestion); });
        m_suggestionRow->addWidget(button, 0, Qt::AlignVCenter);
    }
}

// ---- Select-all responder

SearchResultsSelectAllResponder::SearchResultsSelectAllResponder(std::int64_t claim, QWidget* parent)
    : QWidget(parent), m_claim(claim) {
    setAutomationIdentifier(this, QString::fromUtf8(kIdentifier));
    setFocusPolicy(Qt::StrongFocus);
    // The widget exists to hold keyboard focus. Letting the mouse through keeps its one pixel from
    // swallowing clicks meant for the results.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(1, 1);
}

// Withdraws from the previous registry before switching, so that one does not keep an action of
// this widget. Null is accepted and simply ends publishing.
void SearchResultsSelectAllResponder::setFocusedValues(FocusedValues* focused) {
    if (m_focused) m_focused->withdraw(this, QString::fromUtf8(kSelectAllActionKey));
    m_focused = focused;
    publish();
}

// The action reaches this widget through a QPointer, so a published copy that outlives it does
// nothing. The enabled flag is copied by value, which is why update() has to publish again when it
// changes.
void SearchResultsSelectAllResponder::publish() {
    if (!m_focused) return;
    m_focused->publish(this, QString::fromUtf8(kSelectAllActionKey),
                       SelectAllAction{[self = QPointer(this)] { if (self) self->selectAll(); }, m_canSelectAll});
}

// Called on each refresh of the results view. A new callback alone needs no republishing, because
// the published action calls into this object instead of holding the callback; a changed enabled
// flag does.
void SearchResultsSelectAllResponder::update(std::int64_t claim, bool canSelectAll, std::function<void()> selectAll) {
    const bool republish = canSelectAll != m_canSelectAll;
    m_canSelectAll = canSelectAll;
    m_perform = std::move(selectAll);
    if (republish) publish();
    const QWidget* focus = QApplication::focusWidget();
    const bool inShownWindow = window() && window()->isVisible() && isVisible();
    // The claim decides whether to take the focus, from the claim number, whether the widget is
    // really on screen and whether the user is editing text. Without the last input, a refresh
    // during typing could pull the focus out of the search field.
    if (m_claim.update(claim, inShownWindow, isEditingText(focus))) setFocus(Qt::OtherFocusReason);
}

// ---- Following the focus

SearchFollowSelection::SearchFollowSelection(QAbstractItemView* view, IndexOf indexOf)
    : QObject(view), m_view(view), m_indexOf(std::move(indexOf)) {}

// Used when a page has just come up: jumps to the focused row without animation. The focus is
// remembered even if it has no row, so the next focusChanged() with the same ID does nothing.
void SearchFollowSelection::appeared(const std::optional<std::string>& focus) {
    m_focus = focus;
    if (!focus || !m_view) return;
    if (const QModelIndex index = m_indexOf(*focus); index.isValid()) scroll(index, false);
}

// Scrolls only for a focus that differs from the remembered one, so refreshes for other reasons
// leave the user's scroll position alone. The new focus is stored before the remaining checks: if
// its row is missing, or the decision is not to scroll, a later call with the same ID does not try
// again.
void SearchFollowSelection::focusChanged(const std::optional<std::string>& focus, bool dragging, bool unifiedActive,
                                         BrowserMode mode, bool reduceMotion) {
    if (focus == m_focus) return;
    m_focus = focus;
    if (!focus || !m_view) return;
    const QModelIndex index = m_indexOf(*focus);
    if (!index.isValid()) return;
    const QRect rect = m_view->visualRect(index);
    FollowSelectionInputs in{dragging, unifiedActive, mode, std::nullopt, double(m_view->viewport()->height()),
                             reduceMotion};
    // QRect::bottom() is the last pixel inside the rectangle, so one is added to get the edge. A
    // row at top 40 with height 30 has bottom() 69 and gives the span 40 to 70. An invalid
    // rectangle leaves the span unset.
    if (rect.isValid()) in.rowSpan = std::pair(double(rect.top()), double(rect.bottom() + 1));
    if (const auto decision = followSelectionScroll(in)) scroll(index, decision->animated);
}

// Lets the view work out the centred position by scrolling there, reads the bar, then goes back
// and animates the same distance. From 0 to a row centred at 300, the bar is set to 300, read, put
// back to 0 and animated to 300. A jump, or a row already in place, stops after the first step.
void SearchFollowSelection::scroll(const QModelIndex& index, bool animated) {
    QScrollBar* bar = m_view->verticalScrollBar();
    const int from = bar->value();
    // The target of a centred scroll, then the way there.
    m_view->scrollTo(index, QAbstractItemView::PositionAtCenter);
    const int to = bar->value();
    m_lastTarget = to;
    if (!animated || from == to) return;
    bar->setValue(from);
    // The animation is a child of the bar, so it goes with the bar if the view is destroyed
    // midway; otherwise it deletes itself when it stops.
    auto* animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(kFollowSelectionAnimationMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- Gallery preview

SearchGalleryPreview::SearchGalleryPreview(QObject* parent) : QObject(parent) {}

SearchGalleryPreview::~SearchGalleryPreview() { release(); }

QMediaPlayer* SearchGalleryPreview::player() const { return m_player.data(); }

// Tears down in reverse order of creation: observing stops first, then the item built on the
// player goes, then the player itself. Deleting the player earlier would leave the item with a
// dangling reference. With nothing held, each step is a no-op, so repeated calls are fine.
void SearchGalleryPreview::release() {
    if (m_diagnostics) m_diagnostics->stopObserving();
    m_diagnostics.reset();
    m_item.reset();
    if (m_player) {
        m_player->pause();
        delete m_player;
    }
    m_player = nullptr;
    m_target.reset();
}

// Replaces the player rather than reusing it, so each call interrupts the current preview; the
// results view calls it only when the gallery appears or the focus changes. Without a target,
// player() stays null.
void SearchGalleryPreview::refresh(const SearchResultsSnapshot& snapshot) {
    release();
    m_target = galleryPreviewTarget(snapshot);
    if (!m_target) return;
    // Must come before the player is made, since Qt Multimedia settles on its backend when it is
    // first used.
    preferFfmpegMediaBackend();
    m_player = new QMediaPlayer(this);
    m_item = std::make_unique<MediaPlayerItem>(*m_player);
    m_diagnostics = std::make_unique<PlayerItemDiagnostics>(PlaybackFailureDiagnostic::Context::transcriptSearchGallery,
                                                            [](const PlaybackFailureDiagnostic&) {});
    // Observation starts before the source is set, so a failure while opening the file is already
    // covered. The report callback is empty, so nothing in this class reacts to a failure.
    m_diagnostics->observe(m_item.get());
    // The file is loaded and, if the target has a position, moved to it. play() is not called, so
    // the preview waits for the user.
    m_player->setSource(QUrl::fromLocalFile(toQString(m_target->filePath)));
    if (m_target->positionMs) m_player->setPosition(*m_target->positionMs);
}

// ---- The results view

TranscriptSearchResultsView::TranscriptSearchResultsView(AppStateAreas& state, QWidget* parent)
    : QWidget(parent),
      m_state(state),
      m_interaction(std::make_unique<SearchResultsInteraction>(state)),
      m_preview(std::make_unique<SearchGalleryPreview>()),
      m_matchRows(std::make_unique<MatchListModel>()) {
    setAutomationIdentifier(this, QString::fromUtf8(kIdentifier));
    tovrinBackground(this, TovrinColorRole::content);

    // Created without a parent, as are the pages and the bar's slot; the layouts and the stack
    // further down take ownership when they are added.
    m_header = new SearchSelectionHeader([this] { m_interaction->selectAllMatches(); refresh(); });
    m_pages = new QStackedWidget;

    m_searching = new QWidget;
    setAutomationIdentifier(m_searching, QString::fromUtf8(kSearchingIdentifier));
    {
        auto* spinner = new ActivitySpinner(m_searching);
        spinner->setSpinning(true);
        auto* label = new QLabel(QStringLiteral("Searching transcripts\u2026"), m_searching);
        tovrinForeground(label, TovrinColorRole::secondaryText);
        auto* column = new QVBoxLayout(m_searching);
        column->addStretch(1);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        column->addWidget(label, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }
    m_unavailable = new SearchEmptyState(QString::fromUtf8(kUnavailableIdentifier));
    m_empty = new SearchEmptyState(QString::fromUtf8(kEmptyIdentifier));
    m_tagEmpty = new SearchTagEmptyState;
    m_fileTypeEmpty = new SearchFileTypeEmptyState;
    // One set of actions serves the plain table and grid, the unified lists and, in part, both
    // galleries, so a click or a context menu behaves the same in each of them.
    MatchListActions actions;
    actions.select = [this](const std::string& id, Qt::KeyboardModifiers modifiers) { selectMatch(id, modifiers); };
    actions.open = [this](const SearchMatch& match) {
        m_interaction->openMatch(match);
        scheduleRefresh();
    };
    // Presented at once, while the drag lasts: following the focus keeps still.
    actions.applyDrag = [this](const MatchDragSelection& selection) {
        m_interaction->applyDragSelection(selection);
        refresh();
    };
    // The claim is raised before the refresh because refresh() hands the current claim to the
    // responder; in the other order the responder would see the new number one refresh late.
    actions.dragEnded = [this] {
        m_interaction->raiseResponderClaim();
        refresh();
    };
    actions.contextMenu = [this](const SearchMatch& match, const QPoint& at) {
        // An empty menu is deleted by hand because it is not shown and so would not reach the
        // close that deletes it. popup() returns at once, so a menu that is shown must outlive
        // this call and deletes itself on closing.
        QMenu* menu = matchContextMenu(match, this);
        if (menu->isEmpty()) {
            delete menu;
            return;
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    };
    UnifiedResultsActions unified;
    unified.chooseKind = [this](std::optional<SearchMatchType> kind) {
        m_state.search().selectUnifiedSearchFilter(kind);
        refresh();
    };
    // At once: the header's anchor applies to the layout this toggle makes.
    unified.toggleGroup = [this](SearchMatchType kind) {
        m_state.search().toggleUnifiedSearchGroup(kind);
        refresh();
    };
    unified.perform = [this](const SearchEmptyButton& button) {
        m_interaction->perform(button);
        scheduleRefresh();
    };
    // Copied, not moved: the table, the grid and the galleries below still take their callbacks
    // from actions.
    unified.rows = actions;
    m_unifiedView = new UnifiedResultsView(std::move(unified));
    m_unified = m_unifiedView;
    setAutomationIdentifier(m_unified, QString::fromUtf8(kUnifiedIdentifier));
    m_matchTable = new MatchTableView(*m_matchRows, actions);
    m_matchGrid = new MatchGridView(*m_matchRows, actions);
    // One picture source, owned by this view, is shared by the two plain lists, the two unified
    // lists and the two galleries.
    m_pictures = new MatchFrameThumbnails(m_state.services().matchThumbnails(), &m_state.services().thumbnailService(), this);
    m_matchTable->setPictures(m_pictures);
    m_matchGrid->setPictures(m_pictures);
    // m_table and m_grid are the same widgets under the names used for switching pages;
    // m_matchTable and m_matchGrid are used where the list's own methods are needed.
    m_table = m_matchTable;
    m_grid = m_matchGrid;
    setAutomationIdentifier(m_table, QString::fromUtf8(kTableIdentifier));
    setAutomationIdentifier(m_grid, QString::fromUtf8(kGridIdentifier));
    // The row is looked up in the model at each call, so the rows must be presented before the
    // follower is told of a focus. The unified lists have a model of their own and therefore a
    // separate lookup.
    const auto indexOf = [rows = m_matchRows.get()](const std::string& id) { return rows->indexOf(id); };
    m_tableFollow = new SearchFollowSelection(m_matchTable, indexOf);
    m_gridFollow = new SearchFollowSelection(m_matchGrid, indexOf);
    ResultsGalleryActions gallery;
    gallery.select = actions.select;
    gallery.open = actions.open;
    gallery.contextMenu = actions.contextMenu;
    gallery.toggleGroup = [this](SearchMatchType kind) {
        m_state.search().toggleUnifiedSearchGroup(kind);
        refresh();
    };
    m_unifiedView->table()->setPictures(m_pictures);
    m_unifiedView->grid()->setPictures(m_pictures);
    const auto unifiedIndexOf = [view = m_unifiedView](const std::string& id) { return view->rows().indexOf(id); };
    m_unifiedTableFollow = new SearchFollowSelection(m_unifiedView->table(), unifiedIndexOf);
    m_unifiedGridFollow = new SearchFollowSelection(m_unifiedView->grid(), unifiedIndexOf);
    m_galleryView = new ResultsGalleryView(gallery, m_pictures);
    m_gallery = m_galleryView;
    // A widget can have one parent only, so the unified view needs a second gallery in its slot
    // while the first is a page of the stack. Both share the actions and pictures; the separate
    // identifier tells them apart.
    m_unifiedGallery = new ResultsGalleryView(gallery, m_pictures);
    setAutomationIdentifier(m_unifiedGallery, QStringLiteral("transcript-search.unified-gallery"));
    m_unifiedView->gallerySlot()->layout()->addWidget(m_unifiedGallery);
    // The braced list needs a single element type, which is why the subclasses are cast to
    // QWidget*. The stack makes the first page added, the searching one, current until refresh()
    // chooses another.
    for (QWidget* page : {m_searching, static_cast<QWidget*>(m_unavailable), static_cast<QWidget*>(m_empty),
                          static_cast<QWidget*>(m_tagEmpty), static_cast<QWidget*>(m_fileTypeEmpty), m_unified, m_table,
                          m_grid, m_gallery})
        m_pages->addWidget(page);

    // The selection bar's place.
    m_barSlot = new QWidget;
    setAutomationIdentifier(m_barSlot, QString::fromUtf8(kBarSlotIdentifier));
    new QVBoxLayout(m_barSlot);
    m_barSlot->layout()->setContentsMargins(0, 0, 0, 0);
    // A bar must exist before anything else runs, as refresh() and the context menu use it without
    // a null check. No exports or settings are given yet; a later call can replace the bar.
    replaceSelectionBar(nullptr, nullptr);

    auto* area = new QWidget;
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->addWidget(m_pages);
    // Behind the content: the responder has the area's place and draws nothing.
    m_responder = new SearchResultsSelectAllResponder(m_interaction->responderClaim(), area);
    m_responder->lower();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(area, 1);
    column->addWidget(m_barSlot);

    // The view refreshes only if the interaction used the key. Other keys are passed on, so
    // shortcuts handled elsewhere still work.
    m_keys = new ViewerKeyHandling(this, [this](const QKeyEvent& key) {
        const bool consumed = m_interaction->handleKey(key.key(), key.modifiers());
        if (consumed) refresh();
        return consumed ? KeyDisposition::consume : KeyDisposition::passOn;
    });

    // The typing trace: a key's interval ends when a list first paints the rows that answer it.
    if (SearchTypingTrace::shared().enabled())
        for (MatchListView* list : std::initializer_list<MatchListView*>{m_matchTable, m_matchGrid, m_unifiedView->table(),
                                                                        m_unifiedView->grid()})
            list->setRowsPainted([] { SearchTypingTrace::shared().rowsPainted(); });
    // The state and controller signals all end in scheduleRefresh(), so a burst of them costs one
    // refresh, and the view is not rebuilt in the middle of someone else's change.
    connect(&m_state.browser(), &ObservableObject::changed, this, [this] { scheduleRefresh(); });
    connect(&m_state.search(), &ObservableObject::changed, this, [this] { scheduleRefresh(); });
    connect(&m_state.tags(), &ObservableObject::changed, this, [this] { scheduleRefresh(); });
    TranscriptSearchController& search = m_state.services().transcriptSearch();
    // The braced list works because these signals share one signature; a signal with other
    // parameters needs its own connect().
    for (auto signal : {&TranscriptSearchController::resultsChanged, &TranscriptSearchController::relatedResultsChanged,
                        &TranscriptSearchController::isSearchingChanged, &TranscriptSearchController::isFindingRelatedChanged,
                        &TranscriptSearchController::errorMessageChanged})
        connect(&search, signal, this, [this] { scheduleRefresh(); });
    m_interaction->observe();
    // Called directly because scheduleRefresh() ignores requests while the view is not visible, as
    // is the case here.
    refresh();
}

// Asks a unified file load that is still running to stop, since nobody is left to show its result.
TranscriptSearchResultsView::~TranscriptSearchResultsView() { m_unifiedRefreshStop.request_stop(); }

void TranscriptSearchResultsView::setFocusedValues(FocusedValues* focused) { m_responder->setFocusedValues(focused); }

void TranscriptSearchResultsView::selectMatch(const std::string& id, Qt::KeyboardModifiers modifiers) {
    m_interaction->selectMatch(id, modifiers);
    refresh();
}

void TranscriptSearchResultsView::replaceSelectionBar(std::shared_ptr<SearchSelectionExports> exports,
                                                      QSettings* settings) {
    delete m_selectionBar;
    m_selectionBar = new SearchSelectionBar(m_state, *m_interaction, std::move(exports), settings, m_barSlot);
    m_barSlot->layout()->addWidget(m_selectionBar);
    // Skipped during construction, when the responder that refresh() updates does not exist yet.
    if (m_responder) refresh();
}

// The menu comes from the selection bar. Its open action holds a QPointer to this view, so it does
// nothing if chosen after the view is gone.
QMenu* TranscriptSearchResultsView::matchContextMenu(const SearchMatch& match, QWidget* parent) {
    QPointer<TranscriptSearchResultsView> self(this);
    return m_selectionBar->matchContextMenu(
        match, [self](const SearchMatch& opened) { if (self) self->m_interaction->openMatch(opened); }, parent);
}

// Requests made while the view was hidden were dropped, so it catches up here. With a fixture the
// live interaction is not told that the view appeared.
void TranscriptSearchResultsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_fixture) m_interaction->appeared();
    refresh();
}

void TranscriptSearchResultsView::scheduleRefresh() {
    // Off screen the view keeps still; coming on screen refreshes it.
    if (!isVisible() && !m_fixture) return;
    // Further requests join the one already queued: three signals within one pass of the event
    // loop give one refresh.
    if (m_refreshPending) return;
    m_refreshPending = true;
    // The flag is tested again on arrival because a direct refresh() may have run in between and
    // cleared it; the queued call then has nothing left to do.
    QMetaObject::invokeMethod(this, [this] { if (m_refreshPending) refresh(); }, Qt::QueuedConnection);
}

void TranscriptSearchResultsView::refreshNow() { refresh(); }

// From here on refresh() draws this snapshot instead of the live state, and startSuggestions()
// returns early, so the suggestions given here stay as they are.
void TranscriptSearchResultsView::presentFixture(SearchResultsSnapshot snapshot, std::vector<UserTagSummary> suggestions) {
    m_fixture = std::move(snapshot);
    m_suggestions = std::move(suggestions);
    m_suggestionsKey = m_fixture->searchText;
    refresh();
}

// Derives the snapshot that goes with the unified inputs. Matches of a collapsed group count as
// displayed but cannot be reached by navigation: with groups of 3 and 2 distinct matches and the
// second collapsed, displayed holds 5 and navigableIDs 3.
void TranscriptSearchResultsView::presentUnifiedFixture(UnifiedResultsInputs inputs, std::vector<UserTagSummary> suggestions) {
    SearchResultsSnapshot snapshot;
    snapshot.unifiedActive = true;
    snapshot.searchText = inputs.searchText;
    snapshot.browserMode = inputs.browserMode;
    snapshot.selectedIDs = inputs.selectedIDs;
    snapshot.focusedID = inputs.focusedID;
    for (const UnifiedGroup* group : unifiedDisplayedGroups(inputs)) {
        snapshot.displayed.insert(snapshot.displayed.end(), group->matches.begin(), group->matches.end());
        if (!inputs.isCollapsed(group->type()))
            for (const SearchMatch& match : group->matches) snapshot.navigableIDs.insert(match.id());
    }
    // Moved only after the loop, which still reads the groups and their collapsed state from
    // inputs.
    m_unifiedFixture = std::move(inputs);
    presentFixture(std::move(snapshot), std::move(suggestions));
}

// Starts a load only when something it depends on has changed, though refresh() calls it each
// time. Leaving the unified content stops the load and forgets the identity, so coming back loads
// again.
void TranscriptSearchResultsView::refreshUnifiedFileResults(bool shown) {
    if (!shown) {
        if (m_unifiedRefreshIdentity) m_unifiedRefreshStop.request_stop();
        m_unifiedRefreshIdentity.reset();
        return;
    }
    // Joins everything that should cause a reload into one key. With tag generation 4, listing
    // revision 17, filters numbered 0 and 2 and no tags it reads "4-17-0,2,-"; a change in any
    // part makes a different key.
    std::string identity = std::to_string(m_state.search().unifiedTagGeneration()) + "-" +
                           std::to_string(m_state.browserListing().browserItemsRevision()) + "-";
    for (const MediaFilter filter : m_state.browserPresentation().mediaFilters())
        identity += std::to_string(int(filter)) + ",";
    identity += "-";
    for (const Uuid& tag : m_state.tags().browserTagFilter()) identity += tag.string() + ",";
    if (identity == m_unifiedRefreshIdentity) return;
    m_unifiedRefreshStop.request_stop();
    // A stop source cannot be reset once stopped, so each load gets a new one; with the old one
    // the new load would start out cancelled.
    m_unifiedRefreshStop = std::stop_source();
    m_unifiedRefreshIdentity = std::move(identity);
    // Applied by the state when it lands; a newer identity or leaving stops it.
    (void)m_state.search().loadUnifiedFileResults(m_unifiedRefreshStop.get_token());
}

// Brings the whole view in line with one snapshot. The steps depend on their order: m_content is
// set before presentMatches() reads it, the preview player is renewed before a gallery receives
// it, and the shown list is filled before its rows are counted and painted.
void TranscriptSearchResultsView::refresh() {
    m_refreshPending = false;
    if (!m_fixture) m_interaction->observe();
    const SearchResultsSnapshot s = m_fixture ? *m_fixture : m_interaction->snapshot();
    m_content = searchResultsContent(s);
    refreshUnifiedFileResults(m_content == SearchResultsContent::unified && !m_unifiedFixture);
    // Queues the refresh instead of running it, because presenting an empty state deletes the
    // suggestion buttons, one of which may be the sender of this click.
    const auto perform = [this](const SearchEmptyButton& button) {
        m_interaction->perform(button);
        scheduleRefresh();
    };
    switch (m_content) {
    case SearchResultsContent::unified: {
        const UnifiedResultsInputs in = m_unifiedFixture ? *m_unifiedFixture : unifiedResultsInputs(m_state);
        const bool suggests = std::any_of(in.groups.begin(), in.groups.end(), [&](const UnifiedGroup& group) {
            return unifiedShowsTagSuggestions(group.type(), group.section.matchCount(), in.searchText);
        });
        // Forgetting the key when no group wants suggestions makes the same search text load them
        // afresh the next time one does.
        if (suggests) startSuggestions();
        else m_suggestionsKey.reset();
        m_unifiedView->present(in, m_suggestions, searchTagEmptyStateView(s.tagFilterSummary, s.searchText));
        m_lastUnified = in;
        if (m_unifiedView->content() == UnifiedContent::list || m_unifiedView->content() == UnifiedContent::grid) {
            const bool table = m_unifiedView->content() == UnifiedContent::list;
            SearchFollowSelection* follow = table ? m_unifiedTableFollow : m_unifiedGridFollow;
            // Must be decided before the page is switched below: a page just coming up jumps to
            // the focus, one already showing follows it under the drag and animation rules. A drag
            // counts for the table only; the grid passes false.
            if (m_pages->currentWidget() != m_unified) follow->appeared(s.focusedID);
            else
                follow->focusChanged(s.focusedID, table && m_unifiedView->table()->isDragging(), true, s.browserMode,
                                     tovrinDesign(this).reduceMotion);
        }
        m_pages->setCurrentWidget(m_unified);
        break;
    }
    case SearchResultsContent::searching: m_pages->setCurrentWidget(m_searching); break;
    case SearchResultsContent::unavailable:
        m_unavailable->present(searchUnavailableView(s.errorMessage.value_or("")), perform);
        m_pages->setCurrentWidget(m_unavailable);
        break;
    case SearchResultsContent::empty: {
        const SearchEmptyContext context = searchEmptyContext(s);
        // Tag suggestions are wanted only if a tag query found nothing and the tag-filter empty
        // state does not apply. Otherwise an empty list is passed on, so suggestions left from an
        // earlier search do not show.
        const bool tagQueryState = context.kind == SearchEmptyContext::Kind::noMatches && context.tagQuery &&
                                   !searchTagEmptyStateApplies(s.hasTagFilter, s.tagMomentsSearchActive, s.searchText);
        if (tagQueryState) startSuggestions();
        else m_suggestionsKey.reset();
        const SearchEmptyStateView view = searchResultsEmptyState(s, tagQueryState ? m_suggestions : std::vector<UserTagSummary>{});
        // Hidden by file type takes precedence; next the identifier picks the tag page, and
        // everything else goes to the general one.
        SearchEmptyState* page = context.kind == SearchEmptyContext::Kind::hiddenByFileType ? m_fileTypeEmpty
                                 : view.identifier == SearchResultsID::tagEmpty           ? m_tagEmpty
                                                                                           : m_empty;
        page->present(view, perform);
        m_pages->setCurrentWidget(page);
        break;
    }
    case SearchResultsContent::table:
    case SearchResultsContent::grid: presentMatches(s); break;
    case SearchResultsContent::gallery: m_pages->setCurrentWidget(m_gallery); break;
    }
    // The empty and unified cases have settled the key themselves; the other contents show no
    // suggestions, so the key is dropped and a return to them loads again.
    if (m_content != SearchResultsContent::empty && m_content != SearchResultsContent::unified) m_suggestionsKey.reset();

    // Present, not merely empty, only while matches are displayed.
    m_header->setVisible(!s.displayed.empty());
    m_header->setCounts(std::int64_t(s.displayed.size()), std::int64_t(s.selectedIDs.size()));
    m_barSlot->setVisible(!s.selectedIDs.empty());
    if (!s.selectedIDs.empty()) m_selectionBar->present(s);

    // The preview follows the focus while the gallery shows, and goes with it.
    const bool unifiedGallery =
        m_content == SearchResultsContent::unified && m_unifiedView->content() == UnifiedContent::gallery;
    if (m_content == SearchResultsContent::gallery || unifiedGallery) {
        // Refreshing the preview deletes and remakes the player, so it happens only when the
        // gallery comes up or the focus moves. Doing it on each refresh would cut off a playing
        // video whenever a tag or search signal arrived.
        if (!m_previewShown || m_previewFocus != s.focusedID) m_preview->refresh(s);
        m_previewShown = true;
        m_previewFocus = s.focusedID;
    } else if (m_previewShown) {
        m_preview->release();
        m_previewShown = false;
    }
    if (m_content == SearchResultsContent::gallery) {
        // The plain gallery takes the same input type as the unified one, so it gets one with
        // unifiedActive off and the matches split by channel into related and exact, each keeping
        // its displayed order.
        UnifiedResultsInputs plain;
        plain.unifiedActive = false;
        plain.selectedIDs = s.selectedIDs;
        plain.focusedID = s.focusedID;
        for (const SearchMatch& match : s.displayed)
            (match.channel == SearchMatch::Channel::related ? plain.related : plain.exact).push_back(match);
        m_galleryView->present(plain, s.displayed, m_preview->player());
    } else if (unifiedGallery && m_lastUnified) {
        m_unifiedGallery->present(*m_lastUnified, s.displayed, m_preview->player());
    }
    m_responder->update(m_interaction->responderClaim(), !s.displayed.empty(), [this] {
        m_interaction->selectAllMatches();
        refresh();
    });
    const TranscriptSearchController& search = m_state.services().transcriptSearch();
    // Null on the searching, unavailable, empty and gallery contents, where no list is on screen.
    MatchListView* shownList = m_content == SearchResultsContent::table  ? static_cast<MatchListView*>(m_matchTable)
                               : m_content == SearchResultsContent::grid ? static_cast<MatchListView*>(m_matchGrid)
                               : m_content == SearchResultsContent::unified &&
                                       (m_unifiedView->content() == UnifiedContent::list ||
                                        m_unifiedView->content() == UnifiedContent::grid)
                                   ? m_unifiedView->currentList()
                                   : nullptr;
    // True only with a list showing and a finished search that has results. The repaint condition
    // below uses shownList without a check because answered already implies that it is set.
    const bool answered = !m_fixture && shownList && !search.isSearching() && !search.results().empty();
    if (auto& trace = SearchTypingTrace::shared(); trace.pendingText() && !m_fixture) {
        // The rows shown answer the controller's query once its exact results are in;
        // of the unified list, only the Transcripts group's match rows do.
        std::int64_t rows = 0;
        if (shownList == m_matchTable || shownList == m_matchGrid) rows = m_matchRows->rowCount();
        else if (shownList)
            for (int i = 0; i < shownList->rows().rowCount(); ++i) {
                const MatchListRow& row = shownList->rows().rowAt(i);
                if (!row.isSection() && !row.isGroupHeader() && row.match.type == SearchMatchType::transcripts) ++rows;
            }
        // While the search is unanswered an empty query is passed, so the rows on screen are not
        // credited to the text just typed.
        trace.rowsPresented(answered ? search.requestedQuery() : std::string(), rows);
    }
    // A search's first rows are painted now, not after the work queued
    // behind them (its related results, the name ranking): the window's
    // paint waits for every other posted event.
    if (answered && search.searchGeneration() != m_paintedGeneration && shownList->isVisible() &&
        shownList->rows().rowCount() > 0) {
        // Recorded so that one search generation forces one immediate repaint; later refreshes of
        // the same search use ordinary painting. If the list is hidden or has no rows the number
        // is not recorded, and a later refresh can still do it.
        m_paintedGeneration = search.searchGeneration();
        shownList->viewport()->repaint();
    }
}

// Fills the model shared by table and grid before anything scrolls, because the followers look the
// focused row up in it.
void TranscriptSearchResultsView::presentMatches(const SearchResultsSnapshot& s) {
    m_matchRows->present(matchListRows(s.displayed), s.selectedIDs, s.focusedID);
    const bool table = m_content == SearchResultsContent::table;
    QWidget* page = table ? m_table : m_grid;
    SearchFollowSelection* follow = table ? m_tableFollow : m_gridFollow;
    // Table and grid each have a follower with its own remembered focus. On a switch, appeared()
    // overwrites what the incoming one remembered and jumps to the row, instead of animating from
    // an old position.
    if (m_pages->currentWidget() != page) {
        m_pages->setCurrentWidget(page);
        follow->appeared(s.focusedID);
        return;
    }
    follow->focusChanged(s.focusedID, table && m_matchTable->isDragging(), s.unifiedActive, s.browserMode,
                         tovrinDesign(this).reduceMotion);
}

void TranscriptSearchResultsView::startSuggestions() {
    if (m_fixture) return;
    // Keyed by the search text: a new text restarts the load.
    const std::string key = m_state.search().searchText();
    if (m_suggestionsKey == key) return;
    // Stored before the load starts, so refreshes that run while it is under way find the same key
    // and do not start a second one.
    m_suggestionsKey = key;
    QPointer<TranscriptSearchResultsView> self(this);
    // The result may arrive after the view is gone, hence the guarded pointer. It is stored and
    // shown by a queued refresh; if the view is hidden by then, showEvent() picks it up.
    m_interaction->loadTagSuggestions([self](std::vector<UserTagSummary> suggestions) {
        if (!self) return;
        self->m_suggestions = std::move(suggestions);
        self->scheduleRefresh();
    });
}

}  // namespace tovrin
