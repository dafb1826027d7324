#pragma once
// The picture controllers of a card view's visible rows. A list view keeps
// no item views to reuse, so the pool stands in for reuse: a row gets its
// controller when it is first painted, and gives it up (its load cancelled,
// later answers dropped) when it leaves the viewport, when the model drops
// it, or when the model resets. An item updated in place keeps its
// controller, which reloads only if the thumbnail key changed (or its last
// load ended without a picture). One shared
// spinner timer repaints only rows that are loading (or, when asked, whose
// metadata is still being read); it stops when none are. The view repaints
// when its window is activated or deactivated (the selection colour).
//
//   BrowserThumbnailCellPool pool(view, model, source, ThumbnailSizeBucket::grid,
//                                 [&](int row) { return &model.itemAt(row); });
//   view->setItemDelegate(new BrowserGridItemView(&pool, itemAt));   // the delegate asks pool.cellFor(index)
//   pool.pictureState(index);  -> "browser.thumbnail.loading"
//
// Main thread only. The model and source must outlive the pool; the view
// may go first (the pool then stops watching it).

#include "Tovrin/browserhost/browser_thumbnail_cell.h"
#include "Tovrin/observation/keyed_item_model.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QAbstractItemView;

namespace tovrin {

class BrowserThumbnailCellPool final : public QObject {
    Q_OBJECT
public:
    // The model role a host may answer with pictureState() for automation
    // and the accessibility description.
    static constexpr int PictureStateRole = Qt::UserRole + 0x4C00;
    // One frame of the shared spinner.
    static constexpr int kSpinnerFrameMs = 80;
    static constexpr int kSpinnerFrames = 12;

    using ItemAt = std::function<const FileItem*(int row)>;

    // timers runs the cells' 0.1 s delay (a fake one in tests and tools).
    BrowserThumbnailCellPool(QAbstractItemView* view, const KeyedItemModel& model, GalleryThumbnailSource& source,
                             ThumbnailSizeBucket bucket, ItemAt itemAt, std::shared_ptr<DelayTimer> timers = {},
                             QObject* parent = nullptr);
    ~BrowserThumbnailCellPool() override;

    // The row's controller (made now when the row has none), configured
    // with the row's item when that differs from the one it was last given;
    // nothing for a row without an item.
    BrowserThumbnailCellView* cellFor(const QModelIndex& index);
    // The controller of an item id, if the row has one.
    const BrowserThumbnailCellView* find(const QString& id) const;
    // Gives up the controllers of rows no longer inside the viewport. Runs
    // by itself after scrolling and resizing; tools call it after each step.
    void releaseOutsideViewport();
    void releaseAll();

    // Whether the spinner also turns for items whose metadata is still read
    // (the grid's enriching indicator).
    void setAnimatesEnriching(bool animates) { m_animatesEnriching = animates; }

    int size() const { return static_cast<int>(m_cells.size()); }
    // Rows whose spinner shows, and rows whose load awaits the service.
    int loadingCount() const;
    int awaitingServiceCount() const;
    ThumbnailSizeBucket bucket() const { return m_bucket; }
    const BrowserThumbnailCounters& counters() const { return *m_counters; }
    // "browser.thumbnail.ready", "...placeholder" or "...loading" for a row
    // with a controller; empty otherwise.
    QString pictureState(const QModelIndex& index) const;
    int spinnerFrame() const { return m_spinnerFrame; }
    bool isSpinnerRunning() const { return m_spinner.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void release(const QString& id);
    void releaseMissing();
    void repaint(const QString& id);
    void refreshSpinner();
    void tick();
    bool animates(const QString& id, const BrowserThumbnailCellView& cell) const;
    // The view while it is whole; none once its destruction has begun.
    QAbstractItemView* view() const;

    // Held as plain objects: a typed pointer would be downcast while the
    // view is torn down, when its events still reach the filter.
    QPointer<QObject> m_view;
    QPointer<QObject> m_viewport;
    const KeyedItemModel& m_model;
    GalleryThumbnailSource& m_source;
    ThumbnailSizeBucket m_bucket;
    ItemAt m_itemAt;
    std::shared_ptr<DelayTimer> m_timers;
    std::shared_ptr<BrowserThumbnailCounters> m_counters;
    struct Entry {
        std::shared_ptr<BrowserThumbnailCellView> cell;
        // The item last configured: a repaint of the same item configures
        // nothing, so a picture that could not be made is not asked for on
        // every paint.
        std::optional<FileItem> configured;
    };
    QHash<QString, Entry> m_cells;
    QTimer m_spinner;
    int m_spinnerFrame = 0;
    bool m_animatesEnriching = false;
};

}  // namespace tovrin
