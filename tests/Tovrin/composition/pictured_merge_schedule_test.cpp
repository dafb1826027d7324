// The pictured merge schedule: even and authored timelines, the frame
// lookup and the canvas.
#include "Tovrin/composition/pictured_merge_schedule.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovrin {
namespace {

using Schedule = PicturedMergeSchedule;
using Frames = std::vector<std::int64_t>;

// Gives every image a distinct path that carries its index, so a test can tell from "/p/1.jpg"
// which image a span belongs to.
std::vector<std::string> images(std::size_t n) {
    std::vector<std::string> result;
    for (std::size_t i = 0; i < n; ++i) result.push_back("/p/" + std::to_string(i) + ".jpg");
    return result;
}

// The lookup of every frame from -1 to frameCount, as a plain scan of the
// frame arrays would answer it (last start at or before the frame wins).
std::vector<std::optional<std::size_t>> scanned(const Schedule& s) {
    std::vector<std::optional<std::size_t>> result;
    // Both ends reach one frame past the valid range, so the result has frameCount + 2 entries and
    // also covers the answers for a frame before the start and for the first frame after the end.
    for (std::int64_t f = -1; f <= s.frameCount; ++f) {
        std::optional<std::size_t> found;
        // There is no early exit, so a later image that starts on the same frame replaces an
        // earlier one. Zero-length images depend on this.
        for (std::size_t k = 0; k < s.frameStarts.size(); ++k)
            if (s.frameStarts[k] <= f) found = k;
        // Ends are exclusive, and an image that has ended does not hand back to an earlier one.
        // With ends {60, 150}, frame 149 finds image 1 and frame 150 finds nothing.
        if (found && !(f < s.frameEnds[*found])) found.reset();
        if (f < 0) found.reset();
        result.push_back(found);
    }
    return result;
}

// Asks the schedule itself about the same frames as the scan, in the same order, so that the two
// vectors can be compared entry by entry.
std::vector<std::optional<std::size_t>> looked(const Schedule& s) {
    std::vector<std::optional<std::size_t>> result;
    for (std::int64_t f = -1; f <= s.frameCount; ++f) result.push_back(s.imageIndex(f));
    return result;
}

// Seconds are multiplied by 30 and rounded up, except when the excess is tiny. 10.0000000001 s is
// 300.000000003 frames and becomes 301, while an excess of 0.0000000005 of a frame is taken as
// rounding noise and stays at 30.
TEST(PicturedMergeScheduleTest, FramesRoundUpWithATolerance) {
    const std::vector<std::pair<double, std::int64_t>> cases = {
        {0, 0}, {10, 300}, {8.3, 249}, {10.0000000001, 301}, {1.0 / 30, 1}, {30.0000000005 / 30, 30}, {-1, -30},
    };
    for (const auto& [seconds, frames] : cases) EXPECT_EQ(Schedule::frames(seconds), frames) << seconds;
    EXPECT_EQ(Schedule::frames(std::numeric_limits<double>::quiet_NaN()), 0);
    // Converting a double outside the range of a 64-bit integer is undefined in C++, so the result
    // has to be clamped to the limits instead of being cast.
    EXPECT_EQ(Schedule::frames(1e300), INT64_MAX);
    EXPECT_EQ(Schedule::frames(-1e300), INT64_MIN);
}

// One row of the even table: the number of images and the length go in, and the other fields are
// the expected schedule. Starts and ends stay empty where no image gets a frame.
struct EvenCase {
    const char* name;
    std::size_t images;
    double duration;
    std::int64_t frameCount;
    Frames starts;
    Frames ends;
    double durationSeconds;
};

// Each image gets the whole-number share of the frames and the last one also takes the remainder:
// 30 frames over 7 images is 4 each, so the last runs from 24 to 30. A negative, infinite or NaN
// length gives an empty schedule of 0 s, but a valid length without images keeps its 150 frames.
TEST(PicturedMergeScheduleTest, EvenlyDistributed) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<EvenCase> cases = {
        {"three over 10 s", 3, 10, 300, {0, 100, 200}, {100, 200, 300}, 10},
        {"seven over 1 s: the last takes the rest", 7, 1, 30, {0, 4, 8, 12, 16, 20, 24}, {4, 8, 12, 16, 20, 24, 30}, 1},
        {"8.3 s is 249 frames", 1, 8.3, 249, {0}, {249}, 8.3},
        {"negative", 2, -1, 0, {}, {}, 0},
        {"infinite", 2, inf, 0, {}, {}, 0},
        {"NaN", 2, std::numeric_limits<double>::quiet_NaN(), 0, {}, {}, 0},
        {"no images", 0, 5, 150, {}, {}, 5},
        {"one frame, two images", 2, 1.0 / 30, 1, {0}, {1}, 1.0 / 30},
    };
    for (const auto& c : cases) {
        const auto s = Schedule::evenlyDistributed(images(c.images), c.duration);
        EXPECT_EQ(s.frameCount, c.frameCount) << c.name;
        EXPECT_EQ(s.frameStarts, c.starts) << c.name;
        EXPECT_EQ(s.frameEnds, c.ends) << c.name;
        // Compared without tolerance, so a valid length has to come back exactly as it was given.
        EXPECT_EQ(s.durationSeconds, c.durationSeconds) << c.name;
        EXPECT_EQ(s.images.size(), c.starts.size()) << c.name;  // surplus images dropped
        EXPECT_FALSE(s.authoredSpans) << c.name;
        // Checks the lookup against the plain scan for every row, including the empty schedules,
        // where each frame must answer nothing.
        EXPECT_EQ(looked(s), scanned(s)) << c.name;
    }
}

