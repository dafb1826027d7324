/*
 * Paints the design decorations: colours are resolved from roles and a design context, then go
 * with a shape to one fill helper or one stroke helper, which restore the painter's state
 * afterwards. Unselected and unfocused states resolve to a transparent colour, and both helpers
 * return early on zero alpha, so the paint methods need no condition of their own.
 */
#include "Tovrin/design/design_modifiers.h"

#include <QPainter>

#include <algorithm>

namespace tovrin {

QPainterPath TovrinShape::path(const QRectF& bounds) const
{
    QPainterPath p;
    switch (kind) {
    case Kind::rectangle:
        p.addRect(bounds);
        break;
    case Kind::roundedRectangle: {
        // Limits the radius to half the shorter side so that opposite corners cannot overlap:
        // radius 12 in a 100 by 16 box becomes 8.
        const double r = std::min({cornerRadius, bounds.width() / 2, bounds.height() / 2});
        p.addRoundedRect(bounds, r, r);
        break;
    }
    case Kind::capsule: {
        // Half the shorter side turns the short ends into semicircles; an 80 by 20 box gets radius
        // 10.
        const double r = std::min(bounds.width(), bounds.height()) / 2;
        p.addRoundedRect(bounds, r, r);
        break;
    }
    }
    return p;
}

// Sets cap and join explicitly because QPen defaults to square caps and bevel joins, which would
// cut the corners of a stroked rectangle.
QPen designStrokePen(const QColor& color, double lineWidth)
{
    QPen pen(color);
    pen.setWidthF(lineWidth);
    pen.setStyle(Qt::SolidLine);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

QColor withOpacity(QColor color, double opacity)
{
    // Scales the alpha the colour already has: opacity 0.5 on a half-transparent colour leaves
    // about a quarter. The clamp keeps the product within the range setAlphaF accepts.
    color.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return color;
}

void fillShape(QPainter& painter, const TovrinShape& shape, const QRectF& bounds, const QColor& color)
{
    if (color.alpha() == 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath p = shape.path(bounds);
    p.setFillRule(Qt::WindingFill);
    painter.fillPath(p, color);
    painter.restore();
}

namespace {

void strokeShape(QPainter& painter, const TovrinShape& shape, const QRectF& bounds, const QPen& pen)
{
    // The width test matters because Qt draws a zero-width pen as a one-pixel line, not as
    // nothing.
    if (pen.color().alpha() == 0 || pen.widthF() <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The stroke is centred on the path, so half its width falls outside the bounds; a 2-wide line
    // reaches 1 beyond each edge.
    painter.drawPath(shape.path(bounds));
    painter.restore();
}

}  // namespace

void TovrinBackgroundModifier::paint(QPainter& painter, const QRectF& bounds) const
{
    fillShape(painter, TovrinShape::rectangle(), bounds, color());
}

void TovrinMaterialBackgroundModifier::paint(QPainter& painter, const QRectF& bounds) const
{
    fillShape(painter, shape, bounds, fillColor());
}

TovrinMaterialBackgroundModifier TovrinCardBackgroundModifier::materialBackground(const TovrinDesignContext& context) const
{
    return {context, TovrinMaterialRole::raisedCard, TovrinShape::roundedRectangle(cornerRadius())};
}

QColor TovrinShadowModifier::color() const
{
    QColor black(Qt::black);
    black.setAlphaF(static_cast<float>(shadowValues(role).opacity));
    return black;
}

QPointF TovrinShadowModifier::offset() const
{
    const TovrinShadowValues v = shadowValues(role);
    // Adding 0.0 turns 0 * -1 = -0 into a plain zero.
    return {v.xOffset * horizontalDirection + 0.0, v.yOffset};
}

QColor TovrinFocusOutlineModifier::strokeColor() const
{
    if (!isFocused)
        return QColor(Qt::transparent);
    return withOpacity(appKitColor(TovrinColorRole::focus, context), opacity);
}

void TovrinFocusOutlineModifier::paint(QPainter& painter, const QRectF& bounds) const
{
    strokeShape(painter, shape, bounds, pen());
}

QColor TovrinSelectionBackgroundModifier::fillColor() const
{
    if (!isSelected)
        return QColor(Qt::transparent);
    return withOpacity(appKitColor(TovrinColorRole::selection, context), opacity);
}

void TovrinSelectionBackgroundModifier::paint(QPainter& painter, const QRectF& bounds) const
{
    fillShape(painter, shape, bounds, fillColor());
}

void TovrinStatusBackgroundModifier::paint(QPainter& painter, const QRectF& bounds) const
{
    fillShape(painter, shape, bounds, fillColor());
}

TovrinShapeStyle TovrinTranscriptOverlayModifier::fillStyle() const
{
    // Both results name the same role; reduced transparency only drops the material.
    if (context.reduceTransparency)
        return TovrinShapeStyle{std::nullopt, TovrinColorRole::floatingChrome};
    return TovrinShapeStyle{TovrinMaterial::ultraThin, TovrinColorRole::floatingChrome};
}

QColor TovrinTranscriptOverlayModifier::effectiveFillColor() const
{
    // Folds the layer opacity into the colour's alpha, the same factor that paintBackground
    // applies through the painter.
    return withOpacity(fillStyle().resolvedColor(context), fillLayerOpacity());
}

void TovrinTranscriptOverlayModifier::paintBackground(QPainter& painter, const QRectF& bounds) const
{
    painter.save();
    // setOpacity replaces the current value, so the old one is multiplied in to keep a caller's
    // fade: 0.5 with a layer opacity of 0.8 paints at 0.4.
    painter.setOpacity(painter.opacity() * fillLayerOpacity());
    fillShape(painter, shape(), bounds, fillStyle().resolvedColor(context));
    painter.restore();
}

void TovrinTranscriptOverlayModifier::paintOverlay(QPainter& painter, const QRectF& bounds) const
{
    // The border does not take the fill's layer opacity, which paintBackground has already undone
    // by restoring the painter.
    strokeShape(painter, shape(), bounds, designStrokePen(borderColor(), kBorderWidth));
}

}  // namespace tovrin
