/*
 * Checks the choices behind the video surface as plain functions from facts to a result, so no
 * window, player or real input event is needed. They cover where the picture lies, what a scroll
 * or pinch does, which overlay is shown and with what words, which paused frame Live Text reads,
 * and what the surface says to accessibility. Each test walks a table of inputs and expected
 * results, and the row is named in the trace when it fails. The tests share nothing but the two
 * constants for odd numbers.
 */
#include "Tovrin/videoviewer/video_surface_decisions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovrin {
namespace {

// Both constants are at namespace scope so that the lambdas below can use them without a capture;
// a lambda with a capture would not convert to the plain function pointer in the pinch table.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(VideoSurfaceDecisionsTest, ThePictureIsCentredZoomedAndMovedDownByAPositiveOffset) {
    // The rectangle is the scaled picture centred in the view, then moved by the offset. At zoom 2
    // the width is 3840, so the left edge is (960 - 3840) / 2 - 10 = -1450, and the top is (540 -
    // 2160) / 2 - 20 = -830. The offset is in view points and is not scaled with the zoom.
    const struct {
        const char* name;
        std::optional<PixelSize> size;
        double scale;
        QPointF offset;
        QRectF expected;
        bool hasSize;
    } cases[] = {
        {"1080p at 1 in a 960 × 540 view", PixelSize{1920, 1080}, 1, {0, 0}, {-480, -270, 1920, 1080}, true},
        {"moved right and down", PixelSize{1920, 1080}, 1, {100, 50}, {-380, -220, 1920, 1080}, true},
        {"zoomed to half", PixelSize{1920, 1080}, 0.5, {0, 0}, {0, 0, 960, 540}, true},
        {"moved left and up", PixelSize{1920, 1080}, 2, {-10, -20}, {-1450, -830, 3840, 2160}, true},
        {"unknown size: the bounds, whatever zoom and offset", std::nullopt, 3, {100, 50}, {0, 0, 960, 540}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VideoFramePlacement placed = placeVideoFrame({0, 0, 960, 540}, c.size, c.scale, c.offset);
        EXPECT_EQ(placed.rect, c.expected);
        EXPECT_EQ(placed.hasVideoSize, c.hasSize);
    }
    // The width is the tighter side: 400 * 1080 / 1920 = 225 high, with (400 - 225) / 2 = 87.5
    // above and below. A picture with a zero side has no aspect ratio, so the whole bounds come
    // back.
    EXPECT_EQ(aspectFitRect({0, 0, 400, 400}, 1920, 1080), QRectF(0, 87.5, 400, 225));
    EXPECT_EQ(aspectFitRect({0, 0, 400, 400}, 0, 1080), QRectF(0, 0, 400, 400));
}

TEST(VideoSurfaceDecisionsTest, AScrollPansOrStepsByTheLargerDeltaAboveHalfAPoint) {
    using D = VideoScrollDecision;
    // Without panning, the delta with the larger absolute value decides, and its sign gives the
    // direction: -3 against 1 steps backward. It must be above 0.5, so exactly 0.5 is passed on.
    // On a tie dy wins, which is why (-1, 1) steps forward and (2, -2) backward. When the picture
    // can pan, even a zero delta pans and is not passed on.
    const struct {
        bool canPan;
        double dx, dy;
        D expected;
    } cases[] = {
        {false, 0.4, 0.4, D::passOn},       {false, -3, 1, D::stepBackward}, {false, 1, 1, D::stepForward},
        {false, 0, -0.6, D::stepBackward},  {false, 0.5, 0, D::passOn},      {false, 0, 0.5, D::passOn},
        {false, 0.6, 0.5, D::stepForward},  {false, -1, 1, D::stepForward},  {false, 2, -2, D::stepBackward},
        {false, kNaN, 0, D::passOn},        {false, 0, kInf, D::stepForward}, {true, 0, 0, D::pan},
        {true, 0.1, -0.2, D::pan},          {true, -40, 3, D::pan},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.canPan << " " << c.dx << " " << c.dy);
        // The decisions are compared by their text, so a failure prints names rather than bare
        // enum numbers.
        EXPECT_STREQ(rawValue(decideVideoScroll(c.canPan, c.dx, c.dy)), rawValue(c.expected));
    }
    // The first pair is used as it is when it is not zero. Otherwise the second is divided by 8,
    // as Qt counts wheel angles in eighths of a degree: -120 becomes -15.
    EXPECT_EQ(videoScrollDeltas({3, -4}, {120, 0}), QPointF(3, -4));
    EXPECT_EQ(videoScrollDeltas({0, 0}, {0, -120}), QPointF(0, -15));
}

