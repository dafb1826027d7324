// The video viewer's toolbar offscreen: which row shows at each width and
// what each keeps, the snapshot controls while nothing is loaded, the
// status line's reveal and colour, and play mode's floating controls (pins,
// the short hide on leaving, the transcript panel, re-clamping).
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_viewer_toolbar.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/design/design_widgets.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/momentwatch/moment_playlist.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/floating_overlay_drag.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "Tovrin/videoviewer/video_play_mode_layout.h"
#include "Tovrin/videoviewer/videoviewer_control/video_viewer_controller.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_play_mode_layer.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_player_surface.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_transport_card.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_viewer_view.h"
#include "Tovrin/thumbnails/thumbnails_ui/timeline_scrubber.h"
#include "Tovrin/viewerchrome/immersive_overlay_controller.h"
#include "Tovrin/viewerchrome/immersive_overlay_manual_drivers.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/moment_playlist_bar.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_buttons.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_volume_control.h"
#include "TovrinInteractionTypes/interaction_id.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"
#include "tests/support/widget_harness.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace tovrin {
namespace {

using Pin = ImmersiveOverlayController::PinReason;

// Builds a whole AppState on temporary folders and takes the video state out of it. The toolbar
// and the tests then share one model, so a change on either side can be checked on the other.
class VideoViewerToolbarTest : public ::testing::Test {
protected:
    VideoViewerToolbarTest() {
        // Runs before any widget is made. Which row fits depends on the width of its texts, so
        // another font or language could move the points where the rows change.
        test::useFixedFontAndLocale();
        appState = std::make_unique<AppState>(services.inputs);
        video = appState->viewers().videoViewerState();
    }

