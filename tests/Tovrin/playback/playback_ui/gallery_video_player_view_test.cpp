/*
 * Exercises the view with synthetic mouse events and with real QMediaPlayer objects that have no
 * media loaded. Clicks go to the picture widget and are counted through the view's two callbacks.
 * Player handover is judged by each player's videoOutput, the play button's enabled state and the
 * change counter.
 */
#include "Tovrin/playback/playback_ui/gallery_video_player_view.h"

#include "tests/support/qt_test_environment.h"
#include "tests/support/widget_harness.h"

#include <QApplication>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <QVideoWidget>

#include <gtest/gtest.h>

// Widgets need a full QApplication, not just a QCoreApplication.
TOVRIN_QT_TEST_ENVIRONMENT(QApplication, "tovrin_playback_ui_tests")

namespace tovrin {
namespace {

// What the platform delivers for a double click: press, release, the
// second press as a double click, release.
void doubleClick(QWidget* widget) {
    const QPointF at = widget->rect().center();
    const QPointF global = widget->mapToGlobal(at);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        // buttons() describes the state after the event, so a release of the only held button
        // reports none.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, global, Qt::LeftButton, held, Qt::NoModifier);
        // Delivery is synchronous, so the counters can be checked as soon as doubleClick returns.
        QApplication::sendEvent(widget, &event);
    }
}

TEST(GalleryVideoPlayerView, ADoubleClickDeliversItsFirstClickAndOneDoubleClick) {
    GalleryVideoPlayerView view;
    view.resize(480, 300);
    view.show();
    int singles = 0, doubles = 0;
    view.onSingleClick = [&] { ++singles; };
    view.onDoubleClick = [&] { ++doubles; };
    QWidget* picture = test::find(&view, kGalleryPlayerPictureID);
    ASSERT_NE(picture, nullptr);
    // The picture has to cover the video exactly, or clicks on part of it would miss the handler.
    EXPECT_EQ(picture->geometry(), view.videoWidget()->geometry());
    doubleClick(picture);
    // Two releases arrive but only one single click counts, because the second press comes as a
    // double click.
    EXPECT_EQ(singles, 1);
    EXPECT_EQ(doubles, 1);
    QTest::mouseClick(picture, Qt::RightButton, Qt::NoModifier, picture->rect().center());
    EXPECT_EQ(doubles, 1);

    // Without a single-click action a click does nothing; a double click still opens.
    view.onSingleClick = nullptr;
    QTest::mouseClick(picture, Qt::LeftButton, Qt::NoModifier, picture->rect().center());
    doubleClick(picture);
    EXPECT_EQ(doubles, 2);
    EXPECT_EQ(singles, 1);
}

TEST(GalleryVideoPlayerView, TheSamePlayerIsNotSetAgainAndANewOneReplacesIt) {
    GalleryVideoPlayerView view;
    auto* controls = test::find<QToolButton>(&view, kGalleryPlayerPlayPauseID);
    EXPECT_FALSE(controls->isEnabled());
    QMediaPlayer first, second;
    view.setPlayer(&first);
    EXPECT_EQ(first.videoOutput(), view.videoWidget());
    EXPECT_TRUE(controls->isEnabled());
    view.setPlayer(&first);
    // Two calls with the same pointer count as one change.
    EXPECT_EQ(view.playerChanges(), 1);

    view.setPlayer(&second);
    EXPECT_EQ(view.playerChanges(), 2);
    // The old player must let go of the widget, so that only the new one draws into it.
    EXPECT_EQ(first.videoOutput(), nullptr);
    EXPECT_EQ(second.videoOutput(), view.videoWidget());

    view.setPlayer(nullptr);
    EXPECT_EQ(second.videoOutput(), nullptr);
    EXPECT_FALSE(controls->isEnabled());
}

TEST(GalleryVideoPlayerView, APlayerDeletedByItsOwnerIsNeverTouchedAgain) {
    GalleryVideoPlayerView view;
    auto player = std::make_unique<QMediaPlayer>();
    view.setPlayer(player.get());
    // Deletes the player while the view still has it set; player() must then read as null.
    player.reset();
    EXPECT_EQ(view.player(), nullptr);
    // Nothing is asserted here: the click only has to return without using the deleted player.
    test::find<QToolButton>(&view, kGalleryPlayerPlayPauseID)->click();
    // Declared after the view, so it is destroyed first and the view's own teardown also runs with
    // its player already gone.
    QMediaPlayer next;
    view.setPlayer(&next);
    EXPECT_EQ(next.videoOutput(), view.videoWidget());
}

}  // namespace
}  // namespace tovrin
