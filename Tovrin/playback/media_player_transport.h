#pragma once
// The transport of one QMediaPlayer that keeps time with or without a sound
// device. A QAudioOutput is attached only while QMediaDevices lists an
// output: Qt Multimedia 6.4's FFmpeg back end crashes with an output and no
// device, and plays on at a standing position when the device of its output
// goes. Without an output the back end keeps no clock for media without
// pictures, so a clock of our own moves the position at the player's rate,
// honours seeks and ends the media at its length, while the player itself
// waits paused. The devices are read on every change signal and once a
// second, as Qt 6.4's PulseAudio back end signals neither a sink that comes
// nor one that goes: when an output appears it is attached and the player
// carries on from the clock's position and play state, without reopening;
// when the last one goes the clock carries on from the player's.
//
//   auto transport = std::make_unique<MediaPlayerTransport>(player, MediaPlayerTransport::Options{.audioOnly = true});
//   QObject::connect(transport.get(), &MediaPlayerTransport::ended, ...);
//   transport->play();
//   transport->position();  // ms; moving while playing, sound or not
//
// Two things Qt 6.4 cannot do are left to the next start of the process,
// which plays silently until then: a sound server that starts after the
// process first looked for devices is never seen (it connects to PulseAudio
// once), and once a device goes from under a stream that is playing its
// PulseAudio back end answers no more (an output attached after that would
// stand still), so no transport attaches one again.
//
// The player must outlive the transport and have no audio output of its
// own; the transport's output is the player's child. Main thread only.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QAudioOutput;
class QMediaDevices;
class QMediaPlayer;

namespace tovrin {

class MediaPlayerTransport final : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Never leave the time to the back end without sound (a player of
        // sound alone); otherwise only once the media shows it has no pictures.
        bool audioOnly = false;
        // How often the devices are read again.
        int deviceCheckMilliseconds = 1000;
    };

    // How the position moves: the player with sound, the player kept by its
    // pictures, or our clock.
    enum class Clock { sound, pictures, silent };

    MediaPlayerTransport(QMediaPlayer& player, Options options, QObject* parent = nullptr);
    ~MediaPlayerTransport() override;

    // Milliseconds.
    qint64 position() const;
    // Not below 0; the clock also not beyond the media's length.
    void setPosition(qint64 milliseconds);
    bool isPlaying() const;
    // From the start again at the end.
    void play();
    void pause();
    // Stops at 0.
    void stop();
    void setPlaybackRate(qreal rate);
    // 0 ... 1, kept for an output attached later.
    void setVolume(float volume);

    Clock clock() const { return m_clock; }
    bool hasSoundOutput() const { return m_output != nullptr; }
    QAudioOutput* audioOutput() const { return m_output; }
    // Reads the devices now (as each change signal and the check every second do).
    void checkDevices();

signals:
    void playingChanged(bool playing);
    // The player's own; every 100 ms while our clock runs.
    void positionChanged(qint64 milliseconds);
    void soundOutputChanged(bool hasSoundOutput);
    // The media played to its end.
    void ended();

private:
    Clock wantedClock() const;
    void switchClock();
    void attachOutput();
    void detachOutput();
    qint64 silentPosition() const;
    void startSilentClock();
    void runSilentClock();
    void holdSilentClock();
    void silentMediaFailed();
    void scheduleSilentEnd();
    void silentEndReached();
    void rateChanged(qreal rate);
    void mediaReplaced();
    void publishPlaying();

    QMediaPlayer& m_player;
    Options m_options;
    QMediaDevices* m_devices;
    QAudioOutput* m_output = nullptr;
    float m_volume = 1;
    Clock m_clock = Clock::pictures;
    bool m_switching = false;
    bool m_publishedPlaying = false;
    // Our clock: the position when it last started or was set, and the time
    // since (none while it waits for the media to load).
    qint64 m_silentBase = 0;
    bool m_silentRunning = false;
    qreal m_rate = 1;
    QElapsedTimer m_silentElapsed;
    QTimer m_silentTicks;
    QTimer m_silentEnd;
    QTimer m_deviceCheck;
};

}  // namespace tovrin
