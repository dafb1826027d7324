/*
 * Turns a saved scroll request into an origin the view can take: one coordinate comes from the
 * offset or target, the other is 0, and the shared clamp bounds both. A target that cannot be
 * found gives nullopt, which stays distinct from the origin (0, 0).
 */
#include "Tovrin/browserhost/browser_restore_scroll.h"

#include <algorithm>

namespace tovrin::BrowserRestoreScroll {

QPointF constrained(QPointF origin, QSizeF viewport, QSizeF content) {
    // The max with 0 keeps the upper bound from falling below the lower, as std::clamp requires:
    // content 300 high in a viewport of 500 gives maxY 0.
    const double maxX = std::max(0.0, content.width() - viewport.width());
    const double maxY = std::max(0.0, content.height() - viewport.height());
    return {std::clamp(origin.x(), 0.0, maxX), std::clamp(origin.y(), 0.0, maxY)};
}

std::optional<QPointF> collection(BrowserHostScrollAxis axis, double offset, bool toItem,
                                  const std::optional<QRectF>& itemFrame, QSizeF viewport, QSizeF content) {
    const bool vertical = axis == BrowserHostScrollAxis::vertical;
    double along = offset;
    if (toItem) {
        if (!itemFrame) return std::nullopt;
        along = vertical ? std::max(0.0, itemFrame->top() - kVerticalItemMargin)
                         : std::max(0.0, itemFrame->left() - kHorizontalItemMargin);
    }
    return constrained(vertical ? QPointF(0, along) : QPointF(along, 0), viewport, content);
}

std::optional<QPointF> table(double offset, bool toRow, std::optional<int> row, int rowCount,
                             const std::function<QRectF(int row)>& rectOfRow, QSizeF viewport, QSizeF content) {
    double along = offset;
    if (toRow) {
        // Checked before the call, since calling an empty std::function throws and a saved row may
        // exceed the present count.
        if (!row || *row < 0 || *row >= rowCount || !rectOfRow) return std::nullopt;
        along = rectOfRow(*row).top();
    }
    return constrained(QPointF(0, along), viewport, content);
}

std::optional<QRectF> itemFrame(std::optional<int> index, int itemCount,
                                const std::function<std::optional<QRectF>(int index)>& frameOf) {
    if (!index || *index < 0 || *index >= itemCount || !frameOf) return std::nullopt;
    return frameOf(*index);
}

}  // namespace tovrin::BrowserRestoreScroll