    // The order of the members matters: the services use the folder and the application state uses
    // the services. They are destroyed in reverse, so neither loses what it depends on.
    test::TempFolder folder;
    test::AppStateServices services{folder / "support", folder / "config", {.withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> appState;
    std::shared_ptr<VideoViewerState> video;
};

TEST_F(VideoViewerToolbarTest, NarrowingDropsItemsInOrderAndKeepsTheEssentials) {
    VideoViewerToolbar toolbar(*appState, {});
    toolbar.show();
    struct Case {
        int width;
        VideoToolbarRow row;
    };
    VideoToolbarRow last = VideoToolbarRow::wide;
    // One width well inside the range of each row, so small changes in text width do not alter the
    // result.
    for (const Case& c : {Case{1400, VideoToolbarRow::wide}, Case{700, VideoToolbarRow::medium},
                          Case{300, VideoToolbarRow::compact}}) {
        SCOPED_TRACE(c.width);
        toolbar.resize(c.width, VideoViewerToolbar::kHeight);
        // The row may change some time after the resize, so the test waits for it, with a limit,
        // rather than reading it at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return toolbar.currentRow() == c.row; }, test::eventWaitMs()));
        // Compares the enum's numbers and so relies on them rising from wide through medium to
        // compact.
        EXPECT_GE(int(c.row), int(last));  // narrower never widens
        last = c.row;
        const auto& r = toolbar.row(c.row);
        // The members have different widget types, so the list type is spelled out to turn them
        // all into QWidget pointers.
        for (QWidget* kept : std::initializer_list<QWidget*>{r.back, r.navigation, r.transcript, r.playMode, r.trash}) {
            ASSERT_NE(kept, nullptr);
            EXPECT_TRUE(kept->isVisibleTo(&toolbar));
        }
        EXPECT_EQ(r.back->showsTitle(), c.row == VideoToolbarRow::wide);
        // Each row has its own set of widgets, and a control that a row does without is a null
        // pointer there. Code that uses a row has to check for that: the compact row, for one, has
        // no snapshot button and offers the "more" menu instead.
        EXPECT_EQ(r.zoomSlider != nullptr, c.row == VideoToolbarRow::wide);
        EXPECT_EQ(r.zoomPercentage != nullptr, c.row == VideoToolbarRow::wide);
        EXPECT_EQ(r.status != nullptr, c.row == VideoToolbarRow::wide);
        EXPECT_EQ(r.zoomIn != nullptr, c.row != VideoToolbarRow::compact);
        EXPECT_EQ(r.snapshot != nullptr, c.row != VideoToolbarRow::compact);
        EXPECT_EQ(r.moreActions != nullptr, c.row == VideoToolbarRow::compact);
    }
    // Help texts: the medium zoom buttons carry their shortcuts, the wide ones none.
    EXPECT_EQ(toolbar.row(VideoToolbarRow::medium).zoomIn->toolTip(), "Zoom In (Ctrl+= or =)");
    EXPECT_EQ(toolbar.row(VideoToolbarRow::wide).zoomIn->toolTip(), "");
    EXPECT_EQ(toolbar.row(VideoToolbarRow::compact).playMode->toolTip(),
              "Enter Play Mode. Controls appear on hover (F)");
    EXPECT_TRUE(toolbar.row(VideoToolbarRow::compact).back->toolTip().startsWith("Back to Browser ("));
    EXPECT_EQ(automationIdentifier(toolbar.row(VideoToolbarRow::compact).moreActions), "viewer.more-actions");
}

TEST_F(VideoViewerToolbarTest, SnapshotItemsNeedAFileAndNoSaveRunning) {
    std::vector<bool> saves;
    // The flag is false for a plain save and true for "Save Snapshot As…", where a place is to be
    // chosen.
    VideoViewerToolbar toolbar(*appState, {.saveSnapshot = [&](bool choose) { saves.push_back(choose); }});
    const auto& compact = toolbar.row(VideoToolbarRow::compact);
    // The list includes the divider, so the indexes below are 0 to 3 for zooming, 4 for the
    // divider, and 5 and 6 for the two save items. A new item in the menu shifts them.
    const auto items = compact.moreMenu->actions();
    QStringList titles;
    for (QAction* a : items) titles << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(titles, QStringList({"Fit", "Actual Size", "Zoom In", "Zoom Out", "-", "Save Snapshot",
                                   "Save Snapshot As\u2026"}));
    // Nothing loaded: the snapshot controls are off, zooming stays on.
    EXPECT_FALSE(toolbar.row(VideoToolbarRow::wide).snapshot->isEnabled());
    EXPECT_FALSE(toolbar.row(VideoToolbarRow::medium).snapshot->isEnabled());
    EXPECT_FALSE(items[5]->isEnabled());
    EXPECT_FALSE(items[6]->isEnabled());
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(items[i]->isEnabled());
    // Disabled items do nothing.
    items[5]->trigger();
    items[6]->trigger();
    EXPECT_TRUE(saves.empty());
}

TEST_F(VideoViewerToolbarTest, TheZoomSliderAndPercentageFollowTheModel) {
    VideoViewerToolbar toolbar(*appState, {});
    const auto& wide = toolbar.row(VideoToolbarRow::wide);
    // The toolbar is never shown here, yet its wide row has to follow the model.
    video->setZoomScaleValue(2.5);
    EXPECT_EQ(wide.zoomPercentage->text(), "250%");
    // The slider works in thousandths of the scale, as it holds whole numbers: 2.5 becomes 2500.
    EXPECT_EQ(wide.zoomSlider->value(), 2500);
    // The lower end is half the scale that fits the picture, so it moves with the model; a fit
    // scale of 0.4 would give 200. The upper end is fixed at 8000, which is a scale of 8.
    EXPECT_EQ(wide.zoomSlider->minimum(), int(video->fitScale() * 0.5 * 1000));
    EXPECT_EQ(wide.zoomSlider->maximum(), 8000);
    // The user's move goes to the model (fit left, within the range).
    wide.zoomSlider->setValue(3000);
    EXPECT_DOUBLE_EQ(video->zoomScale(), 3.0);
    // Choosing a scale by hand has to end the fitted mode.
    EXPECT_FALSE(video->isZoomedToFit());
}

TEST_F(VideoViewerToolbarTest, ThePlayModeButtonAndBackCallTheApplicationState) {
    // Puts the application into video mode first, since play mode is switched through the
    // application state and not by the toolbar itself.
    appState->browserPresentation().setViewerMode(ViewerMode::video);
    VideoViewerToolbar toolbar(*appState, {});
    toolbar.row(VideoToolbarRow::medium).playMode->click();
    EXPECT_TRUE(video->isImmersive());
    // Another row's button leaves play mode again, so the buttons toggle one shared state rather
    // than each keeping its own.
    toolbar.row(VideoToolbarRow::compact).playMode->click();
    EXPECT_FALSE(video->isImmersive());
}

// ---- The status line, with a real save on a clip made by ffmpeg.

class VideoToolbarStatusTest : public VideoViewerToolbarTest {
protected:
    // Uses SetUp and not the constructor because ASSERT macros return from a void function. A
    // fatal failure here also keeps the test body from running without a clip.
    void SetUp() override {
        clip = folder.path() / "clip.mp4";
        // Two seconds at ten frames each, 160 × 90: enough for a real snapshot and quick to
        // encode. The path stands in single quotes so that the shell keeps it as one word.
        const std::string command =
            "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=160x90:rate=10:duration=2 "
            "-c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + clip.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        video->load(FileItem::placeholder(clip, "clip.mp4", false, MediaKind::video, false, std::nullopt));
        // Checked straight after load: the URL has to be set by the time the call returns, as the
        // tests begin without waiting.
        ASSERT_TRUE(video->loadedURL());
    }
    std::filesystem::path clip;
};

TEST_F(VideoToolbarStatusTest, TheStatusRevealsOnlyASavedFileAndShowsFailuresInTheErrorColour) {
    int reveals = 0;
    VideoViewerToolbar toolbar(*appState, {.revealLastSnapshot = [&] { ++reveals; }});
    toolbar.resize(1400, VideoViewerToolbar::kHeight);
    toolbar.show();
    const auto& wide = toolbar.row(VideoToolbarRow::wide);
    // With no message yet the status line takes no place in the row.
    EXPECT_FALSE(wide.status->isVisibleTo(&toolbar));
    EXPECT_TRUE(wide.snapshot->isEnabled());

    // Both colours are looked up with the label's own colour scheme and contrast, so the
    // comparison holds in light and dark alike.
    const QColor neutral = appKitColor(TovrinColorRole::secondaryText, tovrinDesign(wide.status).colorScheme,
                                       tovrinDesign(wide.status).contrast);
    const QColor error = appKitColor(TovrinColorRole::error, tovrinDesign(wide.status).colorScheme,
                                     tovrinDesign(wide.status).contrast);
    // If the two colours were equal, the checks below could not tell a failure from a success.
    ASSERT_NE(neutral, error);

    // A failure before anything was saved: error colour, nothing to reveal.
    const std::filesystem::path blocked = folder.path() / "file";
    std::ofstream(blocked) << "x";
    video->saveSnapshot(blocked / "inside");
    // Read before the event loop runs again, so the save must be marked as running within the call
    // itself. This keeps a second click from starting another save.
    EXPECT_FALSE(wide.snapshot->isEnabled());  // during the save
    EXPECT_TRUE(wide.saving->isVisibleTo(&toolbar));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !video->isSavingSnapshot(); }, test::eventWaitMs()));
    EXPECT_TRUE(wide.status->isVisibleTo(&toolbar));
    EXPECT_FALSE(wide.saving->isVisibleTo(&toolbar));
    // The status line is a button, and being disabled is what keeps it from revealing a file that
    // was never written.
    EXPECT_FALSE(wide.status->isEnabled());
    EXPECT_FALSE(wide.status->font().underline());
    EXPECT_EQ(wide.status->palette().color(QPalette::WindowText), error);

