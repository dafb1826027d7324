/*
 * Drives one audio file at a time through an AudioPlayer and mirrors its position, length, rate,
 * volume and play state in observable properties. load() asks the opener for a player,
 * finishLoad() rejects outdated answers, and installPlayer() replaces the old player and applies a
 * waiting seek. While playing, a repeating timer calls progressTick(), which copies the player's
 * state and moves range playback along. Callbacks can arrive late or from a replaced player, so
 * they are checked against the load generation or the current player.
 */
#include "audio_viewer_state.h"

#include "Tovrin/core/failure_reporter.h"
#include "Tovrin/playback/now_playing_coordinator.h"
#include "Tovrin/playback/playback_failure_diagnostic.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tovrin {
namespace {

constexpr const char* kCodeSeparator = "\n\nCode: ";

class QtAudioProgressTimer final : public AudioProgressTimer {
public:
    void start(double intervalSeconds, std::function<void()> tick) override {
        // A restart first drops the old connection; otherwise both the old and the new tick would
        // run on each timeout. The interval is rounded to whole milliseconds, so 0.25 s becomes
        // 250.
        m_timer.stop();
        QObject::disconnect(m_connection);
        m_timer.setInterval(static_cast<int>(std::lround(intervalSeconds * 1000)));
        m_connection = QObject::connect(&m_timer, &QTimer::timeout, std::move(tick));
        m_timer.start();
    }
    void stop() override {
        m_timer.stop();
        QObject::disconnect(m_connection);
    }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    QMetaObject::Connection m_connection;
};

// Keeps a position and a play state; the length is the listing's.
class HeldAudioPlayer final : public AudioPlayer {
public:
    explicit HeldAudioPlayer(double duration) : m_duration(duration) {}
    double duration() const override { return m_duration; }
    double currentTime() const override { return m_time; }
    void setCurrentTime(double seconds) override { m_time = seconds; }
    bool isPlaying() const override { return m_playing; }
    void play() override { m_playing = true; }
    void pause() override { m_playing = false; }
    void stop() override { m_playing = false; }
    void setRate(float) override {}
    void setVolume(float) override {}
    void setFinishedHandler(std::function<void(AudioPlayer*)>) override {}

private:
    double m_duration;
    double m_time = 0;
    bool m_playing = false;
};

class HeldAudioPlayerOpener final : public AudioPlayerOpener {
public:
    void open(const QUrl&, std::optional<double> durationHint, Done done) override {
        const double duration = durationHint && std::isfinite(*durationHint) && *durationHint > 0 ? *durationHint : 0;
        // Answers before open() returns, so with this opener the whole of finishLoad() runs inside
        // performLoad().
        done({std::make_unique<HeldAudioPlayer>(duration), {}});
    }
};

// NaN, infinities and negative values become 0, which keeps the published times finite and lets 0
// stand for an unknown length.
double finiteOrZero(double value) { return std::isfinite(value) && value > 0 ? value : 0; }

}  // namespace

std::unique_ptr<AudioProgressTimer> makeQtAudioProgressTimer() { return std::make_unique<QtAudioProgressTimer>(); }

std::shared_ptr<AudioPlayerOpener> makeHeldAudioPlayerOpener() { return std::make_shared<HeldAudioPlayerOpener>(); }

AudioViewerState::AudioViewerState() : AudioViewerState(Services{}) {}

AudioViewerState::AudioViewerState(Services services) : m_services(std::move(services)) {
    if (!m_services.opener) m_services.opener = makeHeldAudioPlayerOpener();
    if (!m_services.makeTimer) m_services.makeTimer = makeQtAudioProgressTimer;
    if (!m_services.reportFailure)
        m_services.reportFailure = [](const TovrinFailure& failure) { reportFailure(failure, TovrinErrorArea::media); };
}

AudioViewerState::~AudioViewerState() {
    // Handlers are removed before stop(), so that stopping cannot call back into a model under
    // destruction. An open still under way loses its task here, and its late player is stopped by
    // the callback in performLoad().
    stopProgressTimer();
    cancelLoadTask();
    if (const auto& player = m_player.get()) {
        player->setFinishedHandler({});
        player->setSoundOutputHandler({});
        player->stop();
    }
}

// Held until a player is installed or the loaded URL is loaded again. resetPlayback() leaves it
// alone, so it may be set before an unload and the following load.
void AudioViewerState::setPendingSeek(std::optional<PendingSeek> seek) { m_pendingSeek = std::move(seek); }

// MARK: loading

