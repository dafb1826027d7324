// The timeline engine over scripted decoders and a fake clock, with a real
// disk cache in a temporary caches folder.
#include "Tovrin/thumbnails/timeline_thumbnail_disk_cache.h"
#include "Tovrin/thumbnails/timeline_thumbnail_engine.h"
#include "tests/Tovrin/thumbnails/timeline_test_doubles.h"
#include "tests/support/fake_delay_timer.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <vector>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using Delivery = std::optional<TimelineThumbnailDelivery>;

// Runs the thumbnail engine against scripted decoders, so a test decides when a decode ends and
// how far time moves. A test asks for hover frames or prepares a timeline, calls drain() so the
// engine's queued work settles, then inspects the decoders made, answers them and drains again.
// The steps must keep that order: a count read before the drain may miss a decoder not yet made.
// The engine, the decoders, the clock and the caches folder meet in the options that makeEngine()
// fills in.
class TimelineEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        media = folder.path() / "clip.mov";
        std::ofstream(media) << "not decoded: the decoders are scripted";
    }

    // The engine gets a callback that captures this fixture and appends to reports. The tests hold
    // the engine in a local variable, so it is destroyed before the fixture members it uses.
    std::unique_ptr<TimelineThumbnailEngine> makeEngine(bool withDisk = true) {
        TimelineThumbnailEngine::Options options;
        options.cachesFolder = folder.path() / "caches";
        options.disableDiskCache = !withDisk;
        options.makeDecoder = decoders.factory();
        options.clock = clock;
        options.warmingEnded = [this](const TimelineThumbnailEngine::WarmingReport& r) { reports.push_back(r); };
        return std::make_unique<TimelineThumbnailEngine>(std::move(options));
    }

    // The pointer time lies exactly on a grid point, so the request maps back to the bucket asked
    // for: bucket 12 is 60 * 12 / 23 = 31.304 s, which rounds to index 12. The 24 is the bucket
    // count of a 192 wide track and must change together with that width.
    TimelineThumbnailRequest at(std::int64_t bucket) const {
        return TimelineThumbnailRequest(media, 60, 192, bucketTime(bucket, 24, 60));
    }

    // Asks and collects the answer.
    std::shared_ptr<std::vector<Delivery>> ask(TimelineThumbnailEngine& engine, const TimelineThumbnailRequest& r,
                                               std::shared_ptr<std::vector<Delivery>> into = nullptr) {
        // Passing the vector of an earlier call gathers several answers in one place. The callback
        // shares ownership of it, so an answer that comes late still has somewhere to go.
        if (!into) into = std::make_shared<std::vector<Delivery>>();
        engine.thumbnail(r, [into](Delivery d) { into->push_back(std::move(d)); });
        return into;
    }

    test::TempFolder folder;
    std::filesystem::path media;
    test::ScriptedDecoders decoders;
    std::shared_ptr<test::FakeDelayTimer> clock = std::make_shared<test::FakeDelayTimer>();
    std::vector<TimelineThumbnailEngine::WarmingReport> reports;  // on the executor, read after drains
};

TEST_F(TimelineEngineTest, HoversShareOneDecodeAndDiskHitsSkipTheGate) {
    auto engine = makeEngine();
    // With warming off, the decoders counted below come from hovers alone.
    engine->setWarmingAllowed(false);
    auto answers = ask(*engine, at(12));
    ask(*engine, at(12), answers);
    engine->drain();
    // Two hovers on the same bucket before the first decode has ended lead to one decoder, and its
    // single answer serves both callbacks.
    ASSERT_EQ(decoders.count(), 1u);
    EXPECT_EQ(decoders.last()->times, std::vector<double>{bucketTime(12, 24, 60)});
    decoders.last()->answer();
    engine->drain();
    ASSERT_EQ(answers->size(), 2u);
    ASSERT_TRUE(answers->at(0) && answers->at(1));
    EXPECT_EQ(answers->at(0)->cacheKey, answers->at(1)->cacheKey);
    EXPECT_EQ(answers->at(0)->source, TimelineThumbnailDelivery::Source::decoded);
    EXPECT_EQ(answers->at(0)->bucketIndex, 12);

    // Held in the gate by nobody: a disk hit needs no decode.
    auto again = ask(*engine, at(12));
    engine->drain();
    EXPECT_EQ(decoders.count(), 1u);
    ASSERT_EQ(again->size(), 1u);
    ASSERT_TRUE(again->front());
    EXPECT_EQ(again->front()->source, TimelineThumbnailDelivery::Source::disk);
    EXPECT_EQ(again->front()->image.width(), 320);
}

