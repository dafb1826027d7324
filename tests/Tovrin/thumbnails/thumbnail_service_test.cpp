// The thumbnail service's bookkeeping over scripted streams and a fake
// clock: merged generations and their one interval, partials, dated callers
// joining undated generations, cancellation and the orphan grace, cloud
// slots, completion rules, the time limit, emptying, and the lookups.
#include "Tovrin/thumbnails/thumbnail_service.h"

#include "Tovrin/files/cloud_placeholder.h"
#include "tests/Tovrin/thumbnails/thumbnail_test_doubles.h"
#include "tests/support/qt_test_environment.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <thread>

TOVRIN_QT_TEST_ENVIRONMENT(QGuiApplication, "tovrin_thumbnail_service_tests");

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using test::runPosted;
using test::solidImage;

// Three distinct opaque colours let a single pixel tell which kind of image was delivered. Tests
// that need a second rough image use kRough + 1.
constexpr QRgb kRough = 0xff112233;
constexpr QRgb kFinal = 0xff445566;
constexpr QRgb kIcon = 0xff808080;

// Leaves the date empty when no time is given, which makes the item's key undated. Otherwise the
// time counts seconds from the same reference offset that the key subtracts, so 123.25 here comes
// back as 123.25 in the key.
FileItem item(const std::string& path, std::optional<double> modified = std::nullopt) {
    FileItem file = FileItem::placeholder(path, std::filesystem::path(path).filename().string(), false, MediaKind::image,
                                          false, std::nullopt);
    if (modified) {
        const auto reference = std::chrono::system_clock::time_point(std::chrono::seconds(978'307'200));
        // Fractional seconds do not convert implicitly to the clock's integer ticks, hence the
        // cast. It cuts off what is finer than a tick; the fractions used in these tests, .5 and
        // .25, survive it.
        file.modifiedDate = reference + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                            std::chrono::duration<double>(*modified));
    }
    return file;
}

// What one caller has received. The call count is kept apart from the image because a cancelled
// request completes with no image, and a completion that comes twice or not at all must also show
// up.
struct Outcome {
    int calls = 0;
    std::optional<QImage> image;
    std::vector<QRgb> partials;
    // Gives 0 for a missing or null image. The test colours are opaque and so never 0, which keeps
    // the two cases apart.
    QRgb color() const { return image && !image->isNull() ? image->pixel(0, 0) : 0; }
};

// Every service made in a test shares the fixture's streams, timers and trace, so their counts add
// up over several services. The tests steer the order of events by hand: posted work runs in
// runPosted, time moves in advance, and images arrive through yield and finish.
class ThumbnailServiceTest : public ::testing::Test {
protected:
    std::unique_ptr<ThumbnailService> makeService(ThumbnailService::Configuration configuration = {}) {
        // The icon drawer is given points and returns twice as many pixels in both directions,
        // matching the buckets' pixel sizes. It captures the fixture, so a service must not
        // outlive it; the tests hold theirs in local variables.
        return std::make_unique<ThumbnailService>(
            configuration, streams.factory(),
            [this](const std::filesystem::path&, QSize points) {
                ++iconsDrawn;
                return solidImage(points.width() * 2, points.height() * 2, kIcon);
            },
            timers, trace);
    }
    // Both callbacks keep a reference to the outcome, so it has to live as long as the request can
    // still report. The tests declare the outcome before the waiter, which means the waiter is
    // destroyed first. The returned waiter must be kept: letting it go gives up the request.
    static ThumbnailWaiter ask(ThumbnailService& service, const FileItem& file, Outcome& outcome,
                               ThumbnailSizeBucket bucket = ThumbnailSizeBucket::grid, std::stop_token stop = {}) {
        return service.thumbnail(
            file, bucket,
            [&outcome](std::optional<QImage> image) {
                ++outcome.calls;
                outcome.image = std::move(image);
            },
            [&outcome](const QImage& rough) { outcome.partials.push_back(rough.pixel(0, 0)); }, std::move(stop));
    }
    // Counts the service's own trace events of one phase, 'b' for a beginning and 'e' for an end.
    // Name and category must both match, so other events in the sink do not disturb the count.
    int intervals(char phase) const {
        int n = 0;
        for (const TraceEvent& event : trace->events())
            if (event.phase == phase && event.name == ThumbnailService::kIntervalName && event.category == "ThumbnailPerformance")
                ++n;
        return n;
    }

