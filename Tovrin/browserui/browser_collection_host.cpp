/*
 * Shows the coordinator's rows in one list view, as a vertical grid or a horizontal strip, and
 * keeps selection, scroll position and drops in step with the app state. State comes in through
 * the binder or apply(), passes the runner and ends in applied(), which sets the selection at once
 * and leaves the rest to finishApply() on a later turn of the event loop. User input goes the
 * other way, from the view's callbacks to the coordinator. Two depth counters on the coordinator,
 * for external updates and for native selection sync, tell the host's own writes from the user's.
 * The view and pool must go before the coordinator they point into.
 */
#include "Tovrin/browserui/browser_collection_host.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/browsercontent/gallery_preview_image_load.h"
#include "Tovrin/browserhost/browser_interaction_trace.h"
#include "Tovrin/browserhost/browser_restore_scroll.h"
#include "Tovrin/browserui/browser_card_delegates.h"
#include "Tovrin/browserui/browser_collection_view.h"
#include "Tovrin/browserui/browser_item_menu_builder.h"
#include "Tovrin/browserui/browser_thumbnail_cell_pool.h"
#include "Tovrin/uikit/automation.h"

#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tovrin {

// Two headers each name this role; if one value changes without the other, the build stops here.
static_assert(BrowserCollectionPictureStateRole == BrowserThumbnailCellPool::PictureStateRole);

// The runner is built from the coordinator and the lifecycle, so both must exist before it. The
// snapshot taken from a default context only fills in until showEvent captures the widget's own
// design.
BrowserCollectionHostView::BrowserCollectionHostView(AppStateAreas& state, Layout layout,
                                                     std::shared_ptr<GalleryThumbnailSource> source,
                                                     std::shared_ptr<DelayTimer> timers, bool followState,
                                                     QWidget* parent)
    : QWidget(parent), m_state(state), m_layout(layout),
      m_coordinator(std::make_unique<BrowserCollectionCoordinator>(&state)),
      m_lifecycle(std::make_shared<BrowserHostLifecycle>()),
      m_runner(std::make_unique<BrowserHostApplyRunner>(*m_coordinator, *m_lifecycle,
                                                        [this](const BrowserHostApplyRunner::Applied& a) { applied(a); })),
      m_source(std::move(source)),
      m_designSnapshot(AppKitDesignSnapshot::capture(TovrinDesignContext{})) {
    // Settled before the pool is built below, which dereferences the source.
    if (!m_source) m_source = std::make_shared<ThumbnailServiceGallerySource>(m_state.services().thumbnailService());
    m_view = new BrowserCollectionView(this);
    m_view->setObjectName(QString::fromUtf8(m_layout.itemIdentifier));
    setAutomationIdentifier(m_view, m_layout.surfaceIdentifier);
    m_view->setModel(&m_coordinator->model());
    BrowserCollectionCoordinator* coordinator = m_coordinator.get();
    // Shared by the pool and the cards. A row outside the model gives null: with three rows, 0 to
    // 2 give an item, -1 and 3 give null. The pointer leads into the model's own items, so it must
    // not be kept across a change of the model.
    const auto itemAt = [coordinator](int row) -> const FileItem* {
        const auto& model = coordinator->model();
        return row >= 0 && row < model.rowCount() ? &model.itemAt(row) : nullptr;
    };
    const bool grid = m_layout.axis == BrowserHostScrollAxis::vertical;
    m_pool = std::make_unique<BrowserThumbnailCellPool>(
        m_view, m_coordinator->model(), *m_source, grid ? ThumbnailSizeBucket::grid : ThumbnailSizeBucket::galleryStrip,
        itemAt, std::move(timers));
    m_pool->setAnimatesEnriching(grid);
    if (grid)
        m_cards = new BrowserGridItemView(m_pool.get(), itemAt, m_view);
    else
        m_cards = new BrowserGalleryStripItemView(m_pool.get(), itemAt, m_view);
    m_view->setItemDelegate(m_cards);
    BrowserThumbnailCellPool* pool = m_pool.get();
    // Holds the pool as a raw pointer, so the destructor clears this function before it resets the
    // pool.
    m_coordinator->pictureState = [pool, coordinator](const QString& key) {
        return pool->pictureState(coordinator->model().indexOf(key));
    };
    m_probe = new Probe(QString::fromUtf8(kListingProbe), this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_view);
    // Focus given to the host lands on the view, where the key callbacks are.
    setFocusProxy(m_view);

    configure();
    // The coordinator asks the host for the scroll offset and the leading item when it saves a
    // viewport.
    m_coordinator->setViewportSource(this, this);
    useDesktopClipboard(*m_coordinator);
    QPointer<BrowserCollectionHostView> self(this);
    m_coordinator->onDeferredPointerSelection = [self](const std::vector<int>& rows) {
        if (self) self->applyDeferredPointerSelection(rows);
    };
    connect(&m_coordinator->model(), &QAbstractItemModel::modelReset, this, [this] { ++m_report.resets; });
    // Fires for every change of the bar, the host's own scrolling included; scrollBoundsChanged
    // sorts out which ones are saved.
    connect(axisBar(), &QScrollBar::valueChanged, this, [this] { scrollBoundsChanged(); });
    installCallbacks();
    // Without followState nothing is tracked here, and the owner hands the rows over through
    // apply().
    if (followState) m_binder.track(this, [this] { this->followState(); });
}

