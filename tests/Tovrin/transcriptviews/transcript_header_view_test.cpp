// The transcript panel's header row: the follow toggle's colour as drawn in
// each follow state, the row's padding, and which controls a narrow panel
// still shows whole.
#include "Tovrin/design/color_role.h"
#include "Tovrin/transcriptviews/transcript_panel_interaction.h"
#include "Tovrin/transcriptviews/transcript_sidebar_view.h"
#include "Tovrin/uikit/automation.h"

#include "tests/support/event_wait.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tovrin {
namespace {

// Fills a transcript sidebar with rows, shows it and checks its header row by widget geometry and
// grabbed pixels. Each case builds a fresh HeaderPanel, so no follow state or width carries over
// from the case before. The tests change the follow state through the sidebar's model or by a
// click, and the geometry tests need a true result from laidOut() before they read positions. For
// the colour test, strongestInk() finds what was drawn and over() works out what a role should
// look like on the same background.
struct HeaderPanel {
    explicit HeaderPanel(TovrinDesignContext design = {}, bool floating = false, int width = 320) {
        TranscriptSidebarParameters p;
        p.interaction = &interaction;
        p.mediaURL = "/media/Talk.mov";
        p.design = design;
        p.isFloating = floating;
        p.onExport = [](TranscriptExportFormat, const std::optional<std::string>&) {};
        sidebar.setParameters(p);
        std::vector<TranscriptSegment> rows;
        for (std::int64_t i = 0; i < 60; ++i) rows.push_back({i, double(i) * 0.5, 0.5, std::nullopt, "row " + std::to_string(i)});
        sidebar.setSegments(rows);
        sidebar.resize(width, 400);
        sidebar.show();
    }
    // The row itself: its probe carries the same identifier.
    QWidget* header() {
        // The search covers the whole tree below the sidebar, so the Probe check is what picks the
        // row out. The result is null while no such widget exists, which laidOut() allows for.
        for (QWidget* child : sidebar.findChildren<QWidget*>())
            if (automationIdentifier(child) == QString::fromUtf8(kTranscriptPanelID) && !qobject_cast<Probe*>(child))
                return child;
        return nullptr;
    }
    QToolButton* button(const char* identifier) {
        return qobject_cast<QToolButton*>(findByIdentifier(&sidebar, QString::fromUtf8(identifier)));
    }
    QToolButton* exportMenu() {
        for (QToolButton* b : sidebar.findChildren<QToolButton*>())
            if (b->text() == "Export Transcript") return b;
        return nullptr;
    }
    QLabel* title() {
        for (QLabel* l : sidebar.findChildren<QLabel*>())
            if (l->text() == "Transcript") return l;
        return nullptr;
    }
    // Waits for the header to take the panel's width and lays it out; the
    // viewer fixes the panel's width the same way.
    bool laidOut(int width) {
        sidebar.setFixedWidth(width);
        // The header gets its width from the sidebar's layout and may lag behind. A timeout
        // returns false, so the caller's ASSERT_TRUE ends the test before stale geometry is read.
        if (!QTest::qWaitFor([&] { return header() && header()->width() == width; }, test::eventWaitMs())) return false;
        // Posted events go first so that pending layout requests are in before the layouts run.
        // The sidebar's layout comes before the header's, because the inner one divides the
        // rectangle the outer one gives it.
        QCoreApplication::sendPostedEvents();
        sidebar.layout()->activate();
        header()->layout()->activate();
        return true;
    }
    // Declared before the sidebar that receives its address, so it is destroyed after it.
    TranscriptPanelInteraction interaction;
    TranscriptSidebarView sidebar;
};

enum class FollowStep { none, userScroll, toggleOff };

struct TintCase {
    const char* name;
    TovrinColorScheme scheme;
    FollowStep step;
    const char* state;
    TovrinColorRole role;
};

// The drawn pixel that differs most from the button's own background, and that background.
std::pair<QColor, QColor> strongestInk(QToolButton* button) {
    const QImage image = button->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The top-left pixel stands for the background, so the symbol must not reach that corner.
    const QColor ground = image.pixelColor(0, 0);
    QColor ink = ground;
    // Below zero, so the first pixel is always taken. On a button of one flat colour each distance
    // is 0 and both returned colours are the ground.
    int best = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Sum of the channel differences without alpha: from (255, 255, 255) to (55, 155, 255)
            // it is 200 + 100 + 0 = 300.
            const int d = std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                          std::abs(c.blue() - ground.blue());
            if (d > best) {
                best = d;
                ink = c;
            }
        }
    return {ink, ground};
}