    test::ScriptedStreams streams;
    std::shared_ptr<test::FakeTimers> timers = std::make_shared<test::FakeTimers>();
    std::shared_ptr<MemoryTraceSink> trace = std::make_shared<MemoryTraceSink>();
    int iconsDrawn = 0;
};

TEST_F(ThumbnailServiceTest, ConcurrentCallersShareOneGenerationIntervalAndEveryLaterPartial) {
    auto service = makeService();
    const FileItem photo = item("/media/a.jpg", 700'000'000.5);
    Outcome first, second, late;
    ThumbnailWaiter a = ask(*service, photo, first);
    ThumbnailWaiter b = ask(*service, photo, second);
    // Asking only posts the work. Both callers have asked by the time it runs, and one stream
    // serves them.
    runPosted();
    ASSERT_EQ(streams.count(), 1u);
    EXPECT_EQ(intervals('b'), 1);
    // The generator is asked in points, 240 by 180, although the final image yielded below has 480
    // by 360 pixels.
    EXPECT_EQ(streams[0].pointSize, QSize(240, 180));
    streams[0].yield(solidImage(60, 45, kRough), false);
    ThumbnailWaiter c = ask(*service, photo, late);  // joins after the first rough image
    streams[0].yield(solidImage(60, 45, kRough + 1), false);
    EXPECT_EQ(first.partials, (std::vector<QRgb>{kRough, kRough + 1}));
    EXPECT_EQ(second.partials, (std::vector<QRgb>{kRough, kRough + 1}));
    // Earlier rough images are not replayed to a caller that joins later; it sees those that
    // arrive from then on.
    EXPECT_EQ(late.partials, (std::vector<QRgb>{kRough + 1}));
    // The rough image shows meanwhile, as provisional.
    const auto shown = service->cachedThumbnail(ThumbnailRequestKey::forItem(photo, ThumbnailSizeBucket::grid));
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->isFinal);

    streams[0].yield(solidImage(480, 360, kFinal), true);
    // The final image alone completes nobody. Completion waits for the stream to finish.
    EXPECT_EQ(first.calls, 0);
    streams[0].finish();
    for (const Outcome* outcome : {&first, &second, &late}) {
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_EQ(outcome->color(), kFinal);
        EXPECT_EQ(outcome->partials.size(), outcome == &late ? 1u : 2u);  // never the final one
    }
    EXPECT_EQ(streams.count(), 1u);
    EXPECT_EQ(intervals('b'), 1);
    EXPECT_EQ(intervals('e'), 1);
    EXPECT_EQ(service->inFlightCount(), 0u);
    const auto cached = service->cachedThumbnail(ThumbnailRequestKey::forItem(photo, ThumbnailSizeBucket::grid));
    ASSERT_TRUE(cached);
    EXPECT_TRUE(cached->isFinal);
    EXPECT_EQ(service->provisional().count(), 0u);  // the final image replaced the rough one
    EXPECT_EQ(service->statistics().generationsStarted, 1);
    EXPECT_EQ(service->statistics().generated, 1);

    // Cached now: the next caller is answered from the cache, from the event loop.
    Outcome again;
    ThumbnailWaiter d = ask(*service, photo, again);
    EXPECT_EQ(again.calls, 0);
    runPosted();
    EXPECT_EQ(again.calls, 1);
    EXPECT_EQ(again.color(), kFinal);
    EXPECT_EQ(streams.count(), 1u);
}