BrowserCollectionHostView::~BrowserCollectionHostView() {
    // The pool first (it watches the view while the view is torn down), then
    // the view with its callbacks and cards, all before the coordinator.
    m_coordinator->pictureState = nullptr;
    m_pool.reset();
    // Deleted by hand, because as a child widget it would otherwise live until the QWidget base is
    // destroyed, after the members: its callbacks and model would then point into a coordinator
    // already gone. The cards are children of the view and go with it.
    delete m_view;
    m_view = nullptr;
}

void BrowserCollectionHostView::configure() {
    // Fixed card sizes: the layout measures no item.
    const bool grid = m_layout.axis == BrowserHostScrollAxis::vertical;
    // A view mode brings its own defaults for flow, wrapping and movement. The lines below set
    // each of them explicitly, so the two layouts differ only where the code says so.
    m_view->setViewMode(grid ? QListView::IconMode : QListView::ListMode);
    m_view->setFlow(QListView::LeftToRight);
    m_view->setWrapping(grid);
    m_view->setResizeMode(QListView::Adjust);
    m_view->setLayoutMode(QListView::Batched);
    // Rows are laid out 200 at a time, so a row far down a long list may have no rectangle yet.
    // itemFrame then returns nothing and attemptRestoration asks for another try.
    m_view->setBatchSize(200);
    m_view->setMovement(QListView::Static);
    // A static movement turns drops off; the view's own drop road wants them.
    m_view->setDragEnabled(false);
    // Has to come after setMovement, which sets these flags itself; the other way round the view
    // would take no drops.
    m_view->setAcceptDrops(true);
    m_view->viewport()->setAcceptDrops(true);
    m_view->setSpacing(0);
    // The gap is part of the cell: an item of 200 × 220 with a spacing of 16 gets a grid cell of
    // 216 × 236. The strip has a single line, so its cells gain width only.
    m_view->setGridSize(m_layout.itemSize + QSize(m_layout.spacing, grid ? m_layout.spacing : 0));
    // Half of the gap sits inside each grid cell, the rest is the margin.
    const int half = m_layout.spacing / 2;
    const QMargins& m = m_layout.margins;
    // With a margin of 20 and a spacing of 16, the view's margin is 20 - 8 = 12, and the 8 inside
    // the cell make up the rest. A margin smaller than half the gap becomes 0 rather than
    // negative. The strip keeps its full top and bottom margins, as its cells hold no vertical
    // gap.
    m_view->setMargins(QMargins(std::max(0, m.left() - half), std::max(0, m.top() - (grid ? half : 0)),
                                std::max(0, m.right() - half), std::max(0, m.bottom() - (grid ? half : 0))));
    m_view->setVerticalScrollBarPolicy(grid ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_view->setHorizontalScrollBarPolicy(grid ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

// The one bar that scrolls this layout. Offsets, restoration and saving all go through it, so they
// agree on the axis.
QScrollBar* BrowserCollectionHostView::axisBar() const {
    return m_layout.axis == BrowserHostScrollAxis::vertical ? m_view->verticalScrollBar() : m_view->horizontalScrollBar();
}

void BrowserCollectionHostView::flushBindings() { m_binder.flush(); }

// Callbacks that need only the coordinator hold it as a raw pointer, which relies on the
// destructor deleting the view first. Those that need the host go through a QPointer and do
// nothing once it is gone.
void BrowserCollectionHostView::installCallbacks() {
    QPointer<BrowserCollectionHostView> self(this);
    BrowserCollectionCoordinator* c = m_coordinator.get();
    m_view->onActivationKey = [c] { c->onActivationKey(); };
    m_view->onDeleteKey = [c] { c->onDeleteKey(); };
    m_view->onDoubleClick = [c] { c->handleDoubleClick(); };
    m_view->onClearSelection = [c] { c->onClearSelection(); };
    m_view->onPointerSelection = [c](int row, Qt::KeyboardModifiers modifiers) { return c->pointerSelection(row, modifiers); };
    m_view->onMoveSelectionKey = [self](int step, bool extend) {
        if (self) self->moveSelection(step, extend);
    };
    m_view->onBeginNativeSelectionSync = [c] { c->beginNativeSelectionSync(); };
    m_view->onEndNativeSelectionSync = [c] { c->endNativeSelectionSync(); };
    m_view->onDragURLWriter = [c](int row) { return c->dragURLWriter(row); };
    m_view->onDragSourceEnded = [c](int mask) { c->draggingSessionEnded(mask); };
    m_view->markedDropRow = [c] { return c->browserDropFeedbackView(); };
    m_view->onContextMenu = [self, c](std::optional<int> row) -> std::unique_ptr<QMenu> {
        if (!self) return nullptr;
        const auto menu = c->contextMenu(row);
        if (!menu) return nullptr;
        return buildBrowserItemMenu(*menu, *c, self->m_view);
    };
    // Every operation other than a move is shown as a copy.
    const auto actionOf = [](LibraryDropOperation operation) {
        return operation == LibraryDropOperation::move ? Qt::MoveAction : Qt::CopyAction;
    };
    if (m_layout.axis == BrowserHostScrollAxis::vertical) {
        // The grid: drops through the coordinator.
        m_view->onValidateDrop = [c, actionOf](std::optional<int> row,
                                               const BrowserDragInfo& drag) -> std::optional<Qt::DropAction> {
            const auto target = c->validateDrop(row, drag);
            if (!target) return std::nullopt;
            return actionOf(target->operation);
        };
        m_view->onPerformDrop = [c](std::optional<int> row, const BrowserDragInfo& drag) { return c->acceptDrop(row, drag); };
        m_view->onDragExited = [c] { c->dragExited(); };
    } else {
        // The strip: drops through the host; one step of the wheel moves one item.
        m_view->onValidateDrop = [self](std::optional<int> row, const BrowserDragInfo& drag) -> std::optional<Qt::DropAction> {
            return self ? self->validateDrop(row, drag) : std::nullopt;
        };
        // The row is ignored: performDrop uses the target that the last validateDrop stored, so
        // the drop goes where the feedback pointed.
        m_view->onPerformDrop = [self](std::optional<int>, const BrowserDragInfo& drag) {
            return self && self->performDrop(drag);
        };
        m_view->onDragExited = [self] {
            if (self) self->dragExited();
        };
        m_view->onDragEnded = [self] {
            if (self) self->resetDrop();
        };
        // The strip does not scroll vertically, so a vertical wheel walks the selection instead.
        // The false means a step never extends it.
        m_view->onVerticalScrollStep = [self](int steps) {
            if (self) self->moveSelection(steps, false);
        };
    }
    // Connected after setModel, because setting a model gives the view a new selection model and a
    // connection to the old one would hear nothing.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                // The user's own changes (Ctrl+A, type-select); the host's
                // writes are ignored through the counters. A key's change
                // during an update waits for its end instead of being lost.
                if (m_coordinator->nativeSelectionSyncDepth() > 0) return;
                // During an external update only a change made by a key is kept, for later; any
                // other change is taken as a result of the update itself and dropped.
                if (m_coordinator->externalUpdateDepth() > 0) {
                    if (!m_view->isHandlingKey()) return;
                    std::vector<int> added;
                    for (const QModelIndex& index : selected.indexes()) added.push_back(index.row());
                    std::vector<int> rows = m_view->selectedRows();
                    const auto lowest = std::min_element(rows.begin(), rows.end());
                    // The first argument is the row to become active. Adding rows 0, 1, 3 and 4 to
                    // a selected 2 gives 4, the highest added. If rows were only removed and 3 and
                    // 5 remain, it is 3, the lowest left. With nothing left there is none.
                    m_coordinator->deferKeyedSelection(
                        !added.empty() ? std::optional<int>(*std::max_element(added.begin(), added.end()))
                                       : (lowest == rows.end() ? std::nullopt : std::optional<int>(*lowest)),
                        rows);
                    return;
                }
                std::vector<int> added;
                for (const QModelIndex& index : selected.indexes()) added.push_back(index.row());
                // A change that both adds and removes rows counts as an addition. The removed rows
                // are not lost, since the full list of selected rows goes along.
                if (!added.empty())
                    m_coordinator->nativeSelectionAdded(std::move(added), m_view->selectedRows());
                else if (!deselected.isEmpty())
                    m_coordinator->nativeSelectionRemoved(m_view->selectedRows());
            });
}

// The cards only store the snapshot, so the viewport has to be repainted here for the new look to
// show.
void BrowserCollectionHostView::applyDesign(const AppKitDesignSnapshot& snapshot) {
    m_designSnapshot = snapshot;
    m_cards->applyDesign(snapshot);
    m_view->viewport()->update();
}

void BrowserCollectionHostView::followState() {
    // Every key typed in a search would otherwise apply the folder's whole
    // list, twice (before and after its name search), to each hidden host.
    m_waitedOutOfSight = !isVisible() && BrowserHostApplyRunner::waitsOutOfSight(m_state);
    // The flag is set afresh on each call, so showEvent catches up only if the latest change was
    // held back.
    if (!m_waitedOutOfSight) applyFromState();
}

void BrowserCollectionHostView::applyFromState() { m_runner->applyFromState(m_state, m_layout.browserMode, this); }

// For an owner that brings its own items. It shares the runner with applyFromState, so both end in
// applied().
void BrowserCollectionHostView::apply(ItemsSource items, const BrowserHostApplyInputs& inputs, ViewportProvider provider) {
    m_runner->apply(std::move(items), inputs, std::move(provider), this);
}

void BrowserCollectionHostView::applied(const BrowserHostApplyRunner::Applied& applied) {
    ++m_report.applies;
    // Cleared first, so an apply that leaves the items alone reports no operations instead of the
    // previous ones.
    m_report.operations = {};
    if (applied.itemsApplied) {
        m_report.operations = m_coordinator->model().lastOperations();
        QStringList names;
        names.reserve(m_coordinator->model().rowCount());
        for (const FileItem& item : m_coordinator->model().items()) names.push_back(QString::fromStdString(item.displayName));
        m_probe->setText(names.join(QLatin1Char('/')));
    }
    // A zero timer runs finishApply once control is back in the event loop. The external update it
    // ends stays open until then, so selection and scroll signals in between are not taken for the
    // user's. Each apply queues its own call, as each has one update to end. The values are copied
    // because the argument does not outlive this call, and the timer is dropped if the host is
    // destroyed.
    QTimer::singleShot(0, this, [this, rows = applied.rows, restores = applied.restores, viewport = applied.viewport,
                                 inputs = applied.inputs] { finishApply(rows, restores, viewport, inputs); });
    // Also written right away, so the view does not show an outdated selection until the timer
    // fires.
    syncNativeSelection(applied.rows);
}

void BrowserCollectionHostView::finishApply(std::vector<int> rows, bool restores,
                                            std::optional<BrowserViewportState> viewport, BrowserHostApplyInputs inputs) {
    syncNativeSelection(rows);
    // Scheduled before the update ends, yet not dependent on it: every restoration attempt opens
    // an update of its own.
    if (restores) scheduleRestoration(viewport, inputs.selectedItemID);
    m_coordinator->endExternalUpdate();
}

// The rows must be in ascending order, because the active row is looked up by binary search.
void BrowserCollectionHostView::syncNativeSelection(const std::vector<int>& rows) {
    std::optional<int> current = m_coordinator->activeSelectionIndex();
    // The current row has to be a selected one. With rows 2, 5 and 9, an active row 5 stays
    // current, while an active row 7 is replaced by 2, the first. Without rows there is no current
    // row.
    if (current && !std::binary_search(rows.begin(), rows.end(), *current)) current.reset();
    if (!current && !rows.empty()) current = rows.front();
    m_view->selectExactly(rows, current);
}

void BrowserCollectionHostView::applyDeferredPointerSelection(const std::vector<int>& rows) {
    m_view->selectExactly(rows, m_coordinator->activeSelectionIndex());
}

void BrowserCollectionHostView::moveSelection(int step, bool extend) {
    // A step during an update is dropped, not deferred.
    if (m_coordinator->externalUpdateDepth() > 0) return;
    const auto target = browserCollectionMoveTarget(m_coordinator->activeSelectionIndex(), step,
                                                    m_coordinator->model().rowCount());
    if (!target || !m_coordinator->item(*target) || !m_coordinator->appState()) return;
    // The coordinator decides which rows are selected, including an extended range; the view only
    // mirrors its answer and then brings the target into sight.
    const std::vector<int> rows = m_coordinator->onMoveSelection(*target, extend);
    m_view->selectExactly(rows, *target);
    scrollItemIntoView(*target);
}

std::optional<QRectF> BrowserCollectionHostView::itemFrame(int row) const {
    if (row < 0 || row >= m_coordinator->model().rowCount()) return std::nullopt;
    const QRect rect = m_view->visualRect(m_coordinator->model().index(row, 0));
    if (!rect.isValid()) return std::nullopt;
    // visualRect is relative to the viewport, so the scroll values are added to get a position in
    // the content: a card drawn at y = -40 with the bar at 300 lies at 260.
    return QRectF(rect).translated(m_view->horizontalScrollBar()->value(), m_view->verticalScrollBar()->value());
}

void BrowserCollectionHostView::scrollItemIntoView(int row) {
    const auto frame = itemFrame(row);
    if (!frame) return;
    const bool vertical = m_layout.axis == BrowserHostScrollAxis::vertical;
    QScrollBar* bar = axisBar();
    const double length = vertical ? m_view->viewport()->height() : m_view->viewport()->width();
    // The bar's maximum is the content length less one viewport, so adding the viewport back gives
    // the whole: 1400 + 600 = 2000. No origin means the bar stays where it is.
    const auto origin = browserScrollIntoView(vertical ? frame->top() : frame->left(),
                                              vertical ? frame->height() : frame->width(), bar->value(), length,
                                              bar->maximum() + length);
    if (origin) bar->setValue(static_cast<int>(std::lround(*origin)));
}

std::optional<BrowserHostDropTarget> BrowserCollectionHostView::dropTarget(std::optional<int> row,
                                                                           const BrowserDragInfo& drag) const {
    return m_coordinator->dropTarget(row, drag);
}

std::optional<Qt::DropAction> BrowserCollectionHostView::validateDrop(std::optional<int> row, const BrowserDragInfo& drag) {
    const auto target = dropTarget(row, drag);
    if (!target) {
        // A refused position must forget the earlier target too, or a drop here would go to the
        // last place that was accepted.
        m_currentDrop.reset();
        m_coordinator->updateDropFeedback(std::nullopt, std::nullopt);
        m_coordinator->clearDropFeedbackView();
        return std::nullopt;
    }
    m_currentDrop = std::make_pair(target->destination, target->operation);
    m_coordinator->updateDropFeedback(target->operation, target->destination);
    m_coordinator->markDropFeedbackView(target->onRow, target->operation, target->destination);
    appendInteractionTrace([&] { return collectionHostDropTraceLine(false, target->destination, target->operation); });
    return target->operation == LibraryDropOperation::move ? Qt::MoveAction : Qt::CopyAction;
}

bool BrowserCollectionHostView::performDrop(const BrowserDragInfo& drag) {
    if (!m_currentDrop) return false;
    // Copied out before the reset below, which would otherwise destroy the destination while it is
    // still needed.
    const auto [destination, operation] = *m_currentDrop;
    m_currentDrop.reset();
    m_completedDropSession = true;
    m_coordinator->clearDropFeedbackView();
    appendInteractionTrace([&] { return collectionHostDropTraceLine(true, destination, operation); });
    return m_coordinator->performDrop(drag, destination, operation);
}

void BrowserCollectionHostView::dragExited() {
    m_currentDrop.reset();
    m_coordinator->updateDropFeedback(std::nullopt, std::nullopt);
    m_coordinator->clearDropFeedbackView();
}

void BrowserCollectionHostView::resetDrop() {
    // A drag that ends without a drop (left, cancelled) moves nothing.
    m_currentDrop.reset();
    // Beyond what dragExited does, this clears the mark of a completed drop, so it does not carry
    // over to the next drag.
    m_completedDropSession = false;
    m_coordinator->updateDropFeedback(std::nullopt, std::nullopt);
    m_coordinator->clearDropFeedbackView();
}

void BrowserCollectionHostView::scheduleRestoration(std::optional<BrowserViewportState> viewport,
                                                    std::optional<std::filesystem::path> selectedItemID) {
    QPointer<BrowserCollectionHostView> self(this);
    // The function returns true to be tried again and false when it is done; a host that is gone
    // ends it with false.
    m_lifecycle->startRestore([self, viewport = std::move(viewport), selectedItemID = std::move(selectedItemID)] {
        if (!self) return false;
        // While this is set, shouldPersistViewport refuses, so the scrolling done by the attempt
        // does not overwrite the saved position.
        self->m_lifecycle->isRestoring = true;
        const bool again = self->attemptRestoration(viewport, selectedItemID);
        self->m_lifecycle->isRestoring = false;
        return again;
    });
}

bool BrowserCollectionHostView::attemptRestoration(const std::optional<BrowserViewportState>& viewport,
                                                   const std::optional<std::filesystem::path>& selectedItemID) {
    // Ends with the scope, so each of the returns below closes the update.
    BrowserHostCoordinatorBase::ExternalUpdate update(*m_coordinator);
    ++m_report.restorationAttempts;
    // The saved leading item comes before the selected one. If it is no longer listed, the
    // selected item does not take its place as anchor; revealSelectedItem still brings that one
    // into view.
    const std::optional<std::filesystem::path> anchor =
        viewport && viewport->leadingItemID ? viewport->leadingItemID : selectedItemID;
    const std::optional<int> anchorRow = anchor ? m_coordinator->indexByID(*anchor) : std::nullopt;
    QScrollBar* bar = axisBar();
    const QSizeF size(m_view->viewport()->size());
    const bool vertical = m_layout.axis == BrowserHostScrollAxis::vertical;
    const QSizeF content = vertical ? QSizeF(size.width(), bar->maximum() + size.height())
                                    : QSizeF(bar->maximum() + size.width(), size.height());
    std::optional<QPointF> origin;
    // A saved offset wins over the anchor item, which is only looked at when there is no offset.
    if (viewport && viewport->contentOffset) {
        origin = BrowserRestoreScroll::collection(m_layout.axis, *viewport->contentOffset, false, std::nullopt, size, content);
    } else if (anchorRow) {
        const auto frame = itemFrame(*anchorRow);
        if (!frame) return true;  // not laid out yet
        origin = BrowserRestoreScroll::collection(m_layout.axis, 0, true, frame, size, content);
    }
    if (origin) bar->setValue(static_cast<int>(std::lround(vertical ? origin->y() : origin->x())));
    // Runs after the scroll, since it tests what is visible at the restored position.
    revealSelectedItem(selectedItemID, viewport);
    return false;
}

void BrowserCollectionHostView::revealSelectedItem(const std::optional<std::filesystem::path>& selectedItemID,
                                                   const std::optional<BrowserViewportState>& viewport) {
    if (!selectedItemID) return;
    const auto row = m_coordinator->indexByID(*selectedItemID);
    if (!row) return;
    const QRect rect = m_view->visualRect(m_coordinator->model().index(*row, 0));
    // A card that shows even in part counts as visible and is left alone, which keeps the restored
    // offset.
    if (rect.isValid() && rect.intersects(m_view->viewport()->rect())) return;
    scrollToItem(*row, viewport);
}

void BrowserCollectionHostView::scrollToItem(int row, const std::optional<BrowserViewportState>& viewport) {
    // The nearest edge, except a grid without a saved offset centres it.
    const bool centres = m_layout.axis == BrowserHostScrollAxis::vertical && !(viewport && viewport->contentOffset);
    m_view->scrollTo(m_coordinator->model().index(row, 0),
                     centres ? QAbstractItemView::PositionAtCenter : QAbstractItemView::EnsureVisible);
}

void BrowserCollectionHostView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // isVisible() is already true during a show event, so followState no longer holds the apply
    // back.
    if (m_waitedOutOfSight) m_binder.track(this, [this] { followState(); });
    applyDesign(AppKitDesignSnapshot::capture(tovrinDesign(this)));
}