TEST_F(TimelineEngineTest, AHoverCancelsTheChunkAndWarmingRestartsSkippingStoredBuckets) {
    auto engine = makeEngine();
    // Warming is permitted from the start: no setWarmingAllowed(true) is needed before prepare()
    // leads to a first chunk.
    engine->prepare(media, 60, 192);
    engine->drain();
    ASSERT_EQ(decoders.count(), 1u);
    EXPECT_EQ(decoders.at(0)->times.size(), 4u);  // buckets 0, 23, 11, 17 in time order
    decoders.at(0)->answer();
    engine->drain();
    ASSERT_EQ(decoders.count(), 2u);  // the second chunk: 5, 14, 20, 8
    auto hover = ask(*engine, at(12));
    engine->drain();
    // The stop is only a request. The gate stays with the chunk until its decoder answers, which
    // is why no third decoder exists yet.
    EXPECT_TRUE(decoders.at(1)->stop.stop_requested());
    EXPECT_EQ(decoders.count(), 2u);  // the hover waits for the chunk's end
    decoders.at(1)->answer();
    engine->drain();
    ASSERT_EQ(decoders.count(), 3u);
    EXPECT_EQ(decoders.at(2)->times, std::vector<double>{bucketTime(12, 24, 60)});
    decoders.at(2)->answer();
    engine->drain();
    ASSERT_EQ(hover->size(), 1u);
    EXPECT_TRUE(hover->front());
    // A fresh run: the first chunk is on disk, the second (dropped when
    // cancelled) is decoded again, and 12 is skipped in the third.
    ASSERT_EQ(decoders.count(), 4u);
    // Times inside a chunk are sorted, although the warming order lists these buckets as 5, 14,
    // 20, 8.
    EXPECT_EQ(decoders.at(3)->times, (std::vector<double>{bucketTime(5, 24, 60), bucketTime(8, 24, 60),
                                                         bucketTime(14, 24, 60), bucketTime(20, 24, 60)}));
    decoders.at(3)->answer();
    engine->drain();
    ASSERT_EQ(decoders.count(), 5u);
    // The third chunk covers 2, 12, 15 and 18. Bucket 12 was stored by the hover, and its place is
    // not filled from the next chunk, so three times remain.
    EXPECT_EQ(decoders.at(4)->times, (std::vector<double>{bucketTime(2, 24, 60), bucketTime(15, 24, 60),
                                                         bucketTime(18, 24, 60)}));
    while (decoders.answerAll() > 0) engine->drain();
    const auto st = engine->statistics();
    // The 24 include 0, 23, 11 and 17 from the first run and 12 from the hover, which the second
    // run did not decode again.
    EXPECT_EQ(st.completedBucketCount, 24);
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(reports.back().completed);
    // Completed: neither prepare nor a permission starts anything new.
    const std::size_t decodes = decoders.count();
    // A change of 5 ms leaves the finished session as it is, while 60.02 below counts as another
    // timeline.
    engine->prepare(media, 60.005, 192);
    engine->setWarmingAllowed(true);
    engine->drain();
    EXPECT_EQ(decoders.count(), decodes);
    engine->prepare(media, 60.02, 192);  // retimed: warming starts again (other keys)
    engine->drain();
    EXPECT_EQ(decoders.count(), decodes + 1);
}

