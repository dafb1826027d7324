// The video toolbar's texts and enabled states from what it reads: the
// back and previous/next help titles by context, the zoom percentage and
// slider range, the snapshot controls and the status line's three forms.
#include "Tovrin/videoviewer/video_toolbar_decisions.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(VideoToolbarDecisions, HelpTitlesFollowTheContext) {
    struct Case {
        bool returns, playlist, search;
        const char *back, *previous, *next;
    };
    // The back title depends on the return entries alone, while the previous and next titles look
    // at the playlist first and the search second. The last row sets all three, so it shows both
    // the order and that the back title is chosen separately.
    const Case cases[] = {
        {false, false, false, "Back to Browser", "Previous video", "Next video"},
        {true, false, false, "Back to Previous File", "Previous video", "Next video"},
        {false, false, true, "Back to Browser", "Previous search match", "Next search match"},
        // A playlist wins over search navigation.
        {true, true, true, "Back to Previous File", "Previous Moment", "Next Moment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.previous);
        // Facts that are not named keep their defaults, so each test sets just those its result
        // depends on.
        const auto d = videoToolbarDecisions(
            {.hasReturnEntries = c.returns, .hasMomentPlaylist = c.playlist, .hasSearchNavigation = c.search});
        EXPECT_EQ(d.backTitle, c.back);
        EXPECT_EQ(d.previousTitle, c.previous);
        EXPECT_EQ(d.nextTitle, c.next);
    }
}

TEST(VideoToolbarDecisions, ZoomPercentageAndSliderRange) {
    struct Case {
        double scale, fit;
        const char* percent;
        double minimum, maximum;
    };
    // The percentage is cut, not rounded, so 0.999 reads 99%. The slider starts at half the fit
    // scale, 0.4 giving 0.2, but with a fit of 0.02 the half, 0.01, gives way to 0.05. It ends at
    // 8, or at the fit scale when that is larger, as with 10. The percentage shows the real zoom
    // even beyond the slider: 12 reads 1200% with a maximum of 10.
    const Case cases[] = {
        {1.0, 1.0, "100%", 0.5, 8}, {2.5, 1.0, "250%", 0.5, 8}, {0.999, 0.4, "99%", 0.2, 8},
        {0.05, 0.02, "5%", 0.05, 8}, {12, 10, "1200%", 5, 10}, {0.3333, 0.5, "33%", 0.25, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        const auto d = videoToolbarDecisions({.zoomScale = c.scale, .fitScale = c.fit});
        EXPECT_EQ(d.zoomPercentage, c.percent);
        EXPECT_DOUBLE_EQ(d.zoomMinimum, c.minimum);
        EXPECT_DOUBLE_EQ(d.zoomMaximum, c.maximum);
    }
}

TEST(VideoToolbarDecisions, SnapshotControlsAndStatusLine) {
    using Kind = VideoSnapshotStatusLine::Kind;
    struct Case {
        const char* name;
        VideoToolbarFacts facts;
        bool enabled;
        VideoSnapshotStatusLine status;
    };
    // A snapshot needs a loaded file and no save in progress. An empty status means that no line
    // is shown. The last two values of a status say whether it reveals a saved file and whether it
    // has the error colour. They are independent: after a failure that follows an earlier save
    // both are true, because the earlier file still exists to be shown.
    const Case cases[] = {
        {"no file", {.hasLoadedFile = false}, false, {}},
        {"idle", {.hasLoadedFile = true}, true, {}},
        {"saving", {.hasLoadedFile = true, .isSavingSnapshot = true}, false, {Kind::saving, "Saving...", false, false}},
        {"saved", {.hasLoadedFile = true, .snapshotStatusMessage = "Saved a.jpg", .hasLastSnapshot = true}, true,
         {Kind::message, "Saved a.jpg", true, false}},
        {"no video: a disabled plain text",
         {.hasLoadedFile = false, .snapshotStatusMessage = "No video is loaded."}, false,
         {Kind::message, "No video is loaded.", false, false}},
        {"failed after an earlier save: error colour, still reveals the earlier file",
         {.hasLoadedFile = true,
          .snapshotStatusMessage = "The current video frame could not be saved.\n\nCode: TVR-MED-0005",
          .hasLastSnapshot = true,
          .lastSnapshotFailed = true},
         true,
         {Kind::message, "The current video frame could not be saved.\n\nCode: TVR-MED-0005", true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = videoToolbarDecisions(c.facts);
        EXPECT_EQ(d.snapshotEnabled, c.enabled);
        // The whole status is compared at once, so a wrong flag fails the row even when the text
        // is right.
        EXPECT_EQ(d.status, c.status);
    }
    EXPECT_TRUE(videoToolbarDecisions({.canMoveToTrash = true}).trashEnabled);
    EXPECT_FALSE(videoToolbarDecisions({.canMoveToTrash = false}).trashEnabled);
    // Play mode needs more than a loaded file: a file marked unavailable turns it off again.
    EXPECT_TRUE(videoToolbarDecisions({.hasLoadedFile = true}).playModeEnabled);
    EXPECT_FALSE(videoToolbarDecisions({.hasLoadedFile = true, .isUnavailable = true}).playModeEnabled);
}

}  // namespace
}  // namespace tovrin
