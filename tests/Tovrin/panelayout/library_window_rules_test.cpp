/*
 * Checks the plain functions behind the library window: reading its size from text, placing its
 * frame, deciding on immersive viewing and the side pane, resizing the inspector and composing the
 * title. The functions are called directly with values, without a window, and the tests share no
 * state. Most cases sit at a limit or use input that has no usable value.
 */
#include "Tovrin/panelayout/library_window_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovrin {
namespace {

// The whole text must be a number, fractions included. Hexadecimal and exponents are read, while
// blanks at either end, trailing units, infinities, NaN and a value too large for a double give
// nothing.
TEST(LibraryWindowRulesTest, DimensionsParseOnlyAsWholeNumbers) {
    struct Case {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"900", 900},        {"1000.5", 1000.5}, {"+720", 720},  {"-5", -5},         {"1e3", 1000},
        {"0x10", 16},        {" 900", {}},       {"900 ", {}},   {"nine", {}},       {"", {}},
        {"12px", {}},        {"inf", {}},        {"nan", {}},    {"+-3", {}},        {"1e999", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseWindowDimension(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(parseWindowDimension(nullptr), std::nullopt);
}

// The order of steps matters: a missing or unreadable side takes its default, then it is raised to
// 720 × 420, and last it is cut to the screen.
TEST(LibraryWindowRulesTest, AutomationSizeIsRaisedToTheMinimumAndLimitedToTheScreen) {
    // The height is below the default of 800, so the default case also shows the cut to the
    // screen.
    const WindowContentSize screen{1280, 760};
    struct Case {
        const char* width;
        const char* height;
        WindowContentSize expected;
    } cases[] = {
        {"600", "300", {720, 420}},          // below the minimum
        {" 900", "word", {1280, 760}},       // unparsable: 1280 × 800, then the screen
        {nullptr, nullptr, {1280, 760}},     // nothing asked
        {"5000", "5000", {1280, 760}},       // larger than the screen
        {"1000", "600", {1000, 600}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(uiTestWindowContentSize(c.width, c.height, screen), c.expected)
            << (c.width ? c.width : "null") << " x " << (c.height ? c.height : "null");
    // A screen smaller than the minimum wins over it.
    EXPECT_EQ(uiTestWindowContentSize("600", "300", {640, 400}), (WindowContentSize{640, 400}));
}

TEST(LibraryWindowRulesTest, FramesAreCentredInWholePixels) {
    // Half of the spare room goes on each side: (1280 − 720) / 2 = 280 and (800 − 420) / 2 = 190.
    EXPECT_EQ(centredWindowFrame({0, 0, 1280, 800}, 720, 420), (WindowFrame{280, 190, 720, 420}));
    // The width is rounded up to 1001, which leaves 279 to share, and the left side gets the
    // smaller half, 139. The top counts from the area's own origin: 24 + (776 − 600) / 2 = 112.
    EXPECT_EQ(centredWindowFrame({0, 24, 1280, 776}, 1000.5, 600), (WindowFrame{139, 112, 1001, 600}));
}

TEST(LibraryWindowRulesTest, OnlyAnImmersiveVideoOrImageViewerIsImmersive) {
    // The first flag counts only for video and the second only for images; the swapped flags below
    // must not carry over.
    EXPECT_TRUE(isImmersiveViewerActive(ViewerMode::video, true, false));
    EXPECT_TRUE(isImmersiveViewerActive(ViewerMode::image, false, true));
    EXPECT_FALSE(isImmersiveViewerActive(ViewerMode::video, false, true));
    EXPECT_FALSE(isImmersiveViewerActive(ViewerMode::image, true, false));
    for (ViewerMode mode : {ViewerMode::browser, ViewerMode::audio, ViewerMode::document, ViewerMode::filePreview})
        EXPECT_FALSE(isImmersiveViewerActive(mode, true, true));
    // A true first argument overrules the wish in the second.
    EXPECT_TRUE(isSidePaneWanted(false, true));
    EXPECT_FALSE(isSidePaneWanted(true, true));
    EXPECT_FALSE(isSidePaneWanted(false, false));
}

// The translation is subtracted from the width at the start of the drag, and the result is held
// within 240 and 400: 300 − 200 gives 100, so 240. A NaN translation leaves the start width.
TEST(LibraryWindowRulesTest, ResizeMeasuresFromTheStartAndClamps) {
    struct Case {
        double start, translation, expected;
    } cases[] = {
        {300, -100, 400},  // left widens, to the upper limit
        {300, 200, 240},   // right narrows, to the lower limit
        {300, -40, 340},
        {300, std::numeric_limits<double>::quiet_NaN(), 300},
    };
    for (const auto& c : cases) EXPECT_EQ(inspectorDragWidth(c.start, c.translation), c.expected) << c.translation;
    // One adjustment is 20 points under the same limits, so 390 stops at 400 and not at 410.
    EXPECT_EQ(inspectorAdjustedWidth(390, InspectorAdjustment::increment), 400);
    EXPECT_EQ(inspectorAdjustedWidth(250, InspectorAdjustment::decrement), 240);
    EXPECT_EQ(inspectorAdjustedWidth(300, InspectorAdjustment::increment), 320);
    EXPECT_EQ(inspectorResizeValueText(240), "240 points");
    // The fraction is dropped, not rounded.
    EXPECT_EQ(inspectorResizeValueText(333.9), "333 points");
}

TEST(LibraryWindowRulesTest, TitleCarriesTheSubtitleWhenThereIsOne) {
    EXPECT_EQ(libraryWindowTitleText("Clips", std::string("~/Movies")), "Clips \u2014 ~/Movies");
    // An empty subtitle is still a subtitle and keeps the dash; only nullopt leaves it out.
    EXPECT_EQ(libraryWindowTitleText("Clips", std::string()), "Clips \u2014 ");
    EXPECT_EQ(libraryWindowTitleText("Clips", std::nullopt), "Clips");
}

}  // namespace
}  // namespace tovrin
