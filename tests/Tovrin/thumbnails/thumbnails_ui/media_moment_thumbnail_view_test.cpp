// The Moment tile on the offscreen platform, over a frame service whose
// generators the test scripts and a file thumbnail service whose streams it
// scripts (no icons, so a file without a thumbnail answers nothing): the
// fall back from frame to file thumbnail to symbol, what each kind shows,
// the size buckets and symbol sizes, and loads cut short by a new identity
// or by the tile going away.
#include "Tovrin/thumbnails/thumbnails_ui/media_moment_thumbnail_view.h"

#include "Tovrin/design/design.h"
#include "Tovrin/files/file_item.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include "tests/support/event_wait.h"
#include "tests/support/pending_events.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

namespace tovrin {
namespace {

using test::runEventsUntil;


// Frames by file name: "frame*.mov" a picture of its own colour, "slow*.mov"
// only once released (or nothing when stopped), anything else nothing.
class ScriptedFrames final : public MomentFrameGenerating {
public:
    // One gate serves the slow generators of a fixture, and open stays true once set, so a single
    // opening releases present and later ones. The mutex guards open; stops is atomic because the
    // tests poll it without the lock.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        std::atomic<int> stops{0};
    };
    ScriptedFrames(std::string name, Gate& gate) : m_name(std::move(name)), m_gate(gate) {}

    std::optional<MomentFrameImage> frame(double, QSizeF size, std::stop_token stop) override {
        if (m_name.starts_with("slow")) {
            // The callback is registered before the lock is taken because it runs inside this
            // constructor when stop was already requested, and it locks the same mutex. On the way
            // out the lock is released first for the same reason: destroying the callback waits
            // for one running on another thread.
            std::stop_callback wake(stop, [this] {
                // The stop flag is not guarded by this mutex. Taking it before the notify keeps a
                // stop from falling between the waiter's check and its sleep, where the wake-up
                // would be lost.
                std::lock_guard lock(m_gate.mutex);
                m_gate.changed.notify_all();
            });
            std::unique_lock lock(m_gate.mutex);
            m_gate.changed.wait(lock, [&] { return m_gate.open || stop.stop_requested(); });
            // A stop wins over an open gate, so a cancelled decode counts in stops and gives no
            // picture even when both happened.
            if (stop.stop_requested()) {
                ++m_gate.stops;
                return std::nullopt;
            }
        } else if (!m_name.starts_with("frame")) {
            return std::nullopt;
        }
        // Two pixels to a point: a tile of 120x90 gets an image of 240x180.
        QImage image(int(size.width() * 2), int(size.height() * 2), QImage::Format_RGB32);
        image.fill(m_name.starts_with("frame") ? qRgb(200, 30, 30) : qRgb(30, 30, 200));
        return MomentFrameImage::fromPixels(image);
    }

private:
    std::string m_name;
    Gate& m_gate;
};

// File thumbnails by file name: the names in available have a green one,
// made on the launcher; the others end with none. Records every generation.
class ScriptedFileThumbnails {
public:
    // The bucket is worked back from the requested point size and is empty when that size belongs
    // to none.
    struct Asked {
        std::string file;
        std::optional<ThumbnailSizeBucket> bucket;
    };

    std::vector<Asked> asked;
    std::set<std::string> available;

    ThumbnailService::Representations representations() {
        return [this](const std::filesystem::path& file, QSize pointSize) -> std::unique_ptr<ThumbnailRepresentationStream> {
            asked.push_back({file.filename().string(), bucketOf(pointSize)});
            // Looked up when the stream is made and copied into the task, so the launcher's work
            // does not touch the set while the test changes it.
            const bool has = available.count(file.filename().string()) != 0;
            return std::make_unique<LaunchedThumbnailStream>(
                m_launcher, "test.thumbnail", [has](const LaunchedThumbnailStream::Yield& yield, std::stop_token) {
                    if (!has) return;
                    QImage image(80, 60, QImage::Format_RGB32);
                    image.fill(qRgb(30, 160, 30));
                    yield({image, true});
                });
        };
    }

private:
    static std::optional<ThumbnailSizeBucket> bucketOf(QSize pointSize) {
        for (auto bucket : {ThumbnailSizeBucket::grid, ThumbnailSizeBucket::galleryStrip, ThumbnailSizeBucket::galleryPreview})
            if (thumbnailPointSize(bucket) == pointSize) return bucket;
        return std::nullopt;
    }

