#pragma once
// The least player over Qt Multimedia: one QMediaPlayer playing one file,
// its title, play state, position, length and rate as observed properties,
// so that Now Playing can follow it, and the item of the current file as
// PlayerItemDiagnostics watches it. The viewers bring their own players
// later; tests and tovrin-dev use this one.
//
//   MediaFilePlayer player({.isVideo = true, .skipInterval = 5});
//   player.load("/media/Interview.mov", "Interview");
//   diagnostics.observe(player.currentItem());
//   coordinator->activate(shared_player);
//   player.play();
//
// Sound goes to the default audio device whenever there is one, and the
// time keeps moving when there is none (MediaPlayerTransport); pictures go
// to a video sink nobody shows. Main thread only.

#include "Tovrin/observation/property.h"
#include "Tovrin/playback/media_player_transport.h"
#include "Tovrin/playback/now_playing.h"
#include "Tovrin/playback/player_item.h"

#include <QObject>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class QAudioOutput;
class QMediaPlayer;
class QObject;
class QVideoSink;

namespace tovrin {

// Chooses Qt Multimedia's FFmpeg backend unless QT_MEDIA_BACKEND names one;
// effective only before the process's first media player is made.
void preferFfmpegMediaBackend();

// Gives `player` a sound output owned by `owner`, or none (nullptr) while the
// machine has no audio device: Qt 6.4's FFmpeg backend crashes with an output
// and no device.
QAudioOutput* attachAudioOutputIfADeviceExists(QMediaPlayer& player, QObject* owner);

// The item of a QMediaPlayer's current source: ready once the media has
// loaded, failed when the player reports an error before that, and a
// playback failure ("QtMultimedia" with QMediaPlayer::Error) after it.
class MediaPlayerItem final : public PlayerItem {
    Q_OBJECT
public:
    static constexpr const char* kErrorDomain = "QtMultimedia";

    explicit MediaPlayerItem(QMediaPlayer& player, QObject* parent = nullptr);
};

class MediaFilePlayer final : public ObservableObject, public NowPlayingSource {
    Q_OBJECT
public:
    enum Key : PropertyId { titleKey = 1, playingKey, currentTimeKey, durationKey, rateKey };

    struct Options {
        bool isVideo = true;
        double skipInterval = 5;
    };

    explicit MediaFilePlayer(Options options, QObject* parent = nullptr);
    ~MediaFilePlayer() override;

    // Replaces the current file (not playing yet); the title is the given
    // one or the file's name. A new item is made for it.
    void load(const std::filesystem::path& file, std::optional<std::string> title = std::nullopt);
    // Stops and forgets the file: no title, no item.
    void unload();

    PlayerItem* currentItem() const { return m_item.get(); }
    QMediaPlayer& mediaPlayer() const { return *m_player; }
    bool hasAudioOutput() const;
    const MediaPlayerTransport& transport() const { return *m_transport; }

    std::optional<std::string> nowPlayingTitle() const override { return m_title.get(); }
    bool isPlaying() const override { return m_playing.get(); }
    double currentTime() const override { return m_currentTime.get(); }
    double duration() const override { return m_duration.get(); }
    float playbackRate() const override { return m_rate.get(); }
    double skipInterval() const override { return m_options.skipInterval; }
    bool isVideo() const override { return m_options.isVideo; }

    void play() override;
    void pause() override;
    void togglePlayPause() override;
    // Clamped to the file's length once it is known; the position reads
    // the target at once.
    void seek(double seconds) override;
    // The rate reads it at once (Qt 6.4's FFmpeg back end does not signal it).
    void setPlaybackRate(float rate);

private:
    Options m_options;
    QMediaPlayer* m_player;  // children of this object
    QVideoSink* m_sink;
    std::unique_ptr<MediaPlayerTransport> m_transport;  // goes before the player
    std::unique_ptr<MediaPlayerItem> m_item;
    Property<std::optional<std::string>> m_title{*this, titleKey};
    Property<bool> m_playing{*this, playingKey, false};
    Property<double> m_currentTime{*this, currentTimeKey, 0.0};
    Property<double> m_duration{*this, durationKey, 0.0};
    Property<float> m_rate{*this, rateKey, 1.0f};
};

}  // namespace tovrin