    // A success: neutral, underlined, the click reveals.
    video->saveSnapshot(folder.path());
    // Waits for the message rather than for the end of the save, because the text is what the
    // checks below depend on. The name is the clip's with a .jpg ending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return video->snapshotStatusMessage() == "Saved clip.jpg"; }, test::eventWaitMs()));
    EXPECT_TRUE(wide.status->isEnabled());
    EXPECT_TRUE(wide.status->font().underline());
    EXPECT_EQ(wide.status->palette().color(QPalette::WindowText), neutral);
    EXPECT_EQ(wide.status->toolTip(), "Show in File Manager");
    wide.status->click();
    EXPECT_EQ(reveals, 1);
}

TEST_F(VideoToolbarStatusTest, WithAVideoTheSnapshotItemsSayWhetherToChoose) {
    std::vector<bool> saves;
    VideoViewerToolbar toolbar(*appState, {.saveSnapshot = [&](bool choose) { saves.push_back(choose); }});
    const auto items = toolbar.row(VideoToolbarRow::compact).moreMenu->actions();
    // Triggering a disabled action does nothing, so the two items must be enabled before the
    // recorded list means anything.
    ASSERT_TRUE(items[5]->isEnabled() && items[6]->isEnabled());
    items[5]->trigger();
    items[6]->trigger();
    toolbar.row(VideoToolbarRow::medium).snapshot->click();  // no Alt held
    // The menu's plain save, its "As…" item, then the button, which saves without asking when
    // clicked with no key held.
    EXPECT_EQ(saves, (std::vector<bool>{false, true, false}));
}