TEST_F(ThumbnailServiceTest, ADatedCallerJoinsTheUndatedGenerationAndAdoptsItsImage) {
    auto service = makeService();
    Outcome undated, dated;
    ThumbnailWaiter a = ask(*service, item("/media/b.jpg"), undated);
    // The dated request finds no generation under its own key but one running for the same path
    // and bucket without a date, and joins it, so one stream answers both.
    ThumbnailWaiter b = ask(*service, item("/media/b.jpg", 123.25), dated);
    runPosted();
    ASSERT_EQ(streams.count(), 1u);
    streams[0].yield(solidImage(8, 8, kFinal), true);
    streams[0].finish();
    EXPECT_EQ(undated.color(), kFinal);
    EXPECT_EQ(dated.color(), kFinal);
    // Stored under the key it was started for; the dated lookup takes it over.
    const ThumbnailRequestKey datedKey = ThumbnailRequestKey::forItem(item("/media/b.jpg", 123.25), ThumbnailSizeBucket::grid);
    EXPECT_TRUE(service->cache().contains(datedKey.undated().cacheName()));
    // This lookup changes the cache: it finds the image under the undated name and moves it to the
    // dated one. The undated entry is therefore checked before the call and found gone after it.
    ASSERT_TRUE(service->finalImage(datedKey));
    EXPECT_FALSE(service->cache().contains(datedKey.undated().cacheName()));
    EXPECT_TRUE(service->cache().contains(datedKey.cacheName()));

    // The other way round starts a generation of its own.
    Outcome first, second;
    // An undated caller does not join a dated generation. The two requests start one stream each,
    // which with the one above makes three.
    ThumbnailWaiter c = ask(*service, item("/media/c.jpg", 5), first);
    ThumbnailWaiter d = ask(*service, item("/media/c.jpg"), second);
    runPosted();
    EXPECT_EQ(streams.count(), 3u);
}

TEST_F(ThumbnailServiceTest, CancellingOneOfTwoWaitersLeavesTheGenerationRunning) {
    auto service = makeService();
    const FileItem photo = item("/media/a.jpg");
    Outcome kept, left;
    ThumbnailWaiter a = ask(*service, photo, kept);
    ThumbnailWaiter b = ask(*service, photo, left);
    runPosted();
    // Cancelling completes the request on the spot, inside the call, without an image. The other
    // waiter still holds the generation, so no grace period begins.
    b.cancel();
    EXPECT_EQ(left.calls, 1);  // at once, with nothing
    EXPECT_FALSE(left.image);
    EXPECT_FALSE(b.isWaiting());
    b.cancel();  // once only
    EXPECT_EQ(left.calls, 1);
    // Five seconds is far beyond the 500 ms grace period yet below the ten-second time limit, so a
    // cancelled stream here could only come from wrongly treating the generation as an orphan.
    timers->advance(5s);
    EXPECT_FALSE(streams[0].cancelled);
    streams[0].yield(solidImage(8, 8, kRough), false);
    streams[0].yield(solidImage(8, 8, kFinal), true);
    streams[0].finish();
    EXPECT_EQ(kept.color(), kFinal);
    EXPECT_TRUE(left.partials.empty());
    EXPECT_EQ(left.calls, 1);
}

TEST_F(ThumbnailServiceTest, TheSoleWaiterLeavingStartsTheGracePeriodThatANewCallerEnds) {
    auto service = makeService();
    const FileItem photo = item("/media/a.jpg");
    Outcome gone, back;
    {
        // The inner scope destroys the waiter. Unlike cancel, destruction does not call the
        // completion, yet it leaves the generation without a waiter all the same.
        ThumbnailWaiter a = ask(*service, photo, gone);
        runPosted();
    }  // the cell went away: its completion is dropped
    EXPECT_EQ(gone.calls, 0);
    // One millisecond short of the 500 ms grace period, the last moment at which the generation
    // must still be there to join.
    timers->advance(499ms);
    ThumbnailWaiter b = ask(*service, photo, back);  // scrolled back within the grace period
    // Would run out the grace period many times over had the new caller not ended it. The total of
    // 5,499 ms stays under the time limit, so that cannot end the stream either.
    timers->advance(5s);
    EXPECT_FALSE(streams[0].cancelled);
    ASSERT_EQ(streams.count(), 1u);
    streams[0].yield(solidImage(8, 8, kFinal), true);
    streams[0].finish();
    EXPECT_EQ(back.color(), kFinal);
    EXPECT_EQ(gone.calls, 0);
    // The returning caller joined the old generation, so no second interval was opened.
    EXPECT_EQ(intervals('b'), 1);
}