TEST(VideoSurfaceDecisionsTest, APinchIsHandledOnlyOverTheShownSurfaceOfItsOwnWindowWithoutASheet) {
    using K = MagnifyDecision::Kind;
    // The default facts already meet the other conditions, so setting the step alone gives a
    // handled pinch with the factor 1 + 0.25. Every failing row starts from a copy of this and
    // spoils one fact, which shows that each condition is enough by itself to pass the event on.
    MagnifyEventFacts handled;
    handled.magnification = 0.25;
    EXPECT_EQ(decideMagnify(handled), (MagnifyDecision{K::magnify, 1.25}));
    const struct {
        const char* name;
        void (*edit)(MagnifyEventFacts&);
    } failing[] = {
        {"not a magnify event", [](MagnifyEventFacts& f) { f.isMagnify = false; }},
        {"surface in no window", [](MagnifyEventFacts& f) { f.surfaceInWindow = false; }},
        {"event without a window", [](MagnifyEventFacts& f) { f.eventHasWindow = false; }},
        {"another window", [](MagnifyEventFacts& f) { f.sameWindow = false; }},
        {"a sheet on the window", [](MagnifyEventFacts& f) { f.windowHasSheet = true; }},
        {"hidden", [](MagnifyEventFacts& f) { f.surfaceOrAncestorHidden = true; }},
        {"outside the bounds", [](MagnifyEventFacts& f) { f.insideBounds = false; }},
        {"outside the visible part", [](MagnifyEventFacts& f) { f.insideVisibleRect = false; }},
        {"step of -1", [](MagnifyEventFacts& f) { f.magnification = -1; }},
        {"step below -1", [](MagnifyEventFacts& f) { f.magnification = -3; }},
        {"not a number", [](MagnifyEventFacts& f) { f.magnification = kNaN; }},
        {"infinite", [](MagnifyEventFacts& f) { f.magnification = kInf; }},
    };
    for (const auto& c : failing) {
        SCOPED_TRACE(c.name);
        MagnifyEventFacts facts = handled;
        c.edit(facts);
        EXPECT_EQ(decideMagnify(facts).kind, K::passOn);
    }
    MagnifyEventFacts zero = handled;
    zero.magnification = 0;
    // A step of 0 passes all the conditions but would zoom by 1, so the event is consumed without
    // a zoom. That differs from passOn, where it is left to others.
    EXPECT_EQ(decideMagnify(zero).kind, K::swallow);
    MagnifyEventFacts shrink = handled;
    shrink.magnification = -0.2;
    EXPECT_DOUBLE_EQ(decideMagnify(shrink).factor, 0.8);
    // Zooming out uses the inverse, 1 / 1.1 and not 0.9, so one wheel step in and one step out
    // return to the same zoom.
    EXPECT_DOUBLE_EQ(wheelZoomFactor(120), 1.1);
    EXPECT_DOUBLE_EQ(wheelZoomFactor(-120), 1 / 1.1);
    EXPECT_EQ(wheelZoomFactor(0), 1);
}

