/*
 * Drives a VideoPlayerSurface in a window that is never put on the screen and checks what it hands
 * to its owner. The fixture sets the surface's action callbacks to lambdas that append a short
 * string to one list, so a test compares which actions ran and in what order. Input arrives in two
 * ways: a test edits the fixture's state struct and passes it through setState again, or it sends
 * mouse and scroll input to the inner player view. A single click is resolved by a timer, so the
 * event loop has to run before the list is read. Other tests read the context menu, the
 * accessibility tree, the Live Text host and the pixels of a real movie.
 */
#include "Tovrin/videoviewer/videoviewer_ui/video_player_surface.h"

#include "Tovrin/videoviewer/videoviewer_ui/live_text_overlay_host_view.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_state_overlays.h"
#include "Tovrin/videoviewer/videoviewer_ui/zoomable_video_player_view.h"
#include "tests/support/event_wait.h"
#include "tests/support/ffmpeg_tool.h"
#include "tests/support/temp_folder.h"
#include "tests/support/widget_harness.h"

#include <QAccessible>
#include <QMediaPlayer>
#include <QMenu>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoSink>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovrin {
namespace {

// The display name comes from the path alone, so "/m/a.mov" gives "a.mov"; filename() parses text
// and reads nothing from the disk.
FileItem videoItem(const char* path) {
    return FileItem::placeholder(path, std::filesystem::path(path).filename().string(), false, MediaKind::video, false,
                                 std::nullopt);
}

// The surface in a shown window, every action recorded by name.
class VideoPlayerSurfaceTest : public ::testing::Test {
protected:
    // The callbacks are installed before the first setState and before show, so what the surface
    // reports during its first layout is already recorded.
    VideoPlayerSurfaceTest() {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QVBoxLayout(&window);
        // Without margins the surface fills the window, so a 480 × 270 window gives a 480 × 270
        // viewport and the points used in the tests need no offset.
        layout->setContentsMargins(0, 0, 0, 0);
        surface = new VideoPlayerSurface({}, &window);
        layout->addWidget(surface);
        auto& a = surface->actions;
        // int() cuts toward zero, so a pan by (0.1, 0.2) is recorded as "pan 0 0". The entry then
        // proves that the call was made, not how far it went.
        a.pan = [this](double dx, double dy) { calls.push_back("pan " + std::to_string(int(dx)) + " " + std::to_string(int(dy))); };
        a.stepFrames = [this](int n) { calls.push_back("step " + std::to_string(n)); };
        a.setZoomScale = [this](double s) { calls.push_back("zoom " + std::to_string(s)); };
        a.togglePlayback = [this] { calls.push_back("toggle"); };
        a.zoomToFit = [this] { calls.push_back("fit"); };
        a.zoomToActualSize = [this] { calls.push_back("actual"); };
        a.revealImmersiveControls = [this] { calls.push_back("reveal"); };
        a.retryRetrieval = [this] { calls.push_back("retry"); };
        a.showInFileManager = [this] { calls.push_back("reveal-file"); };
        // Sizes go to their own list, so a layout pass never disturbs the exact comparisons of
        // calls.
        a.setViewportSize = [this](double w, double h) { viewports.push_back({w, h}); };
        // A short delay keeps the tests quick. The 60 ms waits below are three times as long, so a
        // click still pending would have fired by then.
        surface->setSingleClickDelay(std::chrono::milliseconds(20));
        state.loadedURL = "/m/a.mov";
        state.selectedItem = videoItem("/m/a.mov");
        surface->setState(state);
        window.resize(480, 270);
        window.show();
        test::awaitEvents();
    }

