/*
 * Keeps one position and one play state for a QMediaPlayer, whichever of three clocks moves the
 * time. wantedClock picks the clock from the listed devices and the loaded media, and switchClock
 * moves to it. The public calls branch on m_clock: they go through to the player, or work on our
 * own clock, whose position is m_silentBase plus the time in m_silentElapsed times the rate. While
 * our clock is in charge the player's position and state signals are held back; changes of play
 * state go out through publishPlaying.
 */
#include "Tovrin/playback/media_player_transport.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovrin {

namespace {

// Paces the reports alone: the position is computed from elapsed time, so a late tick loses
// nothing.
constexpr int kSilentTickMilliseconds = 100;

// Qt 6.4's PulseAudio back end stops answering, for the rest of the process,
// once a device goes from under a stream that is playing: an output attached
// after that never moves, and its player never finishes tearing down. Sound
// waits for the next start then.
bool s_soundLostWhilePlaying = false;

// EndOfMedia counts too, so media that has played out can start again without waiting for another
// load.
bool hasLoaded(QMediaPlayer::MediaStatus status) {
    switch (status) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::EndOfMedia: return true;
    default: return false;
    }
}

}  // namespace

MediaPlayerTransport::MediaPlayerTransport(QMediaPlayer& player, Options options, QObject* parent)
    : QObject(parent), m_player(player), m_options(options), m_devices(new QMediaDevices(this)),
      m_rate(player.playbackRate()) {
    connect(m_devices, &QMediaDevices::audioOutputsChanged, this, &MediaPlayerTransport::checkDevices);
    // A zero interval would make QTimer fire on every pass of the event loop.
    m_deviceCheck.setInterval(std::max(options.deviceCheckMilliseconds, 1));
    connect(&m_deviceCheck, &QTimer::timeout, this, &MediaPlayerTransport::checkDevices);
    m_deviceCheck.start();

    m_silentTicks.setInterval(kSilentTickMilliseconds);
    connect(&m_silentTicks, &QTimer::timeout, this, [this] { emit positionChanged(silentPosition()); });
    m_silentEnd.setSingleShot(true);
    // A coarse timer may be off by 5 percent, which is 3 s for an end 60 s away.
    m_silentEnd.setTimerType(Qt::PreciseTimer);
    connect(&m_silentEnd, &QTimer::timeout, this, &MediaPlayerTransport::silentEndReached);

    connect(&m_player, &QMediaPlayer::playbackStateChanged, this, [this] {
        if (m_clock != Clock::silent) publishPlaying();
    });
    connect(&m_player, &QMediaPlayer::positionChanged, this, [this](qint64 milliseconds) {
        if (m_clock != Clock::silent && !m_switching) emit positionChanged(milliseconds);
    });
    connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia && m_clock != Clock::silent && !m_switching) emit ended();
        // Whether the media has pictures is known once it has loaded; our
        // clock, asked to play before then, starts now.
        if (status == QMediaPlayer::LoadedMedia) {
            switchClock();
            // Needed when our clock was in charge before the load, as switchClock then returns at
            // once. If the switch has just started the clock itself, m_silentElapsed is valid and
            // it is not started twice.
            if (m_clock == Clock::silent && m_silentRunning && !m_silentElapsed.isValid()) runSilentClock();
        }
        if (status == QMediaPlayer::InvalidMedia) silentMediaFailed();
    });
    connect(&m_player, &QMediaPlayer::errorOccurred, this, &MediaPlayerTransport::silentMediaFailed);
    connect(&m_player, &QMediaPlayer::hasVideoChanged, this, &MediaPlayerTransport::switchClock);
    connect(&m_player, &QMediaPlayer::durationChanged, this, &MediaPlayerTransport::scheduleSilentEnd);
    connect(&m_player, &QMediaPlayer::playbackRateChanged, this, &MediaPlayerTransport::rateChanged);
    connect(&m_player, &QMediaPlayer::sourceChanged, this, &MediaPlayerTransport::mediaReplaced);

    m_clock = wantedClock();
    if (m_clock == Clock::sound) attachOutput();
    // Seeded so that the first playingChanged reports a change from the state found here.
    m_publishedPlaying = isPlaying();
}

MediaPlayerTransport::~MediaPlayerTransport() {
    // The player outlives us; nothing of it may call back in.
    disconnect(&m_player, nullptr, this, nullptr);
}

