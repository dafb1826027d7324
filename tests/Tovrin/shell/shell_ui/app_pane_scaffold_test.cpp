/*
 * Checks the pane scaffold offscreen, both where it places its parts and what it paints. The tests
 * build a scaffold from a header, a content widget and an optional colour role, let the layout
 * settle, then read child geometry or grab the parent as an image. Expected rectangles are exact
 * pixels, so a change to the header height or to spacing shows up here.
 */
#include "Tovrin/shell/shell_ui/app_pane_scaffold.h"

#include "Tovrin/design/design.h"
#include "tests/support/widget_harness.h"

#include <QFrame>
#include <QLabel>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// The scaffold laid out at a size inside a red parent, so a pixel the
// scaffold does not paint shows red.
struct Laid {
    QWidget parent;
    // Owned by the parent through Qt's parent and child link, so it must not be deleted
    // separately.
    AppPaneScaffold* scaffold;

    Laid(QWidget* header, QWidget* content, std::optional<TovrinColorRole> role, QSize size) {
        parent.resize(size);
        QPalette palette = parent.palette();
        palette.setColor(QPalette::Window, Qt::red);
        parent.setPalette(palette);
        // Without this a child widget's parent need not paint its palette colour, and the red
        // would prove nothing.
        parent.setAutoFillBackground(true);
        scaffold = new AppPaneScaffold(header, content, role, &parent);
        // The parent has no layout, so the scaffold has to be sized by hand; showing it and
        // processing events then lets its inner layout run.
        scaffold->setGeometry(QRect(QPoint(0, 0), size));
        parent.show();
        QApplication::processEvents();
    }
};

QWidget* expanding() {
    auto* content = new QWidget;
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return content;
}

TEST(AppPaneScaffold, HeaderDividerAndContentStackWithoutSpacing) {
    auto* header = new QLabel(QStringLiteral("Inspector"));
    Laid laid(header, expanding(), std::nullopt, QSize(300, 400));
    const AppPaneScaffold& scaffold = *laid.scaffold;
    // The header sits inside a row widget, so its own left edge is measured from that row and
    // equals the padding.
    const QRect headerRow = header->parentWidget()->geometry();
    EXPECT_EQ(headerRow, QRect(0, 0, 300, AppPaneScaffold::kHeaderHeight));
    EXPECT_EQ(header->geometry().left(), AppPaneScaffold::kHeaderHorizontalPadding);
    EXPECT_EQ(header->geometry().width(), 300 - 2 * AppPaneScaffold::kHeaderHorizontalPadding);
    // The rows add up to the full height: 46 for the header, 1 for the divider and 353 for the
    // content make 400.
    EXPECT_EQ(scaffold.divider()->geometry(), QRect(0, 46, 300, 1));
    EXPECT_EQ(scaffold.content()->geometry(), QRect(0, 47, 300, 353));
}

TEST(AppPaneScaffold, ContentThatDoesNotGrowSitsAtTheTopLeadingCorner) {
    auto* content = new QLabel(QStringLiteral("Nothing selected"));
    content->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Laid laid(new QLabel(QStringLiteral("Inspector")), content, std::nullopt, QSize(300, 400));
    EXPECT_EQ(content->geometry(), QRect(QPoint(0, 47), content->sizeHint()));

    // A right-to-left window leads from the right.
    auto* rtlContent = new QLabel(QStringLiteral("Nothing selected"));
    rtlContent->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QWidget host;
    host.setLayoutDirection(Qt::RightToLeft);
    auto* scaffold = new AppPaneScaffold(new QLabel(QStringLiteral("Inspector")), rtlContent, std::nullopt, &host);
    scaffold->setGeometry(0, 0, 300, 400);
    host.resize(300, 400);
    host.show();
    QApplication::processEvents();
    // QRect::right() is left + width - 1, so the last column of a 300 wide host is 299.
    EXPECT_EQ(rtlContent->geometry().right(), 299);
    EXPECT_EQ(rtlContent->geometry().top(), 47);
}

TEST(AppPaneScaffold, DrawsItsColourSurfaceOnlyWithARole) {
    Laid plain(new QLabel(QStringLiteral("Library")), expanding(), std::nullopt, QSize(200, 200));
    EXPECT_FALSE(plain.scaffold->backgroundColorRole());
    // Without a role no surface is created at all, so the red parent shows through at a point
    // below the header.
    EXPECT_EQ(plain.scaffold->findChild<TovrinColorSurface*>(), nullptr);
    const QImage through = plain.parent.grab().toImage();
    EXPECT_EQ(QColor(through.pixel(100, 150)), QColor(Qt::red));

    Laid filled(new QLabel(QStringLiteral("Library")), expanding(), TovrinColorRole::content, QSize(200, 200));
    EXPECT_EQ(filled.scaffold->backgroundColorRole(), TovrinColorRole::content);
    const QImage painted = filled.parent.grab().toImage();
    const QColor surface = appKitColor(TovrinColorRole::content, TovrinDesignContext());
    EXPECT_EQ(QColor(painted.pixel(100, 150)).rgb(), surface.rgb());
    EXPECT_EQ(QColor(painted.pixel(100, 20)).rgb(), surface.rgb());  // behind the header too
}

}  // namespace
}  // namespace tovrin