    QWidget window;
    // The window owns the surface through the Qt parent, so this pointer is never deleted here.
    VideoPlayerSurface* surface = nullptr;
    // Kept between calls: a test changes single fields and passes the whole struct again, so
    // fields set earlier in the same test still apply.
    VideoPlayerSurfaceState state;
    std::vector<std::string> calls;
    std::vector<std::pair<double, double>> viewports;
};

TEST_F(VideoPlayerSurfaceTest, AClickTogglesAfterTheIntervalAndADoubleClickTogglesOnceAndSwitchesTheZoom) {
    QTest::mouseClick(surface->playerView(), Qt::LeftButton, Qt::NoModifier, {240, 135});
    EXPECT_TRUE(calls.empty());  // not before the double-click interval
    ASSERT_TRUE(test::runEventsUntil([&] { return !calls.empty(); }));
    EXPECT_EQ(calls, (std::vector<std::string>{"toggle"}));

    calls.clear();
    QTest::mouseDClick(surface->playerView(), Qt::LeftButton, Qt::NoModifier, {240, 135});
    // Waits past the click delay, so a second toggle left over from the first press of the double
    // click would appear in the list.
    test::awaitEvents(60);
    EXPECT_EQ(calls, (std::vector<std::string>{"toggle", "actual"}));
    calls.clear();
    // The double click asks for the zoom that is not in use: actual size above, and fit here,
    // where the state says the picture is no longer fitted.
    state.isZoomedToFit = false;
    state.isImmersive = true;
    surface->setState(state);
    QTest::mouseDClick(surface->playerView(), Qt::LeftButton, Qt::NoModifier, {240, 135});
    test::awaitEvents(60);
    // Play mode is on, yet a double click does not ask for the controls as the single click below
    // does.
    EXPECT_EQ(calls, (std::vector<std::string>{"toggle", "fit"}));
    calls.clear();
    QTest::mouseClick(surface->playerView(), Qt::LeftButton, Qt::NoModifier, {240, 135});
    // Waits for both entries, since stopping at the first could read the list before "reveal" is
    // added.
    ASSERT_TRUE(test::runEventsUntil([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls, (std::vector<std::string>{"toggle", "reveal"}));  // play mode shows the controls
}

TEST_F(VideoPlayerSurfaceTest, ADragPansByEachChangeOnlyPastTenPoints) {
    QWidget* view = surface->playerView();
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, {100, 100});
    // Four points from the press is still within the threshold, so nothing may be reported yet.
    QTest::mouseMove(view, {104, 100});
    EXPECT_TRUE(calls.empty());
    // Now 12 points from the press. The first pan covers the whole way, including the 4 points
    // held back; the next one covers just the change from (112, 100) to (120, 106), which is 8 and
    // 6.
    QTest::mouseMove(view, {112, 100});
    QTest::mouseMove(view, {120, 106});
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, {120, 106});
    // Runs past the click delay, so a release mistaken for a click would add a "toggle".
    test::awaitEvents(60);
    EXPECT_EQ(calls, (std::vector<std::string>{"pan 12 0", "pan 8 6"}));  // no click after a drag
}

TEST_F(VideoPlayerSurfaceTest, ScrollingStepsOrPansAndTheViewportFollowsTheSize) {
    // The return value tells whether the scroll was used. A delta of -3 across and 1 down becomes
    // one step of -1, not three steps.
    EXPECT_TRUE(surface->playerView()->scroll(-3, 1));
    // Too small to step: it is refused and leaves no entry in the list.
    EXPECT_FALSE(surface->playerView()->scroll(0.4, 0.4));
    state.canPan = true;
    surface->setState(state);
    // Once panning is possible even a tiny delta is used, where 0.4 was refused for stepping.
    EXPECT_TRUE(surface->playerView()->scroll(0.1, 0.2));
    EXPECT_EQ(calls, (std::vector<std::string>{"step -1", "pan 0 0"}));
    ASSERT_FALSE(viewports.empty());
    // Just the newest size is compared, because a layout may report more than one on the way.
    EXPECT_EQ(viewports.back(), (std::pair<double, double>{480, 270}));
    window.resize(640, 360);
    test::awaitEvents();
    EXPECT_EQ(viewports.back(), (std::pair<double, double>{640, 360}));
}

TEST_F(VideoPlayerSurfaceTest, OneOverlayShowsAtATimeAndTheCloudButtonsCallOnlyTheirOwnAction) {
    state.isShowingLoadingIndicator = true;
    surface->setState(state);
    QWidget* loading = test::find(surface, "viewer.video.loading");
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(loading->isVisible());
    // The indicator lies over the picture, so the mouse has to pass through it to the player
    // below.
    EXPECT_TRUE(loading->testAttribute(Qt::WA_TransparentForMouseEvents));

    // The loading flag stays set. The error must win over it, or both overlays would show at once.
    state.errorMessage = "This video could not be played.\n\nCode: TVR-MED-0001";
    surface->setState(state);
    EXPECT_FALSE(loading->isVisible());
    auto* unavailable = surface->findChild<VideoUnavailableView*>();
    ASSERT_NE(unavailable, nullptr);
    EXPECT_TRUE(unavailable->isVisible());
    EXPECT_EQ(surface->accessibleName(), QStringLiteral("Video Unavailable. This video could not be played.\n\nCode: TVR-MED-0001"));

    // The error message stays set too, and the failed retrieval wins over it. The failure spells
    // the path "/m/./a.mov", which std::filesystem::path does not compare equal to "/m/a.mov", yet
    // the panel must show for the loaded file.
    state.retrieval = ViewerRetrievalState::failed(
        "/m/./a.mov", FileAvailabilityFailureReason::of(FileAvailabilityFailureReason::Kind::offline));
    surface->setState(state);
    test::awaitEvents();
    EXPECT_FALSE(unavailable->isVisible());
    ASSERT_NE(test::find(surface, "viewer.cloudFailed"), nullptr);
    test::click(surface, "viewer.cloudRetry");
    EXPECT_EQ(calls, (std::vector<std::string>{"retry"}));
    QPushButton* reveal = nullptr;
    // This button is found by its visible text, so a change of wording makes the assertion below
    // fail.
    for (auto* button : surface->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Show in File Manager")) reveal = button;
    ASSERT_NE(reveal, nullptr);
    test::click(reveal);
    // One new entry for each click: neither button may also run the other's action.
    EXPECT_EQ(calls, (std::vector<std::string>{"retry", "reveal-file"}));
}

TEST_F(VideoPlayerSurfaceTest, TheContextMenuHasTagRowsOnlyWithAStoreAndFindsSimilarOnlyWithVisualSearch) {
    auto menu = surface->makeContextMenu();
    ASSERT_EQ(menu->actions().size(), 1);  // no tag rows, no divider
    QAction* similar = menu->actions().front();
    EXPECT_EQ(similar->objectName(), QStringLiteral("viewer.find-similar-images"));
    EXPECT_EQ(similar->text(), QStringLiteral("Find Visually Similar"));
    EXPECT_FALSE(similar->isEnabled());

    std::vector<std::string> found;
    surface->actions.findVisuallySimilar = [&found](const std::filesystem::path& url, MediaKind) { found.push_back(url); };
    // The row carries an empty callback; the test looks at where the row stands and never triggers
    // it.
    surface->actions.tagRangeRows = [] { return std::vector<VideoSurfaceMenuRow>{{"Tag at Playhead (00:12)", true, {}}}; };
    state.isVisualSearchAvailable = true;
    surface->setState(state);
    // A menu reflects the actions and the state at the moment it is made, so it has to be made
    // again after the changes.
    menu = surface->makeContextMenu();
    // One tag row, the divider and the similar item, in that order.
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_TRUE(menu->actions()[1]->isSeparator());
    // Triggering a disabled QAction does nothing, so stopping here gives a clearer failure than an
    // empty list later.
    ASSERT_TRUE(menu->actions()[2]->isEnabled());
    menu->actions()[2]->trigger();
    EXPECT_EQ(found, (std::vector<std::string>{"/m/a.mov"}));
}

TEST_F(VideoPlayerSurfaceTest, TheContextMenuNamesTagRowsByTheirIdentifiersAndKeepsTheirEnabledState) {
    std::vector<std::string> ran;
    // The optional fourth value becomes the action's object name. The first row leaves it out and
    // so must end up with an empty name.
    surface->actions.tagRangeRows = [&ran] {
        return std::vector<VideoSurfaceMenuRow>{
            {"Tags…", true, [&ran] { ran.push_back("sheet"); }},
            {"Tag Moment 00:05\u201300:05…", false, [&ran] { ran.push_back("end"); }, "tags.rangeEnd"},
            {"Start Moment", true, [&ran] { ran.push_back("start"); }, "tags.rangeStart"}};
    };
    auto menu = surface->makeContextMenu();
    // findChild searches the menu's children by object name, so the actions have to be owned by
    // the menu as well as listed in it.
    auto* end = menu->findChild<QAction*>("tags.rangeEnd");
    auto* start = menu->findChild<QAction*>("tags.rangeStart");
    ASSERT_NE(end, nullptr);
    ASSERT_NE(start, nullptr);
    EXPECT_FALSE(end->isEnabled());
    EXPECT_EQ(menu->actions()[0]->objectName(), QString());
    start->trigger();
    menu->actions()[0]->trigger();
    EXPECT_EQ(ran, (std::vector<std::string>{"start", "sheet"}));
}

TEST_F(VideoPlayerSurfaceTest, TheSurfaceIsOneAccessibleElementYetAShownCloudPanelStaysReachable) {
    state.errorMessage = "This video could not be played.";
    surface->setState(state);
    // The same interface is asked again after each setState below, so its child count has to
    // follow the state rather than be fixed when it is created.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(surface);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Video Unavailable. This video could not be played."));
    EXPECT_EQ(accessible->childCount(), 0) << "the picture, Live Text host and state views are not separate elements";
    // The middle of the surface is covered by the error view, yet a hit test there must find no
    // separate element.
    EXPECT_EQ(accessible->childAt(240, 135), nullptr);

    state.retrieval = ViewerRetrievalState::failed(
        "/m/a.mov", FileAvailabilityFailureReason::of(FileAvailabilityFailureReason::Kind::offline));
    surface->setState(state);
    // The panel has buttons of its own, so it becomes the one child while it shows.
    ASSERT_EQ(accessible->childCount(), 1);
    QAccessibleInterface* panel = accessible->child(0);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->object(), surface->cloudPanel());
    EXPECT_EQ(accessible->indexOfChild(panel), 0);
    // The error message is still set here, so this also proves that the error view does not take
    // the panel's place as a child.
    state.retrieval.reset();
    surface->setState(state);
    EXPECT_EQ(accessible->childCount(), 0);
}

TEST_F(VideoPlayerSurfaceTest, TheLiveTextHostShowsOnlyTheAnalysisOfTheFrameOnScreen) {
    LiveTextOverlayHostView* host = surface->playerView()->liveTextHost();
    EXPECT_FALSE(host->isVisible());
    EXPECT_TRUE(host->testAttribute(Qt::WA_TransparentForMouseEvents));
    // 1920 × 1080 at a quarter scale is 480 × 270, exactly the viewport, so the host starts at the
    // origin with no bars around it.
    state.videoSize = PixelSize{1920, 1080};
    state.zoomScale = 0.25;
    surface->setState(state);
    EXPECT_EQ(host->geometry(), QRect(0, 0, 480, 270));
    auto analysis = LiveTextAnalysis::fromWords({1920, 1080}, {{"EXIT", QRectF(400, 200, 400, 200), 1, 0}});
    surface->playerView()->setLiveTextAnalysis(analysis);
    EXPECT_TRUE(host->isVisible());
    // The host now takes the mouse, but a masked widget gets events just inside its mask. Points
    // away from the word still reach the player.
    EXPECT_FALSE(host->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(host->mask(), QRegion(100, 50, 100, 50));  // the word, through the quarter scale
    state.videoSize.reset();
    surface->setState(state);  // without a size the analysis is withheld
    EXPECT_FALSE(host->isVisible());
}

TEST_F(VideoPlayerSurfaceTest, AMovieShowsItsPictureInsideThePlacedRectangleAndMarksViewerThenFrameOnce) {
    test::TempFolder folder;
    const auto movie = folder / "testsrc.mp4";
    test::runFfmpeg("-f lavfi -i testsrc2=size=320x180:rate=25:duration=3 -pix_fmt yuv420p -c:v libx264 " +
                    test::shellQuote(movie.string()));
    std::vector<std::string> stages;
    // Set before configure, because the "viewer" stage may be reported as soon as the timeline is
    // handed over.
    surface->playerView()->stageReported = [&stages](VideoOpenTimeline::Stage stage) {
        stages.push_back(VideoOpenTimeline::rawValue(stage));
    };
    VideoOpenTimeline timeline;
    timeline.begin("browser", false);
    QMediaPlayer player;  // no audio output: none may exist here
    player.setVideoSink(surface->playerView()->videoSink());
    state.videoSize = PixelSize{320, 180};
    // Half of 320 × 180 is 160 × 90, smaller than the viewport, so black must remain on every
    // side.
    state.zoomScale = 0.5;
    state.contentOffset = QPointF(100, 40);
    state.isZoomedToFit = false;
    surface->setState(state);
    surface->playerView()->configure(&timeline);
    player.setSource(QUrl::fromLocalFile(QString::fromStdString(movie.string())));
    player.play();
    ASSERT_TRUE(test::runEventsUntil([&] { return surface->playerView()->hasPicture(); }));
    // Pausing keeps the picture still while its place and pixels are checked.
    player.pause();
    test::awaitEvents(50);
    EXPECT_EQ(stages, (std::vector<std::string>{"viewer", "frame"}));
    surface->playerView()->configure(&timeline);  // the same open again: nothing new
    EXPECT_EQ(stages.size(), 2u);
    EXPECT_EQ(timeline.reachedSeconds().count("viewer"), 1u);
    EXPECT_EQ(timeline.reachedSeconds().count("frame"), 1u);

    // 160 × 90 centred in 480 × 270 and moved (100, 40): (260, 130) to (420, 220).
    EXPECT_EQ(surface->playerView()->pictureRect(), QRectF(260, 130, 160, 90));
    const QImage shot = surface->playerView()->grab().toImage();
    int lit = 0;
    // Samples a grid 5 pixels inside the rectangle: 10 rows by 19 columns, 190 points. More than
    // 50 must be brighter than 30, which leaves room for dark parts of the test pattern.
    for (int y = 135; y < 215; y += 8)
        for (int x = 265; x < 415; x += 8) lit += qGray(shot.pixel(x, y)) > 30 ? 1 : 0;
    EXPECT_GT(lit, 50);
    // One point near the window's corner, one 10 pixels above and left of the picture and one 20
    // pixels below and right of it, so a picture drawn too large or in the wrong place is caught.
    for (const QPoint outside : {QPoint(20, 20), QPoint(250, 120), QPoint(440, 240)})
        EXPECT_EQ(shot.pixelColor(outside), QColor(Qt::black)) << outside.x() << "," << outside.y();
    player.stop();
}

}  // namespace
}  // namespace tovrin