// A usable device wins over everything else. Without one, audioOnly settles it before the media
// has loaded; other media stays on pictures until it has loaded and shows none.
MediaPlayerTransport::Clock MediaPlayerTransport::wantedClock() const {
    if (!s_soundLostWhilePlaying && !QMediaDevices::audioOutputs().isEmpty()) return Clock::sound;
    if (m_options.audioOnly) return Clock::silent;
    if (hasLoaded(m_player.mediaStatus()) && !m_player.hasVideo()) return Clock::silent;
    return Clock::pictures;
}

void MediaPlayerTransport::checkDevices() {
    if (wantedClock() != m_clock) {
        switchClock();
        return;
    }
    // The output's own device went while another stayed: the default takes over.
    if (!m_output) return;
    // With headphones and speakers listed, pulling the headphones leaves the wanted clock at
    // sound, so switchClock would not act; the output is moved to the default device instead.
    const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
    if (!outputs.contains(m_output->device())) m_output->setDevice(QMediaDevices::defaultAudioOutput());
}

// The position and the play state carry over from one clock to the other.
void MediaPlayerTransport::switchClock() {
    const Clock wanted = wantedClock();
    if (wanted == m_clock || m_switching) return;
    // Read before m_clock changes, because position() and isPlaying() answer for the clock in
    // charge.
    const qint64 at = position();
    const bool playing = isPlaying();
    const bool hadOutput = hasSoundOutput();
    m_switching = true;
    // The flag is shared by the whole process: from here on wantedClock gives no transport the
    // sound clock, even if a device comes back.
    if (m_clock == Clock::sound && playing && QMediaDevices::audioOutputs().isEmpty()) s_soundLostWhilePlaying = true;
    if (m_clock == Clock::silent)
        holdSilentClock();
    else if (m_player.playbackState() == QMediaPlayer::PlayingState)
        m_player.pause();
    if (m_clock == Clock::sound) detachOutput();
    m_clock = wanted;
    if (m_clock == Clock::sound) attachOutput();
    if (m_clock == Clock::silent) {
        m_silentBase = at;
        if (playing) startSilentClock();
    } else {
        // The player stood still while our clock ran, so it has to be moved to where that clock
        // got to before it plays.
        if (hasLoaded(m_player.mediaStatus())) m_player.setPosition(at);
        if (playing) m_player.play();
    }
    // Cleared first, since publishPlaying returns while it is set. The pause and play above thus
    // cause no playingChanged of their own.
    m_switching = false;
    publishPlaying();
    if (hasSoundOutput() != hadOutput) emit soundOutputChanged(hasSoundOutput());
}

void MediaPlayerTransport::attachOutput() {
    m_output = new QAudioOutput(&m_player);
    m_output->setVolume(m_volume);
    m_player.setAudioOutput(m_output);
}

void MediaPlayerTransport::detachOutput() {
    if (!m_output) return;
    // Taken from the player before it is deleted, so the player does not keep a pointer to a dead
    // output.
    m_player.setAudioOutput(nullptr);
    delete std::exchange(m_output, nullptr);
}

qint64 MediaPlayerTransport::position() const {
    return m_clock == Clock::silent ? silentPosition() : std::max<qint64>(m_player.position(), 0);
}

// From a base of 10000 ms, 2 s at rate 1.5 give 13000; a length of 12000 holds that at 12000. A
// length of 0 means unknown and sets no limit.
qint64 MediaPlayerTransport::silentPosition() const {
    qint64 at = m_silentBase;
    if (m_silentRunning && m_silentElapsed.isValid() && m_rate > 0)
        at += static_cast<qint64>(std::llround(static_cast<double>(m_silentElapsed.nsecsElapsed()) / 1e6 * m_rate));
    const qint64 length = m_player.duration();
    return length > 0 ? std::min(at, length) : at;
}

void MediaPlayerTransport::setPosition(qint64 milliseconds) {
    milliseconds = std::max<qint64>(milliseconds, 0);
    if (m_clock != Clock::silent) {
        m_player.setPosition(milliseconds);
        return;
    }
    const qint64 length = m_player.duration();
    m_silentBase = length > 0 ? std::min(milliseconds, length) : milliseconds;
    // Time counts from the new base. A clock that is held or waiting for its media has no valid
    // elapsed time and stays that way.
    if (m_silentElapsed.isValid()) m_silentElapsed.start();
    scheduleSilentEnd();
    emit positionChanged(m_silentBase);
}