void AudioViewerState::load(const std::optional<FileItem>& item) {
    // No selection, or an item of another kind, empties the viewer instead of leaving the previous
    // file playing.
    if (!item || item->mediaKind != MediaKind::audio) {
        unload();
        return;
    }
    load(QUrl::fromLocalFile(QString::fromStdString(item->url.string())), item->durationSeconds);
}

void AudioViewerState::load(const QUrl& url, std::optional<double> durationHint) {
    if (url.isEmpty()) {
        unload();
        return;
    }
    // Loading the current file again keeps its player and position; only a waiting seek can move
    // it.
    if (m_loadedURL.get() == url) {
        applyPendingSeek(url);
        activateNowPlaying();
        return;
    }
    // With A loading as generation 1, a load of B makes it 2; A's answer then fails the comparison
    // in finishLoad().
    const std::int64_t generation = ++m_loadGeneration;
    cancelLoadTask();
    performLoad(url, durationHint, generation);
}

void AudioViewerState::performLoad(const QUrl& url, std::optional<double> durationHint, std::int64_t generation) {
    auto task = std::make_shared<LoadTask>();
    // Stored before open() is called because the answer may come at once. The callback holds only
    // a weak reference, so dropping m_loadTask is enough to make a later answer stop its player
    // and end.
    m_loadTask = task;
    std::weak_ptr<LoadTask> weakTask = task;
    QPointer<AudioViewerState> self(this);
    m_services.opener->open(url, durationHint, [self, url, generation, weakTask](AudioPlayerOpenResult result) {
        const auto task = weakTask.lock();
        if (!self || !task) {
            if (result.player) result.player->stop();
            return;
        }
        self->finishLoad(url, generation, task, std::move(result));
    });
}

void AudioViewerState::finishLoad(const QUrl& url, std::int64_t generation, const std::shared_ptr<LoadTask>& task,
                                  AudioPlayerOpenResult result) {
    // An outdated player is stopped explicitly, since it could otherwise sound until destroyed. An
    // outdated error goes unreported.
    if (task->cancelled || generation != m_loadGeneration) {
        if (result.player) result.player->stop();
        return;
    }
    if (m_loadTask == task) m_loadTask.reset();
    if (!result.player) {
        PlaybackFailureDiagnostic diagnostic{PlaybackFailureDiagnostic::Context::audioViewer, result.error.domain,
                                             result.error.code};
        const TovrinFailure failure = diagnostic.failure();
        m_services.reportFailure(failure);
        m_errorMessage.set(failure.presentation.message + kCodeSeparator + rawValue(failure.code));
        // Passing true keeps the message set just above, while everything belonging to the
        // previous file is cleared.
        resetPlayback(true);
        return;
    }
    installPlayer(std::move(result.player), url);
}

void AudioViewerState::installPlayer(std::unique_ptr<AudioPlayer> player, const QUrl& url) {
    QPointer<AudioViewerState> self(this);
    player->setFinishedHandler([self](AudioPlayer* who) {
        if (self) self->playerFinished(who);
    });
    player->setSoundOutputHandler([self](AudioPlayer* who) {
        // Ignores a player that is no longer current, whose device state says nothing about this
        // file.
        if (self && who && who == self->m_player.get().get()) self->m_playsSilently.set(!who->hasSoundOutput());
    });
    stopProgressTimer();
    // Must precede storing the new player, because releasePlayer() stops whatever m_player holds
    // and resets m_playsSilently.
    releasePlayer();
    m_player.set(std::shared_ptr<AudioPlayer>(std::move(player)));
    m_loadedURL.set(url);
    // Set before applyPendingSeek(), since seek() limits the target by this length. Rate returns
    // to 1 for the new file, whereas the volume of the replaced one carries over.
    m_duration.set(finiteOrZero(m_player.get()->duration()));
    m_currentTime.set(0);
    m_playbackRate.set(1);
    m_player.get()->setRate(1);
    applyVolume();
    m_isPlaying.set(false);
    m_playsSilently.set(!m_player.get()->hasSoundOutput());
    m_errorMessage.set(std::nullopt);
    applyPendingSeek(url);
    activateNowPlaying();
}

void AudioViewerState::unload() {
    cancelLoadTask();
    // Outdates any answer still to come, even though no new load follows.
    ++m_loadGeneration;
    resetPlayback(false);
}

void AudioViewerState::resetPlayback(bool keepErrorMessage) {
    if (const auto& player = m_player.get()) player->pause();
    m_isPlaying.set(false);
    stopProgressTimer();
    releasePlayer();
    m_loadedURL.set(std::nullopt);
    if (m_nowPlaying) m_nowPlaying->deactivate(this);
    m_currentTime.set(0);
    m_duration.set(0);
    m_playbackRate.set(1);
    // Runs after the player is released, so restoring the default volume changes the properties
    // without being heard.
    storeVolume(PlaybackVolume{});
    if (!keepErrorMessage) m_errorMessage.set(std::nullopt);
}

