// The eliding label and link button: one line or several, cut in the middle
// or at the end, never splitting a character, and their whole text as the
// tooltip while cut.
#include "Tovrin/design/eliding_widgets.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QHelpEvent>
#include <QToolTip>
#include <QFontMetrics>
#include <QIcon>
#include <QPixmap>

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

// Pins family and size so that the tests do not depend on the application's default font. Qt
// substitutes another family where this one is not installed, so glyph widths can still differ
// between machines.
QFont testFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(10);
    return font;
}

TEST(ElidedText, WrapsThenCutsWithinTheLineLimit) {
    const QFont font = testFont();
    const QFontMetrics metrics(font);
    const QString path = QStringLiteral("/Volumes/Archive/a/long/folder/name/that/goes/on/and/on/and/on/until/"
                                        "it/needs/several/lines/of/any/card/interview final.mov");
    // Taken from the metrics and not given in pixels, so the opening folders fit on a line
    // whatever font is really in use.
    const int width = metrics.horizontalAdvance(QStringLiteral("/Volumes/Archive/a/long"));
    // Needing more than two lines guarantees that the two-line cases below have something to cut.
    ASSERT_GT(wrappedLineCount(path, font, width), 2);

    struct Case {
        int lines;
        Qt::TextElideMode mode;
    };
    for (const Case c : {Case{2, Qt::ElideMiddle}, Case{3, Qt::ElideMiddle}, Case{2, Qt::ElideRight}}) {
        SCOPED_TRACE(c.lines);
        const QString shown = elidedText(path, font, width, c.lines, c.mode);
        EXPECT_LE(wrappedLineCount(shown, font, width), c.lines);
        EXPECT_EQ(shown.count(QStringLiteral("\u2026")), 1);
        EXPECT_TRUE(shown.startsWith(QStringLiteral("/Volumes")));
        if (c.mode == Qt::ElideMiddle) {
            EXPECT_TRUE(shown.endsWith(QStringLiteral("final.mov")));
            // As much as fits: one more character around the cut would not.
            const qsizetype cut = shown.indexOf(QStringLiteral("\u2026"));
            // Everything before index cut is kept head, and the kept tail has shown.size() - cut -
            // 1 characters. With 21 characters shown and the cut at 10, both sides kept 10, and
            // this string takes 11 from each.
            const QString longer = path.left(cut + 1) + QStringLiteral("\u2026") + path.right(shown.size() - cut);
            EXPECT_GT(wrappedLineCount(longer, font, width), c.lines);
        } else {
            EXPECT_TRUE(shown.endsWith(QStringLiteral("\u2026")));
        }
    }
    // What fits is left whole; one line is Qt's own elision.
    EXPECT_EQ(elidedText(QStringLiteral("short.mov"), font, width, 2, Qt::ElideMiddle), QStringLiteral("short.mov"));
    EXPECT_EQ(elidedText(path, font, width, 1, Qt::ElideMiddle), metrics.elidedText(path, Qt::ElideMiddle, width));
}

TEST(ElidedText, NeverSplitsASurrogatePair) {
    const QFont font = testFont();
    QString text;
    // Makes 160 UTF-16 units in 80 pairs, far more than two lines of 60 pixels can hold, so a cut
    // is certain.
    for (int i = 0; i < 80; ++i) text += QString::fromUtf8("\xF0\x9F\x8E\xAC");  // clapper board, two UTF-16 units
    const QString shown = elidedText(text, font, 60, 2, Qt::ElideMiddle);
    // Checks both directions: a cut one unit off would leave a lone high half before the ellipsis
    // or a lone low half after it. The ASSERTs keep the neighbour's index in range before at() is
    // called.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown.at(i).isHighSurrogate()) {
            ASSERT_LT(i + 1, shown.size());
            EXPECT_TRUE(shown.at(i + 1).isLowSurrogate()) << i;
        }
        if (shown.at(i).isLowSurrogate()) {
            ASSERT_GT(i, 0);
            EXPECT_TRUE(shown.at(i - 1).isHighSurrogate()) << i;
        }
    }
}

