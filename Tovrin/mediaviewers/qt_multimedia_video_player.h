#pragma once
// The video viewer's player on Qt Multimedia: one QMediaPlayer for the
// viewer's life, a new source per file, sound to the default audio device
// when there is one and pictures into a video sink (its own until a view
// attaches another).
//
//   auto player = std::make_unique<QtMultimediaVideoPlayer>();
//   connect(player.get(), &QtMultimediaVideoPlayer::readyForDisplay, ...);
//   services.player = std::move(player);              // VideoViewerState drives it
//
// A file is handed to the QMediaPlayer only when its asset says the
// restricted media open accepted it (a regular local file in a known
// container, no playlists, concatenation lists or data references): Qt's
// FFmpeg back end applies no such limit of its own. Any other file's item
// fails at once with the domain "FFmpeg" and no source is set.
//
// Qt Multimedia 6.4 has no seek completion and promises no exact seek: a
// seek finishes on the first position report within one frame of its
// target, and is unfinished when a later seek or file comes first or after
// one second without one. Frame steps are seeks by whole frames of the
// file's stated frame rate. At the end of the item the time is where its
// pictures ended: a file cut short ends on its last picture, whatever its
// stated length, and stays there until the next seek, play or file.
//
// 6.4's back end times a file by its sound, and its clock stops where the
// sound ends: a file whose pictures go on past its sound (phone and screen
// recordings often) stood still there. Such a file's clock follows its
// pictures instead, the sound playing along; a file that does not state
// where its tracks end gets its clock handed to the pictures once they run
// ahead of a clock standing still. The back end also keeps its
// end: after it, a seek or play ended again at once, so the file is loaded
// afresh before the next one, and so it is after a paused seek's nudge played
// to the end (paused and sought again there, it ended again at once, over and
// over). A seek while playing pauses around it: once the back end has read to
// the end of the file, which it does well before playing there, a seek while
// playing left the picture where it was.
//
// Main thread only.

#include "Tovrin/mediaviewers/video_player.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <chrono>
#include <functional>
#include <memory>

class QAudioOutput;
class QMediaPlayer;

namespace tovrin {

class QtMultimediaVideoItem;

class QtMultimediaVideoPlayer final : public VideoPlayer {
    Q_OBJECT
public:
    // Domains of an item's failure: the player's own error (its
    // QMediaPlayer::Error as the code), or the media check before it.
    static constexpr const char* kPlayerErrorDomain = "QMediaPlayer";
    static constexpr const char* kMediaCheckDomain = "FFmpeg";
    static constexpr std::chrono::milliseconds kTickInterval{250};
    static constexpr std::chrono::milliseconds kSeekLimit{1000};
    // The frame a step moves by when the file states no rate.
    static constexpr double kFallbackFrameRate = 30;
    // How far past the last picture's end the end of an item may lie and
    // still be the end of its pictures.
    static constexpr double kEndSlackSeconds = 0.25;
    // How far the pictures may go on past the sound with the clock still
    // following the sound: the last pictures wait on a clock stopped there.
    static constexpr double kSoundEndSlackSeconds = 0.1;
    // At this many ticks in a row while playing, the clock moved less than
    // kStillClockSeconds while the pictures moved on and are ahead of it by
    // kClockLagSeconds: the clock stopped where the sound ended (the
    // pictures, waiting on it, crawl on), and the pictures take it over.
    static constexpr double kClockLagSeconds = 0.25;
    static constexpr double kStillClockSeconds = 0.02;
    static constexpr int kClockLagTicks = 2;
    // A paused seek shows only its own picture, however long it takes: one
    // decoded before it makes the seek again, and so does silence for
    // kPictureSilence (twice as long at each time after, up to
    // kLongestPictureSilence, which then repeats for as long as the player
    // stays paused on the seek; long, because each seek again starts the
    // decoding over, and a machine that needs longer than the wait for one
    // picture would never see it). Once kPictureLimit has passed, a picture
    // decoded before it, or the back end playing to the end during the
    // nudge, no longer makes the seek again at once: a seek whose picture
    // cannot come is not made over and over. A file paused before its first
    // picture came waits for it the same way.
    static constexpr std::chrono::milliseconds kPictureSilence{1000};
    static constexpr std::chrono::milliseconds kLongestPictureSilence{64000};
    static constexpr std::chrono::milliseconds kPictureLimit{20000};
    struct PictureWaits {
        std::chrono::milliseconds silence = kPictureSilence;
        std::chrono::milliseconds longestSilence = kLongestPictureSilence;
        std::chrono::milliseconds limit = kPictureLimit;
    };

    // Chooses Qt's FFmpeg back end first (unless QT_MEDIA_BACKEND names
    // another). An audio output is attached only when the system has an
    // audio device: 6.4's FFmpeg back end crashes with one and no device.
    explicit QtMultimediaVideoPlayer(QObject* parent = nullptr);
    ~QtMultimediaVideoPlayer() override;

    // Whether a file's clock follows its pictures rather than its sound:
    // both ends are stated and the pictures go on past the sound's.
    static bool clockFollowsPictures(const MediaOpenFacts& facts);

    PlayerItem* setSource(std::shared_ptr<VideoSourceAsset> asset) override;
    PlayerItem* currentItem() const override;

    void play(float rate) override;
    void pause() override;
    void setRate(float rate) override;
    void seek(double seconds, bool exact, std::function<void(bool finished)> completion = {}) override;
    void step(int frames) override;
    void setVolume(float volume) override;
    void setMuted(bool muted) override;

    double currentTime() const override;
    double itemDuration() const override;
    std::optional<PixelSize> itemPresentationSize() const override;
    bool isTimeControlPlaying() const override;

