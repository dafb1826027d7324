#pragma once
// The observable model behind every video the application shows: one
// player for its whole life, at most one file at a time. A caller records an
// open request (a named time, an ordinary open that resumes where the user
// stopped, or the loaded file again at its current time), then loads the
// file; the model resolves where to start, waits for the item, seeks there
// exactly and plays or stays paused. It shows a loading indicator only when
// opening takes longer than 0.5 s, times each open, plays, seeks, steps,
// loops Moments and returns, remembers the position (once per whole second
// of playback, durably at pause, step, switch, unload and quit; forgotten at
// the end), zooms and pans the picture, and is a Now Playing source.
//
//   auto video = std::make_shared<VideoViewerState>(memory, progress, setup, std::move(services));
//   video->beginAutoplayOpen("/media/Talk.mov", "browser");
//   video->load(item);                  // opens at the remembered position and plays
//   video->seek(812.4);
//   video->pause();                     // position written at once
//   auto none = VideoViewerState::unavailable(memory, progress, "No media back end.");
//
// A file the player cannot play shows "This video could not be played." with
// its support code; while it does, playback and play mode stay off. A file
// cut short plays and seeks only as far as its pictures are stored. Results of an earlier file or seek are dropped by the
// load and seek generations together with the player item. Main thread
// only; one change signal (ObservableObject::changed) with a
// VideoViewerProperty id.

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/mediaviewers/video_frame_snapshot.h"
#include "Tovrin/mediaviewers/video_open_timeline.h"
#include "Tovrin/mediaviewers/video_playback_progress_store.h"
#include "Tovrin/mediaviewers/video_player.h"
#include "Tovrin/mediaviewers/video_source_assets.h"
#include "Tovrin/mediaviewers/viewer_zooming.h"
#include "Tovrin/mediaviewers/visual_viewer_presentation_memory.h"
#include "Tovrin/observation/delay_timer.h"
#include "Tovrin/observation/property.h"
#include "Tovrin/playback/now_playing.h"
#include "Tovrin/playback/playback_volume.h"
#include "Tovrin/playback/player_item_diagnostics.h"

#include <QFuture>
#include <QPointer>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace tovrin {

class NowPlayingCoordinator;

// The media stack could not be set up; what() says why.
class VideoViewerUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where an open's start position came from.
enum class VideoOpenIntentSource { explicit_ = 1, remembered, beginning, currentSession };
// "explicit", "remembered", "beginning", "currentSession".
const char* rawValue(VideoOpenIntentSource source);

struct ResolvedVideoOpenIntent {
    double seconds = 0;
    bool autoplay = false;
    VideoOpenIntentSource source = VideoOpenIntentSource::beginning;
    friend bool operator==(const ResolvedVideoOpenIntent&, const ResolvedVideoOpenIntent&) = default;
};

struct VideoViewerPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const VideoViewerPoint&, const VideoViewerPoint&) = default;
};

struct VideoViewerSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const VideoViewerSize&, const VideoViewerSize&) = default;
};

struct VideoViewerProperty {
    enum Id : PropertyId {
        loadedURL = 1,
        pixelSize,
        isPlaying,
        currentTime,
        duration,
        playbackRate,
        volume,
        isMuted,
        zoomScale,
        fitScale,
        isZoomedToFit,
        contentOffset,
        viewportSize,
        errorMessage,
        isShowingLoadingIndicator,
        isAwaitingReadiness,
        snapshotStatusMessage,
        isSavingSnapshot,
        resolvedOpenIntent,
        isImmersive,
        isPreviewingSelection,
        isPlayingMoments,
        lastSnapshotURL,
        lastSnapshotFailed,
    };
    static constexpr Id kLast = lastSnapshotFailed;
    // "loadedURL", "pixelSize", ...: the property's own name.
    static const char* name(Id id);
};

