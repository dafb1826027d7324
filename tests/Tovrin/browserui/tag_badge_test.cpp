// The browser's tag badge: its texts and colours for the four cases, the
// hidden badge keeping its last texts, the model roles that speak it, and
// the pill a table row's delegate paints, cut at its tail when narrow.
#include "Tovrin/browserhost/browser_host_coordinator.h"
#include "Tovrin/browserui/browser_table_cell.h"
#include "Tovrin/tags/tags_ui/tag_badge_painter.h"

#include "tests/support/widget_harness.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(TagBadgeTest, TextsAndColoursOfTheFourCases) {
    // The snapshot turns colour roles into fixed colours; the badge's own colours are compared
    // with the colours of this same snapshot.
    const AppKitDesignSnapshot snapshot = AppKitDesignSnapshot::capture(TovrinDesignContext{});
    const FileTagBadge names{{"Interview", "Studio", "Archive"}, 2};
    // Without names the text is the bare count, and a count of 1 also checks the singular "Moment"
    // in the tool tip.
    const FileTagBadge count{{}, 1};
    // The alpha has a field of its own because one role serves two strengths: the scrim at 1.0
    // with names and 0.6 without, the selection at 0.16 with names and 0.0 without.
    struct Case {
        const char* name;
        bool overlay;
        FileTagBadge badge;
        QString text, toolTip;
        TovrinColorRole foreground, background;
        double alpha;
    };
    const Case cases[] = {
        {"overlay with names", true, names, "Interview +2", "Tagged Interview, Studio, Archive; 2 tagged Moments",
         TovrinColorRole::badgeForeground, TovrinColorRole::badgeScrim, 1.0},
        {"overlay without names", true, count, "1", "1 tagged Moment", TovrinColorRole::badgeForeground,
         TovrinColorRole::badgeScrim, 0.6},
        {"inline with names", false, names, "Interview +2", "Tagged Interview, Studio, Archive; 2 tagged Moments",
         TovrinColorRole::primaryText, TovrinColorRole::selection, 0.16},
        {"inline without names", false, count, "1", "1 tagged Moment", TovrinColorRole::secondaryText,
         TovrinColorRole::selection, 0.0},
    };
    for (const Case& c : cases) {
        // Overlay or inline is fixed when the presenter is made; configure changes only the badge
        // it shows.
        TagBadgePresenter badge(c.overlay);
        badge.configure(c.badge);
        EXPECT_FALSE(badge.hidden()) << c.name;
        EXPECT_EQ(badge.text(), c.text) << c.name;
        EXPECT_EQ(badge.toolTip(), c.toolTip) << c.name;
        EXPECT_EQ(badge.identifier(), "browser.tagBadge") << c.name;
        EXPECT_EQ(badge.foregroundRole(), c.foreground) << c.name;
        EXPECT_EQ(badge.foreground(snapshot), snapshot.color(c.foreground)) << c.name;
        EXPECT_EQ(badge.backgroundRole(), c.background) << c.name;
        // The alpha replaces the role's own: the scrim is black at 0.55 in the snapshot.
        QColor expected = snapshot.color(c.background);
        // For the inline badge without names this gives the selection colour at alpha 0, a
        // background that is fully transparent.
        expected.setAlphaF(c.alpha);
        EXPECT_EQ(badge.background(snapshot), expected) << c.name;
    }
}

TEST(TagBadgeTest, HiddenBadgeKeepsItsLastTexts) {
    TagBadgePresenter badge(false);
    EXPECT_TRUE(badge.hidden()) << "hidden until configured";
    badge.configure(FileTagBadge{{"Travel"}, 0});
    ASSERT_FALSE(badge.hidden());
    // A badge can be absent in two ways, as no value at all or as a value with no names and a
    // count of 0. Both must hide it.
    for (const std::optional<FileTagBadge>& gone : {std::optional<FileTagBadge>(), std::optional(FileTagBadge{{}, 0})}) {
        badge.configure(gone);
        EXPECT_TRUE(badge.hidden());
        // Hiding leaves the texts alone, so neither of the two absent forms may clear or rewrite
        // them.
        EXPECT_EQ(badge.text(), "Travel");
        EXPECT_EQ(badge.toolTip(), "Tagged Travel");
    }
    // Names, then none: the inline colours switch.
    badge.configure(FileTagBadge{{"Travel"}, 1});
    EXPECT_EQ(badge.foregroundRole(), TovrinColorRole::primaryText);
    // The same presenter is configured again, so its colours must follow the new badge and not
    // stay with the earlier names.
    badge.configure(FileTagBadge{{}, 3});
    EXPECT_EQ(badge.text(), "3");
    EXPECT_EQ(badge.foregroundRole(), TovrinColorRole::secondaryText);
    EXPECT_EQ(badge.backgroundAlpha(), 0.0);
}

