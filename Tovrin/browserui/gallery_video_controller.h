#pragma once
// The gallery pane's one video player: made paused for each new video,
// torn down before the next one and whenever the pane stops showing a video
// or goes away. While a player exists a 250 ms timer reads its position
// into the pane's playback time, on a later turn, and only while that
// player is still the pane's. Its item is watched for failures with the
// "finder-gallery" context.
//
//   GalleryVideoController video;
//   video.preparePlayer(galleryVideoURL(item));   // none: no player
//   video.togglePlayback();
//   video.seek(12.5);                             // time at once, then plays
//   video.stopPlayback();                         // also when the pane hides
//
// GUI thread. Only the controller creates and releases players.

#include "Tovrin/browsercontent/gallery_video.h"
#include "Tovrin/playback/player_item_diagnostics.h"

#include <QObject>
#include <QMediaPlayer>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QAudioOutput;

class QTimer;

namespace tovrin {

class MediaPlayerItem;

class GalleryVideoController final : public QObject {
    Q_OBJECT
public:
    explicit GalleryVideoController(QObject* parent = nullptr);
    ~GalleryVideoController() override;

    void preparePlayer(const std::optional<std::filesystem::path>& url);
    void stopPlayback();
    // Pauses a playing player, else plays; nothing without a player.
    void togglePlayback();
    // The time at once, then the player goes there (to the millisecond) and
    // plays; nothing without a player.
    void seek(double seconds);

    QMediaPlayer* player() const { return m_player; }
    PlayerItemDiagnostics* diagnostics() const { return m_diagnostics.get(); }
    bool isTimeObserverActive() const;
    bool isPlaying() const;
    double currentTime() const { return m_time.currentTime(); }
    const std::optional<std::filesystem::path>& url() const { return m_url; }

    // Players of every controller still alive (released ones go on a later turn).
    static int livePlayers();

    // Tests and tools: runs as a new player is made, before it is the controller's.
    std::function<void(QMediaPlayer*)> onPlayerCreated;

signals:
    void changed();

private:
    void observeTime();

    GalleryPlaybackTime m_time;
    std::optional<std::filesystem::path> m_url;
    QPointer<QMediaPlayer> m_player;
    QPointer<QAudioOutput> m_audio;
    std::unique_ptr<MediaPlayerItem> m_item;
    std::unique_ptr<PlayerItemDiagnostics> m_diagnostics;
    QTimer* m_timeObserver = nullptr;
    std::optional<qint64> m_pendingSeekMs;  // asked for while the file opens
    std::optional<qint64> m_seekTargetMs;   // asked for, not yet reported back
    int m_seekTicks = 0;
};

}  // namespace tovrin