TEST_F(TimelineEngineTest, PressureEventsMoveTheResume) {
    auto engine = makeEngine();
    engine->prepare(media, 60, 192);
    engine->drain();
    ASSERT_EQ(decoders.count(), 1u);
    engine->pauseForMemoryPressure();
    engine->drain();
    EXPECT_TRUE(decoders.at(0)->stop.stop_requested());
    // The cancelled chunk ends here and gives the gate back, so from now on only the pause keeps
    // warming from starting.
    decoders.at(0)->answer();
    engine->drain();
    EXPECT_EQ(decoders.count(), 1u);
    clock->advance(6s);
    engine->pauseForMemoryPressure();
    engine->drain();
    // A pause counted from the first event would be over by now. Since it is still on, the second
    // event must have moved the resume.
    clock->advance(6s);  // 12 s after the first event, 6 s after the second
    engine->drain();
    EXPECT_EQ(decoders.count(), 1u);
    EXPECT_TRUE(engine->statistics().pressureBlocked);
    // Hovers are not held back by the pause.
    auto hover = ask(*engine, at(3));
    engine->drain();
    ASSERT_EQ(decoders.count(), 2u);
    decoders.at(1)->answer();
    engine->drain();
    // The end of the hover's decode does not let warming slip in during the pause.
    EXPECT_EQ(decoders.count(), 2u);
    // This makes 10 s after the second event, and the third decoder is warming starting again.
    clock->advance(4s);
    engine->drain();
    EXPECT_FALSE(engine->statistics().pressureBlocked);
    EXPECT_EQ(decoders.count(), 3u);
}

TEST_F(TimelineEngineTest, WarmingForbiddenStillServesAndStoresHovers) {
    auto engine = makeEngine();
    engine->setWarmingAllowed(false);
    engine->prepare(media, 60, 192);
    auto hover = ask(*engine, at(7));
    engine->drain();
    ASSERT_EQ(decoders.count(), 1u);
    decoders.at(0)->answer();
    engine->drain();
    ASSERT_TRUE(hover->front());
    // A second cache object over the engine's folder looks the key up, so the check rests on what
    // is on disk and not on the engine's own word.
    const TimelineThumbnailDiskCache disk(engine->statistics().cacheDirectory);
    EXPECT_TRUE(disk.contains(hover->front()->cacheKey));
    EXPECT_EQ(decoders.count(), 1u);
    EXPECT_FALSE(engine->statistics().warming);
}

TEST_F(TimelineEngineTest, WithoutAFolderHoversDecodeEveryTimeAndWarmingRunsOnce) {
    auto engine = makeEngine(false);
    EXPECT_FALSE(engine->statistics().cacheDirectory);
    engine->setWarmingAllowed(false);
    for (int i = 0; i < 2; ++i) {
        auto hover = ask(*engine, at(4));
        engine->drain();
        // Without a disk cache nothing is kept between the rounds, so the same bucket needs a new
        // decoder in the second one.
        decoders.last()->answer();
        engine->drain();
        ASSERT_TRUE(hover->front());
    }
    EXPECT_EQ(decoders.count(), 2u);
    // Nobody called prepare(). The hovers alone told the engine which timeline to warm once it is
    // permitted.
    engine->setWarmingAllowed(true);
    engine->drain();
    std::size_t times = 0;
    for (;;) {
        // Answering a chunk lets the next one start during the drain. A round that adds no decoder
        // means the run is over.
        const std::size_t before = decoders.count();
        decoders.answerAll();
        engine->drain();
        if (decoders.count() == before) break;
    }
    // The first two decoders belong to the hovers and are left out. Bucket 4 is decoded again, as
    // nothing was stored, and a second run would push the sum past 24.
    for (std::size_t i = 2; i < decoders.count(); ++i) times += decoders.at(i)->times.size();
    EXPECT_EQ(times, 24u);
    EXPECT_EQ(engine->statistics().completedBucketCount, 24);
}