    TaskLauncher m_launcher{1};
};

// Member order matters here. The gate comes first and so is destroyed last, since generators made
// by the frame service keep a reference to it; files likewise outlives the thumbnail service that
// calls into it.
class MomentTileTest : public ::testing::Test {
protected:
    MomentTileTest()
        : frames([this](const std::filesystem::path& file) {
              return std::make_shared<ScriptedFrames>(file.filename().string(), gate);
          }),
          thumbnails({}, files.representations(), [](const std::filesystem::path&, QSize) { return QImage(); }) {}
    // Opens the gate before the members are destroyed, so a slow decode that a test left waiting
    // can return instead of blocking on a gate nobody will open.
    ~MomentTileTest() override {
        {
            std::lock_guard lock(gate.mutex);
            gate.open = true;
        }
        gate.changed.notify_all();
    }

    // The second is the same for each tile, so two tiles of one file and size ask for the same
    // frame. The identity defaults to the file name; pass another to get a tile that counts as new
    // over the same frame.
    std::unique_ptr<MediaMomentThumbnailView> tile(const std::string& file, MediaKind kind, QSizeF size = {120, 90},
                                                   std::string identity = {}) {
        MediaMomentThumbnailView::Content content;
        content.mediaURL = std::filesystem::path("/media") / file;
        content.mediaKind = kind;
        content.seconds = 12.5;
        content.displaySize = size;
        content.identity = identity.empty() ? file : identity;
        return std::make_unique<MediaMomentThumbnailView>(frames, &thumbnails, content);
    }
    // Alpha is opaque for these RGB32 images, so the result compares directly with qRgb().
    static QRgb middle(const QImage& image) { return image.pixel(image.width() / 2, image.height() / 2); }

