/*
 * Drives a VideoViewerView, and later the host that swaps viewers, through key presses, focus
 * changes, loads and hides, then checks the outcome both in the shared AppState models and in the
 * widgets. The base fixture builds AppState from service inputs, takes the video state from it
 * and, on showWindow(), puts the viewer in an active window beside widgets that can hold the focus
 * instead. Two derived fixtures change those inputs before the state is built: one supplies the Qt
 * Multimedia player, the other the UI testing mode. Tests wait with runEventsUntil where a result
 * comes through the event loop and assert at once where it must be immediate. Several of them need
 * ffmpeg to generate their clips.
 */
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_viewer_view.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/mediaviewers/qt_multimedia_video_player.h"
#include "Tovrin/mediaviewers/video_open_timeline.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/mediaviewers/viewerhost_ui/viewer_host_view.h"
#include "Tovrin/menucommands/menu_focused_values.h"
#include "Tovrin/tags/tags_ui/pending_tag_range_badge.h"
#include "Tovrin/thumbnails/timeline_thumbnail_service.h"
#include "Tovrin/documentviewer/document_find_actions.h"
#include "Tovrin/tags/tag_controller/transcript_tag_action.h"
#include "Tovrin/transcriptviews/transcript_panel_interaction.h"
#include "Tovrin/transcriptviews/transcript_sidebar_view.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/focused_values.h"
#include "Tovrin/uikit/viewer_key_handling.h"
#include "Tovrin/videoviewer/videoviewer_control/video_viewer_controller.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_player_surface.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_transport_card.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_viewer_toolbar.h"
#include "Tovrin/videoviewer/videoviewer_ui/zoomable_video_player_view.h"
#include "Tovrin/viewerchrome/immersive_overlay_controller.h"
#include "Tovrin/viewerchrome/immersive_overlay_manual_drivers.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_buttons.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_transcript_panel.h"
#include "TovrinInteractionTypes/interaction_id.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/ffmpeg_tool.h"
#include "tests/support/temp_folder.h"
#include "tests/support/widget_harness.h"

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

namespace tovrin {
namespace {

// The kind is passed in as video, not worked out from the extension, and the file need not exist
// yet when the item is made.
FileItem videoItem(const std::filesystem::path& path) {
    return FileItem::placeholder(path, path.filename().string(), false, MediaKind::video, false, std::nullopt);
}

// Member order matters here: the folder comes before the services that live in it, and those
// before the AppState built from their inputs. Destruction runs the other way, so the state goes
// before the services and the folder is removed last.
class VideoViewerViewTest : public ::testing::Test {
protected:
    // The mode has to be in the inputs before AppState is constructed from them, so a derived
    // fixture passes it up here and does not set it afterwards. Font and locale are fixed first
    // because tests compare exact texts and pixel widths.
    explicit VideoViewerViewTest(AppRuntimeMode mode = AppRuntimeMode::production) {
        test::useFixedFontAndLocale();
        services.inputs.runtimeMode = mode;
        appState = std::make_unique<AppState>(services.inputs);
        video = appState->viewers().videoViewerState();
    }
    ~VideoViewerViewTest() override {
        // The viewer was given appState by reference and overlay by address, so the widgets are
        // destroyed while both are still alive.
        window.reset();
        other.reset();
    }

    // The viewer in a window beside a button and a line edit, with a
    // menu-like Space action and a Ctrl+B action.
    void showWindow() {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        // Created without a parent; adding it to the layout hands it to the window, as with the
        // button and the field. The window then deletes all three.
        viewer = new VideoViewerView(*appState, &overlay);
        button = new QPushButton("Elsewhere");
        field = new QLineEdit;
        layout->addWidget(viewer, 1);
        layout->addWidget(button);
        layout->addWidget(field);
        // The two actions only count. A key the viewer consumes leaves its counter alone, while a
        // key it lets through reaches the window's shortcut and raises it.
        auto* play = new QAction("Play", window.get());
        play->setShortcut(Qt::Key_Space);
        QObject::connect(play, &QAction::triggered, [this] { ++spaceActions; });
        auto* sidebar = new QAction("Sidebar", window.get());
        sidebar->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
        QObject::connect(sidebar, &QAction::triggered, [this] { ++ctrlBActions; });
        window->addActions({play, sidebar});
        window->resize(900, 600);
        window->show();
        window->activateWindow();
        // Shortcuts and keyboard focus depend on the window being active, so no key is sent before
        // that. The ASSERT macro returns without a value, which is why this helper must stay a
        // void function.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), test::eventWaitMs()));
    }

