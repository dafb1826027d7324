#include "Tovrin/mediaviewers/video_viewer_state.h"

#include "Tovrin/playback/now_playing_coordinator.h"

namespace tovrin {

namespace {

void requireBoth(const std::shared_ptr<VisualViewerPresentationMemory>& memory,
                 const std::shared_ptr<VideoPlaybackProgressStore>& progress) {
    if (!memory || !progress)
        throw std::invalid_argument("the video viewer needs its presentation memory and playback progress store");
}

}  // namespace

VideoViewerState::VideoViewerState(std::shared_ptr<VisualViewerPresentationMemory> presentationMemory,
                                   std::shared_ptr<VideoPlaybackProgressStore> playbackProgress, MediaStackSetup setup,
                                   QObject* parent)
    : QObject(parent), m_presentationMemory(std::move(presentationMemory)), m_playbackProgress(std::move(playbackProgress)) {
    requireBoth(m_presentationMemory, m_playbackProgress);
    if (setup) setup();
}

VideoViewerState::VideoViewerState(Unavailable, std::shared_ptr<VisualViewerPresentationMemory> presentationMemory,
                                   std::shared_ptr<VideoPlaybackProgressStore> playbackProgress, std::string reason)
    : m_presentationMemory(std::move(presentationMemory)),
      m_playbackProgress(std::move(playbackProgress)),
      m_unavailableReason(std::move(reason)) {
    requireBoth(m_presentationMemory, m_playbackProgress);
}

std::shared_ptr<VideoViewerState> VideoViewerState::unavailable(
    std::shared_ptr<VisualViewerPresentationMemory> presentationMemory,
    std::shared_ptr<VideoPlaybackProgressStore> playbackProgress, std::string reason) {
    return std::shared_ptr<VideoViewerState>(
        new VideoViewerState(Unavailable{}, std::move(presentationMemory), std::move(playbackProgress), std::move(reason)));
}

}  // namespace tovrin
