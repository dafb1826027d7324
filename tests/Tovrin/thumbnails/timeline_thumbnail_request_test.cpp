// The bucket arithmetic, the warming order and the decode gate's hand-over.
#include "Tovrin/thumbnails/timeline_decode_gate.h"
#include "Tovrin/thumbnails/timeline_thumbnail_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

namespace tovrin {
namespace {

// These stand in for broken durations, widths and pointer times. Converting either to an integer
// is undefined in C++, so the bucket functions have to sort them out first.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(TimelineBuckets, CountsFollowTheTrackWidth) {
    struct Case { double duration, width; std::int64_t count; };
    // One bucket per 8 units of width, rounded up and held between 24 and 240: 193 / 8 = 24.125
    // gives 25, 100 / 8 = 12.5 is raised to 24, and 5000 / 8 = 625 is cut to 240. Even the
    // smallest positive duration counts as usable.
    const Case cases[] = {{60, 100, 24}, {60, 191.9, 24}, {60, 192, 24}, {60, 193, 25}, {60, 400, 50},
                          {60, 1920, 240}, {60, 5000, 240}, {0, 400, 0}, {-5, 400, 0}, {kNaN, 400, 0},
                          {kInf, 400, 0}, {60, 0, 0}, {60, -10, 0}, {60, kInf, 0}, {5e-324, 8, 24}};
    for (const Case& c : cases)
        EXPECT_EQ(bucketCount(c.duration, c.width), c.count) << c.duration << " s over " << c.width;
}

TEST(TimelineBuckets, PointerTimesMapToTheNearestGridPoint) {
    struct Case { std::int64_t count; double seconds, duration; std::int64_t index; double time; };
    // The index is seconds / duration * (count - 1), rounded: 30 / 60 * 23 = 11.5 gives 12. A
    // count of 1 would divide by zero in the time, so it has a row. Expected times multiply before
    // dividing, because the comparison is exact.
    const Case cases[] = {
        {100, 50, 100, 50, 100.0 * 50 / 99},  // 49.5 rounds away from zero
        {24, 30, 60, 12, 60.0 * 12 / 23},
        {24, 600, 60, 23, 60},                // beyond the end: the last bucket, exactly the duration
        {24, -3, 60, 0, 0},
        {24, kInf, 60, 0, 0},                 // not the last bucket
        {24, kNaN, 60, 0, 0},
        {1, 30, 60, 0, 0},
        {0, 30, 60, 0, 0},
        {24, 30, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::int64_t index = bucketIndex(c.count, c.seconds, c.duration);
        EXPECT_EQ(index, c.index) << c.seconds << " of " << c.duration;
        EXPECT_EQ(bucketTime(index, c.count, c.duration), c.time);
    }
    // Indexes outside the grid are clamped to its first and last point.
    EXPECT_EQ(bucketTime(-4, 24, 60), 0);
    EXPECT_EQ(bucketTime(99, 24, 60), 60);
}

TEST(TimelineBuckets, RequestsStoreTheCleanedValuesAndCompareAllFields) {
    const TimelineThumbnailRequest r("/m/a.mov", 60, 192, 30);
    EXPECT_EQ(r.bucketCount, 24);
    EXPECT_EQ(r.bucketIndex, 12);
    EXPECT_NEAR(r.bucketTime, 31.30435, 1e-5);
    // Unusable values are stored as 0. A NaN kept in a field would make a request unequal to its
    // own copy, since NaN does not equal itself.
    const TimelineThumbnailRequest empty("/m/a.mov", kNaN, kInf, 30);
    EXPECT_EQ(empty.duration, 0);
    EXPECT_EQ(empty.trackWidth, 0);
    EXPECT_EQ(empty.bucketCount, 0);
    EXPECT_EQ(empty.bucketTime, 0);
    // The same bucket over another width is another request.
    EXPECT_NE(TimelineThumbnailRequest("/m/a.mov", 60, 100, 30), TimelineThumbnailRequest("/m/a.mov", 60, 150, 30));
    EXPECT_EQ(TimelineThumbnailRequest("/m/a.mov", 60, 100, 30), TimelineThumbnailRequest("/m/a.mov", 60, 100, 30));
}

TEST(TimelineBuckets, WarmingOrderGoesCoarseToFine) {
    using V = std::vector<std::int64_t>;
    // Both ends come first, then the middle of the widest gap left, rounded down, with the older
    // gap first on a tie. After 0, 23 and 11 the gap 11 to 23 is wider than 0 to 11, so 17 comes
    // before 5.
    EXPECT_EQ(warmingOrder(24), (V{0, 23, 11, 17, 5, 14, 20, 8, 2, 12, 15, 18, 21, 6, 9, 3, 1, 13, 16, 19, 22, 7, 10, 4}));
    EXPECT_EQ(warmingOrder(5), (V{0, 4, 2, 1, 3}));
    EXPECT_EQ(warmingOrder(10), (V{0, 9, 4, 6, 2, 7, 5, 1, 3, 8}));
    EXPECT_EQ(warmingOrder(2), (V{0, 1}));
    EXPECT_EQ(warmingOrder(1), (V{0}));
    EXPECT_TRUE(warmingOrder(0).empty());
    EXPECT_TRUE(warmingOrder(-3).empty());
    for (const std::int64_t n : {3, 25, 239, 240}) {
        // Sorted, the order must be exactly 0 to n - 1, so no bucket is missing or repeated.
        V order = warmingOrder(n);
        std::sort(order.begin(), order.end());
        V all(static_cast<std::size_t>(n));
        std::iota(all.begin(), all.end(), 0);
        EXPECT_EQ(order, all) << n;
    }
}

TEST(TimelineDecodeGate, HandsOnForegroundFirstThenBackgroundInArrivalOrder) {
    TimelineDecodeGate gate;
    std::vector<std::string> held;
    gate.acquire(true, [&] { held.push_back("A"); });  // free: at once, whichever line
    ASSERT_EQ(held, std::vector<std::string>{"A"});
    gate.acquire(true, [&] { held.push_back("B1"); });
    gate.acquire(false, [&] { held.push_back("F1"); });
    gate.acquire(true, [&] { held.push_back("B2"); });
    gate.acquire(false, [&] { held.push_back("F2"); });
    EXPECT_EQ(held.size(), 1u);
    // Four releases serve the four waiting. The callback runs inside release(), and the gate stays
    // held in between, so a newcomer cannot take it.
    for (int i = 0; i < 4; ++i) {
        gate.release();
        EXPECT_TRUE(gate.isHeld());
    }
    EXPECT_EQ(held, (std::vector<std::string>{"A", "F1", "F2", "B1", "B2"}));
    gate.release();
    EXPECT_FALSE(gate.isHeld());
    gate.acquire(false, [&] { held.push_back("F3"); });
    EXPECT_EQ(held.back(), "F3");
}

// Background work has no guaranteed turn: as long as a foreground request is waiting at the
// release, it goes first. Warming can therefore wait without limit while hovers keep coming.
TEST(TimelineDecodeGate, ForegroundArrivingBeforeEachReleaseKeepsBackgroundWaiting) {
    TimelineDecodeGate gate;
    int foreground = 0;
    bool background = false;
    gate.acquire(false, [] {});
    gate.acquire(true, [&] { background = true; });
    for (int i = 0; i < 5; ++i) {
        gate.acquire(false, [&] { ++foreground; });
        gate.release();
        EXPECT_FALSE(background);
    }
    EXPECT_EQ(foreground, 5);
    // The fifth foreground holder lets go with no other foreground request waiting, so the
    // background one gets its turn.
    gate.release();
    EXPECT_TRUE(background);
}

}  // namespace
}  // namespace tovrin