class VideoViewerState final : public ObservableObject,
                               public NowPlayingSource,
                               public ViewerZooming,
                               public std::enable_shared_from_this<VideoViewerState> {
    Q_OBJECT
public:
    using URL = std::filesystem::path;

    static constexpr std::chrono::milliseconds kLoadingIndicatorDelay{500};
    static constexpr double kSkipIntervalSeconds = 5;
    static constexpr double kRestartThresholdSeconds = 0.1;
    static constexpr double kRangeEndLeadSeconds = 0.05;
    static constexpr double kZoomStep = 1.25;
    static constexpr double kSmallestScale = 0.05;
    static constexpr double kLargestScaleFloor = 8;
    static constexpr const char* kCodeSeparator = "\n\nCode: ";

    // Sets up what plays the video; throws (VideoViewerUnavailable or
    // another error) when it cannot. The default sets up nothing.
    using MediaStackSetup = std::function<void()>;

    struct PendingSeek {
        URL url;
        double seconds = 0;
        bool autoplay = false;
        friend bool operator==(const PendingSeek&, const PendingSeek&) = default;
    };
    struct PendingOrdinaryOpen {
        URL url;
        bool autoplay = false;
        friend bool operator==(const PendingOrdinaryOpen&, const PendingOrdinaryOpen&) = default;
    };

    // Everything optional.
    struct Services {
        // The one player; without one the model opens nothing but keeps its
        // state (seeks still move the position and record).
        std::unique_ptr<VideoPlayer> player;
        // A new cache with reuse on.
        std::shared_ptr<VideoSourceAssets> sourceAssets;
        // A new timeline on the continuous clock.
        std::unique_ptr<VideoOpenTimeline> openTimeline;
        // The loading indicator's wait: the event loop's.
        std::shared_ptr<DelayTimer> loadingIndicatorTimer;
        // Frame snapshots and copies (video_viewer_snapshot.cpp).
        VideoSnapshotServices snapshots;
    };

    // Runs setup first and throws what it throws; memory is required, a
    // missing store is a memory-only one with the default configuration.
    VideoViewerState(std::shared_ptr<VisualViewerPresentationMemory> presentationMemory,
                     std::shared_ptr<VideoPlaybackProgressStore> playbackProgress, MediaStackSetup setup = {},
                     Services services = {}, QObject* parent = nullptr);
    ~VideoViewerState() override;
    // A state that plays nothing and says why. Never fails.
    static std::shared_ptr<VideoViewerState> unavailable(std::shared_ptr<VisualViewerPresentationMemory> presentationMemory,
                                                         std::shared_ptr<VideoPlaybackProgressStore> playbackProgress,
                                                         std::string reason);

    bool isAvailable() const { return !m_unavailableReason; }
    const std::optional<std::string>& unavailableReason() const { return m_unavailableReason; }

    const std::shared_ptr<VisualViewerPresentationMemory>& presentationMemory() const { return m_presentationMemory; }
    const std::shared_ptr<VideoPlaybackProgressStore>& playbackProgress() const { return m_playbackProgress; }
    const std::shared_ptr<VideoSourceAssets>& sourceAssets() const { return m_sourceAssets; }
    VideoOpenTimeline& openTimeline() const { return *m_openTimeline; }
    VideoPlayer* player() const { return m_player.get(); }
    // Where playback is reported to the desktop; none in the automation and demo runs.
    const std::shared_ptr<NowPlayingCoordinator>& nowPlaying() const { return m_nowPlaying; }
    void setNowPlaying(std::shared_ptr<NowPlayingCoordinator> nowPlaying) { m_nowPlaying = std::move(nowPlaying); }

    // Observed properties.
    const std::optional<URL>& loadedURL() const { return m_loadedURL.get(); }
    const std::optional<PixelSize>& pixelSize() const { return m_pixelSize.get(); }
    bool isPlaying() const override { return m_isPlaying.get(); }
    double currentTime() const override { return m_currentTime.get(); }
    double duration() const override { return m_duration.get(); }
    float playbackRate() const override { return m_playbackRate.get(); }
    float volume() const { return m_volume.get(); }
    bool isMuted() const { return m_isMuted.get(); }
    double zoomScale() const { return m_zoomScale.get(); }
    double fitScale() const { return m_fitScale.get(); }
    bool isZoomedToFit() const { return m_isZoomedToFit.get(); }
    const VideoViewerPoint& contentOffset() const { return m_contentOffset.get(); }
    const VideoViewerSize& viewportSize() const { return m_viewportSize.get(); }
    const std::optional<std::string>& errorMessage() const { return m_errorMessage.get(); }
    bool isShowingLoadingIndicator() const { return m_isShowingLoadingIndicator.get(); }
    bool isAwaitingReadiness() const { return m_isAwaitingReadiness.get(); }
    const std::optional<std::string>& snapshotStatusMessage() const { return m_snapshotStatusMessage.get(); }
    bool isSavingSnapshot() const { return m_isSavingSnapshot.get(); }
    const std::optional<ResolvedVideoOpenIntent>& resolvedOpenIntent() const { return m_resolvedOpenIntent.get(); }
    bool isImmersive() const { return m_isImmersive.get(); }
    bool isPreviewingSelection() const { return m_isPreviewingSelection.get(); }
    bool isPlayingMoments() const { return m_isPlayingMoments.get(); }
    const std::optional<URL>& lastSnapshotURL() const { return m_lastSnapshotURL.get(); }
    // Whether snapshotStatusMessage reports a failure (a frame not saved or
    // not copied); the next status clears it.
    bool lastSnapshotFailed() const { return m_lastSnapshotFailed.get(); }

    // Whether the file can play: none is shown as unavailable (no error message).
    bool canPlay() const { return !m_errorMessage.get(); }
    // Where the loaded file can play to: its duration, or where the pictures
    // of a file cut short end; 0 while neither is known.
    double playableEnd() const;

    // The setters the application state writes through. Play mode is refused
    // while the file cannot play.
    void setPlaying(bool playing) { m_isPlaying.set(playing); }
    void setImmersive(bool immersive) { m_isImmersive.set(immersive && canPlay()); }
    void setZoomScaleValue(double scale) { m_zoomScale.set(scale); }
    void setZoomedToFit(bool fit) { m_isZoomedToFit.set(fit); }
    void setContentOffset(VideoViewerPoint offset) { m_contentOffset.set(offset); }
    // Runs the error reaction after every assignment, the same text included.
    void setErrorMessage(std::optional<std::string> message) { m_errorMessage.set(std::move(message)); }

    // Plain state.
    std::int64_t loadGeneration() const { return m_loadGeneration; }
    std::int64_t seekGeneration() const { return m_seekGeneration; }
    const std::optional<std::int64_t>& pendingTimelineSeek() const { return m_pendingTimelineSeek; }
    const std::optional<PendingSeek>& pendingSeek() const { return m_pendingSeek; }
    const std::optional<PendingOrdinaryOpen>& pendingOrdinaryOpen() const { return m_pendingOrdinaryOpen; }
    const std::optional<double>& openAdvanceOrigin() const { return m_openAdvanceOrigin; }
    const std::optional<VideoPlaybackProgressStore::FileIdentity>& loadedProgressIdentity() const {
        return m_loadedProgressIdentity;
    }
    const std::optional<std::int64_t>& lastRecordedWholeSecond() const { return m_lastRecordedWholeSecond; }
    bool isProgressRecordingArmed() const { return m_isProgressRecordingArmed; }
    const std::vector<ClipRange>& previewRanges() const { return m_previewRanges; }
    std::size_t previewIndex() const { return m_previewIndex; }
    const std::optional<double>& momentsReturnTime() const { return m_momentsReturnTime; }
    float lastAudibleVolume() const { return m_lastAudibleVolume; }
    bool isWaitingForReadiness() const { return m_isWaitingForReadiness; }

    // Opens a new video, re-opens the loaded one in place, or (no item, or
    // not a video) unloads.
    void load(const std::optional<FileItem>& item);
    void unload();

    // Open requests, recorded before load; each begins timing the open.
    void beginOrdinaryOpen(const URL& url, bool autoplay, const std::string& route);
    void beginAutoplayOpen(const URL& url, const std::string& route);
    void setPendingSeek(std::optional<PendingSeek> request);
    // The viewer closes: the requests and the timed open are abandoned.
    void cancelPendingOpen();

    // Playback.
    void play() override;
    void pause() override;
    void togglePlayback();
    void togglePlayPause() override { togglePlayback(); }
    void stepFrames(int count);
    // A rate that is not finite or not above 0 is ignored.
    void setPlaybackRate(float rate);
    // Volume and mute follow PlaybackVolume; a volume that is not finite is ignored.
    void setVolume(float volume);
    void setMuted(bool muted);
    // Clamped to 0 ... duration (0 ... seconds while the duration is
    // unknown); not finite: ignored.
    void seek(double seconds) override;
    void seekFromTranscript(double seconds);
    void endRangePreview();
    void playMoments(const std::vector<ClipRange>& ranges);
    void stopPlayingMoments();

    // Frame snapshots (video_viewer_snapshot.cpp). Saves the frame under
    // the playhead as a JPEG: into fileURL exactly (replacing it) when given,
    // else under a free name in folder or the video's folder; the status
    // says which file it saved (with " — " and the notice when given) or
    // the failure with its code. Ignored while a save runs.
    void saveSnapshot(std::optional<URL> folder, std::optional<URL> fileURL = std::nullopt,
                      std::optional<std::string> notice = std::nullopt, std::function<void(const URL&)> onSaved = {});
    // Puts the frame under the playhead on the clipboard; done(copied) runs
    // later on the main thread (at once, false, with no video loaded).
    void copyCurrentFrame(std::function<void(bool copied)> done = {});

    // Resume positions. durable: the store writes its file now.
    void recordProgress(bool durable);
    // The quit path: the open video's position recorded and the store flushed.
    void prepareForTermination();

    // Now Playing.
    std::optional<std::string> nowPlayingTitle() const override;
    double skipInterval() const override { return kSkipIntervalSeconds; }
    bool isVideo() const override { return true; }

    // Zoom and pan.
    void zoomIn() override;
    void zoomOut() override;
    void zoomToFit() override;
    void zoomToActualSize() override;
    // Clamped to the zoom bounds; not finite: ignored.
    void setZoomScale(double scale);
    // Ignored unless both sides are finite and above 0.
    void setViewportSize(double width, double height);
    bool canPan() const;
    void pan(double dx, double dy);
    double minimumZoomScale() const;
    double maximumZoomScale() const;

private:
    static bool isPositiveFinite(double value) { return std::isfinite(value) && value > 0; }

    struct Unavailable {};
    VideoViewerState(Unavailable, std::shared_ptr<VisualViewerPresentationMemory> presentationMemory,
                     std::shared_ptr<VideoPlaybackProgressStore> playbackProgress, std::string reason);

    void construct(Services services);
    void openNewFile(const FileItem& item);
    void disconnectItemObservers();
    void dropReadinessWait();
    void beginAwaitingReadiness();
    void endAwaitingReadiness();
    void handleItemStatus(const QPointer<PlayerItem>& item, std::int64_t generation);
    void handleTimeControl(std::int64_t generation);
    void startDimensionTask(std::int64_t generation);
    void reactToError();
    void handlePlaybackFailure(const PlaybackFailureDiagnostic& diagnostic);
    void applyOpenRequest(const URL& url, bool isNewItem);
    void applyInitialPosition(double seconds, bool autoplay);
    void handlePlaybackTick(double seconds);
    void advanceRangePreview();
    void handlePlaybackEnded();
    PlaybackVolume currentVolume() const;
    void storeVolume(const PlaybackVolume& volume);
    void recordProgressAtWholeSecond();
    void pausePlayer();
    double clampedToDuration(double seconds) const;
    bool isCurrentItem(const QPointer<PlayerItem>& item, bool hadItem) const;
    // Later on the main thread, only while the model exists.
    void later(std::function<void()> work);
    void activateNowPlaying();

    double snapshotTime() const;
    TaskLauncher& snapshotLauncher();
    void cancelSnapshot();
    // The status line's text and whether it tells of a failure, always together.
    void setSnapshotStatus(std::optional<std::string> message, bool failed = false);
    void finishSnapshot(std::uint64_t run, const std::optional<URL>& saved,
                        const std::optional<std::pair<std::string, std::optional<std::int64_t>>>& cause);

    void updateFitScale();
    void clampContentOffset();
    VideoViewerPoint clampedOffset(VideoViewerPoint offset) const;
    void applyRememberedZoom();
    double clampedZoom(double scale) const;

    std::shared_ptr<VisualViewerPresentationMemory> m_presentationMemory;
    std::shared_ptr<VideoPlaybackProgressStore> m_playbackProgress;
    std::shared_ptr<VideoSourceAssets> m_sourceAssets;
    std::unique_ptr<VideoPlayer> m_player;
    std::shared_ptr<VideoSourceAsset> m_currentAsset;  // what the current item plays
    std::unique_ptr<VideoOpenTimeline> m_openTimeline;
    std::shared_ptr<DelayTimer> m_loadingIndicatorTimer;
    std::stop_source m_loadingIndicatorWait;
    std::shared_ptr<NowPlayingCoordinator> m_nowPlaying;
    std::optional<std::string> m_unavailableReason;

    Property<std::optional<URL>> m_loadedURL{*this, VideoViewerProperty::loadedURL};
    Property<std::optional<PixelSize>> m_pixelSize{*this, VideoViewerProperty::pixelSize};
    Property<bool> m_isPlaying{*this, VideoViewerProperty::isPlaying, false};
    Property<double> m_currentTime{*this, VideoViewerProperty::currentTime, 0.0};
    Property<double> m_duration{*this, VideoViewerProperty::duration, 0.0};
    Property<float> m_playbackRate{*this, VideoViewerProperty::playbackRate, 1.0f};
    Property<float> m_volume{*this, VideoViewerProperty::volume, 1.0f};
    Property<bool> m_isMuted{*this, VideoViewerProperty::isMuted, false};
    Property<double> m_zoomScale{*this, VideoViewerProperty::zoomScale, 1.0};
    Property<double> m_fitScale{*this, VideoViewerProperty::fitScale, 1.0};
    Property<bool> m_isZoomedToFit{*this, VideoViewerProperty::isZoomedToFit, true};
    Property<VideoViewerPoint> m_contentOffset{*this, VideoViewerProperty::contentOffset};
    Property<VideoViewerSize> m_viewportSize{*this, VideoViewerProperty::viewportSize};
    Property<std::optional<std::string>> m_errorMessage{*this, VideoViewerProperty::errorMessage, std::nullopt,
                                                        [this](const std::optional<std::string>&) { reactToError(); }};
    Property<bool> m_isShowingLoadingIndicator{*this, VideoViewerProperty::isShowingLoadingIndicator, false};
    Property<bool> m_isAwaitingReadiness{*this, VideoViewerProperty::isAwaitingReadiness, false};
    Property<std::optional<std::string>> m_snapshotStatusMessage{*this, VideoViewerProperty::snapshotStatusMessage};
    Property<bool> m_isSavingSnapshot{*this, VideoViewerProperty::isSavingSnapshot, false};
    Property<std::optional<ResolvedVideoOpenIntent>> m_resolvedOpenIntent{*this, VideoViewerProperty::resolvedOpenIntent};
    Property<bool> m_isImmersive{*this, VideoViewerProperty::isImmersive, false};
    Property<bool> m_isPreviewingSelection{*this, VideoViewerProperty::isPreviewingSelection, false};
    Property<bool> m_isPlayingMoments{*this, VideoViewerProperty::isPlayingMoments, false};
    Property<std::optional<URL>> m_lastSnapshotURL{*this, VideoViewerProperty::lastSnapshotURL};
    Property<bool> m_lastSnapshotFailed{*this, VideoViewerProperty::lastSnapshotFailed, false};

    std::optional<double> m_openAdvanceOrigin;
    std::optional<PendingSeek> m_pendingSeek;
    std::optional<PendingOrdinaryOpen> m_pendingOrdinaryOpen;
    std::vector<ClipRange> m_previewRanges;
    std::size_t m_previewIndex = 0;
    std::optional<double> m_momentsReturnTime;
    float m_lastAudibleVolume = 1;
    std::int64_t m_loadGeneration = 0;
    std::int64_t m_seekGeneration = 0;
    std::optional<std::int64_t> m_pendingTimelineSeek;
    std::optional<VideoPlaybackProgressStore::FileIdentity> m_loadedProgressIdentity;
    std::optional<std::int64_t> m_lastRecordedWholeSecond;
    bool m_isProgressRecordingArmed = false;
    // The dimension task of the current file runs while this matches its generation.
    std::optional<std::int64_t> m_dimensionTaskGeneration;
    std::unique_ptr<PlayerItemDiagnostics> m_playbackDiagnostics;

    // Per-file observers of the player and its item.
    QMetaObject::Connection m_loadingStatusConnection;
    QMetaObject::Connection m_playbackStatusConnection;
    QMetaObject::Connection m_timeObserverConnection;
    QMetaObject::Connection m_endOfPlaybackConnection;
    QMetaObject::Connection m_readyToPlayConnection;
    // Each readiness wait's number; a dropped wait's late checks do nothing.
    std::uint64_t m_readinessWait = 0;
    bool m_isWaitingForReadiness = false;

    // The running save and the copies awaiting their frames, by number.
    struct SnapshotRun {
        std::uint64_t number = 0;
        TaskHandle task;
        std::optional<std::string> notice;
        std::function<void(const URL&)> onSaved;
    };
    VideoSnapshotServices m_snapshotServices;
    std::optional<SnapshotRun> m_snapshotRun;
    std::map<std::uint64_t, std::function<void(bool)>> m_frameCopies;
    std::uint64_t m_snapshotRuns = 0;
};

}  // namespace tovrin
