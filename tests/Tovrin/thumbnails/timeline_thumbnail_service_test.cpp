// The timeline service over a fake engine: the nearest-frame answer, the
// device events, the engine told once per change, late frames dropped.
#include "Tovrin/thumbnails/timeline_thumbnail_service.h"

#include "tests/support/event_wait.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovrin {
namespace {

// Stands in for the engine by writing each call down as text, so that tests can compare whole
// sequences in order. Thumbnail requests are not answered at once but parked with their callbacks
// until a test calls deliver(), which lets a test change the service's state while a frame is
// still on its way.
class FakeEngine final : public TimelineThumbnailEngining {
public:
    void prepare(std::filesystem::path url, double duration, double width) override {
        calls.push_back("prepare " + url.filename().string() + " " + std::to_string(int(duration)) + " " +
                        std::to_string(int(width)));
    }
    void setWarmingAllowed(bool allowed) override { calls.push_back(allowed ? "allow" : "forbid"); }
    void pauseForMemoryPressure() override { calls.push_back("pause"); }
    void thumbnail(TimelineThumbnailRequest request, Answer answer) override {
        calls.push_back("thumbnail " + std::to_string(request.bucketIndex));
        pending.push_back({std::move(request), std::move(answer)});
    }
    void closeSession() override { calls.push_back("close"); }
    void clearDiskCache() override { calls.push_back("clear"); }

    int count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }
    // Answers the oldest request with a frame whose width tells its bucket.
    void deliver(const std::string& key = {}) {
        // The request must be there: pending may not be empty here. It is taken off the list
        // before its callback runs, so a callback that asks for another frame finds the list in
        // order.
        auto [request, answer] = std::move(pending.front());
        pending.erase(pending.begin());
        // Bucket 3 gives a frame 103 wide, which is how the tests tell which bucket an image came
        // from. Without an explicit key it is "key3", whatever the file.
        QImage frame(100 + int(request.bucketIndex), 50, QImage::Format_RGB888);
        frame.fill(Qt::red);
        answer(TimelineThumbnailDelivery{frame, request.bucketIndex,
                                         key.empty() ? "key" + std::to_string(request.bucketIndex) : key,
                                         TimelineThumbnailDelivery::Source::decoded});
    }

    std::vector<std::string> calls;
    std::vector<std::pair<TimelineThumbnailRequest, Answer>> pending;
};

class TimelineServiceTest : public ::testing::Test {
protected:
    // The bucket count is worked out from the width, so the pointer time stays on the grid for
    // other widths too: 200 gives 25 buckets.
    TimelineThumbnailRequest at(std::int64_t bucket, std::filesystem::path file = "/m/a.mov", double width = 192) {
        const std::int64_t n = bucketCount(60, width);
        return TimelineThumbnailRequest(std::move(file), 60, width, bucketTime(bucket, n, 60));
    }
    // The exact frame, delivered by the fake and brought to the main thread.
    std::optional<QImage> fetch(const TimelineThumbnailRequest& r) {
        bool done = false;
        std::optional<QImage> result;
        service.thumbnail(r, [&](std::optional<QImage> image) {
            done = true;
            result = std::move(image);
        });
        // The fake answers its oldest request, so no earlier one may be pending when fetch() is
        // used. The result arrives through the event loop, which is why the wait below has to run
        // it.
        engine->deliver();
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, test::eventWaitMs()));
        return result;
    }

    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    DeviceThermalCondition thermal = DeviceThermalCondition::nominal;
    // Has to stay below engine and thermal: members are initialised in the order they are
    // declared, and the service's constructor already uses both.
    TimelineThumbnailService service{engine, [this] { return thermal; }};
};

TEST_F(TimelineServiceTest, CachedImageAnswersTheExactElseTheNearestBucketOfTheSameTimeline) {
    EXPECT_FALSE(service.cachedImage(at(3)));
    ASSERT_TRUE(fetch(at(3)));
    ASSERT_TRUE(fetch(at(9)));
    const auto exact = service.cachedImage(at(3));
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->width(), 103);
    EXPECT_EQ(exact->devicePixelRatio(), 2);  // shown at half its pixels
    // Bucket 5 is 2 away from bucket 3 and 4 away from bucket 9, so the frame of 3 is shown. For
    // bucket 7 the distances are 4 and 2, and 9 wins.
    EXPECT_EQ(service.cachedImage(at(5))->width(), 103);
    EXPECT_EQ(service.cachedImage(at(7))->width(), 109);
    EXPECT_FALSE(service.cachedImage(at(5, "/m/a.mov", 200)));  // 25 buckets: another timeline
    EXPECT_FALSE(service.cachedImage(at(5, "/m/other.mov")));
}

TEST_F(TimelineServiceTest, MemoryPressureOfAnyLevelEmptiesBothCachesAndPausesTheEngine) {
    ASSERT_TRUE(fetch(at(3)));
    // Even the level called normal empties the caches and pauses the engine. The handler does not
    // look for a worse level first.
    service.handleEnvironmentEvent(DeviceEnvironmentEvent::memoryPressure(DeviceMemoryPressure::normal));
    EXPECT_EQ(service.currentFrameCount(), 0u);
    EXPECT_EQ(service.memoryCacheCount(), 0u);
    EXPECT_EQ(engine->count("pause"), 1);
    EXPECT_FALSE(service.cachedImage(at(3)));
    service.handleEnvironmentEvent(DeviceEnvironmentEvent::didWake());
    EXPECT_EQ(engine->calls.back(), "pause");  // other events change nothing
}

