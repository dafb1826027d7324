// Tag chips on the offscreen platform: what they say to assistive
// technologies with and without a detail and a remove button, the one look
// of both kinds, and a Moment's chips from its tag-match presentation.
#include "Tovrin/tags/tags_ui/moment_tag_chips.h"

#include "tests/support/widget_harness.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace tovrin {
namespace {

using Emphasis = UserTagChip::Emphasis;

// The tests below compare size hints, line heights and painted pixels, so each one starts from the
// harness's font and locale rather than the machine's.
class TagChipsTest : public ::testing::Test {
protected:
    void SetUp() override { test::useFixedFontAndLocale(); }
};

// Qt owns the returned interface and keeps it in its cache, so callers must not delete it. It can
// be null when no interface exists for the widget, which is why the tests assert on it before
// reading names or children.
QAccessibleInterface* accessible(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); }

TEST_F(TagChipsTest, AChipSaysItsNameAndDetailAndOffersRemovalOnlyWithAnAction) {
    // One way of building a chip and what it must then say. The remove label and the action are
    // separate inputs because the button depends on the action alone, while the label only
    // replaces the button's default text.
    struct Case {
        const char* name;
        std::optional<QString> detail;
        std::optional<QString> removeLabel;
        bool removable;
        QString label;
        QString removeText;  // empty without a button
    };
    // The rows pair each optional input with its absence. With "Road Trip", an action and no
    // remove label, the button falls back to "Remove Road Trip"; with a label given, that label is
    // used word for word.
    const Case cases[] = {
        {"Chorus", std::nullopt, std::nullopt, false, "Tag Chorus", ""},
        {"Chorus", QString("Entire file"), std::nullopt, false, "Tag Chorus, Entire file", ""},
        // A remove label without an action is used nowhere.
        {"Chorus", std::nullopt, QString("Stop filtering by Chorus"), false, "Tag Chorus", ""},
        {"Road Trip", QString("3 files"), std::nullopt, true, "Tag Road Trip, 3 files", "Remove Road Trip"},
        {"Road Trip", std::nullopt, QString("Stop filtering by Road Trip"), true, "Tag Road Trip",
         "Stop filtering by Road Trip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString() + " / " + c.removeText.toStdString());
        // Declared before the chip, so it outlives the callback that captures it by reference, and
        // new for each case, so one click must bring it to exactly 1.
        int removed = 0;
        // Stays an empty function unless the case is removable. An empty function is how a caller
        // asks for a chip without a button.
        std::function<void()> onRemove;
        if (c.removable) onRemove = [&] { ++removed; };
        UserTagChip chip(c.name, c.detail, Emphasis::identity, c.removeLabel, onRemove);
        chip.show();
        EXPECT_EQ(chip.accessibilityLabel(), c.label);

        // The label is one element: icon and name, and the detail only when given.
        UserTagChipLabel* label = chip.label();
        // Icon and name make 2 labels and a detail makes 3. Only direct children count, so a label
        // nested deeper would not hide a missing one.
        EXPECT_EQ(label->findChildren<QLabel*>(Qt::FindDirectChildrenOnly).size(), c.detail ? 3 : 2);
        EXPECT_EQ(label->nameLabel()->text(), c.name);
        EXPECT_EQ(label->detailLabel() != nullptr, c.detail.has_value());
        QAccessibleInterface* labelElement = accessible(label);
        ASSERT_NE(labelElement, nullptr);
        EXPECT_EQ(labelElement->text(QAccessible::Name), c.label);
        // No accessible children, or a screen reader would step through icon, name and detail
        // after already reading the joined text.
        EXPECT_EQ(labelElement->childCount(), 0);
        // The label does nothing when activated, so it must not become a stop for the Tab key.
        EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);

        QAccessibleInterface* element = accessible(&chip);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->text(QAccessible::Name), c.label);
        QToolButton* button = chip.removeButton();
        // An empty expected text stands for "no button". The case ends here because everything
        // after this branch uses the button pointer, which is null for such a chip.
        if (c.removeText.isEmpty()) {
            EXPECT_EQ(button, nullptr);
            EXPECT_EQ(element->childCount(), 0) << "a chip without a button is read as one";
            EXPECT_TRUE(chip.findChildren<QToolButton*>().isEmpty());
            continue;
        }
        // An assertion rather than an expectation: a null button ends the test here instead of
        // being dereferenced in the next lines.
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolTip(), c.removeText);
        EXPECT_EQ(button->accessibleName(), c.removeText);
        // A group of the label and the button, announced one by one.
        EXPECT_EQ(element->role(), QAccessible::Grouping);
        // The count is asserted first because child(0) and child(1) are dereferenced straight
        // after. Their order is also the reading order: the label, then the button.
        ASSERT_EQ(element->childCount(), 2);
        EXPECT_EQ(element->child(0)->text(QAccessible::Name), c.label);
        EXPECT_EQ(element->child(1)->text(QAccessible::Name), c.removeText);
        test::click(button);
        EXPECT_EQ(removed, 1);
    }
}