std::optional<int> BrowserCollectionHostView::leadingItemIndex(
    const std::optional<std::filesystem::path>& selectedItemID) const {
    const QRect visible = m_view->viewport()->rect();
    const auto& model = m_coordinator->model();
    // The selected item leads whenever any part of it is visible, even if other cards stand before
    // it.
    if (selectedItemID)
        if (const auto row = m_coordinator->indexByID(*selectedItemID))
            if (m_view->visualRect(model.index(*row, 0)).intersects(visible)) return row;
    const int count = model.rowCount();
    if (count == 0) return std::nullopt;
    // Rows run in reading order, so the first visible one is found by
    // halving and the rest follow it: no walk over every card.
    const bool vertical = m_layout.axis == BrowserHostScrollAxis::vertical;
    const auto endOf = [&](int row) {
        const QRect r = m_view->visualRect(model.index(row, 0));
        return vertical ? r.bottom() : r.right();
    };
    // Finds the first row that does not end before the viewport. With 12 cards, three to a line,
    // in cells 236 high and scrolled by 500, the lines end at -265, -29, 207 and 443. The search
    // tries rows 6, 3 and 5 and stops at 6, the start of the third line. If every row ends before
    // the viewport, low equals count and the walk below is empty.
    int low = 0, high = count;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (endOf(middle) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    std::vector<std::pair<int, QRectF>> candidates;
    const int extent = vertical ? visible.height() : visible.width();
    for (int row = low; row < count; ++row) {
        const QRect r = m_view->visualRect(model.index(row, 0));
        // The first row that starts beyond the far edge ends the walk, so its cost depends on the
        // cards in sight, not on the length of the list.
        if (!r.isValid() || (vertical ? r.top() : r.left()) >= extent) break;
        if (r.intersects(visible)) candidates.emplace_back(row, QRectF(r));
    }
    return browserLeadingItem(m_layout.axis, candidates, count);
}

double BrowserCollectionHostView::viewportOffset() const { return axisBar()->value(); }

bool BrowserCollectionHostView::shouldPersistViewport() const {
    // Both tests are needed: an update may move the bar as the rows change, and a restoration
    // moves it on purpose. Saving either would replace the user's position with a passing one.
    return m_coordinator->externalUpdateDepth() == 0 && !m_lifecycle->isRestoring;
}

void BrowserCollectionHostView::scrollBoundsChanged() {
    if (shouldPersistViewport()) m_coordinator->saveViewport();
}

}  // namespace tovrin
