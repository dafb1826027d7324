#include "Tovrin/mediaviewers/qt_multimedia_video_player.h"

#include "Tovrin/playback/media_file_player.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFile>
#include <QMediaPlayer>
#include <QSignalBlocker>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tovrin {

// The item of one source: ready when the media has loaded, failed when the
// media check or the player refused it, a failure to play on after that.
class QtMultimediaVideoItem final : public PlayerItem {
public:
    using PlayerItem::PlayerItem;
    void ready() { markReady(); }
    void fail(const Error& error) { markFailed(error); }
    void failToEnd(const Error& error) { emit playbackFailed(error.domain, error.code); }
};

namespace {

PlayerItem::Error playerError(QMediaPlayer::Error error) {
    return {QString::fromLatin1(QtMultimediaVideoPlayer::kPlayerErrorDomain), qint64(error)};
}

}  // namespace

QtMultimediaVideoPlayer::QtMultimediaVideoPlayer(QObject* parent) : VideoPlayer(parent) {
    preferFfmpegMediaBackend();
    m_player = new QMediaPlayer(this);
    m_ownSink = new QVideoSink(this);
    // The player keeps its own sink for good: 6.4's FFmpeg back end goes on
    // drawing into the sink it had when the file began to load, so a view's
    // sink gets the pictures handed on instead.
    m_player->setVideoSink(m_ownSink);
    // Emitted on the renderer's thread: queued here.
    connect(m_ownSink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        if (!frame.isValid() || (m_pictureDrop && m_pictureDrop(frame)) || !isPictureToShow(frame)) return;
        m_lastFrame = frame;
        if (m_sink) m_sink->setVideoFrame(frame);
        noteFrame(frame);
    });
    m_audio = attachAudioOutputIfADeviceExists(*m_player, this);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this] { mediaStatusChanged(); });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this] { errorOccurred(); });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 ms) { positionChanged(ms); });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        if (state != QMediaPlayer::PlayingState) m_advancing = false;
        if (m_item) emit timeControlChanged(m_item.get());
    });
    m_ticks.setInterval(kTickInterval);
    connect(&m_ticks, &QTimer::timeout, this, [this] {
        if (!m_item || !m_sourceSet) return;
        watchClock();
        emit tick(m_item.get(), reportedSeconds());
    });
    m_seekLimit.setSingleShot(true);
    m_seekLimit.setInterval(kSeekLimit);
    connect(&m_seekLimit, &QTimer::timeout, this, [this] { finishSeek(false); });
    m_pictureWatch.setSingleShot(true);
    connect(&m_pictureWatch, &QTimer::timeout, this, [this] { seekPictureAgain(); });
}

bool QtMultimediaVideoPlayer::clockFollowsPictures(const MediaOpenFacts& facts) {
    return facts.pictureEndSeconds && facts.soundEndSeconds &&
           *facts.pictureEndSeconds > *facts.soundEndSeconds + kSoundEndSlackSeconds;
}

QtMultimediaVideoPlayer::~QtMultimediaVideoPlayer() {
    // The player and sink are children and go after this body: nothing of
    // theirs may reach the members any more, and no completion runs now.
    QObject::disconnect(m_player, nullptr, this, nullptr);
    QObject::disconnect(m_ownSink, nullptr, this, nullptr);
    m_seek.reset();
    m_pictureWatch.stop();
    m_player->stop();
}

QVideoSink* QtMultimediaVideoPlayer::videoSink() const { return m_sink ? m_sink.data() : m_ownSink; }

void QtMultimediaVideoPlayer::setVideoSink(QVideoSink* sink) {
    m_sink = sink == m_ownSink ? nullptr : sink;
    // A view that comes while the player is paused shows the picture it holds.
    if (m_sink && m_item && m_sourceSet && m_framePresented && m_lastFrame.isValid()) m_sink->setVideoFrame(m_lastFrame);
}

