/*
 * Checks how items of given sizes are broken into rows, how large the result is and where each
 * item lands, first on plain numbers and then on real widgets. The free functions take sizes in
 * item order, and their results are held against hand-worked values. The fixture puts fixed-size
 * widgets into a TovrinFlowLayout with spacing 8 and line spacing 6, so the same arithmetic shows
 * up in the widgets' geometry.
 */
#include "Tovrin/design/design.h"
#include "Tovrin/design/detail/flow_rows.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace tovrin {
namespace {

using detail::breakFlowRows;
using detail::flowPlacements;
using detail::flowSizeThatFits;

std::vector<std::vector<std::size_t>> rowIndices(const std::vector<detail::FlowRow>& rows)
{
    std::vector<std::vector<std::size_t>> out;
    for (const auto& r : rows)
        out.push_back(r.indices);
    return out;
}

TEST(FlowRows, BreakingCases)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<QSizeF> sizes;
        double maxWidth;
        double spacing;
        std::vector<std::vector<std::size_t>> rows;
        std::vector<double> widths;
        std::vector<double> heights;
    };
    // A row's width counts the gaps between its items but none after the last: 40 + 8 + 40 = 88,
    // and a third item would need 136, so it wraps. The limit is inclusive: 46 + 8 + 46 = 100
    // stays, while 46.5 makes 100.5 and wraps. An item wider than the limit still gets a row, with
    // no empty row before or after it. With an infinite limit nothing wraps: 30 + 8 + 150 + 8 + 30
    // = 226.
    const Case cases[] = {
        {"no items", {}, 100, 8, {}, {}, {}},
        {"two fill a row, third wraps", {{40, 10}, {40, 10}, {40, 10}}, 100, 8, {{0, 1}, {2}}, {88, 40}, {10, 10}},
        {"exact fit stays", {{46, 10}, {46, 10}}, 100, 8, {{0, 1}}, {100}, {10}},
        {"one over wraps", {{46, 10}, {46.5, 10}}, 100, 8, {{0}, {1}}, {46, 46.5}, {10, 10}},
        {"wide item alone overflows", {{150, 20}}, 100, 8, {{0}}, {150}, {20}},
        {"wide item between", {{30, 5}, {150, 20}, {30, 7}}, 100, 8, {{0}, {1}, {2}}, {30, 150, 30}, {5, 20, 7}},
        {"unbounded is one row", {{30, 5}, {150, 20}, {30, 7}}, inf, 8, {{0, 1, 2}}, {226}, {20}},
        {"tallest sets height", {{20, 20}, {20, 30}}, 100, 4, {{0, 1}}, {44}, {30}},
        {"zero spacing", {{50, 1}, {50, 1}, {1, 1}}, 100, 0, {{0, 1}, {2}}, {100, 1}, {1, 1}},
    };
    for (const Case& c : cases) {
        const auto rows = breakFlowRows(c.sizes, c.maxWidth, c.spacing);
        EXPECT_EQ(rowIndices(rows), c.rows) << c.name;
        std::vector<double> widths, heights;
        for (const auto& r : rows)
            widths.push_back(r.width), heights.push_back(r.height);
        EXPECT_EQ(widths, c.widths) << c.name;
        EXPECT_EQ(heights, c.heights) << c.name;
    }
}

