/*
 * Keeps one thumbnail controller per item id for the rows a view paints, and drops it when the row
 * is removed, scrolled away or reset. Painting calls cellFor, which makes the controller and
 * starts its load; the controller's changed callback then repaints the row and rechecks the shared
 * spinner. Releases come from model signals, scroll bars and the viewport's resize events. Each
 * path that adds, loads or drops a cell ends in refreshSpinner, so the timer follows the cells
 * left in m_cells.
 */
#include "Tovrin/browserui/browser_thumbnail_cell_pool.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QScrollBar>

#include <algorithm>
#include <vector>

namespace tovrin {

BrowserThumbnailCellPool::BrowserThumbnailCellPool(QAbstractItemView* view, const KeyedItemModel& model,
                                                   GalleryThumbnailSource& source, ThumbnailSizeBucket bucket,
                                                   ItemAt itemAt, std::shared_ptr<DelayTimer> timers, QObject* parent)
    : QObject(parent), m_view(view), m_model(model), m_source(source), m_bucket(bucket), m_itemAt(std::move(itemAt)),
      m_timers(timers ? std::move(timers) : makeEventLoopDelayTimer()),
      m_counters(std::make_shared<BrowserThumbnailCounters>()) {
    m_spinner.setInterval(kSpinnerFrameMs);
    connect(&m_spinner, &QTimer::timeout, this, &BrowserThumbnailCellPool::tick);
    // The signal before the removal is used because the ids of the rows can still be read then;
    // afterwards those row numbers would name other items or none.
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row) release(m_model.idAt(row));
    });
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, &BrowserThumbnailCellPool::releaseAll);
    connect(&model, &QAbstractItemModel::layoutChanged, this, &BrowserThumbnailCellPool::releaseMissing);
    // Without a view the pool still serves cells and follows the model, but nothing is released by
    // scrolling or resizing.
    if (view) {
        m_viewport = view->viewport();
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &BrowserThumbnailCellPool::releaseOutsideViewport);
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                &BrowserThumbnailCellPool::releaseOutsideViewport);
    }
}

BrowserThumbnailCellPool::~BrowserThumbnailCellPool() = default;

QAbstractItemView* BrowserThumbnailCellPool::view() const {
    // qobject_cast asks the object's own class, which during its destructor
    // is no longer an item view.
    return qobject_cast<QAbstractItemView*>(m_view.data());
}

BrowserThumbnailCellView* BrowserThumbnailCellPool::cellFor(const QModelIndex& index) {
    const FileItem* item = index.isValid() && m_itemAt ? m_itemAt(index.row()) : nullptr;
    if (!item) return nullptr;
    // Cells are keyed by id and not by row, so a controller stays with its item when rows are
    // inserted above or sorted.
    const QString id = m_model.idAt(index.row());
    auto found = m_cells.find(id);
    if (found == m_cells.end()) {
        auto cell = std::make_shared<BrowserThumbnailCellView>(m_timers, m_counters);
        // Set before the load starts, so a change reported during loadThumbnail is not missed. The
        // id is captured by value, as the callback outlives this call.
        cell->setChanged([this, id] {
            repaint(id);
            refreshSpinner();
        });
        found = m_cells.insert(id, Entry{std::move(cell), std::nullopt});
    }
    Entry& entry = *found;
    // A new entry has no configured item and so loads at once; later paints load only when the
    // item differs. The entry refers into the hash, so nothing run from the load may add or remove
    // cells.
    if (!entry.configured || !(*entry.configured == *item)) {
        entry.configured = *item;
        entry.cell->loadThumbnail(*item, m_bucket, m_source);
        refreshSpinner();
    }
    // The pool keeps ownership: the pointer is meant for the current paint and may dangle once the
    // row is released.
    return entry.cell.get();
}

const BrowserThumbnailCellView* BrowserThumbnailCellPool::find(const QString& id) const {
    const auto found = m_cells.constFind(id);
    return found == m_cells.cend() ? nullptr : found->cell.get();
}

void BrowserThumbnailCellPool::release(const QString& id) {
    // The controller's destructor cancels its load; answers after it find
    // it gone.
    if (m_cells.remove(id) > 0) refreshSpinner();
}

