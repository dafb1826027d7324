/*
 * Exercises the transport card together with a real VideoViewerViewState and a preview source that
 * never delivers an image. The fixture gives the card fixed values, and layOut sets its geometry
 * by hand; the width then decides which of the four rows shows. The tests read both the card's
 * widgets and what ends up in the shared view state, such as the track width, the scrubber's
 * position and the hover. Seeks are caught by callbacks, and the targets they receive are compared
 * exactly. The last tests place two cards on one state and join a card to the overlay controller
 * of play mode.
 */
#include "Tovrin/videoviewer/videoviewer_ui/video_transport_card.h"

#include "Tovrin/clipexport/clipexport_ui/clip_selection_span_lane.h"
#include "Tovrin/thumbnails/thumbnails_ui/timeline_scrubber.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "Tovrin/videoviewer/video_viewer_view_state.h"
#include "Tovrin/videoviewer/videoviewer_ui/timeline_hover_bubble.h"
#include "Tovrin/videoviewer/videoviewer_ui/transcript_match_lane.h"
#include "Tovrin/viewerchrome/immersive_overlay_controller.h"
#include "TovrinInteractionTypes/interaction_id.h"
#include "tests/support/event_wait.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// Has nothing cached and never calls Done, so a hover stays without a picture. The count of
// requests still shows whether the card asked for one.
class NoPreviews final : public TimelinePreviewSource {
public:
    std::optional<QImage> cachedThumbnail(const TimelineThumbnailRequest&) override { return std::nullopt; }
    void thumbnail(const TimelineThumbnailRequest&, Done) override { ++asked; }
    void updateContext(const std::optional<std::filesystem::path>&, bool, double, double) override {}
    int asked = 0;
};