// A proposed width is returned unchanged, whether the rows are narrower (88 and 40 against 100) or
// wider (150). Without one the items form a single row: 40 + 8 + 40 + 8 + 40 = 136. Heights add
// the tallest item of each row and the line spacing between rows: 10 + 5 + 11 + 5 + 12 = 43.
TEST(FlowRows, SizeThatFits)
{
    struct Case {
        const char* name;
        std::vector<QSizeF> sizes;
        std::optional<double> proposed;
        QSizeF expected;
    };
    // spacing 8, lineSpacing 5
    const Case cases[] = {
        {"empty, width given", {}, 100, {100, 0}},
        {"empty, no width", {}, std::nullopt, {0, 0}},
        {"no width: one row", {{40, 10}, {40, 25}, {40, 10}}, std::nullopt, {136, 25}},
        {"width wins over rows", {{40, 10}, {40, 10}, {40, 10}}, 100, {100, 25}},
        {"overflowing item keeps proposed width", {{150, 20}}, 100, {100, 20}},
        {"three rows add line spacing twice", {{60, 10}, {60, 11}, {60, 12}}, 100, {100, 43}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(flowSizeThatFits(c.sizes, c.proposed, 8, 5), c.expected) << c.name;
}

TEST(FlowRows, PlacementCentresVerticallyAndStartsRowsAtTheLeftEdge)
{
    const std::vector<QSizeF> sizes{{40, 20}, {40, 30}, {40, 10}, {150, 12}};
    const auto placed = flowPlacements(sizes, QRectF(10, 100, 100, 500), 8, 6);
    // Stops here on a wrong count, since the lines below index the result by item.
    ASSERT_EQ(placed.size(), sizes.size());
    EXPECT_EQ(placed[0], QRectF(10, 105, 40, 20));   // 5 below the row top
    EXPECT_EQ(placed[1], QRectF(58, 100, 40, 30));
    EXPECT_EQ(placed[2], QRectF(10, 136, 40, 10));   // row 2 at 100 + 30 + 6
    EXPECT_EQ(placed[3], QRectF(10, 152, 150, 12));  // alone, overflowing to the right
}

// Placement on a real widget tree.
class FlowLayoutWidget : public ::testing::Test {
protected:
    QWidget* addItem(int width, int height)
    {
        // The container is the parent and so deletes the widget; the tests hold plain pointers.
        auto* w = new QWidget(&m_container);
        // A fixed size pins the minimum and maximum, so the expected rectangles depend on no style
        // or font.
        w->setFixedSize(width, height);
        m_layout->addWidget(w);
        return w;
    }
    QWidget m_container;
    // Must stay below m_container, which has to be constructed before the layout is attached to
    // it.
    TovrinFlowLayout* m_layout = new TovrinFlowLayout(&m_container, 8, 6);
};

TEST_F(FlowLayoutWidget, RowsWrapCentreAndOverflow)
{
    QWidget* a = addItem(40, 20);
    QWidget* b = addItem(40, 30);
    QWidget* c = addItem(40, 10);
    QWidget* wide = addItem(150, 12);
    // Places the items at once, without showing the container. The spare height stays below the
    // rows, which start at the top.
    m_layout->setGeometry(QRect(0, 0, 100, 300));
    EXPECT_EQ(a->geometry(), QRect(0, 5, 40, 20));
    EXPECT_EQ(b->geometry(), QRect(48, 0, 40, 30));
    EXPECT_EQ(c->geometry(), QRect(0, 36, 40, 10));
    EXPECT_EQ(wide->geometry(), QRect(0, 52, 150, 12));
    EXPECT_TRUE(m_layout->hasHeightForWidth());
    EXPECT_EQ(m_layout->heightForWidth(100), 30 + 6 + 10 + 6 + 12);
    // The preferred size is that of one unwrapped row: 294 wide and as high as the tallest item.
    EXPECT_EQ(m_layout->sizeHint(), QSize(40 + 8 + 40 + 8 + 40 + 8 + 150, 30));
    EXPECT_EQ(m_layout->heightForWidth(1000), 30);  // no line spacing after a single row
}

TEST_F(FlowLayoutWidget, HiddenItemsTakeNoPlaceAndMarginsAreHonoured)
{
    QWidget* a = addItem(40, 20);
    QWidget* hidden = addItem(40, 20);
    QWidget* b = addItem(40, 20);
    m_container.show();
    hidden->hide();
    m_layout->setContentsMargins(4, 3, 4, 3);
    // Margins leave 96 - 4 - 4 = 88, exactly 40 + 8 + 40. If the hidden widget kept its place or
    // even just its gap, b would wrap instead of landing at 4 + 40 + 8 = 52.
    m_layout->setGeometry(QRect(0, 0, 96, 100));
    EXPECT_EQ(a->geometry(), QRect(4, 3, 40, 20));
    EXPECT_EQ(b->geometry(), QRect(52, 3, 40, 20));
    EXPECT_EQ(m_layout->heightForWidth(96), 26);
}

TEST_F(FlowLayoutWidget, WrapsWhenTheContainerIsResized)
{
    QWidget* a = addItem(60, 20);
    QWidget* b = addItem(60, 20);
    m_container.resize(200, 100);
    m_container.show();
    // Runs the pending layout pass now, as no event loop is running to do it. Both widgets need 60
    // + 8 + 60 = 128, which fits in 200 but not in 100, so after the second resize b drops to 20 +
    // 6 = 26.
    m_layout->activate();
    EXPECT_EQ(b->geometry().topLeft(), QPoint(68, 0));
    m_container.resize(100, 100);
    m_layout->activate();
    EXPECT_EQ(a->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(b->geometry().topLeft(), QPoint(0, 26));
}

}  // namespace
}  // namespace tovrin
