#include "Tovrin/playback/playback_ui/gallery_video_player_view.h"

#include "tests/support/qt_test_environment.h"
#include "tests/support/widget_harness.h"

#include <QApplication>
#include <QMediaPlayer>
#include <QTest>
#include <QToolButton>
#include <QVideoWidget>

#include <gtest/gtest.h>

TOVRIN_QT_TEST_ENVIRONMENT(QApplication, "tovrin_playback_ui_tests")

namespace tovrin {
namespace {

TEST(GalleryVideoPlayerView, ADoubleClickDeliversItsFirstClickAndOneDoubleClick) {
    GalleryVideoPlayerView view;
    view.resize(480, 300);
    view.show();
    int singles = 0, doubles = 0;
    view.onSingleClick = [&] { ++singles; };
    view.onDoubleClick = [&] { ++doubles; };
    QWidget* picture = test::find(&view, kGalleryPlayerPictureID);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->geometry(), view.videoWidget()->geometry());
    QTest::mouseDClick(picture, Qt::LeftButton, Qt::NoModifier, picture->rect().center());
    EXPECT_EQ(doubles, 1);
    EXPECT_GE(singles, 1);
    QTest::mouseClick(picture, Qt::RightButton, Qt::NoModifier, picture->rect().center());
    EXPECT_EQ(doubles, 1);

    // Without a single-click action a click does nothing; a double click still opens.
    view.onSingleClick = nullptr;
    QTest::mouseClick(picture, Qt::LeftButton, Qt::NoModifier, picture->rect().center());
    QTest::mouseDClick(picture, Qt::LeftButton, Qt::NoModifier, picture->rect().center());
    EXPECT_EQ(doubles, 2);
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
    EXPECT_EQ(view.playerChanges(), 1);

    view.setPlayer(&second);
    EXPECT_EQ(view.playerChanges(), 2);
    EXPECT_EQ(first.videoOutput(), nullptr);
    EXPECT_EQ(second.videoOutput(), view.videoWidget());

    view.setPlayer(nullptr);
    EXPECT_EQ(second.videoOutput(), nullptr);
    EXPECT_FALSE(controls->isEnabled());
}

TEST(GalleryVideoPlayerView, APlayerDeletedByItsOwnerLeavesTheViewEmpty) {
    GalleryVideoPlayerView view;
    auto player = std::make_unique<QMediaPlayer>();
    view.setPlayer(player.get());
    player.reset();
    EXPECT_EQ(view.player(), nullptr);
    EXPECT_FALSE(test::find<QToolButton>(&view, kGalleryPlayerPlayPauseID)->isEnabled());
}

}  // namespace
}  // namespace tovrin