TEST(VideoSurfaceDecisionsTest, TheCloudPanelGoesFirstForTheSameStandardisedFileThenTheErrorThenLoading) {
    using O = VideoSurfaceOverlay;
    const std::optional<std::string> error = "This video could not be played.\n\nCode: TVR-MED-0001";
    // The order is retrieval, error, loading, none. Retrieval counts only if its path and the
    // selected one are equal after standardising, where the "." and "x/.." steps drop out and both
    // become /Cloud/a.mov. Retrieval of another file, or with nothing selected, is ignored and the
    // later choices still apply, so a download left over from an earlier selection does not cover
    // the current video.
    const struct {
        const char* name;
        std::optional<std::filesystem::path> retrieval, selected;
        std::optional<std::string> error;
        bool loading;
        O expected;
    } cases[] = {
        {"retrieval of the selected file", "/Cloud/a.mov", "/Cloud/a.mov", std::nullopt, false, O::cloudRetrieval},
        {"same file once standardised", "/Cloud/./x/../a.mov", "/Cloud//a.mov", std::nullopt, false, O::cloudRetrieval},
        {"retrieval beats the error and loading", "/Cloud/a.mov", "/Cloud/a.mov", error, true, O::cloudRetrieval},
        {"retrieval of another file", "/Cloud/b.mov", "/Cloud/a.mov", std::nullopt, false, O::none},
        {"retrieval without a selection", "/Cloud/a.mov", std::nullopt, std::nullopt, true, O::loading},
        {"error beats loading", std::nullopt, "/m/a.mov", error, true, O::unavailable},
        {"loading", std::nullopt, "/m/a.mov", std::nullopt, true, O::loading},
        {"nothing", std::nullopt, "/m/a.mov", std::nullopt, false, O::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(rawValue(decideVideoSurfaceOverlay(c.retrieval, c.selected, c.error, c.loading)),
                     rawValue(c.expected));
    }
}

TEST(VideoSurfaceDecisionsTest, TheCloudPanelNamesTheProviderAndTheReasonWithItsSymbolAndOpacity) {
    using R = FileAvailabilityFailureReason;
    // While the file is being fetched there is no symbol and the preview keeps an opacity of 0.55;
    // after a failure it is dimmed to 0.25. Offline has a symbol of its own and the other reasons
    // share one. The provider's own text becomes the title, unless it is empty, when a general
    // title takes its place.
    const struct {
        const char* name;
        ViewerRetrievalState status;
        const char* identifier;
        const char* title;
        const char* symbol;
        double opacity;
    } cases[] = {
        {"unknown provider", ViewerRetrievalState::retrieving("/c/a.mov", std::nullopt), "viewer.cloudRetrieving",
         "Loading from cloud storage…", "", 0.55},
        {"iCloud Drive", ViewerRetrievalState::retrieving("/c/a.mov", CloudProviderIdentity::iCloudDrive()),
         "viewer.cloudRetrieving", "Loading from iCloud Drive…", "", 0.55},
        {"named", ViewerRetrievalState::retrieving("/c/a.mov", CloudProviderIdentity::named("Nextcloud Work")),
         "viewer.cloudRetrieving", "Loading from Nextcloud Work…", "", 0.55},
        {"offline", ViewerRetrievalState::failed("/c/a.mov", R::of(R::Kind::offline)), "viewer.cloudFailed",
         "Offline (file unavailable)", "wifi.slash", 0.25},
        {"cancelled", ViewerRetrievalState::failed("/c/a.mov", R::of(R::Kind::cancelled)), "viewer.cloudFailed",
         "Download cancelled", "exclamationmark.icloud", 0.25},
        {"missing", ViewerRetrievalState::failed("/c/a.mov", R::of(R::Kind::missing)), "viewer.cloudFailed", "File not found",
         "exclamationmark.icloud", 0.25},
        {"corrupt", ViewerRetrievalState::failed("/c/a.mov", R::of(R::Kind::corrupt)), "viewer.cloudFailed",
         "File appears damaged", "exclamationmark.icloud", 0.25},
        {"permission", ViewerRetrievalState::failed("/c/a.mov", R::of(R::Kind::permissionDenied)), "viewer.cloudFailed",
         "Permission denied", "exclamationmark.icloud", 0.25},
        {"provider text", ViewerRetrievalState::failed("/c/a.mov", R::providerError("Quota exceeded")), "viewer.cloudFailed",
         "Quota exceeded", "exclamationmark.icloud", 0.25},
        {"provider without text", ViewerRetrievalState::failed("/c/a.mov", R::providerError("")), "viewer.cloudFailed",
         "Cloud storage error", "exclamationmark.icloud", 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CloudRetrievalPanel panel = cloudRetrievalPanel(c.status, "Talk.mov");
        EXPECT_EQ(panel.identifier, c.identifier);
        EXPECT_EQ(panel.title, c.title);
        EXPECT_EQ(panel.symbol, c.symbol);
        EXPECT_DOUBLE_EQ(panel.previewOpacity, c.opacity);
    }
    // The message follows the same reason as the title. With an empty provider text it is whatever
    // the reason itself gives as its message.
    EXPECT_EQ(cloudRetrievalPanel(ViewerRetrievalState::failed("/c/a.mov", R::providerError("Quota exceeded")), "").message,
              "Quota exceeded");
    EXPECT_EQ(cloudRetrievalPanel(ViewerRetrievalState::failed("/c/a.mov", R::providerError("")), "").message,
              R::providerError("").message());
    // A failed state built by hand can lack a reason, which the failed() calls above always
    // supply. The panel must then fall back to the general title rather than read an empty
    // optional.
    ViewerRetrievalState noReason{"/c/a.mov", ViewerRetrievalState::Status::failed, std::nullopt, std::nullopt};
    EXPECT_EQ(cloudRetrievalPanel(noReason, "").title, "Cloud storage error");
}

TEST(VideoSurfaceDecisionsTest, TheLiveTextKeyIsThePausedFrameInWholeMilliseconds) {
    const std::filesystem::path url = "/m/a.mov";
    // A key exists only with Live Text on, no error, the video paused, a file and a finite time.
    // Whole milliseconds let the key be compared exactly: 12.3456 s is 12345.6 ms and becomes
    // 12346. The 12.5 ms row tells rounding away from zero, 13, from rounding to even, 12.
    const struct {
        const char* name;
        bool enabled, error, playing;
        std::optional<std::filesystem::path> url;
        double time;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"paused at 12.3456 s", true, false, false, url, 12.3456, 12346},
        {"half a millisecond rounds away from zero", true, false, false, url, 0.0125, 13},
        {"a negative time is 0", true, false, false, url, -4, 0},
        {"Live Text off", false, false, false, url, 1, std::nullopt},
        {"an error", true, true, false, url, 1, std::nullopt},
        {"playing", true, false, true, url, 1, std::nullopt},
        {"no file", true, false, false, std::nullopt, 1, std::nullopt},
        {"time not a number", true, false, false, url, kNaN, std::nullopt},
        {"time infinite", true, false, false, url, kInf, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto key = videoLiveTextKey(c.enabled, c.error, c.playing, c.url, c.time);
        // This stops the test when only one side has a value, so the comparison below runs with
        // both present.
        ASSERT_EQ(key.has_value(), c.expected.has_value());
        if (key) { EXPECT_EQ(*key, (LiveTextKey{url, c.expected})); }
    }
}

TEST(VideoSurfaceDecisionsTest, TheSurfaceReadsTheFailureOrItsZoom) {
    // A failure text comes before the zoom, even for a fitted picture. The percentage is cut and
    // not rounded: 2.349 reads 234%, not 235%.
    EXPECT_EQ(videoSurfaceAccessibilityText(std::string("It broke.\n\nCode: TVR-MED-0001"), true, 1),
              "Video Unavailable. It broke.\n\nCode: TVR-MED-0001");
    EXPECT_EQ(videoSurfaceAccessibilityText(std::nullopt, true, 0.5), "Video zoom, Fit, 50%");
    EXPECT_EQ(videoSurfaceAccessibilityText(std::nullopt, false, 2.349), "Video zoom, Custom, 234%");
}

}  // namespace
}  // namespace tovrin