TEST(PicturedMergeScheduleTest, EvenSpansRunToTheScheduleLength) {
    const auto s = Schedule::evenlyDistributed(images(3), 10);
    const auto spans = s.spans();
    ASSERT_EQ(spans.size(), 3u);
    // Inner boundaries are frame numbers divided by 30, here 100 / 30, so they are compared with
    // the small tolerance that floating-point division needs.
    EXPECT_DOUBLE_EQ(spans[0].end, 100.0 / 30);
    EXPECT_DOUBLE_EQ(spans[1].start, 100.0 / 30);
    EXPECT_DOUBLE_EQ(spans[2].start, 200.0 / 30);
    // The last span ends at the schedule's own length, not at a computed boundary, hence the exact
    // comparison.
    EXPECT_EQ(spans[2].end, 10);
    EXPECT_EQ(spans[0].start, 0);
    EXPECT_EQ(spans[1].imageURL, "/p/1.jpg");

    // 40 images over 1 s keep one frame each for the first 30.
    const auto crowded = Schedule::evenlyDistributed(images(40), 1);
    // One second has 30 frames, so images 30 to 39 would get none and are dropped. Image 29 is
    // then the last, on frame 29.
    EXPECT_EQ(crowded.images.size(), 30u);
    EXPECT_EQ(crowded.spans().back().end, 1);
    EXPECT_EQ(crowded.imageIndex(29), 29u);
}

TEST(PicturedMergeScheduleTest, AuthoredDurationsFollowOneAnother) {
    // The third argument is a minimum length. The images take 2 + 3 = 5 s, which exceeds 4, so the
    // schedule lasts 5 s or 150 frames.
    const auto longer = Schedule::authored({"/A", "/B"}, {2, 3}, 4);
    EXPECT_EQ(longer.durationSeconds, 5);
    EXPECT_EQ(longer.frameCount, 150);
    EXPECT_EQ(longer.frameStarts, (Frames{0, 60}));
    EXPECT_EQ(longer.frameEnds, (Frames{60, 150}));
    EXPECT_EQ(longer.spans(), (std::vector<PicturedImageSpan>{{"/A", 0, 2}, {"/B", 2, 5}}));

    // Here the minimum of 8 s wins, giving 240 frames, yet the images still end at frame 150.
    // Frames 150 to 239 belong to the schedule but show no image.
    const auto shorter = Schedule::authored({"/A", "/B"}, {2, 3}, 8);
    EXPECT_EQ(shorter.frameCount, 240);
    EXPECT_EQ(shorter.imageIndex(149), 1u);
    EXPECT_FALSE(shorter.imageIndex(150));  // the tail is black
    EXPECT_FALSE(shorter.imageIndex(239));
    EXPECT_EQ(looked(shorter), scanned(shorter));

    // An image without a duration stays in the image list but gets no span, so image and span
    // counts may differ and index 2 must not come out of the lookup.
    const auto unpaired = Schedule::authored({"/A", "/B", "/C"}, {1, 1}, 0);
    EXPECT_EQ(unpaired.images.size(), 3u);
    EXPECT_EQ(unpaired.spans().size(), 2u);
    for (std::int64_t f = 0; f < unpaired.frameCount; ++f) EXPECT_NE(unpaired.imageIndex(f), 2u);
}

