/*
 * Exercises layout widgets by resizing or clicking them and then reading back visibility, geometry
 * and signal counts. Fixed-size blocks stand in for content, so every expected width and position
 * can be worked out by hand.
 */
#include "Tovrin/uikit/layout_pieces.h"
#include "Tovrin/uikit/disclosure_toggle.h"

#include "tests/support/widget_harness.h"

#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// A block of a fixed preferred width.
QWidget* block(int width) {
    auto* w = new QLabel;
    w->setFixedSize(width, 20);
    return w;
}

TEST(LayoutPieces, TheFirstAlternativeThatFitsIsShown) {
    struct Case {
        int width;
        int shown;
    };
    // Widths sit on both sides of each limit: 600 still fits the first block, 599 falls to the 300
    // one, and 299 to the last. At 50 not even the 120 block fits, yet the last alternative stays
    // shown so the row is never blank.
    const Case cases[] = {{700, 0}, {600, 0}, {599, 1}, {300, 1}, {299, 2}, {50, 2}};
    FirstFittingRow row;
    row.addAlternative(block(600));
    row.addAlternative(block(300));
    row.addAlternative(block(120));
    EXPECT_EQ(row.sizeHint().width(), 600);
    EXPECT_EQ(row.minimumSizeHint().width(), 120);
    // Needed before the loop, since isVisible() is false for children of a hidden row.
    row.show();
    QSignalSpy switched(&row, &FirstFittingRow::currentAlternativeChanged);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        row.resize(c.width, 20);
        EXPECT_EQ(row.currentAlternative(), c.shown);
        for (int i = 0; i < row.alternativeCount(); ++i) EXPECT_EQ(row.alternative(i)->isVisible(), i == c.shown);
    }
    EXPECT_EQ(switched.count(), 3);  // 1 at 599, 2 at 299 — and 0 at 700 came first
}

TEST(LayoutPieces, ASectionShowsItsBodyOnlyWhileExpanded) {
    auto* body = new QLabel("details");
    CollapsibleSection section("Details", body);
    ASSERT_TRUE(test::showActive(&section));
    EXPECT_FALSE(body->isVisible());
    QSignalSpy expanded(&section, &CollapsibleSection::expandedChanged);
    test::click(section.toggle());
    EXPECT_TRUE(body->isVisible());
    EXPECT_EQ(section.toggle()->accessibleDescription(), "Expanded");
    // Already expanded by the first click, so only the two clicks count towards the two signals
    // expected below.
    section.setExpanded(true);  // no change, no signal
    test::click(section.toggle());
    EXPECT_FALSE(body->isVisible());
    EXPECT_EQ(expanded.count(), 2);
}

TEST(LayoutPieces, OverlayPanesKeepTheirCornerAsTheContainerResizes) {
    auto* base = new QLabel("video");
    OverlayContainer overlay(base);
    auto* pane = block(100);
    auto* banner = block(40);
    overlay.addPane(pane, Qt::AlignRight | Qt::AlignBottom, 16);
    overlay.addPane(banner, Qt::AlignTop | Qt::AlignJustify, 0);
    overlay.resize(500, 300);
    overlay.show();
    EXPECT_EQ(base->geometry(), QRect(0, 0, 500, 300));
    // The margin and the pane's own size come off the far edges: x is 384 and y is 264. After the
    // resize to 320 by 200 they become 204 and 164.
    EXPECT_EQ(pane->geometry(), QRect(500 - 16 - 100, 300 - 16 - 20, 100, 20));
    EXPECT_EQ(banner->geometry().top(), 0);
    overlay.resize(320, 200);
    EXPECT_EQ(pane->geometry().topLeft(), QPoint(320 - 16 - 100, 200 - 16 - 20));
    delete pane;  // a destroyed pane is forgotten
    // This resize lays the panes out again after the deletion, so a pointer still held to the pane
    // would be used here.
    overlay.resize(300, 200);
    EXPECT_EQ(base->geometry().width(), 300);

    Pill pill("Interview");
    EXPECT_EQ(pill.text(), "Interview");
    EXPECT_EQ(pill.role(), TovrinColorRole::accent);
    Card card;
    card.contentLayout()->addWidget(new QLabel("x"));
    EXPECT_EQ(card.contentLayout()->count(), 1);
}

}  // namespace
}  // namespace tovrin