TEST_F(ThumbnailServiceTest, AnOrphanExpiresAfterTheGracePeriodAndTheNextRequestStartsAfresh) {
    auto service = makeService();
    const FileItem photo = item("/media/a.jpg");
    Outcome gone;
    ThumbnailWaiter a = ask(*service, photo, gone);
    runPosted();
    // An explicit cancel completes the caller once, but the stream runs on as an orphan until the
    // grace period is over.
    a.cancel();
    EXPECT_EQ(gone.calls, 1);
    timers->advance(499ms);
    EXPECT_FALSE(streams[0].cancelled);
    // Brings the wait to exactly 500 ms, at which the orphan expires: its stream is cancelled, it
    // leaves the in-flight count and its trace interval closes.
    timers->advance(1ms);
    EXPECT_TRUE(streams[0].cancelled);
    EXPECT_EQ(service->inFlightCount(), 0u);
    EXPECT_EQ(intervals('e'), 1);
    EXPECT_EQ(service->statistics().expired, 1);
    EXPECT_EQ(timers->pending(), 0u);  // the time limit went with it
    // Expiry stores nothing, not even a provisional icon, so the next request has to generate from
    // the beginning.
    EXPECT_FALSE(service->cachedThumbnail(ThumbnailRequestKey::forItem(photo, ThumbnailSizeBucket::grid)));

    Outcome next;
    ThumbnailWaiter b = ask(*service, photo, next);
    runPosted();
    ASSERT_EQ(streams.count(), 2u);
    streams[1].yield(solidImage(8, 8, kFinal), true);
    streams[1].finish();
    EXPECT_EQ(next.color(), kFinal);
    // The second interval belongs to the fresh generation; an expired one is not resumed.
    EXPECT_EQ(intervals('b'), 2);
}

TEST_F(ThumbnailServiceTest, AStopTokenCancelsFromAnotherThreadAndAStoppedCallerStartsNothing) {
    auto service = makeService();
    std::stop_source stop;
    Outcome outcome;
    ThumbnailWaiter a = ask(*service, item("/media/a.jpg"), outcome, ThumbnailSizeBucket::grid, stop.get_token());
    runPosted();
    // The join makes sure the stop request has been made before the checks. The completion still
    // has not run, because it belongs on the main thread and waits there for runPosted.
    std::thread([&stop] { stop.request_stop(); }).join();
    EXPECT_EQ(outcome.calls, 0);  // posted to the main thread
    runPosted();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.image);
    EXPECT_FALSE(a.isWaiting());

    // Stopped before asking: the cached final image if there is one, else nothing, and no generation.
    std::stop_source stopped;
    // The token is already stopped when it is passed in, so no later stop request will arrive to
    // complete these callers. The service has to answer them itself.
    stopped.request_stop();
    service->storeFinal(ThumbnailRequestKey::forItem(item("/media/cached.jpg"), ThumbnailSizeBucket::grid),
                        solidImage(4, 4, kFinal));
    Outcome cached, nothing;
    ThumbnailWaiter b = ask(*service, item("/media/cached.jpg"), cached, ThumbnailSizeBucket::grid, stopped.get_token());
    ThumbnailWaiter c = ask(*service, item("/media/new.jpg"), nothing, ThumbnailSizeBucket::grid, stopped.get_token());
    runPosted();
    // A stopped caller still receives a final image that is already held, since that costs no
    // generation.
    EXPECT_EQ(cached.color(), kFinal);
    EXPECT_EQ(nothing.calls, 1);
    EXPECT_FALSE(nothing.image);
    // The one stream is that of the first request; neither stopped caller added another.
    EXPECT_EQ(streams.count(), 1u);
}

