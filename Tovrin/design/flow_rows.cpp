/*
 * Breaks a sequence of item sizes greedily into rows, then derives from them either a total size
 * or one rectangle per item. Measuring and placing both go through breakFlowRows, so equal widths
 * and spacings give equal rows. Rows refer to items by index and keep the input order.
 */
#include "Tovrin/design/detail/flow_rows.h"

#include <algorithm>
#include <limits>

namespace tovrin::detail {

std::vector<FlowRow> breakFlowRows(std::span<const QSizeF> sizes, double maxWidth, double spacing)
{
    std::vector<FlowRow> rows;
    FlowRow current;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const QSizeF size = sizes[i];
        // Spacing counts only between neighbours, so the first item of a row adds none.
        const double candidate = current.indices.empty() ? size.width() : current.width + spacing + size.width();
        if (candidate <= maxWidth) {
            current.indices.push_back(i);
            current.width = candidate;
        } else if (!current.indices.empty()) {
            // Rows tend to hold as many items as the last one did.
            const std::size_t expected = current.indices.size();
            rows.push_back(std::move(current));
            // The move leaves the old width and height behind; without a fresh row the old height
            // would carry over into the comparison below.
            current = FlowRow{};
            current.indices.reserve(expected);
            current.indices.push_back(i);
            current.width = size.width();
        } else {
            // Alone and wider than the maximum: it overflows its own row.
            current.indices.push_back(i);
            current.width = size.width();
        }
        current.height = std::max(current.height, size.height());
    }
    if (!current.indices.empty())
        rows.push_back(std::move(current));
    return rows;
}

QSizeF flowSizeThatFits(std::span<const QSizeF> sizes, std::optional<double> proposedWidth, double spacing,
                        double lineSpacing)
{
    const double maxWidth = proposedWidth.value_or(std::numeric_limits<double>::infinity());
    const std::vector<FlowRow> rows = breakFlowRows(sizes, maxWidth, spacing);
    double width = 0;
    double height = 0;
    for (const FlowRow& row : rows) {
        width = std::max(width, row.width);
        height += row.height;
    }
    if (!rows.empty())
        height += lineSpacing * static_cast<double>(rows.size() - 1);
    // A proposed width comes back unchanged, even when the rows are narrower or an item overflows
    // it.
    return {proposedWidth ? *proposedWidth : width, height};
}

std::vector<QRectF> flowPlacements(std::span<const QSizeF> sizes, const QRectF& bounds, double spacing,
                                   double lineSpacing)
{
    std::vector<QRectF> placed(sizes.size());
    const std::vector<FlowRow> rows = breakFlowRows(sizes, bounds.width(), spacing);
    double y = bounds.top();
    for (const FlowRow& row : rows) {
        double x = bounds.left();
        for (std::size_t index : row.indices) {
            const QSizeF size = sizes[index];
            // Centred in its row: an item 20 high in a row 30 high starts 5 lower. The height of
            // the bounds is not consulted, so rows can run past the bottom.
            placed[index] = QRectF(QPointF(x, y + (row.height - size.height()) * 0.5), size);
            x += size.width() + spacing;
        }
        y += row.height + lineSpacing;
    }
    return placed;
}

}  // namespace tovrin::detail
