#include "tests/Tovrin/momentwatch/results/results_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovrin {
namespace {

using namespace tovrin::test::results;
using K = MomentKeyOutcome::Kind;

TEST(MomentWatchResultsInputTest, KeyReducer) {
    const std::vector<MomentMatch> sorted{moment("/m/a.mov", 0, 1), moment("/m/b.mov", 0, 1), moment("/m/c.mov", 0, 1)};
    const auto ids = idsOf(sorted);
    const auto gone = moment("/m/gone.mov", 0, 1).id();
    const struct {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<MomentMatchID> focused;
        K kind;
        std::optional<std::size_t> target;
    } cases[] = {
        {"down", Qt::Key_Down, Qt::NoModifier, ids[0], K::focus, 1},
        {"right", Qt::Key_Right, Qt::NoModifier, ids[1], K::focus, 2},
        {"down on the last keeps it", Qt::Key_Down, Qt::NoModifier, ids[2], K::focus, 2},
        {"up on the first keeps it", Qt::Key_Up, Qt::NoModifier, ids[0], K::focus, 0},
        {"left", Qt::Key_Left, Qt::NoModifier, ids[2], K::focus, 1},
        {"down with nothing focused", Qt::Key_Down, Qt::NoModifier, std::nullopt, K::focus, 1},
        {"up with nothing focused", Qt::Key_Up, Qt::NoModifier, std::nullopt, K::focus, 0},
        {"down from a hidden Moment", Qt::Key_Down, Qt::NoModifier, gone, K::focus, 1},
        {"shift extends", Qt::Key_Down, Qt::ShiftModifier, ids[0], K::extend, 1},
        {"ctrl passes", Qt::Key_Down, Qt::ControlModifier, ids[0], K::pass, std::nullopt},
        {"alt passes", Qt::Key_Up, Qt::AltModifier, ids[1], K::pass, std::nullopt},
        {"meta passes", Qt::Key_Left, Qt::MetaModifier, ids[1], K::pass, std::nullopt},
        {"shift ctrl passes", Qt::Key_Down, Qt::ShiftModifier | Qt::ControlModifier, ids[0], K::pass, std::nullopt},
        {"return opens", Qt::Key_Return, Qt::NoModifier, ids[1], K::open, 1},
        {"space opens", Qt::Key_Space, Qt::NoModifier, ids[1], K::open, 1},
        {"keypad enter opens", Qt::Key_Enter, Qt::KeypadModifier, ids[2], K::open, 2},
        {"other keys pass", Qt::Key_A, Qt::NoModifier, ids[0], K::pass, std::nullopt},
    };
    for (const auto& c : cases) {
        const MomentKeyContext context{true, true, &ids, c.focused, &sorted};
        const auto out = reduceMomentKey(c.key, c.modifiers, context);
        EXPECT_EQ(out.kind, c.kind) << c.what;
        EXPECT_EQ(out.consumes(), c.kind != K::pass) << c.what;
        if (c.kind == K::open) {
            ASSERT_NE(out.match, nullptr) << c.what;
            EXPECT_EQ(*out.match, sorted[*c.target]) << c.what;
        } else if (c.target) {
            EXPECT_EQ(out.target, ids[*c.target]) << c.what;
        }
    }
    // Return with nothing to open is still consumed.
    const MomentKeyContext unfocused{true, true, &ids, gone, &sorted};
    const auto open = reduceMomentKey(Qt::Key_Return, Qt::NoModifier, unfocused);
    EXPECT_EQ(open.kind, K::open);
    EXPECT_EQ(open.match, nullptr);
    // A viewer, a folder destination or nothing shown passes everything.
    const std::vector<MomentMatchID> none;
    for (const MomentKeyContext& context : {MomentKeyContext{false, true, &ids, ids[0], &sorted},
                                            MomentKeyContext{true, false, &ids, ids[0], &sorted},
                                            MomentKeyContext{true, true, &none, std::nullopt, &sorted}})
        EXPECT_EQ(reduceMomentKey(Qt::Key_Return, Qt::NoModifier, context).kind, K::pass);
}

// Rows 40 high, 300 wide, from y = 0; rows 0 to 7 laid out, 8 and 9 not.
struct DragFixture {
    std::vector<MomentMatchID> order;
    MomentRowFrames frames;
    DragFixture() {
        for (int i = 0; i < 10; ++i) {
            order.push_back(moment("/m/" + std::to_string(i) + ".mov", 0, 1).id());
            if (i < 8) frames[order.back()] = QRectF(0, 40.0 * i, 300, 40);
        }
    }
    std::unordered_set<MomentMatchID> rows(std::initializer_list<int> indexes) const {
        std::unordered_set<MomentMatchID> out;
        for (int i : indexes) out.insert(order[std::size_t(i)]);
        return out;
    }
    std::set<MomentMatchID> sorted(std::initializer_list<int> indexes) const {
        const auto set = rows(indexes);
        return {set.begin(), set.end()};
    }
};

TEST(MomentWatchResultsInputTest, DragSelectsTheRunFromItsStartRow) {
    const DragFixture f;
    const double height = 320;
    MomentDragReducer drag;
    const auto earlier = f.rows({9});
    // Row 3 to row 6 without Ctrl replaces the selection; back to row 4 shrinks it.
    auto step = drag.changed({10, 130}, {10, 250}, false, f.order, f.frames, height, earlier);
    ASSERT_TRUE(step && step->selection);
    EXPECT_EQ(step->selection->selected, f.sorted({3, 4, 5, 6}));
    EXPECT_EQ(step->selection->anchor, f.order[3]);
    EXPECT_EQ(step->selection->focus, f.order[6]);
    EXPECT_EQ(step->scrollTo, std::nullopt);
    step = drag.changed({10, 130}, {10, 170}, true, f.order, f.frames, height, earlier);  // Ctrl now changes nothing
    EXPECT_EQ(step->selection->selected, f.sorted({3, 4}));
    EXPECT_TRUE(drag.ended());
    EXPECT_FALSE(drag.ended());

    // With Ctrl at the start the run is added, and shrinking never drops what was selected before.
    step = drag.changed({10, 130}, {10, 250}, true, f.order, f.frames, height, f.rows({0, 5}));
    EXPECT_EQ(step->selection->selected, f.sorted({0, 3, 4, 5, 6}));
    step = drag.changed({10, 130}, {10, 170}, true, f.order, f.frames, height, f.rows({}));
    EXPECT_EQ(step->selection->selected, f.sorted({0, 3, 4, 5}));
    drag.ended();

    // A press without leaving its row selects just it.
    step = drag.changed({10, 130}, {15, 131}, false, f.order, f.frames, height, earlier);
    EXPECT_EQ(step->selection, (MomentDragSelection::Selection{f.sorted({3}), f.order[3], f.order[3]}));
    drag.ended();

    // Inside the viewport below the last laid-out row: the nearest row (7).
    step = drag.changed({10, 130}, {10, 350}, false, f.order, f.frames, 400, earlier);
    EXPECT_EQ(step->selection->focus, f.order[7]);
}

TEST(MomentWatchResultsInputTest, DragBeginMissesAndEdges) {
    const DragFixture f;
    MomentDragReducer drag;
    // The trailing 16 points of a row and the space between no rows start nothing.
    EXPECT_FALSE(drag.changed({290, 130}, {10, 250}, false, f.order, f.frames, 320, {}));
    EXPECT_FALSE(drag.isActive());
    EXPECT_FALSE(drag.ended());  // no focus move either
    EXPECT_FALSE(drag.changed({10, 130}, {10, 250}, false, f.order, {}, 320, {}));
    // Each change retries the begin: once frames arrive the drag starts.
    EXPECT_TRUE(drag.changed({10, 130}, {10, 250}, false, f.order, f.frames, 320, {}));
    drag.ended();

    // Above the top: the row before the nearest one, scrolled to, down to the first.
    MomentRowFrames scrolled;  // rows 2 to 7 shown, row 2 at the top
    for (int i = 2; i < 8; ++i) scrolled[f.order[std::size_t(i)]] = QRectF(0, 40.0 * (i - 2), 300, 40);
    auto step = drag.changed({10, 100}, {10, -5}, false, f.order, scrolled, 200, {});
    ASSERT_TRUE(step);
    EXPECT_EQ(step->scrollTo, f.order[1]);
    EXPECT_EQ(step->selection->selected, f.sorted({1, 2, 3, 4}));
    drag.ended();
    MomentRowFrames top{{f.order[0], QRectF(0, 0, 300, 40)}, {f.order[1], QRectF(0, 40, 300, 40)}};
    step = drag.changed({10, 50}, {10, -30}, false, f.order, top, 200, {});
    EXPECT_EQ(step->scrollTo, f.order[0]);  // clamped at the first
    drag.ended();
    // Below the bottom: the row after, beyond the laid-out rows.
    step = drag.changed({10, 10}, {10, 400}, false, f.order, f.frames, 320, {});
    EXPECT_EQ(step->scrollTo, f.order[8]);
    EXPECT_EQ(step->selection->selected, f.sorted({0, 1, 2, 3, 4, 5, 6, 7, 8}));
    drag.ended();

    // A tie between two rows' midpoints keeps the earlier row.
    MomentRowFrames gap{{f.order[0], QRectF(0, 0, 300, 40)}, {f.order[1], QRectF(0, 100, 300, 40)}};
    step = drag.changed({10, 10}, {10, 70}, false, f.order, gap, 320, {});
    EXPECT_EQ(step->selection->focus, f.order[0]);
    drag.ended();

    // A start row no longer shown leaves the selection as it was.
    drag.changed({10, 10}, {10, 10}, false, f.order, f.frames, 320, {});
    const std::vector<MomentMatchID> without(f.order.begin() + 1, f.order.end());
    step = drag.changed({10, 10}, {10, 50}, false, without, f.frames, 320, {});
    ASSERT_TRUE(step);
    EXPECT_EQ(step->selection, std::nullopt);
}

}  // namespace
}  // namespace tovrin
