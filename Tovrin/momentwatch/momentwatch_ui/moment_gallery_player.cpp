/*
 * Plays one video Moment from its start to its end: targetFor() decides whether there is something
 * to play, refresh() releases the old QMediaPlayer and builds a new one, and the player's signals
 * drive the rest. Loading leads to the seek to the start; position and state reports lead to
 * checkEnd() and armEndTimer(), which keep re-arming the timer until the end is reached. stop()
 * raises m_generation, and the handlers compare the number they captured with it, so late signals
 * do nothing.
 */
#include "Tovrin/momentwatch/momentwatch_ui/moment_gallery_player.h"

#include "Tovrin/momentwatch/results/moment_presentation.h"
#include "Tovrin/playback/media_file_player.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace tovrin {

std::optional<MomentGalleryPlayer::Target> MomentGalleryPlayer::targetFor(
    const std::optional<MomentMatch>& previewed, bool galleryMode, const std::set<std::string>& unreachableMediaPaths) {
    if (!galleryMode || !previewed) return std::nullopt;
    if (momentMediaKind(*previewed) != MediaKind::video || unreachableMediaPaths.contains(previewed->mediaPath))
        return std::nullopt;
    // Clamps before rounding: 12.3456 s becomes 12346 ms, and a start of -0.2 s becomes 0.
    auto ms = [](double seconds) { return qint64(std::llround(std::max(seconds, 0.0) * 1000)); };
    return Target{previewed->id(), std::filesystem::path(previewed->mediaPath), ms(previewed->interval.startSeconds()),
                  ms(previewed->interval.endSeconds())};
}

MomentGalleryPlayer::MomentGalleryPlayer(QObject* parent) : QObject(parent), m_endTimer(new QTimer(this)) {
    m_endTimer->setSingleShot(true);
    m_endTimer->setTimerType(Qt::PreciseTimer);
}

MomentGalleryPlayer::~MomentGalleryPlayer() { stop(); }

QMediaPlayer* MomentGalleryPlayer::playerFor(const MomentMatchID& moment) const {
    return m_player && m_target && m_target->moment == moment ? m_player.data() : nullptr;
}

bool MomentGalleryPlayer::isEndTimerArmed() const { return m_endTimer->isActive(); }

// The target comes by value, because stop() clears m_target. Listeners hear changed() from stop()
// when there was a player, and again once the new source is set.
void MomentGalleryPlayer::refresh(std::optional<Target> target) {
    stop();
    if (!target) return;
    m_target = std::move(target);
    preferFfmpegMediaBackend();
    auto* player = new QMediaPlayer;
    ++m_made;
    // Runs before the audio output, the signal handlers and the source are attached.
    if (onPlayerCreated) onPlayerCreated(player);
    m_audio = attachAudioOutputIfADeviceExists(*player, player);
    m_player = player;
    m_item = std::make_unique<MediaPlayerItem>(*player);
    m_diagnostics = std::make_unique<PlayerItemDiagnostics>(PlaybackFailureDiagnostic::Context::momentWatchGallery,
                                                            [](const PlaybackFailureDiagnostic&) {});
    m_diagnostics->observe(m_item.get());
    const std::uint64_t generation = m_generation;
    connect(player, &QMediaPlayer::mediaStatusChanged, this, [this, generation] { mediaStatusChanged(generation); });
    connect(player, &QMediaPlayer::positionChanged, this, [this, generation] {
        checkEnd(generation);
        armEndTimer(generation);
    });
    connect(player, &QMediaPlayer::playbackStateChanged, this, [this, generation] {
        armEndTimer(generation);
        emit changed();
    });
    connect(m_endTimer, &QTimer::timeout, player, [this, generation] { checkEnd(generation); });
    player->setSource(QUrl::fromLocalFile(QString::fromStdString(m_target->file.string())));
    emit changed();
}

void MomentGalleryPlayer::mediaStatusChanged(std::uint64_t generation) {
    // A load that finishes for a player released since changes nothing.
    if (generation != m_generation || !m_player || m_positioned) return;
    const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
    if (status != QMediaPlayer::LoadedMedia && status != QMediaPlayer::BufferedMedia) return;
    // Set once per player, so a later step from LoadedMedia to BufferedMedia does not seek back to
    // the start.
    m_positioned = true;
    m_player->setPosition(m_target->startMs);
    // Paused rather than stopped: the picture shows the Moment's start.
    if (m_player->playbackState() == QMediaPlayer::StoppedState) m_player->pause();
    emit changed();
}

void MomentGalleryPlayer::armEndTimer(std::uint64_t generation) {
    if (generation != m_generation || !m_player) return;
    if (m_player->playbackState() != QMediaPlayer::PlayingState) {
        m_endTimer->stop();
        return;
    }
    // The floor avoids dividing by zero. With the end at 12000 ms, the position at 9000 and a rate
    // of 2, the timer gets 1500 ms; the one-day cap keeps the value within int, and a position
    // past the end gives 0.
    const double rate = std::max(0.01, m_player->playbackRate());
    const qint64 remaining = m_target->endMs - m_player->position();
    m_endTimer->start(int(std::clamp<qint64>(qint64(double(remaining) / rate), 0, 24 * 3600 * 1000)));
}

void MomentGalleryPlayer::checkEnd(std::uint64_t generation) {
    if (generation != m_generation || !m_player || m_player->playbackState() != QMediaPlayer::PlayingState) return;
    // The timer follows the clock, not the media, so it can fire early when playback stalls; the
    // wait is then computed again from the actual position.
    if (m_player->position() < m_target->endMs) {
        armEndTimer(generation);
        return;
    }
    m_endTimer->stop();
    m_player->pause();
}

void MomentGalleryPlayer::togglePlayback() {
    if (!m_player) return;
    if (m_player->playbackState() == QMediaPlayer::PlayingState) {
        m_player->pause();
        return;
    }
    // Paused at the end: the Moment plays again from its start.
    if (m_positioned && m_player->position() >= m_target->endMs) m_player->setPosition(m_target->startMs);
    m_player->play();
}

void MomentGalleryPlayer::stop() {
    const bool had = m_player || m_target;
    ++m_generation;
    m_endTimer->stop();
    m_endTimer->disconnect();
    if (m_diagnostics) {
        m_diagnostics->stopObserving();
        m_diagnostics.reset();
    }
    if (m_player) {
        QMediaPlayer* player = m_player;
        // Cleared before the player is shut down, so playerFor() no longer hands out a player that
        // is going away.
        m_player = nullptr;
        player->disconnect(this);
        player->stop();
        player->setSource(QUrl());
        // Deferred, since stop() can be reached from a signal the player is still emitting.
        player->deleteLater();
    }
    // The item listens to the player: it goes once the player stopped talking.
    m_item.reset();
    m_audio = nullptr;
    m_target.reset();
    m_positioned = false;
    if (had) emit changed();
}

}  // namespace tovrin