    test::TempFolder folder;
    test::AppStateServices services{folder / "support", folder / "config", {.withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> appState;
    std::shared_ptr<VideoViewerState> video;
    ImmersiveOverlayController overlay{std::make_shared<ManualImmersiveOverlayHideScheduler>()};
    std::unique_ptr<QWidget> window;
    std::unique_ptr<QWidget> other;
    // These three point into the window's widget tree and do not own anything. They are null
    // before showWindow() and must not be used once the window is reset.
    VideoViewerView* viewer = nullptr;
    QPushButton* button = nullptr;
    QLineEdit* field = nullptr;
    int spaceActions = 0;
    int ctrlBActions = 0;
};

// Mute serves as the probe for keys. The first M turns it on, and it stays on for the rest of the
// test, so any later M that wrongly reached the viewer would turn it off and show up.
TEST_F(VideoViewerViewTest, KeysReachTheViewerWhereverFocusIsButNeverWhileTypingOrFromAnotherWindow) {
    showWindow();
    button->setFocus();
    QTest::keyClick(button, Qt::Key_M);
    EXPECT_TRUE(video->isMuted());

    // Consumed, Space fires no shortcut; Ctrl+B passes on to its action.
    QTest::keyClick(button, Qt::Key_Space);
    // A focused button would normally also react to Space, so the key has to be taken before it
    // gets to the button as well as before the shortcut.
    EXPECT_EQ(spaceActions, 0);
    QTest::keyClick(button, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(ctrlBActions, 1);

    // With the line edit focused, the same letter must become text: the field holds "m" and mute
    // is unchanged.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_M);
    EXPECT_TRUE(video->isMuted());
    EXPECT_EQ(field->text(), "m");
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_EQ(field->text(), "m ");

    // A second window (settings, help) keeps its keys.
    other = std::make_unique<QWidget>();
    // This button belongs to a separate top-level window, so the keys sent to it pass through the
    // same application but not through the viewer's window.
    auto* otherButton = new QPushButton("Other", other.get());
    other->show();
    other->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(other.get(), test::eventWaitMs()));
    otherButton->setFocus();
    QTest::keyClick(otherButton, Qt::Key_M);
    QTest::keyClick(otherButton, Qt::Key_Delete);
    EXPECT_TRUE(video->isMuted());
    EXPECT_FALSE(appState->fileActions().pendingTrashRequest());
}

TEST_F(VideoViewerViewTest, LeavingAndReenteringLeavesOneFilterAndUndoesTheViewersMarks) {
    showWindow();
    const auto clip = folder / "a.mp4";
    const auto elsewhere = folder / "b.mp4";
    // A synthetic two second clip, so the test carries no media file. The pixel format is set
    // explicitly because yuv420p is the one H.264 decoders commonly accept.
    test::runFfmpeg("-f lavfi -i testsrc2=size=160x90:rate=25:duration=2 -pix_fmt yuv420p " +
                    test::shellQuote(clip.string()));

    // Another file's start goes when this file loads; this file's own stays.
    appState->tags().setPendingTagRangeStart(PendingTagRangeStart{elsewhere, 1});
    video->load(videoItem(clip));
    ASSERT_TRUE(test::runEventsUntil([&] { return video->loadedURL() == clip; }));
    EXPECT_FALSE(appState->tags().pendingTagRangeStart());
    appState->tags().setPendingTagRangeStart(PendingTagRangeStart{clip, 1});
    // Loading the same file again must not count as a change of file. There is no event to wait
    // for when nothing should happen, so the loop runs for 50 ms to give a wrong clear the chance
    // to appear.
    video->load(videoItem(clip));
    test::awaitEvents(50);
    EXPECT_EQ(appState->tags().pendingTagRangeStart(), (PendingTagRangeStart{clip, 1}));
    ASSERT_TRUE(test::runEventsUntil([&] { return viewer->pendingBadge()->isVisible(); }));
    // The mark was set at 1 second, which the badge writes as 00:01.
    EXPECT_EQ(viewer->pendingBadge()->text(), "Moment starts at 00:01 \u00b7 press O to tag it");
    // With no file loaded any mark goes.
    video->load(std::nullopt);
    // Checked without running the event loop, so the clear has to happen within load() itself.
    EXPECT_FALSE(appState->tags().pendingTagRangeStart());

    // Leaving clears the mark and reports no playback.
    appState->intelligence().updatePlaybackActivity(true);
    // Hiding counts as leaving. The checks follow directly, with no events run between, so the
    // leaving steps must be finished when hide() returns: key monitoring is off, no playback
    // source is listed and thumbnail warming is allowed.
    viewer->hide();
    EXPECT_FALSE(appState->tags().pendingTagRangeStart());
    EXPECT_TRUE(appState->intelligence().activePlaybackSourceIDs().empty());
    EXPECT_TRUE(appState->timelineThumbnails().warmingAllowed());
    EXPECT_FALSE(viewer->keyHandling()->isMonitoring());

    // Showing the viewer starts its key handling again. Mute is off at this point; if the first
    // filter had survived beside a second one, a single M would flip it on and off again and the
    // check below would fail.
    viewer->show();
    button->setFocus();
    QTest::keyClick(button, Qt::Key_M);
    EXPECT_TRUE(video->isMuted());  // toggled once, not twice
}

// A viewer shown as its own window and destroyed so (the ui shot does):
// its leaving steps run while its children's models still live.
TEST_F(VideoViewerViewTest, TheMenusSaveSnapshotAsFollowsTheFocusedViewerAndItsFile) {
    showWindow();
    // A local set of focused values stands for the application's, so the test can read what the
    // viewer offers to the menus without a menu bar.
    FocusedValues focused;
    viewer->publishFocusedValues(focused);
    // Looked up afresh on each call, because the value is withdrawn and replaced as focus and file
    // change. A pointer kept from an earlier call could be out of date.
    const auto action = [&] { return focused.value<VideoSnapshotAction>(QString::fromUtf8(kVideoSnapshotActionKey)); };
    viewer->setFocus();
    // An ASSERT and not an EXPECT, since the next line dereferences the result.
    ASSERT_TRUE(test::runEventsUntil([&] { return action() != nullptr; }));
    EXPECT_FALSE(action()->enabled);  // nothing loaded

    const auto clip = folder / "a.mp4";
    test::runFfmpeg("-f lavfi -i testsrc2=size=160x90:rate=25:duration=1 -pix_fmt yuv420p " +
                    test::shellQuote(clip.string()));
    video->load(videoItem(clip));
    // The null test comes first because the value may be replaced while the file loads. The focus
    // has stayed in the viewer, so what changes the answer is the loaded file.
    ASSERT_TRUE(test::runEventsUntil([&] { return action() && action()->enabled; }));
    // Only the presence of the handler is checked; it is not called, so no dialog opens.
    EXPECT_TRUE(action()->saveAs);

    // Focus outside the viewer: the menu item has nothing to act on.
    field->setFocus();
    ASSERT_TRUE(test::runEventsUntil([&] { return action() == nullptr; }));
}

// The menu bar's Find, Next and Previous Match and tag commands read the
// application's focused values: the viewer hands them to both of its
// transcript panels, and the docked one answers while its list has the focus.
TEST_F(VideoViewerViewTest, TheTranscriptPanelsOfferFindAndTagCommandsToTheMenus) {
    showWindow();
    FocusedValues focused;
    viewer->publishFocusedValues(focused);
    const QList<ViewerTranscriptPanel*> panels = viewer->findChildren<ViewerTranscriptPanel*>();
    ASSERT_EQ(panels.size(), 2);  // docked, and floating in play mode
    // Compares addresses: both panels must publish into the very object handed to the viewer, not
    // into one of their own.
    for (ViewerTranscriptPanel* panel : panels) EXPECT_EQ(panel->sidebar()->parameters().focusedValues, &focused);

    TranscriptSidebarView* sidebar = viewer->transcriptPanel()->sidebar();
    // Two back to back rows with ids 0 and 1, the second starting at 2 seconds. The id is what
    // select() takes further down.
    sidebar->setSegments({{0, 0, 2, std::nullopt, "the budget"}, {1, 2, 2, std::nullopt, "the plan"}});
    const auto find = [&] { return focused.value<DocumentFindActions>(kDocumentFindActionsKey); };
    const auto tag = [&] { return focused.value<TranscriptTagAction>(kTranscriptTagActionKey); };
    sidebar->list()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::runEventsUntil([&] { return find() != nullptr; }));
    EXPECT_TRUE(find()->canOpen);
    // The request number is read just before open() and must be exactly one higher after it, so
    // the test does not depend on how many requests came earlier.
    const int requests = sidebar->model()->findFocusRequest();
    find()->open();
    EXPECT_EQ(sidebar->model()->findFocusRequest(), requests + 1);
    EXPECT_EQ(tag(), nullptr);  // nothing selected
    // Selecting a row gives the tag command something to act on. The selection is made through the
    // viewer's interaction object, and the docked list, which still has the focus, is expected to
    // publish it.
    viewer->transcriptInteraction().select(1, SelectionClickModifier::plain);
    EXPECT_TRUE(test::runEventsUntil([&] { return tag() != nullptr; }));

    field->setFocus();
    // Both commands must go once the focus is in the field, although row 1 was selected and
    // nothing has deselected it here.
    EXPECT_TRUE(test::runEventsUntil([&] { return find() == nullptr && tag() == nullptr; }));
}

// The viewer has no parent and is still visible when it is destroyed, so no hide() from the test
// comes first. The results are read from AppState, which outlives it.
TEST_F(VideoViewerViewTest, AShownTopLevelViewerLeavesCleanlyWhenDestroyed) {
    auto alone = std::make_unique<VideoViewerView>(*appState, &overlay);
    alone->resize(700, 500);
    alone->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alone.get(), test::eventWaitMs()));
    appState->tags().setPendingTagRangeStart(PendingTagRangeStart{folder / "a.mp4", 1});
    appState->intelligence().updatePlaybackActivity(true);
    alone.reset();
    EXPECT_FALSE(appState->tags().pendingTagRangeStart());
    EXPECT_TRUE(appState->intelligence().activePlaybackSourceIDs().empty());
}

// Transcript focus is set as a flag on the interaction object while the Qt focus sits on the
// outside button, so the routing of arrows and Space is shown to follow the flag.
TEST_F(VideoViewerViewTest, WithTheTranscriptFocusedArrowsMoveItsSelectionAndSpaceActivates) {
    showWindow();
    auto& interaction = viewer->transcriptInteraction();
    const std::vector<TranscriptSegment> rows = {{0, 0, 4, std::nullopt, "a"},
                                                 {1, 4, 4, std::nullopt, "b"},
                                                 {2, 8, 4, std::nullopt, "c"}};
    interaction.reset(rows);
    // The visible rows are given separately from the full set passed to reset(); here they are the
    // same three.
    interaction.setVisibleSegments(rows);
    interaction.setKeyboardFocused(true);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Down);
    QTest::keyClick(button, Qt::Key_Down);
    // Nothing is selected at the start, so the first Down lands on row 0 and the second on row 1.
    // The Up that follows returns to row 0.
    EXPECT_EQ(interaction.selectionFocusID(), 1);
    QTest::keyClick(button, Qt::Key_Up);
    EXPECT_EQ(interaction.selectionFocusID(), 0);
    // Space activates the row, which plays from there: playback does not toggle off.
    video->setPlaying(true);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(spaceActions, 0);
    // Playback was switched on just before, so a Space treated as play or pause would have left
    // this false.
    EXPECT_TRUE(video->isPlaying());
    // Letters still reach the viewer.
    QTest::keyClick(button, Qt::Key_M);
    EXPECT_TRUE(video->isMuted());
}