// The colour over the background as the symbol's solid strokes show it.
QColor over(const QColor& ink, const QColor& ground) {
    // A role colour may be translucent, while a grabbed pixel is already blended, so the two can
    // be compared only after this step. Black at alpha 0.5 over white gives 0 * 0.5 + 1 * 0.5 =
    // 0.5 per channel, a mid grey.
    const double a = ink.alphaF();
    return QColor::fromRgbF(ink.redF() * a + ground.redF() * (1 - a), ink.greenF() * a + ground.greenF() * (1 - a),
                            ink.blueF() * a + ground.blueF() * (1 - a));
}

TEST(TranscriptHeaderView, TheFollowToggleIsAccentWhileFollowingAndSecondaryOtherwise) {
    const TintCase cases[] = {
        {"following, light", TovrinColorScheme::light, FollowStep::none, "following", TovrinColorRole::accent},
        {"suspended, light", TovrinColorScheme::light, FollowStep::userScroll, "suspended", TovrinColorRole::secondaryText},
        {"off, light", TovrinColorScheme::light, FollowStep::toggleOff, "off", TovrinColorRole::secondaryText},
        {"following, dark", TovrinColorScheme::dark, FollowStep::none, "following", TovrinColorRole::accent},
        {"suspended, dark", TovrinColorScheme::dark, FollowStep::userScroll, "suspended", TovrinColorRole::secondaryText},
    };
    for (const TintCase& c : cases) {
        SCOPED_TRACE(c.name);
        TovrinDesignContext design;
        design.colorScheme = c.scheme;
        HeaderPanel panel(design);
        QToolButton* toggle = panel.button(kTranscriptPanelFollowToggleID);
        ASSERT_NE(toggle, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel.sidebar, test::eventWaitMs()));
        // A new panel starts out following, so FollowStep::none does nothing. The scroll is
        // reported to the model directly, while switching off takes a click on the toggle.
        if (c.step == FollowStep::userScroll) panel.sidebar.model()->suspendFollowOnUserScroll();
        if (c.step == FollowStep::toggleOff) toggle->click();
        ASSERT_EQ(panel.sidebar.model()->followStateName(), c.state);
        ASSERT_FALSE(toggle->icon().isNull()) << "the toggle is its symbol";
        const auto [ink, ground] = strongestInk(toggle);
        const QColor expected = over(appKitColor(c.role, c.scheme, TovrinColorSchemeContrast::standard), ground);
        const QColor other = over(appKitColor(c.role == TovrinColorRole::accent ? TovrinColorRole::secondaryText
                                                                                 : TovrinColorRole::accent,
                                              c.scheme, TovrinColorSchemeContrast::standard),
                                  ground);
        const auto distance = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        EXPECT_LE(distance(ink, expected), 24) << ink.name().toStdString() << " drawn, " << expected.name().toStdString()
                                               << " expected";
        // Needed beside the fixed limit: if the two roles lay close together, a pixel could be
        // within 24 of both, and this still demands the right one.
        EXPECT_LT(distance(ink, expected), distance(ink, other)) << "nearer the other colour";
    }
}

