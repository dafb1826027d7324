#pragma once
// Row breaking for the flow layout, as pure functions of item sizes so the
// sizing pass, the placement pass and the tests share one rule.

#include <QRectF>
#include <QSizeF>

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace tovrin::detail {

struct FlowRow {
    std::vector<std::size_t> indices;  // positions in the item sequence, in order
    double width = 0;                  // item widths plus spacing between neighbours
    double height = 0;                 // the tallest item
};

// Breaks items into rows no wider than maxWidth; an item that joins a row must
// fit with `<=`. An item wider than maxWidth alone still takes a row of its own.
std::vector<FlowRow> breakFlowRows(std::span<const QSizeF> sizes, double maxWidth, double spacing);

// The size the layout needs. With a proposed width the result has exactly that
// width; without one every item joins one row and the widest row gives it.
QSizeF flowSizeThatFits(std::span<const QSizeF> sizes, std::optional<double> proposedWidth, double spacing,
                        double lineSpacing);

// Each item's rectangle inside `bounds`: rows start at the left edge, items are
// centred vertically in their row, lineSpacing separates rows.
std::vector<QRectF> flowPlacements(std::span<const QSizeF> sizes, const QRectF& bounds, double spacing,
                                   double lineSpacing);

}  // namespace tovrin::detail