// The setting is made before the window is built, which covers the initial state; changing it
// later covers the live update.
TEST_F(VideoViewerViewTest, TheTranscriptPanelFollowsTheSidebarSettingAndTheRowWidth) {
    appState->window().setTranscriptSidebarVisibility(TranscriptSidebarVisibility::hidden);
    showWindow();
    EXPECT_FALSE(viewer->transcriptPanel()->isVisible());
    // Searching from the window by identifier must give the same widget as the accessor, which
    // ties the automation name to the real transport.
    EXPECT_EQ(findByIdentifier(window.get(), InteractionID::Viewer::transport), viewer->transport());
    EXPECT_EQ(viewer->openStatusProbe(), nullptr);  // production: no probe
    appState->window().setTranscriptSidebarVisibility(TranscriptSidebarVisibility::shown);
    ASSERT_TRUE(test::runEventsUntil([&] { return viewer->transcriptPanel()->isVisible(); }));
    EXPECT_EQ(viewer->transcriptPanel()->width(), 300);  // 0.45 of a row wider than 667
    // The row can be at most 560 wide now, and 0.45 of that is 252, so the panel must drop below
    // its 300 limit. The lower limit of 200 still holds.
    window->resize(560, 600);
    ASSERT_TRUE(test::runEventsUntil([&] { return viewer->transcriptPanel()->width() < 300; }));
    EXPECT_GE(viewer->transcriptPanel()->width(), 200);
}

