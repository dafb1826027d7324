// The browser cards offscreen: the pool's controllers follow the rows
// painted in the viewport (scrolled past, removed, updated), a fling starts
// no loads for rows it passed, picture states per row, the selection look
// with and without differentiate without colour and in an inactive window,
// and the label lines.
#include "Tovrin/browserui/browser_card_delegates.h"
#include "Tovrin/browserui/browser_thumbnail_cell_pool.h"

#include "tests/support/browser_card_list.h"
#include "tests/support/recording_gallery_thumbnails.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using namespace std::chrono_literals;

// Paints browser cards in an offscreen list and checks which rows hold a thumbnail controller,
// what they request and how the cards look. Painting a row gives it a controller, whose load waits
// 100 ms on the fake timer before a request is recorded for the test to answer. Changes to the
// model or the scroll position must be followed by a paint before new rows get controllers. The
// delegate tests paint straight into an image and read pixels, or ask for the wrapped label lines.
FileItem image(int n, std::int64_t modified = 1'700'000'000) {
    const std::string name = "picture " + std::to_string(n) + ".jpg";
    FileItem item = FileItem::placeholder("/cards/" + name, name, false, MediaKind::image, false, std::nullopt);
    item.modifiedDate = FileItem::Time(std::chrono::seconds(modified));
    return item;
}

// Names and dates depend only on the index, so a second call gives equal items that a test can
// alter one by one.
std::vector<FileItem> images(int count) {
    std::vector<FileItem> items;
    for (int n = 0; n < count; ++n) items.push_back(image(n));
    return items;
}

// A base class, so that `Cards` can list it first: bases are built in that order, and the source
// must exist before the card list receives it.
struct FakeSource {
    test::RecordingGalleryThumbnails source;
};

// Three columns of grid cards, about two rows.
struct Cards : FakeSource, test::BrowserCardList {
    explicit Cards(std::vector<FileItem> items)
        : BrowserCardList(source, ThumbnailSizeBucket::grid, std::move(items), QSize(700, 480)) {}
    // Counts by path alone, so requests for two dates of one file add up.
    int requestsFor(const FileItem& item) const {
        return int(std::count_if(source.requests.begin(), source.requests.end(),
                                 [&](const auto& r) { return r.item.url == item.url; }));
    }
};

TEST(BrowserThumbnailCellPoolTest, ControllersFollowThePaintedRowsAndReleaseOnScrollRemovalAndReset) {
    Cards cards(images(60));
    // Compared with the 60 rows below, this shows that only painted rows get a controller.
    const int visible = cards.pool->size();
    ASSERT_GT(visible, 0);
    ASSERT_LT(visible, 60);
    const QString first = cards.model.idAt(0);
    ASSERT_TRUE(cards.pool->find(first));
    EXPECT_EQ(cards.pool->pictureState(cards.model.index(0, 0)), "browser.thumbnail.loading");
    EXPECT_TRUE(cards.pool->isSpinnerRunning());

    // Scrolled away before the delay: released, and no load reaches the service.
    cards.view.verticalScrollBar()->setValue(cards.view.verticalScrollBar()->maximum());
    // Painting at the new position is what lets the pool drop rows that are no longer in view.
    cards.paint();
    EXPECT_FALSE(cards.pool->find(first));
    EXPECT_EQ(cards.pool->pictureState(cards.model.index(0, 0)), "");
    cards.timers->advance(100ms);
    EXPECT_EQ(cards.requestsFor(cards.model.itemAt(0)), 0);
    const int shown = cards.pool->size();
    // One request for each controller in view, and none for the rows left behind.
    EXPECT_EQ(int(cards.source.requests.size()), shown);

    // A removed row lets its controller go; its late answer goes nowhere.
    const int last = cards.model.rowCount() - 1;
    // The view rests at its end, so the last row is painted and has a controller to lose.
    ASSERT_TRUE(cards.pool->find(cards.model.idAt(last)));
    // The reference into the list stays valid because no request is added after this point in the
    // test.
    auto& lastRequest = cards.source.requests.back();
    // Makes sure that the latest request really is the last row's, since the checks below rest on
    // it.
    ASSERT_EQ(QString::fromStdString(lastRequest.item.id.string()), cards.model.idAt(last));
    std::vector<FileItem> fewer(cards.model.items().begin(), cards.model.items().end() - 1);
    const QString removed = cards.model.idAt(last);
    cards.model.apply(fewer);
    EXPECT_FALSE(cards.pool->find(removed));
    EXPECT_TRUE(lastRequest.stop.stop_requested());
    lastRequest.completion(QImage(4, 4, QImage::Format_RGB32));
    // The late answer is counted as stale and reaches no controller.
    EXPECT_EQ(cards.pool->counters().answersDroppedStale, 1);

    cards.model.apply({});
    EXPECT_EQ(cards.pool->size(), 0);
    EXPECT_FALSE(cards.pool->isSpinnerRunning());
}

