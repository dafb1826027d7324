#pragma once
// The design decorations as values: each computes what to draw (shape,
// radius, fill and alpha, stroke) from its fields and the design context,
// and can paint itself with a QPainter. The widget-side helpers in
// design_widgets.h attach them to widgets.
//
//   TovrinSelectionBackgroundModifier sel{context, true, 0.12, TovrinShape::roundedRectangle(6)};
//   sel.paint(painter, rect);   // the selection colour at 12 per cent
//
// Backgrounds paint behind content, outlines and borders over it.

#include "Tovrin/design/color_role.h"
#include "Tovrin/design/design_context.h"
#include "Tovrin/design/material_role.h"
#include "Tovrin/design/shadow_role.h"
#include "Tovrin/design/typography_role.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRectF>

#include <optional>

class QPainter;

namespace tovrin {

// The shapes decorations draw in. Rounded rectangles use circular corners
// with equal horizontal and vertical radii.
struct TovrinShape {
    enum class Kind { rectangle = 1, roundedRectangle, capsule };
    Kind kind = Kind::rectangle;
    double cornerRadius = 0;

    static TovrinShape rectangle() { return {Kind::rectangle, 0}; }
    static TovrinShape roundedRectangle(double radius) { return {Kind::roundedRectangle, radius}; }
    static TovrinShape capsule() { return {Kind::capsule, 0}; }

    // The outline laid out to `bounds`.
    QPainterPath path(const QRectF& bounds) const;

    friend bool operator==(const TovrinShape&, const TovrinShape&) = default;
};

// The pen every design stroke uses: centred on the outline, butt caps, miter
// joins with limit 10, no dash.
QPen designStrokePen(const QColor& color, double lineWidth);

// `color` with its alpha multiplied by `opacity`.
QColor withOpacity(QColor color, double opacity);

// Fills `shape` laid out to `bounds` with `color` (antialiased, non-zero rule).
void fillShape(QPainter& painter, const TovrinShape& shape, const QRectF& bounds, const QColor& color);

struct TovrinFontModifier {
    TovrinDesignContext context;
    TovrinTypographyRole role = TovrinTypographyRole::body;
    std::optional<QFont::Weight> weight;
    QFont font() const { return tovrin::font(role, weight); }
};

struct TovrinForegroundModifier {
    TovrinDesignContext context;
    TovrinColorRole role = TovrinColorRole::primaryText;
    QColor color() const { return appKitColor(role, context); }
};

struct TovrinBackgroundModifier {
    TovrinDesignContext context;
    TovrinColorRole role = TovrinColorRole::window;
    QColor color() const { return appKitColor(role, context); }
    void paint(QPainter& painter, const QRectF& bounds) const;
};

struct TovrinHierarchicalSymbolModifier {
    TovrinDesignContext context;
    TovrinColorRole primary = TovrinColorRole::primaryText;
    TovrinColorRole secondary = TovrinColorRole::secondaryText;
    QColor primaryColor() const { return appKitColor(primary, context); }
    QColor secondaryColor() const { return appKitColor(secondary, context); }
};

struct TovrinMaterialBackgroundModifier {
    TovrinDesignContext context;
    TovrinMaterialRole role = TovrinMaterialRole::raisedCard;
    TovrinShape shape;

    TovrinShapeStyle style() const { return shapeStyle(role, context.reduceTransparency); }
    QColor fillColor() const { return style().resolvedColor(context); }
    void paint(QPainter& painter, const QRectF& bounds) const;
};

struct TovrinCardBackgroundModifier {
    bool prominent = false;

    double cornerRadius() const { return prominent ? 14.0 : 10.0; }
    // The raisedCard material in a rounded rectangle of the card's radius.
    TovrinMaterialBackgroundModifier materialBackground(const TovrinDesignContext& context) const;
};

struct TovrinShadowModifier {
    TovrinDesignContext context;
    TovrinShadowRole role = TovrinShadowRole::floatingControl;
    double horizontalDirection = 1;

    QColor color() const;  // black at the role's opacity
    double blurRadius() const { return shadowValues(role).radius; }
    QPointF offset() const;  // (x offset times direction, y offset)
};

struct TovrinFocusOutlineModifier {
    TovrinDesignContext context;
    bool isFocused = false;
    double opacity = 1;
    double lineWidth = 1;
    TovrinShape shape;

    // The focus colour at `opacity`, or transparent when not focused.
    QColor strokeColor() const;
    QPen pen() const { return designStrokePen(strokeColor(), lineWidth); }
    void paint(QPainter& painter, const QRectF& bounds) const;
};

struct TovrinSelectionBackgroundModifier {
    TovrinDesignContext context;
    bool isSelected = false;
    double opacity = 1;
    TovrinShape shape;

    // The selection colour at `opacity`, or transparent when not selected.
    QColor fillColor() const;
    void paint(QPainter& painter, const QRectF& bounds) const;
};

struct TovrinStatusBackgroundModifier {
    TovrinDesignContext context;
    TovrinColorRole role = TovrinColorRole::informational;
    double opacity = 1;
    TovrinShape shape;

    QColor fillColor() const { return withOpacity(appKitColor(role, context), opacity); }
    void paint(QPainter& painter, const QRectF& bounds) const;
};

struct TovrinStatusLabelStyle {
    TovrinColorRole role = TovrinColorRole::informational;
    TovrinColorRole textRole = TovrinColorRole::primaryText;

    QColor iconColor(const TovrinDesignContext& context) const { return appKitColor(role, context); }
    QColor titleColor(const TovrinDesignContext& context) const { return appKitColor(textRole, context); }
};

struct TovrinTranscriptOverlayModifier {
    TovrinDesignContext context;

    static constexpr double kCornerRadius = 12;
    static constexpr double kBorderWidth = 0.5;

    TovrinShape shape() const { return TovrinShape::roundedRectangle(kCornerRadius); }
    // Ultra-thin material, or the solid floating-chrome colour with reduce transparency.
    TovrinShapeStyle fillStyle() const;
    // The opacity of the whole fill layer: 0.78, or 1 with reduce transparency.
    double fillLayerOpacity() const { return context.reduceTransparency ? 1.0 : 0.78; }
    // The border's opacity: 0.36, or 0.72 with reduce transparency.
    double borderOpacity() const { return context.reduceTransparency ? 0.72 : 0.36; }
    QColor borderColor() const { return withOpacity(appKitColor(TovrinColorRole::separator, context), borderOpacity()); }
    // The fill as it lands on the content behind it, layer opacity included.
    QColor effectiveFillColor() const;

    void paintBackground(QPainter& painter, const QRectF& bounds) const;
    void paintOverlay(QPainter& painter, const QRectF& bounds) const;
};

}  // namespace tovrin
