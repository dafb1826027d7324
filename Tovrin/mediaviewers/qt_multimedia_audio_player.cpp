/*
 * Opens a local audio file in two stages and hands back a player, or an error, through a callback.
 * open() has the header read on a pool thread and returns to the application object's thread with
 * the verdict; startPlayer() then creates a Pending, which waits for the QMediaPlayer to load or
 * fail. On success Pending moves the player and its transport into the adapter that callers use,
 * then deletes itself.
 */
#include "qt_multimedia_audio_player.h"

#include "Tovrin/files/media_open_facts.h"
#include "Tovrin/playback/media_player_transport.h"

#include <QCoreApplication>
#include <QMediaPlayer>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace tovrin {
namespace {

// Translates between seconds at the interface and the milliseconds used beneath. Commands,
// position and playing state go through the transport; only the duration is asked of the
// QMediaPlayer itself.
class QtMultimediaAudioPlayer final : public AudioPlayer {
public:
    QtMultimediaAudioPlayer(std::unique_ptr<QMediaPlayer> player, std::unique_ptr<MediaPlayerTransport> transport)
        : m_player(std::move(player)), m_transport(std::move(transport)) {
        // The adapter is not a QObject, so m_player serves as the context object. The callbacks
        // capture this, which is why the destructor has to cut the connections first.
        QObject::connect(m_transport.get(), &MediaPlayerTransport::ended, m_player.get(), [this] {
            if (m_finished) m_finished(this);
        });
        QObject::connect(m_transport.get(), &MediaPlayerTransport::soundOutputChanged, m_player.get(), [this] {
            if (m_soundOutput) m_soundOutput(this);
        });
    }
    ~QtMultimediaAudioPlayer() override {
        // Neither may reach this half-destroyed adapter.
        QObject::disconnect(m_transport.get(), nullptr, nullptr, nullptr);
        QObject::disconnect(m_player.get(), nullptr, nullptr, nullptr);
        // The transport was built on *m_player, so it is stopped and released while the player
        // still exists.
        m_transport->stop();
        m_transport.reset();
    }

    // A negative duration is reported as 0; 245500 ms becomes 245.5 seconds.
    double duration() const override { return std::max<qint64>(m_player->duration(), 0) / 1000.0; }
    double currentTime() const override { return m_transport->position() / 1000.0; }
    void setCurrentTime(double seconds) override {
        // Rounds to the nearest millisecond: 1.2346 seconds becomes 1235. Negative times go to the
        // start, and no upper limit is applied here.
        m_transport->setPosition(static_cast<qint64>(std::llround(std::max(seconds, 0.0) * 1000)));
    }
    bool isPlaying() const override { return m_transport->isPlaying(); }
    void play() override { m_transport->play(); }
    void pause() override { m_transport->pause(); }
    void stop() override { m_transport->stop(); }
    void setRate(float rate) override { m_transport->setPlaybackRate(rate); }
    void setVolume(float volume) override { m_transport->setVolume(volume); }
    void setFinishedHandler(std::function<void(AudioPlayer*)> handler) override { m_finished = std::move(handler); }
    bool hasSoundOutput() const override { return m_transport->hasSoundOutput(); }
    void setSoundOutputHandler(std::function<void(AudioPlayer*)> handler) override { m_soundOutput = std::move(handler); }

private:
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<MediaPlayerTransport> m_transport;  // goes before the player
    std::function<void(AudioPlayer*)> m_finished;
    std::function<void(AudioPlayer*)> m_soundOutput;
};

// Codes -1 (not a local file) and -2 (header refused or no audio track) come from open(); Pending
// passes QMediaPlayer::Error values instead.
AudioPlayerOpenResult failed(std::int64_t code) { return {nullptr, {"FFmpeg", code}}; }

}  // namespace

// One player being opened; its result is handed on once.
class QtMultimediaAudioPlayerOpener::Pending final : public QObject {
public:
    // The signals are connected before setSource(), so a status reported early is not missed. The
    // opener is the parent: destroying it destroys a pending open, whose callback then never runs.
    Pending(QObject* parent, const QUrl& url, Done done) : QObject(parent), m_done(std::move(done)) {
        m_player = std::make_unique<QMediaPlayer>();
        m_transport = std::make_unique<MediaPlayerTransport>(*m_player, MediaPlayerTransport::Options{.audioOnly = true});
        connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::LoadedMedia) succeed();
            // Bad media can raise both this status and errorOccurred. Whichever arrives first
            // decides the code, because fail() ignores calls once m_done is empty.
            if (status == QMediaPlayer::InvalidMedia) fail(static_cast<std::int64_t>(QMediaPlayer::FormatError));
        });
        connect(m_player.get(), &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error error, const QString&) { fail(static_cast<std::int64_t>(error)); });
        m_player->setSource(url);
    }

private:
    // Runs inside a signal of the player, so this object is deleted later, not at once. Moving the
    // unique_ptrs leaves the QMediaPlayer at its address, and the transport's reference to it
    // holds. The callback comes last because it may destroy the opener and this object with it.
    void succeed() {
        if (!m_done) return;
        disconnect(m_player.get(), nullptr, this, nullptr);
        auto done = std::exchange(m_done, {});
        auto player = std::make_unique<QtMultimediaAudioPlayer>(std::move(m_player), std::move(m_transport));
        deleteLater();
        done({std::move(player), {}});
    }
    // The transport goes first, then the player is stopped but kept until the deferred deletion,
    // as it may be the one emitting the signal that led here.
    void fail(std::int64_t code) {
        if (!m_done) return;
        disconnect(m_player.get(), nullptr, this, nullptr);
        auto done = std::exchange(m_done, {});
        m_transport.reset();
        m_player->stop();
        deleteLater();
        done(failed(code));
    }

    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<MediaPlayerTransport> m_transport;  // goes before the player
    Done m_done;
};

QtMultimediaAudioPlayerOpener::~QtMultimediaAudioPlayerOpener() = default;

// A URL that is not local fails before open() returns; every other result arrives later from the
// event loop, so callers must cope with both.
void QtMultimediaAudioPlayerOpener::open(const QUrl& url, std::optional<double>, Done done) {
    if (!url.isLocalFile()) {
        done(failed(-1));
        return;
    }
    // The header is read away from the interface; the answer comes back
    // through the application object, which outlives every opener.
    QPointer<QtMultimediaAudioPlayerOpener> self(this);
    const std::filesystem::path path = url.toLocalFile().toStdString();
    // The worker only carries the guarded pointer along. It is tested back on the application
    // object's thread, since the opener may go away while the header is read.
    QThreadPool::globalInstance()->start([self, url, path, done = std::move(done)]() mutable {
        const MediaOpenFacts facts = readMediaOpenFacts(path);
        const bool hasAudio = std::any_of(facts.tracks.begin(), facts.tracks.end(),
                                          [](const MediaTrack& t) { return t.type == MediaTrack::Type::audio; });
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, url, accepted = facts.opened && hasAudio, done = std::move(done)]() mutable {
                // If the opener is gone, the callback is dropped without being called.
                if (!self) return;
                if (!accepted) {
                    done(failed(-2));
                    return;
                }
                self->startPlayer(url, std::move(done));
            },
            Qt::QueuedConnection);
    });
}

// No pointer is kept: the Pending belongs to its parent, this opener, and deletes itself once it
// has a result.
void QtMultimediaAudioPlayerOpener::startPlayer(const QUrl& url, Done done) { new Pending(this, url, std::move(done)); }

}  // namespace tovrin