TEST(TranscriptHeaderView, PaddingDockedAndFloatingWithTheControlsCentred) {
    struct Case {
        bool floating;
        int horizontal, vertical;
    };
    for (const Case c : {Case{false, 14, 10}, Case{true, 12, 8}}) {
        SCOPED_TRACE(c.floating ? "floating" : "docked");
        HeaderPanel panel({}, c.floating, 480);
        ASSERT_TRUE(panel.laidOut(480));
        QWidget* header = panel.header();
        QToolButton* toggle = panel.button(kTranscriptPanelFollowToggleID);
        QToolButton* close = panel.button(kTranscriptSidebarCloseID);
        ASSERT_TRUE(toggle && close && toggle->isVisible() && close->isVisible());
        EXPECT_EQ(header->mapTo(&panel.sidebar, QPoint(0, 0)), QPoint(0, 0)) << "the row spans the panel";
        EXPECT_EQ(toggle->geometry().left(), c.horizontal);
        // QRect::right() is the last column inside the rectangle, hence the extra 1. In the docked
        // case, 480 wide, the button must end at column 465: 480 - 1 - 465 = 14.
        EXPECT_EQ(header->width() - 1 - close->geometry().right(), c.horizontal);
        const int tallest = std::max(toggle->height(), close->height());
        EXPECT_EQ(header->height(), tallest + 2 * c.vertical);
        // QRect::center() gives whole pixels: a control 24 high at y 10 spans 10 to 33 and reports
        // 21, while half of a 44 high row is 22.0. The tolerance covers that.
        EXPECT_NEAR(toggle->geometry().center().y(), header->height() / 2.0, 1.0);
        EXPECT_NEAR(close->geometry().center().y(), header->height() / 2.0, 1.0);
    }
}

TEST(TranscriptHeaderView, ANarrowPanelDropsTheTitleFirstAndKeepsEveryControlWhole) {
    struct Case {
        int width;
        bool titleShown;
        Qt::ToolButtonStyle jumpStyle;
    };
    // The panel is 200 to 300 wide beside a video; the gallery's can be wider.
    for (const Case c : {Case{640, true, Qt::ToolButtonTextBesideIcon}, Case{320, false, Qt::ToolButtonTextBesideIcon},
                         Case{200, false, Qt::ToolButtonIconOnly}}) {
        SCOPED_TRACE(std::to_string(c.width) + " wide");
        HeaderPanel panel({}, false, c.width);
        // Done before laidOut(), so the layout pass already has to find room for the extra button.
        panel.sidebar.model()->suspendFollowOnUserScroll();  // Jump to Current shows
        ASSERT_TRUE(panel.laidOut(c.width));
        QWidget* header = panel.header();
        QToolButton* jump = panel.button(kTranscriptPanelJumpToCurrentID);
        const std::vector<QWidget*> controls{panel.button(kTranscriptPanelFollowToggleID), jump, panel.exportMenu(),
                                             panel.button(kTranscriptSidebarCloseID)};
        // A default QRect is invalid, so the first control has no gap to check.
        QRect previous;
        for (QWidget* control : controls) {
            ASSERT_NE(control, nullptr);
            EXPECT_TRUE(control->isVisible()) << control->accessibleName().toStdString();
            const QRect at = control->geometry();
            EXPECT_TRUE(header->rect().contains(at)) << control->accessibleName().toStdString() << " runs off the row";
            EXPECT_GE(at.width(), control->sizeHint().width()) << control->accessibleName().toStdString() << " squeezed";
            if (previous.isValid()) {
                // If the previous control ends at column 41 and this one starts at 52, the gap is
                // 52 - 41 - 1 = 10, which just passes.
                EXPECT_GE(at.left() - previous.right() - 1, 10) << control->accessibleName().toStdString() << " crowded";
            }
            previous = at;
        }
        const auto titleWhole = [&] {
            return panel.title()->isVisible() && panel.title()->width() >= panel.title()->sizeHint().width();
        };
        EXPECT_EQ(panel.title()->isVisible(), c.titleShown);
        if (c.titleShown) {
            EXPECT_TRUE(titleWhole());
        }
        EXPECT_EQ(jump->toolButtonStyle(), c.jumpStyle);
        EXPECT_EQ(jump->accessibleName(), "Jump to Current");
        EXPECT_EQ(jump->toolTip(), "Scroll to the playing row and resume following playback");
        // Following again: the room Jump to Current took goes back to the title where it fits.
        jump->click();
        // The width is fixed already, so the wait ends at once. The call is repeated to deliver
        // the events the click posted and to lay the row out again.
        ASSERT_TRUE(panel.laidOut(c.width));
        EXPECT_FALSE(jump->isVisible());
        // The case at 320 shows the change: the title was hidden beside Jump to Current and must
        // now be whole. At 200 it still isn't, even without that button.
        EXPECT_EQ(titleWhole(), c.width >= 320);
    }
}

}  // namespace
}  // namespace tovrin