TEST(BrowserThumbnailCellPoolTest, AFlingStartsLoadsOnlyForTheRowsItRestsOn) {
    Cards cards(images(3000));
    QScrollBar* bar = cards.view.verticalScrollBar();
    // 228 * 40 / 3 is 3040 pixels a frame, far more than the view's height of 480, so a passed row
    // is on screen for one frame at most.
    const int rowStep = 228 * 40 / 3;  // about 40 items a frame at three columns
    // The scroll bar limits values to its maximum, so the last oversized step ends the loop.
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + rowStep);
        cards.paint();
        // 16 ms a frame is well under the 100 ms delay, so a row's load is cancelled before it can
        // start. The whole fling takes far longer than the delay, so loads left running would
        // show.
        cards.timers->advance(16ms);
    }
    EXPECT_TRUE(cards.source.requests.empty());
    cards.timers->advance(100ms);
    ASSERT_FALSE(cards.source.requests.empty());
    EXPECT_EQ(int(cards.source.requests.size()), cards.pool->size());
    // With three columns, 12 items are the last four rows, which leaves room for rows that are
    // only partly visible.
    for (const auto& request : cards.source.requests)
        EXPECT_GE(cards.model.rowOf(QString::fromStdString(request.item.id.string())), 3000 - 12);
}

