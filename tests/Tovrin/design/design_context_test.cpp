/*
 * Follows appearance settings from a source through the design root down to what widgets show.
 * buildDesignContext merges system settings, theme and override into a context; a root installed
 * on a widget holds that context for its subtree, and tovrinDesign finds it from any descendant.
 * Changing the source must reach palettes and painting without further calls, so the widget tests
 * render once, change the settings and render again. Expected colours are looked up for a context
 * built in the test itself, not read back from the root.
 */
#include "Tovrin/design/design.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(DesignContext, DefaultIsLightStandardWithEveryFlagOff)
{
    const TovrinDesignContext c = TovrinDesignContext::defaultContext();
    EXPECT_EQ(c.theme.identifier, TovrinTheme::Identifier::system);
    EXPECT_EQ(c.colorScheme, TovrinColorScheme::light);
    EXPECT_EQ(c.contrast, TovrinColorSchemeContrast::standard);
    EXPECT_FALSE(c.reduceTransparency);
    EXPECT_FALSE(c.reduceMotion);
    EXPECT_FALSE(c.differentiateWithoutColor);
}

// The override has three states: unset leaves the decision to the system, while true and false
// both win over it.
TEST(DesignContext, ReduceMotionOverrideWinsOverTheSystem)
{
    struct Case {
        bool system;
        std::optional<bool> override;
        bool expected;
    };
    // The first two rows decide the matter, because there the override and the system disagree.
    const Case cases[] = {
        {false, true, true}, {true, false, false}, {true, std::nullopt, true},
        {false, std::nullopt, false}, {true, true, true}, {false, false, false},
    };
    for (const Case& c : cases) {
        TovrinAppearanceSettings system;
        system.reduceMotion = c.system;
        // An unset override prints as -1, which sets it apart from false, printed as 0.
        EXPECT_EQ(buildDesignContext(system, TovrinTheme{}, c.override).reduceMotion, c.expected)
            << "system " << c.system << " override " << (c.override ? int(*c.override) : -1);
    }
}

TEST(DesignContext, EverySettingReachesTheContextAndEquality)
{
    TovrinAppearanceSettings system;
    system.colorScheme = TovrinColorScheme::dark;
    system.contrast = TovrinColorSchemeContrast::increased;
    system.reduceTransparency = true;
    system.differentiateWithoutColor = true;
    const TovrinDesignContext c = buildDesignContext(system, TovrinTheme{}, std::nullopt);
    EXPECT_EQ(c.colorScheme, TovrinColorScheme::dark);
    EXPECT_EQ(c.contrast, TovrinColorSchemeContrast::increased);
    EXPECT_TRUE(c.reduceTransparency);
    EXPECT_TRUE(c.differentiateWithoutColor);
    EXPECT_FALSE(c.reduceMotion);
    EXPECT_NE(c, TovrinDesignContext::defaultContext());
    // The same input must give an equal context, since equality is how a root can tell that
    // nothing has changed.
    EXPECT_EQ(c, buildDesignContext(system, TovrinTheme{}, std::nullopt));
}

// Lookup has to work for widgets that are not yet, or never, placed under a root, and for a null
// pointer.
TEST(DesignRoot, ViewsOutsideEveryRootReadTheDefault)
{
    QWidget orphan;
    QLabel child(&orphan);
    EXPECT_EQ(tovrinDesign(&child), TovrinDesignContext::defaultContext());
    EXPECT_EQ(tovrinDesign(nullptr), TovrinDesignContext::defaultContext());
}