TEST_F(VideoViewerViewTest, WhileTheVideoIsUnavailablePlayAndPlayModeAreDisabled) {
    showWindow();
    // Collects the controls from each transport row and each of the three toolbar rows without
    // asking which are visible, so a row that appears after a resize is already in the right
    // state. Transport rows are numbered from 1.
    const auto controls = [&] {
        std::vector<QWidget*> found;
        for (int row = 1; row <= viewer->transport()->rowCount(); ++row) found.push_back(viewer->transport()->row(row).playPause);
        for (const auto which : {VideoToolbarRow::wide, VideoToolbarRow::medium, VideoToolbarRow::compact})
            found.push_back(viewer->toolbar()->row(which).playMode);
        return found;
    };
    const auto allEnabled = [&](bool enabled) {
        const auto found = controls();
        // A null control fails for true and for false alike, so a missing button cannot pass as a
        // disabled one.
        return std::all_of(found.begin(), found.end(), [enabled](QWidget* c) { return c && c->isEnabled() == enabled; });
    };
    EXPECT_TRUE(allEnabled(true));
    // Setting an error message is enough to make the video unavailable; no failing file is needed.
    // Clearing it must enable the same controls again.
    video->setErrorMessage("This video could not be played.\n\nCode: TVR-MED-0001");
    EXPECT_TRUE(test::runEventsUntil([&] { return allEnabled(false); }));
    video->setErrorMessage(std::nullopt);
    EXPECT_TRUE(test::runEventsUntil([&] { return allEnabled(true); }));
}