TEST(BrowserThumbnailCellPoolTest, AnUpdatedItemKeepsItsLoadUnlessItsKeyChanged) {
    Cards cards(images(3));
    cards.timers->advance(100ms);
    ASSERT_EQ(cards.source.requests.size(), 3u);
    std::vector<FileItem> items = images(3);
    // The file size is not part of the key, so this update must leave the running load alone.
    items[0].fileSize = 1234;          // same key
    items[1] = image(1, 1'700'000'600);  // a new modification date
    cards.model.apply(items);
    cards.paint();
    cards.timers->advance(100ms);
    EXPECT_EQ(cards.requestsFor(items[0]), 1);
    EXPECT_EQ(cards.requestsFor(items[1]), 2);
    // Request 1 is the old date's. The replacement was added behind the first three, at index 3.
    EXPECT_TRUE(cards.source.requests[1].stop.stop_requested());

    // Answered out of order on purpose: each answer must find its own row, and the old date's must
    // find none.
    cards.source.requests[0].completion(QImage(4, 4, QImage::Format_RGB32));
    cards.source.requests[2].completion(std::nullopt);
    cards.source.requests[1].completion(QImage(4, 4, QImage::Format_RGB32));  // the old date's, late
    EXPECT_EQ(cards.pool->pictureState(cards.model.index(0, 0)), "browser.thumbnail.ready");
    EXPECT_EQ(cards.pool->pictureState(cards.model.index(1, 0)), "browser.thumbnail.loading");
    EXPECT_EQ(cards.pool->pictureState(cards.model.index(2, 0)), "browser.thumbnail.placeholder");

    // Nothing to show: repaints leave it be; an update of the item tries again.
    cards.paint();
    cards.timers->advance(100ms);
    EXPECT_EQ(cards.requestsFor(items[2]), 1);
    // Again only the size changes. The key is the same, but the row has neither a picture nor a
    // load, so the update starts a second request.
    items[2].fileSize = 99;
    cards.model.apply(items);
    cards.paint();
    cards.timers->advance(100ms);
    EXPECT_EQ(cards.requestsFor(items[2]), 2);
}

// A view destroyed before its pool: the teardown's own events reach the
// pool's filter, and later answers, updates and window changes find no view.
TEST(BrowserThumbnailCellPoolTest, APoolOutlivingItsViewStopsWatchingIt) {
    // The parts are put together by hand because `Cards` owns its view, and here the view must go
    // before the pool.
    FakeSource fake;
    // The model's data function returns nothing: delegate and pool read the items through their
    // own row lookups.
    KeyedListModel<FileItem> model(test::BrowserCardList::idOf, [](const FileItem&, int, int) { return QVariant(); });
    model.apply(images(6));
    auto view = std::make_unique<QListView>();
    view->setModel(&model);
    view->setViewMode(QListView::IconMode);
    view->setUniformItemSizes(true);
    auto timers = std::make_shared<test::FakeDelayTimer>();
    BrowserThumbnailCellPool pool(view.get(), model, fake.source, ThumbnailSizeBucket::grid,
                                  [&](int row) { return &model.itemAt(row); }, timers);
    // The delegate belongs to the view and is deleted with it, so its pointer to the pool is never
    // used after the pool is gone.
    view->setItemDelegate(new BrowserGridItemView(&pool, [&](int row) { return &model.itemAt(row); }, view.get()));
    view->resize(700, 480);
    view->show();
    QCoreApplication::processEvents();
    // `repaint()` paints at once, so the controllers exist before the timer moves.
    view->viewport()->repaint();
    timers->advance(100ms);
    ASSERT_EQ(fake.source.requests.size(), 6u);
    ASSERT_EQ(pool.size(), 6);

    view.reset();
    // The controller lives on without a view, takes the answer and becomes ready with nothing to
    // repaint.
    fake.source.requests[0].completion(QImage(4, 4, QImage::Format_RGB32));
    EXPECT_EQ(pool.pictureState(model.index(0, 0)), "browser.thumbnail.ready");
    pool.releaseOutsideViewport();  // no view to measure against: kept
    EXPECT_EQ(pool.size(), 6);
    std::vector<FileItem> fewer = images(6);
    fewer.pop_back();
    // The pool still follows the model, so removing the last row releases the sixth controller and
    // stops its unanswered request.
    model.apply(fewer);
    EXPECT_EQ(pool.size(), 5);
    EXPECT_TRUE(fake.source.requests[5].stop.stop_requested());
    pool.releaseAll();
    EXPECT_EQ(pool.size(), 0);
}

// The card's colour where its selection look shows: on its edge (the
// border when there is one) and inside it, away from picture and labels.
struct SelectionPixels {
    QColor edge, inside;
};

// Calls the delegate directly, so the test alone decides the selected and active flags. The card
// is a folder, which loads no picture that could disturb the pixels.
SelectionPixels paintCard(const AppKitDesignSnapshot& snapshot, bool selected, bool active) {
    Cards cards({FileItem::placeholder("/cards/Trip", "Trip", true, MediaKind::folder, false, std::nullopt)});
    BrowserCardDelegate* cards_ = cards.cards;
    cards_->applyDesign(snapshot);
    QImage canvas(BrowserCardMetrics::grid().itemSize, QImage::Format_ARGB32);
    // White, so that the expected tints can be worked out by blending over white.
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    QStyleOptionViewItem option;
    option.rect = canvas.rect();
    option.state = QStyle::State_Enabled;
    if (active) option.state |= QStyle::State_Active;
    if (selected) option.state |= QStyle::State_Selected;
    option.widget = &cards.view;  // shown, so its activity counts
    option.palette = cards.view.palette();
    cards_->paint(&painter, option, cards.model.index(0, 0));
    // Painting must be finished before the image is read.
    painter.end();
    // At y = 74, x = 0 meets the border if there is one, and x = 7 lies past it but still inside
    // the tint.
    const int y = 14 + 60;  // beside the picture area
    return {canvas.pixelColor(0, y), canvas.pixelColor(7, y)};
}

// Blends each channel as base * (1 - alpha) + tint * alpha. A channel of 0 at alpha 0.22 over
// white gives 0.78, about 199 of 255.
QColor over(QColor tint, double alpha, QColor base = Qt::white) {
    return QColor::fromRgbF(float(base.redF() * (1 - alpha) + tint.redF() * alpha),
                            float(base.greenF() * (1 - alpha) + tint.greenF() * alpha),
                            float(base.blueF() * (1 - alpha) + tint.blueF() * alpha));
}

// Allows 3 steps of 255 per channel for rounding in the painter and in `over()`. Alpha is not
// compared.
bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
}

