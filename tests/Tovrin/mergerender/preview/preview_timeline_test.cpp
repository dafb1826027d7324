/*
 * Checks the arithmetic that turns a preview's segments into a playback plan, with prepared
 * sources written by hand instead of read from media. The tests build up in layers: fitting one
 * picture into the canvas, filling the time between segments with black, then whole plans that
 * combine both. In a plan, windows say which source is heard or seen over a stretch of time, while
 * instructions say which picture is drawn and how it is transformed. Previews are given in seconds
 * and plans hold integer ticks, so expected times are written as multiples of the shared tick
 * constant and compared exactly.
 */
#include "Tovrin/mergerender/preview/preview_timeline.h"

#include "Tovrin/mergerender/merge_render_errors.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using Instruction = PreviewInstruction;
using Window = PreviewPlaybackPlan::Window;
constexpr std::int64_t s = PreviewTime::kTimescale;  // ticks per second

TEST(PreviewFitTest, FitsUprightIntoTheCentredRectangle) {
    // Maps a point (x, y) to (1080 − y, x), so a 1920 × 1080 picture becomes 1080 wide and 1920
    // high with its corner at the origin.
    const PreviewAffine quarterTurn{0, 1, -1, 0, 1080, 0};
    struct Case {
        const char* name;
        DisplaySize natural;
        PreviewAffine preferred;
        DisplaySize canvas;
        PreviewRect fitted;
        double k;
    };
    // In the turned case the exact width is 1080 × 1080 / 1920 = 607.5, expected as 608, which
    // leaves (1920 − 608) / 2 = 656 at each side. The scale is then derived from that whole width,
    // 608 / 1080, and not from the height. The 640 × 480 case is limited by height: 1080 / 480 =
    // 2.25 gives 1440 wide and 240 at each side.
    const Case cases[] = {
        {"turned phone clip", {1920, 1080}, quarterTurn, {1920, 1080}, {656, 0, 608, 1080}, 608.0 / 1080},
        {"plain, enlarged", {1280, 720}, {}, {1920, 1080}, {0, 0, 1920, 1080}, 1.5},
        {"narrower than the canvas", {640, 480}, {}, {1920, 1080}, {240, 0, 1440, 1080}, 2.25},
        {"no size", {0, 0}, {}, {1920, 1080}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fit = PreviewFit::make(c.natural, c.preferred, c.canvas);
        EXPECT_EQ(fit.fitted, c.fitted);
        EXPECT_DOUBLE_EQ(fit.scale, c.k);
        // A picture without a size has an empty rectangle and scale 0, so there is no placement to
        // compare.
        if (c.fitted.isEmpty()) continue;
        // The transformed picture starts at F's corner and is F wide.
        const auto placed = PreviewRect{0, 0, c.natural.width, c.natural.height}.applying(fit.transform);
        EXPECT_NEAR(placed.x, c.fitted.x, 1e-9);
        EXPECT_NEAR(placed.y, c.fitted.y, 1e-9);
        EXPECT_NEAR(placed.width, c.fitted.width, 1e-9);
        // The height gets a whole pixel of tolerance because the scale follows the rounded width:
        // 1920 × 608 / 1080 is about 1080.9 against a fitted height of 1080.
        EXPECT_NEAR(placed.height, c.fitted.height, 1);
    }
    // The quarter turn without its own translation lands in the same place.
    const auto untranslated = PreviewFit::make({1920, 1080}, {0, 1, -1, 0, 0, 0}, {1920, 1080});
    // Without the translation the turned picture spans x from −1080 to 0. The fit has to move its
    // bounding box to the corner, not rely on the preferred transform starting at the origin.
    const auto placed = PreviewRect{0, 0, 1920, 1080}.applying(untranslated.transform);
    EXPECT_NEAR(placed.x, 656, 1e-9);
    EXPECT_NEAR(placed.y, 0, 1e-9);
}

TEST(PreviewInstructionsTest, BlackGapsFillAroundTheSegments) {
    // The second number of an instruction is a duration, not an end: this one runs from 1 s to 4
    // s, and the next starts exactly there.
    const Instruction a{1 * s, 3 * s, 0, {}};
    const Instruction b{4 * s, 1 * s, 1, {}};
    struct Case {
        const char* name;
        std::vector<Instruction> segments;
        std::int64_t end;
        std::vector<Instruction> expected;
    };
    // When the requested end of 2 s lies before the segment's end at 4 s, no closing gap is added
    // and the segment is not shortened. Touching segments get no empty instruction between them.
    const Case cases[] = {
        {"gap before and after", {a}, 5 * s, {{0, 1 * s, std::nullopt, {}}, a, {4 * s, 1 * s, std::nullopt, {}}}},
        {"touching segments", {a, b}, 5 * s, {{0, 1 * s, std::nullopt, {}}, a, b}},
        {"end before the cursor", {a}, 2 * s, {{0, 1 * s, std::nullopt, {}}, a}},
        {"no segments", {}, 2 * s, {{0, 2 * s, std::nullopt, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(previewVideoInstructions(c.segments, c.end), c.expected);
    }
    std::vector<Instruction> into{a};
    // The arguments are start and end, while the stored instruction holds start and duration: 4 s
    // to 6 s becomes 2 s long.
    appendGapInstruction(4 * s, 6 * s, into);
    EXPECT_EQ(into.back(), (Instruction{4 * s, 2 * s, std::nullopt, {}}));
}

CompositionPreview videoPreview(double duration, std::vector<CompositionPreview::Segment> segments) {
    CompositionPreview preview;
    preview.segments = std::move(segments);
    preview.duration = duration;
    preview.outputMedia = MediaComposition::OutputMedia::video;
    preview.canvas = {1920, 1080};
    return preview;
}

// The fields are sound, video, natural size and preferred transform, where empty braces leave the
// picture unturned and unscaled.
const PreparedPreviewSource kMovie{true, true, {1920, 1080}, {}};
const PreparedPreviewSource kSilentMovie{false, true, {1280, 720}, {}};
const PreparedPreviewSource kSound{true, false, {}, {}};

TEST(PreviewPlaybackPlanTest, WindowsCoverThePreviewWithBlackSilentGaps) {
    // 5 s with one segment from 1 s lasting 3 s.
    const auto preview = videoPreview(5, {{"/m/a.mov", MediaKind::video, {10, 13}, 1, 3}});
    const auto plan = PreviewPlaybackPlan::make(preview, {kMovie});
    EXPECT_TRUE(plan.showsPictures);
    EXPECT_EQ(plan.duration, 5 * s);
    // Windows hold start and end, unlike instructions, and each begins where the previous one
    // stops. The gaps name no segment or file and carry neither sound nor picture.
    EXPECT_EQ(plan.windows, (std::vector<Window>{{0, 1 * s},
                                                  {1 * s, 4 * s, 0, "/m/a.mov", {10, 13}, true, true},
                                                  {4 * s, 5 * s}}));
    ASSERT_EQ(plan.instructions.size(), 3u);
    EXPECT_EQ(plan.instructions[1].segment, 0u);
    EXPECT_EQ(plan.instructions[2].start, 4 * s);
    EXPECT_EQ(plan.instructions[2].end(), 5 * s);
    EXPECT_EQ(plan.windowAt(0)->segment, std::nullopt);
    EXPECT_EQ(plan.windowAt(1 * s)->segment, 0u);
    // The end is exclusive: one tick before 4 s is still the segment, and 4 s itself is the gap. A
    // time past the end gives the last window.
    EXPECT_EQ(plan.windowAt(4 * s - 1)->segment, 0u);
    EXPECT_EQ(plan.windowAt(9 * s), &plan.windows.back());
}

TEST(PreviewPlaybackPlanTest, WhatEachKindOfSegmentContributes) {
    const auto preview = videoPreview(6, {{"/m/a.mov", MediaKind::video, {0, 2}, 0, 2},
                                          {"/m/b.m4a", MediaKind::audio, {5, 7}, 2, 2},
                                          {"/m/c.mov", MediaKind::video, {1, 3}, 4, 2}});
    // Prepared sources are matched to segments by position, so both lists must have the same
    // order.
    const auto plan = PreviewPlaybackPlan::make(preview, {kMovie, kSound, kSilentMovie});
    ASSERT_EQ(plan.windows.size(), 3u);
    EXPECT_TRUE(plan.windows[0].hasAudio && plan.windows[0].hasVideo);
    EXPECT_TRUE(plan.windows[1].hasAudio && !plan.windows[1].hasVideo);  // black under its sound
    EXPECT_TRUE(!plan.windows[2].hasAudio && plan.windows[2].hasVideo);  // silent in a video preview
    // Touching segments, a file without video: no gap instruction between.
    ASSERT_EQ(plan.instructions.size(), 3u);
    // The sound file keeps its own window, but its instruction names no segment and is therefore
    // drawn black.
    EXPECT_EQ(plan.instructions[1], (Instruction{2 * s, 2 * s, std::nullopt, {}}));
    EXPECT_EQ(plan.instructions[2].segment, 2u);
    // 1280 × 720 enlarged to 1920 × 1080 gives 1920 / 1280 = 1.5.
    EXPECT_DOUBLE_EQ(plan.instructions[2].transform.a, 1.5);

    // A source with no picture size shows black.
    const auto empty = PreviewPlaybackPlan::make(videoPreview(2, {preview.segments[0]}), {{true, true, {0, 0}, {}}});
    // The source claims video, but with a size of 0 × 0 there is nothing to fit, so the flag is
    // cleared.
    EXPECT_FALSE(empty.windows[0].hasVideo);
}

TEST(PreviewPlaybackPlanTest, PicturedAndSoundOnlyPreviewsHaveNoPicturesAndNeedSound) {
    for (const bool pictured : {true, false}) {
        SCOPED_TRACE(pictured ? "pictured" : "sound only");
        auto preview = videoPreview(4, {{"/m/a.mov", MediaKind::video, {0, 4}, 0, 4}});
        if (pictured)
            preview.pictured = true;
        else
            preview.outputMedia = MediaComposition::OutputMedia::audio;
        const auto plan = PreviewPlaybackPlan::make(preview, {kMovie});
        EXPECT_FALSE(plan.showsPictures);
        EXPECT_TRUE(plan.instructions.empty());
        EXPECT_FALSE(plan.windows[0].hasVideo);
        // The exception is caught by hand because its error value matters as well as its type. The
        // same silent source is accepted in an ordinary video preview.
        try {
            PreviewPlaybackPlan::make(preview, {kSilentMovie});
            ADD_FAILURE() << "a segment without sound was accepted";
        } catch (const CompositionValidationFailure& e) {
            EXPECT_EQ(e.error(), MediaComposition::ValidationError::soundtrackNeedsMedia);
        }
    }
}

TEST(PreviewPlaybackPlanTest, APreviewWithoutSegmentsPlaysItsClock) {
    auto preview = videoPreview(6, {});
    preview.images = {{"/m/p.jpg", 0, 6}};
    // With no segments, the clock file supplies the sound that the single window plays for the
    // whole 6 s. The image adds no instruction, and without a clock path the plan is refused.
    const auto plan = PreviewPlaybackPlan::make(preview, {}, "/run/clock.wav");
    EXPECT_EQ(plan.clockURL, "/run/clock.wav");
    EXPECT_TRUE(plan.instructions.empty());
    EXPECT_EQ(plan.windows, (std::vector<Window>{{0, 6 * s, std::nullopt, "/run/clock.wav", {0, 6}, true, false}}));
    EXPECT_THROW(PreviewPlaybackPlan::make(preview, {}), CompositionValidationFailure);
}

}  // namespace
}  // namespace tovrin