bool QtMultimediaVideoPlayer::isPictureToShow(const QVideoFrame& frame) {
    if (!m_wantedPicture || frame.startTime() < 0) return true;
    // A back end that ended during the wait is paused on the target again before it is asked.
    if (m_player->playbackState() != QMediaPlayer::PausedState && !m_backEndEnded) {
        endWantedPicture();
        return true;
    }
    const qint64 ms = frame.startTime() / 1000;
    if (m_wantedPicture->anyFirst) {
        // The first picture is the position's, whatever its time; the
        // moment's play a later seek again makes shows nothing past it.
        m_wantedPicture->targetMs = ms;
        m_wantedPicture->anyFirst = false;
    }
    const bool own = std::abs(ms - m_wantedPicture->targetMs) <= std::llround(frameDuration() * 1000);
    // Once the seek's picture came, the ones the moment's play showed past it
    // are not the paused position's.
    if (m_wantedPicture->arrived) return own;
    if (own) {
        m_wantedPicture->arrived = true;
        m_pictureWatch.stop();
        return true;
    }
    // A picture decoded before the seek (a busy machine shows several) took
    // the renderer's step: the seek again, once for the pictures already
    // queued. Past the limit only the watch makes it again, so a seek whose
    // picture does not come is not made on every picture for good.
    if (!m_wantedPicture->seekQueued && !m_wantedPicture->hurry.hasExpired()) {
        m_wantedPicture->seekQueued = true;
        QTimer::singleShot(0, this, [this, target = m_wantedPicture->targetMs] {
            if (m_wantedPicture && m_wantedPicture->targetMs == target && !m_wantedPicture->arrived) seekPictureAgain();
        });
    }
    return false;
}

void QtMultimediaVideoPlayer::wantPicture(qint64 targetMs) {
    m_wantedPicture = WantedPicture{targetMs, QDeadlineTimer(m_pictureWaits.limit)};
    m_pictureWatch.setInterval(m_pictureWaits.silence);
    m_pictureWatch.start();
    nudgeRenderer();
}

void QtMultimediaVideoPlayer::seekPictureAgain() {
    if (!m_wantedPicture || m_wantedPicture->arrived) return;
    reloadAfterEnd();
    if (m_player->playbackState() != QMediaPlayer::PausedState) {
        endWantedPicture();
        return;
    }
    m_wantedPicture->seekQueued = false;
    m_player->setPosition(m_wantedPicture->targetMs);
    // Silence after a seek again waits twice as long for the next, up to the
    // longest wait, which then repeats: a seek that only needed longer is not
    // cut short over and over, and one a loaded machine kept from its picture
    // is still asked for until the picture comes (a stale one shown in its
    // place would stay, paused, for good).
    m_pictureWatch.setInterval(std::min(m_pictureWatch.intervalAsDuration() * 2, m_pictureWaits.longestSilence));
    m_pictureWatch.start();
    nudgeRenderer();
}

void QtMultimediaVideoPlayer::resumeWantedPicture() {
    // Paused and sought on the back end that ended, it ended again at once,
    // over and over: loaded afresh, it stays paused on the target.
    reloadAfterEnd();
    // Past the limit only the watch asks again, as for a stale picture: a
    // machine that plays to the end on every try is not asked on every end.
    if (m_wantedPicture->arrived || m_wantedPicture->hurry.hasExpired()) return;
    seekPictureAgain();
}

void QtMultimediaVideoPlayer::endWantedPicture() {
    m_wantedPicture.reset();
    m_pictureWatch.stop();
}

void QtMultimediaVideoPlayer::noteFrame(const QVideoFrame& frame) {
    if (!m_item || !m_sourceSet) return;
    if (frame.startTime() >= 0) m_lastFrameSeconds = double(frame.startTime()) / 1e6;
    if (m_lastFrameSeconds && *m_lastFrameSeconds >= m_reachOrigin - frameDuration() - kEndSlackSeconds)
        m_reachPictured = true;
    if (m_framePresented) return;
    m_framePresented = true;
    emit readyForDisplay(m_item.get());
}