// A pointer move without buttons, as tracking delivers it.
void hoverAt(QWidget* widget, QPointF point) {
    // Both button arguments are empty, so the widget cannot take the move for a drag. sendEvent
    // delivers it before it returns and needs no real cursor.
    QMouseEvent move(QEvent::MouseMove, point, widget->mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

// The order of the members matters: the state refers to the previews and the card refers to the
// state. Destruction runs backwards, so the window goes first and takes the card with it while
// both still exist.
struct TransportFixture {
    NoPreviews previews;
    VideoViewerViewState state{previews};
    QWidget window;
    VideoTransportCard* card = nullptr;
    VideoTransportValues values;

    TransportFixture() {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        card = new VideoTransportCard(state, &window);
        values.loadedURL = "/m/a.mov";
        // 750 seconds reads as 12:30 and 65 seconds as 01:05, the two times expected in the
        // readout.
        values.duration = 750;
        values.currentTime = 65;
        card->setValues(values);
        window.show();
    }
    // No layout manages the card, so its geometry is set here, 40 below the window's top. The
    // event loop then runs briefly so that the choice of row has settled before a test looks.
    void layOut(int width) {
        window.resize(width, 200);
        card->setGeometry(0, 40, width, card->sizeHint().height());
        test::awaitEvents(5);
    }
    // Several rows each have a readout of their own, and the timeline has one too. The hidden ones
    // exist as well, so just those visible within the window are counted.
    int readoutsShown() const {
        int shown = 0;
        for (QWidget* w : card->findChildren<QWidget*>())
            if (w->objectName() == QLatin1String(InteractionID::Viewer::timeReadout) && w->isVisibleTo(&window)) ++shown;
        return shown;
    }
};

TEST(VideoTransportCardTest, NarrowingStepsThroughTheFourRowsAndBackWithTheTimeShownOnce) {
    TransportFixture f;
    std::vector<int> rows;
    // Small steps of 20 pass through every row; a large jump could skip one unnoticed.
    for (int width = 1100; width >= 200; width -= 20) {
        f.layOut(width);
        SCOPED_TRACE(width);
        ASSERT_EQ(f.readoutsShown(), 1);
        // Rows 1 and 2 keep the time among the controls, rows 3 and 4 move it beside the timeline.
        // The flag in the state and the visible readout have to change together, or the time would
        // show twice or not at all.
        EXPECT_EQ(f.state.transportTimeOnControls(), f.card->currentRow() <= 2);
        EXPECT_EQ(f.card->timelineReadout()->isVisibleTo(&f.window), f.card->currentRow() >= 3);
        // A row is noted when it differs from the one before. A card that flickered between two
        // rows would leave a list such as 1, 2, 1, 2 and fail.
        if (rows.empty() || rows.back() != f.card->currentRow()) rows.push_back(f.card->currentRow());
    }
    EXPECT_EQ(rows, (std::vector<int>{1, 2, 3, 4}));
    const auto& narrow = f.card->row(4);
    EXPECT_EQ(narrow.skipBack->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_NE(narrow.speedMenu, nullptr);
    EXPECT_EQ(f.card->row(1).skipBack->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);

    rows.clear();
    // The way back must give the same rows in reverse, so a row that sticks once the card has been
    // narrow is caught.
    for (int width = 200; width <= 1100; width += 20) {
        f.layOut(width);
        ASSERT_EQ(f.readoutsShown(), 1) << width;
        if (rows.empty() || rows.back() != f.card->currentRow()) rows.push_back(f.card->currentRow());
    }
    EXPECT_EQ(rows, (std::vector<int>{4, 3, 2, 1}));

    // Laid out narrow from the start: the container never changes its row,
    // yet the readout leaves the controls.
    TransportFixture narrowFirst;
    EXPECT_TRUE(narrowFirst.state.transportTimeOnControls());  // nothing laid out yet
    narrowFirst.layOut(260);
    EXPECT_EQ(narrowFirst.card->currentRow(), 4);
    EXPECT_FALSE(narrowFirst.state.transportTimeOnControls());
    EXPECT_EQ(narrowFirst.readoutsShown(), 1);
}

TEST(VideoTransportCardTest, ControlsCarryTheirTextsAndPlayPauseKeepsItsWidth) {
    TransportFixture f;
    f.layOut(1000);
    const auto& row = f.card->row(1);
    EXPECT_EQ(row.skipBack->text(), QStringLiteral("Skip Back 5s"));
    EXPECT_EQ(row.skipBack->toolTip(), QStringLiteral("Skip Back 5s (J)"));
    EXPECT_EQ(row.skipForward->toolTip(), QStringLiteral("Skip Forward 5s (L)"));
    EXPECT_EQ(row.playPause->toolTip(), QStringLiteral("Play (Space)"));
    EXPECT_EQ(row.readout->text(), QStringLiteral("01:05 / 12:30"));
    // Both widths are taken while the button says "Play". "Pause" is the longer word, so the
    // button has to reserve room for it, or its neighbours would shift at each click.
    const int width = row.playPause->width();
    // Row 3 is measured as well, so the rule is also checked on a row other than the first.
    const int iconWidth = f.card->row(3).playPause->width();
    f.values.isPlaying = true;
    f.card->setValues(f.values);
    test::awaitEvents(3);
    EXPECT_EQ(row.playPause->text(), QStringLiteral("Pause"));
    EXPECT_EQ(row.playPause->toolTip(), QStringLiteral("Pause (Space)"));
    EXPECT_EQ(row.playPause->width(), width);
    EXPECT_EQ(f.card->row(3).playPause->width(), iconWidth);

    // Skips hand the model an unclamped target; the model clamps.
    std::vector<double> seeks;
    VideoTransportActions actions;
    actions.seek = [&](double s) { seeks.push_back(s); };
    f.card->setActions(actions);
    // Two seconds in, a skip of five gives -3 back and 7 forward. The -3 shows that the card does
    // not cut the target at zero.
    f.values.currentTime = 2;
    f.card->setValues(f.values);
    row.skipBack->click();
    row.skipForward->click();
    EXPECT_EQ(seeks, (std::vector<double>{-3, 7}));
}

TEST(VideoTransportCardTest, HelpTextsFollowTheShortcutTable) {
    // The shortcut comes from the policy table while the expected text is written out, so changing
    // a key there must be followed here.
    struct Case {
        const char* title;
        const CommandShortcutPolicy::Shortcut* shortcut;
        const char* help;
    };
    const Case cases[] = {
        {"Play", &CommandShortcutPolicy::playPause, "Play (Space)"},
        {"Skip Back 5s", &CommandShortcutPolicy::skipBack, "Skip Back 5s (J)"},
        {"Back", &CommandShortcutPolicy::back, "Back (Alt+Left or Esc)"},
        {"Export Moments", &CommandShortcutPolicy::exportMoments, "Export Moments (Ctrl+E)"},
        {"Merge", &CommandShortcutPolicy::merge, "Merge (Ctrl+Shift+E)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shortcutHelpText(QString::fromUtf8(c.title), *c.shortcut), QString::fromUtf8(c.help)) << c.title;
}

TEST(VideoTransportCardTest, LanesHideWithoutADurationAndDotsSeekAndScrollEachClick) {
    TransportFixture f;
    std::vector<double> seeks;
    f.state.setTranscriptSeek([&](double s) { seeks.push_back(s); });
    // Marks at the very start, the middle and the very end of the 750 seconds, so the dots'
    // positions can be checked at both edges.
    f.state.setTranscriptMatchMarks({{0, "start"}, {375, "middle"}, {750, "end"}});
    f.state.setSelectionSpans({{ClipRange{100, 200}, "a span"}});
    f.layOut(900);
    EXPECT_TRUE(f.card->matchLane()->isVisibleTo(&f.window));
    EXPECT_TRUE(f.card->spanLane()->isVisibleTo(&f.window));

    auto* lane = f.card->matchLane();
    const auto dots = lane->dotCentres();
    ASSERT_EQ(dots.size(), 3u);
    // The dots keep 8 pixels from each end of the lane, so those at 0 and 750 seconds are not cut
    // off by its edge.
    EXPECT_DOUBLE_EQ(dots[0].x(), 8);
    EXPECT_DOUBLE_EQ(dots[2].x(), lane->width() - 8);
    QTest::mouseClick(lane, Qt::LeftButton, {}, dots[1].toPoint());
    // The second click on the same dot must seek again, although the target is unchanged.
    QTest::mouseClick(lane, Qt::LeftButton, {}, dots[1].toPoint());
    EXPECT_EQ(seeks, (std::vector<double>{375, 375}));
    ASSERT_TRUE(f.state.transcriptScrollRequest());
    // The token counts the requests, so two clicks on one mark give 2 and the second still reads
    // as a new request.
    EXPECT_EQ(f.state.transcriptScrollRequest()->token, 2);

    // Hovering shows the label over the lane; new hits take it away.
    hoverAt(lane, dots[1]);
    test::awaitEvents(3);
    ASSERT_EQ(f.state.hoveredMatchIndex(), 1u);
    ASSERT_NE(lane->label(), nullptr);
    EXPECT_TRUE(lane->label()->isVisible());
    EXPECT_EQ(lane->label()->markText(), QStringLiteral("middle"));
    // Both sides are in the window's coordinates: the label must end above the lane's top edge.
    EXPECT_LT(lane->label()->geometry().bottom(), lane->mapTo(&f.window, QPoint()).y());
    // The hovered index was 1 and the new list has a single mark, so keeping the index would point
    // past its end.
    f.state.setTranscriptMatchMarks({{10, "other"}});
    EXPECT_FALSE(f.state.hoveredMatchIndex());
    EXPECT_FALSE(lane->label()->isVisible());

    // Without a duration a time cannot be turned into a position. The marks and the span are still
    // set, so it is the duration alone that hides the lanes.
    f.values.duration = 0;
    f.card->setValues(f.values);
    EXPECT_FALSE(f.card->matchLane()->isVisibleTo(&f.window));
    EXPECT_FALSE(f.card->spanLane()->isVisibleTo(&f.window));
}

TEST(VideoTransportCardTest, HoveringTheScrubberShowsTheBubbleAndLeavingRemovesIt) {
    TransportFixture f;
    f.layOut(900);
    auto* scrubber = f.card->scrubber();
    // The card writes the scrubber's width and its top within the window to the state; the test
    // below needs the same two values to be right for the bubble to open on the proper side.
    EXPECT_EQ(f.state.timelineTrackWidth(), scrubber->width());
    EXPECT_EQ(f.state.timelineTopInWindow(), scrubber->mapTo(&f.window, QPoint()).y());
    hoverAt(scrubber, QPointF(300, 10));
    test::awaitEvents(3);
    ASSERT_TRUE(f.state.timelineHover());
    ASSERT_NE(f.card->hoverBubble(), nullptr);
    EXPECT_TRUE(f.card->hoverBubble()->isVisible());
    // One hover asks for one preview, even though none is delivered.
    EXPECT_EQ(f.previews.asked, 1);
    // Near the window's top the bubble opens below the scrubber.
    EXPECT_GT(f.card->hoverBubble()->geometry().top(), scrubber->mapTo(&f.window, QPoint()).y());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(scrubber, &leave);
    // Checked without running the event loop: the hover and the bubble have to go while the leave
    // event is handled.
    EXPECT_FALSE(f.state.timelineHover());
    EXPECT_FALSE(f.card->hoverBubble()->isVisible());
}

// As in the viewer: the card is built in a column that joins the window
// later, the window lays it out low after it is shown (moving an ancestor the
// card did not watch), and play mode's hidden bar on the same state sits at
// the window's top. Hovering the shown scrubber opens the bubble above it,
// not off the window's bottom edge.
TEST(VideoTransportCardTest, TheBubbleOpensAboveAScrubberLowInTheWindowWhereverItsAncestorsCameFrom) {
    NoPreviews previews;
    VideoViewerViewState state{previews};
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(900, 600);
    auto* bar = new VideoTransportCard(state, VideoTransportCard::Form::playModeBar, &window);
    bar->setGeometry(0, 0, 900, bar->sizeHint().height());
    bar->hide();
    // Made without a parent, so the card is built and sized before it belongs to the window.
    auto* column = new QWidget;
    auto* card = new VideoTransportCard(state, column);
    VideoTransportValues values;
    values.loadedURL = "/m/a.mov";
    values.duration = 750;
    card->setValues(values);
    bar->setValues(values);
    card->setGeometry(0, 0, 900, card->sizeHint().height());
    auto* pane = new QWidget(&window);
    column->setParent(pane);
    column->setGeometry(0, 0, 900, card->sizeHint().height());
    window.show();
    test::awaitEvents(5);
    // Moves the pane alone. The card's position inside its column does not change, so it gets no
    // move event of its own and has to notice the change by another way.
    pane->setGeometry(0, 600 - card->sizeHint().height(), 900, card->sizeHint().height());
    // One pixel more gives the window a real resize event, while the pane, the column and the card
    // keep their widths.
    window.resize(901, 600);
    test::awaitEvents(5);

    auto* scrubber = card->scrubber();
    const int top = scrubber->mapTo(&window, QPoint()).y();
    // The scrubber has to be in the lower half of the 600 pixel window; higher up, opening below
    // would be a proper result and the test would prove nothing.
    ASSERT_GT(top, 300);
    // Two cards share this state. The value must be that of the visible scrubber, not of the
    // hidden bar near 0.
    EXPECT_EQ(state.timelineTopInWindow(), top);
    EXPECT_EQ(state.timelineTrackWidth(), scrubber->width());
    hoverAt(scrubber, QPointF(300, 10));
    test::awaitEvents(3);
    ASSERT_NE(card->hoverBubble(), nullptr);
    ASSERT_TRUE(card->hoverBubble()->isVisible());
    EXPECT_LE(card->hoverBubble()->geometry().bottom(), top) << "the bubble opened below the scrubber";
    EXPECT_LE(card->hoverBubble()->geometry().bottom(), window.height());
}

TEST(VideoTransportCardTest, AScrubInPlayModePinsTheOverlayUntilTheMouseIsReleased) {
    // The same press is made in and out of play mode, so the expected result is the loop's own
    // flag: pinned and visible in the first pass, neither in the second.
    for (const bool immersive : {true, false}) {
        SCOPED_TRACE(immersive);
        TransportFixture f;
        ImmersiveOverlayController overlay;
        f.card->setOverlayController(&overlay);
        f.values.isImmersive = immersive;
        f.card->setValues(f.values);
        f.layOut(900);
        auto* scrubber = f.card->scrubber();
        QTest::mousePress(scrubber, Qt::LeftButton, {}, QPoint(200, 10));
        EXPECT_EQ(overlay.isPinned(ImmersiveOverlayController::PinReason::scrub), immersive);
        EXPECT_EQ(overlay.isVisible(), immersive);
        // Released 20 pixels away from the press, as after a real scrub; the pin has to go
        // wherever the mouse comes up.
        QTest::mouseRelease(scrubber, Qt::LeftButton, {}, QPoint(220, 10));
        EXPECT_FALSE(overlay.isPinned(ImmersiveOverlayController::PinReason::scrub));
    }
}

}  // namespace
}  // namespace tovrin
