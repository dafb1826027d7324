/*
 * Owns at most one media player and turns its position into the pane's playback time.
 * preparePlayer first tears down the previous player, then wires up audio, diagnostics and signals
 * before it opens the file. A repeating timer polls the position, and each reading carries the
 * generation of its player, so one that arrives late can be told from the current player's. seek
 * works with that timer through m_pendingSeekMs and m_seekTargetMs, which hold back old positions
 * until the player has moved.
 */
#include "Tovrin/browserui/gallery_video_controller.h"

#include "Tovrin/playback/media_file_player.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <cmath>
#include <utility>

namespace tovrin {
namespace {

std::atomic<int> g_livePlayers{0};

// Counts a player while it lives; a child, since the player disconnects
// every signal, destroyed included, as it goes.
class LivePlayerCount final : public QObject {
public:
    explicit LivePlayerCount(QObject* player) : QObject(player) { ++g_livePlayers; }
    ~LivePlayerCount() override { --g_livePlayers; }
};

}  // namespace

GalleryVideoController::GalleryVideoController(QObject* parent) : QObject(parent) {
    m_time.onChanged = [this] { emit changed(); };
}

GalleryVideoController::~GalleryVideoController() {
    // Cuts the callback first, so that endPlayer, called from stopPlayback, no longer emits
    // through it.
    m_time.onChanged = nullptr;
    stopPlayback();
}

int GalleryVideoController::livePlayers() { return g_livePlayers.load(); }

void GalleryVideoController::preparePlayer(const std::optional<std::filesystem::path>& url) {
    stopPlayback();
    // Stored after stopPlayback, which clears m_url.
    m_url = url;
    if (!url) {
        emit changed();
        return;
    }
    preferFfmpegMediaBackend();
    auto* player = new QMediaPlayer;
    new LivePlayerCount(player);
    if (onPlayerCreated) onPlayerCreated(player);
    m_audio = attachAudioOutputIfADeviceExists(*player, player);
    m_player = player;
    m_item = std::make_unique<MediaPlayerItem>(*player);
    m_diagnostics = std::make_unique<PlayerItemDiagnostics>(PlaybackFailureDiagnostic::Context::browserGallery,
                                                            [](const PlaybackFailureDiagnostic&) {});
    m_diagnostics->observe(m_item.get());
    connect(player, &QMediaPlayer::playbackStateChanged, this, [this] { emit changed(); });
    // A seek asked for while the file is still opening would be dropped.
    connect(player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (!m_pendingSeekMs || !m_player) return;
        if (status != QMediaPlayer::LoadedMedia && status != QMediaPlayer::BufferedMedia) return;
        m_player->setPosition(*std::exchange(m_pendingSeekMs, std::nullopt));
    });
    // The source is set after the signals are connected, so that no status change from opening the
    // file is missed.
    player->setSource(QUrl::fromLocalFile(QString::fromStdString(url->string())));
    // Must precede observeTime, which dereferences the current generation.
    m_time.beginPlayer();
    observeTime();
    emit changed();
}

void GalleryVideoController::observeTime() {
    m_timeObserver = new QTimer(this);
    m_timeObserver->setInterval(kGalleryTimeObserverIntervalMs);
    const std::uint64_t generation = *m_time.currentGeneration();
    QPointer<QMediaPlayer> player = m_player;
    connect(m_timeObserver, &QTimer::timeout, this, [this, generation, player] {
        // Until a seek lands the player still reports the old place (at most
        // a second of ticks, for a seek that lands elsewhere).
        if (!player || m_pendingSeekMs) return;
        const qint64 position = player->position();
        if (m_seekTargetMs) {
            // For a seek to 12500 ms, positions from 12450 to 13500 count as landed. Anything else
            // is skipped for three ticks and accepted on the fourth, so a seek that ends elsewhere
            // can't freeze the time.
            const bool landed = position >= *m_seekTargetMs - 50 && position <= *m_seekTargetMs + 1000;
            if (!landed && ++m_seekTicks < 4) return;
            m_seekTargetMs.reset();
        }
        const double seconds = double(position) / 1000.0;
        // Applied on a later turn, and only if this player is still the pane's.
        QMetaObject::invokeMethod(
            this, [this, generation, seconds] { m_time.report(generation, seconds); }, Qt::QueuedConnection);
    });
    m_timeObserver->start();
}

void GalleryVideoController::stopPlayback() {
    // Noted before the teardown, so that a call with nothing to stop skips the closing signal.
    const bool had = m_player || m_timeObserver || m_diagnostics;
    if (m_timeObserver) {
        m_timeObserver->stop();
        delete m_timeObserver;
        m_timeObserver = nullptr;
    }
    if (m_diagnostics) {
        m_diagnostics->stopObserving();
        m_diagnostics.reset();
    }
    if (m_player) {
        QMediaPlayer* player = m_player;
        // Cleared before pause and stop, whose signals are still connected: listeners that react
        // to changed then find no player, and the pending seek handler returns early.
        m_player = nullptr;
        player->pause();
        player->stop();
        player->setSource(QUrl());
        player->disconnect(this);
        player->deleteLater();
    }
    // The item listens to the player: it goes after the player stopped talking.
    m_item.reset();
    m_audio = nullptr;
    m_pendingSeekMs.reset();
    m_seekTargetMs.reset();
    m_url.reset();
    m_time.endPlayer();
    if (had) emit changed();
}

void GalleryVideoController::togglePlayback() {
    if (!m_player) return;
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
    else
        m_player->play();
}

void GalleryVideoController::seek(double seconds) {
    // NaN and infinity are turned away here because they have no meaningful millisecond value to
    // round to.
    if (!m_player || !std::isfinite(seconds)) return;
    m_time.seek(seconds);
    // 12.5 gives 12500, and a negative time such as -3 gives 0.
    const qint64 ms = qint64(std::llround(std::max(seconds, 0.0) * 1000));
    m_seekTargetMs = ms;
    m_seekTicks = 0;
    const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
    // While the file opens, the position waits for the mediaStatusChanged handler; a second seek
    // in that time replaces the first.
    if (status == QMediaPlayer::NoMedia || status == QMediaPlayer::LoadingMedia)
        m_pendingSeekMs = ms;
    else
        m_player->setPosition(ms);
    m_player->play();
}

bool GalleryVideoController::isTimeObserverActive() const { return m_timeObserver && m_timeObserver->isActive(); }

bool GalleryVideoController::isPlaying() const {
    return m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
}

}  // namespace tovrin