// Both kinds must keep one shape and one set of paddings, so that a quiet chip beside an identity
// chip lines up with it. Only the text colour role and the strength of the fill may differ.
TEST_F(TagChipsTest, IdentityAndQuietDifferOnlyInForegroundAndFill) {
    const UserTagChip::Chrome identity{Emphasis::identity}, quiet{Emphasis::quiet};
    EXPECT_EQ(identity.foreground(), TovrinColorRole::primaryText);
    EXPECT_EQ(quiet.foreground(), TovrinColorRole::secondaryText);
    EXPECT_DOUBLE_EQ(identity.backgroundOpacity(), 0.16);
    EXPECT_DOUBLE_EQ(quiet.backgroundOpacity(), 0.07);
    EXPECT_EQ(identity.shape(), quiet.shape());
    EXPECT_EQ(identity.shape(), TovrinShape::roundedRectangle(6));

    // With and without a remove button the chip has the same paddings and font.
    UserTagChip plain("Chorus", std::nullopt, Emphasis::quiet, std::nullopt, {});
    // A lambda that does nothing is still a callable function, so this chip gets a remove button,
    // while the {} of the chip before it gives none.
    UserTagChip removable("Chorus", std::nullopt, Emphasis::quiet, std::nullopt, [] {});
    for (UserTagChip* chip : {&plain, &removable}) {
        // Chrome is compared by value here, so the chip must carry the same chrome as one built
        // from the emphasis alone, with or without a button.
        EXPECT_EQ(chip->chrome(), quiet);
        EXPECT_EQ(chip->layout()->contentsMargins(), QMargins(7, 3, 7, 3));
        EXPECT_EQ(chip->font(), plain.font());
    }
    // The chrome only names a colour role. This compares the colours that really reach the name's
    // palette, where a button must make no difference.
    EXPECT_EQ(plain.label()->nameLabel()->palette().color(QPalette::WindowText),
              removable.label()->nameLabel()->palette().color(QPalette::WindowText));
    // The counterpart of the check before it: without this chip, a palette that ignored the
    // emphasis altogether would still pass.
    UserTagChip strong("Chorus", std::nullopt, Emphasis::identity, std::nullopt, {});
    EXPECT_NE(strong.label()->nameLabel()->palette().color(QPalette::WindowText),
              plain.label()->nameLabel()->palette().color(QPalette::WindowText));
}

