/*
 * Checks the design tables (materials, shadows, card radii, highlight colours) and then the
 * modifiers that turn them into fills, pens and painted pixels. A test builds a
 * TovrinDesignContext, hands it to a table function or modifier, and compares the resolved colour
 * with what appKitColor gives for the expected role in that same context. Alphas computed by
 * multiplication are compared within 1e-3, because QColor keeps its channels as 16-bit integers
 * and does not return the exact double. The painting tests at the end draw into a small image and
 * read single pixels back.
 */
#include "Tovrin/design/design.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// Sets just these two fields and leaves the rest at their defaults. Callers that pass the flag
// alone get the light scheme.
TovrinDesignContext contextWith(bool reduceTransparency, TovrinColorScheme scheme = TovrinColorScheme::light)
{
    TovrinDesignContext c;
    c.reduceTransparency = reduceTransparency;
    c.colorScheme = scheme;
    return c;
}

TEST(MaterialTable, MaterialsAndTheirReducedTransparencyFallbacks)
{
    using M = TovrinMaterialRole;
    // A row pairs a role with its material when transparency is allowed and with the colour role
    // that replaces the material when it is reduced.
    struct Case {
        M role;
        TovrinMaterial material;
        TovrinColorRole solid;
    };
    const Case cases[] = {
        {M::raisedCard, TovrinMaterial::thin, TovrinColorRole::raised},
        {M::floatingChrome, TovrinMaterial::ultraThin, TovrinColorRole::floatingChrome},
        {M::transcriptOverlay, TovrinMaterial::ultraThin, TovrinColorRole::floatingChrome},
        {M::edgeDrawer, TovrinMaterial::regular, TovrinColorRole::floatingChrome},
    };
    for (const Case& c : cases) {
        // The flag given here picks the variant. The context used further down has
        // reduceTransparency set, yet the translucent style must still resolve below full alpha,
        // so resolvedColor must not switch variants by itself.
        const TovrinShapeStyle translucent = shapeStyle(c.role, false);
        const TovrinShapeStyle solid = shapeStyle(c.role, true);
        EXPECT_EQ(translucent.material, c.material) << rawValue(c.role);
        EXPECT_FALSE(translucent.isSolid());
        EXPECT_TRUE(solid.isSolid()) << rawValue(c.role);
        EXPECT_EQ(solid.colorRole, c.solid) << rawValue(c.role);
        for (TovrinColorScheme scheme : {TovrinColorScheme::light, TovrinColorScheme::dark}) {
            const TovrinDesignContext ctx = contextWith(true, scheme);
            EXPECT_EQ(solid.resolvedColor(ctx), appKitColor(c.solid, ctx));
            // alpha() is the 0 to 255 integer, so 255 means nothing behind shows through.
            EXPECT_EQ(solid.resolvedColor(ctx).alpha(), 255);
            EXPECT_LT(translucent.resolvedColor(ctx).alphaF(), 1.0);
        }
    }
}

TEST(MaterialTable, ThinnerMaterialsLetMoreThrough)
{
    // Together the three comparisons demand a strict order, ultraThin < thin < regular < 1, so two
    // materials sharing an alpha would fail.
    EXPECT_LT(materialAlpha(TovrinMaterial::ultraThin), materialAlpha(TovrinMaterial::thin));
    EXPECT_LT(materialAlpha(TovrinMaterial::thin), materialAlpha(TovrinMaterial::regular));
    EXPECT_LT(materialAlpha(TovrinMaterial::regular), 1.0);
    const TovrinDesignContext ctx = contextWith(false);
    EXPECT_NEAR(shapeStyle(TovrinMaterialRole::edgeDrawer, false).resolvedColor(ctx).alphaF(),
                materialAlpha(TovrinMaterial::regular), 1e-3);
}

