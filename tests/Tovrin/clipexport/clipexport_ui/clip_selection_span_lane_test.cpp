// The lane as a real widget: marks where the geometry puts them, the jump on
// a click, the hover kept from mark to mark, and the bubble placed over the
// start, middle and end (kept as screenshots).
#include "Tovrin/clipexport/clipexport_ui/clip_selection_span_lane.h"

#include "Tovrin/design/design.h"
#include "tests/support/event_wait.h"
#include "tests/support/test_paths.h"
#include "tests/support/widget_harness.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>

using namespace tovrin;
namespace fs = std::filesystem;
namespace G = tovrin::ClipSelectionSpanLaneGeometry;

namespace {

// Puts a lane of fixed size into a real window and drives it with mouse events, comparing what it
// shows with the geometry functions for the same spans. The fixture loads four spans over an hour:
// one at each end and two that touch in the middle. Moving the pointer sets the hovered index,
// which in turn decides the taller mark and the bubble's text, place and visibility. Clicks are
// recorded as jump times through the lane's callback.
constexpr int kLaneWidth = 600;
constexpr int kTopRoom = 120;  // room above the lane for the bubble

class ClipSelectionSpanLaneTest : public ::testing::Test {
protected:
    // This is SetUp and not a constructor because a fatal assertion can only be used in a function
    // that returns nothing.
    void SetUp() override {
        test::useFixedFontAndLocale();
        m_window = std::make_unique<QWidget>();
        m_window->resize(kLaneWidth + 40, kTopRoom + 40);
        m_root = new TovrinDesignRootModifier(m_window.get(), nullptr);
        m_lane = new ClipSelectionSpanLane(m_window.get());
        // Placed by hand and not by a layout, so the lane is exactly kLaneWidth wide and a second
        // is always 600 / 3600 of a point.
        m_lane->setGeometry(20, kTopRoom, kLaneWidth, 14);
        m_lane->setDuration(3600);
        m_lane->setOnJump([this](double seconds) { m_jumps.push_back(seconds); });
        // Spans 1 and 2 share 1790, so their marks touch at about 298.3. The first and last spans
        // would be about 3.3 and 1.7 wide and are widened to 4. Tests refer to these spans by
        // index, so their order matters.
        m_lane->setSpans({
            {{0, 20}, "Good morning and welcome to the quarterly budget review."},
            {{1700, 1790}, "The middle of the talk, where the numbers come in."},
            {{1790, 1880}, "Right after it, the next passage starts."},
            {{3590, 3600},
             "And the very end of the file, with a passage long enough to need more than one line in a bubble "
             "that is only three hundred and forty points wide, so it wraps and is cut after the third line of "
             "text it is given, however much more follows after that."},
        });
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get(), test::eventWaitMs()));
    }

    // Takes the centre from the geometry with the lane's present spans, duration and width, so it
    // stays right after a test replaces the spans. A span without a mark fails the test and gives
    // the origin.
    QPointF centreOf(std::size_t index) const {
        const auto mark = G::mark(m_lane->spans()[index].range, m_lane->duration(), m_lane->width());
        EXPECT_TRUE(mark) << index;
        return mark ? QPointF(mark->centre().x, mark->centre().y) : QPointF();
    }

    // The pointer moving over the lane, as the window system sends it.
    void moveTo(QPointF point) {
        // Sent straight to the lane with no button held, so the test does not depend on where the
        // real pointer is.
        QMouseEvent move(QEvent::MouseMove, point, m_lane->mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(m_lane, &move);
    }
    void leave() {
        QEvent left(QEvent::Leave);
        QApplication::sendEvent(m_lane, &left);
    }

    // The bubble's frame in lane coordinates.
    QRect bubbleInLane() const {
        auto* bubble = m_lane->bubble();
        // The bubble's position is read in the window's coordinates and mapped into the lane's,
        // where anything above the lane has a negative y.
        return QRect(m_lane->mapFrom(m_window.get(), bubble->pos()), bubble->size());
    }

    void keep(const std::string& name) {
        const fs::path folder = fs::path(TOVRIN_BINARY_DIR) / "test-artefacts" / "clip-selection-span-lane";
        fs::create_directories(folder);
        EXPECT_TRUE(test::grabPng(m_window.get(), (folder / (name + ".png")).string())) << name;
    }

    // The window owns the root modifier and the lane, so the two plain pointers below are not
    // deleted by the fixture.
    std::unique_ptr<QWidget> m_window;
    TovrinDesignRootModifier* m_root = nullptr;
    ClipSelectionSpanLane* m_lane = nullptr;
    std::vector<double> m_jumps;
};

