/*
 * Connects a video surface to a real application state through the binding and checks both
 * directions. Changes to the video model and the desktop state have to show up in the surface, and
 * clicks, resizes and menu actions on the surface have to reach the state. State changes arrive
 * through the event loop, so the tests wait for the surface to catch up before they act on it.
 * Time for the hiding controls comes from a scheduler moved by hand.
 */
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_player_surface_binding.h"

#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/viewerchrome/immersive_overlay_controller.h"
#include "Tovrin/viewerchrome/immersive_overlay_manual_drivers.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_state_overlays.h"
#include "Tovrin/videoviewer/videoviewer_ui/zoomable_video_player_view.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"
#include "tests/support/widget_harness.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(VideoPlayerSurfaceBindingTest, TheSurfaceFollowsTheApplicationStateAndItsGesturesReachTheVideoModel) {
    // Declared first so that it is removed last, after the services and the state that use folders
    // in it.
    test::TempFolder folder;
    test::AppStateServices services(folder / "support", folder / "config", {.withVisualSearch = false, .takesLease = false});
    AppState appState(services.inputs);
    const std::shared_ptr<VideoViewerState> video = appState.viewers().videoViewerState();
    ASSERT_NE(video, nullptr);

    QWidget window;
    // The window gets its layout and show events without appearing on the screen.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    auto* layout = new QVBoxLayout(&window);
    // Without margins the surface fills the window, so the viewport reported to the model is
    // exactly 480 × 270.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* surface = new VideoPlayerSurface({}, &window);
    layout->addWidget(surface);
    // Declared after the state and the window that owns the surface, so it goes before either of
    // them.
    VideoPlayerSurfaceBinding binding(*surface, appState);
    window.resize(480, 270);
    window.show();
    test::awaitEvents(20);
    EXPECT_EQ(video->viewportSize(), (VideoViewerSize{480, 270}));

    // From here the direction turns: the model changes and the surface has to follow.
    video->setErrorMessage("This video could not be played.\n\nCode: TVR-MED-0001");
    ASSERT_TRUE(test::runEventsUntil([&] { return surface->overlay() == VideoSurfaceOverlay::unavailable; }));
    EXPECT_TRUE(surface->accessibleName().startsWith(QStringLiteral("Video Unavailable. ")));
    appState.desktop().setLiveTextEnabled(true);
    ASSERT_TRUE(test::runEventsUntil([&] { return surface->state().isLiveTextEnabled; }));

    // A double click on a fitted picture: actual size, remembered for the next picture.
    QTest::mouseDClick(surface->playerView(), Qt::LeftButton, Qt::NoModifier, {240, 135});
    test::awaitEvents(20);
    EXPECT_FALSE(video->isZoomedToFit());
    EXPECT_DOUBLE_EQ(video->zoomScale(), 1);
    // The choice is also kept outside the video model, which is how it can apply to the next
    // picture.
    EXPECT_EQ(appState.viewers().visualViewerPresentationMemory().zoomIntent(), VisualViewerZoomIntent::actualSize());
}

// A single click in play mode shows the window's immersive controls and drops
// their focus pin; without a loaded video the menu has no tag rows.
TEST(VideoPlayerSurfaceBindingTest, APlayModeClickRevealsTheImmersiveOverlay) {
    test::TempFolder folder;
    test::AppStateServices services(folder / "support", folder / "config", {.withVisualSearch = false, .takesLease = false});
    AppState appState(services.inputs);
    const std::shared_ptr<VideoViewerState> video = appState.viewers().videoViewerState();
    ASSERT_NE(video, nullptr);
    // Its clock moves only through advanceBy(), so the hiding is tested without waiting and
    // without depending on the speed of the machine.
    auto scheduler = std::make_shared<ManualImmersiveOverlayHideScheduler>();
    ImmersiveOverlayController overlay(scheduler);

    VideoPlayerSurface surface;
    surface.resize(480, 270);
    VideoPlayerSurfaceBinding binding(surface, appState, &overlay);
    EXPECT_TRUE(surface.actions.tagRangeRows().empty());

    // Outside play mode a click only toggles playback.
    QTest::mouseClick(surface.playerView(), Qt::LeftButton, Qt::NoModifier, {240, 135});
    // Runs the held-back single click now instead of after its delay; the assertion also shows
    // that a click was waiting.
    ASSERT_TRUE(surface.firePendingClick());
    EXPECT_FALSE(overlay.isVisible());

    video->setImmersive(true);
    // The click is judged by the surface's own copy of the state. Clicking before the change
    // arrives would test the case outside play mode again.
    ASSERT_TRUE(test::runEventsUntil([&] { return surface.state().isImmersive; }));
    // Set beforehand, so that the click has a pin to drop.
    overlay.setPinned(ImmersiveOverlayController::PinReason::focus, true);
    QTest::mouseClick(surface.playerView(), Qt::LeftButton, Qt::NoModifier, {240, 135});
    ASSERT_TRUE(surface.firePendingClick());
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_FALSE(overlay.isPinned(ImmersiveOverlayController::PinReason::focus));
    // The manual clock still stands at zero, so the due time equals the whole idle period, and
    // moving it by just that much hides the controls.
    EXPECT_EQ(scheduler->pendingDueTime(), ImmersiveOverlayController::kIdleHideSeconds);
    scheduler->advanceBy(ImmersiveOverlayController::kIdleHideSeconds);
    EXPECT_FALSE(overlay.isVisible());
}

// Find Visually Similar from the surface reaches the state: in a folder
// without Visual Search the request waits for its confirmation.
TEST(VideoPlayerSurfaceBindingTest, FindVisuallySimilarAsksTheStateForTheShownFolder) {
    test::TempFolder folder;
    // Visual Search is not switched off here as it is in the tests above, because the action
    // depends on it.
    test::AppStateServices services(folder / "support", folder / "config", {.takesLease = false});
    AppState appState(services.inputs);
    const auto media = folder / "media";
    // Made before it becomes the current folder. The clip itself is not created: the request stops
    // at the confirmation.
    std::filesystem::create_directories(media);
    appState.locationsDestination().setCurrentFolder(media);

    VideoPlayerSurface surface;
    VideoPlayerSurfaceBinding binding(surface, appState);
    ASSERT_TRUE(test::runEventsUntil([&] { return surface.state().isVisualSearchAvailable; }));
    // The action is a callable that may be empty, and calling it then would throw.
    ASSERT_TRUE(surface.actions.findVisuallySimilar);
    surface.actions.findVisuallySimilar(media / "clip.mov", MediaKind::video);
    ASSERT_TRUE(
        test::runEventsUntil([&] { return appState.search().pendingVisualSearchEnableDirectory().has_value(); }));
    EXPECT_EQ(*appState.search().pendingVisualSearchEnableDirectory(), media);
    // Checked before the request is dereferenced. It has to keep the clip and the fact that it
    // came from the viewer while the confirmation is open.
    ASSERT_TRUE(appState.search().pendingVisualSearchRequest());
    EXPECT_EQ(appState.search().pendingVisualSearchRequest()->sourceURL, media / "clip.mov");
    EXPECT_TRUE(appState.search().pendingVisualSearchRequest()->returnsFromViewer);
}

}  // namespace
}  // namespace tovrin