// ---- Play mode

class VideoPlayModeTest : public VideoViewerToolbarTest {
protected:
    VideoPlayModeTest() {
        // Set before the viewer is built, so it starts with the video viewer as the current one.
        appState->browserPresentation().setViewerMode(ViewerMode::video);
        viewer = std::make_unique<VideoViewerView>(*appState, &overlay);
        viewer->resize(1000, 700);
        viewer->show();
        layer = viewer->playMode();
    }
    // An ASSERT in a helper leaves just the helper. The test goes on after a failure here, so
    // later failures may have their cause in this one.
    void enter() {
        appState->viewers().toggleVideoImmersive();
        ASSERT_TRUE(layer->isActive());
    }
    // Asks the controller to show the controls and waits for the bar, which may follow later than
    // the controller's own flag.
    void reveal() {
        overlay.setVisible(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return layer->controlBar()->isVisible(); }, test::eventWaitMs()));
    }

    // Declared before the controller that is built with it. The test keeps a share of it to read
    // the due time and to move its clock.
    std::shared_ptr<ManualImmersiveOverlayHideScheduler> hides = std::make_shared<ManualImmersiveOverlayHideScheduler>();
    // The viewer gets a pointer to this controller, so it is declared before the viewer and
    // destroyed after it.
    ImmersiveOverlayController overlay{hides};
    std::unique_ptr<VideoViewerView> viewer;
    // Belongs to the viewer; it is valid as long as the viewer is.
    VideoPlayModeLayer* layer = nullptr;
};

TEST_F(VideoPlayModeTest, PlayModeHidesTheToolbarAndFloatsItsControls) {
    EXPECT_TRUE(viewer->toolbar()->isVisible());
    enter();
    EXPECT_FALSE(viewer->toolbar()->isVisible());
    // The viewer's ordinary transport goes as well, so it cannot show beside the floating bar.
    EXPECT_FALSE(viewer->transport()->isVisible());
    EXPECT_FALSE(layer->controlBar()->isVisible());  // until the controller shows them
    reveal();
    EXPECT_TRUE(layer->cluster()->isVisible());
    EXPECT_TRUE(layer->backButton()->isVisible());
    EXPECT_EQ(automationIdentifier(layer->controlBar()), "viewer.transport");
    EXPECT_EQ(layer->exitButton()->toolTip(), "Exit Play Mode (F or Esc)");
    EXPECT_EQ(layer->controlBar()->width(), 520);
    layer->exitButton()->click();
    EXPECT_FALSE(video->isImmersive());
    // No waiting here: the toolbar has to be back as soon as the click has been handled.
    EXPECT_TRUE(viewer->toolbar()->isVisible());
    EXPECT_FALSE(layer->controlBar()->isVisible());
}

