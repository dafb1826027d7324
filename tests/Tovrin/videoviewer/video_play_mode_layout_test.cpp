// The play mode's floating bar and transcript panel: their widths and the
// clamps of their drag offsets, with the edge cases of small and
// unmeasured surfaces and of the full-screen inset.
#include "Tovrin/videoviewer/video_play_mode_layout.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// Offsets are drags from the resting place, positive to the right and down, so a QSizeF here may
// hold negative values. The transcript rows carry a topInset of 0 that is not passed on, because
// that clamp takes no inset.
struct ClampCase {
    const char* name;
    QSizeF offset, surface, panel;
    double topInset;
    QSizeF expected;
};

TEST(VideoPlayModeLayout, TheControlBarStaysInsideThePicture) {
    // At rest the bar is centred and 24 above the bottom edge. The upward limit is the height left
    // over: 800 - 24 - 120 - 40 = 616, or 584 with an inset of 72 and 648 with the least inset of
    // 8. Sideways it is (1000 - 520) / 2 - 8 = 232. Where a limit would come out negative, as on
    // the surface 150 high, it counts as 0, so the bar keeps its resting place instead of being
    // pushed the other way.
    const QSizeF surface(1000, 800), bar(520, 120);
    const ClampCase cases[] = {
        {"far up stops at the top inset", {0, -5000}, surface, bar, 40, {0, -616}},
        {"far down stops 16 below rest", {0, 900}, surface, bar, 40, {0, 16}},
        {"sideways stops 8 from each edge", {-900, 0}, surface, bar, 40, {-232, 0}},
        {"and to the right", {900, 3}, surface, bar, 40, {232, 3}},
        {"inside passes", {100, -300}, surface, bar, 40, {100, -300}},
        {"full screen inset is larger", {0, -5000}, surface, bar, 72, {0, -584}},
        {"an inset under 8 counts as 8", {0, -5000}, surface, bar, 0, {0, -648}},
        // 24 + 120 + 40 = 184: no room above the resting place.
        {"a short surface only allows down", {0, -50}, {1000, 184}, bar, 40, {0, 0}},
        {"and down still 16", {0, 40}, {1000, 150}, bar, 40, {0, 16}},
        {"a bar wider than the surface stays centred", {30, 0}, {400, 800}, bar, 40, {0, 0}},
        {"an unmeasured bar passes", {-9000, 9000}, surface, {0, 0}, 40, {-9000, 9000}},
        {"a zero-height surface passes", {-9000, 9000}, {1000, 0}, bar, 40, {-9000, 9000}},
        {"a negative bar size passes", {5, 5000}, surface, {-1, 120}, 40, {5, 5000}},
    };
    for (const ClampCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clampPlayModeControlBarOffset(c.offset, c.surface, c.panel, c.topInset), c.expected);
    }
}

TEST(VideoPlayModeLayout, EnteringFullScreenMovesABarAtTheTopDown) {
    const QSizeF surface(1000, 800), bar(520, 120);
    const QSizeF atTop = clampPlayModeControlBarOffset({0, -5000}, surface, bar, playModeTopInset(false));
    const QSizeF reclamped = clampPlayModeControlBarOffset(atTop, surface, bar, playModeTopInset(true));
    // The bar goes from -616 to -584, which is the difference of the two insets, 72 - 40.
    EXPECT_DOUBLE_EQ(reclamped.height() - atTop.height(), 32);
    // Leaving full screen leaves it where it is: still inside.
    EXPECT_EQ(clampPlayModeControlBarOffset(reclamped, surface, bar, playModeTopInset(false)), reclamped);
}

TEST(VideoPlayModeLayout, TheTranscriptPanelStaysInsideThePicture) {
    // The panel rests centred in height and 16 from the trailing edge, so its sideways limits
    // differ: 8 one way and 1000 - 320 - 16 - 8 = 656 the other. Up and down the limit is (800 -
    // 400) / 2 - 8 = 192.
    const QSizeF surface(1000, 800), panel(320, 400);
    const ClampCase cases[] = {
        {"towards the trailing edge by 8", {50, 0}, surface, panel, 0, {8, 0}},
        {"towards the leading edge until 8 remain", {-5000, 0}, surface, panel, 0, {-656, 0}},
        {"up and down until 8 remain", {0, -5000}, surface, panel, 0, {0, -192}},
        {"down", {0, 5000}, surface, panel, 0, {0, 192}},
        {"inside passes", {-100, 50}, surface, panel, 0, {-100, 50}},
        {"a panel taller than the surface is held centred", {0, 60}, {1000, 300}, panel, 0, {0, 0}},
        {"a panel wider than the surface only moves right", {-50, 0}, {300, 800}, panel, 0, {0, 0}},
        {"an unmeasured panel passes", {-5000, 5000}, surface, {0, 0}, 0, {-5000, 5000}},
        {"a zero surface passes", {-5000, 5000}, {0, 0}, panel, 0, {-5000, 5000}},
    };
    for (const ClampCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clampPlayModeTranscriptPanelOffset(c.offset, c.surface, c.panel), c.expected);
    }
}

TEST(VideoPlayModeLayout, WidthsFollowTheSurface) {
    struct Case {
        double surface, bar, panel;
    };
    // The bar takes the surface width less 48, at most 520 and at least 0: 344 gives 296 and 30
    // gives 0. The panel stays between 220 and 320, so it can be wider than a very narrow surface.
    const Case cases[] = {
        {1000, 520, 320}, {568, 520, 320}, {344, 296, 320}, {200, 152, 220}, {48, 0, 220}, {30, 0, 220}, {0, 0, 220},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.surface);
        EXPECT_DOUBLE_EQ(playModeControlBarWidth(c.surface), c.bar);
        EXPECT_DOUBLE_EQ(playModeTranscriptPanelWidth(c.surface), c.panel);
    }
    struct Height {
        double surface, maxHeight;
    };
    // The limit is six tenths of the surface height, held between 240 and 520: 500 gives 300, 300
    // would give 180 and is raised to 240, and 2000 would give 1200 and is cut to 520.
    for (const Height& h : {Height{0, 240}, Height{300, 240}, Height{500, 300}, Height{800, 480}, Height{2000, 520}}) {
        SCOPED_TRACE(h.surface);
        EXPECT_DOUBLE_EQ(playModeTranscriptPanelMaxHeight(h.surface), h.maxHeight);
    }
    EXPECT_EQ(playModeTopInset(true), 72);
    EXPECT_EQ(playModeTopInset(false), 40);
    EXPECT_EQ(playModeClusterTopPadding(true), 72);
    EXPECT_EQ(playModeClusterTopPadding(false), 16);
}

}  // namespace
}  // namespace tovrin