PlayerItem* QtMultimediaVideoPlayer::setSource(std::shared_ptr<VideoSourceAsset> asset) {
    finishSeek(false);
    m_ticks.stop();
    // Whoever still holds the old item sees it go on a later turn.
    if (m_item) m_item.release()->deleteLater();
    m_asset = std::move(asset);
    m_framePresented = false;
    m_lastFrame = {};
    m_advancing = false;
    m_lastSeekOutcome.reset();
    m_lastFrameSeconds.reset();
    m_endedAt.reset();
    m_backEndEnded = false;
    m_picturesLeadItem = false;
    resetClockWatch();
    startClockReach(0);
    endWantedPicture();
    const auto clearSource = [this] {
        if (!m_sourceSet) return;
        m_player->stop();
        m_player->setSource(QUrl());
        m_sourceSet = false;
    };
    if (!m_asset) {
        clearSource();
        return nullptr;
    }
    m_item = std::make_unique<QtMultimediaVideoItem>();
    if (!m_asset->facts().opened) {
        clearSource();
        m_item->fail({QString::fromLatin1(kMediaCheckDomain), 0});
        return m_item.get();
    }
    const std::string& path = m_asset->url().native();
    const QString name = QFile::decodeName(QByteArray::fromStdString(path));
    if (QFile::encodeName(name).toStdString() != path) {
        // Qt addresses files by text: a name that is not text cannot reach its back end.
        clearSource();
        m_item->fail(playerError(QMediaPlayer::ResourceError));
        return m_item.get();
    }
    const QUrl url = QUrl::fromLocalFile(name);
    m_player->stop();
    // The same source again would be ignored.
    if (m_player->source() == url) m_player->setSource(QUrl());
    m_sourceSet = true;
    loadBackEnd(url);
    m_ticks.start();
    return m_item.get();
}

void QtMultimediaVideoPlayer::loadBackEnd(const QUrl& url) {
    // The back end's clock is its first renderer's: the sound's when the
    // sound is attached as the file loads, the pictures' when it comes after.
    const bool picturesFirst = m_audio && (m_picturesLeadItem || (m_asset && clockFollowsPictures(m_asset->facts())));
    if (m_audio) m_player->setAudioOutput(picturesFirst ? nullptr : m_audio);
    m_player->setSource(url);
    if (picturesFirst) m_player->setAudioOutput(m_audio);
    m_clockFollowsPictures = picturesFirst;
    resetClockWatch();
}

void QtMultimediaVideoPlayer::resetClockWatch() {
    m_clockLagTicks = 0;
    m_watchedClock.reset();
    m_watchedPicture.reset();
}

void QtMultimediaVideoPlayer::startClockReach(double originSeconds) {
    m_reachOrigin = originSeconds;
    m_reachPictured = false;
    m_clockReach.reset();
    m_reachClock.start();
}

void QtMultimediaVideoPlayer::noteClockReach(qint64 ms) {
    if (!m_reachPictured || m_seek || m_wantedPicture || m_player->playbackState() != QMediaPlayer::PlayingState) return;
    // At its end the back end jumps to the stated length however far the
    // pictures got: that is no time played.
    if (m_player->duration() > 0 && ms >= m_player->duration()) return;
    const double seconds = double(ms) / 1000.0;
    const double from = m_clockReach.value_or(m_reachOrigin);
    const double elapsed = double(m_reachClock.elapsed()) / 1000.0 * std::max(1.0, double(m_player->playbackRate()));
    m_reachClock.start();
    if (seconds < from || seconds > from + elapsed + kEndSlackSeconds) return;
    m_clockReach = seconds;
}