TEST_F(ClipSelectionSpanLaneTest, MarksAreDrawnWhereTheGeometryPutsThem) {
    const auto rects = m_lane->markRects();
    ASSERT_EQ(rects.size(), 4U);
    for (const auto& [index, rect] : rects) {
        const auto mark = G::mark(m_lane->spans()[index].range, 3600, kLaneWidth);
        ASSERT_TRUE(mark);
        // Nothing is hovered yet, so the marks have the lower height of 5.
        EXPECT_EQ(rect, QRectF(mark->x, 4.5, mark->width, 5)) << index;
    }
    // The last span starts at about 598.3; its widened mark is moved back to 596 and so ends at
    // 600. For a QRectF, the right edge is exactly x plus width.
    EXPECT_EQ(rects.back().second.right(), kLaneWidth);  // the end mark ends at the lane's end
    EXPECT_TRUE(m_lane->accessibleDescription().contains(QStringLiteral("Selected Moment range 28:20 to 29:50")));

    m_lane->setDuration(0);
    EXPECT_TRUE(m_lane->markRects().empty());
    // This point lay on the first mark, 0 to 4, before the duration was cleared, so a stale mark
    // would still catch it.
    moveTo({1, 7});
    EXPECT_EQ(m_lane->hoveredIndex(), std::nullopt);
}

TEST_F(ClipSelectionSpanLaneTest, ClickingAMarkJumpsToItsStart) {
    QTest::mouseClick(m_lane, Qt::LeftButton, Qt::NoModifier, centreOf(1).toPoint());
    QTest::mouseClick(m_lane, Qt::LeftButton, Qt::NoModifier, centreOf(3).toPoint());
    // The jump goes to the span's start, not to the time under the pointer: the click on mark 1
    // lands at x 291, which would be 1746 seconds, yet 1700 is reported.
    EXPECT_EQ(m_jumps, (std::vector<double>{1700, 3590}));
    // Between marks, and a press that ends on another mark, jump nowhere.
    QTest::mouseClick(m_lane, Qt::LeftButton, Qt::NoModifier, QPoint(kLaneWidth / 4, 7));
    QTest::mousePress(m_lane, Qt::LeftButton, Qt::NoModifier, centreOf(0).toPoint());
    QTest::mouseRelease(m_lane, Qt::LeftButton, Qt::NoModifier, centreOf(3).toPoint());
    // Still the two jumps from before: a press counts only if it is released on the same mark.
    EXPECT_EQ(m_jumps.size(), 2U);
}

TEST_F(ClipSelectionSpanLaneTest, MovingFromMarkToMarkKeepsTheSecondHoveredAndLeavingClearsIt) {
    moveTo(centreOf(1));
    EXPECT_EQ(m_lane->hoveredIndex(), std::optional<std::size_t>(1));
    ASSERT_NE(m_lane->bubble(), nullptr);
    EXPECT_TRUE(m_lane->bubble()->isVisible());
    EXPECT_EQ(m_lane->bubble()->timesText(), QStringLiteral("28:20 \u2013 29:50"));
    // Marks 1 and 2 touch: straight from one onto the other.
    const auto right = G::mark({1700, 1790}, 3600, kLaneWidth);
    // Half a point past mark 1's right edge, about 298.8, is already inside mark 2. No bare lane
    // is crossed and no leave event is sent.
    moveTo({right->x + right->width + 0.5, 7});
    EXPECT_EQ(m_lane->hoveredIndex(), std::optional<std::size_t>(2));
    EXPECT_EQ(m_lane->bubble()->timesText(), QStringLiteral("29:50 \u2013 31:20"));
    // All four spans are drawn here, so position 2 in the list of rectangles is also span 2.
    const auto hovered = m_lane->markRects()[2].second;
    EXPECT_EQ(hovered.height(), 7);

    // A quarter of the lane is x 150, or 900 seconds, where there is no span. This clears the
    // hover by movement, while the steps below clear it by leaving the widget.
    moveTo({kLaneWidth / 4.0, 7});
    EXPECT_EQ(m_lane->hoveredIndex(), std::nullopt);
    EXPECT_FALSE(m_lane->bubble()->isVisible());
    moveTo(centreOf(0));
    leave();
    EXPECT_EQ(m_lane->hoveredIndex(), std::nullopt);
    EXPECT_FALSE(m_lane->bubble()->isVisible());
}