// A zero-length image starts and ends on the same frame. In {0, 1, 0, 0, 2} images 2, 3 and 4 all
// start at frame 30, and only the last of them, which runs to frame 90, may be returned there.
TEST(PicturedMergeScheduleTest, ZeroLengthImagesAreNeverShown) {
    const std::vector<std::vector<double>> timelines = {
        {0, 1, 0, 0, 2},  // zero-length spans inside
        {0, 0, 0},        // nothing shown at all
        {1, 0},           // a zero-length last span
        {0, 0, 1},        // several start at frame 0, the last wins
    };
    for (const auto& durations : timelines) {
        const auto s = Schedule::authored(images(durations.size()), durations, 0);
        EXPECT_EQ(looked(s), scanned(s));
        // Frames without an image are passed over; what must hold is that any index returned has a
        // duration above zero.
        for (std::int64_t f = -1; f <= s.frameCount; ++f)
            if (const auto k = s.imageIndex(f)) { EXPECT_GT(durations[*k], 0) << "frame " << f; }
    }
    // All three images start at frame 0 and the first two also end there, so the lookup has to
    // reach index 2 instead of stopping at the first start it finds.
    const auto s = Schedule::authored(images(3), {0, 0, 1}, 0);
    EXPECT_EQ(s.imageIndex(0), 2u);
}

TEST(PicturedMergeScheduleTest, EqualityTellsEvenFromAuthored) {
    auto even = Schedule::evenlyDistributed({"/A"}, 2);
    auto authored = even;
    // The copy gets exactly the spans it would have computed anyway. The mere presence of authored
    // spans must therefore be enough to make two schedules unequal.
    authored.authoredSpans = even.spans();
    EXPECT_NE(even, authored);
    EXPECT_EQ(even, Schedule::evenlyDistributed({"/A"}, 2));
}

TEST(PicturedMergeScheduleTest, CanvasFollowsTheMajorityOfShapes) {
    using Sizes = std::vector<std::pair<std::int64_t, std::int64_t>>;
    // Portrait needs a strict majority: two against two gives landscape and three against two
    // gives portrait. A square size counts as not portrait, so 1000 by 1000 gives landscape while
    // 999 by 1000 gives portrait.
    const std::vector<std::pair<Sizes, DisplaySize>> cases = {
        {{{1080, 1920}, {1080, 1920}, {1920, 1080}, {1920, 1080}}, {1920, 1080}},
        {{{1080, 1920}, {1080, 1920}, {1080, 1920}, {1920, 1080}, {1920, 1080}}, {1080, 1920}},
        {{}, {1920, 1080}},
        {{{1000, 1000}}, {1920, 1080}},
        {{{999, 1000}}, {1080, 1920}},
    };
    for (const auto& [sizes, canvas] : cases) EXPECT_EQ(automaticCanvasSize(sizes), canvas);
    // The same portrait input goes to each mode to show that only the automatic one looks at the
    // sizes. The fixed modes return their own canvas, and the portrait one does so even for an
    // empty list.
    const Sizes portrait = {{100, 200}};
    EXPECT_EQ(picturedCanvasSize(MediaComposition::Canvas::automatic, portrait), (DisplaySize{1080, 1920}));
    EXPECT_EQ(picturedCanvasSize(MediaComposition::Canvas::landscape, portrait), (DisplaySize{1920, 1080}));
    EXPECT_EQ(picturedCanvasSize(MediaComposition::Canvas::square, portrait), (DisplaySize{1080, 1080}));
    EXPECT_EQ(picturedCanvasSize(MediaComposition::Canvas::portrait, {}), (DisplaySize{1080, 1920}));
}

}  // namespace
}  // namespace tovrin