TEST_F(VideoPlayModeTest, TheBarHoldsOneReducedRowAndThePlaylistBarGoes) {
    // A playlist of one file with one moment from 1 to 4, enough to make its bar appear before
    // play mode starts.
    appState->watches().setMomentPlaylist(MomentPlaylist::make({{"/m/a.mov", {{1, 4}}}}));
    auto* playlist = viewer->findChild<MomentPlaylistBar*>();
    ASSERT_TRUE(playlist);
    ASSERT_TRUE(QTest::qWaitFor([&] { return playlist->isVisible(); }, test::eventWaitMs()));
    enter();
    reveal();
    EXPECT_FALSE(playlist->isVisible());

    VideoTransportCard* transport = layer->transport();
    // Play mode has a single row and so never switches by width; row(1) is the one there is.
    ASSERT_EQ(transport->rowCount(), 1);
    const auto& row = transport->row(1);
    // A control that this row does without is a null pointer, so these checks prove that it was
    // not built, not just hidden.
    EXPECT_FALSE(row.skipBack);
    EXPECT_FALSE(row.skipForward);
    EXPECT_FALSE(row.speedPicker);
    ASSERT_TRUE(row.playPause && row.volume && row.speedMenu && row.readout);
    EXPECT_EQ(row.playPause->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(row.playPause->toolTip(), "Play (Space)");
    EXPECT_EQ(row.volume->slider()->width(), 100);
    // The time ends the row, never beside the timeline too.
    EXPECT_TRUE(row.readout->isVisible());
    EXPECT_FALSE(transport->timelineReadout()->isVisible());
    // One play button in the bar: the card's own rows are not there.
    int playButtons = 0;
    // Counts by identifier and includes hidden buttons, so a leftover second row would be found
    // even while it does not show.
    for (auto* button : layer->controlBar()->findChildren<QToolButton*>())
        playButtons += automationIdentifier(button) == InteractionID::Viewer::playPause ? 1 : 0;
    EXPECT_EQ(playButtons, 1);
    // Play, volume, speed, zoom out, zoom in, fit or actual size, time, left to right.
    const std::vector<QWidget*> order{row.playPause,        row.volume,          row.speedMenu,     layer->zoomOutButton(),
                                      layer->zoomInButton(), layer->zoomToggle(), row.readout};
    for (std::size_t i = 1; i < order.size(); ++i) {
        ASSERT_TRUE(order[i]->isVisible()) << i;
        EXPECT_LT(order[i - 1]->mapTo(layer->controlBar(), QPoint()).x(), order[i]->mapTo(layer->controlBar(), QPoint()).x())
            << i;
        // Compares the vertical centres, since the controls differ in height, and allows one pixel
        // for rounding. Dividing by 2.0 keeps the half pixel of an odd height.
        EXPECT_NEAR(order[i]->mapTo(layer->controlBar(), QPoint()).y() + order[i]->height() / 2.0,
                    row.playPause->mapTo(layer->controlBar(), QPoint()).y() + row.playPause->height() / 2.0, 1.0)
            << "not on one row: " << i;
    }
    // The timeline must be inside the floating bar too, so that hovering over it counts as
    // hovering over the bar.
    ASSERT_TRUE(layer->controlBar()->isAncestorOf(transport->scrubber()));

    layer->exitButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return playlist->isVisible(); }, test::eventWaitMs()));
}

TEST_F(VideoPlayModeTest, HoveringTheControlsPinsAndLeavingSchedulesTheShortHide) {
    enter();
    reveal();
    struct Case {
        const char* name;
        QWidget* widget;
    };
    for (const Case& c : {Case{"bar", layer->controlBar()}, Case{"cluster", layer->cluster()},
                          Case{"back", static_cast<QWidget*>(layer->backButton())}}) {
        SCOPED_TRACE(c.name);
        // The events are sent to the widgets directly because no real pointer is over an offscreen
        // window. Inside this loop the local name hides the fixture's enter().
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(c.widget, &enter);
        EXPECT_TRUE(overlay.isPinned(Pin::pointer));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(c.widget, &leave);
        // Each control has to drop its pin before the next one is tried, or a pin left behind
        // would make the next check pass by itself.
        EXPECT_FALSE(overlay.isPinned(Pin::pointer));
    }
    // Leaving the layer forgets the pointer and hides after 0.8 s.
    QTest::mouseMove(layer->host(), QPoint(500, 680));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(layer->host(), &leave);
    EXPECT_EQ(overlay.lastPointerLocation(), std::nullopt);
    ASSERT_TRUE(hides->pendingDueTime());
    // The due time is on the scheduler's own clock, so the delay is its distance from now.
    EXPECT_DOUBLE_EQ(*hides->pendingDueTime() - hides->now(), 0.8);
    // Moves the clock exactly to the due time, so a hide that is due at this moment has to run.
    hides->advanceBy(0.8);
    EXPECT_FALSE(overlay.isVisible());
}

