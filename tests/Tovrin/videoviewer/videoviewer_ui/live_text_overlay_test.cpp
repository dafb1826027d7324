/*
 * Checks how selectable text lying over a picture shares the mouse, the keyboard focus and the
 * clipboard with what is below it. Most tests put the overlay on a plain widget, give it an
 * analysis of three words and send real window events; the last one repeats the click test on the
 * video surface. Clicks go to the window, not to a widget, so that Qt's own hit testing picks the
 * receiver. Event filters then count which widget got the press.
 */
#include "Tovrin/videoviewer/videoviewer_ui/live_text_overlay_host_view.h"

#include "Tovrin/videoviewer/videoviewer_ui/video_player_surface.h"
#include "Tovrin/videoviewer/videoviewer_ui/zoomable_video_player_view.h"
#include "tests/support/event_wait.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tovrin {
namespace {

// Counts the presses a widget gets itself.
class PressSpy final : public QObject {
public:
    // As a filter this sees the press before the widget handles it. It also counts a press that a
    // child ignored and Qt passed up to the watched parent.
    explicit PressSpy(QWidget* watched) { watched->installEventFilter(this); }
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) ++presses;
        // Lets the event through, so counting does not change what the widget does.
        return false;
    }
};

// A 600 × 200 picture drawn at half size: "Harbour Street" on one line, "Lights" below.
LiveTextSession::Analysis harbour() {
    // Boxes are in picture pixels and the last number is the line. Each call builds a new analysis
    // with equal words, which the test of object identity relies on.
    return LiveTextAnalysis::fromWords({600, 200}, {{"Harbour", QRectF(0, 0, 200, 80), 0.9, 0},
                                                    {"Street", QRectF(240, 0, 200, 80), 0.9, 0},
                                                    {"Lights", QRectF(0, 120, 200, 80), 0.9, 1}});
}

// The overlay over a plain picture widget in a shown window; the host
// covers (50, 50) to (350, 150) of the window.
class LiveTextOverlayTest : public ::testing::Test {
protected:
    // The host has the picture's 3:1 shape, so the words are drawn at half size from its corner at
    // (50, 50). In window coordinates "Harbour" covers x 50 to 150 and "Street" 170 to 270, both
    // at y 50 to 90; "Lights" covers x 50 to 150 at y 110 to 150. The points in the tests follow
    // from these boxes.
    LiveTextOverlayTest() {
        window.resize(400, 200);
        picture = new QWidget(&window);
        picture->setGeometry(0, 0, 400, 200);
        host = new LiveTextOverlayHostView(picture);
        host->setGeometry(50, 50, 300, 100);
        window.show();
        test::awaitEvents();
    }

    // Sent to the native window, which exists only once the window has been shown. A click sent
    // straight to the overlay would skip the hit testing under test.
    void click(QPoint at) { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at); }
    // Moves through the midpoint first, so the overlay sees the pointer travel before it reaches
    // the end.
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(window.windowHandle(), (from + to) / 2);
        QTest::mouseMove(window.windowHandle(), to);
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, to);
    }

    // Owns the picture and, through it, the host; the two pointers below must not be deleted.
    QWidget window;
    QWidget* picture = nullptr;
    LiveTextOverlayHostView* host = nullptr;
};

TEST_F(LiveTextOverlayTest, ClicksReachThePictureBesideTheTextAndTheOverlayOnAWordOrWhileTextIsSelected) {
    host->apply(harbour());
    ASSERT_TRUE(host->isVisible());
    PressSpy below(picture);
    PressSpy overlay(host);
    struct Case {
        const char* name;
        bool selected;
        QPoint at;
        bool reachesPicture;
    };
    // (160, 60) lies in the gap between the boxes ending at 150 and starting at 170. (300, 140) is
    // (250, 90) in the host: inside it, but right of "Lights".
    const std::vector<Case> cases = {
        {"on \"Harbour\"", false, {70, 60}, false},
        {"on \"Lights\"", false, {60, 120}, false},
        {"between the words", false, {160, 60}, true},
        {"beside the overlay", false, {20, 20}, true},
        {"under the last line, inside the overlay", false, {300, 140}, true},
        {"anywhere while text is selected", true, {300, 140}, false},
    };
    // The row with a selection has to stay last, because the checks after the loop build on the
    // click it makes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.selected) host->select(0, 0);
        else host->clearSelection();
        // The spies count on through all rows, so each row compares differences.
        const int pictureBefore = below.presses, overlayBefore = overlay.presses;
        click(c.at);
        EXPECT_EQ(below.presses - pictureBefore, c.reachesPicture ? 1 : 0);
        EXPECT_EQ(overlay.presses - overlayBefore, c.reachesPicture ? 0 : 1);
    }
    // That last click beside the text ended the selection: the next one goes through again.
    EXPECT_FALSE(host->selection());
    const int before = below.presses;
    click({300, 140});
    EXPECT_EQ(below.presses, before + 1);
}