// The width is 0.45 of the row, held between 200 and 300. A row of 600 gives 270, 1000 would give
// 450 and is cut to 300, and 400 would give 180 and is raised to 200. A zero or negative row gives
// 300, not the lower limit.
TEST(VideoTranscriptPanelWidth, FollowsTheRowWithinItsLimits) {
    const std::vector<std::pair<double, double>> cases = {{0, 300}, {-5, 300}, {1000, 300}, {600, 270}, {400, 200}, {100, 200}};
    for (const auto& [row, width] : cases) EXPECT_DOUBLE_EQ(videoTranscriptPanelWidth(row), width) << row;
}

// The application's own player, so pictures reach the viewer's surface.
class VideoViewerPlayerTest : public VideoViewerViewTest {
protected:
    // The base constructor has already built an AppState with the default player, so changing the
    // factory alone would come too late and the state is built a second time.
    VideoViewerPlayerTest() {
        services.inputs.makeVideoPlayer = [] { return std::make_unique<QtMultimediaVideoPlayer>(); };
        // The shared state is released first so that this fixture does not keep it alive beyond
        // its AppState. The assignment below constructs the new AppState before it destroys the
        // old one, so both exist for a moment.
        video.reset();
        appState = std::make_unique<AppState>(services.inputs);
        video = appState->viewers().videoViewerState();
    }
};