TEST(ElidingLabel, ALineLimitAboveOneReportsItsHeightForAWidth) {
    ElidingLabel label(QStringLiteral("Source not found. Last seen at /a/very/long/path/that/wraps/over/lines.mov"));
    label.setFont(testFont());
    // The default limit is one line, where the height does not depend on the width.
    EXPECT_FALSE(label.hasHeightForWidth());
    label.setLineLimit(2);
    EXPECT_TRUE(label.hasHeightForWidth());
    const int line = label.fontMetrics().lineSpacing();
    // At this width the whole text fits on one line, so the height follows the lines needed and
    // not the limit.
    EXPECT_EQ(label.heightForWidth(10'000), line);
    EXPECT_EQ(label.heightForWidth(60), 2 * line);  // capped at the limit
    label.resize(60, 2 * line);
    EXPECT_TRUE(label.shownText().contains(QStringLiteral("\u2026")));
    EXPECT_EQ(label.text().contains(QStringLiteral("\u2026")), false);  // the whole text is kept
}

TEST(LinkButton, GivenItsSizeHintItShowsItsWholeText) {
    // Heavier weights usually have wider glyphs, so the hint must be measured with the font set on
    // the button.
    for (const QFont::Weight weight : {QFont::Normal, QFont::Medium, QFont::Bold}) {
        for (const char* text : {"Keynote.mp4", "Quarterly budget review.mov", "i", "WWWWWWWWWWWWWWWWWW.mov"}) {
            LinkButton button(QString::fromUtf8(text));
            QFont font = testFont();
            font.setWeight(weight);
            button.setFont(font);
            button.resize(button.sizeHint());
            EXPECT_EQ(button.shownText(), button.text()) << text << " " << weight;
            button.setIcon(QIcon(QPixmap(14, 14)));
            button.setIconSize(QSize(14, 14));
            // The hint is asked for again because the icon takes width from the text; the earlier
            // size could now force a cut.
            button.resize(button.sizeHint());
            EXPECT_EQ(button.shownText(), button.text()) << text << " with an icon";
            button.resize(button.sizeHint().width() / 2, button.sizeHint().height());
            // Leaves out "i", since a single character may still fit in half the width.
            if (button.text().size() > 3) {
                EXPECT_TRUE(button.shownText().contains(QStringLiteral("\u2026"))) << text;
            }
        }
    }
}

// Hovered, a cut label or link answers with its whole text; an uncut one
// with nothing, and a tooltip given to it always wins.
TEST(ElidingLabel, ACutLabelOrLinkHasItsWholeTextAsItsTooltip) {
    const QString text = QStringLiteral("Harbour walk interview with the lighthouse keeper, part two.wav");
    ElidingLabel label(text);
    LinkButton link(text);
    for (QWidget* widget : {static_cast<QWidget*>(&label), static_cast<QWidget*>(&link)}) {
        widget->setFont(testFont());
        // The 20 spare pixels keep both texts whole for the first tooltip checks.
        widget->resize(widget->sizeHint().width() + 20, widget->sizeHint().height());
    }
    EXPECT_TRUE(label.shownToolTip().isEmpty()) << "whole: nothing to add";
    EXPECT_TRUE(link.shownToolTip().isEmpty());
    label.resize(80, label.height());
    link.resize(80, link.height());
    // Confirms that 80 pixels really cuts the label before its tooltip is examined.
    EXPECT_NE(label.shownText(), text);
    EXPECT_EQ(label.shownToolTip(), text);
    EXPECT_EQ(link.shownToolTip(), text);
    // The hover itself shows it.
    label.show();
    // The event carries the position in both widget and screen coordinates. sendEvent delivers it
    // at once, so the tooltip text can be read on the next line.
    QHelpEvent hover(QEvent::ToolTip, QPoint(4, 4), label.mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(&label, &hover);
    EXPECT_EQ(QToolTip::text(), text);
    // The tooltip is shared by the whole application, so it is dismissed here and not left
    // showing.
    QToolTip::hideText();
    // The label is still 80 pixels wide and cut, so its own tooltip has to win over the whole
    // text.
    label.setToolTip(QStringLiteral("Its own help"));
    EXPECT_EQ(label.shownToolTip(), QStringLiteral("Its own help"));
}

}  // namespace