TEST(DesignRoot, DescendantsReadTheNearestRootAndChangesArriveByValueOnly)
{
    TovrinAppearanceSettings dark;
    dark.colorScheme = TovrinColorScheme::dark;
    TovrinFixedAppearanceSource source(dark);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* inner = new QWidget;
    auto* leaf = new QLabel(QStringLiteral("leaf"));
    column->addWidget(inner);
    (new QVBoxLayout(inner))->addWidget(leaf);

    // The root sits on the window, two levels above the leaf, so the lookup has to climb through
    // inner. It must work at once, before any change is signalled.
    auto* root = new TovrinDesignRootModifier(&window, &source, TovrinTheme{}, std::nullopt);
    int changes = 0;
    QObject::connect(root, &TovrinDesignRootModifier::contextChanged, [&] { ++changes; });
    EXPECT_EQ(tovrinDesign(leaf).colorScheme, TovrinColorScheme::dark);
    EXPECT_EQ(window.palette().color(QPalette::Window), appKitColor(TovrinColorRole::window, root->context()));

    TovrinAppearanceSettings next = dark;
    next.reduceMotion = true;
    source.setSettings(next);
    // No events are processed here, so the change has to arrive within setSettings itself.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(tovrinDesign(leaf).reduceMotion);

    // An override equal to what the system already says changes nothing.
    root->setReduceMotionOverride(true);
    // The system already has reduceMotion on from the step above, so overriding it with true
    // yields an equal context and no signal.
    EXPECT_EQ(changes, 1);
    // Now the override contradicts the system, so the context really changes and the count goes to
    // 2.
    root->setReduceMotionOverride(false);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(tovrinDesign(leaf).reduceMotion);

    // A second root lower down governs its own subtree.
    TovrinFixedAppearanceSource lightSource;
    // inner is now the closest root above the leaf and hides the window's dark one, while the
    // window itself keeps reading its own.
    new TovrinDesignRootModifier(inner, &lightSource);
    EXPECT_EQ(tovrinDesign(leaf).colorScheme, TovrinColorScheme::light);
    EXPECT_EQ(tovrinDesign(&window).colorScheme, TovrinColorScheme::dark);
}

// Renders a widget as it would appear on screen.
QImage render(QWidget& w)
{
    // A widget that was never shown has not been polished, so this is done by hand before
    // painting.
    w.ensurePolished();
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; clearing it makes unpainted areas come out the same on
    // every run.
    image.fill(Qt::transparent);
    w.render(&image);
    return image;
}

TEST(DesignWidgets, DecorationsPaintBehindAndOverAndFollowTheContext)
{
    TovrinFixedAppearanceSource source;
    QWidget window;
    window.resize(200, 100);
    auto* selected = new QWidget(&window);
    // The two widgets lie side by side: selected covers columns 0 to 99 and outlined 100 to 199.
    // The probes at x = 50 and x = 150 are therefore their centres.
    selected->setGeometry(0, 0, 100, 100);
    auto* outlined = new QWidget(&window);
    outlined->setGeometry(100, 0, 100, 100);
    new TovrinDesignRootModifier(&window, &source);
    tovrinSelectionBackground(selected, true, 1.0, TovrinShape::rectangle());
    // The stroke is centred on the edge, so half of its width of 6 falls inside the widget, on
    // columns 100 to 102. The probe at x = 101 hits the middle of that half, clear of its borders.
    tovrinFocusOutline(outlined, true, 1.0, 6, TovrinShape::rectangle());

    QImage light = render(window);
    const TovrinDesignContext lightCtx;
    EXPECT_EQ(light.pixelColor(50, 50).rgb(), appKitColor(TovrinColorRole::selection, lightCtx).rgb());
    // The centre of the outlined widget must show the window colour, as an outline does not fill
    // its shape.
    EXPECT_EQ(light.pixelColor(150, 50).rgb(), appKitColor(TovrinColorRole::window, lightCtx).rgb());

    TovrinAppearanceSettings dark;
    dark.colorScheme = TovrinColorScheme::dark;
    dark.contrast = TovrinColorSchemeContrast::increased;
    source.setSettings(dark);
    const TovrinDesignContext darkCtx = buildDesignContext(dark, TovrinTheme{}, std::nullopt);
    QImage darkImage = render(window);
    EXPECT_EQ(darkImage.pixelColor(50, 50).rgb(), appKitColor(TovrinColorRole::selection, darkCtx).rgb());
    EXPECT_EQ(darkImage.pixelColor(150, 50).rgb(), appKitColor(TovrinColorRole::window, darkCtx).rgb());
    // The increased-contrast focus colour is opaque: the stroke's inner half is pure focus colour.
    EXPECT_EQ(darkImage.pixelColor(101, 50).rgb(), appKitColor(TovrinColorRole::focus, darkCtx).rgb());

    // Turning the outline off leaves only the window behind it.
    tovrinFocusOutline(outlined, false, 1.0, 6, TovrinShape::rectangle());
    EXPECT_EQ(render(window).pixelColor(101, 50).rgb(), appKitColor(TovrinColorRole::window, darkCtx).rgb());
}