TEST_F(TimelineServiceTest, ThermalChangesAndPlaybackDecideTheWarmingPermission) {
    // Constructing the service already sends the engine a permission, as the second service below
    // shows, so the list is emptied first.
    engine->calls.clear();
    thermal = DeviceThermalCondition::serious;
    service.handleEnvironmentEvent(DeviceEnvironmentEvent::thermalStateChanged());
    thermal = DeviceThermalCondition::fair;
    service.handleEnvironmentEvent(DeviceEnvironmentEvent::thermalStateChanged());
    service.setPlaybackActive(true);
    service.setPlaybackActive(true);  // unchanged: nothing
    thermal = DeviceThermalCondition::nominal;
    // Playback still forbids warming although the device has cooled down. A thermal event sends
    // the permission again even when it has not changed, hence the second "forbid" at the end.
    service.handleEnvironmentEvent(DeviceEnvironmentEvent::thermalStateChanged());
    EXPECT_EQ(engine->calls, (std::vector<std::string>{"forbid", "allow", "forbid", "forbid"}));
    // A service built on a hot device forbids warming at once, without waiting for a first event.
    TimelineThumbnailService hot(engine, [] { return DeviceThermalCondition::critical; });
    EXPECT_EQ(engine->calls.back(), "forbid");
}

TEST_F(TimelineServiceTest, UpdatesTellTheEngineOncePerChange) {
    engine->calls.clear();
    service.update(std::filesystem::path("/m/a.mov"), false, 60, 192);
    EXPECT_EQ(engine->calls, (std::vector<std::string>{"allow", "prepare a.mov 60 192"}));
    ASSERT_TRUE(fetch(at(3)));
    // A new duration is passed on to the engine, but the frame fetched for the same file stays.
    service.update(std::filesystem::path("/m/a.mov"), false, 61, 192);  // same file: frames kept
    EXPECT_EQ(service.currentFrameCount(), 1u);
    EXPECT_EQ(engine->calls.back(), "prepare a.mov 61 192");
    engine->calls.clear();
    service.update(std::filesystem::path("/m/a.mov"), false, 0, 192);  // like no file
    service.update(std::nullopt, false, 0, 0);
    // Two updates lead to one pair of calls: a duration of 0 already closed the session, so the
    // update without a file finds nothing left to change.
    EXPECT_EQ(engine->calls, (std::vector<std::string>{"allow", "close"}));
    EXPECT_EQ(service.currentFrameCount(), 0u);
    EXPECT_FALSE(service.currentURL());
}

TEST_F(TimelineServiceTest, AFrameForAFileNoLongerShownIsDroppedAndFramesAreReusedByKey) {
    bool done = false;
    std::optional<QImage> late;
    service.thumbnail(at(3), [&](std::optional<QImage> image) {
        done = true;
        late = std::move(image);
    });
    // The request for a.mov is still parked in the fake when the shown file changes.
    service.update(std::filesystem::path("/m/other.mov"), false, 60, 192);
    engine->deliver();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, test::eventWaitMs()));
    // The caller is still answered, but with nothing, and the frame does not enter the memory
    // cache either.
    EXPECT_FALSE(late);
    EXPECT_EQ(service.memoryCacheCount(), 0u);

    // The memory cache outlives the file: coming back reuses the image of the key.
    const auto first = fetch(at(4, "/m/other.mov"));
    service.update(std::filesystem::path("/m/a.mov"), false, 60, 192);
    service.update(std::filesystem::path("/m/other.mov"), false, 60, 192);
    // The frames of the current file were dropped by the change, so the next fetch cannot be
    // answered from them.
    EXPECT_EQ(service.currentFrameCount(), 0u);
    const auto again = fetch(at(4, "/m/other.mov"));
    ASSERT_TRUE(first && again);
    // The fake builds a new QImage for each delivery, which would have a cache key of its own.
    // Equal keys mean the service handed out the image it already had under "key4".
    EXPECT_EQ(first->cacheKey(), again->cacheKey());
    service.clearCaches();
    EXPECT_EQ(service.memoryCacheCount(), 0u);
    EXPECT_EQ(engine->calls.back(), "clear");
    // Clearing the caches does not close the timeline: the file stays current.
    EXPECT_TRUE(service.currentURL());
}

TEST_F(TimelineServiceTest, UnservableRequestsAnswerNothingWithoutTheEngine) {
    engine->calls.clear();
    bool done = false;
    // A duration of 0 gives no buckets, so there is nothing to ask the engine for. The callback
    // still has to run, or a caller waiting for it would hang.
    service.thumbnail(TimelineThumbnailRequest("/m/a.mov", 0, 192, 3), [&](std::optional<QImage> image) {
        done = true;
        EXPECT_FALSE(image);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, test::eventWaitMs()));
    EXPECT_TRUE(engine->calls.empty());
}

}  // namespace
}  // namespace tovrin
