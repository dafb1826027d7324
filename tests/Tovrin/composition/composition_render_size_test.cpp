/*
 * Checks the output picture size chosen for a composition, from its canvas setting and the probed
 * sizes of its sources. Table rows become compositions through one helper, which overwrites the
 * probe results. Each composition is then scheduled, and both it and its schedule go to
 * compositionRenderSize, so a size is checked only for input the scheduler accepts. Sources played
 * in order are measured by their largest sides, while stills over a soundtrack vote on the
 * orientation.
 */
#include "Tovrin/composition/composition_render_size.h"

#include "tests/Tovrin/composition/composition_fixtures.h"
#include "tests/support/non_finite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tovrin::test {
namespace {

struct Probed {
    std::string path;
    MergeSourceSummary summary;
};

// A composition of one timed occurrence per source (stills shown for 2 s),
// each source probed as given.
Composition prepared(const std::vector<Probed>& sources, Composition::Canvas canvas = Composition::Canvas::automatic) {
    std::vector<Input> inputs;
    for (const auto& s : sources) {
        const bool image = s.path.ends_with(".jpg");
        inputs.push_back(image ? still(s.path) : timed(s.path, 0, 1));
    }
    Composition c = compose(inputs);
    c.behavior = Composition::Behavior::inOrder;  // stills in the sequence, not over the sound
    for (std::size_t i = 0; i < sources.size(); ++i) c.sources[i].capabilities = sources[i].summary;
    // An ordered still with no duration is refused by the scheduler, so every untimed occurrence
    // gets one before scheduling.
    for (auto& o : c.occurrences)
        if (!o.content.timeRange()) o.displayDuration = 2;
    c.canvas = canvas;
    return c;
}

MergeSourceSummary video(double width, double height, bool audio = true) {
    return {true, audio, {width, height}};
}

using test::kNaN;

TEST(CompositionRenderSizeTest, AutomaticCanvasFitsTheLargestSourceIntoFullHD) {
    struct Case {
        const char* name;
        std::vector<Probed> sources;
        DisplaySize size;
    };
    // With no picture size to measure, the automatic canvas falls back to 1920 × 1080.
    const MergeSourceSummary audioOnly{false, true, {}};
    // The largest width and the largest height are taken separately, then scaled down together.
    // For 1920 × 1080 with 1080 × 1920 the maxima are 1920 × 1920, and the factor 1080/1920 gives
    // 1080 × 1080. The upright still gives 3024 × 4032, and 3024 × 1080/4032 is 810.
    const std::vector<Case> cases = {
        {"4K is halved", {{"/m/a.mov", video(3840, 2160)}}, {1920, 1080}},
        {"portrait: 607.5 rounds to 608", {{"/m/a.mov", video(1080, 1920)}}, {608, 1080}},
        {"small is never enlarged", {{"/m/a.mov", video(640, 480)}}, {640, 480}},
        {"odd sides round to even", {{"/m/a.mov", video(641, 481)}}, {642, 482}},
        {"each side's maximum from another source",
         {{"/m/a.mov", video(1920, 1080)}, {"/m/b.mov", video(1080, 1920)}},
         {1080, 1080}},
        {"audio only", {{"/m/a.m4a", audioOnly}, {"/m/b.m4a", audioOnly}}, {1920, 1080}},
        {"a width without a height takes 1080", {{"/m/a.mov", video(800, 0)}}, {800, 1080}},
        {"a height without a width takes 1920", {{"/m/a.mov", video(0, 720)}}, {1920, 720}},
        {"a NaN never replaces the maximum", {{"/m/a.mov", video(1280, 720)}, {"/m/b.mov", video(kNaN, kNaN)}}, {1280, 720}},
        {"a tiny picture still gets two pixels", {{"/m/a.mov", video(1, 1)}}, {2, 2}},
        {"a still counts by its upright size", {{"/m/a.mov", video(640, 360)}, {"/m/p.jpg", video(3024, 4032, false)}},
         {810, 1080}},
    };
    for (const auto& c : cases) {
        const auto composition = prepared(c.sources);
        EXPECT_EQ(compositionRenderSize(composition, scheduled(composition)), c.size) << c.name;
    }
}

TEST(CompositionRenderSizeTest, UnprobedAndUnusedSourcesAreLeftOut) {
    // If b still counted after its occurrence is removed, its 3840 × 2160 would turn the result
    // into 1920 × 1080 instead of 640 × 480.
    auto composition = prepared({{"/m/a.mov", video(640, 480)}, {"/m/b.mov", video(3840, 2160)}});
    composition.occurrences.pop_back();  // b is listed but no longer used
    EXPECT_EQ(compositionRenderSize(composition, scheduled(composition)), (DisplaySize{640, 480}));
    // Now the only used source has no probe result, so the full HD default applies.
    composition.sources[0].capabilities.reset();
    EXPECT_EQ(compositionRenderSize(composition, scheduled(composition)), (DisplaySize{1920, 1080}));
}

TEST(CompositionRenderSizeTest, FixedCanvasesIgnoreTheSources) {
    const std::vector<std::pair<Composition::Canvas, DisplaySize>> cases = {
        {Composition::Canvas::landscape, {1920, 1080}},
        {Composition::Canvas::portrait, {1080, 1920}},
        {Composition::Canvas::square, {1080, 1080}},
    };
    for (const auto& [canvas, size] : cases) {
        // An automatic canvas would give 640 × 480 here, so the expected sizes can come only from
        // the canvas setting.
        const auto composition = prepared({{"/m/a.mov", video(640, 480)}}, canvas);
        EXPECT_EQ(compositionRenderSize(composition, scheduled(composition)), size);
    }
}

TEST(CompositionRenderSizeTest, PicturedMergesChooseByTheirStills) {
    // Stills over a soundtrack: portrait wins only with more than half.
    auto pictured = [](std::vector<DisplaySize> stills) {
        // The song comes first, which is why the still with index i is source i + 1 below.
        std::vector<Input> inputs{timed("/m/song.m4a", 0, 10)};
        for (std::size_t i = 0; i < stills.size(); ++i) inputs.push_back(still("/m/p" + std::to_string(i) + ".jpg"));
        Composition c = compose(inputs);
        c.sources[0].capabilities = MergeSourceSummary{false, true, {}};
        for (std::size_t i = 0; i < stills.size(); ++i) c.sources[i + 1].capabilities = MergeSourceSummary{true, false, stills[i]};
        return c;
    };
    const auto portraitMajority = pictured({{3024, 4032}, {1080, 1920}, {4000, 3000}});
    const auto schedule = scheduled(portraitMajority);
    // The majority rule is meant for pictured schedules, so stop if another strategy was picked.
    ASSERT_EQ(schedule.strategy, Composition::Strategy::pictured);
    EXPECT_EQ(compositionRenderSize(portraitMajority, schedule), (DisplaySize{1080, 1920}));
    // One portrait still of two is exactly half, which is not enough.
    const auto tie = pictured({{3024, 4032}, {4000, 3000}});
    EXPECT_EQ(compositionRenderSize(tie, scheduled(tie)), (DisplaySize{1920, 1080}));
    // Fractional sizes truncate: 1080.9 × 1080.2 is square, so landscape.
    const auto square = pictured({{1080.9, 1080.2}});
    EXPECT_EQ(compositionRenderSize(square, scheduled(square)), (DisplaySize{1920, 1080}));
}

}  // namespace
}  // namespace tovrin::test