TEST_F(VideoViewerPlayerTest, APausedOpenShowsItsFirstPictureBeforeAnyPlay) {
    const auto clip = folder / "paused.mp4";
    test::runFfmpeg("-f lavfi -i testsrc2=size=160x90:rate=25:duration=3 -pix_fmt yuv420p " +
                    test::shellQuote(clip.string()));
    showWindow();
    VideoOpenTimeline& timeline = video->openTimeline();
    video->beginOrdinaryOpen(clip, false, "viewer");
    // The id is taken while the open is still running, because the test later finds this open
    // among the finished records by that id.
    const std::optional<Uuid> open = timeline.openID();
    ASSERT_TRUE(open);
    video->load(videoItem(clip));
    // Without autoplay the open is complete once the picture is on the surface.
    const auto record = [&]() -> const VideoOpenTimeline::Record* {
        // Matching by id keeps records of other opens out. The search runs again on each call,
        // since the record appears only when the open has finished.
        for (const auto& r : timeline.finishedRecords())
            if (r.id == *open) return &r;
        return nullptr;
    };
    ASSERT_TRUE(test::runEventsUntil([&] { return record() != nullptr; }));
    EXPECT_EQ(record()->outcome, "complete");
    // The "frame" entry shows that a picture was timed as part of this open, and the next check
    // that this happened without playback.
    EXPECT_TRUE(record()->seconds.contains("frame"));
    EXPECT_FALSE(video->isPlaying());
    const ZoomableVideoPlayerView* picture = viewer->surface()->playerView();
    ASSERT_TRUE(picture->hasPicture());
    // testsrc2's picture, not a black one.
    const QImage& image = picture->currentPicture();
    // Samples every eighth pixel in both directions. At the clip's own size of 160 by 90 that is
    // 20 by 12, or 240 samples, of which more than 10 must be brighter than grey level 40. A black
    // or nearly black picture fails.
    int lit = 0;
    for (int y = 0; y < image.height(); y += 8)
        for (int x = 0; x < image.width(); x += 8) lit += qGray(image.pixel(x, y)) > 40;
    EXPECT_GT(lit, 10);
}

// The same fixture in UI testing mode, where the open status probe exists; the production fixture
// expects it to be null.
class VideoViewerUITestingTest : public VideoViewerViewTest {
protected:
    VideoViewerUITestingTest() : VideoViewerViewTest(AppRuntimeMode::uiTesting) {}
};

TEST_F(VideoViewerUITestingTest, TheOpenStatusProbeFollowsTheTimelineRecord) {
    showWindow();
    ASSERT_NE(viewer->openStatusProbe(), nullptr);
    EXPECT_EQ(viewer->openStatusProbe()->identifier(), InteractionID::Viewer::videoOpenStatus);
    const auto clip = folder / "a.mp4";
    test::runFfmpeg("-f lavfi -i testsrc2=size=160x90:rate=25:duration=2 -pix_fmt yuv420p " +
                    test::shellQuote(clip.string()));
    video->load(videoItem(clip));
    // The text is compared with the latest record on each pass because the record changes during
    // the open. The check for an empty text stops two empty strings from counting as a match.
    ASSERT_TRUE(test::runEventsUntil(
        [&] { return viewer->openStatusProbe()->text() == QString::fromStdString(video->openTimeline().latestRecordJSON()) &&
                     !viewer->openStatusProbe()->text().isEmpty(); }));
}