bool MediaPlayerTransport::isPlaying() const {
    return m_clock == Clock::silent ? m_silentRunning : m_player.playbackState() == QMediaPlayer::PlayingState;
}

void MediaPlayerTransport::play() {
    if (m_clock != Clock::silent) {
        m_player.play();
        return;
    }
    if (m_player.source().isEmpty()) return;
    startSilentClock();
    publishPlaying();
}

void MediaPlayerTransport::pause() {
    if (m_clock != Clock::silent) {
        m_player.pause();
        return;
    }
    holdSilentClock();
    publishPlaying();
}

void MediaPlayerTransport::stop() {
    m_player.stop();
    if (m_clock != Clock::silent) return;
    holdSilentClock();
    m_silentBase = 0;
    publishPlaying();
    emit positionChanged(0);
}

void MediaPlayerTransport::setPlaybackRate(qreal rate) {
    m_player.setPlaybackRate(rate);
    // Applied directly in case the back end does not signal the change; if it does, the second
    // call finds the same rate and returns.
    rateChanged(rate);
}

void MediaPlayerTransport::setVolume(float volume) {
    m_volume = volume;
    if (m_output) m_output->setVolume(volume);
}

// Playing from now; the time moves once the media has loaded (a file that
// will not open never moves it).
void MediaPlayerTransport::startSilentClock() {
    if (m_silentRunning) return;
    const qint64 length = m_player.duration();
    if (length > 0 && m_silentBase >= length) m_silentBase = 0;
    m_silentRunning = true;
    if (hasLoaded(m_player.mediaStatus())) runSilentClock();
}

void MediaPlayerTransport::runSilentClock() {
    m_silentElapsed.start();
    m_silentTicks.start();
    scheduleSilentEnd();
}

void MediaPlayerTransport::holdSilentClock() {
    // Must come first: silentPosition adds the elapsed time only while the two members reset below
    // are still set.
    m_silentBase = silentPosition();
    m_silentRunning = false;
    m_silentElapsed.invalidate();
    m_silentTicks.stop();
    m_silentEnd.stop();
}

void MediaPlayerTransport::silentMediaFailed() {
    // A failure may arrive both as an error and as InvalidMedia; the second finds the clock held
    // and does nothing.
    if (m_clock != Clock::silent || !m_silentRunning) return;
    holdSilentClock();
    publishPlaying();
}

void MediaPlayerTransport::scheduleSilentEnd() {
    m_silentEnd.stop();
    const qint64 length = m_player.duration();
    if (!m_silentElapsed.isValid() || length <= 0 || m_rate <= 0) return;
    // At 45000 of 60000 ms and rate 1.5, 15000 / 1.5 leaves 10000 ms. Rounded up so as not to fire
    // early, and clamped to the int that QTimer takes.
    const double remaining = static_cast<double>(length - silentPosition()) / m_rate;
    m_silentEnd.start(static_cast<int>(std::clamp(std::ceil(remaining), 0.0, double(std::numeric_limits<int>::max()))));
}

void MediaPlayerTransport::silentEndReached() {
    const qint64 length = m_player.duration();
    if (!m_silentRunning || length <= 0) return;
    // The timer fired before the position got there, so it is set again for the rest.
    if (silentPosition() < length) {
        scheduleSilentEnd();
        return;
    }
    holdSilentClock();
    m_silentBase = length;
    // The clock is already held at the end when these go out, so a listener that calls play() on
    // ended() starts again from 0.
    emit positionChanged(length);
    publishPlaying();
    emit ended();
}

void MediaPlayerTransport::rateChanged(qreal rate) {
    if (rate == m_rate) return;
    // Time so far is booked at the old rate before m_rate changes. After 4 s at rate 1, a change
    // to 2 would otherwise count them as 8 s.
    if (m_silentElapsed.isValid()) {
        m_silentBase = silentPosition();
        m_silentElapsed.start();
    }
    m_rate = rate;
    scheduleSilentEnd();
}

// Another file: our clock starts again from nothing.
void MediaPlayerTransport::mediaReplaced() {
    // Held and zeroed before the switch, so that from our clock switchClock carries over position
    // 0 and not playing.
    holdSilentClock();
    m_silentBase = 0;
    switchClock();
    publishPlaying();
}

void MediaPlayerTransport::publishPlaying() {
    if (m_switching) return;
    const bool playing = isPlaying();
    if (playing == m_publishedPlaying) return;
    m_publishedPlaying = playing;
    emit playingChanged(playing);
}

}  // namespace tovrin