TEST_F(TimelineEngineTest, ADecodeThatNeverEndsIsCutAtItsLimitAndFreesTheGate) {
    auto engine = makeEngine();
    engine->setWarmingAllowed(false);
    auto stuck = ask(*engine, at(2));
    auto next = ask(*engine, at(9));
    engine->drain();
    ASSERT_EQ(decoders.count(), 1u);  // the second waits at the gate
    // One millisecond short of the 5 s a hover's decode may take, so there is no answer yet.
    clock->advance(4999ms);
    engine->drain();
    EXPECT_TRUE(stuck->empty());
    clock->advance(1ms);
    engine->drain();
    ASSERT_EQ(stuck->size(), 1u);
    // The caller gets an empty answer instead of none, and the gate passes to the waiting hover
    // although the first decoder has not ended.
    EXPECT_FALSE(stuck->front());
    EXPECT_TRUE(decoders.at(0)->stop.stop_requested());
    ASSERT_EQ(decoders.count(), 2u);
    decoders.at(1)->answer();
    decoders.at(0)->answer();  // late: dropped
    engine->drain();
    ASSERT_EQ(next->size(), 1u);
    EXPECT_TRUE(next->front());
    // The late frame must not call the same callback a second time.
    EXPECT_EQ(stuck->size(), 1u);

    // A chunk gets 10 s a frame; at the limit its buckets count as failed.
    engine->setWarmingAllowed(true);
    engine->drain();
    ASSERT_EQ(decoders.count(), 3u);
    clock->advance(39s);
    engine->drain();
    EXPECT_EQ(decoders.count(), 3u);
    // The first chunk has four frames, so its limit is 4 * 10 = 40 s, reached with this last
    // second.
    clock->advance(1s);
    engine->drain();
    // One timeout is the stuck hover and the other the chunk. The four failed buckets do not end
    // the run: a fourth decoder takes the next chunk.
    EXPECT_EQ(engine->statistics().decodeTimeouts, 2);
    EXPECT_EQ(decoders.count(), 4u);
    EXPECT_EQ(engine->statistics().warmingFailed, 4);
}

TEST_F(TimelineEngineTest, ARunWithFailedBucketsIsTriedOnceMoreAfterThePauseEnds) {
    auto engine = makeEngine();
    const auto runToTheEnd = [&] {
        for (;;) {
            const std::size_t before = decoders.count();
            decoders.answerAll(0);  // no frames
            engine->drain();
            if (decoders.count() == before) break;
        }
    };
    engine->prepare(media, 60, 192);
    engine->drain();
    runToTheEnd();
    const std::size_t firstRun = decoders.count();
    // Buckets without a frame count as completed too, otherwise the engine would ask for them
    // without end.
    EXPECT_EQ(engine->statistics().completedBucketCount, 24);  // no loop over a broken file
    // Forbidding and permitting again is the pause after which a run with failures gets its one
    // retry. The same pair further down starts nothing, so the runs stay at 2.
    engine->setWarmingAllowed(false);
    engine->setWarmingAllowed(true);
    engine->drain();
    EXPECT_GT(decoders.count(), firstRun);
    runToTheEnd();
    const std::size_t secondRun = decoders.count();
    engine->setWarmingAllowed(false);
    engine->setWarmingAllowed(true);
    engine->drain();
    EXPECT_EQ(decoders.count(), secondRun);
    EXPECT_EQ(engine->statistics().warmingRunsStarted, 2);
}

TEST_F(TimelineEngineTest, PrepareIgnoresUnusableTimelinesAndSmallRetimings) {
    auto engine = makeEngine();
    engine->setWarmingAllowed(false);
    engine->prepare(media, 0, 192);
    engine->prepare(media, 60, 0);
    EXPECT_FALSE(engine->statistics().hasSession);
    engine->prepare(media, 60, 192);
    const auto key = engine->cacheKey(3, 24);
    // An unusable duration leaves the existing session alone, and 5 ms more only updates its
    // duration. That is why one session was made in spite of five calls.
    engine->prepare(media, 0, 192);
    engine->prepare(media, 60.005, 192);
    const auto st = engine->statistics();
    EXPECT_EQ(st.sessionsMade, 1);
    EXPECT_EQ(st.duration, 60.005);
    EXPECT_NE(engine->cacheKey(3, 24), key);  // the key follows the duration
    engine->closeSession();
    EXPECT_FALSE(engine->statistics().hasSession);
}

}  // namespace
}  // namespace tovrin