TEST(ShadowTable, ValuesAndOffsetsTimesDirection)
{
    using S = TovrinShadowRole;
    // values is the raw table entry, which stays the same whatever the direction; offset is what
    // the modifier makes of it.
    struct Case {
        S role;
        double direction;
        TovrinShadowValues values;
        QPointF offset;
    };
    // Direction scales the horizontal offset and leaves the vertical one alone: floatingControl
    // keeps y = 3 at -1, while edgeDrawer's x = 2 becomes -2 at -1, 0 at 0 and 5 at 2.5. The
    // factor is therefore not clamped to the range -1 to 1.
    const Case cases[] = {
        {S::selectionIndicator, 1, {0.35, 1, 0, 0}, {0, 0}},
        {S::floatingControl, 1, {0.22, 8, 0, 3}, {0, 3}},
        {S::floatingControl, -1, {0.22, 8, 0, 3}, {0, 3}},
        {S::floatingActionBar, 1, {0.16, 12, 0, 6}, {0, 6}},
        {S::prominentFloatingPanel, 1, {0.25, 14, 0, 6}, {0, 6}},
        {S::transcriptOverlay, 1, {0.14, 10, 0, 4}, {0, 4}},
        {S::edgeDrawer, 1, {0.22, 14, 2, 0}, {2, 0}},
        {S::edgeDrawer, -1, {0.22, 14, 2, 0}, {-2, 0}},
        {S::edgeDrawer, 0, {0.22, 14, 2, 0}, {0, 0}},
        {S::edgeDrawer, 2.5, {0.22, 14, 2, 0}, {5, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shadowValues(c.role), c.values) << rawValue(c.role);
        const TovrinShadowModifier m{TovrinDesignContext::defaultContext(), c.role, c.direction};
        EXPECT_EQ(m.offset(), c.offset) << rawValue(c.role) << " direction " << c.direction;
        // An x of 0 times -1 gives -0.0 in floating point, which compares equal to 0 and so passes
        // the offset check above. The sign bit is what tells them apart; the floatingControl row
        // with direction -1 exercises this.
        EXPECT_FALSE(std::signbit(m.offset().x()) && m.offset().x() == 0) << "negative zero";
        EXPECT_DOUBLE_EQ(m.blurRadius(), c.values.radius);
        // rgb() reports the colour as opaque, so this compares hue alone and leaves the alpha to
        // the next check.
        EXPECT_EQ(m.color().rgb(), QColor(Qt::black).rgb());
        EXPECT_NEAR(m.color().alphaF(), c.values.opacity, 1e-3);
    }
}

TEST(CardBackground, RadiusByProminenceInRaisedCardMaterial)
{
    for (bool prominent : {true, false}) {
        const TovrinCardBackgroundModifier card{prominent};
        EXPECT_DOUBLE_EQ(card.cornerRadius(), prominent ? 14.0 : 10.0);
        for (bool rt : {false, true}) {
            // The card passes its radius and the context on to a material background, so
            // prominence must change the shape but not the role.
            const TovrinMaterialBackgroundModifier m = card.materialBackground(contextWith(rt));
            EXPECT_EQ(m.role, TovrinMaterialRole::raisedCard);
            EXPECT_EQ(m.shape, TovrinShape::roundedRectangle(prominent ? 14.0 : 10.0));
            if (rt) {
                EXPECT_EQ(m.fillColor(), appKitColor(TovrinColorRole::raised, m.context));
            } else {
                EXPECT_EQ(m.style().material, TovrinMaterial::thin);
            }
        }
    }
}

TEST(HighlightModifiers, FlagsOffDrawClearAndOnDrawTheRoleAtTheOpacity)
{
    const TovrinDesignContext ctx;
    const QColor selection = appKitColor(TovrinColorRole::selection, ctx);
    const QColor focus = appKitColor(TovrinColorRole::focus, ctx);

    // The opacity is 0.12 here, so the zero alpha has to come from the flag being off.
    EXPECT_EQ(TovrinSelectionBackgroundModifier({ctx, false, 0.12, {}}).fillColor().alpha(), 0);
    const QColor selected = TovrinSelectionBackgroundModifier({ctx, true, 0.12, {}}).fillColor();
    EXPECT_EQ(selected.rgb(), selection.rgb());
    // The opacity multiplies the alpha the role colour already has instead of replacing it.
    EXPECT_NEAR(selected.alphaF(), selection.alphaF() * 0.12, 1e-3);

    EXPECT_EQ(TovrinFocusOutlineModifier({ctx, false, 1, 3, {}}).strokeColor().alpha(), 0);
    const TovrinFocusOutlineModifier on{ctx, true, 0.5, 3, {}};
    EXPECT_EQ(on.strokeColor().rgb(), focus.rgb());
    EXPECT_NEAR(on.strokeColor().alphaF(), focus.alphaF() * 0.5, 1e-3);
    EXPECT_DOUBLE_EQ(on.pen().widthF(), 3);

    // There is no flag for a status background. Its alpha is compared with 0.2 itself, with no
    // factor for the role's own alpha.
    const QColor warning = TovrinStatusBackgroundModifier({ctx, TovrinColorRole::warning, 0.2, {}}).fillColor();
    EXPECT_EQ(warning.rgb(), appKitColor(TovrinColorRole::warning, ctx).rgb());
    EXPECT_NEAR(warning.alphaF(), 0.2, 1e-3);
}

TEST(DesignStroke, ButtCapsMiterJoinsLimitTenNoDash)
{
    // QPen starts with square caps, bevel joins and a miter limit of 2, so these three must be set
    // explicitly. The width of 0.5 shows that fractions are not rounded.
    const QPen pen = designStrokePen(Qt::red, 0.5);
    EXPECT_EQ(pen.capStyle(), Qt::FlatCap);
    EXPECT_EQ(pen.joinStyle(), Qt::MiterJoin);
    EXPECT_DOUBLE_EQ(pen.miterLimit(), 10);
    EXPECT_EQ(pen.style(), Qt::SolidLine);
    EXPECT_DOUBLE_EQ(pen.widthF(), 0.5);
}

TEST(StatusLabelStyle, IconTakesTheRoleAndTitleTheTextRole)
{
    const TovrinDesignContext ctx;
    const TovrinStatusLabelStyle style{TovrinColorRole::warning, TovrinColorRole::secondaryText};
    EXPECT_EQ(style.iconColor(ctx), appKitColor(TovrinColorRole::warning, ctx));
    EXPECT_EQ(style.titleColor(ctx), appKitColor(TovrinColorRole::secondaryText, ctx));
    // If both roles resolved to one colour, the two checks above could not notice icon and title
    // being swapped.
    EXPECT_NE(style.iconColor(ctx), style.titleColor(ctx));
}

TEST(TranscriptOverlay, ReduceTransparencyGivesOpaqueFillAndDoubleBorder)
{
    struct Case {
        bool rt;
        bool solid;
        double fillOpacity;
        double borderOpacity;
    };
    // Reducing transparency raises the fill layer from 0.78 to 1.0 and doubles the border from
    // 0.36 to 0.72.
    const Case cases[] = {{false, false, 0.78, 0.36}, {true, true, 1.0, 0.72}};
    for (const Case& c : cases) {
        const TovrinTranscriptOverlayModifier m{contextWith(c.rt)};
        EXPECT_EQ(m.shape(), TovrinShape::roundedRectangle(12));
        EXPECT_EQ(m.fillStyle().isSolid(), c.solid);
        // Holds in both rows: the translucent style carries its fallback colour role too.
        EXPECT_EQ(m.fillStyle().colorRole, TovrinColorRole::floatingChrome);
        EXPECT_DOUBLE_EQ(m.fillLayerOpacity(), c.fillOpacity);
        EXPECT_DOUBLE_EQ(m.borderOpacity(), c.borderOpacity);
        const QColor separator = appKitColor(TovrinColorRole::separator, m.context);
        EXPECT_NEAR(m.borderColor().alphaF(), separator.alphaF() * c.borderOpacity, 1e-3);
    }
    EXPECT_EQ(TovrinTranscriptOverlayModifier{contextWith(true)}.effectiveFillColor().alpha(), 255);
    EXPECT_LT(TovrinTranscriptOverlayModifier{contextWith(false)}.effectiveFillColor().alpha(), 255);
}

// Painting: fills land inside the shape only, and the overlay's layer opacity
// reaches the pixels.
QImage canvas(QColor background)
{
    // At 100 by 60 the centre is pixel (50, 30), which the painting tests sample, and (0, 0) is
    // the outermost corner.
    QImage image(100, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    return image;
}

TEST(ModifierPainting, TranscriptOverlayFillIsOpaqueOnlyWithReducedTransparency)
{
    for (bool rt : {false, true}) {
        QImage image = canvas(Qt::black);
        const TovrinTranscriptOverlayModifier m{contextWith(rt)};
        {
            // The inner scope ends the painter before the pixels are read.
            QPainter p(&image);
            m.paintBackground(p, QRectF(0, 0, 100, 60));
        }
        const QColor centre = image.pixelColor(50, 30);
        const QColor chrome = appKitColor(TovrinColorRole::floatingChrome, m.context);
        // Over black, a translucent fill darkens in proportion to its alpha: a red of 240 painted
        // at 0.78 would land near 187, well past the margin of 40.
        if (rt)
            EXPECT_EQ(centre.rgb(), chrome.rgb());
        else
            EXPECT_LT(centre.red(), chrome.red() - 40) << "black shows through the translucent fill";
        // The rounded corner leaves the very corner pixel untouched.
        EXPECT_EQ(image.pixelColor(0, 0).rgb(), QColor(Qt::black).rgb());
    }
}

TEST(ModifierPainting, ClearHighlightsLeavePixelsAlone)
{
    const TovrinDesignContext ctx;
    QImage image = canvas(Qt::white);
    {
        QPainter p(&image);
        // Both calls pass opacity 1, so nothing but the false flag can keep them from painting.
        TovrinSelectionBackgroundModifier{ctx, false, 1, TovrinShape::rectangle()}.paint(p, image.rect());
        TovrinFocusOutlineModifier{ctx, false, 1, 4, TovrinShape::rectangle()}.paint(p, image.rect());
    }
    EXPECT_EQ(image, canvas(Qt::white));
    {
        // The image is still plain white, as the comparison above has just shown, so it can be
        // reused.
        QPainter p(&image);
        TovrinSelectionBackgroundModifier{ctx, true, 1, TovrinShape::roundedRectangle(10)}.paint(p, image.rect());
    }
    EXPECT_EQ(image.pixelColor(50, 30).rgb(), appKitColor(TovrinColorRole::selection, ctx).rgb());
    // With radius 10 the corner arc is centred on (10, 10), and pixel (0, 0) lies about 13 away,
    // outside the fill.
    EXPECT_EQ(image.pixelColor(0, 0).rgb(), QColor(Qt::white).rgb());
}

TEST(ModifierPainting, FocusOutlineStrokesTheEdgeNotTheInside)
{
    TovrinDesignContext ctx;
    // A translucent stroke would blend with the white canvas and miss the exact colour match
    // below.
    ctx.contrast = TovrinColorSchemeContrast::increased;  // opaque focus colour
    QImage image = canvas(Qt::white);
    {
        QPainter p(&image);
        TovrinFocusOutlineModifier{ctx, true, 1, 4, TovrinShape::rectangle()}.paint(p, QRectF(10, 10, 80, 40));
    }
    // The left edge is at x = 10. A stroke 4 wide covers 8 to 12 if centred on it or 10 to 14 if
    // inset, so this pixel is fully covered either way.
    EXPECT_EQ(image.pixelColor(10, 30).rgb(), appKitColor(TovrinColorRole::focus, ctx).rgb());
    // Far from all four edges, this pixel would change only if the outline were also filled.
    EXPECT_EQ(image.pixelColor(50, 30).rgb(), QColor(Qt::white).rgb());
}

}  // namespace
}  // namespace tovrin
