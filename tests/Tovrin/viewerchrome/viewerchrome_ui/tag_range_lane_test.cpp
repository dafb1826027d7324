// The Moment lane as a real widget offscreen: a button per band found by its
// identifier and spoken label, a click seeking to the start, the floating
// label of the hovered band across enter and leave, duplicate bounds, and
// the marker's help.
#include "Tovrin/tags/tags_ui/tag_range_lane.h"

#include "Tovrin/uikit/automation.h"

#include "tests/support/event_wait.h"
#include "tests/support/widget_harness.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// Times are in seconds. The last member of the range is left empty, as the lane is tested on
// bounds and tag names alone.
ViewerTagRange moment(double start, double end, std::vector<std::string> tags) {
    return {MomentInterval(start, end), std::move(tags), {}};
}

class TagRangeLaneTest : public ::testing::Test {
protected:
    // With no side margins the lane is as wide as the window, 600, so a time's x is time /
    // duration * 600. The top margin of 40 leaves room for the label that floats above the lane,
    // and the stretch keeps the lane from growing downwards.
    TagRangeLaneTest() {
        test::useFixedFontAndLocale();
        auto* column = new QVBoxLayout(&m_window);
        column->setContentsMargins(0, 40, 0, 0);
        m_lane = new TagRangeLane(&m_window);
        column->addWidget(m_lane);
        column->addStretch(1);
        m_window.resize(600, 120);
        m_lane->setOnSeek([this](double s) { m_seeks.push_back(s); });
    }
    // Takes the bounds with one decimal, as in "65.0-90.0". Gives null when nothing has that
    // identifier or when what has it is no button.
    QAbstractButton* band(const std::string& id) {
        return qobject_cast<QAbstractButton*>(findByIdentifier(&m_window, QString::fromStdString("viewer.tagLane.band." + id)));
    }
    // Sends the event straight to the widget, so a test decides the order of enter and leave
    // without moving a pointer.
    void enter(QWidget* widget) {
        QEnterEvent event(QPointF(1, 1), widget->mapTo(&m_window, QPointF(1, 1)), widget->mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(widget, &event);
    }
    void leave(QWidget* widget) {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(widget, &event);
    }
    // Joins the label's non-empty texts with a bar, tags first and then times, as in
    // "Alpha|00:00–00:30". A missing label and a hidden one both give an empty string.
    QString hoverText() const {
        QWidget* label = m_lane->hoverLabel();
        if (!label || !label->isVisible()) return {};
        QStringList parts;
        for (QLabel* part : label->findChildren<QLabel*>())
            if (!part->text().isEmpty()) parts << part->text();
        return parts.join(QLatin1Char('|'));
    }

    QWidget m_window;
    TagRangeLane* m_lane = nullptr;
    std::vector<double> m_seeks;
};

TEST_F(TagRangeLaneTest, EachBandIsAButtonFoundByItsIdentifierAndLabel) {
    m_lane->setContent({moment(65, 90, {"Interview"}), moment(12, 20.5, {"Harbour", "Night"}), moment(200, 210, {"Past"})},
                       std::nullopt, 120);
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window, test::eventWaitMs()));
    EXPECT_EQ(automationIdentifier(m_lane), "viewer.tagLane");
    struct Case {
        std::string id;
        QString label;
        QRect geometry;
    };
    // 600 wide over 120 seconds is 5 per second: 65 to 90 starts at 325 and is 125 wide, and 12 to
    // 20.5 starts at 60 and is 42.5, rounded to 43. Rows are 8 high and follow the order of the
    // content, not of time, so the later Moment is on top. The spoken end drops the half second:
    // 20.5 is read as 00:20.
    const Case cases[] = {
        {"65.0-90.0", "Tagged Interview, 01:05 to 01:30", QRect(325, 1, 125, 8)},
        {"12.0-20.5", "Tagged Harbour, Night, 00:12 to 00:20", QRect(60, 9, 43, 8)},
    };
    for (const Case& c : cases) {
        QAbstractButton* button = band(c.id);
        ASSERT_NE(button, nullptr) << c.id;
        EXPECT_EQ(button->accessibleName(), c.label) << c.id;
        EXPECT_TRUE(button->isVisible()) << c.id;
        EXPECT_EQ(button->geometry(), c.geometry) << c.id << " at row " << button->geometry().top();
    }
    // Past the duration: no band to find or press.
    QAbstractButton* past = band("200.0-210.0");
    ASSERT_NE(past, nullptr);
    EXPECT_FALSE(past->isVisible());

    // The click lands 3 inside the band, at x 328 or 65.6 seconds, yet the seek must go to the
    // band's start, 65.
    QTest::mouseClick(band("65.0-90.0"), Qt::LeftButton, {}, QPoint(3, 4));
    EXPECT_EQ(m_seeks, std::vector<double>{65});
}