void QtMultimediaVideoPlayer::watchClock() {
    const bool watched = m_audio && !m_clockFollowsPictures && !m_seek && !m_wantedPicture && m_lastFrameSeconds &&
                         m_player->playbackState() == QMediaPlayer::PlayingState;
    const double clock = double(m_player->position()) / 1000.0;
    const std::optional<double> picture = watched ? m_lastFrameSeconds : std::nullopt;
    // Waiting on a clock that stands still, the pictures crawl on past it; on
    // a busy machine they only fall behind, and a seek moves the clock first.
    const bool stalled = picture && m_watchedClock && m_watchedPicture &&
                         std::fabs(clock - *m_watchedClock) < kStillClockSeconds && *picture > *m_watchedPicture &&
                         *picture > clock + kClockLagSeconds;
    m_watchedClock = watched ? std::optional(clock) : std::nullopt;
    m_watchedPicture = picture;
    m_clockLagTicks = stalled ? m_clockLagTicks + 1 : 0;
    if (m_clockLagTicks < kClockLagTicks) return;
    // Without the sound the pictures are the clock; sound attached again
    // (at the next seek) plays along.
    m_clockFollowsPictures = m_picturesLeadItem = true;
    resetClockWatch();
    const QSignalBlocker quiet(m_player);
    m_player->setAudioOutput(nullptr);
}

void QtMultimediaVideoPlayer::reloadAfterEnd() {
    if (!m_backEndEnded || !m_sourceSet) return;
    m_backEndEnded = false;
    const QUrl url = m_player->source();
    // Nobody hears of it: the item, its picture and its time stay until the
    // seek or play that follows.
    const QSignalBlocker quiet(m_player);
    m_player->setSource(QUrl());
    loadBackEnd(url);
    m_player->pause();
    // A paused seek's back end waits on its target, its time no longer pinned.
    if (!m_wantedPicture) return;
    m_player->setPosition(m_wantedPicture->targetMs);
    m_endedAt.reset();
}

PlayerItem* QtMultimediaVideoPlayer::currentItem() const { return m_item.get(); }

void QtMultimediaVideoPlayer::mediaStatusChanged() {
    if (!m_item || !m_sourceSet) return;
    switch (m_player->mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
        // 6.4 reports the media loaded even after it failed to open it; a failed item stays failed.
        m_item->ready();
        break;
    case QMediaPlayer::InvalidMedia:
        m_item->fail(playerError(m_player->error()));
        m_ticks.stop();
        break;
    case QMediaPlayer::EndOfMedia: {
        // Nobody played since a paused seek: the end is of the renderer's
        // moment of play, which a loaded machine let run to the end of the
        // file (past the seek's picture, dropped) and which stopped the back
        // end. Paused on the target again, and its picture asked for again;
        // no end is reported, and while the back end stays ended its time is
        // the target.
        if (m_wantedPicture) {
            m_backEndEnded = true;
            m_endedAt = double(m_wantedPicture->targetMs) / 1000.0;
            // Only the end of a nudge is answered at once: an end that came of
            // the answer itself is left for the watch (which loads the back
            // end afresh before it asks), so ends cannot answer each other for good.
            if (std::exchange(m_wantedPicture->nudged, false)) resumeWantedPicture();
            break;
        }
        // 6.4 reports the stated length as the position even when the
        // pictures stopped well before it (a file cut short, or a seek past
        // where its data ends), and 0 for a file whose tracks state no length
        // (Matroska), whose length is then the container's: the end is the
        // last picture shown.
        double position = double(m_player->position()) / 1000.0;
        if (m_player->duration() <= 0 && m_asset && m_asset->facts().durationSeconds)
            position = *m_asset->facts().durationSeconds;
        // A loaded machine drops pictures it is late for, the last ones too:
        // the pictures stopped early only when the clock stopped with them.
        const double reached = std::max(m_lastFrameSeconds.value_or(0), m_clockReach.value_or(0));
        const bool picturesStoppedEarlier =
            m_lastFrameSeconds && position > reached + frameDuration() + kEndSlackSeconds;
        m_endedAt = picturesStoppedEarlier ? *m_lastFrameSeconds : position;
        m_backEndEnded = true;
        // A seek still under way ends here unfinished.
        finishSeek(false);
        QtMultimediaVideoItem* item = m_item.get();
        emit tick(item, *m_endedAt);
        emit itemEnded(item);
        break;
    }
    default:
        break;
    }
}