// The host: one video viewer across two videos, fresh viewers on a change of
// position, one document position, the overlay only for the video viewer.
TEST_F(VideoViewerUITestingTest, TheHostKeepsTheViewerInItsPositionAndReplacesItOnAChange) {
    ViewerHostView host(*appState, overlay);
    host.resize(900, 600);
    host.show();
    // Refreshes directly after setting the mode, without running events, so createdOnLastRefresh()
    // speaks of this step.
    const auto step = [&](ViewerMode mode) {
        appState->browserPresentation().setViewerMode(mode);
        host.refreshViewer();
        return host.viewer();
    };
    EXPECT_EQ(step(ViewerMode::browser), nullptr);
    EXPECT_EQ(host.modeProbe()->text(), "browser");
    QWidget* first = step(ViewerMode::video);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(host.createdOnLastRefresh());
    EXPECT_EQ(host.videoViewer()->overlayController(), &overlay);
    EXPECT_EQ(host.modeProbe()->text(), "video");
    // Video to video keeps the same widget, so going to another video does not rebuild the viewer.
    EXPECT_EQ(step(ViewerMode::video), first);
    EXPECT_FALSE(host.createdOnLastRefresh());
    // The document position has no viewer widget to return here, so position() is what tells it
    // apart from the browser.
    EXPECT_EQ(step(ViewerMode::document), nullptr);
    EXPECT_EQ(host.position(), ViewerHostPosition::document);
    // File preview shares the document position: moving to it creates nothing and the probe goes
    // on reading "document".
    step(ViewerMode::filePreview);
    EXPECT_FALSE(host.createdOnLastRefresh());
    EXPECT_EQ(host.modeProbe()->text(), "document");
    // Compared with null and not with the first pointer, because a new widget may be given the
    // address of the deleted one. The creation flag below is what proves it is new.
    EXPECT_NE(step(ViewerMode::video), nullptr);
    EXPECT_TRUE(host.createdOnLastRefresh());
}

// Leaving a viewer while the transcript panel shows, through the host's own
// binding as the window does it: the viewer goes with its panel and the host
// goes on following the mode.
TEST_F(VideoViewerUITestingTest, LeavingAViewerWithTheTranscriptPanelShownKeepsTheHostFollowingTheMode) {
    appState->window().setTranscriptSidebarVisibility(TranscriptSidebarVisibility::shown);
    ViewerHostView host(*appState, overlay);
    host.resize(900, 600);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, test::eventWaitMs()));
    // Asks the host for its viewer on each call, since the widget is replaced between rounds, and
    // gives false while there is none.
    const auto panelShown = [&] {
        const auto* panel = host.viewer() ? host.viewer()->findChild<ViewerTranscriptPanel*>() : nullptr;
        return panel && panel->isVisible();
    };
    // The flag says whether to wait for a transcript panel in that viewer. Video comes again at
    // the end to show that it can be entered once more after other viewers have taken its place.
    const std::vector<std::pair<ViewerMode, bool>> viewers = {
        {ViewerMode::video, true}, {ViewerMode::audio, true}, {ViewerMode::image, false}, {ViewerMode::video, true}};
    for (const auto& [mode, hasPanel] : viewers) {
        SCOPED_TRACE(viewerHostPositionName(viewerHostPosition(mode)).data());
        // No refreshViewer() call here: the host must notice the mode by itself, which is why the
        // results are awaited.
        appState->browserPresentation().setViewerMode(mode);
        ASSERT_TRUE(test::runEventsUntil([&] { return host.viewer() != nullptr && host.position() == viewerHostPosition(mode); }));
        if (hasPanel) { ASSERT_TRUE(test::runEventsUntil(panelShown)); }
        appState->browserPresentation().setViewerMode(ViewerMode::browser);
        // Each round goes back to the browser and waits until the viewer is gone, so the next wait
        // for a viewer cannot be met by the previous one.
        ASSERT_TRUE(test::runEventsUntil([&] { return host.viewer() == nullptr; }));
        EXPECT_EQ(host.modeProbe()->text(), "browser");
    }
}

}  // namespace
}  // namespace tovrin