// The item goes through three states: no badge, a badge with nothing to say, and a badge with a
// name. Only the last gives valid data, so a hidden badge is not spoken.
TEST(TagBadgeTest, ModelRolesSpeakTheShownBadgeOnly) {
    FileItem item = FileItem::placeholder("/m/a.mov", "a.mov", false, MediaKind::video, false, std::nullopt);
    EXPECT_FALSE(browserTagBadgeData(item, BrowserTagBadgeAccessibleTextRole).isValid());
    item.tagBadge = FileTagBadge{{}, 0};
    EXPECT_FALSE(browserTagBadgeData(item, BrowserTagBadgeIdentifierRole).isValid()) << "nothing to say, hidden";
    item.tagBadge = FileTagBadge{{"Harbour"}, 1};
    EXPECT_EQ(browserTagBadgeData(item, BrowserTagBadgeIdentifierRole).toString(), "browser.tagBadge");
    EXPECT_EQ(browserTagBadgeData(item, BrowserTagBadgeAccessibleTextRole).toString(), "Tagged Harbour; 1 tagged Moment");
    // A badge is shown at this point, so the invalid answer comes from the role, which is not one
    // of the badge's.
    EXPECT_FALSE(browserTagBadgeData(item, Qt::DisplayRole).isValid());
}

TEST(TagBadgeTest, TableRowPaintsThePillCutAtItsTail) {
    // Text widths decide where the text is cut, so the font is fixed before anything is measured.
    test::useFixedFontAndLocale();
    const AppKitDesignSnapshot snapshot = AppKitDesignSnapshot::capture(TovrinDesignContext{});
    FileItem item = FileItem::placeholder("/m/a.mov", "a.mov", false, MediaKind::video, false, std::nullopt);
    item.tagBadge = FileTagBadge{{"An interview recorded in the harbour at night, long"}, 0};
    TagBadgePresenter badge(false);
    badge.configure(item.tagBadge);

    // The widest the row allows: 160, the text cut at its tail with the
    // height unchanged.
    const QRect row(0, 0, 400, 44);
    // The last argument is the widest the pill may be. The name is far longer than that, so the
    // pill comes out at exactly 160.
    const QRect pill = TagBadgePainter::rectFor(badge, snapshot, row, 390, 160);
    EXPECT_EQ(pill.width(), 160);
    EXPECT_EQ(pill.height(), 18);
    const QString shown = TagBadgePainter::shownText(badge, snapshot, pill.width());
    // U+2026 is the single ellipsis character, not three dots.
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // Without the ellipsis the rest must be the beginning of the full text, which rules out a cut
    // at the front or in the middle.
    EXPECT_TRUE(badge.text().startsWith(shown.chopped(1))) << shown.toStdString();
    // Texts that fit are drawn whole at the width measured for them.
    for (const FileTagBadge& fits : {FileTagBadge{{"Harbour"}, 0}, FileTagBadge{{"Interview", "Studio", "Archive"}, 2},
                                     FileTagBadge{{}, 12}}) {
        TagBadgePresenter whole(false);
        whole.configure(fits);
        // The measured width is passed straight back as the room for the text. A width rounded
        // down by one pixel would cut a text that should fit.
        EXPECT_EQ(TagBadgePainter::shownText(whole, snapshot, TagBadgePainter::width(whole, snapshot, 160)), whole.text());
    }

    // Painted by the row's delegate: the pill's tint lies inside the row's trailing part.
    QStandardItemModel model(1, 1);
    // The lookup gives the same item for any row, and the model supplies only an index. Item and
    // snapshot are used by address and must outlive the delegate.
    BrowserTableCellDelegate delegate([&](int) { return &item; }, &snapshot);
    QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The block ends the painter before the image's pixels are read below.
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = row;
        // The row is enabled but not selected, so a selected row's background cannot add to the
        // tint that is counted.
        option.state = QStyle::State_Enabled;
        delegate.paint(&painter, option, model.index(0, 0));
    }
    int tinted = 0;
    for (int x = 0; x < image.width(); ++x) {
        // The centre of the 44 high row is y 21, so the sample runs along y 14. That is 7 above
        // the centre, inside the 9 that are half of the pill's height.
        const QColor pixel = image.pixelColor(x, row.center().y() - 7);
        // A pixel counts when it is bluer than it is red, which leaves out the white ground as
        // well as black and grey text.
        if (pixel != QColor(Qt::white) && pixel.blue() > pixel.red()) ++tinted;
    }
    // The lower bound leaves room for pixels covered by text or lost at rounded ends; the upper
    // bound is the pill's full width.
    EXPECT_GT(tinted, 100) << "the selection tint of the pill";
    EXPECT_LE(tinted, 160);
}

}  // namespace
}  // namespace tovrin
