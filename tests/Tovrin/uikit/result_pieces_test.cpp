// The pieces the result views and viewers share: the group header, the
// floating overlay's grab handle and the precise selection tap.
#include "Tovrin/design/design.h"
#include "Tovrin/uikit/browser_result_group_header.h"
#include "Tovrin/uikit/floating_overlay_drag.h"
#include "Tovrin/uikit/precise_selection_tap_modifier.h"
#include "tests/support/fake_delay_timer.h"
#include "tests/support/widget_harness.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tovrin {
namespace {

using namespace std::chrono_literals;

// Drives the pieces by hand: mouse events are built here and sent straight to a widget, and the
// outcome is read from counters, the drag state or the labels. The tap tests replace time with a
// FakeDelayTimer shared with the modifier, so a wait is a call to advance. In the drag test the
// size reader and the grab handle work on one FloatingOverlayDragState, which the assertions read
// between events. Font and locale are fixed before each test, as the shortened header texts depend
// on text widths.
class ResultPiecesTest : public ::testing::Test {
protected:
    void SetUp() override { test::useFixedFontAndLocale(); }
};

// The point is global and mapped to the widget here, so a caller can describe a whole drag in one
// coordinate system. buttons is what is held after the event, hence Qt::NoButton for a release.
void send(QWidget* widget, QEvent::Type type, QPointF global, Qt::MouseButtons buttons) {
    const QPointF local = widget->mapFromGlobal(global);
    QMouseEvent event(type, local, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Each case gets a fresh tile and timer. The clock stops 1 ms short of the double-click interval,
// reaches it, then runs far past it: with an interval of 400 ms, at 399, 400 and 4400 ms.
TEST_F(ResultPiecesTest, ASingleClickSelectsOnlyAfterTheDoubleClickIntervalAndADoubleClickOpensAlone) {
    struct Case {
        std::string name;
        bool onChild;
        // Qt reports the second press of a double click as MouseButtonDblClick in place of
        // MouseButtonPress, so the full sequence is press, release, double click, release.
        std::vector<QEvent::Type> events;
        int selects, opens;
    };
    const auto press = QEvent::MouseButtonPress, release = QEvent::MouseButtonRelease,
               dbl = QEvent::MouseButtonDblClick;
    const std::vector<Case> cases{
        {"single click", false, {press, release}, 1, 0},
        {"single click on a child that passes it up", true, {press, release}, 1, 0},
        {"double click", false, {press, release, dbl, release}, 0, 1},
        {"double click on a child", true, {press, release, dbl, release}, 0, 1},
    };
    const auto interval = std::chrono::milliseconds(QApplication::doubleClickInterval());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget tile;
        tile.resize(120, 80);
        auto* caption = new QLabel("Interview", &tile);
        caption->setGeometry(10, 10, 100, 20);
        auto timer = std::make_shared<test::FakeDelayTimer>();
        int selects = 0, opens = 0;
        auto* tap = new PreciseSelectionTapModifier(&tile, [&] { ++selects; }, [&] { ++opens; }, timer);
        QWidget* target = c.onChild ? static_cast<QWidget*>(caption) : &tile;
        const QPointF global = target->mapToGlobal(QPointF(target->rect().center()));
        for (auto type : c.events) {
            QMouseEvent event(type, target->mapFromGlobal(global), target->mapFromGlobal(global), global,
                              Qt::LeftButton, type == release ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &event);
        }
        timer->advance(interval - 1ms);
        EXPECT_EQ(selects, 0) << "selected before the double click could fail";
        timer->advance(1ms);
        EXPECT_EQ(selects, c.selects);
        EXPECT_EQ(opens, c.opens);
        EXPECT_FALSE(tap->isSelectPending());
        timer->advance(10 * interval);
        EXPECT_EQ(selects, c.selects);
        EXPECT_EQ(opens, c.opens);
    }
}

TEST_F(ResultPiecesTest, ATapModifierGoneBeforeItsIntervalSelectsNothing) {
    // Timer and counter live outside the inner scope, so the clock can still run after the tile is
    // destroyed, and a callback left behind would raise selects.
    auto timer = std::make_shared<test::FakeDelayTimer>();
    int selects = 0;
    {
        QWidget tile;
        tile.resize(50, 50);
        new PreciseSelectionTapModifier(&tile, [&] { ++selects; }, [] {}, timer);
        send(&tile, QEvent::MouseButtonPress, tile.mapToGlobal(QPointF(25, 25)), Qt::LeftButton);
    }
    timer->advance(10s);
    EXPECT_EQ(selects, 0);
}

// A panel 100 × 40 floating over a 400 × 300 surface, kept inside it.
QSizeF clampInside(QSizeF proposed, QSizeF surface, QSizeF panel) {
    // The offset may go equally far both ways: (400 - 100) / 2 = 150 across, (300 - 40) / 2 = 130
    // down. A panel larger than the surface would give a negative limit, and std::clamp needs its
    // low bound not above its high one; the 0 prevents that and pins the offset to 0.
    const double maxX = std::max(0.0, (surface.width() - panel.width()) / 2);
    const double maxY = std::max(0.0, (surface.height() - panel.height()) / 2);
    return {std::clamp(proposed.width(), -maxX, maxX), std::clamp(proposed.height(), -maxY, maxY)};
}

TEST_F(ResultPiecesTest, AGrabHandleDragIsClampedAndASecondDragStartsWhereTheFirstEnded) {
    QWidget surface;
    surface.resize(400, 300);
    auto* panel = new QWidget(&surface);
    panel->resize(100, 40);
    FloatingOverlayDragState drag;
    // The reader writes the panel's size into the shared state; nothing in this test sets
    // drag.size by hand.
    new FloatingOverlaySizeReader(panel, drag);
    int changes = 0, ends = 0;
    auto* handle = new FloatingOverlayGrabHandle(
        drag,
        {clampInside, [&] { ++changes; }, [&] { ++ends; }, "Drag to move the controls", "Move controls",
         "viewer.controls.grab-handle"},
        panel);
    handle->setGeometry(0, 0, 100, 6);
    handle->setSurfaceSize(surface.size());
    surface.show();
    EXPECT_EQ(drag.size, QSizeF(100, 40));
    EXPECT_EQ(test::find(&surface, "viewer.controls.grab-handle"), handle);
    EXPECT_EQ(handle->toolTip(), "Drag to move the controls");

    // Taken once and used for both drags. The change callback only counts, so the panel stays put
    // and these global points keep meaning the same spots.
    const QPointF start = handle->mapToGlobal(QPointF(50, 3));
    auto at = [&](double dx, double dy) { return start + QPointF(dx, dy); };
    send(handle, QEvent::MouseButtonPress, at(0, 0), Qt::LeftButton);
    // Widget events carry whole pixels: travel under a point arrives as none.
    send(handle, QEvent::MouseMove, at(0, 0), Qt::LeftButton);
    EXPECT_EQ(changes, 0) << "under a point is no drag";
    EXPECT_FALSE(drag.dragStart);
    send(handle, QEvent::MouseMove, at(20, 10), Qt::LeftButton);
    EXPECT_EQ(drag.offset, QSizeF(20, 10));
    EXPECT_EQ(drag.dragStart, QSizeF(0, 0));
    send(handle, QEvent::MouseMove, at(500, -400), Qt::LeftButton);
    EXPECT_EQ(drag.offset, QSizeF(150, -130)) << "clamped inside the surface";
    EXPECT_EQ(changes, 2);
    send(handle, QEvent::MouseButtonRelease, at(500, -400), Qt::NoButton);
    EXPECT_EQ(ends, 1);
    // The release clears dragStart but keeps the offset, which the next drag builds on.
    EXPECT_FALSE(drag.dragStart);
    EXPECT_EQ(drag.offset, QSizeF(150, -130));

    // The second drag goes from the clamped offset, not from the pointer's last place.
    send(handle, QEvent::MouseButtonPress, at(0, 0), Qt::LeftButton);
    send(handle, QEvent::MouseMove, at(-30, 20), Qt::LeftButton);
    EXPECT_EQ(drag.dragStart, QSizeF(150, -130));
    // 150 - 30 = 120 and -130 + 20 = -110. Going on from the unclamped (500, -400) would have
    // ended at (150, -130) again.
    EXPECT_EQ(drag.offset, QSizeF(120, -110));
    // A panel that grows mid-drag is clamped with its new size from the next change.
    panel->resize(300, 40);
    // A visible widget gets its resize event at once, so the new size is there without running the
    // event loop.
    EXPECT_EQ(drag.size, QSizeF(300, 40));
    send(handle, QEvent::MouseMove, at(-29, 20), Qt::LeftButton);
    // The limit across is now (400 - 300) / 2 = 50, so 150 - 29 = 121 is cut to 50. Down it stays
    // -130 + 20 = -110: travel counts from the press, so the 20 of the earlier move is not added
    // twice.
    EXPECT_EQ(drag.offset, QSizeF(50, -110));
    send(handle, QEvent::MouseButtonRelease, at(-29, 20), Qt::NoButton);
    EXPECT_EQ(ends, 2);

    // A click without travel is no drag and ends nothing.
    send(handle, QEvent::MouseButtonPress, at(0, 0), Qt::LeftButton);
    send(handle, QEvent::MouseButtonRelease, at(0, 0), Qt::NoButton);
    EXPECT_EQ(ends, 2);
}

TEST_F(ResultPiecesTest, AClampThatRejectsTheDragStillReportsTheChange) {
    FloatingOverlayDragState drag{{5, 5}, std::nullopt, {10, 10}};
    // The clamp ignores its arguments and returns the offset that was already there, so only
    // dragStart can show that a drag has begun.
    applyFloatingOverlayDragChange(drag, {40, 40}, {100, 100}, [](QSizeF, QSizeF, QSizeF) { return QSizeF(5, 5); });
    EXPECT_EQ(drag.offset, QSizeF(5, 5));
    EXPECT_EQ(drag.dragStart, QSizeF(5, 5));
    endFloatingOverlayDrag(drag);
    EXPECT_EQ(drag, (FloatingOverlayDragState{{5, 5}, std::nullopt, {10, 10}}));
}

TEST_F(ResultPiecesTest, AGroupHeaderReservesOnlyWhatItHasAndIsAHeading) {
    struct Case {
        std::string name;
        BrowserResultGroupHeader::Content content;
        bool subtitle, symbol, count;
    };
    const std::vector<Case> cases{
        {"title only", {"Matches"}, false, false, false},
        {"everything", {"Interview.mov", "/Media/2024/Interview.mov", "film", "12"}, true, true, true},
        {"count without subtitle", {"Harbour walk", std::nullopt, std::nullopt, "3"}, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Created without a parent; the header adopts both, as the checks below show, so they are
        // destroyed with it at the end of each round.
        auto* leading = new QPushButton("L");
        auto* trailing = new QPushButton("T");
        BrowserResultGroupHeader header(c.content, leading, trailing);
        header.resize(400, header.sizeHint().height());
        EXPECT_EQ(leading->parentWidget(), &header);
        EXPECT_EQ(trailing->parentWidget(), &header);
        EXPECT_EQ(header.subtitleLabel() != nullptr, c.subtitle);
        EXPECT_EQ(header.symbolLabel() != nullptr, c.symbol);
        EXPECT_EQ(header.countLabel() != nullptr, c.count);
        // One label for the title plus one for each part present, the bools counting as 0 or 1: 1,
        // 4 and 2 for the three cases. An empty label left for a missing part would fail here.
        EXPECT_EQ(header.findChildren<QLabel*>().size(), 1u + c.subtitle + c.symbol + c.count);
        auto* accessible = QAccessible::queryAccessibleInterface(&header);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::Heading);
        EXPECT_EQ(accessible->text(QAccessible::Name), c.content.title);
    }
}

TEST_F(ResultPiecesTest, AGroupHeaderKeepsALongTitleOnOneLineAndALongPathsEnds) {
    const QString path = "/Media/Archive/2019/Summer/Harbour interviews/Second day/Afternoon/Interview 12.mov";
    const QString title = "A very long group title that cannot possibly fit in the width given to it";
    BrowserResultGroupHeader header({title, path, "folder", "1,204"});
    header.resize(260, header.sizeHint().height());
    header.show();
    // Lets pending layout work run, so the labels have their widths before the shortened texts are
    // read.
    QApplication::processEvents();
    const QString shownPath = header.subtitleLabel()->shownText();
    // 0x2026 is the ellipsis. The path loses its middle, so its root and file name stay readable,
    // while the title loses its end.
    EXPECT_TRUE(shownPath.contains(QChar(0x2026))) << shownPath.toStdString();
    EXPECT_TRUE(shownPath.startsWith("/Media")) << shownPath.toStdString();
    EXPECT_TRUE(shownPath.endsWith("12.mov")) << shownPath.toStdString();
    const QString shownTitle = header.titleLabel()->shownText();
    EXPECT_TRUE(shownTitle.startsWith("A very long")) << shownTitle.toStdString();
    EXPECT_TRUE(shownTitle.endsWith(QChar(0x2026))) << shownTitle.toStdString();
    EXPECT_EQ(header.titleLabel()->lineLimit(), 1);
    // Two lines would need about twice the font height; the 4 pixels leave room for small margins.
    EXPECT_LE(header.titleLabel()->height(), header.titleLabel()->fontMetrics().height() + 4);
}

}  // namespace
}  // namespace tovrin
