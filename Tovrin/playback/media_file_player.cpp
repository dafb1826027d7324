/*
 * Plays one local media file at a time and mirrors the player's state into observable values.
 * Control calls go through the transport, and changes come back as signals that update playing,
 * position, duration and rate, with milliseconds turned into seconds. A MediaPlayerItem per load
 * translates Qt's errors and media states into ready or failed. The title doubles as the sign that
 * a file is loaded.
 */
#include "Tovrin/playback/media_file_player.h"

#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoSink>

#include <algorithm>
#include <cmath>

namespace tovrin {

void preferFfmpegMediaBackend() {
    // Qt Multimedia reads this variable when it first loads its backend, so it must be set before
    // any player exists. A value already in the environment wins; an empty one counts as unset.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

QAudioOutput* attachAudioOutputIfADeviceExists(QMediaPlayer& player, QObject* owner) {
    // Without a device the player gets no audio output, and callers must expect nullptr.
    if (QMediaDevices::audioOutputs().isEmpty()) return nullptr;
    auto* output = new QAudioOutput(owner);
    player.setAudioOutput(output);
    return output;
}

MediaPlayerItem::MediaPlayerItem(QMediaPlayer& player, QObject* parent) : PlayerItem(parent) {
    connect(&player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString&) {
        if (error == QMediaPlayer::NoError) return;
        const Error failure{QString::fromLatin1(kErrorDomain), qint64(error)};
        // An error after the item became ready is reported as a playback failure and leaves the
        // status alone; before that, the item itself has failed.
        if (status() == Status::readyToPlay)
            emit playbackFailed(failure.domain, failure.code);
        else
            markFailed(failure);
    });
    // The item is the connection's context, so destroying it disconnects the lambda and a replaced
    // item hears nothing more from the shared player.
    connect(&player, &QMediaPlayer::mediaStatusChanged, this, [this, &player](QMediaPlayer::MediaStatus mediaStatus) {
        switch (mediaStatus) {
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::BufferingMedia:
        case QMediaPlayer::BufferedMedia:
            // Qt 6.4's FFmpeg backend reports the media loaded even after it
            // failed to open it; a failed item stays failed.
            markReady();
            break;
        case QMediaPlayer::InvalidMedia:
            // InvalidMedia can arrive without an error set; the item then fails without details.
            markFailed(player.error() != QMediaPlayer::NoError
                           ? std::optional<Error>(Error{QString::fromLatin1(kErrorDomain), qint64(player.error())})
                           : std::nullopt);
            break;
        default:
            break;
        }
    });
}

MediaFilePlayer::MediaFilePlayer(Options options, QObject* parent) : ObservableObject(parent), m_options(options) {
    // Must stay ahead of the QMediaPlayer below, whose creation fixes the backend.
    preferFfmpegMediaBackend();
    m_player = new QMediaPlayer(this);
    m_sink = new QVideoSink(this);
    m_player->setVideoSink(m_sink);
    m_transport = std::make_unique<MediaPlayerTransport>(*m_player, MediaPlayerTransport::Options{.audioOnly = !options.isVideo});
    connect(m_transport.get(), &MediaPlayerTransport::playingChanged, this, [this](bool playing) { m_playing.set(playing); });
    connect(m_transport.get(), &MediaPlayerTransport::positionChanged, this,
            [this](qint64 ms) { m_currentTime.set(double(ms) / 1000.0); });
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 ms) { m_duration.set(double(ms) / 1000.0); });
    connect(m_player, &QMediaPlayer::playbackRateChanged, this, [this](qreal rate) { m_rate.set(float(rate)); });
}

MediaFilePlayer::~MediaFilePlayer() {
    // The item and the transport go first: they listen to the player.
    m_item.reset();
    m_transport.reset();
}

bool MediaFilePlayer::hasAudioOutput() const { return m_transport->hasSoundOutput(); }

void MediaFilePlayer::load(const std::filesystem::path& file, std::optional<std::string> title) {
    m_transport->stop();
    // Created before setSource so that it hears the states of the new load from the start; the old
    // item goes away here.
    m_item = std::make_unique<MediaPlayerItem>(*m_player);
    m_currentTime.set(0);
    m_duration.set(0);
    // A title is set even when the caller gives none, because play() does nothing without one.
    m_title.set(title ? std::move(title) : std::optional<std::string>(file.filename().string()));
    m_player->setSource(QUrl::fromLocalFile(QString::fromStdString(file.string())));
}

void MediaFilePlayer::unload() {
    m_transport->stop();
    m_player->setSource(QUrl());
    m_item.reset();
    // From here play() is a no-op until the next load.
    m_title.set(std::nullopt);
    m_currentTime.set(0);
    m_duration.set(0);
}

void MediaFilePlayer::play() {
    if (m_title.get()) m_transport->play();
}

void MediaFilePlayer::pause() { m_transport->pause(); }

void MediaFilePlayer::togglePlayPause() {
    if (m_transport->isPlaying())
        pause();
    else
        play();
}

void MediaFilePlayer::seek(double seconds) {
    if (!std::isfinite(seconds)) return;
    double target = std::max(seconds, 0.0);
    // A duration of 0 means not yet known, so there is no upper limit then. With 60 known, 75
    // becomes 60; -5 becomes 0 either way.
    if (m_duration.get() > 0) target = std::min(target, m_duration.get());
    m_transport->setPosition(qint64(std::llround(target * 1000)));
    // Shows the target at once instead of waiting for the transport's positionChanged.
    m_currentTime.set(target);
}

void MediaFilePlayer::setPlaybackRate(float rate) {
    // Zero, negative and non-finite rates are ignored and the previous rate stays; stopping is
    // left to pause().
    if (!std::isfinite(rate) || rate <= 0) return;
    m_transport->setPlaybackRate(rate);
    m_rate.set(rate);
}

}  // namespace tovrin
