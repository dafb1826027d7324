#pragma once
// The observable model behind the audio viewer: plays one local audio file
// through an AudioPlayer, samples the position four times a second while
// playing, loops a list of ranges (Moments) until stopped and then returns
// to where it was, keeps volume, mute and speed, applies a seek asked for
// before its file was shown, reports a file that cannot be played
// (TVR-MED-0001), tells when its player plays silently for want of a sound
// device, and follows Now Playing while a file is loaded.
//
//   auto audio = std::make_shared<AudioViewerState>(AudioViewerState::Services{opener});
//   audio->setPendingSeek(AudioViewerState::PendingSeek{url, 42, false});
//   audio->load(item);          // opens; at 42 s, paused, once the player is made
//   audio->playMoments({{10, 12}, {30, 31}});
//   audio->stopPlayingMoments(); // back to 42 s, playing
//
// Results of an older load are dropped by the load generation; callbacks
// of a player that is no longer installed are ignored. Main thread only;
// one change signal (ObservableObject::changed) with an AudioViewerProperty
// id; equal values are stored silently.

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/mediaviewers/audio_player.h"
#include "Tovrin/observation/observable.h"
#include "Tovrin/observation/property.h"
#include "Tovrin/playback/now_playing.h"
#include "Tovrin/playback/playback_volume.h"

#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

class NowPlayingCoordinator;

struct AudioViewerProperty {
    enum Id : PropertyId {
        loadedURL = 1,
        player,
        isPlaying,
        currentTime,
        duration,
        playbackRate,
        volume,
        isMuted,
        errorMessage,
        isPreviewingSelection,
        isPlayingMoments,
        playsSilently,
    };
};

