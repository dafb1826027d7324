#pragma once
// The observable model behind the audio viewer: the file loaded, the play
// state, the position and speed, and a seek waiting for its file. Until the
// audio viewer brings its player, the model keeps these values itself: play
// and pause flip the state, seeks move the position within the known
// length, and a pending seek is taken up when its file loads.
//
//   AudioViewerState audio;
//   audio.setPendingSeek(AudioViewerState::PendingSeek{url, 42, false});
//   audio.load(url);            // at 42 s, paused
//   audio.setPlaybackRate(1.5f);
//   audio.unload();             // back to a new, idle model
//
// Main thread only; changed() after every change.

#include <QObject>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tovrin {

class NowPlayingCoordinator;

class AudioViewerState : public QObject {
    Q_OBJECT
public:
    static constexpr double kSkipIntervalSeconds = 10;

    // A seek the viewer applies to that file when it is loaded.
    struct PendingSeek {
        QUrl url;
        double seconds = 0;
        bool autoplay = false;
        friend bool operator==(const PendingSeek&, const PendingSeek&) = default;
    };

    AudioViewerState();  // cannot fail

    const std::optional<QUrl>& loadedURL() const { return m_loadedURL; }
    bool isPlaying() const { return m_isPlaying; }
    double currentTime() const { return m_currentTime; }
    double duration() const { return m_duration; }
    float playbackRate() const { return m_playbackRate; }
    float volume() const { return m_volume; }
    bool isMuted() const { return m_isMuted; }
    const std::optional<std::string>& errorMessage() const { return m_errorMessage; }
    const std::optional<PendingSeek>& pendingSeek() const { return m_pendingSeek; }
    bool isPreviewingRange() const { return m_isPreviewingRange; }
    std::int64_t loadGeneration() const { return m_loadGeneration; }

    // Where playback is reported to the desktop; none in the automation and demo runs.
    const std::shared_ptr<NowPlayingCoordinator>& nowPlaying() const { return m_nowPlaying; }
    void setNowPlaying(std::shared_ptr<NowPlayingCoordinator> nowPlaying) { m_nowPlaying = std::move(nowPlaying); }

    // Stored as given; none clears it.
    void setPendingSeek(std::optional<PendingSeek> seek);
    // Shows the file from its start, or from the pending seek of that file
    // (taken up, playing when it asks to). Another file resets the speed's
    // neighbours (time, length, play state) but keeps the rate.
    void load(const QUrl& url, std::optional<double> duration = std::nullopt);
    // The load generation grows and the model is new again (rate 1, full
    // volume, nothing loaded), the pending seek kept for the next load.
    void unload();
    void play();
    void pause();
    // Held to 0 ... duration (0 ... seconds while the length is unknown);
    // not finite: ignored. Ends a range preview.
    void seek(double seconds);
    // A rate that is not finite or not above 0 is ignored.
    void setPlaybackRate(float rate);
    // Ends a selection preview and Moments playback.
    void clearRangePreview();
    // The range preview the viewer's controls start; cleared by seeks and clearRangePreview.
    void beginRangePreview();

signals:
    void changed();

private:
    std::optional<QUrl> m_loadedURL;
    bool m_isPlaying = false;
    double m_currentTime = 0;
    double m_duration = 0;
    float m_playbackRate = 1;
    float m_volume = 1;
    bool m_isMuted = false;
    std::optional<std::string> m_errorMessage;
    std::optional<PendingSeek> m_pendingSeek;
    bool m_isPreviewingRange = false;
    std::int64_t m_loadGeneration = 0;
    std::shared_ptr<NowPlayingCoordinator> m_nowPlaying;
};

}  // namespace tovrin
