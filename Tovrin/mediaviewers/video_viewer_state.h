#pragma once
// The observable model behind the video viewer. For now a new, idle model:
// nothing loaded, not playing, at normal speed, over the presentation memory
// it shares with the image viewer and the playback progress store. Making it
// sets up the media stack, which can fail; a state made without one reports
// itself unavailable instead, so a recovery window always has a viewer model.
//
//   auto video = std::make_shared<VideoViewerState>(memory, progress);          // throws VideoViewerUnavailable
//   auto none = VideoViewerState::unavailable(memory, progress, "No media back end.");
//   none->isAvailable();   // false
//
// Main thread only.

#include "Tovrin/mediaviewers/video_playback_progress_store.h"
#include "Tovrin/mediaviewers/visual_viewer_presentation_memory.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace tovrin {

class NowPlayingCoordinator;

// The media stack could not be set up; what() says why.
class VideoViewerUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class VideoViewerState final : public QObject {
    Q_OBJECT
public:
    // Sets up what plays the video; throws (VideoViewerUnavailable or
    // another error) when it cannot. The default sets up nothing yet.
    using MediaStackSetup = std::function<void()>;

    // Runs setup first and throws what it throws; memory and progress are required.
    VideoViewerState(std::shared_ptr<VisualViewerPresentationMemory> presentationMemory,
                     std::shared_ptr<VideoPlaybackProgressStore> playbackProgress, MediaStackSetup setup = {},
                     QObject* parent = nullptr);
    // A state that plays nothing and says why. Never fails.
    static std::shared_ptr<VideoViewerState> unavailable(std::shared_ptr<VisualViewerPresentationMemory> presentationMemory,
                                                         std::shared_ptr<VideoPlaybackProgressStore> playbackProgress,
                                                         std::string reason);

    bool isAvailable() const { return !m_unavailableReason; }
    const std::optional<std::string>& unavailableReason() const { return m_unavailableReason; }

    const std::shared_ptr<VisualViewerPresentationMemory>& presentationMemory() const { return m_presentationMemory; }
    const std::shared_ptr<VideoPlaybackProgressStore>& playbackProgress() const { return m_playbackProgress; }
    // Where playback is reported to the desktop; none in the automation and demo runs.
    const std::shared_ptr<NowPlayingCoordinator>& nowPlaying() const { return m_nowPlaying; }
    void setNowPlaying(std::shared_ptr<NowPlayingCoordinator> nowPlaying) { m_nowPlaying = std::move(nowPlaying); }

    const std::optional<std::filesystem::path>& loadedURL() const { return m_loadedURL; }
    bool isPlaying() const { return m_isPlaying; }
    bool isImmersive() const { return m_presentationMemory->isImmersive(); }
    double currentTime() const { return m_currentTime; }
    float playbackRate() const { return m_playbackRate; }

private:
    struct Unavailable {};
    VideoViewerState(Unavailable, std::shared_ptr<VisualViewerPresentationMemory> presentationMemory,
                     std::shared_ptr<VideoPlaybackProgressStore> playbackProgress, std::string reason);

    std::shared_ptr<VisualViewerPresentationMemory> m_presentationMemory;
    std::shared_ptr<VideoPlaybackProgressStore> m_playbackProgress;
    std::shared_ptr<NowPlayingCoordinator> m_nowPlaying;
    std::optional<std::string> m_unavailableReason;
    std::optional<std::filesystem::path> m_loadedURL;
    bool m_isPlaying = false;
    double m_currentTime = 0;
    float m_playbackRate = 1;
};

}  // namespace tovrin