// A QLabel guesses the format by default and would render "<b>Loud</b>" as a bold "Loud". Tag
// names are typed by the user, so name and detail both need the plain format set, and the spoken
// label keeps the angle brackets too.
TEST_F(TagChipsTest, ANameThatLooksLikeMarkupIsShownAsTyped) {
    UserTagChip chip("<b>Loud</b>", QString("<i>2</i>"), Emphasis::identity, std::nullopt, {});
    EXPECT_EQ(chip.label()->nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(chip.label()->detailLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(chip.accessibilityLabel(), "Tag <b>Loud</b>, <i>2</i>");
}

// What a reader sees of one chip, as plain values, so that a whole row can be compared with an
// expected list in one step and order and count are checked along with the contents.
struct ShownChip {
    QString name;
    Emphasis emphasis;
    QString detail;  // empty without one
    friend bool operator==(const ShownChip&, const ShownChip&) = default;
    // Lets a failed comparison print readable chips. The emphasis is written as its number, so a
    // quiet and an identity chip of the same name can be told apart.
    friend std::ostream& operator<<(std::ostream& out, const ShownChip& chip) {
        return out << chip.name.toStdString() << '/' << int(chip.emphasis) << '/' << chip.detail.toStdString();
    }
};

// Reads the row back from its widgets in display order. A missing detail label becomes an empty
// string, matching how the cases write it. The check inside is an EXPECT because an ASSERT cannot
// be used in a function that returns a value.
std::vector<ShownChip> shown(const MomentTagChips& chips) {
    std::vector<ShownChip> out;
    for (const UserTagChip* chip : chips.chips()) {
        const QLabel* detail = chip->label()->detailLabel();
        EXPECT_EQ(chip->removeButton(), nullptr);
        out.push_back({chip->name(), chip->emphasis(), detail ? detail->text() : QString()});
    }
    return out;
}

// Fills in a snippet every time although no expected chip or label contains it, so a row that took
// its text from the snippet would fail the comparisons.
UserTagMatchPresentation presentation(std::vector<std::string> tags, std::vector<std::string> others,
                                      std::set<std::string> wholeFile) {
    UserTagMatchPresentation made;
    made.tags = std::move(tags);
    made.otherTags = std::move(others);
    made.wholeFileTags = std::move(wholeFile);
    made.snippet = "not shown";
    return made;
}

TEST_F(TagChipsTest, AMomentShowsItsMatchedTagsThenItsOtherTagsQuietly) {
    // The expected chips and the spoken label sit side by side, since the label must list the same
    // names in the same order but leaves out the "Entire file" details.
    struct Case {
        const char* what;
        std::optional<UserTagMatchPresentation> presentation;
        std::vector<ShownChip> chips;
        QString label;
    };
    // Whole-file tags only add a detail to a chip that is already there: "Harbour" alone gives no
    // chip, and "Elsewhere" is ignored because it is neither matched nor among the others. Matched
    // tags come first as identity, the others follow as quiet.
    const Case cases[] = {
        {"no presentation", std::nullopt, {}, ""},
        {"no tags", presentation({}, {}, {"Harbour"}), {}, ""},
        {"matched and other",
         presentation({"Chorus", "Harbour"}, {"Night"}, {"Harbour", "Elsewhere"}),
         {{"Chorus", Emphasis::identity, ""},
          {"Harbour", Emphasis::identity, "Entire file"},
          {"Night", Emphasis::quiet, ""}},
         "Tags: Chorus, Harbour, Night"},
        {"only other tags",
         presentation({}, {"Night", "Harbour"}, {"Night"}),
         {{"Night", Emphasis::quiet, "Entire file"}, {"Harbour", Emphasis::quiet, ""}},
         "Tags: Night, Harbour"},
    };
    // One host serves all cases. From the second case on it is already visible, and Qt does not by
    // itself show a child added to a visible parent, so the rows with chips must also show
    // themselves.
    QWidget host;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* chips = new MomentTagChips(c.presentation, &host);
        host.show();
        EXPECT_EQ(shown(*chips), c.chips);
        EXPECT_EQ(chips->isEmpty(), c.chips.empty());
        EXPECT_EQ(chips->isVisible(), !c.chips.empty()) << "nothing to show takes no room";
        EXPECT_EQ(automationIdentifier(chips), InteractionID::Tags::momentTags);
        QAccessibleInterface* element = accessible(chips);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->childCount(), 0) << "the row is read as one";
        if (!c.chips.empty()) { EXPECT_EQ(element->text(QAccessible::Name), c.label); }
        // The static function builds the label from the presentation alone, without a widget, and
        // must agree with the row. It is also what covers the empty cases, whose element name is
        // not compared.
        EXPECT_EQ(MomentTagChips::accessibilityLabel(c.presentation), c.label);
        // The host would delete the row only at the end of the test, so it goes now and the next
        // case starts with an empty host.
        delete chips;
    }
}

