// The card picture's load on a fake clock with a source that answers when
// the test says: folders, keys, the delay, stale answers and rough pictures
// after reuse or a changed file, one load per key, retries after nothing.
#include "Tovrin/browserhost/browser_thumbnail_cell.h"

#include "tests/support/fake_delay_timer.h"
#include "tests/support/recording_gallery_thumbnails.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tovrin {
namespace {

using namespace std::chrono_literals;

// Drives thumbnail cells by hand through one shared fake timer and one recording source. A load
// makes a key, looks it up in the source's cache and, unless a final picture is there, waits 100
// ms before a request appears in `source.requests`. The test then calls that request's `partial`
// or `completion` itself, in whatever order it wants to try. Time passes only through
// `timers->advance`, so an exact count of requests can be expected at each step.
QImage filled(Qt::GlobalColor color) {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Two calls with the same path give the same date, so a repeated load has the same key unless a
// test passes another date. Passing `std::nullopt` makes an undated item.
FileItem file(const char* path, std::optional<FileItem::Time> modified = FileItem::Time(std::chrono::seconds(1'700'000'000))) {
    FileItem item = FileItem::placeholder(path, std::filesystem::path(path).filename().string(), false, MediaKind::image,
                                          false, std::nullopt);
    item.modifiedDate = modified;
    return item;
}

// `timers` has to stand before `cell`, whose initializer reads it. Members go in reverse order, so
// the cell is destroyed while the source still exists.
struct BrowserThumbnailCellTest : ::testing::Test {
    std::shared_ptr<test::FakeDelayTimer> timers = std::make_shared<test::FakeDelayTimer>();
    test::RecordingGalleryThumbnails source;
    BrowserThumbnailCellView cell{timers};
    int changes = 0;

    // Only the fixture's own cell counts here; cells that a test builds for itself leave `changes`
    // alone.
    void SetUp() override { cell.setChanged([this] { ++changes; }); }
    const BrowserThumbnailCounters& counters() const { return *cell.counters(); }
};

TEST_F(BrowserThumbnailCellTest, AFolderShowsItsPlaceholderWithoutKeyTaskOrCall) {
    // The file goes first so that the folder finds a waiting task and a key to clear.
    cell.loadThumbnail(file("/m/a.jpg"), ThumbnailSizeBucket::grid, source);
    ASSERT_TRUE(cell.hasThumbnailTask());
    FileItem folder = FileItem::placeholder("/m/Trip", "Trip", true, MediaKind::folder, false, std::nullopt);
    cell.loadThumbnail(folder, ThumbnailSizeBucket::grid, source);
    // One second is ten times the delay, so a file load left uncancelled would have reached the
    // source by now.
    timers->advance(1s);

    EXPECT_FALSE(cell.thumbnailKey());
    EXPECT_FALSE(cell.hasThumbnailTask());
    EXPECT_FALSE(cell.image());
    EXPECT_FALSE(cell.isLoading());
    EXPECT_STREQ(cell.pictureIdentifier(), "browser.thumbnail.placeholder");
    EXPECT_TRUE(source.requests.empty());
    EXPECT_EQ(source.lookups.size(), 1u);  // the file's lookup only
}

TEST_F(BrowserThumbnailCellTest, KeysCarryTheBucketAndTheDateOrZero) {
    struct Case {
        const char* name;
        FileItem item;
        ThumbnailSizeBucket bucket;
        double modifiedTime;
    };
    // The key counts seconds from 2001, while the item is built from seconds since 1970:
    // 978,308,200 - 978,307,200 = 1000.
    const FileItem::Time date(std::chrono::seconds(978'307'200 + 1000));  // 1000 s after 2001-01-01
    const Case cases[] = {
        {"undated", file("/m/a.jpg", std::nullopt), ThumbnailSizeBucket::grid, 0},
        {"dated grid", file("/m/a.jpg", date), ThumbnailSizeBucket::grid, 1000},
        {"dated strip", file("/m/a.jpg", date), ThumbnailSizeBucket::galleryStrip, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new cell for each case, so no key or waiting load carries over from the case before.
        BrowserThumbnailCellView fresh(timers);
        fresh.loadThumbnail(c.item, c.bucket, source);
        ASSERT_TRUE(fresh.thumbnailKey());
        EXPECT_EQ(fresh.thumbnailKey()->modifiedTime, c.modifiedTime);
        EXPECT_EQ(fresh.thumbnailKey()->bucket, c.bucket);
        // The lookup must use the very key the cell keeps, or a cached picture would be missed.
        // The source collects lookups over all cases, hence `back()`.
        EXPECT_EQ(source.lookups.back(), *fresh.thumbnailKey());
    }
}

TEST_F(BrowserThumbnailCellTest, BestPictureAtOnceFinalCachedStartsNothingProvisionalLoadsOn) {
    const FileItem final = file("/m/final.jpg"), rough = file("/m/rough.jpg"), none = file("/m/none.jpg");
    // Cached pictures are filed under the key's cache name, so the bucket here must match the one
    // loaded below. The flag tells a final picture (true) from a provisional one (false).
    source.cached[ThumbnailRequestKey::forItem(final, ThumbnailSizeBucket::grid).cacheName()] = {filled(Qt::red), true};
    source.cached[ThumbnailRequestKey::forItem(rough, ThumbnailSizeBucket::grid).cacheName()] = {filled(Qt::blue), false};

    cell.loadThumbnail(final, ThumbnailSizeBucket::grid, source);
    EXPECT_FALSE(cell.hasThumbnailTask());
    EXPECT_FALSE(cell.isLoading());
    EXPECT_EQ(cell.image()->pixelColor(0, 0), QColor(Qt::red));
    EXPECT_STREQ(cell.pictureIdentifier(), "browser.thumbnail.ready");

    cell.loadThumbnail(rough, ThumbnailSizeBucket::grid, source);
    EXPECT_TRUE(cell.hasThumbnailTask());
    EXPECT_TRUE(cell.isLoading());
    EXPECT_EQ(cell.image()->pixelColor(0, 0), QColor(Qt::blue));
    // The identifier follows the load and not the picture: a rough picture is on show, yet the
    // cell still reports loading.
    EXPECT_STREQ(cell.pictureIdentifier(), "browser.thumbnail.loading");

    // This load replaces the rough one before any time has passed, so the blue picture goes and
    // the rough file's request is never sent.
    cell.loadThumbnail(none, ThumbnailSizeBucket::grid, source);
    EXPECT_FALSE(cell.image());
    EXPECT_TRUE(cell.isLoading());
    EXPECT_EQ(changes, 0);  // synchronous changes are the caller's to paint

    // All three loads began at 0 ms, so 99 ms is just short of the delay and the next millisecond
    // completes it.
    timers->advance(99ms);
    EXPECT_TRUE(source.requests.empty());
    timers->advance(1ms);
    ASSERT_EQ(source.requests.size(), 1u);
    EXPECT_EQ(source.requests[0].item.url, none.url);
    // A partial picture is shown at once but leaves the load open; only the completion ends it.
    source.requests[0].partial(filled(Qt::gray));
    EXPECT_TRUE(cell.isLoading());
    EXPECT_EQ(cell.image()->pixelColor(0, 0), QColor(Qt::gray));
    source.requests[0].completion(filled(Qt::green));
    EXPECT_FALSE(cell.isLoading());
    EXPECT_FALSE(cell.hasThumbnailTask());
    EXPECT_EQ(cell.image()->pixelColor(0, 0), QColor(Qt::green));
    // One change for the partial picture and one for the completion. Only the completion counts as
    // an applied answer.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(counters().answersApplied, 1);
}

// A reused cell never shows the old file's answer or rough picture, whether
// it was released during the delay or while the service worked.
TEST_F(BrowserThumbnailCellTest, ReleaseWhileSleepingOrRunningNeverShowsTheOldPicture) {
    // The first round releases the cell at 0 ms, with no request sent; the second at 100 ms, with
    // the request already out.
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "running" : "sleeping");
        // Both rounds share the source, so it is emptied to make `front()` the old file's request
        // in the running round.
        source.requests.clear();
        BrowserThumbnailCellView reused(timers);
        reused.loadThumbnail(file("/m/old.jpg"), ThumbnailSizeBucket::grid, source);
        if (running) timers->advance(100ms);
        EXPECT_EQ(reused.isAwaitingService(), running);
        reused.prepareForReuse();
        EXPECT_FALSE(reused.thumbnailKey());
        EXPECT_FALSE(reused.isLoading());
        reused.loadThumbnail(file("/m/new.jpg"), ThumbnailSizeBucket::grid, source);
        timers->advance(100ms);

        // Asleep, the old load was cancelled and only the new file asks. Running, the old request
        // is already recorded and the new one follows it.
        ASSERT_EQ(source.requests.size(), running ? 2u : 1u);
        const auto& old = source.requests.front();
        if (running) {
            // A stop request does not keep a service from answering, so the test answers anyway
            // and the cell has to refuse the picture itself.
            EXPECT_TRUE(old.stop.stop_requested());
            old.partial(filled(Qt::red));
            old.completion(filled(Qt::red));
            EXPECT_FALSE(reused.image());
            EXPECT_TRUE(reused.isLoading());
        }
        EXPECT_EQ(source.requests.back().item.url, std::filesystem::path("/m/new.jpg"));
    }
    EXPECT_EQ(counters().answersApplied, 0);
}

// Changing only the modification date is another picture: the running load
// for the old date is replaced, and its late answer is dropped.
TEST_F(BrowserThumbnailCellTest, AChangedModificationDateReloadsAndDropsTheLateOldAnswer) {
    // Path and bucket agree and the dates lie 60 seconds apart, so the modification time alone
    // tells the keys apart.
    FileItem before = file("/m/a.jpg", FileItem::Time(std::chrono::seconds(1'700'000'000)));
    FileItem after = file("/m/a.jpg", FileItem::Time(std::chrono::seconds(1'700'000'060)));
    BrowserThumbnailCellView changed(timers);
    changed.loadThumbnail(before, ThumbnailSizeBucket::grid, source);
    timers->advance(100ms);
    changed.loadThumbnail(after, ThumbnailSizeBucket::grid, source);
    timers->advance(100ms);
    ASSERT_EQ(source.requests.size(), 2u);
    EXPECT_EQ(changed.thumbnailKey()->modifiedTime, ThumbnailRequestKey::forItem(after, ThumbnailSizeBucket::grid).modifiedTime);

    source.requests[0].completion(filled(Qt::red));  // late, for the old date
    EXPECT_FALSE(changed.image());
    EXPECT_TRUE(changed.isLoading());
    source.requests[1].completion(filled(Qt::green));
    EXPECT_EQ(changed.image()->pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(changed.counters()->answersDroppedStale, 1);
    EXPECT_EQ(changed.counters()->answersApplied, 1);

    // With the new picture shown, the same key again loads nothing.
    changed.loadThumbnail(after, ThumbnailSizeBucket::grid, source);
    timers->advance(1s);
    EXPECT_EQ(source.requests.size(), 2u);
}

TEST_F(BrowserThumbnailCellTest, TwoConfigurationsWithOneKeyStartOneLoad) {
    const FileItem item = file("/m/a.jpg");
    // The three calls fall at 0, 50 and 100 ms: before the delay, inside it and with the request
    // out.
    cell.loadThumbnail(item, ThumbnailSizeBucket::grid, source);
    timers->advance(50ms);
    cell.loadThumbnail(item, ThumbnailSizeBucket::grid, source);  // during the delay
    timers->advance(50ms);
    cell.loadThumbnail(item, ThumbnailSizeBucket::grid, source);  // while the service works
    // The extra second would let a second delay run out and show up as another request.
    timers->advance(1s);
    EXPECT_EQ(source.requests.size(), 1u);
    EXPECT_EQ(counters().serviceCallsStarted, 1);
}

TEST_F(BrowserThumbnailCellTest, NothingFromTheServiceEndsWithThePlaceholderAndAnotherConfigurationRetries) {
    const FileItem item = file("/m/broken.jpg");
    cell.loadThumbnail(item, ThumbnailSizeBucket::grid, source);
    timers->advance(100ms);
    // The rough picture comes first so that the empty answer has something to take away.
    source.requests[0].partial(filled(Qt::gray));
    source.requests[0].completion(std::nullopt);
    EXPECT_FALSE(cell.image());
    EXPECT_FALSE(cell.isLoading());
    EXPECT_STREQ(cell.pictureIdentifier(), "browser.thumbnail.placeholder");
    // The key stays after an empty answer, but with neither a picture nor a running load it does
    // not hold back the next call.
    EXPECT_TRUE(cell.thumbnailKey());

    cell.loadThumbnail(item, ThumbnailSizeBucket::grid, source);
    EXPECT_TRUE(cell.isLoading());
    timers->advance(100ms);
    EXPECT_EQ(source.requests.size(), 2u);
}

TEST_F(BrowserThumbnailCellTest, AnswersAfterTheCellIsGoneAreDropped) {
    test::RecordingGalleryThumbnails::Request request;
    // The counters are held by shared pointer, so dropped answers can still be counted and read
    // once the cell is destroyed.
    std::shared_ptr<BrowserThumbnailCounters> shared;
    {
        BrowserThumbnailCellView gone(timers);
        gone.loadThumbnail(file("/m/a.jpg"), ThumbnailSizeBucket::grid, source);
        gone.loadThumbnail(file("/m/b.jpg"), ThumbnailSizeBucket::grid, source);
        shared = gone.counters();
        timers->advance(100ms);
        ASSERT_EQ(source.requests.size(), 1u);  // a's delay was cancelled
        // A copy keeps the callbacks and the stop token for use after the block ends.
        request = source.requests[0];
    }
    EXPECT_TRUE(request.stop.stop_requested());
    // Partial pictures and final answers have separate stale counts, so each of these two calls
    // adds one to its own.
    request.partial(filled(Qt::red));
    request.completion(filled(Qt::red));
    EXPECT_EQ(shared->answersDroppedStale, 1);
    EXPECT_EQ(shared->partialsDroppedStale, 1);
    EXPECT_EQ(timers->pending(), 0u);
}

}  // namespace
}  // namespace tovrin
