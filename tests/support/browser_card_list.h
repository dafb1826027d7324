#pragma once
// A plain icon-mode list of browser cards over a keyed model of items, its
// pool of picture controllers on a fake clock, shown offscreen: what the
// card tests, benchmarks and tools drive.
//
//   test::RecordingGalleryThumbnails source;
//   test::BrowserCardList cards(source, ThumbnailSizeBucket::grid, items, QSize(640, 480));
//   cards.paint();  cards.timers->advance(100ms);
#include "Tovrin/browserui/browser_card_delegates.h"
#include "Tovrin/browserui/browser_thumbnail_cell_pool.h"

#include "tests/support/fake_delay_timer.h"

#include <QCoreApplication>
#include <QListView>
#include <QScrollBar>

#include <memory>
#include <vector>

namespace tovrin::test {

struct BrowserCardList {
    static QString idOf(const FileItem& item) { return QString::fromStdString(item.id.string()); }

    std::shared_ptr<FakeDelayTimer> timers = std::make_shared<FakeDelayTimer>();
    // Rows answer their name, identifier and the picture state of their controller.
    KeyedListModel<FileItem> model{idOf, [this](const FileItem& item, int, int role) -> QVariant {
                                       if (role == Qt::DisplayRole) return QString::fromStdString(item.displayName);
                                       if (role == KeyedItemModel::AccessibilityIdentifierRole)
                                           return BrowserCardContent::make(item).identifier;
                                       if (role == BrowserThumbnailCellPool::PictureStateRole && pool)
                                           if (const auto* cell = pool->find(idOf(item)))
                                               return QString::fromUtf8(cell->pictureIdentifier());
                                       return {};
                                   }};
    QListView view;
    std::unique_ptr<BrowserThumbnailCellPool> pool;
    BrowserCardDelegate* cards = nullptr;

    BrowserCardList(GalleryThumbnailSource& source, ThumbnailSizeBucket bucket, std::vector<FileItem> items, QSize size) {
        const bool strip = bucket == ThumbnailSizeBucket::galleryStrip;
        model.apply(std::move(items));
        view.setModel(&model);
        view.setViewMode(QListView::IconMode);
        view.setMovement(QListView::Static);
        view.setUniformItemSizes(true);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.setFlow(QListView::LeftToRight);
        view.setWrapping(!strip);
        view.setSpacing(8);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        const auto itemAt = [this](int row) { return &model.itemAt(row); };
        pool = std::make_unique<BrowserThumbnailCellPool>(&view, model, source, bucket, itemAt, timers);
        pool->setAnimatesEnriching(!strip);
        if (strip)
            cards = new BrowserGalleryStripItemView(pool.get(), itemAt, &view);
        else
            cards = new BrowserGridItemView(pool.get(), itemAt, &view);
        view.setItemDelegate(cards);
        view.resize(size);
        view.show();
        paint();
    }
    // The scroll bar along the cards' axis.
    QScrollBar* axis() { return pool->bucket() == ThumbnailSizeBucket::galleryStrip ? view.horizontalScrollBar() : view.verticalScrollBar(); }
    void paint() {
        view.viewport()->repaint();
        QCoreApplication::processEvents();
    }
};

}  // namespace tovrin::test