TEST_F(TagChipsTest, ANewPresentationReplacesTheChipsAndWrapsThemInTheWidthGiven) {
    QWidget host;
    auto* chips = new MomentTagChips(presentation({"Chorus"}, {}, {}), &host);
    host.show();
    ASSERT_EQ(chips->chips().size(), 1);
    // Kept only to compare addresses: an equal presentation must not rebuild the chips. It is not
    // used after the next different presentation, which may delete the chip.
    UserTagChip* first = chips->chips().front();
    chips->setPresentation(presentation({"Chorus"}, {}, {}));
    EXPECT_EQ(chips->chips().front(), first) << "the same presentation keeps its chips";

    chips->setPresentation(presentation({"Chorus", "Harbour", "Night", "Lighthouse"}, {"Ferry"}, {}));
    ASSERT_EQ(chips->chips().size(), 5);
    // 2000 is far wider than five short chips, so they all fit on one line and the height is that
    // of a single chip.
    const int oneLine = chips->heightForWidth(2000);
    // The width of the first chip alone leaves no room for a second one beside it. Five lines have
    // four gaps of 4, so chips 20 high would need 5 * 20 + 4 * 4 = 116.
    const int narrow = chips->heightForWidth(chips->chips().front()->sizeHint().width());
    EXPECT_EQ(oneLine, chips->chips().front()->sizeHint().height());
    EXPECT_EQ(narrow, 5 * oneLine + 4 * 4) << "one chip a line, 4 apart";

    // In a column the row gets the height its width needs.
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(chips);
    // The stretch takes what is left of the 400, so the row's height comes from its width and not
    // from spare room in the column.
    column->addStretch(1);
    host.resize(chips->chips().front()->sizeHint().width(), 400);
    // A layout reacts to a resize and to changed hints through posted events, so the height is
    // awaited instead of read at once.
    ASSERT_TRUE(test::runEventsUntil([&] { return chips->height() == narrow; }));

    chips->setPresentation(std::nullopt);
    EXPECT_TRUE(chips->chips().isEmpty());
    EXPECT_FALSE(chips->isVisible());
    EXPECT_EQ(chips->heightForWidth(300), 0);
}

TEST_F(TagChipsTest, ADelegateDrawsTheChipsFromAWidgetOffScreen) {
    // Has no parent and is never shown, so no show or resize event has laid out its chips before
    // paint() is called.
    MomentTagChips chips(presentation({"Chorus"}, {"Night"}, {}));
    QImage image(300, 40, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so without this fill the count of inked pixels would
    // mean nothing.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read, so no drawing is still
        // pending on the image.
        QPainter painter(&image);
        chips.paint(painter, QRect(20, 5, 260, 30));
    }
    int inked = 0, outside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // A pixel with any alpha counts as drawn, so even the faint 0.07 fill of the quiet
            // chip is noticed.
            if (qAlpha(image.pixel(x, y)) == 0) continue;
            ++inked;
            if (x < 20 || y < 5) ++outside;
        }
    EXPECT_GT(inked, 200) << "fills, icons and names were drawn";
    EXPECT_EQ(outside, 0) << "nothing left of or above the rectangle";
    // Painting into an image must not put the row itself on the screen.
    EXPECT_FALSE(chips.isVisible());
}

}  // namespace
}  // namespace tovrin
