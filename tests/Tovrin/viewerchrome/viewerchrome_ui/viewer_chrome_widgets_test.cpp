// The shared viewer buttons, the volume control and the Moment playlist bar
// on the offscreen platform, hosted by a stand-in viewer page.
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "tests/Tovrin/viewerchrome/viewerchrome_ui/test_viewer_page.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/ffmpeg_tool.h"
#include "tests/support/widget_harness.h"

#include "Tovrin/design/design.h"
#include "Tovrin/shell/shell_ui/command_shortcut_sequences.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_buttons.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

class ViewerChromeWidgetsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::useFixedFontAndLocale(); }
    // Deferred deletes are sent by hand, because a test has no running event loop to return to
    // that would deliver them. This happens in the destructor's body, while m_temporary and its
    // state are still alive for any object deleted here.
    ~ViewerChromeWidgetsTest() override {
        test::awaitEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString accessibleValue(QWidget* widget) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible ? accessible->text(QAccessible::Value) : QStringLiteral("<none>");
    }

    test::TemporaryAppState m_temporary;
    // Refers into m_temporary, so it must stay declared after it.
    AppState& m_state = *m_temporary.state;
};

TEST_F(ViewerChromeWidgetsTest, TooltipsCarryTheShortcutTablesShownForm) {
    QWidget page;
    auto* row = new QHBoxLayout(&page);
    int backs = 0, fits = 0, actualSizes = 0, trashes = 0, previous = 0, next = 0;
    auto* back = new ViewerBackButton(false, viewerBackShortcutHelp(), [&] { ++backs; }, &page);
    auto* immersive = new ImmersiveBackButton({}, [&] { ++backs; }, &page);
    auto* fit = new ViewerFitButton([&] { ++fits; }, &page);
    auto* actual = new ViewerActualSizeButton([&] { ++actualSizes; }, &page);
    auto* trash = new ViewerTrashButton(false, [&] { ++trashes; }, &page);
    auto* transcript = new ViewerTranscriptToggleButton(m_state.window(), true, &page);
    auto* navigation = new ViewerNavigationButtons(6, "Previous Item", "Next Item", [&] { ++previous; }, [&] { ++next; }, &page);
    // The immersive button is left out of the row because it places itself within its parent.
    for (QWidget* widget : std::initializer_list<QWidget*>{back, fit, actual, trash, transcript, navigation})
        row->addWidget(widget);
    page.show();

    using namespace CommandShortcutPolicy;
    struct Case {
        QWidget* widget;
        QString help;
        QString shown;  // the table's text for the row, which the help must carry
    };
    // The full help is spelled out, and the shortcut part is also taken from the table. A shortcut
    // changed in the table alone therefore fails here, as does a button that stops following the
    // table.
    const Case cases[] = {
        {back, "Back (Alt+Left or Esc)", linuxShortcutText(CommandShortcutPolicy::back)},
        {immersive, "Back (Alt+Left or Esc)", linuxShortcutText(CommandShortcutPolicy::back)},
        {fit, "Fit (Ctrl+0 or 0)", linuxShortcutText(CommandShortcutPolicy::fit)},
        {actual, "Actual Size (Ctrl+1 or 1)", linuxShortcutText(CommandShortcutPolicy::actualSize)},
        {transcript, "Show Transcript (Ctrl+Alt+R)", linuxShortcutText(showHideTranscript)},
        {trash, "Move to Trash", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.help.toStdString());
        EXPECT_EQ(c.widget->toolTip(), c.help);
        EXPECT_TRUE(c.widget->toolTip().contains(c.shown));
    }
    EXPECT_EQ(navigation->previousButton()->toolTip(), "Previous Item");
    EXPECT_EQ(navigation->nextButton()->toolTip(), "Next Item");

    // Identifiers: the two back buttons share one; trash and the transcript toggle have none.
    EXPECT_EQ(automationIdentifier(back), InteractionID::Viewer::back);
    EXPECT_EQ(automationIdentifier(immersive), InteractionID::Viewer::back);
    EXPECT_EQ(automationIdentifier(fit), InteractionID::Viewer::fit);
    EXPECT_EQ(automationIdentifier(actual), InteractionID::Viewer::actualSize);
    EXPECT_EQ(automationIdentifier(navigation->previousButton()), InteractionID::Viewer::previous);
    EXPECT_EQ(automationIdentifier(navigation->nextButton()), InteractionID::Viewer::next);
    EXPECT_TRUE(automationIdentifier(trash).isEmpty());
    EXPECT_TRUE(automationIdentifier(transcript).isEmpty());
    EXPECT_EQ(back->accessibleName(), "Back");
    EXPECT_EQ(immersive->accessibleName(), "Back");

    // One action per click; the disabled trash button ignores clicks and keeps its help.
    for (const char* id : {InteractionID::Viewer::fit, InteractionID::Viewer::actualSize, InteractionID::Viewer::previous,
                           InteractionID::Viewer::next})
        test::click(&page, id);
    // Clicked through its pointer: the immersive button has the same identifier, so a lookup by
    // identifier could find either one.
    test::click(back);
    test::click(trash->button());
    // Each action ran once, except trash, which is still disabled. The two back buttons share a
    // counter, and only one of them was clicked.
    EXPECT_EQ((std::array{backs, fits, actualSizes, trashes, previous, next}), (std::array{1, 1, 1, 0, 1, 1}));
    EXPECT_EQ(trash->toolTip(), "Move to Trash");
    EXPECT_FALSE(trash->button()->isEnabled());
    // Hovering the disabled button still shows its help (from the holder).
    const QPoint middle = trash->button()->rect().center();
    QHelpEvent help(QEvent::ToolTip, middle, trash->button()->mapToGlobal(middle));
    QApplication::sendEvent(trash->button(), &help);
    EXPECT_EQ(QToolTip::text(), "Move to Trash");
    QToolTip::hideText();
    EXPECT_EQ(trash->button()->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_TRUE(automationIdentifier(trash->button()).isEmpty());
    // The same button must work once it is enabled: its count goes from 0 to 1 and its help stays
    // as it was.
    trash->setActionEnabled(true);
    test::click(trash->button());
    EXPECT_EQ(trashes, 1);
    EXPECT_EQ(trash->toolTip(), "Move to Trash");
}

TEST_F(ViewerChromeWidgetsTest, TranscriptToggleFlipsTheStoredSidebarAndFollowsChangesElsewhere) {
    ViewerTranscriptToggleButton toggle(m_state.window(), false);
    toggle.show();
    struct Step {
        const char* label;
        TovrinColorRole tint;
    };
    // The label names what a click will do, while the tint shows the present state: a hidden
    // sidebar reads "Show Transcript" in the plain text colour, a shown one "Hide Transcript" in
    // the accent colour.
    const Step hidden{"Show Transcript", TovrinColorRole::primaryText};
    const Step shown{"Hide Transcript", TovrinColorRole::accent};
    auto expect = [&](const Step& step) {
        // The button may follow the state only after some events have run. The wait's own result
        // is ignored, because on a timeout the check below fails with both labels in its message.
        test::runEventsUntil([&] { return toggle.accessibleName() == step.label; });
        EXPECT_EQ(toggle.accessibleName(), step.label);
        EXPECT_EQ(toggle.toolTip(), QString(step.label) + " (" + linuxShortcutText(CommandShortcutPolicy::showHideTranscript) + ")");
        EXPECT_EQ(toggle.tint(), step.tint);
    };
    expect(hidden);
    EXPECT_EQ(toggle.toolButtonStyle(), Qt::ToolButtonIconOnly);
    test::click(&toggle);
    // The stored value is checked without a wait, straight after the click; only the button's look
    // is given time to follow.
    EXPECT_EQ(m_state.window().transcriptSidebarVisibility(), TranscriptSidebarVisibility::shown);
    expect(shown);
    test::click(&toggle);
    EXPECT_EQ(m_state.window().transcriptSidebarVisibility(), TranscriptSidebarVisibility::hidden);
    expect(hidden);
    // The menu command or the sidebar's own close button.
    m_state.window().setTranscriptSidebarVisibility(TranscriptSidebarVisibility::shown);
    // No click came before this, so the button can have learned of the change only from the window
    // state.
    expect(shown);
}

TEST_F(ViewerChromeWidgetsTest, BackLabelKeepsItsTitleOnOneLineOrShowsTheChevronOnly) {
    // The first argument chooses the chevron alone. The title is passed in both cases, since the
    // button without visible text still needs it as its accessible name.
    ViewerBackButton titled(false, "Back", {});
    ViewerBackButton iconOnly(true, "Back", {});
    EXPECT_EQ(titled.toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(titled.text(), "Back");
    EXPECT_EQ(iconOnly.toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(iconOnly.accessibleName(), "Back");
    // Squeezed into a narrow bar, the titled one keeps its ideal width.
    QWidget narrow;
    auto* row = new QHBoxLayout(&narrow);
    row->addWidget(&titled);
    narrow.resize(20, 40);
    narrow.show();
    // Applies the layout now, so the width below is the one the row gave the button.
    row->activate();
    // The window is asked to be only 20 wide, so a button that could shrink would cut or wrap its
    // title here.
    EXPECT_GE(titled.width(), titled.sizeHint().width());
    EXPECT_GT(titled.sizeHint().width(), iconOnly.sizeHint().width());
    // The layout made narrow the button's parent. narrow is destroyed first, being declared later,
    // and would delete the button, which lives on the stack. It must be taken out before the test
    // ends.
    row->removeWidget(&titled);
    titled.setParent(nullptr);
}

TEST_F(ViewerChromeWidgetsTest, ImmersiveBackButtonReportsHoverAndSitsAtItsPadding) {
    QWidget surface;
    surface.resize(400, 300);
    std::vector<bool> hovers;
    // The first callback gets true on enter and false on leave; the click action is left empty, as
    // this test never clicks.
    auto* button = new ImmersiveBackButton([&](bool inside) { hovers.push_back(inside); }, {}, &surface);
    surface.show();
    EXPECT_EQ(button->size(), QSize(30, 28));
    // No layout holds the button: it sets its own place, 16 from the leading edge and 44 from the
    // top.
    EXPECT_EQ(button->pos(), QPoint(16, 44));
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QApplication::sendEvent(button, &enter);
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(hovers, (std::vector<bool>{true, false}));
    // Leading is the right edge in a right-to-left layout.
    surface.setLayoutDirection(Qt::RightToLeft);
    // 400 - 16 - 30 = 354 keeps the same 16 from the right edge. The button has to move on the
    // direction change itself, as the surface is not resized.
    EXPECT_EQ(button->pos(), QPoint(400 - 16 - 30, 44));
}

TEST_F(ViewerChromeWidgetsTest, ImmersiveBackPlateIsOpaqueUnderReducedTransparency) {
    // One comparison serves both passes: with reduced transparency the plate must match the chrome
    // colour exactly, and without it the background has to show through and make the two differ.
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce);
        QWidget window;
        window.resize(200, 120);
        TovrinAppearanceSettings appearance;
        appearance.reduceTransparency = reduce;
        auto* root = new TovrinDesignRootModifier(&window, new TovrinFixedAppearanceSource(appearance, &window));
        tovrinBackground(&window, TovrinColorRole::mediaVideo);  // a picture unlike the plate
        auto* button = new ImmersiveBackButton({}, {}, &window);
        window.show();
        const QImage shot = window.grab().toImage();
        // Inside the plate, left of the chevron.
        const QColor plate = shot.pixelColor(button->pos() + QPoint(4, button->height() / 2));
        // The expected colour comes from the same design context as the window, so it is resolved
        // for the appearance under test. rgb() leaves out alpha, so only the colours are compared.
        const QColor underPage = appKitColor(TovrinColorRole::floatingChrome, root->context());
        EXPECT_EQ(plate.rgb() == underPage.rgb(), reduce) << plate.name().toStdString() << " " << underPage.name().toStdString();
    }
}

TEST_F(ViewerChromeWidgetsTest, SlidersAccessibleValueFollowsTheVolume) {
    // The page sets the control's values again on every volume or mute change of its audio output,
    // which is how the steps below reach the slider.
    test::TestViewerPage page(m_state);
    page.show();
    auto* slider = test::find<ViewerVolumeSlider>(&page, InteractionID::Viewer::volume);
    auto* mute = test::find<QToolButton>(&page, InteractionID::Viewer::mute);
    ASSERT_TRUE(slider && mute);
    EXPECT_EQ(slider->accessibleName(), "Volume");
    EXPECT_EQ(slider->toolTip(), "Volume");
    EXPECT_EQ(slider->width(), 96);
    EXPECT_EQ(accessibleValue(slider), "100 percent");

    // The viewer's volume, passed in: shown without a setVolume back.
    struct Case {
        float volume;
        int position;
        const char* spoken;
    };
    // The slider counts in thousandths, so 0.57 is position 570. The spoken percentage is cut, not
    // rounded: 0.999 is 999 and reads as 99 percent, so 100 is kept for full volume. The last case
    // leaves the volume at 0.5, where the key press below starts.
    for (const Case& c : {Case{0.57f, 570, "57 percent"}, Case{0.999f, 999, "99 percent"}, Case{0.0f, 0, "0 percent"},
                          Case{0.5f, 500, "50 percent"}}) {
        page.output().setVolume(c.volume);
        EXPECT_EQ(slider->value(), c.position) << c.volume;
        EXPECT_EQ(accessibleValue(slider), c.spoken) << c.volume;
    }
    // Values that come from the output must not be sent back to it; otherwise each change would
    // set off another.
    EXPECT_EQ(page.setVolumeCalls, 0);

    // The user's change: through setVolume to the output, and back into the control.
    slider->setFocus();
    // A page step is 100 of the slider's 1000, so the volume goes from 0.5 to 0.6 in a single
    // setVolume call.
    QTest::keyClick(slider, Qt::Key_PageUp);
    EXPECT_EQ(page.setVolumeCalls, 1);
    EXPECT_FLOAT_EQ(page.output().volume(), 0.6f);
    EXPECT_EQ(accessibleValue(slider), "60 percent");

    // Muted: the slider keeps the stored volume and moving it does not unmute.
    const int muteWidth = mute->width();
    test::click(mute);
    EXPECT_TRUE(page.output().isMuted());
    EXPECT_EQ(mute->accessibleName(), "Unmute");
    EXPECT_EQ(mute->toolTip(), "Unmute (" + linuxShortcutText(CommandShortcutPolicy::mute) + ")");
    EXPECT_EQ(page.volume->symbolName(), "speaker.slash.fill");
    EXPECT_EQ(slider->value(), 600);
    // Steps the stored volume from 600 back to 500 while the output stays muted.
    QTest::keyClick(slider, Qt::Key_PageDown);
    EXPECT_TRUE(page.output().isMuted());
    EXPECT_FLOAT_EQ(page.output().volume(), 0.5f);
    EXPECT_EQ(accessibleValue(slider), "50 percent");

    // The button's width is the same under each of the three symbols.
    test::click(mute);
    EXPECT_EQ(mute->accessibleName(), "Mute");
    EXPECT_EQ(mute->toolTip(), "Mute (M)");
    // Each volume falls in the range of a different symbol: none, low and high. A width that
    // followed the symbol would shift the slider beside it as the user drags.
    for (float volume : {0.0f, 0.3f, 0.9f}) {
        page.output().setVolume(volume);
        EXPECT_EQ(mute->width(), muteWidth) << page.volume->symbolName();
    }
}

TEST_F(ViewerChromeWidgetsTest, StopEndsThePlaylistAndPauses) {
    const auto clip = m_temporary.folder.path() / "Interview.m4a";
    // Four seconds of tone, long enough for both Moments below, which end at 1.5 and 3.
    test::runFfmpeg("-f lavfi -i sine=frequency=440:duration=4 -c:a aac " + test::shellQuote(clip.string()));
    test::TestViewerPage page(m_state);
    page.show();
    // Each look at the bar in this test comes after a flush(), so that it shows the state as it is
    // now.
    page.bar->flush();
    // No playlist: the bar takes no space.
    EXPECT_FALSE(page.bar->isVisible());

    m_state.watches().playMoments({{clip.string(), {{0.5, 1.5}, {2, 3}}}});
    ASSERT_TRUE(m_state.watches().momentPlaylist());
    page.bar->flush();
    EXPECT_TRUE(page.bar->isVisible());
    EXPECT_EQ(page.bar->height(), 34);
    EXPECT_EQ(page.bar->textLabel()->text(), "Moment 1 of 2 \u00B7 Interview.m4a \u00B7 Looping");
    // The playlist starts the state's audio viewer, and the page's follow() passes the file and
    // the play on to its player. Loading takes time, hence the wait.
    ASSERT_TRUE(test::runEventsUntil([&] { return page.player().playbackState() == QMediaPlayer::PlayingState; }));

    // The bar follows the playlist's position.
    m_state.watches().updateMomentPlaylistProgress(AppState::URL(clip), 1.5);
    // The progress of 1.5 is exactly the end of the first Moment, and reaching the end is enough
    // to move on to the second.
    page.bar->flush();
    EXPECT_EQ(page.bar->textLabel()->text(), "Moment 2 of 2 \u00B7 Interview.m4a \u00B7 Looping");

    auto* stop = test::find<QPushButton>(&page, InteractionID::Viewer::stopMomentPlaylist);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->text(), "Stop Playing Moments");
    test::click(stop);
    // One click has to do both: clear the playlist and pause the state's audio viewer, from which
    // the page's player takes its pause.
    EXPECT_EQ(m_state.watches().momentPlaylist(), std::nullopt);
    EXPECT_FALSE(m_state.viewers().audioViewerState()->isPlaying());
    // Checked as not playing instead of as paused, so a player that has stopped passes too.
    EXPECT_NE(page.player().playbackState(), QMediaPlayer::PlayingState);
    page.bar->flush();
    EXPECT_FALSE(page.bar->isVisible());
}

}  // namespace
}  // namespace tovrin