TEST(BrowserCardDelegateTest, SelectedCardsAreTintedBorderedOnlyWithoutColourAndUseTheInactiveColourOutOfFocus) {
    const AppKitDesignSnapshot plain = AppKitDesignSnapshot::capture(TovrinDesignContext{});
    // A copy with one flag changed, so any difference in the pictures comes from that flag.
    AppKitDesignSnapshot bordered = plain;
    bordered.differentiateWithoutColor = true;
    const QColor selection = plain.color(TovrinColorRole::selection);
    const QColor inactive = QApplication::palette().color(QPalette::Inactive, QPalette::Highlight);
    // If the two colours were equal, the inactive case would pass without proving anything.
    ASSERT_NE(selection.rgb(), inactive.rgb());

    struct Case {
        const char* name;
        const AppKitDesignSnapshot& snapshot;
        bool selected, active;
        QColor edge, inside;
    };
    // Edge and inside differ in one case only: with the flag set, the edge has the full selection
    // colour and the inside stays at 22 percent. The unselected card uses the same flag, to show
    // that the flag alone draws no border.
    const Case cases[] = {
        {"not selected", bordered, false, true, Qt::white, Qt::white},
        {"selected", plain, true, true, over(selection, 0.22), over(selection, 0.22)},
        {"selected, differentiate without colour", bordered, true, true, selection, over(selection, 0.22)},
        {"selected in an inactive window", plain, true, false, over(inactive, 0.22), over(inactive, 0.22)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SelectionPixels pixels = paintCard(c.snapshot, c.selected, c.active);
        EXPECT_TRUE(near(pixels.inside, c.inside)) << pixels.inside.name().toStdString() << " for "
                                                   << c.inside.name().toStdString();
        EXPECT_TRUE(near(pixels.edge, c.edge)) << pixels.edge.name().toStdString() << " for " << c.edge.name().toStdString();
    }
    EXPECT_EQ(BrowserCardDelegate::selectionHighlight(plain, QApplication::palette(), false), inactive);
    EXPECT_EQ(BrowserCardDelegate::selectionHighlight(plain, QApplication::palette(), true), selection);
}

TEST(BrowserCardDelegateTest, TitlesWrapToTwoLinesOnTheGridAndOneOnTheStripCutAtTheTail) {
    Cards cards(images(1));
    const QString longName = QStringLiteral("A very long recording of the harbour master talking about the tides.mov");
    // Splitting a title needs neither a pool nor a row lookup, so both are left empty.
    BrowserGridItemView grid(nullptr, {});
    BrowserGalleryStripItemView strip(nullptr, {});
    const QStringList gridLines = grid.titleLines(longName, 172);
    ASSERT_EQ(gridLines.size(), 2);
    EXPECT_TRUE(gridLines[1].endsWith(QChar(0x2026)));
    // The first line is an uncut start of the name; only the last line allowed ends in an
    // ellipsis.
    EXPECT_TRUE(longName.startsWith(gridLines[0]));
    const QStringList stripLines = strip.titleLines(longName, 116);
    ASSERT_EQ(stripLines.size(), 1);
    EXPECT_TRUE(stripLines[0].endsWith(QChar(0x2026)));
    EXPECT_EQ(grid.titleLines(QStringLiteral("Short.jpg"), 172), QStringList{QStringLiteral("Short.jpg")});
    EXPECT_EQ(grid.titleLines(longName, 172), gridLines);
    // Three calls on the grid but two different names, so the repeated one came from the cache.
    // The strip keeps its own labels and does not count here.
    EXPECT_EQ(grid.cachedLabelCount(), 2);
}

}  // namespace
}  // namespace tovrin
