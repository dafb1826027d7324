#pragma once
// A video shown inline in a gallery: the picture of a player the caller owns,
// a small control bar (play/pause, position, time), and the caller's actions
// for a single and a double click on the picture. Neither click waits for
// the other: a double click also delivers its first click as a single one.
//
//   auto* view = new GalleryVideoPlayerView(parent);
//   view->onSingleClick = [&] { togglePlayback(); };   // may stay empty
//   view->onDoubleClick = [&] { openInViewer(); };
//   view->setPlayer(player);   // the same player again changes nothing
//
// GUI thread. The view never starts, stops or deletes the player.

#include <QMediaPlayer>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

class QSlider;
class QToolButton;
class QVideoWidget;

namespace tovrin {

inline constexpr char kGalleryPlayerID[] = "gallery.player";
inline constexpr char kGalleryPlayerPictureID[] = "gallery.player.picture";
inline constexpr char kGalleryPlayerPlayPauseID[] = "gallery.player.play-pause";
inline constexpr char kGalleryPlayerPositionID[] = "gallery.player.position";
inline constexpr char kGalleryPlayerTimeID[] = "gallery.player.time";

class GalleryVideoPlayerView final : public QWidget {
    Q_OBJECT
public:
    explicit GalleryVideoPlayerView(QWidget* parent = nullptr);
    ~GalleryVideoPlayerView() override;

    std::function<void()> onSingleClick;
    std::function<void()> onDoubleClick;

    // Shows this player (none: an empty picture); a new one replaces the old.
    void setPlayer(QMediaPlayer* player);
    QMediaPlayer* player() const { return m_player; }
    // How many times a different player was set (tests).
    int playerChanges() const { return m_playerChanges; }

    QVideoWidget* videoWidget() const { return m_video; }
    QWidget* picture() const { return m_picture; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshControls();

    QPointer<QMediaPlayer> m_player;
    QList<QMetaObject::Connection> m_connections;
    int m_playerChanges = 0;
    QWidget* m_stage = nullptr;
    QVideoWidget* m_video = nullptr;
    QWidget* m_picture = nullptr;  // over the video: takes the clicks
    QToolButton* m_playPause = nullptr;
    QSlider* m_position = nullptr;
    QLabel* m_time = nullptr;
};

}  // namespace tovrin
