// The timeline scrubber on the offscreen platform: hover reports over the
// groove, a press around its seeks, the knob held while pressed, the range
// and the accessible texts.
#include "Tovrin/thumbnails/thumbnails_ui/timeline_scrubber.h"
#include "tests/support/widget_harness.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovrin {
namespace {

// The scrubber's callbacks write into hovers and events. Presses, releases and seeks share one
// list so the tests can check their order, with seeks cut to whole seconds: 74.9 is logged as
// "seek 74".
class TimelineScrubberTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useFixedFontAndLocale();
        scrubber.resize(400, 30);
        scrubber.onHover = [this](std::optional<TimelineHover> h) { hovers.push_back(h); };
        scrubber.onSeek = [this](double s) { events.push_back("seek " + std::to_string(int(s))); };
        scrubber.onInteraction = [this](bool on) { events.push_back(on ? "press" : "release"); };
        ASSERT_TRUE(test::showActive(&scrubber));
    }
    // Asks the style for the groove as it would be laid out for this widget, so expected positions
    // follow the style's margins and not fixed pixels.
    QRect groove() {
        QStyleOptionSlider option;
        option.initFrom(&scrubber);
        option.orientation = Qt::Horizontal;
        option.minimum = scrubber.minimum();
        option.maximum = scrubber.maximum();
        return scrubber.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, &scrubber);
    }

    TimelineScrubber scrubber;
    std::vector<std::optional<TimelineHover>> hovers;
    std::vector<std::string> events;
};

TEST_F(TimelineScrubberTest, HoversReportTheTimeUnderThePointerClampedToTheGroove) {
    scrubber.setPosition(10, 100);
    const QRect g = groove();
    ASSERT_GT(g.width(), 0);
    EXPECT_EQ(scrubber.hoverAt(QPointF(g.left(), 15))->seconds, 0);
    // The far end is left plus width, because QRect::right() lies one pixel short of it. Time runs
    // linearly between the ends, so the midpoint of 100 s is 50.
    EXPECT_DOUBLE_EQ(scrubber.hoverAt(QPointF(g.left() + g.width(), 15))->seconds, 100);
    EXPECT_DOUBLE_EQ(scrubber.hoverAt(QPointF(g.left() + g.width() / 2.0, 15))->seconds, 50);
    EXPECT_EQ(scrubber.hoverAt(QPointF(0, 15))->seconds, 0);  // beyond the bar, inside the bounds
    EXPECT_FALSE(scrubber.hoverAt(QPointF(-1, 15)));
    // The reported track width is that of the whole widget, 400, and not of the groove.
    EXPECT_EQ(scrubber.hoverAt(QPointF(200, 15))->trackWidth, 400);

    // No button is down, so this also shows that hover reports do not need a press. Whole pixels
    // make the quarter inexact, hence the tolerance of 1 s.
    QTest::mouseMove(&scrubber, QPoint(g.left() + g.width() / 4, 15));
    ASSERT_FALSE(hovers.empty());
    ASSERT_TRUE(hovers.back());
    EXPECT_NEAR(hovers.back()->seconds, 25, 1);
    // Leaving reports an empty hover, which is how a listener learns that the pointer has gone.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&scrubber, &leave);
    EXPECT_FALSE(hovers.back());

    scrubber.setPosition(0, 0);  // a zero duration still has a range of 0.1 s
    EXPECT_DOUBLE_EQ(scrubber.maximumSeconds(), 0.1);
    EXPECT_LE(scrubber.hoverAt(QPointF(390, 15))->seconds, 0.1);
}

TEST_F(TimelineScrubberTest, APressWrapsItsSeeksAndHoldsTheKnobAgainstNewPositions) {
    scrubber.setPosition(10, 100);
    const QRect g = groove();
    const QPoint target(g.left() + g.width() * 3 / 4, 15);
    QTest::mousePress(&scrubber, Qt::LeftButton, {}, target);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front(), "press");
    // Searching backwards from position 0 makes this a prefix test: anything from 70 to 79 passes,
    // as the exact second depends on the groove's pixels.
    EXPECT_EQ(events[1].rfind("seek 7", 0), 0u) << events[1];  // jumps to about 75 s
    EXPECT_TRUE(scrubber.isTrackingPointer());
    const double knob = scrubber.knobSeconds();
    scrubber.setPosition(20, 100);  // the player's position while pressed
    // A position arriving during the press must not pull the knob from under the pointer.
    EXPECT_EQ(scrubber.knobSeconds(), knob);
    QTest::mouseRelease(&scrubber, Qt::LeftButton, {}, target);
    // The release comes last, after the seeks it closes.
    EXPECT_EQ(events.back(), "release");
    EXPECT_FALSE(scrubber.isTrackingPointer());
    // Once released, the knob follows bound positions again.
    scrubber.setPosition(20, 100);
    EXPECT_EQ(scrubber.knobSeconds(), 20);
}

TEST_F(TimelineScrubberTest, BoundPositionsOutsideTheRangeAreShownClampedAndDescribedAsBound) {
    EXPECT_EQ(scrubber.accessibleName(), "Playback Position");
    scrubber.setPosition(75, 4000);
    EXPECT_EQ(scrubber.accessibleValueText(), "01:15");
    // 3725 s is 3600 + 2 * 60 + 5, so the hour field appears; 75 s above has none.
    scrubber.setPosition(3725, 4000);
    EXPECT_EQ(scrubber.accessibleValueText(), "01:02:05");
    scrubber.setPosition(-5, 100);
    EXPECT_EQ(scrubber.knobSeconds(), 0);
    EXPECT_EQ(scrubber.accessibleValueText(), "00:00");
    // The knob stops at the end of the range, 100, although 500 was bound.
    scrubber.setPosition(500, 100);
    EXPECT_EQ(scrubber.knobSeconds(), 100);
    EXPECT_TRUE(events.empty());  // positions set by the player are no seeks
}

}  // namespace
}  // namespace tovrin
