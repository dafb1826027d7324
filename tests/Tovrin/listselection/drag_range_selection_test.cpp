// Drags over a list of text rows: where a drag starts, which row the
// pointer targets inside and beyond the viewport, and the run selected.
#include "Tovrin/listselection/drag_range_selection.h"

#include <gtest/gtest.h>

#include <string>

namespace tovrin {
namespace {

using Drag = DragRangeSelection<std::string>;
using Ids = std::set<std::string>;

// Ten rows r0…r9 in the full order; r2…r6 laid out, 20 high and 300 wide,
// in a viewport 130 high (r2 at its top). Rows are 4 apart, so a pointer can
// fall between two.
const std::vector<std::string> kOrder = {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9"};
std::vector<Drag::Row> laidOut() {
    std::vector<Drag::Row> rows;
    for (int k = 2; k <= 6; ++k) rows.push_back({kOrder[std::size_t(k)], QRectF(0, (k - 2) * 24, 300, 20)});
    return rows;
}
constexpr double kViewport = 130;

TEST(DragRangeSelectionTest, BeginsOnTheRowUnderThePressOutsideItsTrailingDeadZone) {
    struct Case {
        const char* name;
        QPointF press;
        bool extending;
        std::optional<Drag> expected;
    };
    const Ids earlier = {"r8", "r9"};
    const Case cases[] = {
        {"on a row", {40, 30}, false, Drag{"r3", {}}},
        {"the row's top edge", {40, 24}, false, Drag{"r3", {}}},
        {"extending keeps the selection", {40, 30}, true, Drag{"r3", earlier}},
        {"the last point outside the dead zone", {284, 30}, false, Drag{"r3", {}}},
        {"inside the dead zone", {284.5, 30}, false, std::nullopt},
        {"between two rows", {40, 22}, false, std::nullopt},
        {"below every row", {40, 200}, false, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Drag::begin(laidOut(), earlier, c.extending, c.press), c.expected) << c.name;
    EXPECT_EQ(Drag::begin({}, earlier, false, {40, 30}), std::nullopt);
}

TEST(DragRangeSelectionTest, TargetsTheRowAtThePointerAndTheNextOneBeyondTheViewport) {
    struct Case {
        const char* name;
        double y;
        std::optional<Drag::Target> expected;
    };
    const Case cases[] = {
        {"inside a row", 50, Drag::Target{"r4", false}},
        {"nearer the lower centre", 22.5, Drag::Target{"r3", false}},
        {"nearer the upper centre", 21.5, Drag::Target{"r2", false}},
        {"exactly midway: the upper row", 22, Drag::Target{"r2", false}},
        {"below the rows, inside the viewport", 125, Drag::Target{"r6", false}},
        {"above the viewport: the row before the nearest", -5, Drag::Target{"r1", true}},
        {"below the viewport: the row after the nearest", 140, Drag::Target{"r7", true}},
    };
    for (const Case& c : cases) EXPECT_EQ(Drag::target(laidOut(), kOrder, c.y, kViewport), c.expected) << c.name;

    // At the ends of the order the target stays on the end row.
    const std::vector<Drag::Row> first = {{"r0", QRectF(0, 0, 300, 20)}};
    EXPECT_EQ(Drag::target(first, kOrder, -30, kViewport), (Drag::Target{"r0", true}));
    const std::vector<Drag::Row> last = {{"r9", QRectF(0, 80, 300, 20)}};
    EXPECT_EQ(Drag::target(last, kOrder, 140, kViewport), (Drag::Target{"r9", true}));
    // A row the order no longer holds is targeted as it is, without a scroll.
    const std::vector<Drag::Row> stray = {{"gone", QRectF(0, 0, 300, 20)}};
    EXPECT_EQ(Drag::target(stray, kOrder, 140, kViewport), (Drag::Target{"gone", false}));
    EXPECT_EQ(Drag::target({}, kOrder, 10, kViewport), std::nullopt);
}

TEST(DragRangeSelectionTest, SelectsTheRunFromTheStartToEachTargetAgain) {
    struct Step {
        const char* name;
        std::string target;
        std::optional<Ids> selected;
    };
    const Drag fromFive{"r5", {}};
    const Step up[] = {
        {"up to r2", "r2", Ids{"r2", "r3", "r4", "r5"}},
        {"back down to r4: the run shrinks", "r4", Ids{"r4", "r5"}},
        {"on the start row", "r5", Ids{"r5"}},
        {"below the start", "r7", Ids{"r5", "r6", "r7"}},
        {"a target the order does not hold", "gone", std::nullopt},
    };
    for (const Step& step : up) {
        const auto result = fromFive.selection(step.target, kOrder);
        ASSERT_EQ(result.has_value(), step.selected.has_value()) << step.name;
        if (!result) continue;
        EXPECT_EQ(result->selected, *step.selected) << step.name;
        EXPECT_EQ(result->anchor, "r5") << step.name;
        EXPECT_EQ(result->focus, step.target) << step.name;
    }

    // Extending: the earlier selection stays beside the run.
    const Drag extending{"r3", {"r8", "r0"}};
    EXPECT_EQ(extending.selection("r4", kOrder)->selected, (Ids{"r0", "r3", "r4", "r8"}));
    // The start row gone from the order (a refresh): no selection to apply.
    std::vector<std::string> refreshed = kOrder;
    std::erase(refreshed, "r5");
    EXPECT_EQ(fromFive.selection("r2", refreshed), std::nullopt);
}

}  // namespace
}  // namespace tovrin