TEST_F(TagRangeLaneTest, EnteringTheNextBandBeforeTheLastLeavesKeepsItsLabel) {
    // 60 seconds over 600 is 10 per second, so the bands meet at x 300 and their centres are at
    // 150 and 450.
    m_lane->setContent({moment(0, 30, {"Alpha"}), moment(30, 60, {"Beta"})}, std::nullopt, 60);
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window, test::eventWaitMs()));
    QAbstractButton* a = band("0.0-30.0");
    QAbstractButton* b = band("30.0-60.0");
    ASSERT_TRUE(a && b);

    enter(a);
    EXPECT_EQ(m_lane->hovered(), "0.0-30.0");
    EXPECT_EQ(hoverText(), "Alpha|00:00\u201300:30");
    // The label floats above the lane, centred over the band but 80 from the edge.
    QWidget* label = m_lane->hoverLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->parentWidget(), &m_window) << "not clipped by the lane";
    // A label that took mouse events could take the hover from the band beneath it.
    EXPECT_TRUE(label->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QPoint laneTop = m_lane->mapTo(&m_window, QPoint(0, 0));
    EXPECT_NEAR(label->geometry().center().x(), laneTop.x() + 150, 1);
    EXPECT_NEAR(label->geometry().center().y(), laneTop.y() - 16, 1);

    enter(b);
    leave(a);  // arrives after B's enter
    // A leave may clear the hover only if it comes from the band still hovered; otherwise A's late
    // leave would wipe out B's label.
    EXPECT_EQ(m_lane->hovered(), "30.0-60.0");
    EXPECT_EQ(hoverText(), "Beta|00:30\u201301:00");
    EXPECT_NEAR(label->geometry().center().x(), laneTop.x() + 450, 1);

    leave(b);
    EXPECT_EQ(m_lane->hovered(), std::nullopt);
    EXPECT_EQ(hoverText(), QString());
}

TEST_F(TagRangeLaneTest, BandsOfEqualBoundsShareTheIdentifierAndTheHover) {
    m_lane->setContent({moment(10, 20, {"First"}), moment(10, 20, {"Second"})}, std::nullopt, 60);
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window, test::eventWaitMs()));
    const auto& buttons = m_lane->bandButtons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(automationIdentifier(buttons[0]), automationIdentifier(buttons[1]));
    EXPECT_NE(buttons[0]->geometry().top(), buttons[1]->geometry().top()) << "in rows of their own";
    // The hover is held as an identifier, and both bands are "10.0-20.0", so entering the second
    // one finds the first one's tags.
    enter(buttons[1]);
    EXPECT_EQ(hoverText(), "First|00:10\u201300:20") << "the label names the first";
    QTest::mouseClick(buttons[1], Qt::LeftButton, {}, QPoint(2, 4));
    EXPECT_EQ(m_seeks, std::vector<double>{10});
}

TEST_F(TagRangeLaneTest, MarkerCarriesThePendingStartsHelpAndLabel) {
    struct Case {
        double pending;
        int centreX;
    };
    // At 10 per second a start of 12 is centred at 120. A start of 0 puts the marker's left edge
    // at -3, and 90, past the duration of 60, is held at the right end, 600.
    const Case cases[] = {{12, 120}, {0, 0}, {90, 600}};
    for (const Case& c : cases) {
        m_lane->setContent({}, c.pending, 60);
        m_window.show();
        // The expected positions assume the full width, so the layout has to settle before the
        // geometry is read.
        ASSERT_TRUE(test::runEventsUntil([&] { return m_lane->width() == 600; }));
        QWidget* marker = m_lane->marker();
        ASSERT_TRUE(marker->isVisible()) << c.pending;
        // Six wide around the capsule's centre, so the pointer finds its help.
        EXPECT_EQ(marker->geometry(), QRect(c.centreX - 3, 0, 6, m_lane->height())) << c.pending;
    }
    m_lane->setContent({}, 12.4, 60);
    EXPECT_EQ(m_lane->marker()->toolTip(), QString::fromUtf8("Moment start \u00b7 00:12"));
    EXPECT_EQ(m_lane->marker()->accessibleName(), "Moment start at 00:12");
    // A zero duration gives no scale to place a start on, so the marker hides even though a start
    // is still pending.
    m_lane->setContent({}, 12.4, 0);
    EXPECT_FALSE(m_lane->marker()->isVisible()) << "no duration, no marker";
}

}  // namespace
}  // namespace tovrin
