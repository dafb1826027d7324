/*
 * Adapts the row arithmetic of the detail functions to Qt's layout protocol. The size queries and
 * setGeometry measure the items afresh through measuredSizes, so no sizes are kept between calls.
 * heightForWidth and setGeometry pass on the same spacings and inner width, which keeps the
 * reported height in step with the rows placed later. Changes to items or spacing call invalidate,
 * so that cached hints are asked for again.
 */
#include "Tovrin/design/flow_layout.h"

#include "Tovrin/design/detail/flow_rows.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tovrin {

TovrinFlowLayout::TovrinFlowLayout(QWidget* parent, double spacing, double lineSpacing)
    : QLayout(parent), m_spacing(spacing), m_lineSpacing(lineSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

TovrinFlowLayout::~TovrinFlowLayout()
{
    // The layout owns its items. takeAt returns null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void TovrinFlowLayout::setItemSpacing(double spacing)
{
    m_spacing = spacing;
    invalidate();
}

void TovrinFlowLayout::setLineSpacing(double lineSpacing)
{
    m_lineSpacing = lineSpacing;
    invalidate();
}

// Rounded for Qt's integer interface only: a spacing of 6.5 reads as 7 here, while rows are still
// broken with 6.5.
int TovrinFlowLayout::spacing() const { return qRound(m_spacing); }
void TovrinFlowLayout::setSpacing(int spacing) { setItemSpacing(spacing); }

void TovrinFlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
    invalidate();
}

int TovrinFlowLayout::count() const { return static_cast<int>(m_items.size()); }

QLayoutItem* TovrinFlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* TovrinFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations TovrinFlowLayout::expandingDirections() const { return {}; }

bool TovrinFlowLayout::hasHeightForWidth() const { return true; }

std::vector<QSizeF> TovrinFlowLayout::measuredSizes(std::vector<QLayoutItem*>* shown) const
{
    // Hidden widgets take no place and no spacing, as in Qt's own layouts.
    std::vector<QSizeF> sizes;
    sizes.reserve(m_items.size());
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        sizes.emplace_back(item->sizeHint());
        // Entry i here belongs to entry i of the sizes; setGeometry relies on that to pair
        // rectangles with items.
        if (shown)
            shown->push_back(item);
    }
    return sizes;
}

int TovrinFlowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const std::vector<QSizeF> sizes = measuredSizes();
    // With three 50x20 items, both spacings 8 and 120 left inside the margins, two items fit (108)
    // and the third would need 166, so the height is 20 + 8 + 20 = 48.
    const QSizeF fit = detail::flowSizeThatFits(sizes, double(width - m.left() - m.right()), m_spacing, m_lineSpacing);
    return static_cast<int>(std::ceil(fit.height())) + m.top() + m.bottom();
}

QSize TovrinFlowLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    const std::vector<QSizeF> sizes = measuredSizes();
    const QSizeF fit = detail::flowSizeThatFits(sizes, std::nullopt, m_spacing, m_lineSpacing);
    return QSize(static_cast<int>(std::ceil(fit.width())), static_cast<int>(std::ceil(fit.height()))) +
           QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TovrinFlowLayout::minimumSize() const
{
    // Narrow enough to wrap down to the widest item, one item per row.
    const QMargins m = contentsMargins();
    QSizeF widest(0, 0);
    for (const QSizeF& size : measuredSizes())
        widest = widest.expandedTo(size);
    // The height covers the tallest single item, not the wrapped rows, which heightForWidth
    // accounts for.
    return QSize(static_cast<int>(std::ceil(widest.width())), static_cast<int>(std::ceil(widest.height()))) +
           QSize(m.left() + m.right(), m.top() + m.bottom());
}

void TovrinFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRectF bounds = QRectF(rect).marginsRemoved(QMarginsF(contentsMargins()));
    std::vector<QLayoutItem*> shown;
    const std::vector<QSizeF> sizes = measuredSizes(&shown);
    const std::vector<QRectF> placed = detail::flowPlacements(sizes, bounds, m_spacing, m_lineSpacing);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const QRectF& r = placed[i];
        shown[i]->setGeometry(QRect(QPoint(qRound(r.x()), qRound(r.y())), r.size().toSize()));
    }
}

}  // namespace tovrin