    ScriptedFrames::Gate gate;
    MatchFrameThumbnailService frames;
    ScriptedFileThumbnails files;
    ThumbnailService thumbnails;
};

using Showing = MediaMomentThumbnailView::Showing;

TEST_F(MomentTileTest, AVideoFallsBackFromItsFrameToTheFileThumbnailToItsSymbol) {
    struct Case {
        const char* file;
        bool thumbnail;
        Showing shown;
        QRgb colour;  // of the picture, when one shows
        std::size_t fileRequests;
    };
    // The file name picks the path. "broken.mov" has neither the "frame" nor the "slow" prefix, so
    // its generator answers nothing, the file service is asked once and its green picture shows;
    // "nothing.mov" goes the same way but is not in available, which leaves the symbol.
    const Case cases[] = {
        {"frame.mov", false, Showing::image, qRgb(200, 30, 30), 0},
        {"broken.mov", true, Showing::image, qRgb(30, 160, 30), 1},
        {"nothing.mov", false, Showing::symbol, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        files.asked.clear();
        if (c.thumbnail) files.available.insert(c.file);
        auto view = tile(c.file, MediaKind::video);
        view->show();
        EXPECT_EQ(view->showing(), Showing::progress);  // nothing cached yet
        EXPECT_TRUE(view->isLoading());
        ASSERT_TRUE(runEventsUntil([&] { return !view->isLoading(); }));
        EXPECT_EQ(view->showing(), c.shown);
        EXPECT_EQ(files.asked.size(), c.fileRequests);
        if (c.shown == Showing::image) {
            EXPECT_EQ(middle(*view->image()), c.colour);
        } else {
            EXPECT_EQ(view->symbolName(), "play.rectangle");  // not a spinner for ever
        }
    }

    // A frame already cached shows on the first load, with no spinner at all.
    auto cached = tile("frame.mov", MediaKind::video, {120, 90}, "again");
    // Only the identity differs from the first row's tile. File, second and size are equal, so the
    // frame is found although the tile is new.
    cached->show();
    EXPECT_EQ(cached->showing(), Showing::image);
    EXPECT_FALSE(cached->isLoading());
}

TEST_F(MomentTileTest, EachKindShowsItsPictureOrItsSymbol) {
    files.available = {"photo.jpg", "paper.pdf"};
    struct Case {
        const char* file;
        MediaKind kind;
        Showing shown;
        std::string_view symbol;
        bool asksForThumbnail;
    };
    const Case cases[] = {
        {"photo.jpg", MediaKind::image, Showing::image, "photo", true},
        {"blank.jpg", MediaKind::image, Showing::symbol, "photo", true},
        {"paper.pdf", MediaKind::document, Showing::image, "doc", true},
        {"song.m4a", MediaKind::audio, Showing::symbol, "waveform", false},
        {"Folder", MediaKind::folder, Showing::symbol, "doc", false},
        {"data.bin", MediaKind::other, Showing::symbol, "doc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        files.asked.clear();
        auto view = tile(c.file, c.kind);
        view->show();
        ASSERT_TRUE(runEventsUntil([&] { return !view->isLoading(); }));
        EXPECT_EQ(view->showing(), c.shown);
        // The symbol's name follows the kind even while a picture shows, as for "photo.jpg".
        EXPECT_EQ(view->symbolName(), c.symbol);
        ASSERT_EQ(files.asked.size(), c.asksForThumbnail ? 1u : 0u);
        if (c.asksForThumbnail) {
            EXPECT_EQ(files.asked[0].file, c.file);
        }
    }
    // None of the rows is a video, so the frame service had nothing to decode.
    EXPECT_EQ(frames.pool().statistics().decodesStarted, 0);

    // The folder's symbol is drawn in the accent colour over its tinted tile.
    auto folder = tile("Folder", MediaKind::folder);
    folder->show();
    test::processPendingEvents();
    const QImage drawn = folder->grab().toImage();
    const QColor accent = appKitColor(TovrinColorRole::accent, tovrinDesign(folder.get()));
    int inked = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor p = drawn.pixelColor(x, y);
            // A pixel counts when each channel is within 24 of the accent, which lets in small
            // differences from smoothed edges. The bool adds 1 or 0.
            inked += std::abs(p.red() - accent.red()) < 24 && std::abs(p.green() - accent.green()) < 24 &&
                     std::abs(p.blue() - accent.blue()) < 24;
        }
    EXPECT_GT(inked, 20);
}

TEST(MomentTileLayout, BucketsAndSymbolSizesFollowTheTilesSize) {
    struct Case {
        QSizeF size;
        ThumbnailSizeBucket bucket;
    };
    // The pairs sit on both sides of the limits, which are inclusive: 140x100 is still a strip and
    // 141x100 is not, 240x180 is still a grid and 240x181 is not. Either side can push a tile up:
    // 120x150 is narrow enough for the strip but too tall.
    const Case cases[] = {
        {{120, 90}, ThumbnailSizeBucket::galleryStrip},    {{140, 100}, ThumbnailSizeBucket::galleryStrip},
        {{141, 100}, ThumbnailSizeBucket::grid},           {{200, 150}, ThumbnailSizeBucket::grid},
        {{120, 150}, ThumbnailSizeBucket::grid},           {{240, 180}, ThumbnailSizeBucket::grid},
        {{240, 181}, ThumbnailSizeBucket::galleryPreview}, {{300, 200}, ThumbnailSizeBucket::galleryPreview},
    };
    for (const Case& c : cases) EXPECT_EQ(momentTileThumbnailBucket(c.size), c.bucket) << c.size.width() << "x" << c.size.height();
    // The symbol takes 0.4 of the given length up to 30 points: 56 gives 22.4, 75 just reaches 30,
    // and 300 would give 120 but stays at 30.
    EXPECT_DOUBLE_EQ(momentTileSymbolPointSize(56), 22.4);
    EXPECT_DOUBLE_EQ(momentTileSymbolPointSize(75), 30);
    EXPECT_DOUBLE_EQ(momentTileSymbolPointSize(300), 30);
}

TEST_F(MomentTileTest, TheFileThumbnailIsAskedForAtTheTilesBucket) {
    auto view = tile("photo.jpg", MediaKind::image, {300, 200});
    view->show();
    ASSERT_TRUE(runEventsUntil([&] { return !view->isLoading(); }));
    ASSERT_EQ(files.asked.size(), 1u);
    EXPECT_EQ(files.asked[0].bucket, ThumbnailSizeBucket::galleryPreview);
}

TEST_F(MomentTileTest, ANewIdentityDiscardsTheLoadThatRan) {
    auto view = tile("slow.mov", MediaKind::video);
    view->show();
    // Waits until the decode is running. If the identity changed while the load was still queued,
    // the generator might not be entered and the stop counted below would not come.
    ASSERT_TRUE(runEventsUntil([&] { return frames.pool().statistics().activeDecodes == 1; }));
    auto next = view->content();
    next.mediaURL = "/media/frame2.mov";
    next.identity = "second";
    view->setContent(next);
    ASSERT_TRUE(runEventsUntil([&] { return !view->isLoading(); }));
    EXPECT_EQ(middle(*view->image()), qRgb(200, 30, 30));
    // The first load was cancelled with its tile's identity: its decode stopped.
    ASSERT_TRUE(runEventsUntil([&] { return gate.stops == 1; }));
    // Lets anything the stopped decode may have posted arrive, so that the next check would catch
    // a late result replacing the new picture.
    test::processPendingEvents();
    EXPECT_EQ(middle(*view->image()), qRgb(200, 30, 30));
    // A cancelled frame load must not be taken for a failed one, which would go on to ask for the
    // file thumbnail.
    EXPECT_TRUE(files.asked.empty());

    // The same identity with other details does not restart.
    next.seconds = 99;
    view->setContent(next);
    EXPECT_FALSE(view->isLoading());
}

TEST_F(MomentTileTest, ATileThatGoesAwayLeavesNoWaiterQueued) {
    std::vector<std::unique_ptr<MediaMomentThumbnailView>> busy;
    // Three slow decodes fill the pool, since the gate stays shut; the fourth tile's request
    // therefore has to queue.
    for (int i = 0; i < 3; ++i) {
        busy.push_back(tile("slow" + std::to_string(i) + ".mov", MediaKind::video));
        busy.back()->show();
    }
    auto queued = tile("slow-queued.mov", MediaKind::video);
    queued->show();
    ASSERT_TRUE(runEventsUntil([&] {
        const auto s = frames.pool().statistics();
        return s.activeDecodes == 3 && s.queuedTickets == 1;
    }));
    // Destroying the tile must withdraw its ticket while the three running decodes stay in flight.
    queued.reset();
    ASSERT_TRUE(runEventsUntil([&] {
        const auto s = frames.pool().statistics();
        return s.queuedTickets == 0 && s.inFlight == 3;
    }));
    // Hiding a tile ends its decode and frees its slot; shown again, it loads again.
    busy[0]->hide();
    // The stop count is 1 and not 2: the queued tile's generator was never entered, so only the
    // hidden tile's decode reached the gate.
    ASSERT_TRUE(runEventsUntil([&] { return gate.stops == 1 && frames.pool().statistics().activeDecodes == 2; }));
    busy[0]->show();
    EXPECT_TRUE(busy[0]->isLoading());
    {
        // Set under the mutex so that a decode between its check and its wait cannot miss the
        // change.
        std::lock_guard lock(gate.mutex);
        gate.open = true;
    }
    gate.changed.notify_all();
    for (auto& view : busy) ASSERT_TRUE(runEventsUntil([&] { return !view->isLoading(); }));
    EXPECT_EQ(busy[0]->showing(), Showing::image);
    // Three first decodes and the reload of the tile that was hidden make four; the withdrawn
    // ticket started none.
    EXPECT_EQ(frames.pool().statistics().decodesStarted, 4);
}

}  // namespace
}  // namespace tovrin