// A replaced player is silenced and its end no longer reaches the model.
void AudioViewerState::releasePlayer() {
    // This copy keeps the player alive until the function ends, past the point where m_player lets
    // go of it. The handlers go first so that stop() cannot report an end.
    const std::shared_ptr<AudioPlayer> old = m_player.get();
    if (!old) return;
    old->setFinishedHandler({});
    old->setSoundOutputHandler({});
    old->stop();
    m_player.set(nullptr);
    m_playsSilently.set(false);
}

void AudioViewerState::cancelLoadTask() {
    if (m_loadTask) m_loadTask->cancelled = true;
    m_loadTask.reset();
}

void AudioViewerState::applyPendingSeek(const QUrl& url) {
    if (!m_pendingSeek) return;
    const PendingSeek pending = *m_pendingSeek;
    // Used at most once: cleared before the URL is compared, so a seek meant for A is discarded
    // when B loads and cannot surface later.
    m_pendingSeek.reset();
    if (pending.url != url) return;
    seek(pending.seconds);
    if (pending.autoplay) play();
}

void AudioViewerState::activateNowPlaying() {
    if (!m_nowPlaying) return;
    // The coordinator is given a shared pointer, so a model not owned by a shared_ptr is simply
    // not activated.
    if (auto self = weak_from_this().lock()) m_nowPlaying->activate(self);
}

// MARK: playback

void AudioViewerState::play() {
    // Does nothing without a player. The stored rate is sent again before starting, and the play
    // state is set at once; the next progressTick() replaces it with what the player reports.
    const auto& player = m_player.get();
    if (!player) return;
    player->setRate(m_playbackRate.get());
    player->play();
    m_isPlaying.set(true);
    startProgressTimer();
}

void AudioViewerState::pause() {
    const auto& player = m_player.get();
    // A player that has stopped at its end may have rewound (Qt's goes back
    // to 0): only a running player's position is news.
    const bool wasRunning = player && player->isPlaying();
    if (player) player->pause();
    m_isPlaying.set(false);
    stopProgressTimer();
    // After a 180 s file has ended, playerFinished() leaves the position at 180, and a later
    // pause() keeps that instead of taking a rewound 0.
    if (wasRunning) m_currentTime.set(finiteOrZero(player->currentTime()));
}

void AudioViewerState::seek(double seconds) {
    // A seek ends range playback even if the target is then refused. With a length of 180, 200
    // becomes 180 and -5 becomes 0; with a length of 0, 200 stands.
    clearRangePreview();
    const auto& player = m_player.get();
    if (!player || !std::isfinite(seconds)) return;
    double t = std::max(seconds, 0.0);
    // A length the player does not know is no bound.
    if (m_duration.get() > 0) t = std::min(t, m_duration.get());
    player->setCurrentTime(t);
    m_currentTime.set(t);
}

void AudioViewerState::togglePlayPause() {
    // Toggling turns range playback into ordinary playback at the current position, without the
    // jump back that stopPlayingMoments() makes.
    clearRangePreview();
    if (m_isPlaying.get())
        pause();
    else
        play();
}

void AudioViewerState::clearRangePreview() {
    // Touches neither the position nor the play state. Dropping the return time means that a later
    // stopPlayingMoments() has nowhere to jump to.
    m_isPreviewingSelection.set(false);
    m_isPlayingMoments.set(false);
    m_momentsReturnTime.reset();
    m_previewRanges.clear();
    m_previewIndex = 0;
}

void AudioViewerState::setPlaybackRate(float rate) {
    // Kept even without a player, but installPlayer() sets it back to 1.
    m_playbackRate.set(rate);
    if (const auto& player = m_player.get()) player->setRate(rate);
}

// MARK: volume

void AudioViewerState::applyVolume() {
    const auto& player = m_player.get();
    if (!player) return;
    // The player receives one effective level worked out from volume and mute together, so this
    // has to run after a change to either.
    player->setVolume(currentVolume().audibleVolume());
}

PlaybackVolume AudioViewerState::currentVolume() const {
    return PlaybackVolume{m_volume.get(), m_isMuted.get(), m_lastAudibleVolume};
}

void AudioViewerState::storeVolume(const PlaybackVolume& volume) {
    m_volume.set(volume.volume);
    m_isMuted.set(volume.isMuted);
    m_lastAudibleVolume = volume.lastAudibleVolume;
    applyVolume();
}