void BrowserThumbnailCellPool::releaseAll() {
    m_cells.clear();
    refreshSpinner();
}

void BrowserThumbnailCellPool::releaseMissing() {
    // Ids are collected first, because release removes from m_cells and would invalidate the
    // iterator of a running loop.
    std::vector<QString> gone;
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it)
        if (m_model.rowOf(it.key()) < 0) gone.push_back(it.key());
    for (const QString& id : gone) release(id);
    // A new layout may also have moved remaining rows out of view, so those are given up as well.
    releaseOutsideViewport();
}

void BrowserThumbnailCellPool::releaseOutsideViewport() {
    QAbstractItemView* const view = this->view();
    if (!view) return;
    const QRect viewport = view->viewport()->rect();
    std::vector<QString> outside;
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        const QModelIndex index = m_model.indexOf(it.key());
        // An id the model no longer knows counts as outside. A row that is only partly visible
        // still intersects and keeps its cell.
        if (!index.isValid() || !view->visualRect(index).intersects(viewport)) outside.push_back(it.key());
    }
    for (const QString& id : outside) release(id);
}

void BrowserThumbnailCellPool::repaint(const QString& id) {
    QAbstractItemView* const view = this->view();
    if (!view) return;
    const QModelIndex index = m_model.indexOf(id);
    if (index.isValid()) view->viewport()->update(view->visualRect(index));
}

int BrowserThumbnailCellPool::loadingCount() const {
    return static_cast<int>(std::count_if(m_cells.cbegin(), m_cells.cend(), [](const Entry& entry) { return entry.cell->isLoading(); }));
}

int BrowserThumbnailCellPool::awaitingServiceCount() const {
    return static_cast<int>(
        std::count_if(m_cells.cbegin(), m_cells.cend(), [](const Entry& entry) { return entry.cell->isAwaitingService(); }));
}

QString BrowserThumbnailCellPool::pictureState(const QModelIndex& index) const {
    if (!index.isValid()) return {};
    // Uses find and not cellFor, so asking for the state neither creates a controller nor starts a
    // load.
    const BrowserThumbnailCellView* cell = find(m_model.idAt(index.row()));
    return cell ? QString::fromUtf8(cell->pictureIdentifier()) : QString();
}

bool BrowserThumbnailCellPool::animates(const QString& id, const BrowserThumbnailCellView& cell) const {
    if (cell.isLoading()) return true;
    // A loading cell animates regardless; the item's metadata is looked up only when the host has
    // asked for that.
    if (!m_animatesEnriching || !m_itemAt) return false;
    const int row = m_model.rowOf(id);
    const FileItem* item = row >= 0 ? m_itemAt(row) : nullptr;
    return item && item->metadataState == MetadataLoadState::enriching;
}

void BrowserThumbnailCellPool::refreshSpinner() {
    bool any = false;
    for (auto it = m_cells.cbegin(); it != m_cells.cend() && !any; ++it) any = animates(it.key(), *it->cell);
    // Starting a running QTimer would begin its interval anew, and frequent changes could then
    // hold back the next frame, so an active timer is left alone.
    if (any && !m_spinner.isActive())
        m_spinner.start();
    else if (!any)
        m_spinner.stop();
}

void BrowserThumbnailCellPool::tick() {
    // The frame runs from 0 to 11 and wraps, one turn taking 12 * 80 = 960 ms. All rows share it,
    // so their spinners move in step.
    m_spinnerFrame = (m_spinnerFrame + 1) % kSpinnerFrames;
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it)
        if (animates(it.key(), *it->cell)) repaint(it.key());
}

bool BrowserThumbnailCellPool::eventFilter(QObject* watched, QEvent* event) {
    // Only pointers are compared here: the view's teardown sends events too.
    const QEvent::Type type = event->type();
    if (watched == m_view.data() && (type == QEvent::WindowActivate || type == QEvent::WindowDeactivate)) {
        if (QAbstractItemView* const view = this->view()) view->viewport()->update();  // the selection colour follows the window
    } else if (watched == m_viewport.data() && type == QEvent::Resize) {
        releaseOutsideViewport();
    }
    // The base filter returns false, so the events watched here still reach the view.
    return QObject::eventFilter(watched, event);
}

}  // namespace tovrin