    void loadDuration(const std::shared_ptr<VideoSourceAsset>& asset, std::function<void(std::optional<double>)> done) override;
    void loadVideoTrack(const std::shared_ptr<VideoSourceAsset>& asset,
                        std::function<void(std::optional<VideoTrackGeometry>)> done) override;

    QMediaPlayer& mediaPlayer() const { return *m_player; }
    // None when the system had no audio device at construction.
    QAudioOutput* audioOutput() const { return m_audio; }
    // The sink pictures go to: the player's own, or the one a view attached.
    QVideoSink* videoSink() const;
    // A view's surface takes the pictures (none: the player's own sink
    // again); attached while paused, it gets the picture shown at once.
    void setVideoSink(QVideoSink* sink);
    // The duration of one frame of the current file, in seconds.
    double frameDuration() const;
    // For diagnostics: how the last seek ended (none while one runs or
    // before the first), and the start time of the last picture the sink got.
    std::optional<bool> lastSeekOutcome() const { return m_lastSeekOutcome; }
    std::optional<double> lastFrameSeconds() const { return m_lastFrameSeconds; }
    // The current item's first picture reached the sink.
    bool hasPresentedFrame() const { return m_framePresented; }
    // Tests shorten the waits of a paused seek; they apply from the next seek or pause.
    void setPictureWaits(const PictureWaits& waits) { m_pictureWaits = waits; }
    // Tests stand in for a loaded machine that keeps this thread from the
    // pause after the renderer's moment of play: hold runs in between.
    void setNudgeHold(std::function<void()> hold) { m_nudgeHold = std::move(hold); }
    // Tests stand in for a loaded machine whose renderer drops pictures: one
    // drop says yes to never reaches the player.
    void setPictureDrop(std::function<bool(const QVideoFrame&)> drop) { m_pictureDrop = std::move(drop); }

signals:
    // The first picture of item reached the sink.
    void readyForDisplay(tovrin::PlayerItem* item);

private:
    void mediaStatusChanged();
    void errorOccurred();
    void positionChanged(qint64 ms);
    void finishSeek(bool finished);
    void noteFrame(const QVideoFrame& frame);
    // Whether a picture from the back end goes on to the view: not while a
    // paused seek waits for its own, nor past it once it came.
    bool isPictureToShow(const QVideoFrame& frame);
    void wantPicture(qint64 targetMs);
    void seekPictureAgain();
    // The back end stopped at the end of the file while a paused seek waited:
    // loaded afresh on the target, and asked again until the limit.
    void resumeWantedPicture();
    void endWantedPicture();
    void nudgeRenderer();
    // Hands url to the back end, the sound attached after the pictures
    // when the clock is to follow them.
    void loadBackEnd(const QUrl& url);
    // After the back end's end, the same file loaded afresh and paused (on a
    // paused seek's target while one waits).
    void reloadAfterEnd();
    // On each tick: a clock that stood still hands over to the pictures.
    void watchClock();
    void resetClockWatch();
    // Where the clock has played to since play or a seek from origin, once
    // pictures of that stretch came.
    void startClockReach(double originSeconds);
    void noteClockReach(qint64 ms);
    // The position, or the pinned time once the item ended.
    double reportedSeconds() const;

    QMediaPlayer* m_player;  // children of this object
    QAudioOutput* m_audio = nullptr;
    QVideoSink* m_ownSink;
    // A view's sink; it may go before it is detached.
    QPointer<QVideoSink> m_sink;
    // The newest picture, as this thread got it.
    QVideoFrame m_lastFrame;
    QTimer m_ticks;
    QTimer m_seekLimit;
    QTimer m_pictureWatch;
    PictureWaits m_pictureWaits;
    std::function<void()> m_nudgeHold;
    std::function<bool(const QVideoFrame&)> m_pictureDrop;
    std::unique_ptr<QtMultimediaVideoItem> m_item;
    std::shared_ptr<VideoSourceAsset> m_asset;
    bool m_sourceSet = false;
    bool m_framePresented = false;
    // Whether the position moved on since play was asked for.
    bool m_advancing = false;
    qint64 m_playOrigin = 0;
    struct PendingSeek {
        qint64 targetMs = 0;
        std::function<void(bool)> completion;
    };
    std::optional<PendingSeek> m_seek;
    // A paused seek's picture, until the next seek, play or file.
    struct WantedPicture {
        qint64 targetMs = 0;
        // Until then a picture decoded before the seek makes it again at once.
        QDeadlineTimer hurry;
        bool arrived = false;
        bool seekQueued = false;
        // Any picture is the one wanted (a file's first, whatever its time).
        bool anyFirst = false;
        // The renderer was nudged since the back end last ended.
        bool nudged = false;
    };
    std::optional<WantedPicture> m_wantedPicture;
    std::optional<bool> m_lastSeekOutcome;
    std::optional<double> m_lastFrameSeconds;
    // Where the current item ended, until the next seek, play or item.
    std::optional<double> m_endedAt;
    // The back end reached the end of the item (of the item's play, or of a
    // paused seek's nudge) and has not loaded it since.
    bool m_backEndEnded = false;
    // The back end's clock follows the pictures; for the rest of the item
    // once the sound's clock stood still.
    bool m_clockFollowsPictures = false;
    bool m_picturesLeadItem = false;
    int m_clockLagTicks = 0;
    // The clock and the picture at the last tick.
    std::optional<double> m_watchedClock;
    std::optional<double> m_watchedPicture;
    // How far the clock played while its pictures came: a loaded machine
    // drops the last pictures, and the end is where the clock got to, not
    // the last picture shown.
    double m_reachOrigin = 0;
    bool m_reachPictured = false;
    std::optional<double> m_clockReach;
    QElapsedTimer m_reachClock;
};

}  // namespace tovrin