TEST_F(VideoPlayModeTest, TheFloatingTranscriptStaysWhileTheOtherControlsHide) {
    // Set before play mode begins, so the panel must take up a choice made earlier.
    appState->window().setTranscriptSidebarVisibility(TranscriptSidebarVisibility::shown);
    enter();
    reveal();
    EXPECT_TRUE(layer->transcriptSurface()->isVisible());
    EXPECT_EQ(automationIdentifier(layer->transcriptSurface()), "transcript.panel.floating-surface");
    overlay.setVisible(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !layer->controlBar()->isVisible(); }, test::eventWaitMs()));
    EXPECT_FALSE(layer->cluster()->isVisible());
    EXPECT_TRUE(layer->transcriptSurface()->isVisible());
    // The panel ignores the overlay's hiding and goes when its own setting says hidden.
    appState->window().setTranscriptSidebarVisibility(TranscriptSidebarVisibility::hidden);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !layer->transcriptSurface()->isVisible(); }, test::eventWaitMs()));
}

TEST_F(VideoPlayModeTest, ADragPinsAndEnteringFullScreenMovesABarAtTheTopDown) {
    enter();
    reveal();
    FloatingOverlayGrabHandle* handle = layer->barHandle();
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    // Far more than the window's height, so the bar must stop at its limit and not follow the
    // pointer.
    QTest::mouseMove(handle, start + QPoint(0, -5000));
    EXPECT_TRUE(overlay.isPinned(Pin::drag));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(0, -5000));
    EXPECT_FALSE(overlay.isPinned(Pin::drag));
    const QSizeF surface = layer->surfaceSize();
    const QSizeF bar = layer->barDrag().size;
    // The offset below uses the bar's height, so a size that has not been measured yet would make
    // the sum meaningless.
    ASSERT_GT(bar.height(), 0);
    // The bar rests 24 above the lower edge and the offset counts from there, negative upwards.
    // With a surface 700 high and a bar of 100, it rests at 576 and needs -536 to reach 40.
    const double top = -(surface.height() - 24 - bar.height() - 40);
    EXPECT_DOUBLE_EQ(layer->barDrag().offset.height(), top);
    // The bar's top sits 40 below the picture's top.
    EXPECT_EQ(layer->controlBar()->y(), 40);

    // No drag takes place here: the change to full screen must by itself bring the stored offset
    // back within the new limit, 32 lower, so the bar moves from 40 to 72.
    overlay.setIsNativeFullScreen(true);
    EXPECT_DOUBLE_EQ(layer->barDrag().offset.height(), top + 32);
    EXPECT_EQ(layer->controlBar()->y(), 72);
}

TEST_F(VideoPlayModeTest, ScrubbingInTheBarPins) {
    enter();
    reveal();
    QWidget* scrubber = layer->transport()->scrubber();
    // The scrubber has to be the one in the floating bar, not the one in the viewer's ordinary
    // transport.
    ASSERT_TRUE(scrubber && layer->controlBar()->isAncestorOf(scrubber));
    QTest::mousePress(scrubber, Qt::LeftButton, {}, scrubber->rect().center());
    // The test never joins the card to the controller itself, so this also proves that the layer
    // has done so.
    EXPECT_TRUE(overlay.isPinned(Pin::scrub));
    QTest::mouseRelease(scrubber, Qt::LeftButton, {}, scrubber->rect().center());
    EXPECT_FALSE(overlay.isPinned(Pin::scrub));
}

}  // namespace
}  // namespace tovrin