TEST_F(ThumbnailServiceTest, CloudPlaceholdersGenerateFourAtATimeAndACancelledWaiterReturnsItsSlot) {
    // Decides by file name which files count as cloud placeholders, so the test needs no real
    // ones: cloud0.jpg to cloud5.jpg do, here.jpg does not.
    const CloudPlaceholder::ScopedOverride cloud([](const std::filesystem::path& path) {
        return path.filename().string().starts_with("cloud");
    });
    auto service = makeService();
    // Sized up front because the callbacks hold references to the elements. Growing the vector
    // later could move them and leave those references dangling.
    std::vector<Outcome> outcomes(6);
    std::vector<ThumbnailWaiter> waiters;
    for (int i = 0; i < 6; ++i)
        waiters.push_back(ask(*service, item("/media/cloud" + std::to_string(i) + ".jpg"), outcomes[std::size_t(i)]));
    Outcome local;
    ThumbnailWaiter other = ask(*service, item("/media/here.jpg"), local);  // not a placeholder: no slot needed
    runPosted();
    // Four of the six cloud files hold slots and the local file needs none, which makes five
    // streams and leaves two requests in line.
    ASSERT_EQ(streams.count(), 5u);
    EXPECT_EQ(service->activeCloudThumbnailCount(), 4);
    EXPECT_EQ(service->cloudSlotWaiterCount(), 2u);
    // The local file was asked for last but is the fifth stream, since the two waiting cloud files
    // have not started theirs.
    EXPECT_EQ(streams[4].file, "/media/here.jpg");

    // The fifth's caller goes away while it waits for a slot; it expires but stays in line.
    waiters[4].cancel();
    // The grace period passes for a request that has no stream yet. Expiring does not take it out
    // of the line, so the count stays at two and it must deal with its slot when its turn comes.
    timers->advance(500ms);
    EXPECT_EQ(service->cloudSlotWaiterCount(), 2u);

    // A slot comes free: the cancelled one takes it and gives it back, the sixth starts.
    streams[0].yield(solidImage(8, 8, kFinal), true);
    streams[0].finish();
    // Finishing returns the slot at once, taking four to three. Those in line proceed only when
    // the posted work runs.
    EXPECT_EQ(service->activeCloudThumbnailCount(), 3);
    runPosted();
    ASSERT_EQ(streams.count(), 6u);
    // The next stream belongs to cloud5: cloud4 passed its slot on without starting a stream. Had
    // it kept the slot, one of the four would be lost for good.
    EXPECT_EQ(streams[5].file, "/media/cloud5.jpg");
    EXPECT_EQ(service->activeCloudThumbnailCount(), 4);
    EXPECT_EQ(service->cloudSlotWaiterCount(), 0u);

    // These are the cloud streams still open; index 4 is the local file, which holds no slot. They
    // finish without yielding anything, so their callers get the icon.
    for (std::size_t i : {1u, 2u, 3u, 5u}) {
        streams[i].finish();
    }
    EXPECT_EQ(service->activeCloudThumbnailCount(), 0);
    EXPECT_EQ(outcomes[0].color(), kFinal);
    EXPECT_EQ(outcomes[5].color(), kIcon);
    // Having been completed by the cancel, the caller is not completed again when its turn in line
    // comes.
    EXPECT_EQ(outcomes[4].calls, 1);
    EXPECT_FALSE(outcomes[4].image);

    // A slot freed while nobody waits is never counted below zero.
    service->releaseCloudSlot();
    EXPECT_EQ(service->activeCloudThumbnailCount(), 0);
}

TEST_F(ThumbnailServiceTest, HowAGenerationEndsDecidesWhatIsStored) {
    // Each row scripts what the stream yields before it finishes, and gives the colour the caller
    // should get and whether that image is stored as final.
    struct Case {
        const char* name;
        bool rough;
        bool final;
        QRgb expected;
        bool storedFinal;
    } const cases[] = {
        {"rough then final", true, true, kFinal, true},
        {"rough only", true, false, kRough, true},  // the rough image is the best there is
        {"nothing", false, false, kIcon, false},    // the icon, provisional, tried again next time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto service = makeService();
        // The scripted streams are shared by the three services of this loop, so the count of new
        // ones is taken relative to this value.
        const std::size_t before = streams.count();
        const FileItem file = item("/media/file.bin");
        const ThumbnailRequestKey key = ThumbnailRequestKey::forItem(file, ThumbnailSizeBucket::galleryStrip);
        Outcome outcome;
        ThumbnailWaiter a = ask(*service, file, outcome, ThumbnailSizeBucket::galleryStrip);
        runPosted();
        if (c.rough) streams.last().yield(solidImage(8, 8, kRough), false);
        if (c.final) streams.last().yield(solidImage(8, 8, kFinal), true);
        streams.last().finish();
        EXPECT_EQ(outcome.color(), c.expected);
        const auto cached = service->cachedThumbnail(key);
        ASSERT_TRUE(cached);
        // A rough image becomes final here because the stream ended by itself. The same image
        // stays provisional when the time limit ends the generation.
        EXPECT_EQ(cached->isFinal, c.storedFinal);
        EXPECT_EQ(cached->image.pixel(0, 0), c.expected);
        if (!c.rough) {
            // The strip's 140 by 100 points, doubled to pixels.
            EXPECT_EQ(outcome.image->size(), QSize(280, 200));  // the icon at the bucket's size
        }

        Outcome next;
        ThumbnailWaiter b = ask(*service, file, next, ThumbnailSizeBucket::galleryStrip);
        runPosted();
        // A final image answers the second request from the cache, so there is one stream in all.
        // The icon is only provisional and lets a second generation start.
        EXPECT_EQ(streams.count() - before, c.storedFinal ? 1u : 2u);
    }
}