TEST_F(ClipSelectionSpanLaneTest, ReplacingTheSpansHidesAVisibleBubbleAtOnce) {
    moveTo(centreOf(3));
    ASSERT_TRUE(m_lane->bubble()->isVisible());
    // No pointer event follows, so the lane itself has to drop the hover: the old index would
    // otherwise point into a different list.
    m_lane->setSpans({{{100, 200}, "another selection"}});
    EXPECT_EQ(m_lane->hoveredIndex(), std::nullopt);
    EXPECT_FALSE(m_lane->bubble()->isVisible());
    // The same spans again are no change: the hover stays.
    moveTo(centreOf(0));
    ASSERT_TRUE(m_lane->bubble()->isVisible());
    m_lane->setSpans(m_lane->spans());
    EXPECT_EQ(m_lane->hoveredIndex(), std::optional<std::size_t>(0));
    EXPECT_TRUE(m_lane->bubble()->isVisible());
    // A span that differs only in its text is a new list.
    m_lane->setSpans({{{100, 200}, "another selection, reworded"}});
    // The bubble shows the span's text, so a change of text alone must also drop it.
    EXPECT_FALSE(m_lane->bubble()->isVisible());
}

TEST_F(ClipSelectionSpanLaneTest, TheBubbleFloatsSixAboveAndKeepsFourFromTheEnds) {
    struct Case {
        const char* name;
        std::size_t index;
    };
    // The end case has to stay last, because the checks after the loop measure the bubble it
    // leaves showing.
    for (const Case c : {Case{"start", 0}, Case{"middle", 1}, Case{"end", 3}}) {
        SCOPED_TRACE(c.name);
        moveTo(centreOf(c.index));
        ASSERT_TRUE(m_lane->bubble()->isVisible());
        const QRect bubble = bubbleInLane();
        EXPECT_EQ(bubble.width(), ClipSelectionSpanBubble::kWidth);
        EXPECT_EQ(QSizeF(bubble.size()), m_lane->bubbleSize());
        // Top plus height is used because QRect's bottom() is one less than that sum.
        EXPECT_EQ(bubble.top() + bubble.height(), -6);
        const auto mark = G::mark(m_lane->spans()[c.index].range, 3600, kLaneWidth);
        const auto centre = G::bubbleCentre(*mark, bubble.width(), bubble.height(), kLaneWidth);
        // The widget sits on whole points while the computed centre may not, so half a point of
        // difference is allowed.
        EXPECT_NEAR(bubble.left() + bubble.width() / 2.0, centre.x, 0.5);
        if (c.index == 0) {
            EXPECT_EQ(bubble.left(), 4);
        }
        if (c.index == 3) {
            // The end mark's centre is at 598, too near the end for the bubble to be centred on
            // it, so its right edge stops at 600 - 4 = 596.
            EXPECT_EQ(bubble.left() + bubble.width(), kLaneWidth - 4);
        }
        keep(std::string("hover-") + c.name);
    }
    // The end span's long text is cut to three lines.
    const QFontMetrics body(m_lane->bubble()->findChild<ElidingLabel*>()->font());
    // Together the two bounds show that the text takes more than two lines but is not given a
    // fourth.
    EXPECT_LE(m_lane->bubbleSize().height(), 3 * body.lineSpacing() + 12 + 1);
    EXPECT_GT(m_lane->bubbleSize().height(), 2 * body.lineSpacing());
}

}  // namespace
