#pragma once
// Where a host's scroll view goes when it restores a saved viewport, as plain
// functions of the target's frame (an item's or a row's), the viewport size
// and the content size, so the grid, the gallery strip and the table follow
// one rule. The host applies the answer at once, unanimated.
//
//   if (auto origin = BrowserRestoreScroll::collectionVertical(saved.offset, false, std::nullopt, view, content))
//       scrollTo(*origin);
//
// Pure; any thread.

#include "Tovrin/browserhost/browser_host_lifecycle.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

namespace tovrin::BrowserRestoreScroll {

// Space kept above (grid) or before (strip) an item scrolled to.
inline constexpr double kVerticalItemMargin = 18;
inline constexpr double kHorizontalItemMargin = 16;

// The origin kept inside the content: each coordinate within 0 and the
// content's extent less the viewport's (0 when the content is smaller).
QPointF constrained(QPointF origin, QSizeF viewport, QSizeF content);

// To the offset along the axis, or (toItem) to the item's frame less the
// margin, never before 0; none when toItem and there is no frame.
std::optional<QPointF> collection(BrowserHostScrollAxis axis, double offset, bool toItem,
                                  const std::optional<QRectF>& itemFrame, QSizeF viewport, QSizeF content);
inline std::optional<QPointF> collectionVertical(double offset, bool toItem, const std::optional<QRectF>& itemFrame,
                                                 QSizeF viewport, QSizeF content) {
    return collection(BrowserHostScrollAxis::vertical, offset, toItem, itemFrame, viewport, content);
}
inline std::optional<QPointF> collectionHorizontal(double offset, bool toItem, const std::optional<QRectF>& itemFrame,
                                                   QSizeF viewport, QSizeF content) {
    return collection(BrowserHostScrollAxis::horizontal, offset, toItem, itemFrame, viewport, content);
}

// To the vertical offset, or (toRow) to the top of the row, no margin; none
// when toRow and the row is absent, negative or not below rowCount.
std::optional<QPointF> table(double offset, bool toRow, std::optional<int> row, int rowCount,
                             const std::function<QRectF(int row)>& rectOfRow, QSizeF viewport, QSizeF content);

// The laid-out frame of the item at the index: none for no index, one not
// below the count, or no frame from the layout.
std::optional<QRectF> itemFrame(std::optional<int> index, int itemCount,
                                const std::function<std::optional<QRectF>(int index)>& frameOf);

}  // namespace tovrin::BrowserRestoreScroll