TEST_F(ThumbnailServiceTest, AGenerationThatNeverEndsGivesTheIconAtTheTimeLimit) {
    auto service = makeService({.generationTimeLimit = 10s});
    const FileItem huge = item("/media/huge.tiff");
    Outcome outcome;
    ThumbnailWaiter a = ask(*service, huge, outcome);
    runPosted();
    // One millisecond before the limit nothing may have been reported yet; the next millisecond
    // reaches ten seconds exactly.
    timers->advance(9'999ms);
    EXPECT_EQ(outcome.calls, 0);
    timers->advance(1ms);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.color(), kIcon);
    // The time limit also cancels the generator, closes the trace interval and removes the
    // generation from the in-flight count, besides completing the caller with the icon.
    EXPECT_TRUE(streams[0].cancelled);
    EXPECT_EQ(service->statistics().timedOut, 1);
    EXPECT_EQ(service->inFlightCount(), 0u);
    EXPECT_EQ(intervals('e'), 1);
    const auto cached = service->cachedThumbnail(ThumbnailRequestKey::forItem(huge, ThumbnailSizeBucket::grid));
    ASSERT_TRUE(cached);
    // Kept as provisional, the icon can be shown meanwhile without preventing a later request from
    // trying again.
    EXPECT_FALSE(cached->isFinal);
    // Whatever the cancelled generator still sends changes nothing.
    streams[0].yield(solidImage(8, 8, kFinal), true);
    streams[0].finish();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(service->cachedThumbnail(ThumbnailRequestKey::forItem(huge, ThumbnailSizeBucket::grid))->isFinal);

    // A rough picture that came in time is shown instead of the icon, still provisional.
    Outcome retry;
    ThumbnailWaiter b = ask(*service, huge, retry);
    runPosted();
    // The stored icon did not answer the request, so a new stream was started, with a time limit
    // that runs from its own start.
    ASSERT_EQ(streams.count(), 2u);
    streams[1].yield(solidImage(8, 8, kRough), false);
    timers->advance(10s);
    EXPECT_EQ(retry.color(), kRough);
    EXPECT_FALSE(service->cachedThumbnail(ThumbnailRequestKey::forItem(huge, ThumbnailSizeBucket::grid))->isFinal);
}

TEST_F(ThumbnailServiceTest, EmptyingTheCachesMidGenerationStillAnswersButStoresNothing) {
    auto service = makeService();
    service->storeFinal(ThumbnailRequestKey::forItem(item("/media/old.jpg"), ThumbnailSizeBucket::grid), solidImage(4, 4, kFinal));
    const FileItem photo = item("/media/a.jpg");
    Outcome outcome;
    ThumbnailWaiter a = ask(*service, photo, outcome);
    runPosted();
    // Empties the caches while the stream is still open and raises the cache generation to 1. The
    // running request began before that, so its images must not refill the caches.
    service->removeAllThumbnails();
    EXPECT_EQ(service->cacheGeneration(), 1);
    EXPECT_EQ(service->cache().count(), 0u);
    streams[0].yield(solidImage(8, 8, kRough), false);
    // The waiter is unaffected: rough images and the final one still reach it, and only storing is
    // suppressed.
    EXPECT_EQ(outcome.partials.size(), 1u);
    streams[0].yield(solidImage(8, 8, kFinal), true);
    streams[0].finish();
    EXPECT_EQ(outcome.color(), kFinal);
    EXPECT_EQ(service->cache().count(), 0u);
    // The rough image yielded after the emptying was not kept either, so both stores are empty at
    // the end.
    EXPECT_EQ(service->provisional().count(), 0u);
    EXPECT_FALSE(service->cachedThumbnail(ThumbnailRequestKey::forItem(photo, ThumbnailSizeBucket::grid)));
}