TEST_F(LiveTextOverlayTest, DraggingAcrossTwoWordsAndCtrlCCopiesThemAndTheMenuSelectsAll) {
    host->apply(harbour());
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    EXPECT_EQ(host->focusPolicy(), Qt::NoFocus);  // never the focus without a selection
    // In the host this runs from (10, 20) on "Harbour" to (140, 20) on "Street", words 0 and 1.
    // The selection holds the first and last word, both included.
    drag({60, 70}, {190, 70});
    ASSERT_EQ(host->selection(), (std::pair{0, 1}));
    EXPECT_TRUE(host->hasFocus());
    QTest::keyClick(host, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Harbour Street"));

    // Dragged back from the second line: reading order, a line break between the lines.
    drag({70, 130}, {190, 70});
    // The drag went from word 2 to word 1, yet the pair comes out in ascending order.
    ASSERT_EQ(host->selection(), (std::pair{1, 2}));
    EXPECT_EQ(host->selectedText(), QStringLiteral("Street\nLights"));

    // Made without a parent, so the test has to delete the menu.
    std::unique_ptr<QMenu> menu(host->makeContextMenu(nullptr));
    QStringList names;
    for (QAction* action : menu->actions()) names << action->text();
    EXPECT_EQ(names, (QStringList{"Copy", "Select All"}));
    // Select All goes first, so that Copy then takes all three words. The indexes rely on the
    // order checked just above.
    menu->actions().at(1)->trigger();
    menu->actions().at(0)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Harbour Street\nLights"));

    host->clearSelection();
    EXPECT_FALSE(host->hasFocus());
    EXPECT_EQ(host->focusPolicy(), Qt::NoFocus);
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);  // nothing selected: nothing copied
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

TEST_F(LiveTextOverlayTest, ADoubleClickSelectsOneWordAndAPlainClickOnAWordSelectsNothing) {
    host->apply(harbour());
    // (150, 20) in the host, inside "Street", which spans x 120 to 220 there.
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, {200, 70});
    EXPECT_EQ(host->selection(), (std::pair{1, 1}));
    EXPECT_EQ(host->selectedText(), QStringLiteral("Street"));
    click({70, 60});
    EXPECT_FALSE(host->selection());
}

TEST_F(LiveTextOverlayTest, TheSameAnalysisObjectLeavesTheOverlayAloneAndNoneHidesIt) {
    const auto analysis = harbour();
    host->apply(analysis);
    host->select(0, 2);
    host->apply(analysis);  // the same object: the selection stays
    EXPECT_EQ(host->selection(), (std::pair{0, 2}));
    host->apply(harbour());  // equal words, another analysis: starts afresh
    EXPECT_FALSE(host->selection());
    // Half of the picture boxes: "Street" at x 240, 200 × 80, becomes x 120, 100 × 40. Qt sends
    // clicks outside a widget's mask to what lies below, so without a selection just the words
    // take the mouse.
    EXPECT_EQ(host->mask(), QRegion(0, 0, 100, 40) + QRegion(120, 0, 100, 40) + QRegion(0, 60, 100, 40));
    host->apply(nullptr);
    EXPECT_FALSE(host->isVisible());
    EXPECT_TRUE(host->testAttribute(Qt::WA_TransparentForMouseEvents));
    // An analysis without words takes no clicks either.
    host->apply(LiveTextAnalysis::fromWords({600, 200}, {}));
    EXPECT_TRUE(host->isVisible());
    EXPECT_TRUE(host->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// Over the real video surface: a click beside the text still plays or pauses.
TEST(LiveTextOverVideoTest, AClickBesideTheTextReachesTheVideoSurfaceAndOneOnAWordDoesNot) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* surface = new VideoPlayerSurface({}, &window);
    layout->addWidget(surface);
    std::vector<std::string> calls;
    surface->actions.togglePlayback = [&] { calls.push_back("toggle"); };
    // A single click is held back until it can no longer become a double click; a short delay
    // keeps the wait for the toggle short.
    surface->setSingleClickDelay(std::chrono::milliseconds(20));
    VideoPlayerSurfaceState state;
    state.loadedURL = "/m/a.mov";
    // The same size as the window and the analysed picture, so the words lie at full scale.
    state.videoSize = PixelSize{600, 200};
    surface->setState(state);
    window.resize(600, 200);
    window.show();
    test::awaitEvents();
    ZoomableVideoPlayerView* player = surface->playerView();
    player->setLiveTextAnalysis(harbour());
    LiveTextOverlayHostView* host = player->liveTextHost();
    ASSERT_TRUE(host->isVisible());
    PressSpy below(player);
    const QPoint word = host->mapTo(&window, host->wordRect(0).center());
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, word);
    EXPECT_EQ(below.presses, 0);
    // Near the bottom right corner, far from "Lights", which ends at x 200 of 600.
    const QPoint beside = host->mapTo(&window, QPoint(host->width() - 5, host->height() - 5));
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, beside);
    EXPECT_EQ(below.presses, 1);
    // The press is counted at once, but the toggle follows only after the click delay.
    ASSERT_TRUE(test::runEventsUntil([&] { return !calls.empty(); }));
    EXPECT_EQ(calls, (std::vector<std::string>{"toggle"}));
}

}  // namespace
}  // namespace tovrin