TEST(DesignWidgets, ForegroundAndStatusLabelTakeRoleColoursPerContext)
{
    TovrinFixedAppearanceSource source;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* text = new QLabel(QStringLiteral("secondary"));
    // The first role colours the icon and the second the title, so the two parts can be told apart
    // below.
    auto* status = new TovrinStatusLabel(QIcon(), QStringLiteral("Warning"),
                                         {TovrinColorRole::warning, TovrinColorRole::secondaryText});
    layout->addWidget(text);
    layout->addWidget(status);
    // The status label already has its roles when the root arrives, while the plain label gets its
    // role afterwards. Both orders must work.
    new TovrinDesignRootModifier(&window, &source);
    tovrinForeground(text, TovrinColorRole::secondaryText);

    const TovrinDesignContext light;
    EXPECT_EQ(text->palette().color(QPalette::WindowText), appKitColor(TovrinColorRole::secondaryText, light));
    EXPECT_EQ(status->titleLabel()->palette().color(QPalette::WindowText),
              appKitColor(TovrinColorRole::secondaryText, light));
    // The icon passed in is empty, yet the icon label must still hold a pixmap with the warning
    // colour at its centre.
    const QImage icon = status->iconLabel()->pixmap().toImage();
    EXPECT_EQ(icon.pixelColor(icon.width() / 2, icon.height() / 2).rgb(),
              appKitColor(TovrinColorRole::warning, light).rgb());

    TovrinAppearanceSettings dark;
    dark.colorScheme = TovrinColorScheme::dark;
    source.setSettings(dark);
    const TovrinDesignContext darkCtx = buildDesignContext(dark, TovrinTheme{}, std::nullopt);
    EXPECT_EQ(text->palette().color(QPalette::WindowText), appKitColor(TovrinColorRole::secondaryText, darkCtx));
    EXPECT_EQ(status->titleLabel()->palette().color(QPalette::WindowText),
              appKitColor(TovrinColorRole::secondaryText, darkCtx));
}

// Direction mirrors only the horizontal offset: edgeDrawer's 2 becomes 2 * -1 = -2, while
// floatingControl keeps its vertical 3 even at -1.
TEST(DesignWidgets, ShadowEffectCarriesTheTableValuesTimesDirection)
{
    struct Case {
        TovrinShadowRole role;
        double direction;
        QPointF offset;
    };
    const Case cases[] = {
        {TovrinShadowRole::edgeDrawer, -1, {-2, 0}},
        {TovrinShadowRole::edgeDrawer, 1, {2, 0}},
        {TovrinShadowRole::floatingControl, -1, {0, 3}},
        {TovrinShadowRole::prominentFloatingPanel, 1, {0, 6}},
    };
    for (const Case& c : cases) {
        QWidget w;
        tovrinShadow(&w, c.role, c.direction);
        auto* effect = qobject_cast<QGraphicsDropShadowEffect*>(w.graphicsEffect());
        // The cast gives null both for no effect and for one of another kind, and either has to
        // stop the test before the pointer is used.
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->offset(), c.offset) << rawValue(c.role);
        EXPECT_DOUBLE_EQ(effect->blurRadius(), shadowValues(c.role).radius);
        EXPECT_NEAR(effect->color().alphaF(), shadowValues(c.role).opacity, 1e-3);
        EXPECT_EQ(effect->color().rgb(), QColor(Qt::black).rgb());
    }
}

TEST(DesignWidgets, ColorSurfaceFillsItsWholeArea)
{
    TovrinFixedAppearanceSource source;
    QWidget window;
    window.resize(40, 30);
    auto* surface = new TovrinColorSurface(TovrinColorRole::accent, &window);
    surface->setGeometry(window.rect());
    new TovrinDesignRootModifier(&window, &source);
    const QImage image = render(window);
    const QColor accent = appKitColor(TovrinColorRole::accent, TovrinDesignContext{});
    // The window is 40 by 30, so (39, 29) is its last pixel. With the first one and the centre,
    // this catches a margin or a rounded corner.
    for (QPoint p : {QPoint(0, 0), QPoint(39, 29), QPoint(20, 15)})
        EXPECT_EQ(image.pixelColor(p).rgb(), accent.rgb());
    // An expanding policy in both directions lets the surface take up the spare room of a layout.
    EXPECT_EQ(surface->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(surface->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
}

}  // namespace
}  // namespace tovrin