void QtMultimediaVideoPlayer::errorOccurred() {
    const QMediaPlayer::Error error = m_player->error();
    if (!m_item || !m_sourceSet || error == QMediaPlayer::NoError) return;
    if (m_item->status() == PlayerItem::Status::readyToPlay) {
        m_item->failToEnd(playerError(error));
    } else {
        m_item->fail(playerError(error));
        m_ticks.stop();
    }
}

void QtMultimediaVideoPlayer::positionChanged(qint64 ms) {
    noteClockReach(ms);
    if (m_seek && std::abs(ms - m_seek->targetMs) <= std::llround(frameDuration() * 1000)) finishSeek(true);
    if (!m_advancing && m_item && m_player->playbackState() == QMediaPlayer::PlayingState && ms != m_playOrigin) {
        m_advancing = true;
        emit timeControlChanged(m_item.get());
    }
}

void QtMultimediaVideoPlayer::finishSeek(bool finished) {
    m_seekLimit.stop();
    if (!m_seek) return;
    auto completion = std::move(m_seek->completion);
    m_seek.reset();
    m_lastSeekOutcome = finished;
    if (completion) completion(finished);
}

double QtMultimediaVideoPlayer::reportedSeconds() const {
    return m_endedAt ? *m_endedAt : double(m_player->position()) / 1000.0;
}

void QtMultimediaVideoPlayer::play(float rate) {
    if (!m_sourceSet) return;
    reloadAfterEnd();
    m_endedAt.reset();
    endWantedPicture();
    m_player->setPlaybackRate(rate);
    m_playOrigin = m_player->position();
    m_advancing = false;
    startClockReach(double(m_playOrigin) / 1000.0);
    m_player->play();
}

void QtMultimediaVideoPlayer::pause() {
    // Ended, nothing plays; the back end would go back to the start.
    if (!m_sourceSet || m_backEndEnded) return;
    m_player->pause();
    // A busy machine can leave a file paused before it played without any
    // picture: silence makes the seek to its position again.
    if (!m_framePresented && !m_wantedPicture && m_item && m_item->status() == PlayerItem::Status::readyToPlay) {
        m_wantedPicture = WantedPicture{m_player->position(), QDeadlineTimer(m_pictureWaits.limit)};
        m_wantedPicture->anyFirst = true;
        m_pictureWatch.setInterval(m_pictureWaits.silence);
        m_pictureWatch.start();
    }
}

void QtMultimediaVideoPlayer::setRate(float rate) { m_player->setPlaybackRate(rate); }

void QtMultimediaVideoPlayer::seek(double seconds, bool exact, std::function<void(bool)> completion) {
    finishSeek(false);
    if (!m_sourceSet || !std::isfinite(seconds)) {
        if (completion) QTimer::singleShot(0, this, [completion] { completion(false); });
        return;
    }
    // 6.4 seeks to the frame it finds either way; exact only narrows what counts as arrived.
    (void)exact;
    reloadAfterEnd();
    resetClockWatch();
    // Sound detached for the pictures to take over the clock plays along again.
    if (m_audio && m_player->audioOutput() != m_audio) {
        const QSignalBlocker quiet(m_player);
        m_player->setAudioOutput(m_audio);
    }
    m_endedAt.reset();
    qint64 target = std::llround(std::max(seconds, 0.0) * 1000);
    if (m_player->duration() > 0) target = std::min(target, m_player->duration());
    m_seek = PendingSeek{target, std::move(completion)};
    startClockReach(double(target) / 1000.0);
    m_lastSeekOutcome.reset();
    m_seekLimit.start();
    // Once the back end has read to the end of the file, a seek while it
    // plays decodes nothing more until it is paused and played again.
    const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
    if (playing) {
        const QSignalBlocker quiet(m_player);
        m_player->pause();
    }
    m_player->setPosition(target);
    if (playing) {
        const QSignalBlocker quiet(m_player);
        m_player->play();
    }
    endWantedPicture();
    if (m_player->playbackState() == QMediaPlayer::PausedState) wantPicture(target);
    // Already there: no position report follows.
    QTimer::singleShot(0, this, [this, target] {
        if (m_seek && m_seek->targetMs == target && std::abs(m_player->position() - target) <= std::llround(frameDuration() * 1000))
            finishSeek(true);
    });
}

