/*
 * Calls the image viewer's decision functions with plain values and compares what they return,
 * without creating a widget. Geometry, content choice and slider range are checked as tables,
 * where a row holds the inputs beside the expected result and a loop feeds it to one function.
 * Live Text, readouts, toolbar and help texts are checked by direct calls. The toolbar test alone
 * carries state from step to step: it keeps changing one facts object, so the order of its
 * assignments matters.
 */
#include "Tovrin/mediaviewers/imageviewer_control/image_viewer_decisions.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovrin {
namespace {

// The first fields are the inputs and the last five are the expected sizes. Displayed is the
// picture's size as turned on screen, pixels its own size before turning; they differ after a
// quarter turn, where 300 × 600 is displayed for a 600 × 300 picture.
struct GeometryCase {
    const char* name;
    QSizeF size;
    AppPaneContentOcclusion occlusion;
    std::optional<PixelSize> displayed;
    std::optional<PixelSize> pixels;
    double zoom;
    bool immersive;
    QSizeF available, viewport, shown, frame, content;
};

// In the first row the panes take 120 from the width and the toolbar 47 from the height, leaving
// 680 × 553. The viewport is 32 less each way, 648 × 521. The 400 × 300 picture at zoom 2 becomes
// 800 × 600, and the content adds 32 again for 832 × 632, which is larger than the available area
// and so stands.
TEST(ImageViewerGeometry, FollowsTheSizeOcclusionZoomAndRotationAsATable) {
    const GeometryCase cases[] = {
        {"regular with a leading pane", {800, 600}, {120, 0}, PixelSize{400, 300}, PixelSize{400, 300}, 2, false,
         {680, 553}, {648, 521}, {800, 600}, {800, 600}, {832, 632}},
        // The content is never smaller than the viewport plus its insets.
        {"small picture inside a large viewport", {800, 600}, {0, 0}, PixelSize{100, 50}, PixelSize{100, 50}, 1, false,
         {800, 553}, {768, 521}, {100, 50}, {100, 50}, {800, 553}},
        {"negative occlusion is not subtracted", {800, 600}, {-50, -10}, PixelSize{10, 10}, PixelSize{10, 10}, 1, false,
         {800, 553}, {768, 521}, {10, 10}, {10, 10}, {800, 553}},
        {"play mode ignores the panes and the toolbar", {800, 600}, {200, 200}, PixelSize{10, 10}, PixelSize{10, 10},
         1, true, {800, 600}, {768, 568}, {10, 10}, {10, 10}, {800, 600}},
        // A quarter turn swaps the rotated stack, not the picture inside it.
        {"quarter turn", {1000, 800}, {0, 0}, PixelSize{300, 600}, PixelSize{600, 300}, 1.5, false, {1000, 753},
         {968, 721}, {450, 900}, {900, 450}, {1000, 932}},
        {"tiny viewport gives 0, not negative", {20, 60}, {0, 0}, PixelSize{10, 10}, PixelSize{10, 10}, 1, false,
         {20, 13}, {0, 0}, {10, 10}, {10, 10}, {42, 42}},
        {"panes wider than the window", {300, 600}, {200, 200}, std::nullopt, std::nullopt, 1, false, {0, 553},
         {0, 521}, {320, 521}, {320, 521}, {352, 553}},
        // Without a size the frame is at least 320 × 240, whatever the zoom.
        {"no pixel size", {200, 200}, {0, 0}, std::nullopt, std::nullopt, 3, true, {200, 200}, {168, 168},
         {320, 240}, {320, 240}, {352, 272}},
    };
    for (const auto& c : cases) {
        // Attaches the row's name to a failure below, since the five checks share their lines
        // across the whole table.
        SCOPED_TRACE(c.name);
        const auto g = imageViewerGeometry(c.size, c.occlusion, c.displayed, c.pixels, c.zoom, c.immersive);
        EXPECT_EQ(g.available, c.available);
        EXPECT_EQ(g.viewport, c.viewport);
        EXPECT_EQ(g.displayed, c.shown);
        EXPECT_EQ(g.imageFrame, c.frame);
        EXPECT_EQ(g.content, c.content);
    }
}

// The order is retrieval of the selected file, loading, image, error, empty. Rows set several
// inputs at once, so that a lower choice is present and must lose.
TEST(ImageViewerContent, FollowsThePrecedence) {
    const std::filesystem::path selected = "/Pictures/a.png";
    const std::optional<std::string> error = std::string("The image could not be decoded.\n\nCode: TVR-MED-0002");
    struct Case {
        const char* name;
        // The first row writes this path with an extra "." element. Path equality compares
        // elements as written, so a plain comparison with the selection would miss the match.
        std::optional<std::filesystem::path> retrieval;
        std::optional<std::filesystem::path> selected;
        bool loading, image;
        std::optional<std::string> error;
        ImageViewerContent expected;
    } cases[] = {
        {"retrieval of the selected file wins", "/Pictures/./a.png", selected, true, true, error,
         ImageViewerContent::cloudRetrieval},
        {"another file's retrieval is ignored", "/Pictures/b.png", selected, false, true, std::nullopt,
         ImageViewerContent::image},
        {"retrieval without a selection is ignored", selected, std::nullopt, false, false, std::nullopt,
         ImageViewerContent::empty},
        {"loading over a still-present image", std::nullopt, selected, true, true, std::nullopt,
         ImageViewerContent::loading},
        {"image over an old error", std::nullopt, selected, false, true, error, ImageViewerContent::image},
        {"error", std::nullopt, selected, false, false, error, ImageViewerContent::unavailable},
        {"nothing", std::nullopt, std::nullopt, false, false, std::nullopt, ImageViewerContent::empty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the texts of the two values, so a mismatch prints words rather than an enum's
        // number.
        EXPECT_EQ(rawValue(decideImageViewerContent(c.retrieval, c.selected, c.loading, c.image, c.error)),
                  std::string(rawValue(c.expected)));
    }
}

TEST(ImageViewerLiveText, KeyOnlyForAnUnrotatedLoadedPictureWithLiveTextOn) {
    const std::filesystem::path file = "/Pictures/a.png";
    // The baseline call in which a key is given; the calls below change a single argument of it,
    // so a refusal can have only that cause. The extra parentheses keep the macro from splitting
    // at the comma inside the braces.
    EXPECT_EQ(imageLiveTextKey(true, true, false, 0, file), (LiveTextKey{file, std::nullopt}));
    EXPECT_FALSE(imageLiveTextKey(false, true, false, 0, file));
    EXPECT_FALSE(imageLiveTextKey(true, false, false, 0, file));
    EXPECT_FALSE(imageLiveTextKey(true, true, true, 0, file));
    // A quarter turn either way is enough to withhold the key, even with the other conditions met.
    EXPECT_FALSE(imageLiveTextKey(true, true, false, 90, file));
    EXPECT_FALSE(imageLiveTextKey(true, true, false, 270, file));
    EXPECT_FALSE(imageLiveTextKey(true, true, false, 0, std::nullopt));
}

TEST(ImageViewerReadouts, ZoomTruncatesAndRotationShowsOnlyWhenTurned) {
    // The fraction of a percent is dropped, not rounded: 1.239 is 123.9 percent and reads 123%,
    // and 0.0999 further down reads 9% rather than 10%.
    EXPECT_EQ(imageZoomReadout(1.239), "123%");
    EXPECT_EQ(imageZoomReadout(1), "100%");
    EXPECT_EQ(imageZoomReadout(0.05), "5%");
    EXPECT_EQ(imageZoomReadout(0.0999), "9%");
    // Converting NaN or infinity to an integer is undefined in C++, so non-finite zooms need their
    // own answer, 0%.
    EXPECT_EQ(imageZoomReadout(std::numeric_limits<double>::quiet_NaN()), "0%");
    EXPECT_EQ(imageZoomReadout(std::numeric_limits<double>::infinity()), "0%");
    // No turn gives an empty optional, not the text "0°".
    EXPECT_FALSE(imageRotationReadout(0));
    EXPECT_EQ(imageRotationReadout(90), QString::fromUtf8("90°"));
    EXPECT_EQ(imageRotationReadout(270), QString::fromUtf8("270°"));
    EXPECT_EQ(imageRotationAccessibleName(270), "Rotation 270 degrees");
}

// The minimum is half the fit scale but at least 0.05, and the maximum is 8 or the fit scale if
// that is larger. A fit of 12 gives 6 to 12, and 0.02 gives 0.05 rather than 0.01. Zero and NaN
// are treated like a fit of 1.
TEST(ImageViewerReadouts, SliderRangeFollowsTheFitScale) {
    const struct {
        double fit;
        ImageZoomSliderRange expected;
    } cases[] = {
        {0.1, {0.05, 8}}, {1, {0.5, 8}}, {0.02, {0.05, 8}}, {12, {6, 12}}, {0, {0.5, 8}},
        {std::numeric_limits<double>::quiet_NaN(), {0.5, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fit);
        const auto range = imageZoomSliderRange(c.fit);
        EXPECT_DOUBLE_EQ(range.minimum, c.expected.minimum);
        EXPECT_DOUBLE_EQ(range.maximum, c.expected.maximum);
        // Also fails if either end is NaN, as comparisons with NaN are false.
        EXPECT_LE(range.minimum, range.maximum);
    }
}

TEST(ImageViewerToolbar, EnabledStatesAndNavigationHelp) {
    // Default facts describe a viewer with no picture, so the actions start disabled while
    // navigation already has its plain wording.
    ImageToolbarFacts facts;
    auto state = imageToolbarState(facts);
    EXPECT_FALSE(state.rotateEnabled);
    EXPECT_FALSE(state.playModeEnabled);
    EXPECT_FALSE(state.resetRotationEnabled);
    EXPECT_FALSE(state.trashEnabled);
    EXPECT_EQ(state.navigation.previous, "Previous image");
    EXPECT_EQ(state.navigation.next, "Next image");

    facts.hasImage = true;
    facts.rotationDegrees = 180;
    facts.canMoveToTrash = true;
    // When the picture is not fitted, the toggle offers fitting, so it must not show actual size.
    facts.isZoomedToFit = false;
    facts.hasSearchNavigation = true;
    state = imageToolbarState(facts);
    EXPECT_TRUE(state.rotateEnabled);
    EXPECT_TRUE(state.playModeEnabled);
    EXPECT_TRUE(state.resetRotationEnabled);
    EXPECT_TRUE(state.trashEnabled);
    EXPECT_FALSE(state.fitToggleShowsActualSize);
    EXPECT_EQ(state.navigation.previous, "Previous search match");

    // A playing Moment list names Moments even with a search navigation too.
    facts.hasMomentPlaylist = true;
    // The search flag is still set from above, which makes this a test of precedence between the
    // two lists.
    state = imageToolbarState(facts);
    EXPECT_EQ(state.navigation.previous, "Previous Moment");
    EXPECT_EQ(state.navigation.next, "Next Moment");
}

TEST(ImageViewerToolbar, HelpTextsNameTheirShortcutRows) {
    // A help text points at a member of the shortcut policy instead of holding a key name, so the
    // test compares which member it names.
    EXPECT_EQ(imagePlayModeHelp().row, &CommandShortcutPolicy::playMode);
    EXPECT_EQ(imagePlayModeHelp().title, "Enter Play Mode");
    EXPECT_EQ(imageExitPlayModeHelp().row, &CommandShortcutPolicy::playMode);
    // Leaving play mode shares the row for entering it and adds Esc as a second way out.
    EXPECT_EQ(imageExitPlayModeHelp().extraAlternative, "Esc");
    EXPECT_EQ(imageZoomInHelp().row, &CommandShortcutPolicy::zoomIn);
    EXPECT_EQ(imageZoomOutHelp().row, &CommandShortcutPolicy::zoomOut);
    EXPECT_EQ(imageFitHelp().row, &CommandShortcutPolicy::fit);
    EXPECT_EQ(imageActualSizeHelp().row, &CommandShortcutPolicy::actualSize);
}

}  // namespace
}  // namespace tovrin