TEST_F(ThumbnailServiceTest, LookupsFollowTheFinalProvisionalAndPromotionRules) {
    const std::string path = "/media/p.jpg";
    // The dated key and its undated copy share path and bucket. Most rows differ in which of the
    // two an image is stored under and which one is asked for.
    const ThumbnailRequestKey dated{path, ThumbnailSizeBucket::grid, 42.5};
    const ThumbnailRequestKey undated = dated.undated();
    enum class Store { final, provisional };
    struct Entry {
        Store store;
        ThumbnailRequestKey key;
        QRgb color;
    };
    enum class Expect { none, final, provisional };
    // One lookup against a prepared store, with the final cache's names afterwards, because a
    // lookup may rename an entry. With only undated image 2 stored, the dated key gets 2 and just
    // the dated name remains. With undated 4 and dated 5, it gets 5 and both names stay, as
    // nothing had to be promoted.
    struct Case {
        const char* name;
        std::vector<Entry> stored;
        ThumbnailRequestKey asked;
        Expect expect;
        QRgb color;
        std::vector<std::string> finalNamesAfter;
    } const cases[] = {
        {"final under the key", {{Store::final, dated, 1}}, dated, Expect::final, 1, {dated.cacheName()}},
        {"undated final promoted to the dated name", {{Store::final, undated, 2}}, dated, Expect::final, 2, {dated.cacheName()}},
        {"dated final not given to the undated key", {{Store::final, dated, 3}}, undated, Expect::none, 0, {dated.cacheName()}},
        {"dated final wins over undated", {{Store::final, undated, 4}, {Store::final, dated, 5}}, dated, Expect::final, 5,
         {undated.cacheName(), dated.cacheName()}},
        {"provisional only", {{Store::provisional, dated, 6}}, dated, Expect::provisional, 6, {}},
        {"undated provisional for the dated key", {{Store::provisional, undated, 7}}, dated, Expect::provisional, 7, {}},
        {"dated provisional before undated", {{Store::provisional, undated, 8}, {Store::provisional, dated, 9}}, dated,
         Expect::provisional, 9, {}},
        {"undated final before dated provisional", {{Store::provisional, dated, 10}, {Store::final, undated, 11}}, dated,
         Expect::final, 11, {dated.cacheName()}},
        {"final replaces the provisional of its name", {{Store::provisional, dated, 12}, {Store::final, dated, 13}}, dated,
         Expect::final, 13, {dated.cacheName()}},
        {"another bucket shares nothing", {{Store::final, {path, ThumbnailSizeBucket::galleryStrip, 42.5}, 14}}, dated,
         Expect::none, 0, {ThumbnailRequestKey{path, ThumbnailSizeBucket::galleryStrip, 42.5}.cacheName()}},
        {"another form of the same path shares the name", {{Store::final, {"/media//p.jpg", ThumbnailSizeBucket::grid, 42.5}, 15}},
         dated, Expect::final, 15, {dated.cacheName()}},
        {"negative zero is undated", {{Store::final, {path, ThumbnailSizeBucket::grid, -0.0}, 16}}, undated, Expect::final, 16,
         {undated.cacheName()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto service = makeService();
        for (const Entry& entry : c.stored) {
            // The table's colours are small numbers without alpha. Adding the alpha bits makes
            // them opaque, so the pixel read back is the number in the row with those bits set.
            if (entry.store == Store::final)
                service->storeFinal(entry.key, solidImage(2, 2, 0xff000000 | entry.color));
            else
                service->storeProvisional(entry.key, solidImage(2, 2, 0xff000000 | entry.color));
        }
        // The order of search shows in the rows: the final image under the key, the undated final,
        // the provisional under the key, then the undated provisional. An undated key is never
        // given a dated image.
        const auto found = service->cachedThumbnail(c.asked);
        switch (c.expect) {
        case Expect::none: EXPECT_FALSE(found); break;
        case Expect::final:
        case Expect::provisional:
            ASSERT_TRUE(found);
            EXPECT_EQ(found->isFinal, c.expect == Expect::final);
            EXPECT_EQ(found->image.pixel(0, 0), 0xff000000 | c.color);
            break;
        }
        for (const std::string& name : c.finalNamesAfter) EXPECT_TRUE(service->cache().contains(name)) << name;
        // Together with the name checks above, the count makes the list complete: an undated entry
        // left behind by a promotion would be one too many.
        EXPECT_EQ(service->cache().count(), c.finalNamesAfter.size());
        EXPECT_EQ(streams.count(), 0u);  // lookups start nothing
    }
}

TEST_F(ThumbnailServiceTest, ACachedPreviewPrefersTheGalleryPreviewToTheGrid) {
    const FileItem photo = item("/media/p.jpg");
    // The item has no date, so all keys are undated and the rows differ in bucket and store alone.
    const auto key = [&](ThumbnailSizeBucket bucket) { return ThumbnailRequestKey::forItem(photo, bucket); };
    enum class Store { final, provisional };
    struct Entry {
        Store store;
        ThumbnailSizeBucket bucket;
        QRgb color;
    };
    struct Case {
        const char* name;
        std::vector<Entry> stored;
        // Zero can stand for no picture because the stored colours start at 1.
        QRgb color;  // 0: a null picture
    } const cases[] = {
        {"nothing held", {}, 0},
        {"the grid alone", {{Store::final, ThumbnailSizeBucket::grid, 1}}, 1},
        {"the gallery preview before the grid",
         {{Store::final, ThumbnailSizeBucket::grid, 2}, {Store::final, ThumbnailSizeBucket::galleryPreview, 3}}, 3},
        {"a provisional gallery preview still first",
         {{Store::final, ThumbnailSizeBucket::grid, 4}, {Store::provisional, ThumbnailSizeBucket::galleryPreview, 5}}, 5},
        {"the strip is no preview", {{Store::final, ThumbnailSizeBucket::galleryStrip, 6}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto service = makeService();
        for (const Entry& entry : c.stored) {
            if (entry.store == Store::final)
                service->storeFinal(key(entry.bucket), solidImage(2, 2, 0xff000000 | entry.color));
            else
                service->storeProvisional(key(entry.bucket), solidImage(2, 2, 0xff000000 | entry.color));
        }
        // The bucket is decided before finality: provisional gallery image 5 beats final grid
        // image 4. The strip is not consulted, and where neither bucket holds anything the result
        // is a null image, which callers have to check for.
        const QImage preview = service->cachedPreview(photo);
        if (c.color == 0)
            EXPECT_TRUE(preview.isNull());
        else
            EXPECT_EQ(preview.isNull() ? 0 : preview.pixel(0, 0), 0xff000000 | c.color);
        EXPECT_EQ(streams.count(), 0u) << "a look-up starts nothing";
    }
}

TEST_F(ThumbnailServiceTest, TheConfigurationKeepsAtLeastOneCloudSlot) {
    EXPECT_EQ(makeService()->orphanGracePeriod(), 500ms);
    EXPECT_EQ(makeService()->maxConcurrentCloudThumbnails(), 4);
    EXPECT_EQ(makeService()->configuration().generationTimeLimit, 10s);
    // Values below one are raised to one, so 0 and -3 both give 1, while 1 and 7 stay as given.
    // With no slots at all, a cloud request would wait in line forever.
    for (int given : {0, -3, 1, 7})
        EXPECT_EQ(makeService({.maxConcurrentCloudThumbnails = given})->maxConcurrentCloudThumbnails(), std::max(1, given));
    // Built without any arguments, to read the default limits. Both stores hold up to 600 images,
    // but the provisional one has a quarter of the final one's cost limit.
    const ThumbnailService defaults;
    EXPECT_EQ(defaults.cache().countLimit(), 600u);
    EXPECT_EQ(defaults.cache().costLimit(), 536'870'912);
    EXPECT_EQ(defaults.provisional().countLimit(), 600u);
    EXPECT_EQ(defaults.provisional().costLimit(), 134'217'728);
}

TEST_F(ThumbnailServiceTest, AServiceGoneBeforeItsPostedWorkRunsEndsQuietly) {
    auto service = makeService();
    Outcome outcome;
    ThumbnailWaiter a = ask(*service, item("/media/a.jpg"), outcome);
    // Destroys the service while the start of the generation is still posted. That work must
    // notice the service is gone when it runs, and open no stream.
    service.reset();
    runPosted();
    EXPECT_EQ(streams.count(), 0u);
    // The waiter outlives its service and can still be cancelled. Its caller then gets the one
    // completion it is owed, without an image.
    a.cancel();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.image);
}

}  // namespace
}  // namespace tovrin