void QtMultimediaVideoPlayer::nudgeRenderer() {
    // 6.4's FFmpeg back end shows a paused seek's picture only when its
    // renderer is stepped at the right moment: after it decoded to the end
    // of a file cut short, or when the seek races the pictures it decoded
    // ahead, none comes. A moment's play after the seek makes the renderer
    // take a picture of the seek; paused again at once, nobody hearing of it.
    // The back end's clock runs for that moment, for as long as a loaded
    // machine keeps this thread from the pause, and the renderer drops the
    // pictures that start before the clock: the last picture of a file cut
    // short has none after it, and was lost on every try. The seek again once
    // paused puts the clock back on the target before the renderer takes one.
    if (!m_wantedPicture) return;
    m_wantedPicture->nudged = true;
    const QSignalBlocker quiet(m_player);
    m_player->play();
    if (m_nudgeHold) m_nudgeHold();
    m_player->pause();
    m_player->setPosition(m_wantedPicture->targetMs);
}

void QtMultimediaVideoPlayer::step(int frames) {
    if (frames == 0 || !m_sourceSet) return;
    if (!m_backEndEnded) m_player->pause();
    seek(currentTime() + frames * frameDuration(), true);
}

void QtMultimediaVideoPlayer::setVolume(float volume) {
    if (m_audio) m_audio->setVolume(volume);
}

void QtMultimediaVideoPlayer::setMuted(bool muted) {
    if (m_audio) m_audio->setMuted(muted);
}

double QtMultimediaVideoPlayer::currentTime() const {
    if (!m_item) return NAN;
    // While a seek runs its target is the time (6.4 reports the new position only on some seeks at once).
    if (m_seek) return double(m_seek->targetMs) / 1000.0;
    return reportedSeconds();
}

double QtMultimediaVideoPlayer::itemDuration() const {
    if (!m_item || !m_sourceSet || m_player->duration() <= 0) return NAN;
    return double(m_player->duration()) / 1000.0;
}

std::optional<PixelSize> QtMultimediaVideoPlayer::itemPresentationSize() const {
    if (!m_item || m_item->status() != PlayerItem::Status::readyToPlay || !m_asset) return std::nullopt;
    return m_asset->facts().displayedSize;
}

bool QtMultimediaVideoPlayer::isTimeControlPlaying() const {
    return m_sourceSet && m_player->playbackState() == QMediaPlayer::PlayingState && m_advancing;
}

double QtMultimediaVideoPlayer::frameDuration() const {
    double rate = kFallbackFrameRate;
    if (m_asset && m_asset->isLoaded()) {
        const auto& stated = m_asset->facts().nominalFrameRate;
        if (stated && std::isfinite(*stated) && *stated > 0) rate = *stated;
    }
    return 1.0 / rate;
}

void QtMultimediaVideoPlayer::loadDuration(const std::shared_ptr<VideoSourceAsset>& asset,
                                           std::function<void(std::optional<double>)> done) {
    QTimer::singleShot(0, this, [asset, done = std::move(done)] {
        done(asset ? asset->facts().durationSeconds : std::nullopt);
    });
}

void QtMultimediaVideoPlayer::loadVideoTrack(const std::shared_ptr<VideoSourceAsset>& asset,
                                             std::function<void(std::optional<VideoTrackGeometry>)> done) {
    QTimer::singleShot(0, this, [asset, done = std::move(done)] {
        if (!asset || !asset->facts().hasVideoTrack || !asset->facts().naturalSize) return done(std::nullopt);
        const auto& facts = asset->facts();
        done(VideoTrackGeometry{double(facts.naturalSize->width), double(facts.naturalSize->height), facts.transform});
    });
}

}  // namespace tovrin