void AudioViewerState::setVolume(float volume) {
    PlaybackVolume v = currentVolume();
    // Works on a copy; when PlaybackVolume returns false, neither the properties nor the player
    // are touched.
    if (v.setVolume(volume)) storeVolume(v);
}

void AudioViewerState::setMuted(bool muted) {
    PlaybackVolume v = currentVolume();
    v.setMuted(muted);
    storeVolume(v);
}

// MARK: Moments

void AudioViewerState::playMoments(const std::vector<ClipRange>& ranges) {
    const auto& player = m_player.get();
    if (!player || ranges.empty()) return;
    // Recorded only when Moments are not yet playing. Started at 42 s and then given other ranges,
    // the model still returns to 42.
    if (!m_isPlayingMoments.get()) m_momentsReturnTime = m_currentTime.get();
    m_isPreviewingSelection.set(false);
    m_isPlayingMoments.set(true);
    m_previewRanges = ranges;
    m_previewIndex = 0;
    // Sets the position directly because seek() would clear the ranges just stored.
    player->setCurrentTime(ranges.front().start);
    m_currentTime.set(ranges.front().start);
    play();
}

void AudioViewerState::advanceRangePreview() {
    if (!m_isPreviewingSelection.get() && !m_isPlayingMoments.get()) return;
    const auto& player = m_player.get();
    if (!player) return;
    const int i = m_previewIndex;
    if (i >= 0 && i < static_cast<int>(m_previewRanges.size())) {
        // With ranges 10–15 and 60–70, coming within the tolerance of 15 jumps to 60. Near 70,
        // Moments wrap round to 10, while a selection preview falls through and pauses. The
        // tolerance matters because the position is only sampled at timer ticks.
        if (m_currentTime.get() < m_previewRanges[static_cast<std::size_t>(i)].end - kRangeEndToleranceSeconds) return;
        const bool hasNext = i + 1 < static_cast<int>(m_previewRanges.size());
        if (hasNext || m_isPlayingMoments.get()) {
            m_previewIndex = hasNext ? i + 1 : 0;
            const double start = m_previewRanges[static_cast<std::size_t>(m_previewIndex)].start;
            player->setCurrentTime(start);
            m_currentTime.set(start);
            return;
        }
    }
    // Also reached when the index lies outside the list, as with an empty one.
    clearRangePreview();
    pause();
}

void AudioViewerState::stopPlayingMoments() {
    if (!m_isPlayingMoments.get()) return;
    m_isPlayingMoments.set(false);
    // Takes the return time and empties the member in one step, so the next playMoments() records
    // a fresh one. Playback continues from the restored position.
    const std::optional<double> returnTime = std::exchange(m_momentsReturnTime, std::nullopt);
    m_previewRanges.clear();
    m_previewIndex = 0;
    const auto& player = m_player.get();
    if (!returnTime || !player) return;
    player->setCurrentTime(*returnTime);
    m_currentTime.set(*returnTime);
    play();
}

// MARK: progress

void AudioViewerState::startProgressTimer() {
    // Made on first use and kept; later starts replace the previous tick.
    if (!m_timer) m_timer = m_services.makeTimer();
    QPointer<AudioViewerState> self(this);
    m_timer->start(kProgressIntervalSeconds, [self] {
        if (self) self->progressTick();
    });
}

void AudioViewerState::stopProgressTimer() {
    if (m_timer) m_timer->stop();
}

void AudioViewerState::progressTick() {
    // A copy, not a reference: observers of the properties set below may replace the player, which
    // must survive until this tick ends.
    const auto player = m_player.get();
    if (!player) return;
    m_currentTime.set(finiteOrZero(player->currentTime()));
    m_duration.set(finiteOrZero(player->duration()));
    advanceRangePreview();
    // If the player was replaced meanwhile, its play state must not overwrite that of the new one.
    if (m_player.get() != player) return;
    m_isPlaying.set(player->isPlaying());
    // Ends the ticking when the player has stopped by itself, without a call to pause().
    if (!player->isPlaying()) stopProgressTimer();
}

void AudioViewerState::playerFinished(AudioPlayer* who) {
    // An end queued by a player this model has since replaced is not this file's.
    if (!who || who != m_player.get().get()) return;
    // Shows the full length instead of asking the player, which may already have rewound.
    m_currentTime.set(m_duration.get());
    m_isPlaying.set(false);
    stopProgressTimer();
}

std::optional<std::string> AudioViewerState::nowPlayingTitle() const {
    const auto& url = m_loadedURL.get();
    if (!url) return std::nullopt;
    // The last path component with its extension: /music/take.wav gives take.wav.
    return url->fileName().toStdString();
}

}  // namespace tovrin