class AudioViewerState final : public ObservableObject,
                               public NowPlayingSource,
                               public std::enable_shared_from_this<AudioViewerState> {
    Q_OBJECT
public:
    static constexpr double kSkipIntervalSeconds = 10;
    static constexpr double kProgressIntervalSeconds = 0.25;
    // A range counts as played this close to its end.
    static constexpr double kRangeEndToleranceSeconds = 0.05;

    // A seek the viewer applies to that file when it is, or becomes, loaded.
    struct PendingSeek {
        QUrl url;
        double seconds = 0;
        bool autoplay = false;
        friend bool operator==(const PendingSeek&, const PendingSeek&) = default;
    };

    struct Services {
        // None: held players (no sound).
        std::shared_ptr<AudioPlayerOpener> opener;
        // None: a QTimer.
        std::function<std::unique_ptr<AudioProgressTimer>()> makeTimer;
        // None: the failure reporter under the media area.
        std::function<void(const TovrinFailure&)> reportFailure;
    };

    AudioViewerState();  // cannot fail
    explicit AudioViewerState(Services services);
    ~AudioViewerState() override;

    const std::optional<QUrl>& loadedURL() const { return m_loadedURL.get(); }
    // The installed player; none while nothing is loaded.
    AudioPlayer* player() const { return m_player.get().get(); }
    bool isPlaying() const override { return m_isPlaying.get(); }
    double currentTime() const override { return m_currentTime.get(); }
    double duration() const override { return m_duration.get(); }
    float playbackRate() const override { return m_playbackRate.get(); }
    float volume() const { return m_volume.get(); }
    bool isMuted() const { return m_isMuted.get(); }
    const std::optional<std::string>& errorMessage() const { return m_errorMessage.get(); }
    bool isPreviewingSelection() const { return m_isPreviewingSelection.get(); }
    bool isPlayingMoments() const { return m_isPlayingMoments.get(); }
    // The installed player has no sound device to play to (it keeps the
    // time all the same); false while nothing is loaded.
    bool playsSilently() const { return m_playsSilently.get(); }
    // Not observed.
    const std::optional<PendingSeek>& pendingSeek() const { return m_pendingSeek; }
    std::int64_t loadGeneration() const { return m_loadGeneration; }
    bool isLoading() const { return m_loadTask != nullptr; }
    const std::vector<ClipRange>& previewRanges() const { return m_previewRanges; }
    int previewIndex() const { return m_previewIndex; }
    std::optional<double> momentsReturnTime() const { return m_momentsReturnTime; }
    float lastAudibleVolume() const { return m_lastAudibleVolume; }
    bool isProgressTimerRunning() const { return m_timer && m_timer->isActive(); }

    // Where playback is shown on the desktop; none in the automation and demo runs.
    const std::shared_ptr<NowPlayingCoordinator>& nowPlaying() const { return m_nowPlaying; }
    void setNowPlaying(std::shared_ptr<NowPlayingCoordinator> nowPlaying) { m_nowPlaying = std::move(nowPlaying); }

    // Before the first load; none keeps the current opener.
    void setOpener(std::shared_ptr<AudioPlayerOpener> opener) {
        if (opener) m_services.opener = std::move(opener);
    }

    // Stored as given; none clears it.
    void setPendingSeek(std::optional<PendingSeek> seek);

    // No item or not audio: unload. The loaded file again: the pending seek
    // for it and Now Playing; the player stays. Another file: opened; the
    // previous one stays playable until the new player replaces it.
    void load(const std::optional<FileItem>& item);
    // The same for a file known only by its location, as audio.
    void load(const QUrl& url, std::optional<double> durationHint = std::nullopt);
    // Forgets the running load; nothing loaded, error cleared, volume 1.
    void unload();
    void play() override;
    // Takes the position from the player only while it runs: one stopped at
    // its end keeps the end.
    void pause() override;
    // Ends range playback; then within 0 ... duration (not above it only
    // while the length is known); not finite: ignored.
    void seek(double seconds) override;
    void togglePlayPause() override;
    void clearRangePreview();
    void setPlaybackRate(float rate);
    // Volume and mute follow PlaybackVolume; a volume that is not finite is ignored.
    void setVolume(float volume);
    void setMuted(bool muted);
    // Loops ranges from the first until stopped; the first call remembers
    // where to return.
    void playMoments(const std::vector<ClipRange>& ranges);
    // Returns to where Moments began and plays from there.
    void stopPlayingMoments();

    // NowPlayingSource
    std::optional<std::string> nowPlayingTitle() const override;
    double skipInterval() const override { return kSkipIntervalSeconds; }
    bool isVideo() const override { return false; }

private:
    struct LoadTask {
        bool cancelled = false;
    };

    void performLoad(const QUrl& url, std::optional<double> durationHint, std::int64_t generation);
    void finishLoad(const QUrl& url, std::int64_t generation, const std::shared_ptr<LoadTask>& task,
                    AudioPlayerOpenResult result);
    void installPlayer(std::unique_ptr<AudioPlayer> player, const QUrl& url);
    void resetPlayback(bool keepErrorMessage);
    void releasePlayer();
    void applyPendingSeek(const QUrl& url);
    void applyVolume();
    PlaybackVolume currentVolume() const;
    void storeVolume(const PlaybackVolume& volume);
    void startProgressTimer();
    void stopProgressTimer();
    void progressTick();
    void advanceRangePreview();
    void playerFinished(AudioPlayer* who);
    void activateNowPlaying();
    void cancelLoadTask();

    Services m_services;
    Property<std::optional<QUrl>> m_loadedURL{*this, AudioViewerProperty::loadedURL};
    Property<std::shared_ptr<AudioPlayer>> m_player{*this, AudioViewerProperty::player};
    std::shared_ptr<NowPlayingCoordinator> m_nowPlaying;
    Property<bool> m_isPlaying{*this, AudioViewerProperty::isPlaying, false};
    Property<double> m_currentTime{*this, AudioViewerProperty::currentTime, 0.0};
    Property<double> m_duration{*this, AudioViewerProperty::duration, 0.0};
    Property<float> m_playbackRate{*this, AudioViewerProperty::playbackRate, 1.0f};
    Property<float> m_volume{*this, AudioViewerProperty::volume, 1.0f};
    Property<bool> m_isMuted{*this, AudioViewerProperty::isMuted, false};
    Property<std::optional<std::string>> m_errorMessage{*this, AudioViewerProperty::errorMessage};
    std::unique_ptr<AudioProgressTimer> m_timer;
    float m_lastAudibleVolume = 1;
    std::shared_ptr<LoadTask> m_loadTask;
    std::int64_t m_loadGeneration = 0;
    std::optional<PendingSeek> m_pendingSeek;
    Property<bool> m_isPreviewingSelection{*this, AudioViewerProperty::isPreviewingSelection, false};
    std::vector<ClipRange> m_previewRanges;
    int m_previewIndex = 0;
    Property<bool> m_isPlayingMoments{*this, AudioViewerProperty::isPlayingMoments, false};
    Property<bool> m_playsSilently{*this, AudioViewerProperty::playsSilently, false};
    std::optional<double> m_momentsReturnTime;
};

}  // namespace tovrin
